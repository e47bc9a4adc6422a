// Directory search: the first entry of any kind that matches a name, with
// glob-style wildcards in the last component.
#pragma once

namespace platform {

// 0 when an entry matches; 18 (no more files) when the directory exists and
// nothing in it matches; 3 (path not found) when the directory does not
// exist; another DOS number for other failures (5 access denied, 4 too many
// open files).
//
// The last component ("*.dat" in "runs/*.dat") may hold the wildcards * ?
// and [...] (matched as fnmatch does, a backslash being an ordinary
// character); every kind of entry matches, hidden ones (".x") included, and
// so do "." and "..". A name that exists as written matches before any
// wildcard is looked at, so an entry whose name holds a '*' is found too.
// The pattern is used whole up to 255 characters; an empty last component
// ("runs/", "") matches nothing.
//   "data.dat" (present) -> 0     "*.dat" (none present) -> 18
//   "nodir/data.dat" -> 3         "data.dat/x" (data.dat a file) -> 3
int FindFirstEntry(const char* pattern);

}  // namespace platform

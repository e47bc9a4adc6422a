// Directory search: the first entry of any kind that matches a name, with
// glob-style wildcards in the last component.
#pragma once

namespace platform {

// 0 when an entry matches; 18 (no more files) when the directory exists and
// nothing in it matches; 3 (path not found) when the directory does not
// exist; another DOS number for other failures.
int FindFirstEntry(const char* pattern);

}  // namespace platform

// Directory search with glob-style matching on the last component.
#include "platform/dirsearch.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

constexpr std::size_t kNameMax = 255;

int DosErrorOfSearch(int err) {
  switch (err) {
    case ENOENT: case ENOTDIR: case ELOOP: case ENAMETOOLONG: return 3;
    case EACCES: case EPERM: return 5;
    case EMFILE: case ENFILE: return 4;
    case ENOMEM: return 8;
    default: return 162;
  }
}

// 18 when the directory exists (the search found nothing in it), else the
// DOS number of what is wrong with it.
int NoMatchIn(const char* directory) {
  struct stat st;
  if (stat(directory, &st) != 0) return DosErrorOfSearch(errno);
  return S_ISDIR(st.st_mode) ? 18 : 3;
}

}  // namespace

int FindFirstEntry(const char* pattern) {
  char path[kNameMax + 1];
  std::size_t length = strnlen(pattern, kNameMax);
  std::memcpy(path, pattern, length);
  path[length] = '\0';

  // Split into the directory and the last component.
  char directory[kNameMax + 2];
  const char* slash = std::strrchr(path, '/');
  const char* name = slash != nullptr ? slash + 1 : path;
  if (slash == nullptr) {
    std::strcpy(directory, ".");
  } else if (slash == path) {
    std::strcpy(directory, "/");
  } else {
    std::size_t n = static_cast<std::size_t>(slash - path);
    std::memcpy(directory, path, n);
    directory[n] = '\0';
  }
  if (*name == '\0') return NoMatchIn(directory);

  struct stat st;
  if (lstat(path, &st) == 0) return 0;
  int err = errno;
  if (err != ENOENT) return DosErrorOfSearch(err);
  if (std::strpbrk(name, "*?[") == nullptr) return NoMatchIn(directory);

  DIR* dir = opendir(directory);
  if (dir == nullptr) return DosErrorOfSearch(errno);
  int result = 18;
  while (const struct dirent* entry = readdir(dir)) {
    if (fnmatch(name, entry->d_name, FNM_NOESCAPE) == 0) {
      result = 0;
      break;
    }
  }
  closedir(dir);
  return result;
}

}  // namespace platform

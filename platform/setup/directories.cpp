// The runtime library's directory calls over the root's drives, with the
// errno answers of the original system's runtime.
#include <errno.h>
#include <nt/direct.h>
#include <plat/root.h>
#include <plat/text.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "../kernel/file_util.h"

namespace {

// Resolves the path; -1 with errno set when it cannot be.
int Resolve(LPCWSTR path, std::u16string* full, std::string* host) {
  if (!path || !*path) {
    errno = ENOENT;
    return -1;
  }
  if (plat::path::Full(plat::WideView(path), full) != ERROR_SUCCESS ||
      plat::path::ToHost(*full, host) != ERROR_SUCCESS) {
    errno = ENOENT;
    return -1;
  }
  return 0;
}

bool IsDriveRoot(const std::u16string& full) { return full.size() <= 3; }

// The parent's read-only attribute refuses making and removing entries.
bool ParentProtected(const std::string& host) {
  size_t cut = host.find_last_of('/');
  if (cut == std::string::npos) return false;
  struct stat st;
  return ::stat(host.substr(0, cut).c_str(), &st) == 0 && S_ISDIR(st.st_mode) && plat::file::ReadOnly(st.st_mode);
}

}  // namespace

int _wmkdir(LPCWSTR path) {
  std::u16string full;
  std::string host;
  if (Resolve(path, &full, &host) != 0) return -1;
  if (IsDriveRoot(full) || ParentProtected(host)) {
    errno = EACCES;
    return -1;
  }
  if (::mkdir(host.c_str(), plat::file::kNewDirMode) == 0) return 0;
  if (errno != EEXIST && errno != ENOENT) errno = EACCES;
  return -1;
}

int _wrmdir(LPCWSTR path) {
  std::u16string full;
  std::string host;
  if (Resolve(path, &full, &host) != 0) return -1;
  if (IsDriveRoot(full) || ParentProtected(host)) {
    errno = EACCES;
    return -1;
  }
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) {
    errno = ENOENT;
    return -1;
  }
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOENT;
    return -1;
  }
  if (::rmdir(host.c_str()) == 0) return 0;
  if (errno == EEXIST) errno = ENOTEMPTY;
  if (errno != ENOTEMPTY) errno = EACCES;
  return -1;
}

// Directory listing: FindFirstFileW reads the matching entries of a folder
// at once, in name order, and the find handle hands them out one by one.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <nt/file.h>
#include <nt/sync.h>
#include <plat/kobject.h>
#include <plat/root.h>
#include <plat/text.h>

#include "file_util.h"

using namespace plat;
using plat::file::Fail;

namespace {

// A snapshot of one listing: files created or deleted later don't change what the handle returns.
// The entries are complete before the handle exists; after that only next changes, under mu, as
// threads may share a handle.
class FindObj : public KObject {
 public:
  KKind Kind() const override { return KKind::FindFile; }

  std::mutex mu;
  std::vector<WIN32_FIND_DATAW> entries;
  size_t next = 0;
};

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }

// '*' matches any run of characters, '?' any one; case-insensitive.
bool Match(std::u16string_view pat, std::u16string_view name) {
  // Walks both strings and remembers the latest star with the place in the name where its run
  // ends. With "a*b" and "aXbYb", the b at index 2 matches first, but the name goes on, so the
  // star is stretched to "XbY" and the last b matches.
  size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pat.size() && (pat[p] == u'?' || UpperChar(pat[p]) == UpperChar(name[n]))) {
      ++p;
      ++n;
    } else if (p < pat.size() && pat[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u16string_view::npos) {
      // A mismatch after a star lets that star take one more character and retries the rest of the
      // pattern. Going back to earlier stars is never needed.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == u'*') ++p;
  // The name is used up, so the pattern must be too, apart from stars, which match nothing.
  return p == pat.size();
}

// A pattern ending in ".*" also takes names without an extension, so "*.*"
// lists everything, as on the original.
bool Matches(std::u16string_view pat, const std::u16string& name) {
  if (Match(pat, name)) return true;
  const bool dotStar = pat.size() >= 2 && pat.substr(pat.size() - 2) == u".*";
  // Only names without a dot get the second try: "README" fails "*.*" as it stands, but passes as
  // "README.".
  if (!dotStar || name.find(u'.') != std::u16string::npos) return false;
  std::u16string dotted = name;
  dotted.push_back(u'.');
  return Match(pat, dotted);
}

void Fill(const std::u16string& name, const file::Info& info, WIN32_FIND_DATAW* d) {
  // The zero fill also ends cFileName, since the copy below brings no terminator. The name must
  // therefore be shorter than MAX_PATH, which FindFirstFileW checks.
  std::memset(d, 0, sizeof *d);
  d->dwFileAttributes = file::Attributes(info.mode);
  d->ftCreationTime = info.creation;
  d->ftLastAccessTime = info.lastAccess;
  d->ftLastWriteTime = info.lastWrite;
  const uint64_t size = S_ISDIR(info.mode) ? 0 : info.size;
  d->nFileSizeHigh = DWORD(size >> 32);
  d->nFileSizeLow = DWORD(size);
  std::memcpy(d->cFileName, name.data(), name.size() * sizeof(WCHAR));
}

}  // namespace

HANDLE WINAPI FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  if (!pattern || !data) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  // The folder part, and the wildcard part that the path rules would refuse.
  const std::u16string_view p = WideView(pattern);
  // Cut ends up just past the last separator: "C:\TEMP\*.TXT" splits at 8 into "C:\TEMP\" and
  // "*.TXT". Without a separator, "C:*.TXT" splits after the colon, and a bare "*.TXT" searches
  // the current directory.
  size_t cut = p.size();
  while (cut > 0 && !IsSep(p[cut - 1])) --cut;
  if (cut == 0 && p.size() >= 2 && p[1] == u':') cut = 2;
  const std::u16string_view folder = cut ? p.substr(0, cut) : std::u16string_view(u".");
  const std::u16string_view spec = p.substr(cut);
  // A pattern that ends in a separator names a folder but no entry in it.
  if (spec.empty()) return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);

  std::u16string full;
  std::string host;
  if (DWORD e = path::Full(folder, &full)) return Fail(e, INVALID_HANDLE_VALUE);
  if (DWORD e = path::ToHost(full, &host)) return Fail(e, INVALID_HANDLE_VALUE);
  DIR* dir = ::opendir(host.c_str());
  if (!dir) return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
  // A full path of three characters is of the form "C:\".
  const bool driveRoot = full.size() == 3;  // a drive's root has no "." and ".."

  auto find = std::make_shared<FindObj>();
  while (dirent* ent = ::readdir(dir)) {
    const bool dots = !std::strcmp(ent->d_name, ".") || !std::strcmp(ent->d_name, "..");
    if (dots && driveRoot) continue;
    std::u16string name = ToUtf16(ent->d_name);
    if (name.size() >= MAX_PATH || !Matches(spec, name)) continue;
    file::Info info{};
    // Follows a symbolic link to its target first, and describes the link itself when that fails.
    // An entry that can't be queried either way, for example because it was just deleted, is left
    // out.
    if (!file::Query(::dirfd(dir), ent->d_name, 0, &info) &&
        !file::Query(::dirfd(dir), ent->d_name, AT_SYMLINK_NOFOLLOW, &info))
      continue;
    WIN32_FIND_DATAW d;
    Fill(name, info, &d);
    find->entries.push_back(d);
  }
  ::closedir(dir);
  // Finding nothing is an error, so a handle has at least one entry and reading entries[0] below
  // is valid.
  if (find->entries.empty()) return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  // readdir promises no order, so without the sort the listing could differ from one host to
  // another.
  std::sort(find->entries.begin(), find->entries.end(), [](const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
    return CompareNoCase(WideView(a.cFileName), WideView(b.cFileName)) < 0;
  });
  *data = find->entries[0];
  // Entry 0 goes out with this call, so FindNextFileW starts at the second.
  find->next = 1;
  HANDLE h = AddHandle(std::move(find));
  if (!h) return INVALID_HANDLE_VALUE;
  SetLastError(ERROR_SUCCESS);
  return h;
}

BOOL WINAPI FindNextFileW(HANDLE h, LPWIN32_FIND_DATAW data) {
  if (!data) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  auto find = LookupHandleAs<FindObj>(h, KKind::FindFile);
  if (!find) return FALSE;
  std::lock_guard<std::mutex> lock(find->mu);
  if (find->next >= find->entries.size()) return Fail(ERROR_NO_MORE_FILES, FALSE);
  *data = find->entries[find->next++];
  return TRUE;
}

BOOL WINAPI FindClose(HANDLE h) {
  // The kind check keeps this call from closing a handle that isn't a search.
  if (!LookupHandleAs<FindObj>(h, KKind::FindFile)) return FALSE;
  return CloseHandle(h);
}

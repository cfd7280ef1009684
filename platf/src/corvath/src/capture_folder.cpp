#include "capture_folder.h"

#include <nt/kernel.h>
#include <plat/root.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

constexpr char kFolderKey[] = "CaptureDir";
constexpr char16_t kDefaultFolder[] = u"C:\\CAPTURE";

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// True when path is strictly below folder (both normalised Windows paths).
bool Below(std::u16string_view path, std::u16string_view folder) {
  while (!folder.empty() && IsSeparator(folder.back())) folder.remove_suffix(1);
  if (path.size() <= folder.size() + 1 || !IsSeparator(path[folder.size()])) return false;
  for (size_t i = 0; i < folder.size(); ++i) {
    if (Lower(path[i]) != Lower(folder[i])) return false;
  }
  return true;
}

// A host path with every link resolved, as far as it exists.
bool Resolved(std::u16string_view win, std::filesystem::path* out) {
  std::string host;
  if (plat::path::ToHost(win, &host) != 0) return false;
  std::error_code ec;
  *out = std::filesystem::weakly_canonical(host, ec);
  return !ec;
}

bool HostBelowOrAt(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

std::u16string Parent(const std::u16string& full) {
  const size_t cut = full.find_last_of(u"\\/");
  return full.substr(0, cut);
}

}  // namespace

std::u16string CaptureFolder() {
  const std::string configured = plat::machine::Get(kFolderKey);
  std::u16string win(configured.begin(), configured.end());
  if (win.empty()) win = kDefaultFolder;
  std::u16string full;
  if (plat::path::Full(win, &full) != 0) return {};
  while (full.size() > 3 && IsSeparator(full.back())) full.pop_back();
  return full;
}

bool CaptureTarget(std::u16string_view name, std::u16string* full) {
  if (!full || name.empty()) return false;
  const std::u16string folder = CaptureFolder();
  if (folder.empty()) return false;
  const bool absolute = IsSeparator(name[0]) || (name.size() >= 2 && name[1] == u':');
  std::u16string joined = absolute ? std::u16string(name) : folder + u"\\" + std::u16string(name);
  std::u16string normal;
  if (plat::path::Full(joined, &normal) != 0 || !Below(normal, folder)) return false;
  // Links inside the folder may point anywhere: the real folder of the file
  // must still be the capture folder or one below it.
  std::filesystem::path realFolder, realParent;
  if (!Resolved(folder, &realFolder) || !Resolved(Parent(normal), &realParent) ||
      !HostBelowOrAt(realParent, realFolder))
    return false;
  *full = std::move(normal);
  return true;
}

bool SaveCaptureFile(IppImage* image, std::u16string_view name) {
  if (!image) return false;
  CreateDirectoryW(CaptureFolder().c_str(), nullptr);
  std::u16string target;
  if (!CaptureTarget(name, &target)) return false;
  const std::u16string dir = Parent(target);

  std::u16string temp;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int i = 0; i < 10000 && h == INVALID_HANDLE_VALUE; ++i) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d", i);
    temp = dir + u"\\~CAP" + std::u16string(digits, digits + 4) + u".tmp";
    h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool written = IppWrite(image, static_cast<HFILE>(reinterpret_cast<intptr_t>(h)));
  const bool closed = CloseHandle(h) != 0;
  const LPCWSTR tempName = temp.c_str();
  if (written && closed &&
      MoveFileExW(tempName, target.c_str(), MOVEFILE_REPLACE_EXISTING))
    return true;
  DeleteFileW(tempName);
  return false;
}

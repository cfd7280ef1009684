/*
 * Finds the model name inside a compiled capability image, writes the image into the Windows
 * folder, then stores the file's name under that model's section. InstallModel takes the section
 * name from ModelName before it touches the disk. The store entry comes last, so it never names a
 * file whose write has just failed.
 */
#include "model_install.h"

#include <cstring>

#include <nt/file.h>
#include <plat/text.h>

#include <crossinstancestore.h>

#include "cap_format.h"

namespace capdb {
namespace {

// The model name of the image's main record, or empty.
std::string ModelName(const Bytes& f) {
  auto u32 = [&](size_t at) { return uint32_t(f[at] | f[at + 1] << 8 | f[at + 2] << 16 | uint32_t(f[at + 3]) << 24); };
  if (f.size() < 16) return {};
  // Index entries take 12 bytes each from byte 16, with the offset first and the type at +8.
  // Offsets count from byte 12, so an offset of 100 means byte 112.
  for (uint32_t i = 0, n = u32(12); i < n && 28 + 12 * size_t(i) <= f.size(); ++i) {
    if (u32(24 + 12 * i) != 2) continue;
    size_t at = 12 + size_t(u32(16 + 12 * i)) + capfmt::kModelName;
    if (at + capfmt::kModelNameSize > f.size()) return {};
    const char* name = reinterpret_cast<const char*>(&f[at]);
    return std::string(name, strnlen(name, capfmt::kModelNameSize));
  }
  return {};
}

}  // namespace

bool InstallModel(const Bytes& image, const std::string& fileName, std::string& error) {
  const std::string model = ModelName(image);
  if (model.empty() || fileName.empty() || fileName.size() > 63) {
    error = "no model name in the file, or a file name of more than 63 characters";
    return false;
  }
  char windows[260];
  UINT n = GetWindowsDirectoryA(windows, sizeof windows);
  // A buffer that is too small makes the call return the length it needs, hence the upper test.
  if (n == 0 || n >= sizeof windows) {
    error = "no Windows folder";
    return false;
  }
  std::string path = std::string(windows) + "\\" + fileName;
  HFILE f = _lcreat(path.c_str(), 0);
  if (f == HFILE_ERROR) {
    error = "cannot create " + path;
    return false;
  }
  UINT written = _lwrite(f, reinterpret_cast<const char*>(image.data()), UINT(image.size()));
  _lclose(f);
  if (written != image.size()) {
    error = "cannot write " + path;
    return false;
  }
  CISErr e = CISErrOK;
  const std::u16string section = plat::ToUtf16(model), value = plat::ToUtf16(fileName);
  CrossInstanceStore store(&e, section.c_str(), CISTypeStatmon, u"");
  if (e != CISErrOK || store.StoreStr(u"1QZCFileName", value.c_str()) != CISErrOK) {
    error = "cannot store 1QZCFileName";
    return false;
  }
  return true;
}

}  // namespace capdb

/*
 * Works out the model code of a printer by comparing its model name with the names in the string
 * resources. FindModelFromProfile tries the stored current printer first and searches the
 * "devices" section just when nothing is stored; if no name matches, the fallback code is
 * returned.
 */
#include "monitor_model.h"

#include <nt/profile.h>

#include <msgmon.h>
#include <perprinter.h>

#include "monitor_command.h"
#include "monitor_settings.h"

namespace statmon {
namespace {

constexpr UINT kModelNameBase = 528;
constexpr int32_t kLastListedCode = 25;
constexpr int kModelNameChars = 130;
constexpr int kModelBufferBytes = 128;
constexpr DWORD kDeviceListChars = 2048;
constexpr std::u16string_view kSharedDriverPrefix = u"PRNSHARE,";

int32_t CodeOfPrinter(const std::u16string& printer) {
  WCHAR model[kModelBufferBytes / sizeof(WCHAR)] = {};
  // The size is passed in bytes: 128 bytes are 64 characters.
  HandleNameTypes(printer.c_str(), model, kModelBufferBytes);
  return ModelCodeOfName(0, model);
}

}  // namespace

// String ids run in step with the codes, so code 21 is compared with string 528 + 21 = 549. The
// match is case sensitive and the lowest matching code wins. A zero monitor means the program's
// own.
int32_t ModelCodeOfName(DWORD monitor, std::u16string_view name) {
  const DWORD handle = monitor ? monitor : ProgramMonitor();
  for (int32_t code = 0; code <= kLastListedCode; ++code) {
    WCHAR text[kModelNameChars] = {};
    if (MonLoadString(handle, kModelNameBase + UINT(code), text, kModelNameChars) && name == text) return code;
  }
  return kUnknownModelCode;
}

int32_t FindModelFromProfile() {
  std::u16string printer, port;
  ReadCurrentPrinter(printer, port);
  if (!printer.empty() || !port.empty()) {
    const int32_t code = CodeOfPrinter(printer);
    if (code != kUnknownModelCode) return code;
  } else {
    std::u16string names(kDeviceListChars, u'\0');
    // A null key asks for the names of the section's entries, separated by nulls, which the loop
    // below cuts apart.
    const DWORD n = GetProfileStringW(u"devices", nullptr, u"", names.data(), kDeviceListChars);
    names.resize(n);
    for (size_t at = 0; at < names.size();) {
      const size_t end = names.find(u'\0', at);
      const std::u16string name = names.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at);
      at = end == std::u16string::npos ? names.size() : end + 1;
      if (name.empty()) break;
      WCHAR value[256] = {};
      GetProfileStringW(u"devices", name.c_str(), u"", value, 256);
      // Entries have the form "driver,port", so the prefix with its comma matches the whole driver
      // name.
      if (!std::u16string_view(value).starts_with(kSharedDriverPrefix)) continue;
      const int32_t code = CodeOfPrinter(name);
      if (code != kUnknownModelCode) return code;
    }
  }
  return kFallbackModelCode;
}

}  // namespace statmon

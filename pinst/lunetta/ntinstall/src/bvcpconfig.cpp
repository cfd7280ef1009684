/*
 * Writes the four-byte port file from three symbols. All three are resolved before the file is
 * created, so a missing symbol leaves an existing file untouched. Once it has been created, a
 * failed write leaves it empty or incomplete.
 */
#include "bvcpconfig.h"

#include <nt/file.h>

#include "errors.h"
#include "log.h"
#include "symbol.h"

namespace {

constexpr char16_t kSource[] = u"bvcpconfig";

class FileHandle {
 public:
  explicit FileHandle(HANDLE h) : h_(h) {}
  ~FileHandle() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE get() const { return h_; }
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

// Shifting puts the low byte first whatever the machine's byte order. A short write counts as a
// failure.
bool WriteWord(HANDLE file, uint16_t word) {
  const uint8_t bytes[2] = {uint8_t(word), uint8_t(word >> 8)};
  DWORD written = 0;
  return WriteFile(file, bytes, sizeof(bytes), &written, nullptr) && written == sizeof(bytes);
}

// Whatever ReportProjectError returns becomes the action's result.
int Missing(CLog* log, WView line) {
  LogLine(log, line);
  return ReportProjectError(0, __LINE__, kSource, kPrjMsgBvcpSymbolMissing);
}

}  // namespace

// "LPT1" gives 0 and "LPT2" gives 1. Only the last character counts, so "LPT10" ends in 0 and
// gives -1, stored as 0xFFFF.
uint16_t BvcpPortNumber(WView port) {
  const char16_t last = port.empty() ? u'\0' : port.back();
  const int digit = last >= u'0' && last <= u'9' ? last - u'0' : -1;
  return uint16_t(digit - 1);
}

int InstAction_CreateBvcpCfg() {
  if (!GetSymbolTable()) return 0;
  CLog* log = GetLog();
  WString directory, port;
  uint32_t model = 0;
  if (!ResolveSymbol(u"BVCPPATH", directory)) return Missing(log, u"\nCould not resolve BVCPPATH symbol\n");
  if (!GetNumberSymbol(u"BVCP_PNUM", model, kSymbolNumber))
    return Missing(log, u"\nCould not resolve BVCP_PNUM symbol\n");
  if (!ResolveSymbol(u"PORTNC", port)) return Missing(log, u"\nCould not resolve PORTNC symbol\n");
  const WString path = directory + kBvcpFileName;
  FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.ok()) {
    LogLine(log, u"Could not create %s file\n", path);
    return 0;
  }
  const uint16_t portWord = BvcpPortNumber(port);
  // The signed cast shows 0xFFFE as -2 in the log.
  LogLine(log, u"bvcpPort = %d\n", int16_t(portWord));
  if (!WriteWord(file.get(), portWord)) {
    LogLine(log, u"Could not write the port number to the file\n");
    return 0;
  }
  // The cast keeps the low half: a model of 65537 is written as 1.
  if (!WriteWord(file.get(), uint16_t(model))) {
    LogLine(log, u"Could not write the printer model to the file\n");
    return 0;
  }
  return 1;
}

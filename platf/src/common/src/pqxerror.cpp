// The internal-error record and the error display.
//
// The message library is an outside component loaded by name: it is bound at
// run time for each display, so a machine without it shows nothing instead
// of failing to load the component that reports.
#include "pqxerror.h"

#include <string>

#include <crossinstancestore.h>
#include <nt/module.h>

#include "name_text.h"
#include "pqx_messages.h"

namespace common {
namespace {

// Both ends are inclusive and low is the smaller number, so a run of negative codes is written as
// {-702, -701}. A range with its ends swapped would match nothing, and its codes would fall
// through to the default answer.
struct MessageRange {
  LONG low, high;
  DWORD id;
};

// This id serves both as the message of many listed codes and as the answer for unlisted ones. The
// severity tells the two apart.
constexpr DWORD kInternal = 0x11010040;

// Codes listed with their message; 0 for the codes that show nothing.
constexpr MessageRange kMessages[] = {
    {0, 0, 0}, {2300, 2300, 0}, {-6, -6, 0}, {-7, -7, 0}, {-9, -9, 0}, {-500, -500, 0}, {-501, -501, 0},
    {-1102, -1100, 0}, {-1114, -1104, 0}, {-1804, -1804, 0}, {-2100, -2100, 0}, {-2104, -2102, 0},

    {-702, -701, 0x11000010},
    {-2105, -2105, 0x11000043},

    {1000, 1000, kInternal}, {1300, 1301, kInternal}, {-1, -1, kInternal}, {-5, -4, kInternal},
    {-14, -14, kInternal}, {-16, -16, kInternal}, {-102, -101, kInternal}, {-105, -104, kInternal},
    {-122, -120, kInternal}, {-204, -200, kInternal}, {-305, -301, kInternal}, {-402, -400, kInternal},
    {-601, -600, kInternal}, {-700, -700, kInternal}, {-803, -800, kInternal}, {-904, -901, kInternal},
    {-1001, -1001, kInternal}, {-1103, -1103, kInternal}, {-1210, -1200, kInternal}, {-1302, -1300, kInternal},
    {-1400, -1400, kInternal}, {-1500, -1500, kInternal}, {-1605, -1600, kInternal}, {-1701, -1701, kInternal},
    {-1803, -1800, kInternal}, {-1806, -1805, kInternal}, {-1900, -1900, kInternal}, {-2002, -2000, kInternal},
    {-2101, -2101, kInternal}, {-2107, -2107, kInternal}, {-2201, -2200, kInternal}, {-2303, -2303, kInternal},
    {-2306, -2306, kInternal}, {-2400, -2400, kInternal},

    {-8, -8, 0x11010041}, {-206, -205, 0x11010041}, {-805, -804, 0x11010041}, {-2106, -2106, 0x11010041},
    {-2301, -2300, 0x11010041}, {-2307, -2307, 0x11010041},

    {-15, -15, 0x11060042}, {-300, -300, 0x11060042}, {-900, -900, 0x11060042},

    {-3, -3, 0x14002400}, {-13, -13, 0x14002400}, {-100, -100, 0x14002400}, {-103, -103, 0x14002400},

    {-526, -504, 0x15001c48},

    {-12, -10, 0x16002247}, {-502, -502, 0x16002247},

    {-2700, -2700, 0x16041c21},

    {-503, -503, 0x18002401}, {-1700, -1700, 0x18002401}, {-2302, -2302, 0x18002401},
    {-2305, -2304, 0x18002401},
};

}  // namespace

// The table is searched from the top and the first match ends the search. The ranges do not
// overlap, so their order has no effect, and a new range must keep it that way. Code -505 lies in
// {-526, -504} and gives 0x15001c48 with severity 1.
PqxMessage PqxMessageFor(LONG code) {
  for (const MessageRange& r : kMessages)
    if (code >= r.low && code <= r.high) return {r.id, 1};
  // An unlisted code still shows a message: -2 gets the same id as -1, but with severity -1
  // instead of 1.
  return {kInternal, -1};
}

}  // namespace common

namespace {

constexpr size_t kShownFile = 12;
constexpr size_t kMaxMonitorPart = 256;

// The digits and the minus sign are ASCII, so widening each char gives the same text in UTF-16.
std::u16string Decimal(long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// The part of the path after its last '\', ':' or '/'.
const WCHAR* FileName(const WCHAR* path) {
  // The result points into path and lives only as long as it does. A path without a separator
  // comes back whole, and one that ends in a separator gives an empty name. The path must not be
  // null, which the caller checks.
  const WCHAR* name = path;
  for (const WCHAR* c = path; *c; ++c)
    if (*c == u'\\' || *c == u':' || *c == u'/') name = c + 1;
  return name;
}

// msgmon, as the display uses it.
using UseMonitorFn = DWORD (*)(const WCHAR* name);
using DoErrorFn = int (*)(DWORD monitor, DWORD messageId, WORD line, WORD extra, DWORD owner,
                          const WCHAR* sourceFile, SHORT severity);
using FreeMonitorFn = void (*)(DWORD monitor);

// Holds the library loaded for one display. The pointers from Entry are valid only while this
// object lives. If loading fails, Entry gives null for every name, so the caller needs no separate
// test of the module.
class MessageLibrary {
 public:
  MessageLibrary() : module_(LoadLibraryW(u"msgmon.DLL")) {}
  ~MessageLibrary() {
    if (module_) FreeLibrary(module_);
  }
  // A copy would free the same module a second time.
  MessageLibrary(const MessageLibrary&) = delete;
  MessageLibrary& operator=(const MessageLibrary&) = delete;

  template <typename Fn>
  Fn Entry(const char* name) const {
    return module_ ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name))) : nullptr;
  }

 private:
  HMODULE module_;
};

}  // namespace

// Leaves a record in the store section "Common" for a later PqxHandleError, which reads back the
// line word and the file name. The result is 0 even when the store cannot be opened.
LONG PqxLogInternalError(LONG code, const WCHAR* sourcePath, int line) {
  CISErr error = CISErrOK;
  CrossInstanceStore store(&error, u"Common", 0, CISTypeStatmon, u"");
  if (error != CISErrOK) return 0;
  unsigned short lineWord = static_cast<unsigned short>(line);
  store.StoreStr(u"ErrorGlobalReturn", Decimal(code).c_str());
  store.StoreStr(u"ErrorLineNumber", Decimal(line).c_str());
  store.StoreWord(u"ErrorLineNumberHex", lineWord);
  // An unreadable path is stored as empty text rather than skipped, so the new line number does
  // not stand beside the file name of an earlier record.
  store.StoreStr(u"ErrorSourceFile", common::ReadableText(sourcePath) ? FileName(sourcePath) : u"");
  return 0;
}

// The code comes from the caller, but line and file come from the last record in the store, so the
// error has to be logged before it is displayed.
LONG PqxHandleError(LONG code, const WCHAR* name, short extra) {
  WORD line = 0;
  WCHAR file[kShownFile + 1] = {0};
  {
    CISErr error = CISErrOK;
    CrossInstanceStore store(&error, u"Common", 0, CISTypeStatmon, u"");
    if (error == CISErrOK) {
      line = store.RetrieveWord(u"ErrorLineNumberHex");
      if (store.RetrieveStr(u"ErrorSourceFile", file, kShownFile + 1) != CISErrOK) file[0] = 0;
    }
  }
  const common::PqxMessage message = common::PqxMessageFor(code);
  if (message.id == 0) return 0;

  // The prefix is 9 characters long, which is where the name is copied to. The rest of the array
  // starts as zeros, so an unreadable name leaves a terminated "PQXERROR-".
  WCHAR monitorName[9 + kMaxMonitorPart + 1] = u"PQXERROR-";
  if (common::ReadableText(name)) common::CopyCut(monitorName + 9, kMaxMonitorPart + 1, name);
  const MessageLibrary library;
  const auto useMonitor = library.Entry<UseMonitorFn>("MonUseMonitor");
  const auto doError = library.Entry<DoErrorFn>("MonDoError");
  const auto freeMonitor = library.Entry<FreeMonitorFn>("MonFreeMonitor");
  // All three entries are tested before the first is called. Otherwise a monitor could be taken
  // that cannot be freed.
  if (!useMonitor || !doError || !freeMonitor) return 0;
  const DWORD monitor = useMonitor(monitorName);
  if (!monitor) return 0;
  doError(monitor, message.id, line, static_cast<WORD>(extra), 0, file, message.severity);
  freeMonitor(monitor);
  return 0;
}

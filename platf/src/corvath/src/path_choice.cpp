// Which data path a port and model get, and the port types.
#include <cstring>

#include <nt/profile.h>

#include "comm_path.h"
#include "device_context.h"
#include "settings_access.h"
#include "vpcaps.h"

namespace {

constexpr ULONG kFramingAsked = 0x2;

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

bool StartsWith(const WCHAR* s, const char16_t* prefix) {
  // The prefix must be in capitals. A shorter string stops at its terminator, which matches no
  // prefix character, so nothing past its end is read.
  for (; *prefix; ++s, ++prefix)
    if (Upper(*s) != *prefix) return false;
  return true;
}

// The job's spooler printer handle: the first 32-bit word of the driver's
// job record, a sign-extended handle value.
HANDLE JobPrinter(DeviceContext* dc) {
  if (!dc || !dc->jobRecord) return nullptr;
  int32_t word = 0;
  std::memcpy(&word, dc->jobRecord, sizeof word);
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(word));
}

}  // namespace

// A single letter and a colon, as in C:, is a drive and so a file; null and names matching no test
// count as network.
PORTTYPE GetPortType(WCHAR* port) {
  if (!port) return PortTypeNetwork;
  if (StartsWith(port, u"LPT")) return PortTypeLpt;
  if (StartsWith(port, u"COM")) return PortTypeCom;
  if (StartsWith(port, u"FILE")) return PortTypeFile;
  const char16_t d = Upper(port[0]);
  if (d >= u'A' && d <= u'Z' && port[1] == u':') return PortTypeFile;
  return PortTypeNetwork;
}

// *out is filled before the constructor's error or Open's result is looked at, so a caller can get
// both a failure code and a path object it has to dispose of.
LONG CreateAndOpenStreamPath(DeviceContext* dc, DataCommPath** out, WCHAR* port, VPCapabilities* capabilities,
                             EventList* events, WCHAR* printerName) {
  if (!out) return -4;
  *out = nullptr;
  // Zeroed data means that without capabilities the framing bit is clear and the buffered path is
  // chosen.
  DataCommPathData pathData{};
  if (capabilities) capabilities->GetDataCommPathData(&pathData);
  const bool framing = (pathData.flags[1] & kFramingAsked) != 0;
  int oldSpooler = 0, network = 0, file = 0;
  GetPathAttributes(port, &oldSpooler, &network, &file);
  const int bidi = BidiEnabled(port, printerName);

  HANDLE printer = JobPrinter(dc);
  LONG err = 0;
  DataCommPath* path = nullptr;
  if (!framing) {
    path = new BufferedCommPath(printer, events, &err, printerName);
  } else {
    const UINT printToFile = GetProfileIntW(u"pathmon,COMMON", u"PrintToFile", 0);
    // Network, file and print-to-file outrank a two-way link: a bidirectional network port gets 3,
    // a local port 1 if bidirectional and 2 if not.
    const uint8_t mode = network || file || printToFile ? 3 : bidi ? 1 : 2;
    path = new FramedCommPath(printer, events, &err, printerName, mode);
  }
  if (!path) return kPathNoMemory;
  *out = path;
  if (err != 0) return err;
  return path->Open();
}

LONG CreateAndOpenMessagePath(DeviceContext* dc, DataCommPath** out, WCHAR* port, VPCapabilities* capabilities,
                              EventList* events, WCHAR* printerName) {
  return CreateAndOpenStreamPath(dc, out, port, capabilities, events, printerName);
}

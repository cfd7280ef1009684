// Environment queries of the data paths, the device context and the
// printer-management binder.
#include <cstring>

#include <nt/profile.h>
#include <nt/sysinfo.h>

#include <crossinstancestore.h>

#include "comm_path.h"
#include "settings_access.h"
#include "vpcaps.h"

namespace {

constexpr USHORT kPenCodeUnknown = 23;
constexpr USHORT kPenCodeMatched = 20;

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

// True only for the exact word, in either case, on a version other than 4 and outside 3.95 and up.
bool SpoolerSwitchOn() {
  WCHAR value[10] = {};
  GetProfileStringW(u"windows", u"spooler", u"no", value, 10);
  const char16_t yes[] = u"YES";
  // The fourth comparison covers the terminator, so a longer word starting with "yes" fails.
  for (int i = 0; i < 4; ++i)
    if (Upper(value[i]) != yes[i]) return false;
  const DWORD version = GetVersion();
  // The major version is the low byte and the minor the next: 0x5F03 reads as 3.95.
  const DWORD major = version & 0xFF, minor = (version >> 8) & 0xFF;
  return major != 4 && !(major == 3 && minor >= 95);
}

// The identifier within the pen list's eight characters (up to a NUL).
bool Listed(char id, const char (&pens)[8]) {
  for (char c : pens) {
    if (c == 0) return false;
    if (c == id) return true;
  }
  return false;
}

}  // namespace

// Each output is optional. A port of no known type counts as a file.
LONG GetPathAttributes(WCHAR* port, int* oldSpooler, int* network, int* file) {
  const PORTTYPE type = GetPortType(port);
  if (oldSpooler) *oldSpooler = SpoolerSwitchOn() ? 1 : 0;
  if (network) *network = type == PortTypeNetwork ? 1 : 0;
  if (file) *file = type == PortTypeNone || type == PortTypeFile ? 1 : 0;
  return 0;
}

LONG VPGetPathAttributes(WCHAR* port, int* oldSpooler, int* network, int* file) {
  return GetPathAttributes(port, oldSpooler, network, file);
}

int BidiEnabled(WCHAR*, WCHAR*) { return 0; }

LONG PenQueriesEnabled(int* enabled) {
  if (!enabled) return -4;
  CISErr e = CISErrOK;
  CrossInstanceStore store(&e, u"Common", 0, CISTypeStatmon, u"");
  if (e != CISErrOK) {
    *enabled = 0;
    // A store that cannot be opened reads as disabled, though the fallback for a missing value is
    // enabled.
    return -1;
  }
  unsigned short fallback = 1;
  *enabled = store.RetrieveOrStoreWord(u"PenQuery", fallback) == 1 ? 1 : 0;
  return 0;
}

// The code is 23 unless both pens are found, and stays 23 when the capabilities fail. The two pens
// may be in the same list or in different ones.
LONG GetCCMPenCode(char penId1, char penId2, VPCapabilities* capabilities, USHORT* penCode) {
  if (!penCode) return -4;
  *penCode = kPenCodeUnknown;
  if (!capabilities) return -4;
  BASICINFO info{};
  LONG r = capabilities->GetBasicInfo(&info);
  if (r != 0) return r;
  auto known = [&](char id) { return Listed(id, info.pens1) || Listed(id, info.pens2); };
  if (known(penId1) && known(penId2)) *penCode = kPenCodeMatched;
  return 0;
}

// Only '1' to '9' make a port number; a name that is not an LPT port, or
// whose digit is anything else, is refused.
LONG GetLptIndex(WCHAR* port, char* index) {
  if (!index) return -4;
  // The tests run left to right and stop at the first mismatch, so a short name is not read past
  // its terminator.
  if (!port || Upper(port[0]) != u'L' || Upper(port[1]) != u'P' || Upper(port[2]) != u'T') return kPathBadPort;
  const char16_t digit = port[3];
  if (digit < u'1' || digit > u'9') return kPathBadPort;
  const WCHAR* rest = port + 4;
  // The digit must end the name or be followed by a colon or .DOS: "LPT1:" gives index 0 and
  // "LPT10" is refused.
  const bool plain = rest[0] == 0 || rest[0] == u':';
  const bool dos = rest[0] == u'.' && Upper(rest[1]) == u'D' && Upper(rest[2]) == u'O' && Upper(rest[3]) == u'S';
  if (!plain && !dos) return kPathBadPort;
  *index = char(digit - u'1');
  return 0;
}

// Port names, kinds and devices.
#include "vcomm_internal.h"

#include <plat/text.h>

namespace vcomm {
namespace {

// The length test comes first, so a name shorter than the prefix is a plain mismatch.
bool StartsNoCase(std::u16string_view s, std::u16string_view prefix) {
  return s.size() >= prefix.size() && plat::EqualNoCase(s.substr(0, prefix.size()), prefix);
}

}  // namespace

// Looks at the prefix alone, so LPT12 counts as parallel here although PortIs refuses it.
DWORD PortType(std::u16string_view port) {
  if (StartsNoCase(port, u"LPT")) return 1;
  if (StartsNoCase(port, u"COM")) return 2;
  return 4;
}

// Gives the zero-based index that selects a port's section and mutex, or -1 for a name that is not
// shared through a table: "LPT2:" gives 1.
int PortIs(std::u16string_view port) {
  if (!StartsNoCase(port, u"LPT") || port.size() < 4) return -1;
  const char16_t digit = port[3];
  if (digit < u'1' || digit > u'3') return -1;
  // "LPT1" and "LPT1:" only: LPT12 is not LPT1.
  if (port.size() > 4 && !(port.size() == 5 && port[4] == u':')) return -1;
  return int(digit - u'1');
}

std::u16string WithoutColon(std::u16string_view port) {
  if (!port.empty() && port.back() == u':') port.remove_suffix(1);
  return std::u16string(port);
}

// The name must already have passed PortIs, since substr(3) needs at least three characters.
// "LPT1:" becomes \\.\QZM1 with the switch on and \\.\LPT1 otherwise.
std::u16string ParallelDevice(std::u16string_view port) {
  const std::u16string name = WithoutColon(port);
  if (fUseQZECP) return u"\\\\.\\QZM" + name.substr(3);
  return u"\\\\.\\L" + name.substr(1);
}

// Failure is INVALID_HANDLE_VALUE and not null, so a plain null test would miss it.
HANDLE OpenPortDevice(const std::u16string& device) {
  return CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                     FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool WidePort(const char* port, std::u16string* out) {
  if (!port) return false;
  // The length -1 makes the count include the terminator, so an empty name gives 1 and is still
  // converted. On failure *out keeps its old value.
  const int len = MultiByteToWideChar(CP_ACP, 0, port, -1, nullptr, 0);
  if (len <= 0) return false;
  auto* block = static_cast<WCHAR*>(HeapAlloc(GetProcessHeap(), 0, SIZE_T(len) * 2 + 2));
  if (!block) return false;
  const bool ok = MultiByteToWideChar(CP_ACP, 0, port, -1, block, len) > 0;
  if (ok) *out = block;
  HeapFree(GetProcessHeap(), 0, block);
  return ok;
}

}  // namespace vcomm

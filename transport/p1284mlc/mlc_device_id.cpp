// The port's IEEE 1284 device ID.
#include <algorithm>
#include <cstring>

#include <p1284mlc/p1284mlc.h>
#include <transport/dbmsg.h>
#include <vcomm/vcomm.h>

#include "mlc_internal.h"

namespace mlc {

// Returns a port's device ID text either from the block that keeps it or from the port itself.
// MLCGetDeviceId holds the port lock and picks the source: with a port handle it uses the kept
// block, otherwise it asks the driver. A driver read also refreshes the block, so later calls can
// answer without it. DeviceIdText finds the text behind the two length bytes, and both sources end
// in the same copy rules.
LONG CopyDeviceIdText(const char* text, int length, char* buffer, int size, bool truncate) {
  if (!buffer || size <= 0) return MLC_BUFFER_TOO_SMALL;
  if (length < size) {
    std::memcpy(buffer, text, size_t(length));
    buffer[length] = '\0';
    return MLC_SUCCESS;
  }
  // With size 10 and a 20-character text, 8 characters and a NUL are stored, and the result still
  // says the buffer is too small.
  if (truncate && size >= 2) {
    std::memcpy(buffer, text, size_t(size - 2));
    buffer[size - 2] = '\0';
  }
  return MLC_BUFFER_TOO_SMALL;
}

LONG DeviceIdText(const char* raw, DWORD returned, int* length) {
  *length = 0;
  const DWORD declared = (DWORD(uint8_t(raw[0])) << 8) | uint8_t(raw[1]);
  // If 300 bytes came but the length bytes declare 64, 64 count, which leaves 62 of text. The cap
  // keeps text and terminator within the block.
  const DWORD got = std::min<DWORD>(std::min<DWORD>(returned, declared), kDeviceIdBlock - 1);
  if (got <= 2) return MLC_DEVICE_ID_TOO_SHORT;
  *length = int(strnlen(raw + 2, got - 2));
  return MLC_SUCCESS;
}

namespace {

// The text kept in the port's device-ID block, when there is one.
LONG FromBlock(BYTE port, const PerPortInfo& p, char* buffer, int size) {
  // Stays empty when the block cannot be locked, which gives the caller an empty string and
  // success.
  char text[kDeviceIdBlock] = "";
  if (const auto* block = static_cast<const char*>(LockMLCCheck(port, p.hDeviceId))) {
    std::memcpy(text, block, sizeof text - 1);
    UnlockMLCCheck(port, p.hDeviceId);
  }
  return CopyDeviceIdText(text, int(strnlen(text, sizeof text - 1)), buffer, size, false);
}

// Reads the ID from the port into the device-ID block (text only).
LONG FromPort(BYTE port, PerPortInfo* p, char* buffer, int size) {
  if (!p->hDeviceId && !(p->hDeviceId = AllocMLCCheck(port, kDeviceIdBlock))) return MLC_UNRECOVERABLE_ERROR;
  constexpr int kRead = kDeviceIdBlock - 1;
  char raw[kDeviceIdBlock + 1] = {};
  DWORD n = 0;
  if (!VCOMM_GetDeviceIdA(MlcPorts[port], raw, kRead, &n)) return MLC_DEVICE_FAILURE;
  int length = 0;
  if (DeviceIdText(raw, n, &length) != MLC_SUCCESS) return MLC_DEVICE_ID_TOO_SHORT;
  const char* text = raw + 2;
  if (auto* block = static_cast<char*>(LockMLCCheck(port, p->hDeviceId))) {
    std::memcpy(block, text, size_t(length));
    block[length] = '\0';
    UnlockMLCCheck(port, p->hDeviceId);
  }
  return CopyDeviceIdText(text, length, buffer, size, true);
}

}  // namespace

}  // namespace mlc

using namespace mlc;

LONG WINAPI MLCGetDeviceId(DWORD port, char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = '\0';
  if (port >= kPorts) return MLC_BAD_PORT;
  const BYTE b = BYTE(port);
  PerPortInfo* p = ObtainPPI(b);
  if (!p) return MLC_BAD_PORT;
  const LONG r = GetPortHandle(b) ? FromBlock(b, *p, buffer, size) : FromPort(b, p, buffer, size);
  ReleasePPI(b);
  if (wDbWin & DBG_EXIT) DebugMsg("<   MLCGetDeviceId: port %u result %ld\n", b, r);
  return r;
}

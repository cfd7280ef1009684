// Preparing a parallel port after its first opener opened the device.
#include <cstdint>

#include <nt/parport.h>
#include <transport/dbmsg.h>

#include "vcomm_internal.h"

namespace vcomm {
namespace {

// The printer's memory unlock and lock commands carry these payloads; they
// differ only in their last byte.
constexpr uint8_t kUnlock[5] = {0x04, 0x00, 0x06, 0x7E, 0x01};
constexpr uint8_t kLock[5] = {0x04, 0x00, 0x06, 0x7E, 0x00};

}  // namespace

// The 45 bytes that switch the printer's digital filter on: unlock the
// memory, the filter setting, the filter level, lock the memory again.
std::string FilterSequence() {
  std::string s;
  s += "\x1B&i5W";
  s.append(reinterpret_cast<const char*>(kUnlock), sizeof kUnlock);
  s += "\x1B!-o1610627096.5M";
  s += "\x1B!-o-01M";
  s += "\x1B&i5W";
  s.append(reinterpret_cast<const char*>(kLock), sizeof kLock);
  return s;
}

namespace {

bool SetMode(HANDLE h, DWORD code, BYTE mode) {
  DWORD n = 0;
  return PortControl(h, code, &mode, 1, nullptr, 0, &n);
}

}  // namespace

BOOL SetPort(HANDLE handle, BYTE inputMode, BYTE outputMode) {
  bool ok = true;
  bool askedIn = false, askedOut = false;
  constexpr BYTE kFilterIn = 4, kFilterOut = 2;
  if (dwUseDigitalFilter) {
    askedIn = true;
    if (!SetMode(handle, PAR_IOCTL_SET_INPUT_MODE, kFilterIn)) {
      if (wDbWin & DBG_ERROR) DebugMsg("!SetPort():   SetIn1284 mode to bMode = %d fail\r\n", kFilterIn);
      ok = false;
    } else {
      askedOut = true;
      if (!SetMode(handle, PAR_IOCTL_SET_OUTPUT_MODE, kFilterOut)) {
        if (wDbWin & DBG_ERROR) DebugMsg("!SetPort():   SetOut1284 mode to bMode = %d fail\r\n", kFilterOut);
        ok = false;
      } else {
        const std::string seq = FilterSequence();
        DWORD n = 0;
        if (!WriteFile(handle, seq.data(), DWORD(seq.size()), &n, nullptr) || n != seq.size()) {
          if (wDbWin & DBG_ERROR) DebugMsg("!SetPort():   Write Esc EnableFilter fails\r\n");
          ok = false;
        }
      }
    }
  }
  if (!(askedIn && inputMode == kFilterIn) && !SetMode(handle, PAR_IOCTL_SET_INPUT_MODE, inputMode)) {
    if (wDbWin & DBG_ERROR) DebugMsg("!SetPort():   SetIn1284 mode to bMode = %d fail\r\n", inputMode);
    ok = false;
  }
  if (!(askedOut && outputMode == kFilterOut) && !SetMode(handle, PAR_IOCTL_SET_OUTPUT_MODE, outputMode)) {
    if (wDbWin & DBG_ERROR) DebugMsg("!SetPort():   SetOut1284 mode to bMode = %d fail\r\n", outputMode);
    ok = false;
  }
  return ok ? TRUE : FALSE;
}

}  // namespace vcomm

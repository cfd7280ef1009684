// Link start, socket configuration, the device-ID test and the link reset.
#include <algorithm>
#include <cstring>

#include <p1284mlc/p1284mlc.h>

#include <p1284mlc/mlc_codes.h>
#include <transport/dbmsg.h>
#include <vcomm/vcomm.h>

#include "mlc_device_id_parse.h"
#include "mlc_internal.h"
#include "mlc_protocol.h"
#include "mlc_wire.h"

namespace mlc {
namespace {

constexpr int kEscapeSetAddress = 17;
constexpr int kEscapeDeviceId = 18;
constexpr int kEscapeCapabilities = 19;
constexpr BYTE kMlcChannelAddress = 0x4D;  // "M"
constexpr DWORD kDeviceIdRead = kDeviceIdBlock - 1;

// The error is fetched here because MLCInit closes the port as soon as Start has failed.
LONG PortFailure(PerPortInfo* p, HANDLE h) {
  p->dwLastLinkError = VCOMM_GetLastError(h);
  return MLC_DEVICE_FAILURE;
}

// Brings the link up in a fixed order: companion program, port, device ID, channel address, flush,
// then the Init exchange. A failure leaves the port open; MLCInit closes it.
LONG Start(BYTE port, PerPortInfo* p) {
  const LONG launched = LaunchHiddenExe();
  if (launched < 0) return launched;
  HANDLE h = GetPortHandle(port);
  if (!h) return MLC_DEVICE_FAILURE;
  BYTE capabilities[4] = {};
  // Only the success of this call counts; the four bytes are not looked at.
  if (!VCOMM_EscapeCommFunction(h, kEscapeCapabilities, nullptr, capabilities)) return PortFailure(p, h);
  p->dwEmptyPollCount = 0;
  // The block is allocated once and kept for later starts of the same port.
  if (!p->hDeviceId && !(p->hDeviceId = AllocMLCCheck(port, kDeviceIdBlock))) return MLC_INIT_FAILED;
  char raw[kDeviceIdBlock + 1] = {};
  DWORD count = kDeviceIdRead;
  if (!VCOMM_EscapeCommFunction(h, kEscapeDeviceId, &count, raw)) return PortFailure(p, h);
  if (count <= 2) return MLC_DEVICE_FAILURE;
  const DWORD declared = wire::Big16(reinterpret_cast<const uint8_t*>(raw));
  // The first two bytes give a big-endian length that includes themselves: 0x00 0x40 declares 64
  // bytes, so 62 bytes of text follow and at least 64 must have been read. A value below 2 would
  // make the subtraction below wrap.
  if (declared > count || declared < 2) return MLC_DEVICE_FAILURE;
  char text[kDeviceIdBlock] = {};
  std::memcpy(text, raw + 2, declared - 2);
  size_t length = declared - 2;
  // A NUL as the third character is dropped.
  if (length > 2 && text[2] == '\0') {
    // With 62 bytes of text, the 59 after the NUL move down one place and the length becomes 61;
    // the freed last byte is set to NUL.
    std::memmove(text + 2, text + 3, length - 3);
    text[--length] = '\0';
  }
  if (char* block = static_cast<char*>(LockMLCCheck(port, p->hDeviceId))) {
    // Copying the whole zero-padded buffer also overwrites the tail of a longer ID stored earlier.
    std::memcpy(block, text, kDeviceIdBlock);
    block[kDeviceIdBlock - 1] = '\0';
    UnlockMLCCheck(port, p->hDeviceId);
  }
  if (wDbWin & DBG_DETAIL) DebugMsg("    MLCInit: device ID %s\n", text);
  if (!ParseIDString(text, declared - 2, "COMMAND SET", "CMD", "MLC")) return MLC_INIT_FAILED;
  BYTE address = kMlcChannelAddress;
  if (!VCOMM_EscapeCommFunction(h, kEscapeSetAddress, &address, nullptr)) return PortFailure(p, h);
  // Bytes left over from before must be gone, or they would be read ahead of the reply to Init.
  if (FlushIncomingData(p) == MLC_PACKET_FAILED) return MLC_DEVICE_FAILURE;
  const wire::Command init = wire::Init(MLC_HOST_REVISION);
  if (!SendPacket(port, init.bytes, init.size)) return MLC_INIT_FAILED;
  p->bLastMlcCommand = MLC_INIT;
  // 0x80 is the Init command 0x00 with the reply bit. A zero result alone is not enough:
  // fMlcInitDone, which this function does not set, must be on by now.
  if (ReceivePacket(port, 0, 0, 0x80, FALSE, DWORD(gMLC_Packet_TimeOut_While_Not_Busy)) != 0 || !p->fMlcInitDone)
    return MLC_INIT_FAILED;
  // A fresh link has no configured sockets, so the old entries go and GetSocketInfo configures
  // each socket again.
  if (p->hSocketInfoArray) {
    UnlockAllMLCCheck(port, p->hSocketInfoArray);
    FreeMLCCheck(port, p->hSocketInfoArray);
    p->hSocketInfoArray = 0;
  }
  p->bSocketInfoCount = 0;
  return MLC_SUCCESS;
}

}  // namespace

// Calling this on a started port changes nothing and succeeds. After a failed start the handle is
// closed and cleared, so no half-started port stays open.
LONG MLCInit(BYTE port) {
  if (port >= kPorts) return MLC_BAD_PORT;
  PerPortInfo* p = ObtainPPI(port);
  if (p->fMlcInitDone) {
    ReleasePPI(port);
    return MLC_SUCCESS;
  }
  const LONG r = Start(port, p);
  if (r != MLC_SUCCESS && hPortArray[port]) {
    if (!VCOMM_CloseComm(hPortArray[port]) && (wDbWin & DBG_ERROR)) DebugMsg("!   MLCInit - VCOMM_CloseComm failed\n");
    hPortArray[port] = nullptr;
  }
  ReleasePPI(port);
  return r;
}

// Returns the socket's index in the array, or a negative code. A peripheral socket already in the
// array is reused without another exchange.
LONG GetSocketInfo(BYTE port, BYTE periSocket, BYTE statusLevel) {
  PerPortInfo* p = ObtainPPI(port);
  if (!p) return MLC_OUT_OF_MEMORY;
  for (WORD i = 0; i < p->bSocketInfoCount; ++i) {
    SocketRef s(port, i);
    if (s.get() && s.get()->bPeriSocket == periSocket) {
      ReleasePPI(port);
      return i;
    }
  }
  const DWORD size = DWORD(p->bSocketInfoCount + 1) * sizeof(SocketInfo);
  const DWORD array = p->hSocketInfoArray ? ReAllocMLCCheck(port, p->hSocketInfoArray, size) : AllocMLCCheck(port, size);
  if (!array) {
    ReleasePPI(port);
    return MLC_OUT_OF_MEMORY;
  }
  // The handle is stored at once because growing the block may have replaced it.
  p->hSocketInfoArray = array;
  const WORD index = p->bSocketInfoCount++;
  {
    SocketRef s(port, index);
    *s.get() = SocketInfo{periSocket, p->bHostMlcRevision, p->bPeriMlcRevision, 0, 0, 0, 0, 0};
  }
  // The tuning values count payload only and 6 is the header size, so the defaults 1026 and 1024
  // go out as 1032 and 1030.
  const wire::Command config = wire::ConfigSocket(periSocket, WORD(gTO_PERI_PACKET_SIZE + 6),
                                                  WORD(gTO_HOST_PACKET_SIZE + 6), statusLevel);
  LONG result = index;
  if (!SendPacket(port, config.bytes, config.size)) {
    result = MLC_SOCKET_CONFIG_FAILED;
  } else {
    p->bLastMlcCommand = MLC_CONFIG_SOCKET;
    if (ReceivePacket(port, 0, 0, 0x87, TRUE, DWORD(gMLC_Packet_TimeOut_While_Not_Busy)) != 0)
      result = MLC_SOCKET_CONFIG_FAILED;
  }
  // A reset on the way may have taken the array; the count follows it.
  if (result < 0 && p->bSocketInfoCount) --p->bSocketInfoCount;
  ReleasePPI(port);
  return result;
}

// Takes the port back to its state before MLCInit. The resetting flag makes a nested call return
// at once, since closing channels below could lead back here.
void StartAllOverAgain(BYTE port, BOOL closeCompanion) {
  PerPortInfo* p = ObtainPPI(port);
  if (!p) return;
  if (p->dwBusyFlags & kBusyResetting) {
    ReleasePPI(port);
    return;
  }
  p->dwBusyFlags |= kBusyResetting;
  if (wDbWin & DBG_INFO) DebugMsg("    StartAllOverAgain: port %u\n", port);
  if (p->hChanPtrArray) {
    if (hPortArray[port]) FlushIncomingData(p);
    for (BYTE slot = 0; slot < p->bChannelsAllocated; ++slot) {
      if (!SlotBlock(port, slot)) continue;
      UnlockAllLocksChannelIdx(port, slot);
      // A handle holds the port in its high byte and 0x80 plus the slot in its low byte: port 1,
      // slot 2 is 0x0182.
      CloseChannel(WORD((port << 8) | (0x80 + slot)), FALSE, TRUE);
    }
  }
  if (hPortArray[port]) {
    if (!VCOMM_CloseComm(hPortArray[port]) && (wDbWin & DBG_ERROR))
      DebugMsg("!   StartAllOverAgain - VCOMM_CloseComm failed\n");
    hPortArray[port] = nullptr;
  }
  p->fMlcInitDone = 0;
  p->bHostMlcRevision = MLC_HOST_REVISION;
  p->bPeriMlcRevision = 0;
  p->bLastMlcCommand = NO_COMMAND;
  p->bChannelsAllocated = 0;
  p->bChannelsUsed = 0;
  dwOpenedChannelsPerApp = 0;
  if (p->hChanPtrArray) {
    UnlockAllMLCCheck(port, p->hChanPtrArray);
    FreeMLCCheck(port, p->hChanPtrArray);
    p->hChanPtrArray = 0;
  }
  if (p->hSocketInfoArray) {
    UnlockAllMLCCheck(port, p->hSocketInfoArray);
    FreeMLCCheck(port, p->hSocketInfoArray);
    p->hSocketInfoArray = 0;
  }
  p->bSocketInfoCount = 0;
  p->dwBusyFlags &= ~kBusyResetting;
  ReleasePPI(port);
  // The companion program is ended only after the port lock is released, and only when the caller
  // asks for it and no channel is open.
  if (closeCompanion && AllChannelsClosed()) KillHiddenExe();
}

}  // namespace mlc

using namespace mlc;


LONG WINAPI MLCCompareDevID(DWORD port, const char* key1, const char* key2, const char* value) {
  // The full DWORD is tested before it is narrowed; 256 would otherwise turn into port 0.
  if (port >= kPorts) return MLC_BAD_PORT;
  const BYTE b = BYTE(port);
  PerPortInfo* p = ObtainPPI(b);
  char raw[kDeviceIdBlock + 2] = {};
  DWORD count = kDeviceIdBlock;
  HANDLE own = hPortArray[b];
  // A port this process already holds is borrowed and left open; one opened just for this query is
  // closed again, after its error code has been read.
  HANDLE h = own ? own : VCOMM_OpenCommA(MlcPorts[b], 1);
  const BOOL read = h && VCOMM_EscapeCommFunction(h, kEscapeDeviceId, &count, raw);
  if (!read) p->dwLastLinkError = h ? VCOMM_GetLastError(h) : 0;
  if (h && !own) VCOMM_CloseComm(h);
  ReleasePPI(b);
  if (!read || count <= 2) return MLC_DEVICE_FAILURE;
  // Unlike Start, this accepts a declared length beyond the bytes read, so an ID too long for the
  // block is compared by its first part.
  if (wire::Big16(reinterpret_cast<const uint8_t*>(raw)) < count) return MLC_DEVICE_FAILURE;
  count = std::min<DWORD>(count, kDeviceIdBlock);
  // The buffer has two spare bytes, so this index is valid even when count equals kDeviceIdBlock.
  raw[count] = '\0';
  return ParseIDString(raw + 2, count - 2, key1, key2, value) ? 0 : MLC_DEVICE_ID_MISMATCH;
}

// The records the MLC transport keeps in named shared memory. Every process
// maps them at its own address, so records hold block handles, never
// pointers into shared memory; a record is read and changed only under its
// port's mutex (the global record under the global one).
#pragma once

#include <cstdint>

#include <nt/base.h>

namespace mlc {

// Named block "GLOBAL" of the area "p1284mlc_MLCGlobal_".
struct MlcGlobalData {
  uint32_t hHiddenWindow;  // the companion program's window, 0 when none
  uint16_t wTotalChannelsOpened;
  uint16_t wPollTimerState;  // 0, MLC_TIMER_SHORT or MLC_TIMER_LONG
  uint32_t bMLCSetupDone;
  uint32_t dwMlcAttachCount;
};
static_assert(sizeof(MlcGlobalData) == 16);

// Busy flags of a port.
constexpr uint32_t kBusyFreeing = 0x1;
constexpr uint32_t kBusyClosing = 0x2;
constexpr uint32_t kBusyResetting = 0x4;

// Named block "PORTS": three of them, in port order.
struct PerPortInfo {
  uint32_t fMlcInitDone;
  uint8_t bHostMlcRevision;
  uint8_t bPeriMlcRevision;
  uint8_t bLastMlcCommand;
  uint8_t bChannelsAllocated;  // slots of the channel-pointer array, at most 128
  uint8_t bChannelsUsed;
  uint8_t bSocketInfoCount;
  uint16_t wRedirectCount;
  uint32_t hChanPtrArray;     // bChannelsAllocated block handles, 0 for a free slot
  uint32_t hSocketInfoArray;  // bSocketInfoCount SocketInfo records
  uint32_t hDeviceId;         // kDeviceIdBlock bytes: the ID text, NUL-terminated
  uint32_t dwBusyFlags;
  uint32_t dwEmptyPollCount;
  uint32_t dwLastLinkError;
  uint32_t dwPollStats[3][2];  // by poll type: polls that delivered a packet, polls that found none
  uint8_t reserved[20];
};
static_assert(sizeof(PerPortInfo) == 80);

constexpr uint32_t kGlobalBlockSize = sizeof(MlcGlobalData);
constexpr uint32_t kPortsBlockSize = 3 * sizeof(PerPortInfo);
static_assert(kPortsBlockSize == 240);
constexpr uint32_t kDeviceIdBlock = 259;
constexpr uint8_t kMaxChannels = 128;

// One configured socket; callers get a prefix of these bytes as they are.
struct SocketInfo {
  uint8_t bPeriSocket;
  uint8_t bHostMlcRevision;
  uint8_t bPeriMlcRevision;
  uint8_t reserved1;
  uint16_t wHtoPPacketSize;
  uint16_t wPtoHPacketSize;
  uint8_t bStatusLevel;
  uint8_t reserved2;
};
static_assert(sizeof(SocketInfo) == 10);

// Channel records: the fields in their documented order with native
// pointers; the documented sizes (96 and 72) count 4-byte pointers.
struct StreamChannel {
  uint8_t bType;  // MLC_STREAM_CHANNEL
  uint8_t bPeriSocket;
  uint8_t bHostSocket;
  uint8_t bPort;
  uint32_t fOpen;
  uint32_t fOwnerNotice;
  uint32_t fReadNotice;
  uint8_t bBufferFlags;  // bit 0: a ring buffer was allocated
  uint32_t fRequestedCredits;
  uint32_t hRingBuffer;
  int32_t lWritePos;
  int32_t lReadPos;
  int32_t lLastPos;
  uint32_t wAllocated;
  uint32_t wLength;
  uint32_t wAvailBytes;
  uint32_t wPtoHMark;
  uint32_t wHostHtoPCredits;
  uint32_t hOwnerWindow;
  uint32_t hWaitWindow;
  uint32_t hCallbackWindow;
  uint16_t wOwnerMessage;
  uint32_t dwOwnerWParam;
  uintptr_t pfnCallback;  // nonzero marks a call-back channel; the function stays with its window
  uint16_t wSocketIndex;
  uint32_t dwCreditRequestTime;
};
constexpr uint32_t kStreamChannelVersionSize = 96;

struct MessageChannel {
  uint8_t bType;  // MLC_MESSAGE_CHANNEL
  uint8_t bPeriSocket;
  uint8_t bHostSocket;
  uint8_t bPort;
  uint32_t fOpen;
  uint32_t fOwnerNotice;
  uint16_t wSendCredit;
  uint8_t bQueuedCount;
  uint32_t hOwnerWindow;
  uint32_t hWaitWindow;
  uint32_t hCallbackWindow;
  uint16_t wOwnerMessage;
  uint32_t dwOwnerWParam;
  uintptr_t pfnCallback;  // as in StreamChannel
  uint8_t bBufferCount;
  int32_t lOldestBuffer;  // 0 or 1, -1 when none waits
  uint16_t wMessageLength[2];
  uint32_t hBuffer[2];
  uint32_t hQueueHead;
  uint32_t hQueueTail;
  uint16_t wSocketIndex;
};
constexpr uint32_t kMessageChannelVersionSize = 72;

// A queued outgoing message block: length (16 bits), next block (32 bits,
// 0 at the end), then the message bytes; read with memcpy at these offsets.
constexpr size_t kQueuedLengthAt = 0;
constexpr size_t kQueuedNextAt = 2;
constexpr size_t kQueuedDataAt = 6;

}  // namespace mlc

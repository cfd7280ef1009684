// The packet reader takes whatever the printer sends: any bytes, read as
// packets on a link with a stream and a message channel, must be handled or
// refused with an error packet and a reset, never read past a buffer.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <nt/module.h>
#include <p1284mlc/p1284mlc.h>
#include <plat/root.h>
#include <plat/testing.h>
#include <printersim/store.h>

#include "mlc_internal.h"
#include "mlc_protocol.h"

namespace {

using namespace mlc;

// A link up on LPT1: a stream channel (host socket 0x80, printer socket 2)
// and a message channel (0x81, socket 3), sockets of 64-byte packets.
void Up() {
  PerPortInfo* p = ObtainPPI(0);
  p->fMlcInitDone = 1;
  p->bLastMlcCommand = NO_COMMAND;
  p->hSocketInfoArray = AllocMLCCheck(0, 2 * sizeof(SocketInfo));
  p->bSocketInfoCount = 2;
  auto* info = static_cast<SocketInfo*>(LockMLCCheck(0, p->hSocketInfoArray));
  info[0] = SocketInfo{2, 3, 3, 0, 64, 64, 0, 0};
  info[1] = SocketInfo{3, 3, 3, 0, 64, 64, 0, 0};
  UnlockMLCCheck(0, p->hSocketInfoArray);
  for (BYTE type : {BYTE(MLC_STREAM_CHANNEL), BYTE(MLC_MESSAGE_CHANNEL)}) {
    const LONG slot = AllocateSpaceForChannel(0, p, type);
    if (slot < 0) break;
    ChannelRef r(0, BYTE(slot));
    uint8_t* record = r.get();
    record[1] = type == MLC_STREAM_CHANNEL ? 2 : 3;
    record[2] = BYTE(0x80 + slot);
    if (type == MLC_STREAM_CHANNEL) {
      StreamChannel* s = r.stream();
      s->fOpen = 1;
      s->hRingBuffer = AllocMLCCheck(0, 100);
      s->lLastPos = 100;
      s->wAllocated = 100;
      s->wSocketIndex = 0;
    } else {
      MessageChannel* m = r.message();
      m->fOpen = 1;
      m->wSocketIndex = 1;
      m->lOldestBuffer = -1;
      m->bBufferCount = 2;
      m->hBuffer[0] = AllocMLCCheck(0, 64);
      m->hBuffer[1] = AllocMLCCheck(0, 64);
    }
  }
  ReleasePPI(0);
}

struct Machine {
  Machine() {
    std::ofstream(plat::root::Folder("ports") + "/LPT1.conf") << "Backend=sim\n";
    ProcessAttach(GetModuleHandleW(nullptr));
    gMLC_Inter_Packet_Time_Out = 1;
    gMLC_Packet_TimeOut_While_Busy = 1;
    gMLC_Packet_TimeOut_While_Not_Busy = 1;
  }
  ~Machine() { ProcessDetach(); }
  plat::testing::TempRoot root;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Machine machine;
  Up();
  {
    printersim::Store store("LPT1");
    printersim::Store::Lock lock(store);
    store.Reset();
    store.QueueToHost(std::string(reinterpret_cast<const char*>(data), size));
  }
  for (int i = 0; i < 64; ++i) {
    BYTE hs, ps, command;
    WORD length;
    if (PollForData(0, &hs, &ps, &command, &length, 0) == MLC_PACKET_NOTHING) break;
    if (!pPerPortInfo[0].fMlcInitDone) Up();
    BYTE chunk[32];
    MLCRead(WORD(0x0080), chunk, sizeof chunk, 0, 0);
    MLCRead(WORD(0x0081), chunk, sizeof chunk, 0, 0);
  }
  StartAllOverAgain(0, FALSE);
  return 0;
}

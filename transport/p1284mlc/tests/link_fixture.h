// LPT1 with the simulated printer's plain sink behind it (no MLC entry):
// what the host reads is queued by the test, what it writes is recorded.
#pragma once

#include <string>
#include <vector>

#include <printersim/store.h>

#include "mlc_fixture.h"
#include "mlc_protocol.h"

namespace mlctest {

using Bytes = std::vector<uint8_t>;
using namespace mlc;

class Link : public mlctest::Attached {
 protected:
  void SetUp() override {
    mlctest::SimPort("LPT1");
    Attached::SetUp();
    ASSERT_NE(GetPortHandle(0), nullptr);
  }
  // The sink answers no close command: the link goes down without one.
  void TearDown() override {
    StartAllOverAgain(0, FALSE);
    Attached::TearDown();
  }
  static void Queue(const Bytes& bytes) {
    printersim::Store store("LPT1");
    printersim::Store::Lock lock(store);
    ASSERT_TRUE(store.QueueToHost(std::string(bytes.begin(), bytes.end())));
  }
  static std::string Received() {
    printersim::Store store("LPT1");
    printersim::Store::Lock lock(store);
    return store.Received();
  }
  // What the host sent since the last call.
  Bytes Sent() {
    const std::string all = Received();
    Bytes out(all.begin() + long(seen_), all.end());
    seen_ = all.size();
    return out;
  }
  // A link up on LPT1 with one stream channel (host socket 0x80, printer
  // socket 2) on a socket of 1018-byte packets.
  void Up(BYTE last = NO_COMMAND) {
    Sent();
    PerPortInfo* p = ObtainPPI(0);
    p->fMlcInitDone = 1;
    p->bLastMlcCommand = last;
    if (!p->hChanPtrArray) {
      ReleasePPI(0);
      Channels(0, 1, 0, MLC_STREAM_CHANNEL);
      p = ObtainPPI(0);
      p->hSocketInfoArray = AllocMLCCheck(0, sizeof(SocketInfo));
      p->bSocketInfoCount = 1;
      *static_cast<SocketInfo*>(LockMLCCheck(0, p->hSocketInfoArray)) = SocketInfo{2, 3, 3, 0, 1020, 1018, 0, 0};
      UnlockMLCCheck(0, p->hSocketInfoArray);
      ChannelRef r(0, 0);
      StreamChannel* s = r.stream();
      s->bPeriSocket = 2;
      s->bHostSocket = 0x80;
      s->fOpen = 1;
      s->hRingBuffer = AllocMLCCheck(0, 2036);
      s->lLastPos = 2036;
      s->wAllocated = 2036;
    }
    ReleasePPI(0);
  }
  int Poll(BYTE context = 0) {
    BYTE hs, ps, command;
    WORD length;
    return PollForData(0, &hs, &ps, &command, &length, context);
  }
  size_t seen_ = 0;
};

}  // namespace mlctest

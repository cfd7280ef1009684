/*
 * Checks the helpers that look up, lock and free the per-port records on which the protocol code
 * rests. Channels builds a pointer array with one record, and the tests then reach it through slot
 * and handle lookups. Whether memFreeBlock succeeds serves as the probe for locks: it refuses a
 * block that is still locked. Changes to a port's fields are mostly made between ObtainPPI and
 * ReleasePPI, which hold off other threads.
 */
#include <atomic>
#include <thread>

#include <memsvc/memsvc.h>
#include <p1284mlc/mlc_codes.h>

#include "mlc_fixture.h"

namespace {

using namespace mlc;
using mlctest::Attached;

// A host socket is 0x80 plus the slot, so 0x82 is the filled slot 2 of port 1. The other rows each
// break one condition: the high bit, a filled slot, the slot count, the init flag or the port
// range.
TEST_F(Attached, CheckPortAndHsidAcceptsOnlyALiveSlotOfAnInitialisedPort) {
  Channels(1, 3, 2, MLC_STREAM_CHANNEL);
  pPerPortInfo[1].fMlcInitDone = 1;
  Channels(2, 3, 0, MLC_STREAM_CHANNEL);  // not initialised
  struct Case {
    BYTE port, hsid;
    BOOL accepted;
  } cases[] = {
      {1, 0x82, TRUE},  {1, 0x02, FALSE}, {1, 0x7F, FALSE}, {1, 0x81, FALSE},  // empty slot
      {1, 0x83, FALSE},                                                       // beyond the slots
      {1, 0xFF, FALSE}, {2, 0x80, FALSE}, {0, 0x80, FALSE}, {3, 0x82, FALSE},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckPortAndHsid(c.port, c.hsid), c.accepted) << int(c.port) << " " << int(c.hsid);
}

TEST_F(Attached, ChannelSlotLookups) {
  Channels(0, 4, 3, MLC_MESSAGE_CHANNEL);
  EXPECT_EQ(GetTypeIdx(0, 3), MLC_MESSAGE_CHANNEL);
  EXPECT_TRUE(ValidChannelIdx(0, 3));
  // Slots 0 and 2 are empty, 4 is the first past the array and 200 is far outside it.
  for (BYTE slot : {0, 2, 4, 200}) {
    EXPECT_EQ(GetTypeIdx(0, slot), 0) << int(slot);
    EXPECT_FALSE(ValidChannelIdx(0, slot));
    EXPECT_EQ(LockChannelIdx(0, slot), nullptr);
  }
  EXPECT_EQ(GetTypeIdx(1, 0), 0);  // no array at all
  auto* record = static_cast<MessageChannel*>(LockChannelIdx(0, 3));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->bType, MLC_MESSAGE_CHANNEL);
  // Pairs with the successful lock above; the lookups that returned null took no lock.
  UnlockChannelIdx(0, 3);
}

TEST_F(Attached, UnlockingAllLocksOfAMessageChannelReachesItsBuffersAndQueue) {
  Channels(0, 2, 1, MLC_MESSAGE_CHANNEL);
  auto* m = static_cast<MessageChannel*>(LockChannelIdx(0, 1));
  m->hBuffer[0] = AllocMLCCheck(0, 64);
  m->hBuffer[1] = AllocMLCCheck(0, 64);
  // Two queued messages: length, next, bytes.
  const DWORD second = AllocMLCCheck(0, 16);
  const DWORD first = AllocMLCCheck(0, 16);
  // Links the first message to the second, so the unlocking has to follow the chain to reach both.
  // The lock taken here is left in place on purpose.
  std::memcpy(static_cast<uint8_t*>(LockMLCCheck(0, first)) + kQueuedNextAt, &second, 4);
  m->hQueueHead = first;
  m->hQueueTail = second;
  LockMLCCheck(0, second);
  // Buffer 0 is locked twice, so a single unlock per block would not be enough.
  for (DWORD b : {m->hBuffer[0], m->hBuffer[1], m->hBuffer[0]}) LockMLCCheck(0, b);
  // The block numbers are copied out while the record is still locked, because m must not be read
  // after the unlock.
  const DWORD blocks[] = {m->hBuffer[0], m->hBuffer[1], first, second};
  LockChannelIdx(0, 1);  // the record twice more
  UnlockAllLocksChannelIdx(0, 1);
  // Every lock is gone, so every block can be freed.
  for (DWORD b : blocks) EXPECT_TRUE(memFreeBlock(PortMapMemInfo[0], b)) << b;
  PerPortInfo* p = ObtainPPI(0);
  // The record goes last, and freeing it shows that its own locks were dropped too.
  EXPECT_TRUE(memFreeBlock(PortMapMemInfo[0], SlotBlock(0, 1)));
  ReleasePPI(0);
  (void)p;
}

TEST_F(Attached, SocketEntriesStayLockedUntilTheirUnlock) {
  PerPortInfo* p = ObtainPPI(2);
  p->hSocketInfoArray = AllocMLCCheck(2, 3 * sizeof(SocketInfo));
  p->bSocketInfoCount = 3;
  ReleasePPI(2);
  SocketInfo* first = LockSocketIdx(2, 0);
  SocketInfo* third = LockSocketIdx(2, 2);
  ASSERT_NE(first, nullptr);
  // Two entries apart is 20 bytes, so an entry takes 10.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(third) - reinterpret_cast<uint8_t*>(first), 20);
  EXPECT_EQ(LockSocketIdx(2, 3), nullptr);
  third->wHtoPPacketSize = 1026;
  // Two entry locks are held on the one block here, and both must go before it can be freed.
  EXPECT_FALSE(memFreeBlock(PortMapMemInfo[2], p->hSocketInfoArray));
  UnlockSocketIdx(2, 0);
  UnlockSocketIdx(2, 2);
  // What was written under the earlier lock is still there; this call takes a new lock, which the
  // next line releases.
  EXPECT_EQ(LockSocketIdx(2, 2)->wHtoPPacketSize, 1026);
  UnlockSocketIdx(2, 2);
  EXPECT_TRUE(memFreeBlock(PortMapMemInfo[2], p->hSocketInfoArray));
}

TEST_F(Attached, BlockHelpersRefuseNullBlocksAndUnopenedAreas) {
  EXPECT_EQ(LockMLCCheck(0, 0), nullptr);
  EXPECT_EQ(ReAllocMLCCheck(0, 0, 16), 0u);
  // Refused calls must not open the port's memory area as a side effect; the first AllocMLCCheck
  // does that.
  EXPECT_EQ(PortMapMemInfo[1], 0u);
  FreeMLCCheck(1, 5);  // logged, nothing happens
  UnlockMLCCheck(1, 5);
  UnlockAllMLCCheck(1, 5);
  EXPECT_EQ(PortMapMemInfo[1], 0u);
  EXPECT_EQ(AllocMLCCheck(3, 16), 0u);
  const DWORD b = AllocMLCCheck(1, 16);
  EXPECT_NE(PortMapMemInfo[1], 0u);
  // Growing the block keeps its number, so stored references to it stay good.
  EXPECT_EQ(ReAllocMLCCheck(1, b, 5000), b);
}

TEST_F(Attached, AllChannelsClosedCountsChannelsInUseAndBusyPorts) {
  EXPECT_TRUE(AllChannelsClosed());
  pPerPortInfo[2].bChannelsUsed = 1;
  EXPECT_FALSE(AllChannelsClosed());
  pPerPortInfo[2].bChannelsUsed = 0;
  // Our own port lock does not stop the check.
  ObtainPPI(1);
  EXPECT_TRUE(AllChannelsClosed());
  ReleasePPI(1);
  // Another thread's does, after the timed wait, instead of blocking.
  std::atomic<int> stage{0};
  // This has to be another thread, since the thread that owns the port lock can enter it again.
  // Stage 1 says the lock is held, stage 2 tells the holder to let go.
  std::thread holder([&] {
    ObtainPPI(1);
    stage = 1;
    while (stage != 2) Sleep(1);
    ReleasePPI(1);
  });
  while (stage != 1) Sleep(1);
  // A port that cannot be examined counts as not closed.
  EXPECT_FALSE(AllChannelsClosed());
  EXPECT_EQ(CheckPPI(1), nullptr);
  stage = 2;
  // Joined before the last check, so the lock is surely released by then.
  holder.join();
  EXPECT_TRUE(AllChannelsClosed());
}

}  // namespace

/*
 * Feeds hand-made packets to the packet reader through a simulated LPT1 and compares its status,
 * the bytes the host sends back and the port state it leaves. A test raises the link with Up,
 * queues the printer's bytes, calls Poll or a command function, and then reads Sent, which returns
 * what was written since its last call, so the order of Sent calls matters. A packet begins with
 * six bytes: host socket, printer socket, a high-byte-first length that counts those six, credit
 * and status. Commands travel on sockets 0 and 0 with the command in the seventh byte, and a reply
 * is the command with its high bit set.
 */
#include <string>
#include <vector>

#include <p1284mlc/p1284mlc.h>
#include <plat/clock.h>
#include <printersim/store.h>

#include "link_fixture.h"
#include "mlc_protocol.h"
#include "mlc_wire.h"

namespace {

using namespace mlc;
using mlctest::Bytes;
using mlctest::Link;

// The error command 0x7F with its code; length 8 is the six header bytes plus these two.
Bytes Error(uint8_t code) { return {0, 0, 0, 8, 0, 0, 0x7F, code}; }

TEST_F(Link, EachFaultOfACommandPacketGivesItsErrorCode) {
  struct Case {
    const char* name;
    // The command still awaiting its reply when the packet arrives.
    BYTE last;
    bool initDone;
    // Handed to PollForData as the host socket a reply belongs to; 0x84 would be slot 4, which the
    // one-slot link lacks.
    BYTE context;
    Bytes in;
    int status;
    Bytes sent;
  } cases[] = {
      {"reply not awaited", NO_COMMAND, true, 0, {0, 0, 0, 8, 0, 0, 0x83, 0}, 3, Error(2)},
      {"reply to another command", MLC_CREDIT_REQUEST, true, 0, {0, 0, 0, 8, 0, 0, 0x83, 0}, 3, Error(2)},
      {"0x85", NO_COMMAND, true, 0, {0, 0, 0, 8, 0, 0, 0x85, 0}, 3, Error(2)},
      {"0x86", MLC_DEBIT, true, 0, {0, 0, 0, 10, 0, 0, 0x86, 0, 0, 0}, 3, Error(2)},
      {"wrong reply length", MLC_CREDIT, true, 0, {0, 0, 0, 9, 0, 0, 0x83, 0, 0}, 3, Error(0)},
      {"65-byte payload", NO_COMMAND, true, 0, {0, 0, 0, 71, 0, 0}, 3, Error(0)},
      {"length below 6", NO_COMMAND, true, 0, {0x80, 2, 0, 5, 0, 0}, 3, Error(0)},
      {"before init", MLC_CREDIT, false, 0, {0, 0, 0, 8, 0, 0, 0x83, 0}, 3, Error(4)},
      {"credit overflow", NO_COMMAND, true, 0, {0, 0, 0, 11, 0, 0, 0x03, 0x80, 2, 0xFF, 0xFF}, 3, Error(3)},
      {"credit-request reply without channel", MLC_CREDIT_REQUEST, true, 0, {0, 0, 0, 10, 0, 0, 0x84, 0, 0, 1}, 3,
       Error(255)},
      {"open reply without channel", MLC_OPEN_CHANNEL, true, 0, {0, 0, 0, 10, 0, 0, 0x81, 0, 0, 1}, 3, Error(2)},
      {"data for no channel", NO_COMMAND, true, 0, {0x81, 2, 0, 7, 0, 0, 'x'}, 3, Error(7)},
      {"data from another socket", NO_COMMAND, true, 0, {0x80, 3, 0, 7, 0, 0, 'x'}, 3, Error(7)},
      {"credit for no channel", NO_COMMAND, true, 0, {0, 0, 0, 11, 0, 0, 0x03, 0x85, 2, 0, 1}, 3, Error(7)},
      {"reply while the context has no record", MLC_CREDIT, true, 0x84, {0, 0, 0, 8, 0, 0, 0x83, 0}, 3, Error(13)},
      {"data beyond the packet size", NO_COMMAND, true, 0, {0x80, 2, 0x04, 0x01, 0, 0}, 3, Error(5)},
      {"credit on another socket", NO_COMMAND, true, 0, {0, 0, 0, 11, 0, 0, 0x03, 0x80, 9, 0, 1}, 1,
       {0, 0, 0, 8, 0, 0, 0x83, 3}},
      {"printer asks for credit", NO_COMMAND, true, 0, {0, 0, 0, 11, 0, 0, 0x04, 0x80, 2, 0xFF, 0xFF}, 1,
       {0, 0, 0, 10, 0, 0, 0x84, 0, 0, 0}},
      {"unknown command", NO_COMMAND, true, 0, {0, 0, 0, 7, 0, 0, 0x09}, 2, {0, 0, 0, 8, 0, 0, 0x89, 0xFF}},
      {"printer's error", NO_COMMAND, true, 0, {0, 0, 0, 8, 0, 0, 0x7F, 1}, 3, {}},
      {"empty data packet", NO_COMMAND, true, 0, {0x80, 2, 0, 6, 0, 0}, 1, {}},
      {"nonzero reply result", MLC_CREDIT, true, 0, {0, 0, 0, 8, 0, 0, 0x83, 1}, 2, {}},
  };
  // Up builds a new channel only when the case before it reset the link; after status 1 or 2 the
  // same channel serves the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Up(c.last);
    // Set after Up, which turns the flag on.
    pPerPortInfo[0].fMlcInitDone = c.initDone;
    // The packet grants 0xFFFF, so one credit already held makes 0x10000, just past what 16 bits
    // hold.
    if (std::string(c.name) == "credit overflow") {
      ChannelRef r(0, 0);
      r.stream()->wHostHtoPCredits = 1;
    }
    Queue(c.in);
    EXPECT_EQ(Poll(c.context), c.status);
    EXPECT_EQ(Sent(), c.sent);
    if (c.status == 3) {
      EXPECT_EQ(pPerPortInfo[0].hChanPtrArray, 0u);  // the link was reset
    }
    ASSERT_NE(GetPortHandle(0), nullptr);
    Sent();
  }
}

TEST_F(Link, RepliesFillTheLinkState) {
  Up(MLC_INIT);
  // Cleared after Up so that the init reply itself has to set it.
  pPerPortInfo[0].fMlcInitDone = 0;
  Queue({0, 0, 0, 9, 0, 0, 0x80, 0, 5});
  EXPECT_EQ(Poll(), 1);
  EXPECT_EQ(pPerPortInfo[0].fMlcInitDone, 1u);
  EXPECT_EQ(pPerPortInfo[0].bPeriMlcRevision, 5);
  EXPECT_EQ(pPerPortInfo[0].bLastMlcCommand, NO_COMMAND);
  // Socket sizes count the header.
  pPerPortInfo[0].bLastMlcCommand = MLC_CONFIG_SOCKET;
  // 0x0100 is 256, less 6 gives 250; 0x0206 is 518, less 6 gives 512.
  Queue({0, 0, 0, 13, 0, 0, 0x87, 0, 0x01, 0x00, 0x02, 0x06, 7});
  EXPECT_EQ(Poll(), 1);
  {
    SocketRef s(0, 0);
    EXPECT_EQ(s.get()->wHtoPPacketSize, 250);
    EXPECT_EQ(s.get()->wPtoHPacketSize, 512);
    EXPECT_EQ(s.get()->bStatusLevel, 7);
  }
  // Credit of 0x0102: a stream channel takes all of it.
  struct Credit {
    BYTE last;
    Bytes in;
    DWORD credit;
  } credits[] = {
      {MLC_OPEN_CHANNEL, {0, 0, 0, 10, 0, 0, 0x81, 0, 0x01, 0x02}, 0x102},
      {NO_COMMAND, {0, 0, 0, 11, 0, 0, 0x03, 0x80, 2, 0x01, 0x02}, 0x204},
      {MLC_CREDIT_REQUEST, {0, 0, 0, 10, 0, 0, 0x84, 0, 0x01, 0x02}, 0x306},
  };
  // The grants add up: 0x102, 0x204, 0x306. The open and credit-request replies carry no socket
  // numbers, so the context 0x80 tells which channel they are for.
  for (const Credit& c : credits) {
    pPerPortInfo[0].bLastMlcCommand = c.last;
    Queue(c.in);
    EXPECT_EQ(Poll(0x80), 1);
    ChannelRef r(0, 0);
    EXPECT_EQ(r.stream()->wHostHtoPCredits, c.credit);
  }
  // One answer for three packets: the printer's own credit command is acknowledged, the two
  // replies are not.
  EXPECT_EQ(Sent(), (Bytes{0, 0, 0, 8, 0, 0, 0x83, 0}));
  // A debit gives up the smaller of the credit and the count.
  Queue({0, 0, 0, 11, 0, 0, 0x05, 0x80, 2, 0x04, 0x00});
  // The debit asks for 0x0400 (1024) but 0x0306 (774) is held, so 774 is given up and nothing
  // remains.
  EXPECT_EQ(Poll(), 1);
  EXPECT_EQ(Sent(), (Bytes{0, 0, 0, 10, 0, 0, 0x86, 0, 0x03, 0x06}));
  ChannelRef r(0, 0);
  EXPECT_EQ(r.stream()->wHostHtoPCredits, 0u);
}

TEST_F(Link, AHeaderThatStopsShortTimesOutAfterTheInterPacketTime) {
  Up();
  plat::clock::SetVirtual(true, 1000);
  // Four of the six header bytes, so the reader has started a packet it cannot finish.
  Queue({0x80, 2, 0, 9});
  EXPECT_EQ(Poll(), 3);
  // Read while the clock is still virtual, since the start value of 1000 belongs to that clock.
  const uint64_t waited = plat::clock::NowMs() - 1000;
  plat::clock::SetVirtual(false);
  EXPECT_GE(waited, 150u);
  EXPECT_LT(waited, 300u);
  EXPECT_EQ(Sent(), Error(6));
}

TEST_F(Link, NothingToReadCountsAnEmptyPoll) {
  Up();
  pPerPortInfo[0].dwEmptyPollCount = 4;
  EXPECT_EQ(Poll(), 4);
  EXPECT_EQ(pPerPortInfo[0].dwEmptyPollCount, 5u);
  // A packet without payload still counts as traffic and sets the counter back to 0.
  Queue({0x80, 2, 0, 6, 0, 0});
  EXPECT_EQ(Poll(), 1);
  EXPECT_EQ(pPerPortInfo[0].dwEmptyPollCount, 0u);
}

TEST_F(Link, TheReplyWaitGoesOnWhilePacketsArrive) {
  Up(MLC_CREDIT);
  Bytes stream;
  // Empty data packets for the open channel: valid traffic that takes no room in the ring and is
  // not the awaited reply.
  for (int i = 0; i < 20; ++i) stream.insert(stream.end(), {0x80, 2, 0, 6, 0, 0});
  stream.insert(stream.end(), {0, 0, 0, 8, 0, 0, 0x83, 0});
  Queue(stream);
  // The time-out is over at once; every poll brings a packet.
  EXPECT_EQ(ReceivePacket(0, 0, 0, 0x83, TRUE, 0), 0);
  EXPECT_EQ(pPerPortInfo[0].bLastMlcCommand, NO_COMMAND);
}

TEST_F(Link, AReplyThatNeverComesEndsTheWaitWithTheErrorPacket) {
  Up(MLC_CREDIT);
  // Virtual time starts at 0, so NowMs is itself the time waited.
  plat::clock::SetVirtual(true, 0);
  EXPECT_EQ(ReceivePacket(0, 0, 0, 0x83, TRUE, 2000), -1);
  EXPECT_GE(plat::clock::NowMs(), 2000u);
  plat::clock::SetVirtual(false);
  EXPECT_EQ(Sent(), Error(6));
  EXPECT_EQ(pPerPortInfo[0].fMlcInitDone, 0u);
}

TEST_F(Link, CreditCommandsOnTheWire) {
  Up();
  // Queued before the call, because MLCIssueCredit sends its command and reads the reply before it
  // returns.
  Queue({0, 0, 0, 8, 0, 0, 0x83, 0});
  EXPECT_EQ(MLCIssueCredit(0, 0x80, 2, 0x1234), 1);
  EXPECT_EQ(Sent(), (Bytes{0, 0, 0, 11, 0, 0, 0x03, 0x80, 2, 0x12, 0x34}));
  pPerPortInfo[0].bLastMlcCommand = MLC_CREDIT;
  // Refused without sending, as one outstanding command blocks the next.
  EXPECT_EQ(MLCCreditRequest(0, 0x80, 2, 0xFFFF), 0);  // a command is outstanding
  EXPECT_TRUE(Sent().empty());
  pPerPortInfo[0].bLastMlcCommand = NO_COMMAND;
  Queue({0, 0, 0, 10, 0, 0, 0x84, 0, 0, 5});
  EXPECT_EQ(MLCCreditRequest(0, 0x80, 2, 0xFFFF), 1);
  EXPECT_EQ(Sent(), (Bytes{0, 0, 0, 11, 0, 0, 0x04, 0x80, 2, 0xFF, 0xFF}));
  ChannelRef r(0, 0);
  EXPECT_EQ(r.stream()->wHostHtoPCredits, 5u);
}

TEST_F(Link, AnErrorPacketGoesOnceUntilTheReset) {
  Up();
  EXPECT_EQ(SendErrorPacket(0, 6, FALSE), 1);
  // Reports success like the first call but sends nothing; MLC_ERROR_PENDING in bLastMlcCommand
  // marks that an error has gone out.
  EXPECT_EQ(SendErrorPacket(0, 2, FALSE), 1);
  EXPECT_EQ(Sent(), Error(6));
  EXPECT_EQ(pPerPortInfo[0].bLastMlcCommand, MLC_ERROR_PENDING);
}

}  // namespace

/*
 * Moves payload both ways over a raised link: through the stream channel's ring, through message
 * buffers and the send queue, with the credit that permits each packet and the window messages
 * that announce events. Transfer raises the link with a stream channel in slot 0, and Message adds
 * a message channel in slot 1. Tests queue the printer's packets first, including replies that a
 * call will wait for, then call Poll, MLCRead or MLCWrite and compare Sent. Record pointers come
 * from channel references held by the fixture, which have to be dropped before the link is reset.
 */
#include <algorithm>
#include <iterator>
#include <cstring>
#include <string>

#include <p1284mlc/p1284mlc.h>
#include <plat/clock.h>

#include "link_fixture.h"

namespace {

using namespace mlc;
using mlctest::Bytes;

// The class is registered once, in the static's initialiser, because a second registration under
// the same name would fail. Each call makes a new window, and null comes back if the registration
// failed. Posted messages stay in the thread's queue until a test peeks them.
HWND OwnerWindow() {
  static const ATOM registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = u"MlcTestOwner";
    return RegisterClassW(&wc);
  }();
  return registered ? CreateWindowExW(0, u"MlcTestOwner", u"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr)
                    : nullptr;
}

// From WM_USER upwards, so it cannot be mistaken for a system message.
constexpr UINT kOwnerMessage = WM_USER + 50;

// Holds the channel references behind the raw record pointers that the tests use.
class Transfer : public mlctest::Link {
 protected:
  void SetUp() override {
    Link::SetUp();
    Up();
  }
  // The comma expression stores a new reference and then returns its record. The pointer is for
  // use while stream_ holds that reference.
  StreamChannel* Stream() { return stream_ = std::make_unique<ChannelRef>(0, 0), stream_->stream(); }
  // A message channel in slot 1 (host socket 0x81, printer socket 3).
  MessageChannel* Message(BYTE buffers) {
    // The port stays locked while the slot and the socket table change.
    PerPortInfo* p = ObtainPPI(0);
    const LONG slot = AllocateSpaceForChannel(0, p, MLC_MESSAGE_CHANNEL);
    EXPECT_EQ(slot, 1);
    // Grown from one entry to two, as the new channel uses socket index 1.
    p->hSocketInfoArray = ReAllocMLCCheck(0, p->hSocketInfoArray, 2 * sizeof(SocketInfo));
    p->bSocketInfoCount = 2;
    static_cast<SocketInfo*>(LockMLCCheck(0, p->hSocketInfoArray))[1] = SocketInfo{3, 3, 3, 0, 64, 64, 0, 0};
    UnlockMLCCheck(0, p->hSocketInfoArray);
    ReleasePPI(0);
    message_ = std::make_unique<ChannelRef>(0, 1);
    MessageChannel* m = message_->message();
    m->bPeriSocket = 3;
    m->bHostSocket = 0x81;
    m->fOpen = 1;
    m->wSocketIndex = 1;
    // No message has arrived, so no buffer is the oldest.
    m->lOldestBuffer = -1;
    m->bBufferCount = buffers;
    // 64 bytes each, the packet size set for this socket.
    for (BYTE b = 0; b < buffers; ++b) m->hBuffer[b] = AllocMLCCheck(0, 64);
    return m;
  }
  // The references go first, because Link::TearDown resets the link and detaches. Left to the
  // fixture's destructor, they would be released after the state they refer to is gone.
  void TearDown() override {
    stream_.reset();
    message_.reset();
    Link::TearDown();
  }
  std::unique_ptr<ChannelRef> stream_, message_;
};

// Builds a data packet as the printer would send it. The length counts the header, so "abc" gives
// 9, and credit goes in the fifth byte.
Bytes Data(BYTE host, BYTE peri, const std::string& payload, BYTE credit = 0) {
  const size_t length = payload.size() + 6;
  Bytes b(length);  // sized once: growing a 6-byte vector trips a false bounds warning at -O3
  const BYTE header[6] = {host, peri, BYTE(length >> 8), BYTE(length & 0xFF), credit, 0};
  std::copy(std::begin(header), std::end(header), b.begin());
  std::copy(payload.begin(), payload.end(), b.begin() + 6);
  return b;
}

TEST_F(Transfer, ThePacketThatPassesTheRingsEndWrapsToItsStart) {
  StreamChannel* s = Stream();
  // 2000 + 100 is 2100, which is 64 past the end of 2036. 1936 + 100 lands exactly on the end and
  // must become 0, not 2036.
  struct Case {
    int32_t writeAt;
    size_t length;
    int32_t after;
  } cases[] = {{2000, 100, 64}, {1936, 100, 0}, {0, 100, 100}};  // a ring of 2036 bytes
  for (const Case& c : cases) {
    // Equal positions and a length of 0 make an empty ring that starts at the chosen place.
    s->lWritePos = c.writeAt;
    s->lReadPos = c.writeAt;
    s->wLength = 0;
    std::string payload;
    // Repeating letters make a wrongly joined or swapped part visible.
    for (size_t i = 0; i < c.length; ++i) payload += char('a' + i % 26);
    Queue(Data(0x80, 2, payload));
    EXPECT_EQ(Poll(), 1);
    EXPECT_EQ(s->lWritePos, c.after) << c.writeAt;
    EXPECT_EQ(s->wLength, c.length);
    // A read takes the bytes back in order across the end.
    char back[128] = {};
    EXPECT_EQ(MLCRead(0x0080, reinterpret_cast<BYTE*>(back), 128, 0, 0), LONG(c.length));
    EXPECT_EQ(std::string(back, c.length), payload) << c.writeAt;
    // Of one packet's 1018 bytes, 918 were never filled and 100 were freed by the read, so each
    // round adds a full 1018.
    EXPECT_EQ(s->wAvailBytes % 1018, 0u);
  }
  // 1018 - 100 of each packet's credit went unused, plus what was read.
  EXPECT_EQ(s->wAvailBytes, 3u * 1018);
}

TEST_F(Transfer, ARingWithoutRoomRefusesThePacket) {
  StreamChannel* s = Stream();
  // Leaves 36 free bytes in the ring of 2036, too few for the 40 that follow.
  s->wLength = 2000;
  Queue(Data(0x80, 2, std::string(40, 'x')));
  EXPECT_EQ(Poll(), 3);
  EXPECT_EQ(Sent(), (Bytes{0, 0, 0, 8, 0, 0, 0x7F, 1}));
}

TEST_F(Transfer, SendCreditIsAnnouncedOnlyWhenItEndsAWaitForIt) {
  StreamChannel* s = Stream();
  HWND owner = OwnerWindow();
  s->hOwnerWindow = uint32_t(reinterpret_cast<uintptr_t>(owner));
  s->wOwnerMessage = kOwnerMessage;
  s->dwOwnerWParam = 0x1234;
  // Marks that a sender is waiting. The first grant clears the flag and posts the message; the
  // grants of 3 and 0 then find no one waiting.
  s->fRequestedCredits = 1;
  ASSERT_EQ(AddStreamCredits(0, s, 2), 0);
  EXPECT_EQ(s->fRequestedCredits, 0u);
  ASSERT_EQ(AddStreamCredits(0, s, 3), 0);
  ASSERT_EQ(AddStreamCredits(0, s, 0), 0);
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, owner, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, kOwnerMessage);
  EXPECT_EQ(msg.wParam, 0x1234u);
  EXPECT_EQ(msg.lParam, LPARAM(MLC_SEND_CREDIT));
  EXPECT_FALSE(PeekMessageW(&msg, owner, 0, 0, PM_REMOVE));
  EXPECT_EQ(s->wHostHtoPCredits, 5u);
  // Arriving data is announced once per read.
  s->fReadNotice = 1;
  Queue(Data(0x80, 2, "abc"));
  Queue(Data(0x80, 2, "de"));
  EXPECT_EQ(Poll(), 1);
  EXPECT_EQ(Poll(), 1);
  ASSERT_TRUE(PeekMessageW(&msg, owner, 0, 0, PM_REMOVE));
  // The event is in the low word and the byte count in the high word: 3 for "abc". The later "de"
  // is silent because nothing was read in between.
  EXPECT_EQ(msg.lParam, LPARAM(MLC_READ_STREAM | (3 << 16)));
  EXPECT_FALSE(PeekMessageW(&msg, owner, 0, 0, PM_REMOVE));
}

TEST_F(Transfer, CreditForTheWholeFreedRoomGoesInABatch) {
  StreamChannel* s = Stream();
  // Credit is held back until room for two packets has been freed.
  s->wPtoHMark = 2;
  s->wAvailBytes = 1018;  // one packet's room: below the threshold
  EXPECT_EQ(GrantAnyCredits(0, s), 0);
  EXPECT_TRUE(Sent().empty());
  // Room for three whole packets and 5 bytes: three credits go out and the 5 bytes stay counted
  // for later.
  s->wAvailBytes = 3 * 1018 + 5;
  // GrantAnyCredits waits for the acknowledgement, so it has to be there before the call.
  Queue({0, 0, 0, 8, 0, 0, 0x83, 0});
  EXPECT_EQ(GrantAnyCredits(0, s), 0);
  EXPECT_EQ(Sent(), (Bytes{0, 0, 0, 11, 0, 0, 0x03, 0x80, 2, 0, 3}));
  EXPECT_EQ(s->wAvailBytes, 5u);
  // A socket without room for data (packet size 6) offers nothing.
  {
    SocketRef info(0, 0);
    // With no payload size, the 5000 free bytes cannot be turned into a number of packets; the
    // call must return 0 and send nothing.
    info.get()->wPtoHPacketSize = 0;
  }
  s->wAvailBytes = 5000;
  EXPECT_EQ(GrantAnyCredits(0, s), 0);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(Transfer, WritesGoInPacketsOfTheSocketsSizeWhileCreditLasts) {
  StreamChannel* s = Stream();
  s->wHostHtoPCredits = 2;
  // A null buffer with length 0 asks how much could be sent now: 2 credits of 1020 bytes.
  EXPECT_EQ(MLCWrite(0x0080, nullptr, 0, 0, 0), 2040);
  const std::string data(2500, 'w');
  // The call takes what the credit covers and returns that count; the remaining 460 bytes are left
  // to the caller.
  EXPECT_EQ(MLCWrite(0x0080, reinterpret_cast<const BYTE*>(data.data()), 2500, 0, 0), 2040);
  const Bytes sent = Sent();
  ASSERT_EQ(sent.size(), 2u * 6 + 2040);
  // 0x0402 is 1026, the 1020 payload bytes plus the header, so the second header starts at offset
  // 1026.
  EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 6), (Bytes{0x80, 2, 0x04, 0x02, 0, 0}));
  EXPECT_EQ(Bytes(sent.begin() + 1026, sent.begin() + 1032), (Bytes{0x80, 2, 0x04, 0x02, 0, 0}));
  EXPECT_EQ(s->wHostHtoPCredits, 0u);
  s->wHostHtoPCredits = 40;
  // 40 credits would allow 40800 bytes, but the answer is capped at 32767.
  EXPECT_EQ(MLCWrite(0x0080, nullptr, 0, 0, 0), 32767);
  EXPECT_EQ(MLCWrite(0x0080, nullptr, 0x10000, 0, 0), MLC_BAD_LENGTH);
  EXPECT_EQ(MLCWrite(0x0081, nullptr, 0, 0, 0), MLC_INVALID_HANDLE);
}

TEST_F(Transfer, MessagesWaitInTwoBuffersInArrivalOrder) {
  MessageChannel* m = Message(2);
  Queue(Data(0x81, 3, "one", 1));
  Queue(Data(0x81, 3, "two!", 1));
  EXPECT_EQ(Poll(), 1);
  EXPECT_EQ(Poll(), 1);
  // Each packet brought one credit in its header.
  EXPECT_EQ(m->wSendCredit, 2);
  char buffer[64] = {};
  // A null buffer with size 0 returns the length of the oldest message and leaves it waiting.
  EXPECT_EQ(MLCRead(0x0081, nullptr, 0, 0, 0), 3);
  // A buffer that is too small does not use the message up; the next read still gets all of it.
  EXPECT_EQ(MLCRead(0x0081, reinterpret_cast<BYTE*>(buffer), 2, 0, 0), MLC_BUFFER_TOO_SMALL);
  EXPECT_EQ(MLCRead(0x0081, reinterpret_cast<BYTE*>(buffer), 64, 0, 0), 3);
  EXPECT_EQ(std::string(buffer, 3), "one");
  // A third while both are full cannot be taken.
  Queue(Data(0x81, 3, "three"));
  // Takes the buffer freed by reading "one". Now "two!" and "three" fill both, so "four" has
  // nowhere to go.
  EXPECT_EQ(Poll(), 1);
  Queue(Data(0x81, 3, "four"));
  EXPECT_EQ(Poll(), 3);
  EXPECT_EQ(Sent(), (Bytes{0, 0, 0, 8, 0, 0, 0x7F, 1}));
}

TEST_F(Transfer, OnOneBufferASecondMessageReplacesTheFirst) {
  MessageChannel* m = Message(1);
  Queue(Data(0x81, 3, "old"));
  Queue(Data(0x81, 3, "newer"));
  EXPECT_EQ(Poll(), 1);
  EXPECT_EQ(Poll(), 1);
  EXPECT_EQ(m->wMessageLength[0], 5);
  char buffer[64] = {};
  EXPECT_EQ(MLCRead(0x0081, reinterpret_cast<BYTE*>(buffer), 64, 0, 0), 5);
  EXPECT_EQ(std::string(buffer, 5), "newer");
  // The replaced message left no count behind, so one read empties the channel.
  EXPECT_EQ(MLCRead(0x0081, reinterpret_cast<BYTE*>(buffer), 64, 0, 0), MLC_NO_MESSAGE);
}

TEST_F(Transfer, AMessageWithoutCreditIsQueuedAndGoesWithTheNextCredit) {
  MessageChannel* m = Message(2);
  // Queued ahead because MLCWrite asks for credit itself and reads this answer during the call.
  Queue({0, 0, 0, 10, 0, 0, 0x84, 0, 0, 0});  // the credit request grants nothing
  // Reports all 6 bytes as taken although they are only queued; what was sent is the credit
  // request.
  EXPECT_EQ(MLCWrite(0x0081, reinterpret_cast<const BYTE*>("queued"), 6, 0, 0), 6);
  EXPECT_EQ(m->bQueuedCount, 1);
  EXPECT_EQ(Sent(), (Bytes{0, 0, 0, 11, 0, 0, 0x04, 0x81, 3, 0xFF, 0xFF}));
  // One byte over the socket's 64. The length is refused before the two-byte literal is read.
  EXPECT_EQ(MLCWrite(0x0081, reinterpret_cast<const BYTE*>("x"), 65, 0, 0), MLC_BAD_LENGTH);
  Queue({0, 0, 0, 10, 0, 0, 0x84, 0, 0, 0});
  // With the fourth argument at 1, a message without credit is refused instead of queued.
  EXPECT_EQ(MLCWrite(0x0081, reinterpret_cast<const BYTE*>("now"), 3, 1, 0), MLC_CANNOT_SEND_NOW);
  // Drops the second credit request, so the comparison below sees just what the printer's grant
  // sets off.
  Sent();
  // The printer's credit sends it (one credit for its answer in the
  // header), and then the credit is acknowledged.
  Queue({0, 0, 0, 11, 0, 0, 0x03, 0x81, 3, 0x01, 0x02});
  EXPECT_EQ(Poll(), 1);
  // Length 12 is the header plus the 6 bytes of "queued". The message comes ahead of the
  // acknowledgement.
  EXPECT_EQ(Sent(), (Bytes{0x81, 3, 0, 12, 1, 0, 'q', 'u', 'e', 'u', 'e', 'd', 0, 0, 0, 8, 0, 0, 0x83, 0}));
  EXPECT_EQ(m->bQueuedCount, 0);
  EXPECT_EQ(m->wSendCredit, 1);  // 2 (the low byte of 0x0102) less the one used
}

TEST_F(Transfer, AnIdleDirectReadGrantsOnceThenFindsNothing) {
  StreamChannel* s = Stream();
  s->wHostHtoPCredits = 0;
  DWORD count = 16;
  BYTE buffer[16];
  EXPECT_EQ(RetrieveData(0, buffer, &count), MLC_PACKET_NOTHING);
  EXPECT_EQ(count, 0u);
  // The idle call offers the printer 0xFFFF credits; the second call must not repeat the offer.
  EXPECT_EQ(Sent(), (Bytes{0, 0, 0, 11, 0, 0, 0x03, 0x80, 2, 0xFF, 0xFF}));
  EXPECT_EQ(RetrieveData(0, buffer, &count), MLC_PACKET_NOTHING);
  EXPECT_TRUE(Sent().empty());
  // A payload larger than the room: the rest is read and dropped.
  pPerPortInfo[0].bLastMlcCommand = NO_COMMAND;
  // 4 bytes more than the room given. They have to be read off the link, or the next header would
  // be looked for in the middle of this payload.
  Queue(Data(0x80, 2, std::string(20, 'r')));
  Queue(Data(0x80, 2, "next"));
  // The count is the room on the way in and the bytes read on the way out, so it must be set again
  // before each call; the idle read left it at 0.
  count = 16;
  EXPECT_EQ(RetrieveData(0, buffer, &count), MLC_PACKET_SUCCESSFUL);
  EXPECT_EQ(count, 16u);
  count = 16;
  EXPECT_EQ(RetrieveData(0, buffer, &count), MLC_PACKET_SUCCESSFUL);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "next");
}

TEST_F(Transfer, PollStatistics) {
  DWORD a[2] = {9, 9}, b[2] = {9, 9}, c[2] = {9, 9};
  // All three arrays are required, and nothing is written when one is null: a keeps its 9.
  EXPECT_EQ(MLCRetrievePollStats(0, a, nullptr, c), MLC_BAD_CHANNEL_TYPE);
  EXPECT_EQ(a[0], 9u);
  EXPECT_EQ(MLCRetrievePollStats(3, a, b, c), MLC_BAD_PORT);
  Queue(Data(0x80, 2, "p"));
  // The second argument chooses which counter pair is used. In a pair, the first entry counts
  // polls that brought a packet and the second those that found nothing.
  EXPECT_EQ(MLCPollChannels2(0, 1), 1);
  EXPECT_EQ(MLCPollChannels2(0, 1), 0);
  // An empty poll, so it shows up in c[1].
  EXPECT_EQ(MLCPollChannels2(0, 7), 0);  // counted as type 2
  EXPECT_EQ(MLCRetrievePollStats(0, a, b, c), MLC_SUCCESS);
  EXPECT_EQ(a[0] + a[1], 0u);
  EXPECT_EQ(b[0], 1u);
  EXPECT_EQ(b[1], 1u);
  EXPECT_EQ(c[1], 1u);
  EXPECT_EQ(MLCResetPollStats(0), MLC_SUCCESS);
  EXPECT_EQ(MLCRetrievePollStats(0, a, b, c), MLC_SUCCESS);
  EXPECT_EQ(b[0] + b[1] + c[1], 0u);
}

TEST_F(Transfer, AResetAnnouncesTheDisconnectAndAnOrderlyCloseDoesNot) {
  StreamChannel* s = Stream();
  HWND owner = OwnerWindow();
  s->hOwnerWindow = uint32_t(reinterpret_cast<uintptr_t>(owner));
  s->wOwnerMessage = kOwnerMessage;
  s->dwOwnerWParam = 7;
  s->fOwnerNotice = 1;
  // The reference is given up first, because the reset frees the channel record.
  stream_.reset();
  StartAllOverAgain(0, FALSE);
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, owner, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, kOwnerMessage);
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_EQ(msg.lParam, LPARAM(MLC_DISCONNECT));
  EXPECT_EQ(pPerPortInfo[0].hChanPtrArray, 0u);
  // The handle named a slot that no longer exists.
  EXPECT_EQ(MLCWrite(0x0080, nullptr, 0, 0, 0), MLC_INVALID_HANDLE);
}

TEST_F(Transfer, AMessageChannelTakesCreditByItsOwnRules) {
  MessageChannel* m = Message(2);
  struct Case {
    BYTE last;
    Bytes in;
    WORD credit;
  } cases[] = {
      {MLC_OPEN_CHANNEL, {0, 0, 0, 10, 0, 0, 0x81, 0, 0x01, 0x02}, 2},          // the open reply sets the low byte
      {NO_COMMAND, {0, 0, 0, 11, 0, 0, 0x03, 0x81, 3, 0x01, 0x02}, 4},          // MLC_CREDIT adds the low byte
      {MLC_CREDIT_REQUEST, {0, 0, 0, 10, 0, 0, 0x84, 0, 0x01, 0x02}, 4 + 258},  // a granted request adds it all
  };
  for (const Case& c : cases) {
    pPerPortInfo[0].bLastMlcCommand = c.last;
    Queue(c.in);
    // The open and credit-request replies name no socket, so the context 0x81 picks the channel.
    EXPECT_EQ(Poll(0x81), 1);
    // The credit goes 2, then 2 + 2 = 4, then 4 + 258 = 262.
    EXPECT_EQ(m->wSendCredit, c.credit);
  }
  EXPECT_EQ(m->fOpen, 1u);
}

TEST_F(Transfer, AnEventGoesToTheWaitWindowElseTheOwnerElseTheCallBack) {
  StreamChannel* s = Stream();
  HWND wait = OwnerWindow(), owner = OwnerWindow(), callback = OwnerWindow();
  s->hOwnerWindow = uint32_t(reinterpret_cast<uintptr_t>(owner));
  s->hCallbackWindow = uint32_t(reinterpret_cast<uintptr_t>(callback));
  // A nonzero value stands for a call-back being set. The address is not called in this test: the
  // event reaches the call-back window as a message.
  s->pfnCallback = 1;
  s->wOwnerMessage = kOwnerMessage;
  struct Case {
    HWND waitWindow;
    HWND receiver;
    UINT message;
    LPARAM lParam;
  } cases[] = {
      {wait, wait, WM_MLC_WAIT_EVENT, MLC_READ_STREAM | (5 << 16)},
      {nullptr, owner, kOwnerMessage, MLC_READ_STREAM | (5 << 16)},
  };
  for (const Case& c : cases) {
    s->hWaitWindow = uint32_t(reinterpret_cast<uintptr_t>(c.waitWindow));
    DeliverEvent(0, s, MLC_READ_STREAM, 5);
    MSG msg{};
    // The null window filter takes a message for any window of this thread, so the empty second
    // peek shows that no other window was told as well.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, c.receiver);
    EXPECT_EQ(msg.message, c.message);
    EXPECT_EQ(msg.lParam, c.lParam);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  }
  // Without both, the call-back window gets the event and the channel.
  s->hWaitWindow = 0;
  s->hOwnerWindow = 0;
  DeliverEvent(0, s, MLC_READ_STREAM, 5);
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, callback);
  EXPECT_EQ(msg.message, UINT(WM_MLC_CALLBACK));
  EXPECT_EQ(msg.wParam, WPARAM(MLC_READ_STREAM));
  // This message carries the channel handle, port 0 with host socket 0x80, in place of the byte
  // count.
  EXPECT_EQ(msg.lParam, LPARAM(0x0080));
  // A dead owner window drops data events, but credit goes on to the call-back.
  s->hOwnerWindow = 0x7FFF0001;
  DeliverEvent(0, s, MLC_READ_STREAM, 5);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  DeliverEvent(0, s, MLC_SEND_CREDIT, 0);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, callback);
  EXPECT_EQ(msg.wParam, WPARAM(MLC_SEND_CREDIT));
}

TEST_F(Transfer, ABlockingReadWaitsForTheDataWhileReadingTheLink) {
  ASSERT_TRUE(MLCSetup(OwnerWindow()) == 1);  // the wait-window class, as in the companion program
  Stream();
  // 4 bytes are not enough for the 10 asked for, so the read has to fetch the second packet before
  // it can return.
  Queue(Data(0x80, 2, "0123"));
  Queue(Data(0x80, 2, "456789"));
  char back[16] = {};
  EXPECT_EQ(MLCRead(0x0080, reinterpret_cast<BYTE*>(back), 10, 1, 5000), 10);
  EXPECT_EQ(std::string(back, 10), "0123456789");
  // Nothing comes: the time-out ends the wait.
  plat::clock::SetVirtual(true, 0);
  // In virtual time the 300 ms pass without a real delay.
  EXPECT_EQ(MLCRead(0x0080, reinterpret_cast<BYTE*>(back), 4, 1, 300), MLC_TIME_OUT);
  EXPECT_GE(plat::clock::NowMs(), 300u);
  plat::clock::SetVirtual(false);
  // A wait window left in the record would keep receiving the events meant for the owner.
  EXPECT_EQ(stream_->stream()->hWaitWindow, 0u);
  MLCCleanup();
}

TEST_F(Transfer, ABlockingWriteGoesOnAsCreditArrives) {
  StreamChannel* s = Stream();
  s->wHostHtoPCredits = 0;
  // Each credit request is granted one packet.
  Queue({0, 0, 0, 10, 0, 0, 0x84, 0, 0, 1});
  // Two grants for two packets: 2000 bytes split into 1020 and 980, and the credit runs out after
  // each.
  Queue({0, 0, 0, 10, 0, 0, 0x84, 0, 0, 1});
  const std::string data(2000, 'b');
  EXPECT_EQ(MLCWrite(0x0080, reinterpret_cast<const BYTE*>(data.data()), 2000, 1, 5000), 2000);
  const Bytes sent = Sent();
  const Bytes request = {0, 0, 0, 11, 0, 0, 0x04, 0x80, 2, 0xFF, 0xFF};
  ASSERT_EQ(sent.size(), 2 * request.size() + 2 * 6 + 2000);
  EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 11), request);
  EXPECT_EQ(Bytes(sent.begin() + 11, sent.begin() + 17), (Bytes{0x80, 2, 0x04, 0x02, 0, 0}));
  // The second request starts at 1037: 11 bytes of the first request, a 6-byte header and 1020 of
  // payload. Credit is thus asked for again after the first packet, not in advance.
  EXPECT_EQ(Bytes(sent.begin() + 1037, sent.begin() + 1048), request);
  // 0x03DA is 986, the last 980 bytes plus the header.
  EXPECT_EQ(Bytes(sent.begin() + 1048, sent.begin() + 1054), (Bytes{0x80, 2, 0x03, 0xDA, 0, 0}));
  EXPECT_EQ(s->wHostHtoPCredits, 0u);
}

TEST_F(Transfer, APacketCutShortIsSentAgainOnlyAFewTimes) {
  StreamChannel* s = Stream();
  s->wHostHtoPCredits = 5;
  // A global that outlives the test, so it is put back to 0 afterwards.
  gRetry_Resent_Stream_Packet = 1;
  {
    // The printer takes 10 more bytes, then nothing: each try times out.
    printersim::Store store("LPT1");
    // The lock ends with this block, before MLCWrite sends to the same simulated printer.
    printersim::Store::Lock lock(store);
    printersim::Settings settings = store.LoadSettings();
    // The limit counts from all the printer has received so far, so the bytes written while
    // raising the link must be included.
    settings.limit = store.ReceivedSize() + 10;
    ASSERT_TRUE(store.SaveSettings(settings));
  }
  // Each try runs into its time-out, which costs no real waiting on the virtual clock.
  plat::clock::SetVirtual(true, 0);
  const std::string data(500, 'c');
  EXPECT_EQ(MLCWrite(0x0080, reinterpret_cast<const BYTE*>(data.data()), 500, 0, 0), MLC_WRITE_FAILURE);
  plat::clock::SetVirtual(false);
  gRetry_Resent_Stream_Packet = 0;
  stream_.reset();
  EXPECT_EQ(pPerPortInfo[0].hChanPtrArray, 0u);  // the link was reset
  // The packet is 506 bytes long, and the limit holds for the tries together: 10 bytes arrive in
  // all.
  EXPECT_EQ(Sent().size(), 10u);
}

}  // namespace

/*
 * Drives the channel calls against a simulated printer on LPT1, with the companion program running
 * as a real process. Faults and settings go into the printer's store, the library is called, and
 * the results are checked from up to three sides: the return code, the shared port records, and
 * the events or bytes the printer stored. The store's settings, events and received bytes are used
 * under its lock. Handles opened through the fixture are kept in open_, so that channels are
 * closed first, then the companion program is told to end, and the detach comes last.
 */
#include <fstream>
#include <string>
#include <vector>

#include <memsvc/memsvc.h>
#include <nt/profile.h>
#include <p1284mlc/p1284mlc.h>
#include <printersim/mlc.h>
#include <plat/testing.h>
#include <printersim/store.h>

#include "mlc_fixture.h"
#include "mlc_protocol.h"

namespace {

using namespace mlc;

// LPT1 with the simulated printer and its MLC half; the companion program
// runs for real.
class Channels : public mlctest::Attached {
 protected:
  void SetUp() override {
    mlctest::SimPort("LPT1");
    Attached::SetUp();
  }
  // Results are ignored, as a test may have failed half way. A test whose channels have already
  // gone by another route empties open_ itself.
  void TearDown() override {
    for (WORD h : open_) MLCCloseChannel(h);
    KillHiddenExe();
    Attached::TearDown();
  }
  // Size 0 passes no size pointer at all, which is not the same call as a pointer to 0. The handle
  // is noted when success was expected.
  WORD Open(BYTE socket, BYTE type, DWORD size, LONG expect = MLC_SUCCESS) {
    WORD handle = 0;
    DWORD asked = size;
    EXPECT_EQ(MLCOpenChannel(0, socket, type, size ? &asked : nullptr, &handle, nullptr, 0, 0, nullptr, nullptr),
              expect);
    if (expect == MLC_SUCCESS) open_.push_back(handle);
    return handle;
  }
  void Close(WORD handle) {
    EXPECT_EQ(MLCCloseChannel(handle), MLC_SUCCESS);
    // Forgotten at once, because a later open can be given the same handle and the teardown would
    // then close the wrong channel.
    std::erase(open_, handle);
  }
  static std::vector<std::string> Events() {
    printersim::Store store("LPT1");
    // Declared after the store, so the lock is released before the store object goes.
    printersim::Store::Lock lock(store);
    return store.Events();
  }
  static std::string Sink() {
    // A sink that has received nothing has no file to open and reads as an empty string.
    std::ifstream in(printersim::Store("LPT1").folder() + "/socket-2.bin", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Loads, changes one setting and saves, so the other settings stay. A failed ASSERT leaves only
  // this helper; the calling test goes on.
  static void Fault(const std::string& faults) {
    printersim::Store store("LPT1");
    printersim::Store::Lock lock(store);
    printersim::Settings s = store.LoadSettings();
    std::string error;
    ASSERT_TRUE(printersim::ApplySetting(&s, "mlcfaults", faults, &error)) << error;
    ASSERT_TRUE(store.SaveSettings(s));
  }
  std::vector<WORD> open_;
};

TEST_F(Channels, AStreamGoesRoundTheLoopback) {
  const WORD h = Open(printersim::kStreamLoopbackSocket, MLC_STREAM_CHANNEL, 4096);
  // The high byte is the port and the low byte is 0x80 plus the channel index: 0x0080 is channel 0
  // on LPT1, 0x0081 channel 1 there, and 0x0180 channel 0 on LPT2.
  EXPECT_EQ(h, 0x0080);
  EXPECT_EQ(pPerPortInfo[0].fMlcInitDone, 1u);
  EXPECT_EQ(pPerPortInfo[0].bChannelsUsed, 1);
  const std::string text = "round and round";
  EXPECT_EQ(MLCWrite(h, reinterpret_cast<const BYTE*>(text.data()), LONG(text.size()), 0, 1000), LONG(text.size()));
  char back[64] = {};
  EXPECT_EQ(MLCRead(h, reinterpret_cast<BYTE*>(back), LONG(text.size()), 1, 5000), LONG(text.size()));
  EXPECT_EQ(std::string(back, text.size()), text);
  Close(h);
  EXPECT_EQ(pPerPortInfo[0].fMlcInitDone, 0u);  // the last close ends the link
}

TEST_F(Channels, TheLinkStartsWithTheDeviceIdTheAddressAndInit) {
  const WORD h = Open(printersim::kStreamSinkSocket, MLC_STREAM_CHANNEL, 0);
  const std::vector<std::string> events = Events();
  EXPECT_NE(std::find(events.begin(), events.end(), "deviceid"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "address 77"), events.end());
  char id[300];
  EXPECT_EQ(MLCGetDeviceId(0, id, sizeof id), MLC_SUCCESS);
  EXPECT_STREQ(id, printersim::Settings{}.deviceId.c_str());
  // A second channel on the same socket's configuration sends no second
  // MLC_CONFIG_SOCKET.
  EXPECT_EQ(pPerPortInfo[0].bSocketInfoCount, 1);
  const WORD h2 = Open(printersim::kStreamSinkSocket, MLC_STREAM_CHANNEL, 0);
  EXPECT_EQ(h2, 0x0081);
  EXPECT_EQ(pPerPortInfo[0].bSocketInfoCount, 1);
  Close(h2);
  // More than one packet holds at the default size of 1026, so the write has to split it and the
  // sink must show the parts joined in order.
  const std::string data(3000, 'd');
  EXPECT_EQ(MLCWrite(h, reinterpret_cast<const BYTE*>(data.data()), LONG(data.size()), 0, 1000), LONG(data.size()));
  EXPECT_EQ(Sink(), data);
  Close(h);
}

TEST_F(Channels, ARefusedOpenFreesTheSlot) {
  Fault("refuseopen");
  WORD handle = 0;
  EXPECT_EQ(MLCOpenChannel(0, printersim::kStreamSinkSocket, MLC_STREAM_CHANNEL, nullptr, &handle, nullptr, 0, 0,
                           nullptr, nullptr),
            MLC_NO_FREE_CHANNEL);
  // A handle that is not 0 therefore does not mean an open channel; only the return code tells.
  EXPECT_EQ(handle, 0x0080);  // written as soon as the slot was known
  EXPECT_EQ(pPerPortInfo[0].bChannelsUsed, 0);
  EXPECT_FALSE(ValidChannelIdx(0, 0));
}

TEST_F(Channels, OpenArgumentsAreCheckedFirst) {
  WORD handle = 0;
  // Ports run from 0 to 2, so 3 is the first bad one.
  EXPECT_EQ(MLCOpenChannel(3, 2, MLC_STREAM_CHANNEL, nullptr, &handle, nullptr, 0, 0, nullptr, nullptr), MLC_BAD_PORT);
  EXPECT_EQ(MLCOpenChannel(0, 2, 3, nullptr, &handle, nullptr, 0, 0, nullptr, nullptr), MLC_BAD_CHANNEL_TYPE);
  EXPECT_EQ(MLCOpenChannel(0, 2, MLC_STREAM_CHANNEL, nullptr, &handle, reinterpret_cast<HWND>(uintptr_t(0x7777)), 0, 0,
                           nullptr, nullptr),
            MLC_NOT_A_WINDOW);
  // Unlike a refused open, a bad argument is found before a slot is chosen, so the handle is not
  // written and the link is not started.
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(pPerPortInfo[0].fMlcInitDone, 0u);
  EXPECT_EQ(MLCWrite(0x0080, reinterpret_cast<const BYTE*>("x"), 1, 0, 0), MLC_INVALID_HANDLE);
}

TEST_F(Channels, MessagesComeBackInOrder) {
  DWORD size = 1024;
  WORD h = 0;
  // Called directly because the test needs the size that is written back, which Open keeps to
  // itself.
  ASSERT_EQ(MLCOpenChannel(0, printersim::kMessageEchoSocket, MLC_MESSAGE_CHANNEL, &size, &h, nullptr, 0, 0, nullptr,
                           nullptr),
            MLC_SUCCESS);
  open_.push_back(h);
  EXPECT_EQ(size, 1024u);  // the socket's packet size
  EXPECT_EQ(MLCWrite(h, reinterpret_cast<const BYTE*>("first"), 5, 0, 0), 5);
  char buffer[64] = {};
  EXPECT_EQ(MLCRead(h, reinterpret_cast<BYTE*>(buffer), sizeof buffer, 1, 5000), 5);
  EXPECT_EQ(std::string(buffer, 5), "first");
  EXPECT_EQ(MLCWrite(h, reinterpret_cast<const BYTE*>("second"), 6, 0, 0), 6);
  // Five bytes cannot take the six-byte message. It is refused whole, not cut, and stays in the
  // queue for the next read.
  EXPECT_EQ(MLCRead(h, reinterpret_cast<BYTE*>(buffer), 5, 1, 5000), MLC_BUFFER_TOO_SMALL);
  // Without a buffer the call gives the length of the waiting message and does not take it.
  EXPECT_EQ(MLCRead(h, nullptr, 0, 0, 0), 6);  // still waiting
  EXPECT_EQ(MLCRead(h, reinterpret_cast<BYTE*>(buffer), sizeof buffer, 0, 0), 6);
  EXPECT_EQ(std::string(buffer, 6), "second");
  EXPECT_EQ(MLCRead(h, reinterpret_cast<BYTE*>(buffer), sizeof buffer, 0, 0), MLC_NO_MESSAGE);
}

}  // namespace

namespace {

using namespace mlc;

// A packet size other than the default makes visible where sizes and credits are derived from the
// configured value.
class SizedChannels : public Channels {
 protected:
  void SetUp() override {
    // Packets of 1018 data bytes from the printer.
    WritePrivateProfileStringW(u"p1284mlc", u"TO_HOST_PACKET_SIZE", u"1018", u"PRNSHARE.INI");
    // The settings must be in the file by now, since the attach in here reads them.
    Channels::SetUp();
  }
  // The credit field of the last MLC_OPEN_CHANNEL the host sent.
  static int OpenCredit() {
    printersim::Store store("LPT1");
    printersim::Store::Lock lock(store);
    const std::string all = store.Received();
    // Seven bytes: sockets 0/0, length 11, credit 0, control 0 and command 1. The length is given
    // to the string because the text has zero bytes, and the search runs from the end to get the
    // latest open.
    const size_t at = all.rfind(std::string("\x00\x00\x00\x0b\x00\x00\x01", 7));
    if (at == std::string::npos) return -1;
    // Offset 6 is the command, 7 and 8 are the two sockets, and 9 and 10 the credit, high byte
    // first.
    return (uint8_t(all[at + 9]) << 8) | uint8_t(all[at + 10]);
  }
};

TEST_F(SizedChannels, OpenCreditFollowsTheRingAndThePacketSize) {
  // Credit is the number of whole packets that fit. A ring of 8192 holds 8 packets of 1018 (8144
  // bytes) and not a ninth; 100 is raised to 1018 and gives 1. A message size of 1024 is cut to
  // 1018 and gives 1. Size 0 stays 0 and grants nothing, so the printer may not send.
  struct Case {
    BYTE type;
    DWORD size, sizeAfter;
    int credit;
    uint32_t mark;
  } cases[] = {
      {MLC_STREAM_CHANNEL, 8192, 8192, 8, 6},
      {MLC_STREAM_CHANNEL, 100, 1018, 1, 0},
      {MLC_STREAM_CHANNEL, 0, 0, 0, 0},
      {MLC_MESSAGE_CHANNEL, 1024, 1018, 1, 0},
      {MLC_MESSAGE_CHANNEL, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.size));
    DWORD size = c.size;
    WORD h = 0;
    const BYTE socket = c.type == MLC_STREAM_CHANNEL ? printersim::kStreamSinkSocket : printersim::kMessageEchoSocket;
    ASSERT_EQ(MLCOpenChannel(0, socket, c.type, &size, &h, nullptr, 0, 0, nullptr, nullptr), MLC_SUCCESS);
    EXPECT_EQ(size, c.sizeAfter);
    EXPECT_EQ(OpenCredit(), c.credit);
    // The channels stay open through the loop, so the index goes up with each case; a handle of
    // 0x0082 gives index 2.
    ChannelRef r(0, BYTE((h & 0xFF) - 0x80));
    if (c.type == MLC_STREAM_CHANNEL) {
      EXPECT_EQ(r.stream()->wAllocated, c.sizeAfter);
      EXPECT_EQ(r.stream()->wPtoHMark, c.mark);
      EXPECT_EQ(r.stream()->wHostHtoPCredits, printersim::kPrinterGrant);
    } else {
      // Even with size 0 a message channel has one buffer of a full packet; a size gives it two.
      EXPECT_EQ(r.message()->bBufferCount, c.size ? 2 : 1);
      EXPECT_EQ(memBlockSize(PortMapMemInfo[0], r.message()->hBuffer[0]), 1018u);
      EXPECT_EQ(r.message()->wSendCredit, printersim::kPrinterGrant);
    }
    open_.push_back(h);
  }
}

TEST_F(SizedChannels, SocketInformationCopiesWholeFieldsUpToTheSize) {
  BYTE out[12];
  // The fill shows which bytes the call left alone.
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(MLCGetSocketInfo(0, printersim::kStreamSinkSocket, out, 5), MLC_SUCCESS);
  EXPECT_EQ(out[0], printersim::kStreamSinkSocket);
  EXPECT_EQ(out[1], MLC_HOST_REVISION);
  EXPECT_EQ(out[2], 3);
  // Inside the 5 bytes asked for, yet not written: it is the gap that puts the first 16-bit size
  // at offset 4. That size needs bytes 4 and 5, so it is left out whole.
  EXPECT_EQ(out[3], 0xEE);
  EXPECT_EQ(out[4], 0xEE);  // the 16-bit size would reach past 5 bytes
  EXPECT_EQ(out[5], 0xEE);
  // Nine bytes end exactly after the field at offset 8, so all fields are copied and byte 9 keeps
  // the fill.
  EXPECT_EQ(MLCGetSocketInfo(0, printersim::kStreamSinkSocket, out, 9), MLC_SUCCESS);
  uint16_t htop = 0, ptoh = 0;
  std::memcpy(&htop, out + 4, 2);
  std::memcpy(&ptoh, out + 6, 2);
  EXPECT_EQ(htop, 1026);
  EXPECT_EQ(ptoh, 1018);
  EXPECT_EQ(out[8], 255);
  EXPECT_EQ(out[9], 0xEE);
  EXPECT_EQ(MLCGetSocketInfo(3, 2, out, 9), MLC_BAD_PORT);
  StartAllOverAgain(0, TRUE);
}

TEST_F(Channels, TheLastCloseEndsTheLinkAndTheNextOpenStartsIt) {
  auto count = [](const std::string& packet) {
    printersim::Store store("LPT1");
    printersim::Store::Lock lock(store);
    const std::string all = store.Received();
    int n = 0;
    for (size_t at = all.find(packet); at != std::string::npos; at = all.find(packet, at + 1)) ++n;
    return n;
  };
  // Init is 8 bytes, command 0 with revision 3; exit is 7 bytes, command 8 alone. The explicit
  // lengths keep the zero bytes in the strings.
  const std::string init("\x00\x00\x00\x08\x00\x00\x00\x03", 8), exit("\x00\x00\x00\x07\x00\x00\x08", 7);
  Close(Open(printersim::kStreamSinkSocket, MLC_STREAM_CHANNEL, 0));
  EXPECT_EQ(count(init), 1);
  EXPECT_EQ(count(exit), 1);
  EXPECT_EQ(pPerPortInfo[0].fMlcInitDone, 0u);
  EXPECT_EQ(hPortArray[0], nullptr);
  Close(Open(printersim::kStreamSinkSocket, MLC_STREAM_CHANNEL, 0));
  // The received bytes pile up over the whole test, so the second round brings each count to 2.
  EXPECT_EQ(count(init), 2);
  EXPECT_EQ(count(exit), 2);
}

TEST_F(Channels, TheLastDetachClosesEveryChannelWithTheCloseCommand) {
  Open(printersim::kStreamSinkSocket, MLC_STREAM_CHANNEL, 0);
  Open(printersim::kStreamLoopbackSocket, MLC_STREAM_CHANNEL, 512);
  // The detach is to close these two, so the teardown must not.
  open_.clear();
  KillHiddenExe();
  // Wait until the companion program has gone, so this process is the last.
  for (int i = 0; i < 20000 && pMlcGlobalData->dwMlcAttachCount > 1; ++i) Sleep(1);
  ASSERT_EQ(pMlcGlobalData->dwMlcAttachCount, 1u);
  ProcessDetach();
  printersim::Store store("LPT1");
  printersim::Store::Lock lock(store);
  const std::string all = store.Received();
  // A close is 9 bytes: command 2, host socket, printer socket. The first channel is 0x80 to
  // socket 2, the second 0x81 to socket 9.
  EXPECT_NE(all.find(std::string("\x00\x00\x00\x09\x00\x00\x02\x80\x02", 9)), std::string::npos);
  EXPECT_NE(all.find(std::string("\x00\x00\x00\x09\x00\x00\x02\x81\x09", 9)), std::string::npos);
  EXPECT_TRUE(printersim::LoadMlcState(store).channels.empty());
  ASSERT_TRUE(ProcessAttach(GetModuleHandleW(nullptr)));  // for the fixture's own detach
}

// Filled by the call-back and not reset between tests, so the count of 1 holds for a single test
// that uses it.
DWORD gCalls = 0, gLastPort = 0, gLastEvent = 0, gLastWParam = 0;

void WINAPI Note(DWORD port, DWORD event, DWORD wParam, DWORD) {
  ++gCalls;
  gLastPort = port;
  gLastEvent = event;
  gLastWParam = wParam;
}

TEST_F(Channels, ADisconnectOnLpt2CallsTheCallBackWithPortOne) {
  mlctest::SimPort("LPT2");
  WORD h = 0;
  ASSERT_EQ(MLCOpenChannel(1, printersim::kStreamSinkSocket, MLC_STREAM_CHANNEL, nullptr, &h, nullptr, 0, 0x4321,
                           Note, nullptr),
            MLC_SUCCESS);
  EXPECT_EQ(h, 0x0180);
  StartAllOverAgain(1, FALSE);
  MSG msg{};
  // Messages are dispatched before the counters are read, and the limit of 100 keeps a busy queue
  // from holding the test for ever.
  for (int i = 0; i < 100 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageW(&msg);
  EXPECT_EQ(gCalls, 1u);
  EXPECT_EQ(gLastPort, 1u);
  EXPECT_EQ(gLastEvent, DWORD(MLC_DISCONNECT));
  // The value given at the open comes back unchanged, which lets a caller tell its channels apart.
  EXPECT_EQ(gLastWParam, 0x4321u);
}

}  // namespace

namespace {

TEST_F(Channels, TenMegabytesFromAnotherProcessArriveWhole) {
  constexpr size_t kTotal = 10 * 1024 * 1024;
  const std::string said = plat::root::Path() + "/said";
  plat::testing::Child child("mlc_child", {"stream", std::to_string(kTotal), said});
  EXPECT_EQ(plat::testing::WaitForFileLine(said, 110000), "sent " + std::to_string(kTotal));
  EXPECT_EQ(child.Wait(), 0);
  const std::string got = Sink();
  ASSERT_EQ(got.size(), kTotal);
  // Mismatches are counted and checked once, as a check for each byte could print millions of
  // failures. The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0 but
  // byte 256 is 1, so a lost or swapped block shows.
  size_t wrong = 0;
  for (size_t i = 0; i < kTotal; ++i)
    if (uint8_t(got[i]) != uint8_t((i * 7 + i / 251) & 0xFF)) ++wrong;
  EXPECT_EQ(wrong, 0u);
}

}  // namespace

namespace {

TEST_F(Channels, TheLinkStartsOnlyForADeviceIdThatListsMlc) {
  // MLC must be a whole entry of the list, so MLCX does not match. The compare and the init judge
  // a wrong length differently: "overlong" passes the compare and fails the init, "underlong" does
  // the reverse.
  struct Case {
    const char* key;
    const char* value;
    LONG init;
    LONG compare;
  } cases[] = {
      {"deviceid", "MFG:Brevant;CMD:PCL,MLC;", MLC_SUCCESS, 0},
      {"deviceid", "MFG:Brevant;CMD:PCL;", MLC_INIT_FAILED, MLC_DEVICE_ID_MISMATCH},
      {"deviceid", "CMD:MLCX;", MLC_INIT_FAILED, MLC_DEVICE_ID_MISMATCH},
      {"idanswer", "overlong", MLC_DEVICE_FAILURE, 0},  // declares more than it sends
      {"idanswer", "underlong", MLC_SUCCESS, MLC_DEVICE_FAILURE},
      {"idanswer", "empty", MLC_DEVICE_FAILURE, MLC_DEVICE_FAILURE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    {
      printersim::Store store("LPT1");
      printersim::Store::Lock lock(store);
      // Starts from default settings, not the saved ones, so nothing from the case before remains.
      // The block ends the lock before the library talks to the printer.
      printersim::Settings s;
      std::string error;
      ASSERT_TRUE(printersim::ApplySetting(&s, c.key, c.value, &error));
      ASSERT_TRUE(store.SaveSettings(s));
    }
    EXPECT_EQ(MLCCompareDevID(0, "COMMAND SET", "CMD", "MLC"), c.compare);
    EXPECT_EQ(MLCInit(0), c.init);
    EXPECT_EQ(pPerPortInfo[0].fMlcInitDone, c.init == MLC_SUCCESS ? 1u : 0u);
    if (c.init == MLC_SUCCESS) {
      EXPECT_EQ(MLCInit(0), MLC_SUCCESS);  // up already: nothing sent
    }
    // The companion program stays running between the cases.
    StartAllOverAgain(0, FALSE);
  }
  EXPECT_EQ(MLCInit(3), MLC_BAD_PORT);
  EXPECT_EQ(MLCCompareDevID(3, "CMD", "CMD", "MLC"), MLC_BAD_PORT);
}

}  // namespace

namespace {

TEST_F(Channels, APrinterThatBreaksTheProtocolGetsNoLink) {
  struct Case {
    const char* fault;
    LONG open;
  } cases[] = {
      {"stall", MLC_INIT_FAILED},        // nothing answers the init
      {"wronglength", MLC_INIT_FAILED},  // a 10-byte init reply is error 0
      {"cutreply", MLC_INIT_FAILED},     // a reply cut after 4 bytes is error 6
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    Fault(c.fault);
    WORD h = 0;
    EXPECT_EQ(MLCOpenChannel(0, printersim::kStreamSinkSocket, MLC_STREAM_CHANNEL, nullptr, &h, nullptr, 0, 0,
                             nullptr, nullptr),
              c.open);
    // A failed start must leave no trace, neither a used slot nor an open port, or the next fault
    // would meet a different state.
    EXPECT_EQ(pPerPortInfo[0].fMlcInitDone, 0u);
    EXPECT_EQ(pPerPortInfo[0].bChannelsUsed, 0);
    EXPECT_EQ(hPortArray[0], nullptr);
  }
}

TEST_F(Channels, PacketsAboveThePacketSizeResetTheLink) {
  Fault("oversized");
  const WORD h = Open(printersim::kStreamLoopbackSocket, MLC_STREAM_CHANNEL, 8192);
  const std::string data(3000, 'o');
  // The write still succeeds, because the fault is in the packets that the printer sends back.
  EXPECT_EQ(MLCWrite(h, reinterpret_cast<const BYTE*>(data.data()), 3000, 0, 0), 3000);
  char back[3000];
  // The first packet back is one byte too long: error 5, the link goes.
  EXPECT_LT(MLCRead(h, reinterpret_cast<BYTE*>(back), 3000, 1, 5000), 0);
  EXPECT_EQ(pPerPortInfo[0].hChanPtrArray, 0u);
  printersim::Store store("LPT1");
  printersim::Store::Lock lock(store);
  // The host reports the error before it drops the link: an 8-byte packet with command 0x7f and
  // code 5.
  EXPECT_NE(store.Received().find(std::string("\x00\x00\x00\x08\x00\x00\x7f\x05", 8)), std::string::npos);
  open_.clear();
}

TEST_F(Channels, AnUnansweredExitStillEndsTheLink) {
  Fault("noexitreply");
  // Close expects MLC_SUCCESS, so the missing reply must not reach the caller as an error.
  Close(Open(printersim::kStreamSinkSocket, MLC_STREAM_CHANNEL, 0));
  EXPECT_EQ(pPerPortInfo[0].fMlcInitDone, 0u);
  EXPECT_EQ(hPortArray[0], nullptr);
}

}  // namespace

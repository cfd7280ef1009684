#include <fstream>
#include <string>
#include <vector>

#include <p1284mlc/p1284mlc.h>
#include <printersim/mlc.h>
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
  void TearDown() override {
    for (WORD h : open_) MLCCloseChannel(h);
    KillHiddenExe();
    Attached::TearDown();
  }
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
    std::erase(open_, handle);
  }
  static std::vector<std::string> Events() {
    printersim::Store store("LPT1");
    printersim::Store::Lock lock(store);
    return store.Events();
  }
  static std::string Sink() {
    std::ifstream in(printersim::Store("LPT1").folder() + "/socket-2.bin", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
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
  EXPECT_EQ(handle, 0x0080);  // written as soon as the slot was known
  EXPECT_EQ(pPerPortInfo[0].bChannelsUsed, 0);
  EXPECT_FALSE(ValidChannelIdx(0, 0));
}

TEST_F(Channels, OpenArgumentsAreCheckedFirst) {
  WORD handle = 0;
  EXPECT_EQ(MLCOpenChannel(3, 2, MLC_STREAM_CHANNEL, nullptr, &handle, nullptr, 0, 0, nullptr, nullptr), MLC_BAD_PORT);
  EXPECT_EQ(MLCOpenChannel(0, 2, 3, nullptr, &handle, nullptr, 0, 0, nullptr, nullptr), MLC_BAD_CHANNEL_TYPE);
  EXPECT_EQ(MLCOpenChannel(0, 2, MLC_STREAM_CHANNEL, nullptr, &handle, reinterpret_cast<HWND>(uintptr_t(0x7777)), 0, 0,
                           nullptr, nullptr),
            MLC_NOT_A_WINDOW);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(pPerPortInfo[0].fMlcInitDone, 0u);
  EXPECT_EQ(MLCWrite(0x0080, reinterpret_cast<const BYTE*>("x"), 1, 0, 0), MLC_INVALID_HANDLE);
}

TEST_F(Channels, MessagesComeBackInOrder) {
  DWORD size = 1024;
  WORD h = 0;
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
  EXPECT_EQ(MLCRead(h, reinterpret_cast<BYTE*>(buffer), 5, 1, 5000), MLC_BUFFER_TOO_SMALL);
  EXPECT_EQ(MLCRead(h, nullptr, 0, 0, 0), 6);  // still waiting
  EXPECT_EQ(MLCRead(h, reinterpret_cast<BYTE*>(buffer), sizeof buffer, 0, 0), 6);
  EXPECT_EQ(std::string(buffer, 6), "second");
  EXPECT_EQ(MLCRead(h, reinterpret_cast<BYTE*>(buffer), sizeof buffer, 0, 0), MLC_NO_MESSAGE);
}

}  // namespace

/*
 * These tests drive the library's public calls against a simulated printer port and check answers,
 * error codes and what reached the printer. The Escape tests share one handle, opened in mode 1 on
 * a port that has a device ID. The later tests use no fixture: they mostly call functions that
 * take a port name and open the port for one request. Settings on the simulated port make it
 * refuse modes, drop its plug or answer the ID request oddly, and its event list shows what was
 * asked of it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <nt/parport.h>

#include "vcomm_fixture.h"

namespace {

using namespace vcommtest;

class Escape : public ::testing::Test {
 protected:
  void SetUp() override {
    SimPort("LPT1");
    SimSet("LPT1", "deviceid", "MFG:Brevant;CMD:MLC,PCL;");
    h = VCOMM_OpenCommW(u"LPT1", 1);
    ASSERT_NE(h, nullptr);
  }
  void TearDown() override { VCOMM_CloseComm(h); }
  HANDLE h = nullptr;
};

TEST_F(Escape, TheClassicEscapesAndUnknownFunctions) {
  struct Case {
    int function;
    BOOL result;
  } cases[] = {{1, 1}, {7, 1}, {13, 1}, {0, 0}, {14, 0}, {24, 0}, {-3, 0}, {1000, 0}};
  for (const Case& c : cases) EXPECT_EQ(VCOMM_EscapeCommFunction(h, c.function, nullptr, nullptr), c.result) << c.function;
  EXPECT_EQ(VCOMM_EscapeCommFunction(nullptr, 7, nullptr, nullptr), 0);
  // 22 answers the port type of the name at in, whatever the handle.
  DWORD type = 0;
  // 12345 is no opened handle, which shows that function 22 works from the name alone. The next
  // call shows that it does need a place for its answer.
  EXPECT_EQ(VCOMM_EscapeCommFunction(reinterpret_cast<HANDLE>(uintptr_t(12345)), 22, const_cast<char*>("COM1"), &type),
            1);
  EXPECT_EQ(type, 2u);
  EXPECT_EQ(VCOMM_EscapeCommFunction(h, 22, const_cast<char*>("COM1"), nullptr), 0);
}

TEST_F(Escape, ModesCapabilitiesAndPing) {
  BYTE mode = 3, address = 2;
  EXPECT_EQ(VCOMM_EscapeCommFunction(h, 15, &mode, nullptr), 1);
  EXPECT_EQ(VCOMM_EscapeCommFunction(h, 17, &address, nullptr), 1);
  BYTE word[4] = {};
  EXPECT_EQ(VCOMM_EscapeCommFunction(h, 21, nullptr, word), 1);
  // The 3 is the input mode just set through function 15, and the 8 is the output mode that
  // opening with mode 1 chose.
  EXPECT_EQ(std::vector<BYTE>(word, word + 4), (std::vector<BYTE>{3, 0, 8, 0}));
  EXPECT_EQ(VCOMM_EscapeCommFunction(h, 20, nullptr, word), 1);
  // Function 20 still answers 4 and 2 after the change to 3, so it does not follow the current
  // modes.
  EXPECT_EQ(std::vector<BYTE>(word, word + 4), (std::vector<BYTE>{4, 0, 2, 0}));
  EXPECT_EQ(VCOMM_EscapeCommFunction(h, 19, nullptr, word), 1);
  EXPECT_EQ(word[0], 0xFF);
  for (int f : {19, 20, 21}) EXPECT_EQ(VCOMM_EscapeCommFunction(h, f, nullptr, nullptr), 0) << f;
  EXPECT_EQ(VCOMM_EscapeCommFunction(h, 23, nullptr, nullptr), 1);
  // From here on the port refuses, so the same calls that succeeded above must answer 0.
  SimSet("LPT1", "refusemodes", "in");
  EXPECT_EQ(VCOMM_EscapeCommFunction(h, 15, &mode, nullptr), 0);
  SimSet("LPT1", "plugged", "0");
  EXPECT_EQ(VCOMM_EscapeCommFunction(h, 23, nullptr, nullptr), 0);
  // Only the last five events are compared, because opening the port has already recorded some.
  // The refused calls appear too, so they did reach the port.
  const auto events = SimEvents("LPT1");
  EXPECT_EQ(std::vector<std::string>(events.end() - 5, events.end()),
            (std::vector<std::string>{"input 3", "address 2", "ping", "refused input 3", "refused ping"}));
}

TEST_F(Escape, DeviceIdThroughEscape18) {
  char out[259];
  std::memset(out, 'z', sizeof out);
  // The capacity goes in and the length comes out: two length bytes and 24 characters make 26,
  // which is also the 0x1A in the prefix.
  DWORD capacity = 258;
  EXPECT_EQ(VCOMM_EscapeCommFunction(h, 18, &capacity, out), 1);
  EXPECT_EQ(capacity, 26u);
  EXPECT_EQ(std::string(out, 27), std::string("\x00\x1AMFG:Brevant;CMD:MLC,PCL;\0", 27));
  capacity = 10;  // too small for the ID
  EXPECT_EQ(VCOMM_EscapeCommFunction(h, 18, &capacity, out), 0);
  // A refused request leaves the capacity as the caller set it.
  EXPECT_EQ(capacity, 10u);
}

// The result tells only whether the port opened, so each case checks the returned count and the
// bytes instead. In the overlong case the prefix claims 0x1E, or 30, but the count is the 14 bytes
// that arrived.
TEST(DeviceId, TrueWithAZeroBufferWhenTheRequestFails) {
  SimPort("LPT1");
  SimSet("LPT1", "deviceid", "MFG:Brevant;");
  struct Case {
    const char* key;
    const char* value;
    std::string bytes;
  } cases[] = {
      {"idanswer", "normal", std::string("\x00\x0EMFG:Brevant;", 14)},
      {"idanswer", "empty", std::string("\x00\x02", 2)},
      {"idanswer", "overlong", std::string("\x00\x1EMFG:Brevant;", 14)},
      {"idanswer", "refuse", ""},
      {"plugged", "0", ""},
  };
  for (const Case& c : cases) {
    SimSet("LPT1", c.key, c.value);
    char buffer[259];
    // The filler and the 77 below are values no answer would leave behind, so the checks prove
    // that both the buffer and the count were written.
    std::memset(buffer, 'z', sizeof buffer);
    DWORD n = 77;
    EXPECT_TRUE(VCOMM_GetDeviceIdW(u"LPT1", buffer, 258, &n)) << c.value;
    EXPECT_EQ(n, c.bytes.size()) << c.value;
    EXPECT_EQ(std::string(buffer, c.bytes.size()), c.bytes) << c.value;
    // The rest of the buffer is zero: the terminator after the ID, or all of it.
    EXPECT_EQ(std::string(buffer + c.bytes.size(), 258 - c.bytes.size()), std::string(258 - c.bytes.size(), '\0'))
        << c.value;
  }
  char buffer[16];
  // LPT4 is outside the range LPT1 to LPT3, while LPT2 is a valid name without a device behind it.
  // Both count as a port that did not open, the one case that gives FALSE.
  EXPECT_FALSE(VCOMM_GetDeviceIdA("LPT4", buffer, 15, nullptr));
  EXPECT_FALSE(VCOMM_GetDeviceIdW(u"LPT2", buffer, 15, nullptr));  // no such port here
}

TEST(PassThrough, PrinterDataAndCommands) {
  SimPort("LPT1");
  DWORD n = 0;
  BYTE out[4] = {9, 9, 9, 9};
  SetLastError(0);
  EXPECT_FALSE(VCOMM_GetPrinterDataFromPortW(nullptr, PAR_IOCTL_GET_CURRENT_MODES, nullptr, 0, out, 4, &n));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(VCOMM_GetPrinterDataA("LPT1", PAR_IOCTL_GET_CURRENT_MODES, nullptr, 0, out, 4, &n));
  EXPECT_EQ(std::vector<BYTE>(out, out + 4), (std::vector<BYTE>{4, 0, 2, 0}));  // a one-shot open asks mode -1
  HANDLE h = VCOMM_OpenCommW(u"LPT1", 1);
  ASSERT_NE(h, nullptr);
  // The handle is good here, so the error comes from the control code 0 alone.
  EXPECT_FALSE(VCOMM_GetPrinterDataFromPortA(h, 0, nullptr, 0, out, 4, &n));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(VCOMM_CloseComm(h));
  // This is the third first open in this test, after the printer data request and the explicit
  // open. Each sent the 45 bytes of the filter sequence, so "cmd" lies at offset 3 * 45 = 135.
  EXPECT_TRUE(VCOMM_WriteCommandCommA("LPT1", reinterpret_cast<const BYTE*>("cmd"), 3, &n));
  EXPECT_EQ(n, 3u);
  {
    printersim::Store store("LPT1");
    // The inner block ends the lock before the library reads from the same port.
    printersim::Store::Lock lock(store);
    store.QueueToHost("reply");
  }
  BYTE in[8];
  std::memset(in, 'z', sizeof in);
  EXPECT_TRUE(VCOMM_ReadCommandCommW(u"LPT1", in, 8, &n));
  // Only five bytes were waiting, and the rest of the buffer must be zero rather than the filler.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(in), 8), std::string("reply\0\0\0", 8));
  EXPECT_FALSE(VCOMM_ReadCommandA("LPT4", in, 8, &n));
  // Each one-shot open was the port's first, so each prepared it again.
  EXPECT_EQ(SimReceived("LPT1").substr(45 * 3, 3), "cmd");
}

// No port is set up here, since the type follows from the prefix in either case of letters. lpt9:
// counts as parallel although it cannot be shared through a port table, and an empty name falls to
// 4.
TEST(PortType, ByTheNameAlone) {
  struct Case {
    const char16_t* name;
    DWORD type;
  } cases[] = {{u"LPT1", 1}, {u"lpt9:", 1}, {u"COM3", 2}, {u"com1:", 2}, {u"FILE:", 4}, {u"USB001", 4}, {u"", 4}};
  for (const Case& c : cases) EXPECT_EQ(VCOMM_GetPortTypeW(c.name), c.type);
  EXPECT_EQ(VCOMM_GetPortTypeA("Com2"), 2u);
  EXPECT_EQ(VCOMM_GetPortTypeA(nullptr), 1u);  // a name that cannot be converted counts as parallel
}

}  // namespace

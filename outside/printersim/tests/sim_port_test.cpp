/*
 * Drives the simulated printer from both ends. The host side goes through the ordinary port calls
 * on an LPT1 handle, while the test reaches the printer's side through a Store, which holds its
 * settings, event log, received bytes and the queue towards the host. Settings changed through the
 * Store take effect on the handle that is already open, so no test reopens the port after a
 * change. Time-out tests run on a virtual clock.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nt/kernel.h>
#include <nt/parport.h>
#include <plat/clock.h>
#include <plat/root.h>
#include <plat/testing.h>
#include <printersim/store.h>

namespace {

using plat::testing::Child;
using printersim::Store;

// LPT1 with the simulated printer behind it.
class SimPort : public ::testing::Test {
 protected:
  // The configuration has to be on disk before the open, since it names the backend. The temporary
  // stream is closed at the end of its statement, so the text is written out by then.
  void SetUp() override {
    std::ofstream(plat::root::Folder("ports") + "/LPT1.conf") << "Backend=sim\n";
    h = CreateFileW(u"\\\\.\\LPT1", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
  }
  // Runs after a failed SetUp too, hence the handle check. The real clock is restored here so that
  // a test that stops early does not leave virtual time on for the next one.
  void TearDown() override {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    plat::clock::SetVirtual(false);
  }
  void Set(const std::string& key, const std::string& value) {
    // The lock spans load, change and save, so no other holder of the lock can save in between and
    // have its change overwritten.
    Store::Lock lock(store);
    printersim::Settings s = store.LoadSettings();
    std::string error;
    ASSERT_TRUE(printersim::ApplySetting(&s, key, value, &error)) << error;
    ASSERT_TRUE(store.SaveSettings(s));
  }
  std::vector<std::string> Events() {
    Store::Lock lock(store);
    return store.Events();
  }
  std::string Received() {
    Store::Lock lock(store);
    return store.Received();
  }
  // Sends one control code with either a single input byte or no input, and returns 0 or the last
  // error. On success *out is cut to the byte count the call reported; on failure it is emptied.
  // The 0xEE filler exposes bytes that were counted but not written.
  DWORD Control(DWORD code, uint8_t in, bool withIn, std::string* out = nullptr, DWORD outSize = 0) {
    std::string buf(outSize, '\xEE');
    DWORD n = 0;
    BOOL ok = DeviceIoControl(h, code, withIn ? &in : nullptr, withIn ? 1 : 0, outSize ? buf.data() : nullptr,
                              outSize, &n, nullptr);
    if (out) *out = ok ? buf.substr(0, n) : std::string();
    return ok ? 0 : GetLastError();
  }
  DWORD Write(const std::string& data, DWORD* written) {
    BOOL ok = WriteFile(h, data.data(), DWORD(data.size()), written, nullptr);
    return ok ? 0 : GetLastError();
  }
  void TimeOut(DWORD ms) {
    COMMTIMEOUTS t{};
    // The other fields stay zero, so the limit for a write is this constant alone, whatever the
    // number of bytes.
    t.WriteTotalTimeoutConstant = ms;
    ASSERT_TRUE(SetCommTimeouts(h, &t));
  }
  Store store{"LPT1"};
  HANDLE h = INVALID_HANDLE_VALUE;
};

TEST_F(SimPort, AnswersTheDeviceIdAndItsFailureVariants) {
  Set("deviceid", "MFG:Brevant;CMD:MLC;");
  struct Case {
    const char* answer;
    DWORD error;
    std::string bytes;
  } cases[] = {
      {"normal", 0, std::string("\x00\x16MFG:Brevant;CMD:MLC;", 22)},
      {"empty", 0, std::string("\x00\x02", 2)},
      {"overlong", 0, std::string("\x00\x26MFG:Brevant;CMD:MLC;", 22)},
      {"underlong", 0, std::string("\x00\x12MFG:Brevant;CMD:MLC;", 22)},
      {"refuse", ERROR_GEN_FAILURE, ""},
  };
  for (const Case& c : cases) {
    Set("idanswer", c.answer);
    std::string out;
    EXPECT_EQ(Control(PAR_IOCTL_QUERY_DEVICE_ID, 0, false, &out, 258), c.error) << c.answer;
    EXPECT_EQ(out, c.bytes) << c.answer;
  }
  // A buffer too small for the ID is refused, not filled part way.
  Set("idanswer", "normal");
  std::string out;
  // One byte short of the 22 that the answer needs.
  EXPECT_EQ(Control(PAR_IOCTL_QUERY_DEVICE_ID, 0, false, &out, 21), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(Events().back(), "deviceid");
}

TEST_F(SimPort, RecordsBytesAndModesInOrder) {
  DWORD n = 0;
  EXPECT_EQ(Control(PAR_IOCTL_SET_INPUT_MODE, 4, true), 0u);
  EXPECT_EQ(Control(PAR_IOCTL_SET_OUTPUT_MODE, 2, true), 0u);
  EXPECT_EQ(Write(std::string(45, 'f'), &n), 0u);
  EXPECT_EQ(n, 45u);
  EXPECT_EQ(Control(PAR_IOCTL_SET_OUTPUT_MODE, 8, true), 0u);
  EXPECT_EQ(Control(PAR_IOCTL_SET_ECP_ADDRESS, 1, true), 0u);
  EXPECT_EQ(Control(PAR_IOCTL_PING, 0, false), 0u);
  EXPECT_EQ(Write("job", &n), 0u);
  // A data event holds the offset in the received stream and the byte count, so the second write
  // starts at 45. Mode, address and ping events stand between the writes in the order they were
  // made.
  EXPECT_EQ(Events(), (std::vector<std::string>{"input 4", "output 2", "data 0 45", "output 8", "address 1", "ping",
                                                "data 45 3"}));
  EXPECT_EQ(Received(), std::string(45, 'f') + "job");
  std::string modes;
  EXPECT_EQ(Control(PAR_IOCTL_GET_CURRENT_MODES, 0, false, &modes, 4), 0u);
  // Two 16-bit values, low byte first: the input mode, then the output mode.
  EXPECT_EQ(modes, std::string("\x04\x00\x08\x00", 4));
  EXPECT_EQ(Control(PAR_IOCTL_GET_DEFAULT_MODES, 0, false, &modes, 4), 0u);
  // The default output mode is still 2 although the current one is now 8.
  EXPECT_EQ(modes, std::string("\x04\x00\x02\x00", 4));
}

TEST_F(SimPort, RefusesTheModesItIsToldTo) {
  Set("refusemodes", "out:2");
  EXPECT_EQ(Control(PAR_IOCTL_SET_OUTPUT_MODE, 8, true), 0u);
  EXPECT_EQ(Control(PAR_IOCTL_SET_OUTPUT_MODE, 2, true), DWORD(ERROR_NOT_SUPPORTED));
  // The refusal covers the output direction alone, so mode 2 is still accepted for input.
  EXPECT_EQ(Control(PAR_IOCTL_SET_INPUT_MODE, 2, true), 0u);
  std::string modes;
  EXPECT_EQ(Control(PAR_IOCTL_GET_CURRENT_MODES, 0, false, &modes, 4), 0u);
  EXPECT_EQ(modes, std::string("\x02\x00\x08\x00", 4));  // the refused mode did not stick
  EXPECT_EQ(Events(), (std::vector<std::string>{"output 8", "refused output 2", "input 2"}));
}

TEST_F(SimPort, AStalledPrinterTimesTheWriteOut) {
  // With virtual time starting at 0, the 45 second wait can be checked exactly and costs no real
  // time.
  plat::clock::SetVirtual(true, 0);
  TimeOut(45000);
  Set("limit", "10");
  DWORD n = 0;
  // Of 16 bytes the printer takes 10 and then stalls. The write fails, but the count still tells
  // the caller where to resume, here with the last 6.
  EXPECT_EQ(Write("0123456789abcdef", &n), DWORD(CE_PTO));
  EXPECT_EQ(n, 10u);
  EXPECT_EQ(plat::clock::NowMs(), 45000u);
  EXPECT_EQ(Received(), "0123456789");
  // Raising the limit lets the rest through.
  Set("limit", "");
  EXPECT_EQ(Write("abcdef", &n), 0u);
  EXPECT_EQ(Received(), "0123456789abcdef");
}

TEST_F(SimPort, AnUnpluggedPrinterAnswersNothing) {
  plat::clock::SetVirtual(true, 0);
  TimeOut(90000);
  Set("plugged", "0");
  // Starts nonzero to prove that the failed write itself sets the count to 0.
  DWORD n = 5;
  EXPECT_EQ(Write("lost", &n), DWORD(CE_PTO));
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(plat::clock::NowMs(), 90000u);
  std::string out;
  EXPECT_EQ(Control(PAR_IOCTL_QUERY_DEVICE_ID, 0, false, &out, 258), DWORD(ERROR_NOT_READY));
  EXPECT_EQ(Control(PAR_IOCTL_PING, 0, false), DWORD(ERROR_NOT_READY));
  EXPECT_EQ(Control(PAR_IOCTL_SET_INPUT_MODE, 4, true), DWORD(ERROR_NOT_READY));
  EXPECT_EQ(Received(), "");
  Set("plugged", "1");
  EXPECT_EQ(Control(PAR_IOCTL_PING, 0, false), 0u);
}

TEST_F(SimPort, TheHostReadsWhatThePrinterQueued) {
  {
    // The block releases the lock before the host starts reading.
    Store::Lock lock(store);
    ASSERT_TRUE(store.QueueToHost("status"));
  }
  char buf[4];
  DWORD n = 0;
  ASSERT_TRUE(ReadFile(h, buf, 4, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "stat");
  ASSERT_TRUE(ReadFile(h, buf, 4, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "us");
  // An empty queue gives a successful read of 0 bytes, not an error.
  ASSERT_TRUE(ReadFile(h, buf, 4, &n, nullptr));
  EXPECT_EQ(n, 0u);
}

TEST_F(SimPort, TheProgramSetsFaultsForEveryProcess) {
  // The lower-case port name reaches the same printer as LPT1. The change comes from another
  // process, yet the handle opened in SetUp sees it at the next ping.
  Child unplug("printersim", {"lpt1", "set", "plugged=0", "idanswer=refuse"});
  EXPECT_EQ(unplug.Wait(), 0);
  EXPECT_EQ(Control(PAR_IOCTL_PING, 0, false), DWORD(ERROR_NOT_READY));
  Child bad("printersim", {"LPT1", "set", "plugged=maybe"});
  // A bad value exits with 2, an unknown command with 1.
  EXPECT_EQ(bad.Wait(), 2);
  Child usage("printersim", {"LPT1", "fly"});
  EXPECT_EQ(usage.Wait(), 1);
  Child reset("printersim", {"LPT1", "reset"});
  EXPECT_EQ(reset.Wait(), 0);
  EXPECT_EQ(Control(PAR_IOCTL_PING, 0, false), 0u);
  // This test writes no configuration for LPT2 itself; after the attach command the port opens and
  // its bytes reach that port's own Store.
  Child attach("printersim", {"LPT2", "attach"});
  EXPECT_EQ(attach.Wait(), 0);
  HANDLE two = CreateFileW(u"\\\\.\\LPT2", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0,
                           nullptr);
  ASSERT_NE(two, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(two, "2", 1, &n, nullptr));
  CloseHandle(two);
  Store::Lock lock(Store("LPT2"));
  EXPECT_EQ(Store("LPT2").Received(), "2");
}

}  // namespace

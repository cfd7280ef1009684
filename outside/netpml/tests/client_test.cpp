// netpml's clients against the simulated network printer of this process.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <netpml_api.h>
#include <nt/kernel.h>
#include <nt/module.h>
#include <nt/user.h>
#include <printersim/net_printer.h>
#include <printersim/pml.h>
#include <printersim/store.h>

#include "net_messages.h"

namespace {

// The callback is a plain function without a context argument, so its notices land in a static
// list. It runs while this thread dispatches messages, hence no lock.
std::vector<LPARAM>& Notices() {
  static std::vector<LPARAM> n;
  return n;
}
void WINAPI Notice(WPARAM, LPARAM v) { Notices().push_back(v); }

template <typename Fn>
Fn Bind(HMODULE m, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(m, name)));
}

struct NetPmlTest : ::testing::Test {
  void SetUp() override {
    // The list outlives each test, and WaitForNotice would return at once on a leftover entry.
    Notices().clear();
    module = LoadLibraryW(u"netpml.DLL");
    ASSERT_NE(module, nullptr);
    Register = Bind<NetRegisterFn>(module, "NetRegister");
    UnRegister = Bind<NetUnRegisterFn>(module, "NetUnRegister");
    ReadTrap = Bind<NetReadTrapFn>(module, "NetReadTrap");
    Get = Bind<NetGetObjectValueFn>(module, "NetGetObjectValue");
    Enable = Bind<NetEnableNotificationFn>(module, "NetEnableNotification");
    Disable = Bind<NetDisableNotificationFn>(module, "NetDisableNotification");
    Status = Bind<NetStatusFn>(module, "NetStatus");
    ASSERT_TRUE(Register && UnRegister && ReadTrap && Get && Enable && Disable && Status);
  }
  void TearDown() override {
    // Runs even when an assertion ended the test early; unloading the library then unregisters
    // clients that are still open.
    if (module) FreeLibrary(module);
  }
  static void Script(const std::string& key, const std::string& value) {
    printersim::Store store(printersim::NetPortKey("NETPRN1"));
    // ApplyPmlScript must be called under the store's lock. A failed assertion here leaves only
    // Script, not the test that called it.
    printersim::Store::Lock lock(store);
    std::string error;
    ASSERT_TRUE(printersim::ApplyPmlScript(store, key, value, &error)) << error;
  }
  // Dispatches this thread's messages until a notice came, in real time up to 10 s.
  static bool WaitForNotice() {
    // The client's reader thread only posts to a window of this thread, so the callback cannot run
    // unless messages are dispatched here.
    for (int waited = 0; waited < 10000; waited += 5) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      if (!Notices().empty()) return true;
      Sleep(5);
    }
    return false;
  }

  HMODULE module = nullptr;
  NetRegisterFn Register = nullptr;
  NetUnRegisterFn UnRegister = nullptr;
  NetReadTrapFn ReadTrap = nullptr;
  NetGetObjectValueFn Get = nullptr;
  NetEnableNotificationFn Enable = nullptr;
  NetDisableNotificationFn Disable = nullptr;
  NetStatusFn Status = nullptr;
};

TEST_F(NetPmlTest, ValuesAndTrapsOfThePrinter) {
  printersim::NetPrinter printer("NETPRN1");
  ASSERT_TRUE(printer.ok());
  EXPECT_EQ(Status(u"NETPRN1"), 2);
  EXPECT_EQ(Status(u"NETPRN2"), 0);
  WORD h = 0;
  ASSERT_EQ(Register(Notice, &h, u"NETPRN1"), netpml::kOk);
  ASSERT_NE(h, 0);

  BYTE value[16];
  BYTE type = 0;
  WORD length = 0;
  // The row is the tag's low 12 bits, so 4096 + 4 asks for row 4. Get returns the byte count, 6
  // for "INKJET", and adds no terminating zero.
  ASSERT_EQ(Get(h, 4096 + 4, value, sizeof value, &type, &length), 6);  // row 4: the printer's text
  EXPECT_EQ(std::string(reinterpret_cast<char*>(value), length), "INKJET");
  EXPECT_EQ(type, 4);
  EXPECT_EQ(Get(h, 4096 + 8, value, sizeof value, &type, &length), netpml::kNoObject);  // an empty row
  // 8096 & 0xFFF is 4000, a row past the table, which is refused before anything is sent.
  EXPECT_EQ(Get(h, 4096 + 4000, value, sizeof value, &type, &length), netpml::kNoObject);
  // The script's status is hexadecimal: 0x87 comes back in the reply and becomes kBusy.
  Script("status.1.4.1.2.14", "87");
  EXPECT_EQ(Get(h, 4096 + 13, value, sizeof value, &type, &length), netpml::kBusy);

  // Only the enabled object traps; the tag is the one given at enabling.
  ASSERT_EQ(Enable(h, 2 * 4096 + 11), netpml::kOk);
  // Scripted before row 11's change, so a trap wrongly sent for it would be first in the queue and
  // fail the tag check below.
  Script("paperout", "1");  // row 10, not enabled
  Script("1.4.1.2.5", "3");
  ASSERT_TRUE(WaitForNotice());
  EXPECT_EQ(Notices()[0], LPARAM(uint32_t(h) << 16 | NETPML_NOTICE_TRAP));
  WORD tag = 0;
  ASSERT_EQ(ReadTrap(h, &tag, value, 4, &length, &type), netpml::kOk);
  EXPECT_EQ(tag, 2 * 4096 + 11);
  uint32_t v = 0;
  std::memcpy(&v, value, 4);
  EXPECT_EQ(v, 3u);
  // The read above removed the only queued trap; an empty queue is kNothing, not an error.
  EXPECT_EQ(ReadTrap(h, &tag, value, 4, &length, &type), netpml::kNothing);
  EXPECT_EQ(Disable(h, 2 * 4096 + 11), netpml::kOk);
  EXPECT_EQ(ReadTrap(h, nullptr, value, 4, &length, &type), netpml::kBadArgument);

  EXPECT_EQ(UnRegister(h), netpml::kOk);
  // The slot is free again, so the handle is refused before any socket is used.
  EXPECT_EQ(Get(h, 4096 + 4, value, sizeof value, &type, &length), netpml::kBadArgument);
  EXPECT_EQ(UnRegister(h), netpml::kBadArgument);
}

// The reader thread sees the trap connection end while the client still owns it, and posts the
// link-lost notice. NetUnRegister disowns the connection first, so an ordinary close posts none.
TEST_F(NetPmlTest, APrinterThatGoesAwayIsALostLink) {
  printersim::NetPrinter printer("NETPRN1");
  WORD h = 0;
  ASSERT_EQ(Register(Notice, &h, u"NETPRN1"), netpml::kOk);
  printer.DropClients();
  ASSERT_TRUE(WaitForNotice());
  EXPECT_EQ(Notices()[0], LPARAM(uint32_t(h) << 16 | NETPML_NOTICE_LINK_LOST));
  BYTE value[4];
  BYTE type = 0;
  WORD length = 0;
  EXPECT_EQ(Get(h, 4096 + 10, value, 4, &type, &length), netpml::kLinkLost);
  // A lost link does not free the client: its handle stays valid until it is unregistered.
  EXPECT_EQ(UnRegister(h), netpml::kOk);
}

// Status only reads the address file and never connects, so the first row gives 2 whether or not
// anything listens there. The host is compared as text, which is why "localhost" is refused too.
TEST_F(NetPmlTest, OnlyALoopbackPrinterIsDialled) {
  // address file text, status
  const std::pair<const char*, LONG> rows[] = {
      {"127.0.0.1 9", 2}, {"10.0.0.1 9100", 0}, {"localhost 9100", 0}, {"127.0.0.1 0", 0},
      {"127.0.0.1 70000", 0}, {"", 0}, {"127.0.0.1", 0},
  };
  for (auto [text, status] : rows) {
    SCOPED_TRACE(text);
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before Status reads it.
    std::ofstream(printersim::NetAddressFile("NETPRN3")) << text << "\n";
    EXPECT_EQ(Status(u"NETPRN3"), status);
    if (status == 0) {
      // Starts nonzero to show that a failed Register clears the handle.
      WORD h = 7;
      EXPECT_EQ(Register(Notice, &h, u"NETPRN3"), netpml::kNoPrinter);
      EXPECT_EQ(h, 0);
    }
  }
  WORD h = 0;
  // The file still holds the last, unusable row; kBadArgument rather than kNoPrinter shows that
  // the arguments are checked first.
  EXPECT_EQ(Register(nullptr, &h, u"NETPRN3"), netpml::kBadArgument);
  EXPECT_EQ(Register(Notice, nullptr, u"NETPRN3"), netpml::kBadArgument);
  EXPECT_EQ(Status(nullptr), 0);
}

}  // namespace

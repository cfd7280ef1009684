// The status path of a network printer across processes: the simulated
// network printer in this process, the virtual printer with its
// encapsulator, binder and netpml client in a child, and this process's
// window receiving the status message that a printer trap raised.
#include <gtest/gtest.h>

#include <fstream>

#include <nt/kernel.h>
#include <nt/module.h>
#include <nt/spooler.h>
#include <nt/user.h>
#include <plat/root.h>
#include <plat/testing.h>
#include <printersim/net_printer.h>
#include <printersim/pml.h>
#include <printersim/store.h>

#include "caps_fixture.h"
#include "core_caps.h"
#include "event_list.h"
#include "printer_fixture.h"

namespace {

// One test drives both processes and keeps them in step with two files under the test root: the
// child writes ready once it is set up, and the parent writes stop when it has its message. The
// driver, model, port and printer are installed and the simulated printer started before the
// child, which gets everything it needs on its command line.
constexpr char16_t kPrinter[] = u"NetOffice";  // no space: it travels on a command line
constexpr UINT kStatusMessage = WM_USER + 6;

// The first model asking its encapsulator for a binder.
void InstallModelWithBinder() {
  auto records = captest::Records(captest::ModelFile());
  captest::Bytes& main = captest::RecordOf(records, kCapMainRecord);
  coretest::Put32(main, capfmt::kOption1, 0x02);
  coretest::Put32(main, capfmt::kObjectTable, 1);
  const captest::Bytes image = captest::Image(records);
  std::string error;
  if (!capdb::InstallModel(image, "BRV1400.QZC", error)) captest::WriteFile("C:\\WINNT\\BRV1400.QZC", image);
}

HWND PlainWindow() {
  WNDCLASSW wc{};
  // A class name can be registered only once per module, so a class left by an earlier call is
  // reused.
  if (!GetClassInfoW(GetModuleHandleW(nullptr), u"PmlStatusTestWindow", &wc)) {
    wc = WNDCLASSW{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = u"PmlStatusTestWindow";
    if (!RegisterClassW(&wc)) return nullptr;
  }
  return CreateWindowExW(0, u"PmlStatusTestWindow", u"", 0, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr),
                         nullptr);
}

bool Received(HWND window, UINT message, MSG* got, int ms = 10000) {
  for (int waited = 0; waited < ms; waited += 5) {
    // Takes only this window's messages and discards the others without dispatching them. The
    // limit of 10000 ms is counted in sleeps of 5 ms, about 2000 rounds, so real time can run
    // somewhat longer.
    while (PeekMessageW(got, window, 0, 0, PM_REMOVE))
      if (got->message == message) return true;
    Sleep(5);
  }
  return false;
}

TEST(PmlStatusPath, APrinterTrapReachesAStatusWindowOfAnotherProcess) {
  printers::AddDriver();
  InstallModelWithBinder();
  PORT_INFO_1W port{printers::W(u"NETPRN1")};
  ASSERT_TRUE(AddPortExW(nullptr, 1, reinterpret_cast<LPBYTE>(&port), printers::W(u"Local Port"))) << GetLastError();
  printers::AddPrinter(kPrinter, u"NETPRN1");
  // Has to name the same file that InstallModelWithBinder installs.
  printers::SetData(kPrinter, u"QZCFileName", u"BRV1400.QZC");
  printersim::NetPrinter netPrinter("NETPRN1");
  ASSERT_TRUE(netPrinter.ok());
  HWND window = PlainWindow();
  ASSERT_NE(window, nullptr);

  const std::string ready = plat::root::Path() + "/ready", stop = plat::root::Path() + "/stop";
  // A window handle is valid across processes, so it can travel as a decimal number.
  plat::testing::Child child("pml_status_child", {"NETPRN1", "NetOffice", std::to_string(uintptr_t(window)),
                                                  std::to_string(kStatusMessage), ready, stop});
  ASSERT_TRUE(child.started());
  // The trap must wait for this line; raised earlier, it could come before the child listens.
  ASSERT_EQ(plat::testing::WaitForFileLine(ready), "0");

  {
    printersim::Store store(printersim::NetPortKey("NETPRN1"));
    printersim::Store::Lock lock(store);
    std::string error;
    ASSERT_TRUE(printersim::ApplyPmlScript(store, "door", "1", &error)) << error;
  }
  // The block above has released the store's lock, so it is not held during the wait.
  MSG msg{};
  ASSERT_TRUE(Received(window, kStatusMessage, &msg));
  EXPECT_EQ(msg.wParam, kNotifyHeadChanged);

  std::ofstream(stop) << "stop\n";
  EXPECT_EQ(child.Wait(), 0);
  DestroyWindow(window);
}

}  // namespace

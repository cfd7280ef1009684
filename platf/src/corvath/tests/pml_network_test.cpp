// The status path of a network printer through the real libraries: a
// binder of this process on netpml, the simulated network printer serving
// its object store on loopback, a status window receiving the event list's
// message.
#include "pml_fixture.h"

#include <nt/user.h>
#include <printersim/net_printer.h>
#include <printersim/pml.h>
#include <printersim/store.h>

namespace pmltest {
namespace {

constexpr char16_t kNetPort[] = u"NETPRN1";
constexpr UINT kStatusMessage = WM_USER + 6;

HWND StatusWindow() {
  WNDCLASSW wc{};
  if (!GetClassInfoW(GetModuleHandleW(nullptr), u"PmlNetStatusWindow", &wc)) {
    wc = WNDCLASSW{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = u"PmlNetStatusWindow";
    if (!RegisterClassW(&wc)) return nullptr;
  }
  return CreateWindowExW(0, u"PmlNetStatusWindow", u"", 0, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr),
                         nullptr);
}

// Dispatches this thread's messages (the library's notices among them)
// until the window receives message, in real time up to 10 s.
bool WaitFor(HWND window, UINT message, MSG* got) {
  for (int waited = 0; waited < 10000; waited += 5) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.hwnd == window && msg.message == message) {
        *got = msg;
        return true;
      }
      DispatchMessageW(&msg);
    }
    Sleep(5);
  }
  return false;
}

void Script(const std::string& key, const std::string& value) {
  printersim::Store store(printersim::NetPortKey("NETPRN1"));
  printersim::Store::Lock lock(store);
  std::string error;
  ASSERT_TRUE(printersim::ApplyPmlScript(store, key, value, &error)) << error;
}

struct PmlNetworkTest : PmlTest {};

TEST_F(PmlNetworkTest, APrinterTrapReachesTheStatusWindow) {
  printersim::NetPrinter netPrinter("NETPRN1");
  ASSERT_TRUE(netPrinter.ok());
  long r = 0;
  std::unique_ptr<PMLBinder> b(new PMLBinder(caps.get(), W(kNetPort), events.get(), &r, W(kPrinter)));
  ASSERT_EQ(r, 0);
  ASSERT_EQ(b->StatusLevel(), PMLStatusLevel2);
  HWND window = StatusWindow();
  ASSERT_EQ(events->RegisterStatusMonitor(window, kStatusMessage), 0);
  ASSERT_EQ(b->RegisterEventMessage(55, window, kStatusMessage), 0);
  ASSERT_NE(b->StatusClient(), nullptr);

  Script("paperout", "1");
  MSG msg{};
  ASSERT_TRUE(WaitFor(window, kStatusMessage, &msg));
  EXPECT_EQ(msg.wParam, kNotifyHeadChanged);
  EXPECT_TRUE(Present(10));

  // Device state through the same client: the printer's own value.
  Script("1.4.1.2.14", "250");
  _devstate state{};
  ASSERT_EQ(b->FindState(&state, nullptr, kStateRequest1), 0);
  EXPECT_EQ(state.progress, 9464);

  // The printer switched off: the link is lost and the next state request cleans up.
  events->MessageAcknowledge();
  netPrinter.DropClients();
  ASSERT_TRUE(WaitFor(window, kStatusMessage, &msg));
  EXPECT_TRUE(Present(kEventLinkLost));
  state.jobOpen = 1;
  b->FindState(&state, nullptr, kStateRequest3);
  EXPECT_EQ(state.jobOpen, 0);
  EXPECT_EQ(b->StatusClient(), nullptr);
  b.reset();
  DestroyWindow(window);
}

TEST_F(PmlNetworkTest, WithoutItsPrinterANetworkPortHasNoStatusLevel) {
  long r = 0;
  std::unique_ptr<PMLBinder> b(new PMLBinder(caps.get(), W(u"NETPRN2"), events.get(), &r, W(kPrinter)));
  EXPECT_EQ(b->StatusLevel(), PMLStatusNone);
  EXPECT_EQ(b->RegisterEventMessage(55, nullptr, 0), 0);
  EXPECT_EQ(b->StatusClient(), nullptr);
}

}  // namespace
}  // namespace pmltest

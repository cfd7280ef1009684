// The status monitor's window on a real X display: a monitor started for a
// model shows its window there, and the display's close request ends the
// monitor as closing its window does.
#include <gtest/gtest.h>

// Before Xlib, whose macros (Status, Bool) clash with the platform's records.
#include "printer_fixture.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <plat/root.h>
#include <plat/testing.h>
#include <plat/x11_testing.h>

#include "instance_table.h"

namespace {

namespace x11 = plat::testing::x11;

std::string Log() {
  std::ifstream in(plat::root::Folder("log") + "/statmon.log");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a window manager sends when its user closes the window.
bool RequestClose(const std::string& window) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = ::Window(std::strtoul(window.c_str(), nullptr, 10));
  e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(dpy, e.xclient.window, False, NoEventMask, &e) != 0;
  XSync(dpy, False);
  XCloseDisplay(dpy);
  return sent;
}

TEST(StatmonOnX11, MonitorShowsItsWindowAndEndsWhenTheDisplayClosesIt) {
  plat::testing::TempRoot root;
  if (!x11::UseTestDisplay())
    GTEST_SKIP() << "no X display for these tests (BREVANT_TEST_DISPLAY is unset; scripts/test.sh starts Xvfb)";
  // A monitor's sheet needs a printer of its model on the machine.
  printers::AddDriver();
  printers::AddInitialised(u"Office", u"Brevant 1400C", u"LPT1:");
  plat::testing::Child monitor("statmon", {"14"});
  ASSERT_TRUE(monitor.started());
  const std::string pid = std::to_string(monitor.pid());
  // A window of the monitor's process, with a caption.
  x11::ToolRun found = x11::Serve({"xdotool", "search", "--sync", "--onlyvisible", "--all", "--pid", pid, "--name", ".",
                                   "getwindowgeometry", "--shell", "%1"});
  ASSERT_EQ(found.status, 0) << found.out;
  const size_t id = found.out.find("WINDOW=");
  ASSERT_NE(id, std::string::npos) << found.out;
  const std::string window = found.out.substr(id + 7, found.out.find('\n', id) - id - 7);
  EXPECT_EQ(found.out.find("WIDTH=0\n"), std::string::npos) << found.out;
  EXPECT_EQ(found.out.find("HEIGHT=0\n"), std::string::npos) << found.out;
  {
    statmon::InstanceTable table;
    ASSERT_TRUE(table.Open());
    EXPECT_TRUE(table.HasModel(14));
  }
  ASSERT_TRUE(RequestClose(window));
  EXPECT_EQ(monitor.Wait(), 0) << Log();
  statmon::InstanceTable table;
  ASSERT_TRUE(table.Open());
  EXPECT_FALSE(table.HasModel(14));  // it took itself out of the table
}

}  // namespace

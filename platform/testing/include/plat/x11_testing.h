// Test support for windows on a real X display: the display the test
// command starts, outside tools (xdotool, xwd) run while the test thread
// serves its messages, and window dumps compared with the layer's own
// picture. Every wait is one an outside tool makes, bounded, for a window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nt/user.h>

namespace plat::testing::x11 {

// Seconds an outside tool may wait for a window.
inline constexpr char kToolLimit[] = "20";
// Posted to the serving thread when a tool has ended.
inline constexpr UINT kToolDone = WM_APP + 7;

// Names the test command's display (BREVANT_TEST_DISPLAY) in DISPLAY and
// asks the current root for real windows; false when there is no display
// (the test skips).
bool UseTestDisplay();

struct ToolRun {
  int status = -1;  // exit code, -1 when it did not run or was killed
  std::string out;  // its standard output
};
// Runs the tool under the time limit on a thread of its own while this
// thread serves its messages, keys through IsDialogMessageW of `dialog`
// when one is given, as a program with windows does.
ToolRun Serve(std::vector<std::string> args, HWND dialog = nullptr);

// The X id of the visible window with exactly this title, once it is
// mapped (empty when none came).
std::string FindWindow(const std::string& title, HWND dialog = nullptr);

// An X window dump (xwd) of 32-bit pixels.
struct Dump {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB per pixel
};
bool ReadDump(const std::string& path, Dump* d);

// The pixels of a dump of the X window that differ from the layer's own
// picture of `window` (the last of three dumps while any differ); -1 when
// the dump failed or the sizes differ.
int PixelsDifferingFromPicture(const std::string& xid, HWND window, const std::string& dumpPath);

}  // namespace plat::testing::x11

// A helper program for the message layer's multi-process tests.
//
//   serve <title> <file>      a window of class "UserChildClass" with that
//                             title; writes its handle (hex) to the file and
//                             runs a message loop; ends with 5 when the
//                             window is destroyed (WM_CLOSE)
//   stuck <title> <file> <go> a window that is never served until <go> exists
//   idle-after <go>           a window titled "late", whose loop starts once
//                             <go> exists
//   post-to <title> <n>       no window: posts n numbered messages to the
//                             window of that title, then ends
//   find-send <title> <file>  no window: sends 21 to the window of that
//                             title, writes the answer
//
// Messages of the served window: WM_USER+1 answers wParam*2; WM_USER+2
// records wParam; WM_USER+3 answers how many were recorded, or -1 when they
// did not come as 0, 1, 2...; WM_USER+4 sends WM_USER+1 (lParam) to window
// wParam and answers its answer + 1000; WM_USER+5 ends the process at once;
// WM_USER+6 answers 1 when the last WM_WININICHANGE said "devices";
// WM_USER+7 posts WM_USER+2 (lParam) to window wParam.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nt/kernel.h>
#include <nt/user.h>
#include <nt/winmain.h>
#include <plat/child_io.h>
#include <plat/text.h>

namespace {

using plat::testing::Say;
using plat::testing::Split;
using plat::testing::WaitFor;

std::vector<WPARAM> gRecorded;
std::u16string gIniSection;

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_USER + 1: return LRESULT(w * 2);
    case WM_USER + 2: gRecorded.push_back(w); return 0;
    case WM_USER + 3:
      for (size_t i = 0; i < gRecorded.size(); ++i)
        if (gRecorded[i] != i) return -1;
      return LRESULT(gRecorded.size());
    case WM_USER + 4: return SendMessageW(HandleFrom32<HWND>(uint32_t(w)), WM_USER + 1, WPARAM(l), 0) + 1000;
    case WM_USER + 5: std::_Exit(3);
    case WM_USER + 6: return gIniSection == u"devices";
    case WM_USER + 7: return PostMessageW(HandleFrom32<HWND>(uint32_t(w)), WM_USER + 2, WPARAM(l), 0);
    case WM_WININICHANGE: gIniSection = l ? plat::WideView(reinterpret_cast<const WCHAR*>(l)) : u""; return 0;
    case WM_DESTROY: PostQuitMessage(5); return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

HWND MakeWindow(const std::string& title) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = u"UserChildClass";
  if (!RegisterClassW(&wc)) return nullptr;
  return CreateWindowExW(0, u"UserChildClass", plat::ToUtf16(title).c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 0, 0,
                         nullptr, nullptr, nullptr, nullptr);
}

int Loop() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return int(msg.wParam);
}

std::string Hex(HWND h) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", HandleToUlong(h));
  return buf;
}

}  // namespace

extern "C" int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  auto a = Split(commandLine);
  if (a.empty()) return 100;
  const std::string& cmd = a[0];
  if (cmd == "serve" && a.size() == 3) {
    HWND h = MakeWindow(a[1]);
    if (!h) return 1;
    Say(a[2], Hex(h));
    return Loop();
  }
  if (cmd == "stuck" && a.size() == 4) {
    HWND h = MakeWindow(a[1]);
    if (!h) return 1;
    Say(a[2], Hex(h));
    WaitFor(a[3]);
    return 0;
  }
  if (cmd == "idle-after" && a.size() == 2) {
    if (!MakeWindow("late")) return 1;
    WaitFor(a[1]);
    return Loop();
  }
  if (cmd == "post-to" && a.size() == 3) {
    HWND h = FindWindowW(nullptr, plat::ToUtf16(a[1]).c_str());
    if (!h) return 1;
    for (int i = 0; i < std::atoi(a[2].c_str()); ++i)
      if (!PostMessageW(h, WM_USER + 2, WPARAM(i), 0)) return 2;
    return 0;
  }
  if (cmd == "find-send" && a.size() == 3) {
    HWND h = FindWindowW(u"userchildclass", plat::ToUtf16(a[1]).c_str());
    if (!h) return 1;
    Say(a[2], std::to_string(SendMessageW(h, WM_USER + 1, 21, 0)));
    return 0;
  }
  return 100;
}

// Stands in for the status monitor's window in another process.
//
//   monitor_window_child <key> <file>
//
// Creates a window, stores its handle under <key> in "MsuiWndHandles" of
// statmon.INI as the monitor does, writes "ready" to <file> and records the
// page-begin notices; at the job-end notice it writes them ("20:1 20:2 7:0")
// to <file> and ends with 0.
#include <cstdio>
#include <string>

#include <nt/kernel.h>
#include <nt/user.h>
#include <nt/winmain.h>
#include <plat/text.h>

#include <crossinstancestore.h>

namespace {

constexpr UINT kPageBegin = WM_USER + 20;
constexpr UINT kClose = WM_USER + 7;
std::string gSeen;
std::string gFile;

void Say(const std::string& line) {
  std::string tmp = gFile + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) return;
  std::fprintf(f, "%s\n", line.c_str());
  std::fclose(f);
  std::rename(tmp.c_str(), gFile.c_str());
}

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == kPageBegin || m == kClose) {
    if (!gSeen.empty()) gSeen += ' ';
    gSeen += std::to_string(m - WM_USER) + ":" + std::to_string(w);
    if (m == kClose) {
      Say(gSeen);
      PostQuitMessage(0);
    }
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

}  // namespace

extern "C" int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  // Arguments: the key (it may hold blanks) and the file (it may not).
  std::string line = plat::ToUtf8(commandLine);
  size_t blank = line.rfind(' ');
  if (blank == std::string::npos) return 2;
  std::string name = line.substr(0, blank);
  // A key with blanks comes quoted.
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  std::u16string key = plat::ToUtf16(name);
  gFile = line.substr(blank + 1);
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = u"MonitorStandIn";
  if (!RegisterClassW(&wc)) return 3;
  HWND window = CreateWindowExW(0, u"MonitorStandIn", u"monitor", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (!window) return 4;
  CISErr e = CISErrOK;
  CrossInstanceStore store(&e, u"MsuiWndHandles", CISTypeNamed, u"statmon.INI");
  uint32_t value = HandleToUlong(window);
  const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  if (e != CISErrOK || store.StoreGenericBytes(key.c_str(), bytes, 4) != CISErrOK) return 5;
  Say("ready");
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}

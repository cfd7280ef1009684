// VEILHOST: the companion program of the transport. It hosts, on its one
// window thread, the window that runs the poll timer, pmlman's manager
// window and the wait windows of the channels, and lives from the first
// link start (or client registration) until p1284mlc closes its window.
#include <nt/kernel.h>
#include <nt/module.h>
#include <nt/user.h>
#include <nt/winmain.h>
#include <p1284mlc/p1284mlc.h>

namespace {

constexpr const WCHAR* kHostClass = u"VEILHOST";
constexpr UINT_PTR kPollTimer = 1;
// Polls ping the port after PingInterval empty polls.
constexpr DWORD kAutoPing = 1;

typedef LONG(WINAPI* PmlEntry)(DWORD ignored);

// pmlman's manager, reached by name and taken when present.
struct Entries {
  PmlEntry pmlInit = nullptr;
  PmlEntry pmlDeInit = nullptr;
};

Entries& Transport() {
  static Entries entries;
  return entries;
}

void Poll() { MLCPollChannels(kAutoPing); }

LRESULT WINAPI HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MLC_POLL_TIMER:
      if (wParam == MLC_TIMER_STOP)
        KillTimer(window, kPollTimer);
      else if (wParam == MLC_TIMER_SHORT || wParam == MLC_TIMER_LONG)
        SetTimer(window, kPollTimer, UINT(lParam), nullptr);
      return 0;
    case WM_MLC_POLL_NOW:
    case WM_TIMER:
      Poll();
      return 0;
    case WM_CLOSE:
      KillTimer(window, kPollTimer);
      if (Transport().pmlDeInit) Transport().pmlDeInit(0);
      MLCCleanup();
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

template <typename T>
T Entry(HMODULE module, const char* name) {
  return reinterpret_cast<T>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

void FindEntries() {
  Entries& e = Transport();
  if (HMODULE pml = LoadLibraryW(u"pmlman.DLL")) {
    e.pmlInit = Entry<PmlEntry>(pml, "PMLActualInit");
    e.pmlDeInit = Entry<PmlEntry>(pml, "PMLActualDeInit");
  }
}

}  // namespace

extern "C" int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = HostProc;
  wc.hInstance = instance;
  wc.lpszClassName = kHostClass;
  if (!RegisterClassW(&wc)) return 1;
  HWND window = CreateWindowExW(0, kHostClass, u"VEILHOST", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr, nullptr,
                                instance, nullptr);
  if (!window) return 2;
  FindEntries();
  // Set-up first, so that it is done before any client can open a channel.
  // A host that finds set-up done is one too many and ends.
  if (!MLCSetup(window)) {
    DestroyWindow(window);
    return 3;
  }
  if (Transport().pmlInit) Transport().pmlInit(0);
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

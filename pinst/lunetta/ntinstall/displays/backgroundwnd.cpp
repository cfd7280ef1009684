/*
 * Puts up a full-screen window with a stretched bitmap on black. CreateBackgroundWindow passes the
 * object along with the creation call, WindowProc attaches it to the window, and from then on
 * messages go to OnMessage first and to the default procedure if it declines. The bitmap is loaded
 * during creation, so a missing one makes the creation itself fail. The object owns both window
 * and bitmap and must outlive the window.
 */
#include "backgroundwnd.h"

#include <nt/gdi.h>
#include <nt/resource.h>

#include "displaycommon.h"
#include "errors.h"
#include "log.h"

namespace {

constexpr char16_t kSource[] = u"backgroundwnd";
constexpr char16_t kClassName[] = u"QZSetupBackgroundWnd";
constexpr UINT kTitleString = 1;
constexpr UINT kIcon = 108;
constexpr UINT kBitmap = 100;

}  // namespace

// The window goes first, so no paint can still need the bitmap when it is deleted.
CBackgroundWnd::~CBackgroundWnd() {
  if (hwnd_) DestroyWindow();
  if (bitmap_) DeleteObject(bitmap_);
}

int CBackgroundWnd::CreateBackgroundWindow() {
  HINSTANCE resources = fw::ResourceModule();
  WNDCLASSW wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = fw::Module().instance;
  wc.hIcon = LoadIconW(resources, MAKEINTRESOURCEW(kIcon));
  wc.hbrBackground = nullptr;  // painting covers the whole client area
  wc.lpszClassName = kClassName;
  WNDCLASSW known{};
  // Registering a known class name again would fail, so a class left from an earlier window of
  // this module is reused.
  if (!GetClassInfoW(wc.hInstance, kClassName, &known) && !RegisterClassW(&wc)) return 0;
  WCHAR title[256];
  int n = LoadStringW(resources, kTitleString, title, 256);
  // A missing title string gives an empty title and does not stop the creation.
  if (n <= 0) title[0] = 0;
  // Made the size of the screen: a maximised window covers it whatever
  // size it was created with.
  int width = CW_USEDEFAULT, height = CW_USEDEFAULT;
  if (HDC screen = GetDC(nullptr)) {
    width = GetDeviceCaps(screen, HORZRES);
    height = GetDeviceCaps(screen, VERTRES);
    ReleaseDC(nullptr, screen);
  }
  HWND window = CreateWindowExW(0, kClassName, title,
                                WS_VISIBLE | WS_MAXIMIZE | WS_BORDER | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
                                0, 0, width, height, nullptr, nullptr, wc.hInstance, this);
  if (!window) return 0;
  ::ShowWindow(window, SW_SHOWMAXIMIZED);
  SetForegroundWindow(window);
  return 1;
}

LRESULT CALLBACK CBackgroundWnd::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE arrives before WM_CREATE and carries the object pointer, so attaching here lets
  // OnMessage receive WM_CREATE. Messages sent earlier find no object and get default handling.
  if (message == WM_NCCREATE) {
    auto* self = static_cast<CBackgroundWnd*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->Attach(window);
  }
  auto* self = static_cast<CBackgroundWnd*>(FromHandle(window));
  LRESULT result = 0;
  if (self && self->OnMessage(message, wParam, lParam, &result)) return result;
  // This is the last message a window receives. Detaching here keeps the destructor from
  // destroying a window that is already gone.
  if (self && message == WM_NCDESTROY) self->Detach();
  return DefWindowProcW(window, message, wParam, lParam);
}

BOOL CBackgroundWnd::OnMessage(UINT message, WPARAM, LPARAM, LRESULT* result) {
  switch (message) {
    case WM_CREATE:
      bitmap_ = LoadBitmapW(fw::ResourceModule(), MAKEINTRESOURCEW(kBitmap));
      if (!bitmap_) {
        DisplayFailed(kSource, __LINE__, u"\nLoadBitmap failed for Background Window\n");
        *result = -1;  // the creation fails
        return TRUE;
      }
      *result = 0;
      return TRUE;
    case WM_PAINT:
      Paint();
      *result = 0;
      return TRUE;
    // Reports the background as erased, which avoids a flash before Paint fills the whole area.
    case WM_ERASEBKGND:
      *result = 1;
      return TRUE;
    // A click on the background does not activate it, so it does not come up over the dialogs.
    case WM_MOUSEACTIVATE:
      *result = MA_NOACTIVATE;
      return TRUE;
  }
  return FALSE;
}

void CBackgroundWnd::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  if (!dc) return;
  RECT client;
  GetClientRect(hwnd_, &client);
  // The black fill remains visible if no memory context can be made for the bitmap.
  FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  if (HDC memory = CreateCompatibleDC(dc)) {
    HGDIOBJ old = SelectObject(memory, bitmap_);
    StretchBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, kBitmapWidth, kBitmapHeight, SRCCOPY);
    // The bitmap must be deselected before the context goes, since a bitmap still selected into a
    // context cannot be deleted.
    SelectObject(memory, old);
    DeleteDC(memory);
  }
  EndPaint(hwnd_, &ps);
}

int CBackgroundWnd::StartDisplay(int& keepThread, CDisplayActionThread*) {
  keepThread = 0;
  return 1;
}

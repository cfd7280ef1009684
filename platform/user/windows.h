// Classes and windows of this process: what the shared table does not hold
// (procedures, extra bytes, instance, id, user data).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nt/user.h>

namespace plat::user {

struct ClassRec {
  std::u16string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  std::vector<uint8_t> extra;
  int windowExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH brush = nullptr;
  bool unicode = true;
  int windows = 0;
};

// The state a control or dialog keeps beside its window (controls.h).
struct WindowState {
  virtual ~WindowState() = default;
};

struct WindowRec {
  uint32_t hwnd = 0;
  uint32_t tid = 0;
  uint32_t parent = 0;
  std::shared_ptr<ClassRec> cls;
  WNDPROC proc = nullptr;
  std::vector<uint8_t> extra;
  HINSTANCE instance = nullptr;
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  bool unicode = true;
  bool destroying = false;
  uint64_t serial = 0;  // creation order: the order of siblings
  RECT rect{};          // in the parent's client area (a top-level window's: the screen)
  HFONT font = nullptr;
  HMENU systemMenu = nullptr;
  std::shared_ptr<WindowState> state;
};

// A live window of this process, or null.
std::shared_ptr<WindowRec> LocalWindow(uint32_t hwnd);
// Calls the window's procedure (on the owning thread).
LRESULT CallProc(const std::shared_ptr<WindowRec>& w, UINT message, WPARAM wParam, LPARAM lParam);
// The thread's queue is ending: its windows go without messages.
void ForgetThreadWindows(uint32_t tid);
// Children of a window of this process in creation order.
std::vector<std::shared_ptr<WindowRec>> LocalChildren(uint32_t parent);
// The top-level windows (shown or not) of a thread of this process.
std::vector<std::shared_ptr<WindowRec>> ThreadTopLevels(uint32_t tid);
// The state of a window of this process, when it has one of that kind.
template <typename T>
std::shared_ptr<T> StateOf(HWND h) {
  auto w = LocalWindow(HandleToUlong(h));
  return w ? std::dynamic_pointer_cast<T>(w->state) : nullptr;
}

inline uint32_t Handle32(HWND h) { return HandleToUlong(h); }
inline HWND HwndOf(uint32_t v) { return HandleFrom32<HWND>(v); }

}  // namespace plat::user

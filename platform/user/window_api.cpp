// Window classes and windows.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include <nt/dialog.h>
#include <nt/process.h>
#include <nt/user.h>
#include <plat/text.h>

#include "backend.h"
#include "queue.h"
#include "table.h"
#include "controls.h"
#include "windows.h"

namespace plat::user {
namespace {

// One mutex covers both maps and both counters. It is not recursive, so window procedures must run
// with it released: they can call back into functions here that lock it again.
struct Local {
  std::mutex mu;
  std::map<std::u16string, std::shared_ptr<ClassRec>> classes;  // by upper-case name
  std::map<uint32_t, std::shared_ptr<WindowRec>> windows;
  // Atoms start at 0xC000 and stay within 16 bits, so one can travel in a name pointer and be told
  // from a real string by IS_INTRESOURCE.
  ATOM nextAtom = 0xC000;
  // Raised under the mutex for each window created, so a later window always carries the larger
  // number; LocalChildren sorts by it.
  uint64_t serial = 0;
};

Local& L() {
  static auto* l = new Local();  // windows may still be torn down by thread exits at process end
  return *l;
}

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// Accepts a string or an atom. Strings are looked up by upper-case key, so "Edit" and "EDIT" find
// the same class; atoms need a scan because the map is not keyed by them. The returned shared
// pointer keeps the record alive after the lock is released, even if the class is unregistered
// meanwhile.
std::shared_ptr<ClassRec> FindClass(LPCWSTR name) {
  std::lock_guard<std::mutex> lock(L().mu);
  if (IS_INTRESOURCE(name)) {
    ATOM atom = ATOM(reinterpret_cast<ULONG_PTR>(name));
    for (auto& [key, c] : L().classes)
      if (c->atom == atom) return c;
    return nullptr;
  }
  auto it = L().classes.find(UpperCase(WideView(name)));
  return it == L().classes.end() ? nullptr : it->second;
}

std::u16string NameArg(LPCSTR s) { return s ? AnsiToWide(s) : std::u16string(); }

// An ANSI name argument as the wide form expects it: atoms pass unchanged.
LPCWSTR WideName(LPCSTR s, std::u16string& keep) {
  // A converted name lives in the caller's keep string, which must outlast every use of the
  // returned pointer. Null and atoms are handed back as they are and leave keep untouched.
  if (!s || IS_INTRESOURCE(s)) return reinterpret_cast<LPCWSTR>(s);
  keep = AnsiToWide(s);
  return keep.c_str();
}

// The name comes as its own argument because the ANSI form leaves lpszClassName null in wc.
// Negative extra sizes are refused before they are cast to size_t, and each size may be at most
// 40960 bytes. Returns 0 on failure, with the last error set.
ATOM Register(const WNDCLASSW& wc, std::u16string_view name, bool unicode) {
  if (name.empty() || name.size() > kMaxClassName || wc.cbClsExtra < 0 || wc.cbWndExtra < 0 ||
      wc.cbClsExtra > 40 * 1024 || wc.cbWndExtra > 40 * 1024) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto c = std::make_shared<ClassRec>();
  c->name = std::u16string(name);
  c->style = wc.style;
  c->proc = wc.lpfnWndProc;
  c->extra.assign(size_t(wc.cbClsExtra), 0);
  c->windowExtra = wc.cbWndExtra;
  c->instance = wc.hInstance;
  c->icon = wc.hIcon;
  c->cursor = wc.hCursor;
  c->brush = wc.hbrBackground;
  c->unicode = unicode;
  std::lock_guard<std::mutex> lock(L().mu);
  auto key = UpperCase(name);
  // The duplicate check and the insertion share one lock, so two threads registering the same name
  // cannot both succeed.
  if (L().classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  c->atom = L().nextAtom++;
  // After 0xFFFF the 16-bit counter wraps to 0, a value callers read as failure, so it starts
  // again at 0xC000.
  if (L().nextAtom == 0) L().nextAtom = 0xC000;
  L().classes.emplace(key, c);
  return c->atom;
}

BOOL Unregister(LPCWSTR name) {
  std::lock_guard<std::mutex> lock(L().mu);
  for (auto it = L().classes.begin(); it != L().classes.end(); ++it) {
    const auto& c = it->second;
    bool match = IS_INTRESOURCE(name) ? c->atom == ATOM(reinterpret_cast<ULONG_PTR>(name))
                                      : it->first == UpperCase(WideView(name));
    if (!match) continue;
    // The count is raised by Create and lowered by Unlist and ForgetThreadWindows, so a class can
    // go only once its last window has left the map.
    if (c->windows > 0) return Fail(ERROR_CLASS_HAS_WINDOWS);
    L().classes.erase(it);
    return TRUE;
  }
  return Fail(ERROR_CLASS_DOES_NOT_EXIST);
}

// Tells two failures apart: a handle that is valid but belongs to another process gives
// ERROR_ACCESS_DENIED, an unknown one ERROR_INVALID_WINDOW_HANDLE. With sameThread set, a window
// of another thread of this process is refused too; DestroyWindow asks for that.
std::shared_ptr<WindowRec> OwnWindow(HWND h, bool sameThread) {
  auto w = LocalWindow(Handle32(h));
  if (!w) {
    SetLastError(IsWindow(h) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (sameThread && w->tid != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return w;
}

void Unlist(const std::shared_ptr<WindowRec>& w) {
  table::Remove(w->hwnd);
  std::lock_guard<std::mutex> lock(L().mu);
  // The class count drops only when the entry was really there, so a second call for the same
  // window does not lower it twice.
  if (L().windows.erase(w->hwnd)) --w->cls->windows;
}

// Checks everything that can fail early (class, parent, queue, table handle) before the window is
// listed, then sends WM_NCCREATE and WM_CREATE, and shows the window last. A non-null ansi marks a
// call from CreateWindowExA and carries the caller's own narrow strings.
HWND Create(DWORD exStyle, LPCWSTR className, std::u16string_view title, DWORD style, int x, int y, int cx, int cy,
            HWND parent, HMENU menu, HINSTANCE instance, LPVOID param, const CREATESTRUCTA* ansi) {
  auto cls = FindClass(className);
  // The system classes are registered only when a lookup misses; the lookup is then repeated once.
  if (!cls && RegisterSystemClasses()) cls = FindClass(className);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  if (parent && !IsWindow(parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  auto queue = Queue::Current();
  if (!queue) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  WindowInfo info;
  info.tid = queue->tid();
  info.parent = Handle32(parent);
  info.style = style;
  // The table entry starts hidden even when WS_VISIBLE is asked for. The ShowWindow call at the
  // end therefore sees a change from hidden to shown and sends WM_SHOWWINDOW.
  info.visible = false;
  info.className = cls->name;
  // The table holds at most kMaxTitle units; the creation messages below still carry the whole
  // title.
  info.title = std::u16string(title.substr(0, kMaxTitle));
  const uint32_t handle = table::Add(info);
  if (!handle) {
    SetLastError(ERROR_NO_SYSTEM_RESOURCES);
    return nullptr;
  }
  auto w = std::make_shared<WindowRec>();
  w->hwnd = handle;
  w->tid = info.tid;
  w->parent = info.parent;
  w->cls = cls;
  // The procedure is copied from the class, so replacing it later through GWL_WNDPROC affects this
  // window alone.
  w->proc = cls->proc;
  w->extra.assign(size_t(cls->windowExtra), 0);
  w->instance = instance;
  // The menu argument doubles as the control id of a child: HMENU(100) with WS_CHILD gives id 100.
  // Other windows get id 0.
  w->id = (style & WS_CHILD) ? LONG_PTR(reinterpret_cast<ULONG_PTR>(menu)) : 0;
  w->style = style;
  w->exStyle = exStyle;
  w->unicode = cls->unicode;
  // Defaulted positions become 0, and defaulted or negative sizes become 0 as well. With x = 10
  // and cx = 200 the rectangle runs from left 10 to right 210; with cx = -5 it runs from 10 to 10.
  w->rect = RECT{x == CW_USEDEFAULT ? 0 : x, y == CW_USEDEFAULT ? 0 : y, 0, 0};
  w->rect.right = w->rect.left + (cx == CW_USEDEFAULT || cx < 0 ? 0 : cx);
  w->rect.bottom = w->rect.top + (cy == CW_USEDEFAULT || cy < 0 ? 0 : cy);
  {
    // The window must be in the map before the first message, because its procedure may already
    // look the handle up, for instance through GetWindowLongW or DefWindowProcW.
    std::lock_guard<std::mutex> lock(L().mu);
    w->serial = ++L().serial;
    L().windows.emplace(handle, w);
    ++cls->windows;
  }
  // A string view need not end in a null, but lpszName must, so the title is copied. The copy has
  // to outlive both creation messages.
  std::u16string keepTitle(title);
  // Position and size are the caller's raw values, so a procedure can still see CW_USEDEFAULT here
  // although the rectangle above has replaced it.
  CREATESTRUCTW cs{param, instance, menu, parent, cy, cx, y, x, LONG(style), keepTitle.c_str(), className, exStyle};
  CREATESTRUCTA csa = ansi ? *ansi : CREATESTRUCTA{};
  LPARAM create = w->unicode || !ansi ? reinterpret_cast<LPARAM>(&cs) : reinterpret_cast<LPARAM>(&csa);
  HWND h = HwndOf(handle);
  // A zero result refuses the window before it is fully created: it is only taken off the lists,
  // with no WM_DESTROY or WM_NCDESTROY.
  if (!CallProc(w, WM_NCCREATE, 0, create)) {
    Unlist(w);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (CallProc(w, WM_CREATE, 0, create) == -1) {
    // By now the procedure may have made children or other state, so the window goes the full way
    // through DestroyWindow. The last error is set afterwards, as the destroy handlers may change
    // it.
    DestroyWindow(h);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  return h;
}

// Needs size of at least 1, since size - 1 is cast to an unsigned type. With size 4, "hello" is
// stored as "hel" and a null.
void CopyOut(std::u16string_view s, LPWSTR out, int size) {
  size_t n = std::min(s.size(), size_t(size - 1));
  std::memcpy(out, s.data(), n * sizeof(WCHAR));
  out[n] = 0;
}

// The title of a window for a caller's buffer; false (the buffer emptied
// when it has room) for no window or no room.
template <typename C>
bool Title(HWND window, C* text, int size, std::u16string* title) {
  WindowInfo info;
  if (!table::Get(Handle32(window), &info)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    if (text && size > 0) text[0] = 0;
    return false;
  }
  // Text from KeptText takes precedence over the table's title. GetWindowTextLengthW makes the
  // same choice, so the length and the text agree.
  if (!KeptText(window, title)) *title = std::move(info.title);
  return text && size > 0;
}

// The index is a byte offset and the whole value must fit: with 8 extra bytes, a 4-byte read at 4
// passes (4 + 4 = 8) and one at 5 fails. On failure out is left alone, which is why callers set it
// to zero first. memcpy lets the offset be unaligned.
bool ReadExtra(const std::vector<uint8_t>& extra, int index, void* out, size_t size) {
  if (index < 0 || size_t(index) + size > extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return false;
  }
  std::memcpy(out, extra.data() + index, size);
  return true;
}

bool WriteExtra(std::vector<uint8_t>& extra, int index, const void* in, void* old, size_t size) {
  // Reading the old value also does the bounds check for the write, so nothing is changed when the
  // index is out of range.
  if (!ReadExtra(extra, index, old, size)) return false;
  std::memcpy(extra.data() + index, in, size);
  return true;
}

// The size, 4 or 8, sets how many extra bytes are read. Named GWL_ indexes are answered from the
// record; anything else is taken as an offset into the extra bytes, where an unknown negative
// index fails with ERROR_INVALID_INDEX.
LONG_PTR GetLong(HWND h, int index, size_t size) {
  auto w = OwnWindow(h, false);
  if (!w) return 0;
  if (index == GWL_WNDPROC && size < sizeof(void*)) {  // a procedure does not fit 32 bits
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  switch (index) {
    case GWL_WNDPROC: return LONG_PTR(reinterpret_cast<uintptr_t>(w->proc));
    case GWL_HINSTANCE: return LONG_PTR(reinterpret_cast<uintptr_t>(w->instance));
    case GWL_HWNDPARENT: return LONG_PTR(w->parent);
    case GWL_ID: return w->id;
    case GWL_STYLE: return LONG(w->style);
    case GWL_EXSTYLE: return LONG(w->exStyle);
    case GWL_USERDATA: return w->userData;
  }
  if (size == 8) {
    int64_t v = 0;
    ReadExtra(w->extra, index, &v, 8);
    return LONG_PTR(v);
  }
  int32_t v = 0;
  ReadExtra(w->extra, index, &v, 4);
  return v;
}

// Returns the previous value, so 0 can mean either failure or an old value of 0; the last error
// tells more.
LONG_PTR SetLong(HWND h, int index, LONG_PTR value, size_t size) {
  auto w = OwnWindow(h, false);
  if (!w) return 0;
  if (index == GWL_WNDPROC && size < sizeof(void*)) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  LONG_PTR old = 0;
  switch (index) {
    // The old procedure is returned so that a subclassing caller can keep it and pass messages on
    // with CallWindowProcW.
    case GWL_WNDPROC:
      old = LONG_PTR(reinterpret_cast<uintptr_t>(w->proc));
      w->proc = reinterpret_cast<WNDPROC>(uintptr_t(value));
      return old;
    case GWL_ID: old = w->id; w->id = value; return old;
    case GWL_STYLE: old = LONG(w->style); w->style = DWORD(value); return old;
    case GWL_EXSTYLE: old = LONG(w->exStyle); w->exStyle = DWORD(value); return old;
    case GWL_USERDATA: old = w->userData; w->userData = value; return old;
    // These two can be read through GetLong but not changed here.
    case GWL_HINSTANCE:
    case GWL_HWNDPARENT: SetLastError(ERROR_INVALID_INDEX); return 0;
  }
  if (size == 8) {
    int64_t v = value, prev = 0;
    WriteExtra(w->extra, index, &v, &prev, 8);
    return LONG_PTR(prev);
  }
  int32_t v = int32_t(value), prev = 0;
  WriteExtra(w->extra, index, &v, &prev, 4);
  return prev;
}

}  // namespace

// The shared pointer stays usable after the lock is released, even if the window is destroyed
// meanwhile. A window of another process is not in this map and gives null.
std::shared_ptr<WindowRec> LocalWindow(uint32_t hwnd) {
  std::lock_guard<std::mutex> lock(L().mu);
  auto it = L().windows.find(hwnd);
  return it == L().windows.end() ? nullptr : it->second;
}

// The procedure is read afresh for each message, so a replacement made through SetLong takes
// effect from the next one. Without a procedure the default one of the window's character set
// answers.
LRESULT CallProc(const std::shared_ptr<WindowRec>& w, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND h = HwndOf(w->hwnd);
  if (!w->proc) return w->unicode ? DefWindowProcW(h, message, wParam, lParam) : DefWindowProcA(h, message, wParam, lParam);
  return w->proc(h, message, wParam, lParam);
}

// Returns a snapshot, so callers may send messages or destroy windows while walking it. Windows
// already being destroyed are left out.
std::vector<std::shared_ptr<WindowRec>> LocalChildren(uint32_t parent) {
  std::vector<std::shared_ptr<WindowRec>> out;
  {
    std::lock_guard<std::mutex> lock(L().mu);
    for (auto& [h, c] : L().windows)
      if (c->parent == parent && !c->destroying) out.push_back(c);
  }
  // The map is ordered by handle, not by age. Hit testing in the X11 backend relies on the newest
  // sibling coming last, since it takes that one as lying on top.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->serial < b->serial; });
  return out;
}

std::vector<std::shared_ptr<WindowRec>> ThreadTopLevels(uint32_t tid) {
  std::vector<std::shared_ptr<WindowRec>> out;
  std::lock_guard<std::mutex> lock(L().mu);
  for (auto& [h, w] : L().windows)
    if (w->tid == tid && !(w->style & WS_CHILD) && !w->destroying) out.push_back(w);
  return out;
}

// Lowers the class counts as Unlist does, so that the classes can still be unregistered once the
// thread is gone.
void ForgetThreadWindows(uint32_t tid) {
  table::RemoveThread(tid);
  std::lock_guard<std::mutex> lock(L().mu);
  for (auto it = L().windows.begin(); it != L().windows.end();) {
    if (it->second->tid == tid) {
      // Has to come before the erase, which destroys the map entry the iterator refers to.
      --it->second->cls->windows;
      it = L().windows.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace plat::user

using namespace plat::user;

ATOM WINAPI RegisterClassW(const WNDCLASSW* wc) {
  // A class is stored under its name, so an atom in place of a string is refused.
  if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Register(*wc, plat::WideView(wc->lpszClassName), true);
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
  if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSW w{wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance, wc->hIcon, wc->hCursor,
              wc->hbrBackground, nullptr, nullptr};
  // The converted name is a temporary that lives until the call returns; Register copies it into
  // the record, so the view does not dangle.
  return Register(w, NameArg(wc->lpszClassName), false);
}

BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE) {
  if (!className) return Fail(ERROR_INVALID_PARAMETER);
  return Unregister(className);
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance) {
  std::u16string keep;
  return UnregisterClassW(WideName(className, keep), instance);
}

BOOL WINAPI GetClassInfoW(HINSTANCE, LPCWSTR className, LPWNDCLASSW wc) {
  if (!className || !wc) return Fail(ERROR_INVALID_PARAMETER);
  auto c = FindClass(className);
  // Class names are shared by the whole process here; the instance argument plays no part in the
  // lookup.
  if (!c) return Fail(ERROR_CLASS_DOES_NOT_EXIST);
  *wc = WNDCLASSW{c->style, c->proc, int(c->extra.size()), c->windowExtra, c->instance, c->icon, c->cursor,
                  c->brush, nullptr, className};
  return TRUE;
}

BOOL WINAPI GetClassInfoA(HINSTANCE instance, LPCSTR className, LPWNDCLASSA wc) {
  if (!className || !wc) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string keep;
  WNDCLASSW w;
  // The name in w may point into keep, which ends with this function, so the result is given the
  // caller's own className instead.
  if (!GetClassInfoW(instance, WideName(className, keep), &w)) return FALSE;
  *wc = WNDCLASSA{w.style, w.lpfnWndProc, w.cbClsExtra, w.cbWndExtra, w.hInstance, w.hIcon, w.hCursor,
                  w.hbrBackground, nullptr, className};
  return TRUE;
}

DWORD WINAPI GetClassLongW(HWND window, int index) {
  auto w = OwnWindow(window, false);
  if (!w) return 0;
  // Class extra bytes are shared by all windows of the class, whose threads may differ, so access
  // to them is locked.
  std::lock_guard<std::mutex> lock(L().mu);
  uint32_t v = 0;
  ReadExtra(w->cls->extra, index, &v, 4);
  return v;
}

DWORD WINAPI SetClassLongW(HWND window, int index, LONG value) {
  auto w = OwnWindow(window, false);
  if (!w) return 0;
  std::lock_guard<std::mutex> lock(L().mu);
  uint32_t prev = 0;
  WriteExtra(w->cls->extra, index, &value, &prev, 4);
  return prev;
}

HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  if (!className) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Create(exStyle, className, plat::WideView(windowName), style, x, y, width, height, parent, menu, instance,
                param, nullptr);
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  if (!className) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::u16string keep;
  // Holds the caller's original narrow pointers, so an ANSI window procedure gets its strings
  // without a conversion back.
  CREATESTRUCTA csa{param, instance, menu, parent, height, width, y, x, LONG(style), windowName, className, exStyle};
  return Create(exStyle, WideName(className, keep), NameArg(windowName), style, x, y, width, height, parent, menu,
                instance, param, &csa);
}

// The window hears WM_DESTROY before its children go and WM_NCDESTROY after them. The handle stays
// valid through both, because Unlist comes last, and the local shared pointer keeps the record
// alive to the end.
BOOL WINAPI DestroyWindow(HWND window) {
  auto w = OwnWindow(window, true);
  if (!w) return FALSE;
  // A handler that calls DestroyWindow again on the same window returns here, so the messages are
  // not sent twice.
  if (w->destroying) return TRUE;
  w->destroying = true;
  CallProc(w, WM_DESTROY, 0, 0);
  // Matching is by the parent field alone, so owned pop-ups go along with true children.
  for (auto& c : LocalChildren(w->hwnd)) DestroyWindow(HwndOf(c->hwnd));
  CallProc(w, WM_NCDESTROY, 0, 0);
  WindowGone(w->hwnd);
  if (auto* backend = Backend()) backend->Forget(w->hwnd);
  if (auto q = Queue::CurrentIfAny()) q->DropWindow(w->hwnd);
  Unlist(w);
  return TRUE;
}

// Asks the shared table rather than the local map, so windows of other processes count as well.
BOOL WINAPI IsWindow(HWND window) { return window && table::Get(Handle32(window), nullptr); }

BOOL WINAPI IsWindowVisible(HWND window) {
  WindowInfo info;
  return table::Get(Handle32(window), &info) && info.visible;
}

HWND WINAPI GetParent(HWND window) {
  WindowInfo info;
  if (!table::Get(Handle32(window), &info)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return HwndOf(info.parent);
}

LRESULT WINAPI DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE: DestroyWindow(window); return 0;
    // Create gives up on a zero result, so a procedure that leaves this message to the default
    // must get TRUE.
    case WM_NCCREATE: return TRUE;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_SETTEXT:
      return table::SetTitle(Handle32(window), plat::WideView(reinterpret_cast<LPCWSTR>(lParam)));
    case WM_GETTEXT: {
      if (!lParam || wParam == 0) return 0;
      WindowInfo info;
      if (!table::Get(Handle32(window), &info)) return 0;
      // The count is capped because CopyOut takes an int. It includes the terminator: for "hello"
      // and wParam 4, three units are copied and 3 is returned.
      CopyOut(info.title, reinterpret_cast<LPWSTR>(lParam), int(std::min<WPARAM>(wParam, 0x7FFFFFFF)));
      return LRESULT(std::min<size_t>(info.title.size(), wParam - 1));
    }
    case WM_GETTEXTLENGTH: {
      WindowInfo info;
      return table::Get(Handle32(window), &info) ? LRESULT(info.title.size()) : 0;
    }
    case WM_SETFONT:
      if (auto w = LocalWindow(Handle32(window))) w->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT: {
      auto w = LocalWindow(Handle32(window));
      return w ? reinterpret_cast<LRESULT>(w->font) : 0;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL: {
      // A child hands help, the context menu and the wheel on to its parent.
      auto w = LocalWindow(Handle32(window));
      // Each parent that leaves the message to this default sends it one level further up, until a
      // window without WS_CHILD or without a parent ends the chain.
      if (w && (w->style & WS_CHILD) && w->parent) return SendMessageW(HwndOf(w->parent), message, wParam, lParam);
      return message == WM_HELP ? TRUE : 0;
    }
    case WM_QUERYDRAGICON: {
      auto w = LocalWindow(Handle32(window));
      return w ? reinterpret_cast<LRESULT>(w->cls->icon) : 0;
    }
    case WM_SYSCOMMAND:
      // The low four bits are reserved for the system and must be masked off: 0xF063 & 0xFFF0
      // gives 0xF060, a close.
      switch (wParam & 0xFFF0) {
        // Sent as WM_CLOSE rather than destroying directly, so the window's procedure can ask or
        // refuse.
        case 0xF060: return SendMessageW(window, WM_CLOSE, 0, 0);        // SC_CLOSE
        case 0xF020: ShowWindow(window, SW_MINIMIZE); return 0;          // SC_MINIMIZE
        case 0xF120: ShowWindow(window, SW_RESTORE); return 0;           // SC_RESTORE
      }
      return 0;
    case WM_ERASEBKGND:
    case WM_PAINT:
    case WM_PRINTCLIENT:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return DefaultPaint(window, message, wParam);
  }
  return 0;
}

// Handles the messages whose text must be converted and leaves the others to the wide default.
LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT: {
      const char* s = reinterpret_cast<const char*>(lParam);
      return table::SetTitle(Handle32(window), s ? plat::AnsiToWide(s) : std::u16string());
    }
    case WM_GETTEXT: {
      if (!lParam || wParam == 0) return 0;
      WindowInfo info;
      if (!table::Get(Handle32(window), &info)) return 0;
      // Converted before it is cut, because wParam counts bytes of the narrow text, not UTF-16
      // units.
      std::string a = plat::WideToAnsi(info.title);
      size_t n = std::min(a.size(), size_t(wParam - 1));
      std::memcpy(reinterpret_cast<char*>(lParam), a.data(), n);
      reinterpret_cast<char*>(lParam)[n] = 0;
      return LRESULT(n);
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT WINAPI CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(window, message, wParam, lParam) : 0;
}

HWND WINAPI FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  std::u16string cls;
  // The shared table lists class names, not atoms, so an atom is first turned into its name
  // through this process's own classes.
  if (className && IS_INTRESOURCE(className)) {
    auto c = FindClass(className);
    if (!c) return nullptr;
    cls = c->name;
  } else if (className) {
    cls = plat::WideView(className);
  }
  for (const auto& w : table::List(true)) {
    // A null class or title matches everything; the first window that passes both tests is
    // returned.
    if (className && !plat::EqualNoCase(w.className, cls)) continue;
    if (windowName && !plat::EqualNoCase(w.title, plat::WideView(windowName))) continue;
    return HwndOf(w.handle);
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

HWND WINAPI FindWindowA(LPCSTR className, LPCSTR windowName) {
  std::u16string c, t;
  return FindWindowW(WideName(className, c), windowName ? (t = plat::AnsiToWide(windowName)).c_str() : nullptr);
}

BOOL WINAPI EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return Fail(ERROR_INVALID_PARAMETER);
  for (const auto& w : table::List(true)) {
    if (!table::Get(w.handle, nullptr)) continue;  // gone while earlier ones ran
    // A callback that returns FALSE ends the walk early, yet the function still reports TRUE.
    if (!proc(HwndOf(w.handle), lParam)) break;
  }
  return TRUE;
}

DWORD WINAPI GetWindowThreadProcessId(HWND window, LPDWORD processId) {
  WindowInfo info;
  if (!table::Get(Handle32(window), &info)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (processId) *processId = DWORD(info.pid);
  return info.tid;
}

int WINAPI GetWindowTextW(HWND window, LPWSTR text, int size) {
  std::u16string title;
  if (!Title(window, text, size, &title)) return 0;
  CopyOut(title, text, size);
  return int(std::min(title.size(), size_t(size - 1)));
}

int WINAPI GetWindowTextA(HWND window, LPSTR text, int size) {
  std::u16string title;
  if (!Title(window, text, size, &title)) return 0;
  // The size limit applies to the converted bytes, which may differ in number from the UTF-16
  // units. Title has already made sure that size is at least 1.
  std::string a = plat::WideToAnsi(title);
  size_t n = std::min(a.size(), size_t(size - 1));
  std::memcpy(text, a.data(), n);
  text[n] = 0;
  return int(n);
}

int WINAPI GetWindowTextLengthW(HWND window) {
  WindowInfo info;
  if (!table::Get(Handle32(window), &info)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  std::u16string whole;
  return int(KeptText(window, &whole) ? whole.size() : info.title.size());
}

BOOL WINAPI SetWindowTextW(HWND window, LPCWSTR text) {
  WindowInfo info;
  if (!table::Get(Handle32(window), &info)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  // Windows of this process hear of it, in their own character set; the title of
  // another process's window is set in the table.
  if (auto w = info.pid == ::getpid() ? LocalWindow(info.handle) : nullptr) {
    if (w->unicode) return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
    // The procedure of an ANSI window expects narrow text in WM_SETTEXT. The string must live
    // until SendMessageW returns.
    std::string ansi = plat::WideToAnsi(plat::WideView(text));
    return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(ansi.c_str())) != 0;
  }
  return table::SetTitle(info.handle, plat::WideView(text));
}

BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text) {
  std::u16string t = text ? plat::AnsiToWide(text) : std::u16string();
  return SetWindowTextW(window, t.c_str());
}

// Returns whether the window was visible before, not whether the call worked: showing a hidden
// window gives FALSE. The table is updated first, for windows of other processes too; the style
// bits exist only for local ones.
BOOL WINAPI ShowWindow(HWND window, int command) {
  bool was = false;
  bool visible = command != SW_HIDE;
  if (!table::SetVisible(Handle32(window), visible, &was)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  if (auto w = LocalWindow(Handle32(window))) {
    if (visible)
      w->style |= WS_VISIBLE;
    else
      w->style &= ~DWORD(WS_VISIBLE);
    // Commands not listed, such as SW_SHOW and SW_HIDE, leave the minimized bit as it was.
    switch (command) {
      case SW_MINIMIZE:
      case SW_SHOWMINIMIZED:
      case SW_SHOWMINNOACTIVE:
      case SW_FORCEMINIMIZE: w->style |= WS_MINIMIZE; break;
      case SW_SHOWNORMAL:
      case SW_RESTORE:
      case SW_SHOWMAXIMIZED: w->style &= ~DWORD(WS_MINIMIZE); break;
    }
  }
  // Sent only on a real change, so showing a window that is already visible sends nothing.
  if (was != visible) SendMessageW(window, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
  return was ? TRUE : FALSE;
}

// Only checks the handle; no painting is started from here.
BOOL WINAPI UpdateWindow(HWND window) { return IsWindow(window) ? TRUE : Fail(ERROR_INVALID_WINDOW_HANDLE); }

WORD WINAPI GetWindowWord(HWND window, int index) {
  auto w = OwnWindow(window, false);
  uint16_t v = 0;
  // An index out of range leaves v at 0, so a failed read returns 0.
  if (w) ReadExtra(w->extra, index, &v, 2);
  return v;
}

WORD WINAPI SetWindowWord(HWND window, int index, WORD value) {
  auto w = OwnWindow(window, false);
  uint16_t prev = 0;
  if (w) WriteExtra(w->extra, index, &value, &prev, 2);
  return prev;
}

// The 4-byte forms cannot carry a 64-bit procedure pointer, so GetLong and SetLong refuse
// GWL_WNDPROC for them on such builds.
LONG WINAPI GetWindowLongW(HWND window, int index) { return LONG(GetLong(window, index, 4)); }
LONG WINAPI SetWindowLongW(HWND window, int index, LONG value) { return LONG(SetLong(window, index, value, 4)); }
LONG WINAPI GetWindowLongA(HWND window, int index) { return LONG(GetLong(window, index, 4)); }
LONG WINAPI SetWindowLongA(HWND window, int index, LONG value) { return LONG(SetLong(window, index, value, 4)); }
// Here an offset covers 8 bytes: index 4 needs at least 12 extra bytes.
LONG_PTR WINAPI GetWindowLongPtrW(HWND window, int index) { return GetLong(window, index, 8); }
LONG_PTR WINAPI SetWindowLongPtrW(HWND window, int index, LONG_PTR value) { return SetLong(window, index, value, 8); }

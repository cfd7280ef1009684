// Real windows on an X display. Each thread that owns windows opens its own
// connection when it first has one to show, so the events of its windows
// arrive on its own socket and are served from its own message loop; Xlib
// is put in its thread-safe mode before the first connection opens.
//
// Text comes through the connection's input method, so every keysym (and
// a compose sequence) reaches an edit as the characters it stands for. A
// combo box's drop-down is a list box of the layer, shown as a window of
// its own below the combo for as long as it is open. The wheel (buttons 4
// and 5) turns over the control under the pointer.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nt/dialog.h>
#include <nt/process.h>
#include <nt/user.h>
#include <plat/text.h>
#include <plat/ui.h>

#include "../gdi/objects.h"
#include "backend.h"
#include "controls.h"
#include "windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace plat::user {
namespace {

struct ImageDeleter {
  void operator()(XImage* image) const { XDestroyImage(image); }
};

// What the display shows of one top-level window.
struct Shown {
  ::Window xid = 0;
  RECT rect{};
  std::u16string title;
  std::vector<uint8_t> rgba;
  int width = 0, height = 0;
  Pixmap pixmap = 0;
  int pixmapWidth = 0, pixmapHeight = 0;
  XIC ic = nullptr;        // the input method's context; null: keysyms are read directly
  HWND pressed = nullptr;  // the control under the pointer's last press
  HWND held = nullptr;     // the control the pressed button holds (a thumb follows the pointer)
};

// The most items a drop-down shows at once.
constexpr int kDropDownItems = 30;

// An open drop-down: the combo box it belongs to and the list box that
// shows the combo's items, placed on the display below the combo.
struct DropDown {
  HWND combo = nullptr;
  HWND list = nullptr;
  int x = 0, y = 0;
};

// One colour channel of a true-colour visual.
struct Channel {
  int shift = 0;
  unsigned long max = 0;
  static Channel Of(unsigned long mask) {
    Channel c;
    if (!mask) return c;
    while (!(mask & 1)) mask >>= 1, ++c.shift;
    c.max = mask;
    return c;
  }
  unsigned long Put(uint8_t v) const { return ((v * max + 127) / 255) << shift; }
};

int QuietErrors(Display*, XErrorEvent*) { return 0; }  // a window gone at the server is no fault of ours
int QuietIoErrors(Display*) { return 0; }

class Connection {
 public:
  static Connection* Open() {
    static std::once_flag threads;
    std::call_once(threads, [] {
      XInitThreads();
      XSetErrorHandler(&QuietErrors);
      XSetIOErrorHandler(&QuietIoErrors);
    });
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return nullptr;
    Visual* visual = DefaultVisual(dpy, DefaultScreen(dpy));
    if (visual->c_class != TrueColor) {  // colour maps are not worth the trouble for a picture
      XCloseDisplay(dpy);
      return nullptr;
    }
    return new Connection(dpy, visual);
  }

  ~Connection() {
    if (lost_) return;  // Xlib may not touch a lost connection again
    for (auto& [h, s] : shown_) Unshow(s);
    shown_.clear();
    if (im_) XCloseIM(im_);
    XCloseDisplay(dpy_);
  }

  bool lost() const { return lost_; }
  int fd() const { return lost_ ? -1 : ConnectionNumber(dpy_); }

  bool Refresh();
  void Serve();
  void Forget(uint32_t hwnd);

 private:
  Connection(Display* dpy, Visual* visual)
      : dpy_(dpy), visual_(visual), red_(Channel::Of(visual->red_mask)),
        green_(Channel::Of(visual->green_mask)), blue_(Channel::Of(visual->blue_mask)) {
    protocols_ = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    deleteWindow_ = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
    netWmName_ = XInternAtom(dpy_, "_NET_WM_NAME", False);
    utf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
    netWmPid_ = XInternAtom(dpy_, "_NET_WM_PID", False);
    XSetIOErrorExitHandler(dpy_, &Connection::Lost, this);
    im_ = XOpenIM(dpy_, nullptr, nullptr, nullptr);
  }

  static void Lost(Display*, void* self) { static_cast<Connection*>(self)->lost_ = true; }

  void Show(uint32_t hwnd, const std::shared_ptr<WindowRec>& w);
  void SetTitle(Shown& s, const std::u16string& title);
  void Blit(Shown& s);
  void Unshow(Shown& s) {
    if (s.ic) XDestroyIC(s.ic);
    XDestroyWindow(dpy_, s.xid);
    if (s.pixmap) XFreePixmap(dpy_, s.pixmap);
  }
  void Identify(::Window xid);
  // True when the event became input that is served before the next one.
  bool Handle(XEvent& e);
  bool Key(HWND top, Shown& s, XKeyEvent& e);
  std::u16string Typed(Shown& s, XKeyEvent& e, KeySym* sym);
  void Press(uint32_t hwnd, Shown& s, POINT at);
  void OpenDropDown(Shown& top, HWND combo);
  void CloseDropDown();
  void ChooseFromDropDown(int item);
  bool DropDownKey(KeySym sym);

  Display* const dpy_;
  Visual* const visual_;
  const Channel red_, green_, blue_;
  Atom protocols_ = 0, deleteWindow_ = 0, netWmName_ = 0, utf8_ = 0, netWmPid_ = 0;
  XIM im_ = nullptr;
  bool lost_ = false;
  std::map<uint32_t, Shown> shown_;
  DropDown drop_;
};

thread_local std::unique_ptr<Connection> tConnection;
thread_local bool tUnreachable = false;

std::u16string TitleOf(HWND h) {
  std::u16string t(size_t(GetWindowTextLengthW(h)) + 1, u'\0');
  t.resize(size_t(std::max(GetWindowTextW(h, reinterpret_cast<LPWSTR>(t.data()), int(t.size())), 0)));
  return t;
}

// A point of the screen in a window's client coordinates.
POINT ClientPoint(HWND h, POINT screen) {
  RECT r{};
  GetWindowRect(h, &r);
  return POINT{screen.x - r.left, screen.y - r.top};
}

// What the keysym of a key types when the input method gives no text: the
// keysyms of Unicode characters carry the code point.
std::u16string TextOfKeysym(KeySym sym) {
  if ((sym & 0xFF000000) != 0x01000000) return {};
  const uint32_t c = uint32_t(sym & 0x00FFFFFF);
  if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return {};
  if (c < 0x10000) return std::u16string(1, char16_t(c));
  return {char16_t(0xD800 + ((c - 0x10000) >> 10)), char16_t(0xDC00 + ((c - 0x10000) & 0x3FF))};
}

// The deepest visible window of the tree under a point of the screen; the
// later of overlapping siblings lies on top, as it is painted last.
HWND WindowAt(uint32_t parent, POINT p) {
  for (auto it = LocalChildren(parent); !it.empty(); it.pop_back()) {
    const auto& c = it.back();
    if (!(c->style & WS_VISIBLE) || !(c->style & WS_CHILD)) continue;
    RECT r;
    if (GetWindowRect(HwndOf(c->hwnd), &r) && p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) {
      HWND deeper = WindowAt(c->hwnd, p);
      return deeper ? deeper : HwndOf(c->hwnd);
    }
  }
  return nullptr;
}

void Connection::SetTitle(Shown& s, const std::u16string& title) {
  s.title = title;
  std::string latin1, utf8 = plat::ToUtf8(title);
  for (char16_t c : title) latin1 += c < 0x100 ? char(c) : '?';
  XStoreName(dpy_, s.xid, latin1.c_str());
  XChangeProperty(dpy_, s.xid, netWmName_, utf8_, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), int(utf8.size()));
}

// The picture becomes the window's background, so the server itself paints
// every exposed part and a newly mapped window shows it at once.
void Connection::Blit(Shown& s) {
  const int screen = DefaultScreen(dpy_);
  const int depth = DefaultDepth(dpy_, screen);
  XImage* image = XCreateImage(dpy_, visual_, unsigned(depth), ZPixmap, 0, nullptr, unsigned(s.width),
                               unsigned(s.height), 32, 0);
  if (!image) return;
  std::unique_ptr<XImage, ImageDeleter> keep(image);
  image->data = static_cast<char*>(std::calloc(size_t(image->bytes_per_line), size_t(s.height)));
  if (!image->data) return;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const uint8_t* px = &s.rgba[(size_t(y) * size_t(s.width) + size_t(x)) * 4];
      XPutPixel(image, x, y, red_.Put(px[0]) | green_.Put(px[1]) | blue_.Put(px[2]));
    }
  if (s.pixmap && (s.pixmapWidth != s.width || s.pixmapHeight != s.height)) {
    XFreePixmap(dpy_, s.pixmap);
    s.pixmap = 0;
  }
  if (!s.pixmap) {
    s.pixmap = XCreatePixmap(dpy_, s.xid, unsigned(s.width), unsigned(s.height), unsigned(depth));
    s.pixmapWidth = s.width, s.pixmapHeight = s.height;
  }
  XPutImage(dpy_, s.pixmap, DefaultGC(dpy_, screen), image, 0, 0, 0, 0, unsigned(s.width), unsigned(s.height));
  XSetWindowBackgroundPixmap(dpy_, s.xid, s.pixmap);
  XClearWindow(dpy_, s.xid);
}

// Who the window belongs to, for a window manager and tools on the display.
void Connection::Identify(::Window xid) {
  const unsigned long pid = static_cast<unsigned long>(::getpid());
  XChangeProperty(dpy_, xid, netWmPid_, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid),
                  1);
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0) {
    char* list[] = {host};
    XTextProperty machine{};
    if (XStringListToTextProperty(list, 1, &machine)) {
      XSetWMClientMachine(dpy_, xid, &machine);
      XFree(machine.value);
    }
  }
}

void Connection::Show(uint32_t hwnd, const std::shared_ptr<WindowRec>& w) {
  HWND h = HwndOf(hwnd);
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  if (!plat::ui::Picture(h, &width, &height, &rgba)) return;
  // A drop-down stands below its combo wherever the display put the combo's window.
  const bool dropDown = h == drop_.list;
  const POINT place = dropDown ? POINT{drop_.x, drop_.y} : POINT{w->rect.left, w->rect.top};
  auto [it, fresh] = shown_.try_emplace(hwnd);
  Shown& s = it->second;
  const bool resized = s.width != width || s.height != height;
  if (fresh) {
    s.rect = w->rect;
    s.width = width, s.height = height;
    const int screen = DefaultScreen(dpy_);
    s.xid = XCreateSimpleWindow(dpy_, RootWindow(dpy_, screen), place.x, place.y, unsigned(width), unsigned(height),
                                0, BlackPixel(dpy_, screen), WhitePixel(dpy_, screen));
    if (dropDown) {
      XSetWindowAttributes a{};
      a.override_redirect = True;  // a window manager neither frames nor moves it
      XChangeWindowAttributes(dpy_, s.xid, CWOverrideRedirect, &a);
    }
    long mask = ButtonPressMask | ButtonReleaseMask | (dropDown ? PointerMotionMask : ButtonMotionMask) |
                KeyPressMask | StructureNotifyMask | FocusChangeMask;
    if (im_ && !dropDown) {
      s.ic = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, s.xid,
                       XNFocusWindow, s.xid, nullptr);
      unsigned long filter = 0;
      if (s.ic && !XGetICValues(s.ic, XNFilterEvents, &filter, nullptr)) mask |= long(filter);
    }
    XSelectInput(dpy_, s.xid, mask);
    XSetWMProtocols(dpy_, s.xid, &deleteWindow_, 1);
    Identify(s.xid);
  } else if (resized || s.rect.left != w->rect.left || s.rect.top != w->rect.top) {
    s.rect = w->rect;
    s.width = width, s.height = height;
    XMoveResizeWindow(dpy_, s.xid, place.x, place.y, unsigned(width), unsigned(height));
  }
  if (fresh || resized) {
    // The layer decides a window's size; the window manager should not.
    XSizeHints hints{};
    hints.flags = PPosition | PMinSize | PMaxSize;
    hints.x = place.x, hints.y = place.y;
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    XSetWMNormalHints(dpy_, s.xid, &hints);
  }
  if (std::u16string title = TitleOf(h); fresh || title != s.title) SetTitle(s, title);
  if (fresh || rgba != s.rgba) {
    s.rgba = std::move(rgba);
    Blit(s);
  }
  if (fresh) {
    XMapRaised(dpy_, s.xid);
    // Every press goes to the drop-down while it is open: one outside closes it.
    if (dropDown)
      XGrabPointer(dpy_, s.xid, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                   GrabModeAsync, None, None, CurrentTime);
  }
}

bool Connection::Refresh() {
  // A drop-down goes with its combo: hidden, disabled or destroyed.
  if (drop_.list && (!IsWindow(drop_.combo) || !plat::ui::TakesInput(drop_.combo))) CloseDropDown();
  std::map<uint32_t, std::shared_ptr<WindowRec>> visible;
  for (auto& w : ThreadTopLevels(GetCurrentThreadId()))
    if (w->style & WS_VISIBLE) visible.emplace(w->hwnd, w);
  for (auto it = shown_.begin(); it != shown_.end();) {
    if (visible.count(it->first)) {
      ++it;
      continue;
    }
    Unshow(it->second);
    it = shown_.erase(it);
  }
  for (auto& [hwnd, w] : visible) Show(hwnd, w);
  XFlush(dpy_);
  return !lost_ && XQLength(dpy_) > 0;
}

void Connection::Forget(uint32_t hwnd) {
  auto it = shown_.find(hwnd);
  if (it == shown_.end()) return;
  Unshow(it->second);
  shown_.erase(it);
  XFlush(dpy_);
}

void Connection::Serve() {
  while (!lost_ && XPending(dpy_) > 0) {
    XEvent e;
    XNextEvent(dpy_, &e);
    if (XFilterEvent(&e, None)) continue;  // the input method's own (a compose sequence under way)
    // A key's message is served before the next event, so that it meets
    // the modifier state it was pressed in; the loop comes back for the rest.
    if (Handle(e)) return;  // Handle may run a nested loop that serves the events after this one
  }
}

std::u16string Connection::Typed(Shown& s, XKeyEvent& e, KeySym* sym) {
  char text[64];
  *sym = NoSymbol;
  std::u16string typed;
  if (s.ic) {
    Status status = 0;
    const int n = Xutf8LookupString(s.ic, &e, text, int(sizeof text), sym, &status);
    if (status == XLookupChars) *sym = NoSymbol;
    if ((status == XLookupChars || status == XLookupBoth) && n > 0) typed = plat::ToUtf16(std::string_view(text, size_t(n)));
  } else {
    const int n = XLookupString(&e, text, int(sizeof text), sym, nullptr);
    for (int i = 0; i < n; ++i) typed += char16_t(uint8_t(text[i]));  // Latin-1
    if (typed.empty()) typed = TextOfKeysym(*sym);
  }
  std::u16string printable;
  for (char16_t c : typed)
    if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) printable += c;
  return printable;
}

// The up-down control whose buddy the edit is, when it answers the arrow keys.
HWND ArrowsOf(HWND edit) {
  for (const auto& c : LocalChildren(HandleToUlong(GetParent(edit)))) {
    HWND h = HwndOf(c->hwnd);
    if (IsClass(h, UpDownProc) && (c->style & UDS_ARROWKEYS) &&
        reinterpret_cast<HWND>(SendMessageW(h, UDM_GETBUDDY, 0, 0)) == edit)
      return h;
  }
  return nullptr;
}

// A list's selection moves by one line; a slider's thumb by one position.
void StepSelection(HWND h, int by) {
  const bool combo = IsClass(h, ComboBoxProc);
  const int count = int(SendMessageW(h, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
  const int at = int(SendMessageW(h, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0));
  if (count > 0) plat::ui::Select(h, std::clamp(at < 0 ? 0 : at + by, 0, count - 1));
}

// The virtual key of a key that moves through a list or text; 0 for others.
UINT MovingKey(KeySym sym) {
  switch (sym) {
    case XK_Up:
    case XK_KP_Up: return VK_UP;
    case XK_Down:
    case XK_KP_Down: return VK_DOWN;
    case XK_Left:
    case XK_KP_Left: return VK_LEFT;
    case XK_Right:
    case XK_KP_Right: return VK_RIGHT;
    case XK_Page_Up:
    case XK_KP_Page_Up: return VK_PRIOR;
    case XK_Page_Down:
    case XK_KP_Page_Down: return VK_NEXT;
    case XK_Home:
    case XK_KP_Home: return VK_HOME;
    case XK_End:
    case XK_KP_End: return VK_END;
  }
  return 0;
}

bool Connection::Key(HWND top, Shown& s, XKeyEvent& e) {
  KeySym sym = NoSymbol;
  const std::u16string typed = Typed(s, e, &sym);
  const plat::ui::HeldKeys held{(e.state & ShiftMask) != 0, (e.state & ControlMask) != 0};
  SetModifierKeys(held.shift, held.control);
  if (drop_.list && DropDownKey(sym)) return false;
  HWND focus = GetFocus();
  if (focus && focus != top && !IsChild(top, focus)) focus = nullptr;
  switch (sym) {
    case XK_Tab:
    case XK_ISO_Left_Tab: return plat::ui::PressKey(top, VK_TAB, held);
    case XK_Return:
    case XK_KP_Enter: return plat::ui::PressKey(top, VK_RETURN, held);
    case XK_Escape: return plat::ui::PressKey(top, VK_ESCAPE, held);
    // Page keys matter to a dialog only with Control: a sheet's pages.
    case XK_Page_Up:
    case XK_KP_Page_Up:
      if (held.control) return plat::ui::PressKey(top, VK_PRIOR, held);
      break;
    case XK_Page_Down:
    case XK_KP_Page_Down:
      if (held.control) return plat::ui::PressKey(top, VK_NEXT, held);
      break;
    case XK_F1: plat::ui::PressHelp(top); return false;
  }
  if (!focus) return false;
  if (IsClass(focus, ButtonProc)) {
    if (sym == XK_space) plat::ui::Click(focus);
    return false;
  }
  const int back = sym == XK_Up || sym == XK_Left ? -1 : 0, on = sym == XK_Down || sym == XK_Right ? 1 : 0;
  // A list box and a multi-line edit hear the keys that move through them.
  const UINT move = MovingKey(sym);
  if (IsClass(focus, ListBoxProc)) return move && plat::ui::PressKey(top, move, held);
  if (IsClass(focus, ComboBoxProc)) {
    if (back || on) StepSelection(focus, back + on);
    return false;
  }
  if (IsClass(focus, TrackBarProc)) {
    int low = 0, high = 0, pos = 0;
    if ((back || on) && RangeOf(focus, &low, &high, &pos)) plat::ui::Slide(focus, pos + back + on);
    return false;
  }
  if (!IsClass(focus, EditProc)) return false;
  if (HWND arrows = sym == XK_Up || sym == XK_Down ? ArrowsOf(focus) : nullptr) {
    plat::ui::Step(arrows, sym == XK_Up ? 1 : -1);
    return false;
  }
  if (move && (GetWindowLongW(focus, GWL_STYLE) & ES_MULTILINE)) return plat::ui::PressKey(top, move, held);
  // Typing goes to the end of the text: the edit model keeps no caret.
  std::u16string t = TitleOf(focus);
  if (sym == XK_BackSpace) {
    if (t.empty()) return false;
    const bool pair = t.size() >= 2 && t.back() >= 0xDC00 && t.back() < 0xE000 && t[t.size() - 2] >= 0xD800 &&
                      t[t.size() - 2] < 0xDC00;
    t.resize(t.size() - (pair ? 2 : 1));
  } else {
    if (typed.empty()) return false;
    t += typed;
  }
  plat::ui::SetText(focus, t);
  return false;
}

void Connection::OpenDropDown(Shown& top, HWND combo) {
  RECT c{}, t{};
  GetWindowRect(combo, &c);
  HWND owner = combo;
  while (GetWindowLongW(owner, GWL_STYLE) & WS_CHILD) owner = GetParent(owner);
  GetWindowRect(owner, &t);
  const int count = int(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  HWND list = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"LISTBOX", u"", WS_POPUP | WS_VSCROLL, c.left,
                              c.bottom, c.right - c.left, 1, owner, nullptr, nullptr, nullptr);
  if (!list) return;
  SendMessageW(list, WM_SETFONT, WPARAM(SendMessageW(combo, WM_GETFONT, 0, 0)), FALSE);
  std::vector<char16_t> text;
  for (int i = 0; i < count; ++i) {
    text.assign(size_t(std::max<LRESULT>(SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(i), 0), 0)) + 1, u'\0');
    SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text.data()));
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.data()));
  }
  // As many items show as a drop-down usually holds, as far as the screen
  // goes; the rest scroll into view.
  const int screenHeight = DisplayHeight(dpy_, DefaultScreen(dpy_));
  const int height = std::min(std::clamp(count, 1, kDropDownItems) * plat::gdi::ListLineHeight(list) + 4, screenHeight);
  MoveWindow(list, c.left, c.bottom, c.right - c.left, height, FALSE);
  SendMessageW(list, LB_SETCURSEL, WPARAM(SendMessageW(combo, CB_GETCURSEL, 0, 0)), 0);
  // Below the combo as the display shows its window, above it when the screen ends first.
  int x = 0, y = 0;
  ::Window child = 0;
  XTranslateCoordinates(dpy_, top.xid, RootWindow(dpy_, DefaultScreen(dpy_)), c.left - t.left, c.bottom - t.top, &x,
                        &y, &child);
  if (y + height > screenHeight) y = std::max(y - (c.bottom - c.top) - height, 0);
  drop_ = DropDown{combo, list, x, y};
  ShowWindow(list, SW_SHOWNA);
}

void Connection::CloseDropDown() {
  HWND list = std::exchange(drop_, DropDown{}).list;
  if (!list) return;
  XUngrabPointer(dpy_, CurrentTime);
  DestroyWindow(list);
}

void Connection::ChooseFromDropDown(int item) {
  HWND combo = drop_.combo;
  CloseDropDown();
  if (item >= 0 && IsWindow(combo)) plat::ui::Select(combo, item);
}

// Keys while a drop-down is open move its highlight, choose or close it.
bool Connection::DropDownKey(KeySym sym) {
  const int count = int(SendMessageW(drop_.list, LB_GETCOUNT, 0, 0));
  const int at = int(SendMessageW(drop_.list, LB_GETCURSEL, 0, 0));
  switch (sym) {
    case XK_Up:
    case XK_Down:
      if (count > 0)
        SendMessageW(drop_.list, LB_SETCURSEL, WPARAM(std::clamp(at < 0 ? 0 : at + (sym == XK_Up ? -1 : 1), 0, count - 1)),
                     0);
      return true;
    case XK_Return:
    case XK_KP_Enter: ChooseFromDropDown(at); return true;
    case XK_Escape:
    case XK_Tab:
    case XK_ISO_Left_Tab: CloseDropDown(); return sym != XK_Tab && sym != XK_ISO_Left_Tab;
  }
  return false;
}

// A press of the first button: the focus goes to the control under it, and
// lists, combo boxes, sliders and up-down controls act at once.
void Connection::Press(uint32_t hwnd, Shown& s, POINT at) {
  // Keys follow the pointer's window, as the layer's focus follows it.
  XSetInputFocus(dpy_, s.xid, RevertToParent, CurrentTime);
  HWND target = WindowAt(hwnd, at);
  s.pressed = target;
  if (!target || !plat::ui::TakesInput(target)) return;
  if (IsClass(target, ComboBoxProc)) {
    SetFocus(target);
    OpenDropDown(s, target);
    return;
  }
  s.held = target;
  plat::ui::PressAt(target, ClientPoint(target, at));
}

// The notches of a wheel button: 4 turns away from the user, 5 towards.
int WheelNotches(unsigned button) { return button == Button4 ? 1 : button == Button5 ? -1 : 0; }

bool Connection::Handle(XEvent& e) {
  uint32_t hwnd = 0;
  for (auto& [h, s] : shown_)
    if (s.xid == e.xany.window) hwnd = h;
  if (!hwnd) {
    if (e.type == MappingNotify) XRefreshKeyboardMapping(&e.xmapping);
    return false;
  }
  HWND top = HwndOf(hwnd);
  Shown& s = shown_[hwnd];
  const bool pointer = e.type == ButtonPress || e.type == ButtonRelease || e.type == MotionNotify;
  const int ex = e.type == MotionNotify ? e.xmotion.x : e.xbutton.x, ey = e.type == MotionNotify ? e.xmotion.y : e.xbutton.y;
  const POINT at{s.rect.left + (pointer ? ex : 0), s.rect.top + (pointer ? ey : 0)};
  const bool inside = pointer && ex >= 0 && ey >= 0 && ex < s.width && ey < s.height;
  const int wheel = e.type == ButtonPress ? WheelNotches(e.xbutton.button) : 0;
  if (drop_.list && top == drop_.list) {
    // The grab reports here what happens outside this process's windows too.
    const POINT client = ClientPoint(top, at);
    if (wheel) {
      if (inside) plat::ui::Wheel(top, wheel);
      return false;
    }
    if (e.type != MotionNotify && e.xbutton.button != Button1) return false;
    // Its scroll bar scrolls it and keeps it open.
    if (e.type == ButtonPress && inside && plat::gdi::ScrollCodeAt(top, client, nullptr) >= 0) {
      s.held = top;
      PressControl(top, client);
      return false;
    }
    if (s.held == top) {
      if (e.type == MotionNotify) {
        DragControl(top, client);
      } else if (e.type == ButtonRelease) {
        LetGoControl(top);
        s.held = nullptr;
      }
      return false;
    }
    const int item = inside ? plat::gdi::ListItemAt(top, client) : -1;
    if (e.type == MotionNotify && item >= 0) SendMessageW(top, LB_SETCURSEL, WPARAM(item), 0);
    else if (e.type == ButtonRelease && item >= 0) ChooseFromDropDown(item);
    else if (e.type == ButtonPress && !inside) CloseDropDown();
    return false;
  }
  if (drop_.list && pointer && e.type != MotionNotify && e.xbutton.button != Button1) return false;
  if (drop_.list && e.type == ButtonPress) {
    CloseDropDown();  // a press anywhere else closes it, and does nothing more
    s.pressed = nullptr;
    return false;
  }
  switch (e.type) {
    case ButtonPress:
      if (e.xbutton.button == Button1) Press(hwnd, s, at);
      if (wheel) {
        HWND under = WindowAt(hwnd, at);
        plat::ui::Wheel(under ? under : top, wheel);
      }
      break;
    case MotionNotify:
      if (s.held && IsWindow(s.held)) plat::ui::DragTo(s.held, ClientPoint(s.held, at));
      break;
    case ButtonRelease: {
      if (e.xbutton.button != Button1) break;
      if (HWND held = std::exchange(s.held, nullptr); held && IsWindow(held)) plat::ui::LetGo(held);
      HWND target = WindowAt(hwnd, at);
      // A button clicks when the pointer is let go over the control it was pressed on.
      if (target && target == std::exchange(s.pressed, nullptr)) plat::ui::Click(target);
      break;
    }
    case KeyPress: return Key(top, s, e.xkey);
    case FocusIn:
      if (s.ic) XSetICFocus(s.ic);
      break;
    case FocusOut:
      if (s.ic) XUnsetICFocus(s.ic);
      break;
    case ClientMessage:
      if (e.xclient.message_type == protocols_ && Atom(e.xclient.data.l[0]) == deleteWindow_)
        plat::ui::ChooseSystemMenu(top, SC_CLOSE);
      break;
  }
  return false;
}

class X11 final : public WindowBackend {
 public:
  void Serve() override {
    SetModifierKeys(false, false);  // the last key's message has been served
    if (tConnection) tConnection->Serve();
    Drop();
  }
  bool Refresh() override {
    if (!tConnection && !tUnreachable) {
      bool any = false;
      for (auto& w : ThreadTopLevels(GetCurrentThreadId())) any = any || (w->style & WS_VISIBLE);
      if (!any) return false;  // a thread with nothing to show needs no connection
      tConnection.reset(Connection::Open());
      tUnreachable = !tConnection;
    }
    bool pending = tConnection && tConnection->Refresh();
    Drop();
    return pending;
  }
  int Descriptor() override { return tConnection ? tConnection->fd() : -1; }
  void Forget(uint32_t hwnd) override {
    if (tConnection && !tConnection->lost()) tConnection->Forget(hwnd);
  }

 private:
  // A lost display leaves this thread headless.
  static void Drop() {
    if (tConnection && tConnection->lost()) {
      tConnection.reset();
      tUnreachable = true;
    }
  }
};

}  // namespace

WindowBackend* X11Backend() {
  static X11 backend;
  return &backend;
}

}  // namespace plat::user

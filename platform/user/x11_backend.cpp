// Real windows on an X display. Each thread that owns windows opens its own
// connection when it first has one to show, so the events of its windows
// arrive on its own socket and are served from its own message loop; Xlib
// is put in its thread-safe mode before the first connection opens.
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

#include "backend.h"
#include "controls.h"
#include "windows.h"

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
  HWND pressed = nullptr;  // the control under the pointer's last press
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
    XSetIOErrorExitHandler(dpy_, &Connection::Lost, this);
  }

  static void Lost(Display*, void* self) { static_cast<Connection*>(self)->lost_ = true; }

  void Show(uint32_t hwnd, const std::shared_ptr<WindowRec>& w);
  void SetTitle(Shown& s, const std::u16string& title);
  void Blit(Shown& s);
  void Unshow(Shown& s) {
    XDestroyWindow(dpy_, s.xid);
    if (s.pixmap) XFreePixmap(dpy_, s.pixmap);
  }
  void Handle(XEvent& e);
  void Key(HWND top, XKeyEvent& e);

  Display* const dpy_;
  Visual* const visual_;
  const Channel red_, green_, blue_;
  Atom protocols_ = 0, deleteWindow_ = 0, netWmName_ = 0, utf8_ = 0;
  bool lost_ = false;
  std::map<uint32_t, Shown> shown_;
};

thread_local std::unique_ptr<Connection> tConnection;
thread_local bool tUnreachable = false;

std::u16string TitleOf(HWND h) {
  std::u16string t(size_t(GetWindowTextLengthW(h)) + 1, u'\0');
  t.resize(size_t(std::max(GetWindowTextW(h, reinterpret_cast<LPWSTR>(t.data()), int(t.size())), 0)));
  return t;
}

bool IsClass(HWND h, WNDPROC proc) {
  auto w = LocalWindow(HandleToUlong(h));
  return w && w->cls->proc == proc;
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

void Connection::Show(uint32_t hwnd, const std::shared_ptr<WindowRec>& w) {
  HWND h = HwndOf(hwnd);
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  if (!plat::ui::Picture(h, &width, &height, &rgba)) return;
  auto [it, fresh] = shown_.try_emplace(hwnd);
  Shown& s = it->second;
  const bool resized = s.width != width || s.height != height;
  if (fresh) {
    s.rect = w->rect;
    s.width = width, s.height = height;
    const int screen = DefaultScreen(dpy_);
    s.xid = XCreateSimpleWindow(dpy_, RootWindow(dpy_, screen), w->rect.left, w->rect.top, unsigned(width),
                                unsigned(height), 0, BlackPixel(dpy_, screen), WhitePixel(dpy_, screen));
    XSelectInput(dpy_, s.xid, ButtonPressMask | ButtonReleaseMask | KeyPressMask | StructureNotifyMask);
    XSetWMProtocols(dpy_, s.xid, &deleteWindow_, 1);
  } else if (resized || s.rect.left != w->rect.left || s.rect.top != w->rect.top) {
    s.rect = w->rect;
    s.width = width, s.height = height;
    XMoveResizeWindow(dpy_, s.xid, w->rect.left, w->rect.top, unsigned(width), unsigned(height));
  }
  if (fresh || resized) {
    // The layer decides a window's size; the window manager should not.
    XSizeHints hints{};
    hints.flags = PPosition | PMinSize | PMaxSize;
    hints.x = w->rect.left, hints.y = w->rect.top;
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    XSetWMNormalHints(dpy_, s.xid, &hints);
  }
  if (std::u16string title = TitleOf(h); fresh || title != s.title) SetTitle(s, title);
  if (fresh || rgba != s.rgba) {
    s.rgba = std::move(rgba);
    Blit(s);
  }
  if (fresh) XMapRaised(dpy_, s.xid);
}

bool Connection::Refresh() {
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
    Handle(e);  // may run a nested loop that serves the events after this one
  }
}

void Connection::Key(HWND top, XKeyEvent& e) {
  char text[32];
  KeySym sym = 0;
  const int n = XLookupString(&e, text, sizeof text, &sym, nullptr);
  HWND focus = GetFocus();
  if (focus && focus != top && !IsChild(top, focus)) focus = nullptr;
  switch (sym) {
    case XK_Tab:
    case XK_ISO_Left_Tab: plat::ui::PressKey(top, VK_TAB); return;
    case XK_Return:
    case XK_KP_Enter: plat::ui::PressKey(top, VK_RETURN); return;
    case XK_Escape: plat::ui::PressKey(top, VK_ESCAPE); return;
    case XK_F1: plat::ui::PressHelp(top); return;
  }
  if (!focus) return;
  if (IsClass(focus, ButtonProc)) {
    if (sym == XK_space) plat::ui::Click(focus);
    return;
  }
  if (!IsClass(focus, EditProc)) return;
  // Typing goes to the end of the text: the edit model keeps no caret.
  std::u16string t = TitleOf(focus);
  if (sym == XK_BackSpace) {
    if (t.empty()) return;
    t.pop_back();
  } else {
    bool any = false;
    for (int i = 0; i < n; ++i)
      if (uint8_t c = uint8_t(text[i]); c >= 0x20 && c != 0x7F) t += char16_t(c), any = true;  // Latin-1
    if (!any) return;
  }
  plat::ui::SetText(focus, t);
}

void Connection::Handle(XEvent& e) {
  uint32_t hwnd = 0;
  for (auto& [h, s] : shown_)
    if (s.xid == e.xany.window) hwnd = h;
  if (!hwnd) {
    if (e.type == MappingNotify) XRefreshKeyboardMapping(&e.xmapping);
    return;
  }
  HWND top = HwndOf(hwnd);
  Shown& s = shown_[hwnd];
  const POINT at{s.rect.left + (e.type == ButtonPress || e.type == ButtonRelease ? e.xbutton.x : 0),
                 s.rect.top + (e.type == ButtonPress || e.type == ButtonRelease ? e.xbutton.y : 0)};
  switch (e.type) {
    case ButtonPress: {
      if (e.xbutton.button != Button1) break;
      // Keys follow the pointer's window, as the layer's focus follows it.
      XSetInputFocus(dpy_, s.xid, RevertToParent, CurrentTime);
      HWND target = WindowAt(hwnd, at);
      s.pressed = target;
      if (target && plat::ui::TakesInput(target) && !IsClass(target, StaticProc)) SetFocus(target);
      break;
    }
    case ButtonRelease: {
      if (e.xbutton.button != Button1) break;
      HWND target = WindowAt(hwnd, at);
      // A button clicks when the pointer is let go over the control it was pressed on.
      if (target && target == std::exchange(s.pressed, nullptr)) plat::ui::Click(target);
      break;
    }
    case KeyPress: Key(top, e.xkey); break;
    case ClientMessage:
      if (e.xclient.message_type == protocols_ && Atom(e.xclient.data.l[0]) == deleteWindow_)
        plat::ui::ChooseSystemMenu(top, SC_CLOSE);
      break;
  }
}

class X11 final : public WindowBackend {
 public:
  void Serve() override {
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

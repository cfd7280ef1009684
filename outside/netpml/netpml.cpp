// netpml: printer-management clients of network printers. A client holds
// two loopback connections to its printer (see printersim/net_printer.h):
// requests are answered in turn on one, traps arrive on the other, where a
// reader thread queues them and posts a notice to a hidden window of the
// registering thread, whose procedure calls the client's callback there.
// Objects are named by tag: the low 12 bits are the row of the object
// tables (pml_row_objects.h).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include <netpml_api.h>
#include <nt/module.h>
#include <nt/user.h>
#include <pml_row_objects.h>
#include <printersim/net_printer.h>

#include "net_messages.h"

#define NETPML_API extern "C" __attribute__((visibility("default")))

namespace {

using namespace netpml;

constexpr int kClients = 16;
constexpr int kReplyTimeoutMs = 10000;
constexpr UINT kNoticeMessage = WM_USER + 200;
constexpr const WCHAR* kNoticeClass = u"netpml_Notice";

struct Trap {
  WORD tag;
  Value value;
};

struct Client {
  bool used = false;
  int requests = -1;
  int traps = -1;
  NETPMLCALLBACK callback = nullptr;
  HWND window = nullptr;
  std::thread reader;
  std::deque<Trap> queue;
  WORD tags[kPMLRowCount] = {};  // the tag each row's trap was enabled with
};

std::mutex gLock;
Client gClients[kClients];
// One request and its reply at a time on a client's connection.
std::mutex gRequestLock;

Client* Find(WORD handle) {
  if (handle == 0 || handle > kClients || !gClients[handle - 1].used) return nullptr;
  return &gClients[handle - 1];
}

std::string Narrow(const WCHAR* port) {
  std::string s;
  for (; port && *port; ++port) s += *port < 128 ? char(*port) : '_';
  return s;
}

// The printer's loopback address from its address file; nothing else is dialled.
bool Address(const WCHAR* port, sockaddr_in* out) {
  if (!port || !*port) return false;
  std::ifstream in(printersim::NetAddressFile(Narrow(port)));
  std::string host;
  unsigned tcp = 0;
  if (!(in >> host >> tcp) || host != "127.0.0.1" || tcp == 0 || tcp > 0xFFFF) return false;
  *out = sockaddr_in{};
  out->sin_family = AF_INET;
  out->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  out->sin_port = htons(uint16_t(tcp));
  return true;
}

bool ReadAll(int fd, char* out, size_t size, int timeoutMs);

// The printer answers a new connection with its kind byte once it serves
// it: traps then report every change from this moment on.
int Dial(const sockaddr_in& a, char kind) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  char echo = 0;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
      ::send(fd, &kind, 1, MSG_NOSIGNAL) != 1 || !ReadAll(fd, &echo, 1, kReplyTimeoutMs) || echo != kind) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool ReadAll(int fd, char* out, size_t size, int timeoutMs) {
  size_t done = 0;
  while (done < size) {
    pollfd p{fd, POLLIN, 0};
    if (timeoutMs >= 0 && ::poll(&p, 1, timeoutMs) <= 0) return false;
    const ssize_t n = ::recv(fd, out + done, size - done, 0);
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool ReadFrame(int fd, std::string* message, int timeoutMs) {
  unsigned char head[2];
  if (!ReadAll(fd, reinterpret_cast<char*>(head), 2, timeoutMs)) return false;
  message->assign(size_t(head[0] << 8 | head[1]), '\0');
  return ReadAll(fd, message->data(), message->size(), timeoutMs);
}

bool SendFrame(int fd, const std::string& message) {
  std::string frame = {char(message.size() >> 8), char(message.size() & 0xFF)};
  frame += message;
  return ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == ssize_t(frame.size());
}





// One request for the row's object and its answer; *value gets the reply's
// value item.
LONG Exchange(WORD handle, uint8_t command, WORD tag, Value* value) {
  int fd = -1;
  {
    std::lock_guard<std::mutex> g(gLock);
    Client* c = Find(handle);
    if (!c) return kBadArgument;
    fd = c->requests;
  }
  const int row = tag & 0xFFF;
  if (row >= kPMLRowCount || kPMLRowObjects[row].itemLength == 0) return kNoObject;
  const PMLRowObject& o = kPMLRowObjects[row];
  std::lock_guard<std::mutex> exchange(gRequestLock);
  if (!SendFrame(fd, Request(command, o.item, o.itemLength))) return kLinkLost;
  std::string reply;
  if (!ReadFrame(fd, &reply, kReplyTimeoutMs)) return kLinkLost;
  return ParseReply(reply, command, value);
}

LRESULT WINAPI NoticeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kNoticeMessage) return DefWindowProcW(window, message, wParam, lParam);
  NETPMLCALLBACK callback = nullptr;
  {
    std::lock_guard<std::mutex> g(gLock);
    if (Client* c = Find(WORD(uint32_t(lParam) >> 16)); c && c->window == window) callback = c->callback;
  }
  if (callback) callback(0, lParam);
  return 0;
}

void ReadTraps(WORD handle, int fd, HWND window) {
  for (;;) {
    std::string m;
    if (!ReadFrame(fd, &m, -1)) break;
    std::string id;
    Value value;
    if (!ParseTrap(m, &id, &value)) continue;
    const int row = RowOf(id);
    if (row < 0) continue;
    {
      std::lock_guard<std::mutex> g(gLock);
      Client* c = Find(handle);
      if (!c || !c->tags[row]) continue;
      c->queue.push_back({c->tags[row], value});
    }
    PostMessageW(window, kNoticeMessage, 0, LPARAM(uint32_t(handle) << 16 | NETPML_NOTICE_TRAP));
  }
  // The printer went away (not this client): tell the client.
  bool ours = false;
  {
    std::lock_guard<std::mutex> g(gLock);
    Client* c = Find(handle);
    ours = c && c->traps == fd;
  }
  if (ours) PostMessageW(window, kNoticeMessage, 0, LPARAM(uint32_t(handle) << 16 | NETPML_NOTICE_LINK_LOST));
}

// The class is registered whenever it is missing: a process may move to
// another machine root (tests do), whose windows know no earlier class.
HWND NoticeWindow() {
  WNDCLASSW wc{};
  if (!GetClassInfoW(GetModuleHandleW(nullptr), kNoticeClass, &wc)) {
    wc = WNDCLASSW{};
    wc.lpfnWndProc = NoticeProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kNoticeClass;
    if (!RegisterClassW(&wc)) return nullptr;
  }
  return CreateWindowExW(0, kNoticeClass, u"", 0, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr),
                         nullptr);
}

}  // namespace

NETPML_API LONG WINAPI NetUnRegister(WORD handle);

namespace {

// Clients still registered when the library goes: their readers end here.
void ReleaseAll() {
  for (WORD h = 1; h <= kClients; ++h) {
    bool used = false;
    {
      std::lock_guard<std::mutex> g(gLock);
      used = gClients[h - 1].used;
    }
    if (used) NetUnRegister(h);
  }
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH) {
    ReleaseAll();
    // The class's procedure goes with the library: a later load of it
    // must register its own, not find this one.
    UnregisterClassW(kNoticeClass, GetModuleHandleW(nullptr));
  }
  return TRUE;
}

}  // namespace

BREVANT_DLLMAIN(DllMain)

NETPML_API LONG WINAPI NetStatus(const WCHAR* port) {
  sockaddr_in a;
  return Address(port, &a) ? 2 : 0;
}

NETPML_API LONG WINAPI NetRegister(NETPMLCALLBACK callback, WORD* handle, const WCHAR* port) {
  if (!handle || !callback) return kBadArgument;
  *handle = 0;
  sockaddr_in a;
  if (!Address(port, &a)) return kNoPrinter;
  const int requests = Dial(a, 'R');
  const int traps = requests >= 0 ? Dial(a, 'T') : -1;
  HWND window = traps >= 0 ? NoticeWindow() : nullptr;
  std::lock_guard<std::mutex> g(gLock);
  int slot = -1;
  for (int i = 0; i < kClients && slot < 0; ++i)
    if (!gClients[i].used) slot = i;
  if (!window || slot < 0) {
    if (window) DestroyWindow(window);
    if (traps >= 0) ::close(traps);
    if (requests >= 0) ::close(requests);
    return window ? kFailed : kNoPrinter;
  }
  Client& c = gClients[slot];
  c = Client{};
  c.used = true;
  c.requests = requests;
  c.traps = traps;
  c.callback = callback;
  c.window = window;
  *handle = WORD(slot + 1);
  c.reader = std::thread(ReadTraps, *handle, traps, window);
  return kOk;
}

NETPML_API LONG WINAPI NetUnRegister(WORD handle) {
  std::thread reader;
  int requests = -1, traps = -1;
  HWND window = nullptr;
  {
    std::lock_guard<std::mutex> g(gLock);
    Client* c = Find(handle);
    if (!c) return kBadArgument;
    reader = std::move(c->reader);
    requests = c->requests;
    traps = c->traps;
    window = c->window;
    c->traps = -1;  // the reader's end is this client's doing, not a lost link
    ::shutdown(traps, SHUT_RDWR);
  }
  if (reader.joinable()) reader.join();
  ::close(traps);
  ::close(requests);
  DestroyWindow(window);
  std::lock_guard<std::mutex> g(gLock);
  gClients[handle - 1] = Client{};
  return kOk;
}

NETPML_API LONG WINAPI NetReadTrap(WORD handle, WORD* tag, BYTE* value, WORD size, WORD* length, BYTE* type) {
  if (!tag || !value || !length || !type) return kBadArgument;
  std::lock_guard<std::mutex> g(gLock);
  Client* c = Find(handle);
  if (!c) return kBadArgument;
  if (c->queue.empty()) return kNothing;
  Trap t = c->queue.front();
  c->queue.pop_front();
  const LONG n = PutValue(t.value, value, size);
  if (n < 0) return n;
  *tag = t.tag;
  *type = t.value.type;
  *length = WORD(n);
  return kOk;
}

NETPML_API LONG WINAPI NetGetObjectValue(WORD handle, WORD tag, BYTE* value, WORD size, BYTE* type, WORD* length) {
  if (!value || !type || !length) return kBadArgument;
  Value v;
  const LONG r = Exchange(handle, kGetRequest, tag, &v);
  if (r < 0) return r;
  const LONG n = PutValue(v, value, size);
  if (n < 0) return n;
  *type = v.type;
  *length = WORD(n);
  return n;
}

namespace {

LONG SetTrap(WORD handle, WORD tag, bool enable) {
  Value v;
  const LONG r = Exchange(handle, enable ? kEnableTrap : kDisableTrap, tag, &v);
  if (r < 0) return r;
  std::lock_guard<std::mutex> g(gLock);
  if (Client* c = Find(handle)) c->tags[tag & 0xFFF] = enable ? tag : 0;
  return kOk;
}

}  // namespace

NETPML_API LONG WINAPI NetEnableNotification(WORD handle, WORD tag) { return SetTrap(handle, tag, true); }
NETPML_API LONG WINAPI NetDisableNotification(WORD handle, WORD tag) { return SetTrap(handle, tag, false); }

// The signatures the core binds.
static_assert(std::is_same_v<decltype(&NetRegister), NetRegisterFn>);
static_assert(std::is_same_v<decltype(&NetUnRegister), NetUnRegisterFn>);
static_assert(std::is_same_v<decltype(&NetReadTrap), NetReadTrapFn>);
static_assert(std::is_same_v<decltype(&NetGetObjectValue), NetGetObjectValueFn>);
static_assert(std::is_same_v<decltype(&NetEnableNotification), NetEnableNotificationFn>);
static_assert(std::is_same_v<decltype(&NetDisableNotification), NetDisableNotificationFn>);
static_assert(std::is_same_v<decltype(&NetStatus), NetStatusFn>);

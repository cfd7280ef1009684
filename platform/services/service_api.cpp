// The service control manager over the registry's Services key and the
// root's services/ folder of states.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <nt/file.h>
#include <nt/registry.h>
#include <nt/services.h>
#include <nt/sysinfo.h>
#include <plat/clock.h>
#include <plat/handles.h>
#include <plat/root.h>
#include <plat/text.h>

using namespace plat;

namespace {

// Keeps each service's configuration as registry values and its run state as a small text file, so
// separate processes share both. Opening calls store an ScObject with the requested rights in a
// handle table; later calls look it up, test the rights, reopen the registry key and then lock the
// state file. Starting a service loads nothing: it checks that the image exists and records the
// running state. A stop records a deadline, and reads from that moment on report the service as
// stopped. The database lock is separate, an flock held between two calls.
struct ScObject {
  bool manager = false;
  DWORD access = 0;
  std::u16string name;  // a service's name as the database keeps it
};

// The table is built on first use and never freed, so calls made while the process shuts down
// still find it.
HandleTable<ScObject>& Handles() {
  static auto* table = new HandleTable<ScObject>(0x03000004, 4, 0x03FFFFFC);
  return *table;
}

// A held database lock: an exclusive flock on the lock file, which the
// kernel drops when the holder dies.
struct DbLock {
  int fd = -1;
};

// Kept apart from Handles(), so looking up a service never yields a lock, even if the two handle
// values are equal.
HandleTable<DbLock>& Locks() {
  static auto* table = new HandleTable<DbLock>(0x03000004, 4, 0x03FFFFFC);
  return *table;
}

BOOL Fail(DWORD e) {
  SetLastError(e);
  return FALSE;
}

// Also serves LockServiceDatabase, whose failure result is a null handle too.
SC_HANDLE FailHandle(DWORD e) {
  SetLastError(e);
  return nullptr;
}

// A handle of the wrong kind is treated like an unknown one, so callers answer
// ERROR_INVALID_HANDLE for both. The returned shared_ptr keeps the object alive for the rest of
// the call even if another thread closes the handle.
std::shared_ptr<ScObject> Lookup(SC_HANDLE h, bool manager) {
  auto o = Handles().Get(HandleToUlong(h));
  return o && o->manager == manager ? o : nullptr;
}

// A separator would turn the name into a deeper registry path or a path outside the service's own
// state file. The length limit also matches the buffer StoredName enumerates into.
bool ValidName(std::u16string_view name) {
  if (name.empty() || name.size() > MAX_SERVICE_NAME_LEN) return false;
  return name.find_first_of(u"/\\") == std::u16string_view::npos;
}

std::u16string KeyPath(std::u16string_view name) {
  std::u16string p(SERVICES_KEYW);
  p += u'\\';
  p += name;
  return p;
}

// The registry key of a service; ERROR_SERVICE_DOES_NOT_EXIST without one.
class ServiceKey {
 public:
  DWORD Open(std::u16string_view name, REGSAM access) {
    const std::u16string path = KeyPath(name);
    LONG e = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, &key_);
    // Only a missing key is translated; other codes pass through unchanged, and success stays 0,
    // so callers can test the result directly.
    if (e == ERROR_FILE_NOT_FOUND) return ERROR_SERVICE_DOES_NOT_EXIST;
    return DWORD(e);
  }
  // Also opens a key that is already there, which lets CreateServiceW fill in a key that has no
  // Type value yet.
  DWORD Create(std::u16string_view name) {
    const std::u16string path = KeyPath(name);
    return DWORD(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                                 nullptr));
  }
  ~ServiceKey() {
    if (key_) RegCloseKey(key_);
  }
  // Returns def when the value is missing, is not a REG_DWORD or does not fit in four bytes.
  DWORD Number(const char16_t* value, DWORD def) const {
    DWORD v = 0, type = 0, size = sizeof(v);
    if (RegQueryValueExW(key_, value, nullptr, &type, reinterpret_cast<LPBYTE>(&v), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
      return def;
    return v;
  }
  std::u16string Text(const char16_t* value) const {
    DWORD type = 0, size = 0;
    // The first query asks only for the size in bytes. Fewer than two bytes cannot hold a single
    // character, so the result is empty.
    if (RegQueryValueExW(key_, value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size < 2) return {};
    std::u16string s(size / 2, u'\0');
    if (RegQueryValueExW(key_, value, nullptr, &type, reinterpret_cast<LPBYTE>(s.data()), &size) != ERROR_SUCCESS)
      return {};
    // The stored size normally counts the terminator, so the string is cut at its first null:
    // "abc" stored as 8 bytes gives 4 units and ends with length 3.
    s.resize(WideLength(s.c_str()));
    return s;
  }
  DWORD SetNumber(const char16_t* value, DWORD v) {
    return DWORD(RegSetValueExW(key_, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof(v)));
  }
  DWORD SetText(const char16_t* value, DWORD type, std::u16string_view text) {
    // The view need not end in a null, while the registry data must, so a terminated copy is
    // written. The size counts the terminator: "abc" takes (3 + 1) * 2 = 8 bytes.
    std::u16string s(text);
    return DWORD(RegSetValueExW(key_, value, 0, type, reinterpret_cast<const BYTE*>(s.c_str()),
                                DWORD((s.size() + 1) * 2)));
  }
  DWORD SetMultiText(const char16_t* value, const WCHAR* list) {
    // Counts units up to the empty string that ends the list. For "a" and "bc", n is 2 + 3 = 5,
    // and one more for the final null makes 6 units or 12 bytes.
    size_t n = 0;
    while (list[n]) n += WideLength(list + n) + 1;
    return DWORD(RegSetValueExW(key_, value, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(list),
                                DWORD((n + 1) * 2)));
  }
  // The key name keeps the case the service was created with.
  HKEY key_ = nullptr;
};

// The case the database keeps for a name given in any case.
std::u16string StoredName(std::u16string_view name) {
  HKEY services;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, SERVICES_KEYW, 0, KEY_READ, &services) != ERROR_SUCCESS)
    return std::u16string(name);
  // The name as given is the fallback when the enumeration ends or fails without a match.
  std::u16string found(name);
  WCHAR buf[MAX_SERVICE_NAME_LEN + 1];
  for (DWORD i = 0;; ++i) {
    // The call replaces size with the length of the name it found, so the full capacity has to be
    // set again for each key.
    DWORD size = MAX_SERVICE_NAME_LEN + 1;
    if (RegEnumKeyExW(services, i, buf, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if (EqualNoCase(std::u16string_view(buf, size), name)) {
      found.assign(buf, size);
      break;
    }
  }
  RegCloseKey(services);
  return found;
}

// The state file of a service, locked while a call reads and changes it.
class StateFile {
 public:
  explicit StateFile(std::u16string_view name) {
    // Upper-casing the name gives every spelling of one service the same file, and therefore the
    // same lock.
    const std::string path = root::Folder("services") + "/" + ToUtf8(UpperCase(name)) + ".state";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // Waits until another holder closes the file. A newly created file is empty, which Read takes
    // as stopped.
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~StateFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }

  // The current state; a stop whose time has passed has ended.
  DWORD Read() {
    // The buffer starts zeroed and one byte is held back from the read, so sscanf always meets a
    // terminator.
    char buf[64] = {};
    const ssize_t n = ::pread(fd_, buf, sizeof(buf) - 1, 0);
    unsigned long state = SERVICE_STOPPED;
    unsigned long long stopAt = 0;
    if (n <= 0 || std::sscanf(buf, "%lu %llu", &state, &stopAt) < 1) return SERVICE_STOPPED;
    // The end of a stop is worked out at each read and not written back. With a deadline of 5000,
    // a read at 4999 reports stop pending and one at 5000 reports stopped.
    if (state == SERVICE_STOP_PENDING && clock::NowMs() >= stopAt) return SERVICE_STOPPED;
    // A number other than running or stop pending also counts as stopped.
    return state == SERVICE_RUNNING || state == SERVICE_STOP_PENDING ? DWORD(state) : DWORD(SERVICE_STOPPED);
  }
  bool Write(DWORD state, uint64_t stopAt = 0) {
    char buf[64];
    const int n = std::snprintf(buf, sizeof(buf), "%lu %llu\n", static_cast<unsigned long>(state),
                                static_cast<unsigned long long>(stopAt));
    // Truncating first keeps the tail of a longer earlier line from surviving behind a shorter
    // one. The lock taken in the constructor hides the moment of emptiness from other StateFile
    // users.
    return ::ftruncate(fd_, 0) == 0 && ::pwrite(fd_, buf, size_t(n), 0) == n;
  }

 private:
  int fd_ = -1;
};

bool ImageExists(std::u16string path) {
  constexpr std::u16string_view kSystemRoot = u"\\SystemRoot\\";
  if (path.size() >= kSystemRoot.size() && EqualNoCase(std::u16string_view(path).substr(0, kSystemRoot.size()), kSystemRoot))
    path = std::u16string(path::kWindowsDir) + u"\\" + path.substr(kSystemRoot.size());
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Accepts null because ControlService hands its pointer on without testing it. Stop is offered
// only while running, and the wait hint is the whole stop period, not the time left.
void FillStatus(DWORD state, LPSERVICE_STATUS status) {
  if (!status) return;
  std::memset(status, 0, sizeof(*status));
  status->dwServiceType = SERVICE_KERNEL_DRIVER;
  status->dwCurrentState = state;
  status->dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  if (state == SERVICE_STOP_PENDING) status->dwWaitHint = kServiceStopPendingMs;
}

bool ThisMachine(LPCWSTR machine) {
  std::u16string_view m = WideView(machine);
  if (m.empty()) return true;
  // One leading pair of backslashes is dropped, so \\BOX and BOX both match a computer named box.
  if (m.substr(0, 2) == u"\\\\") m.remove_prefix(2);
  WCHAR name[64];
  DWORD size = 64;
  return GetComputerNameW(name, &size) && EqualNoCase(m, std::u16string_view(name, size));
}

// Asking for even one of these rights when opening the manager requires an administrator.
constexpr DWORD kManagerChanges = SC_MANAGER_CREATE_SERVICE | SC_MANAGER_LOCK | SC_MANAGER_MODIFY_BOOT_CONFIG |
                                  DELETE | WRITE_DAC | WRITE_OWNER;
// The same rule for services; querying the status and interrogating are not listed, so they can be
// requested without an administrator.
constexpr DWORD kServiceChanges = SERVICE_CHANGE_CONFIG | SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE |
                                  SERVICE_USER_DEFINED_CONTROL | DELETE | WRITE_DAC | WRITE_OWNER;

// Stores the rights exactly as requested. Callers must have refused forbidden ones already, since
// later calls test only these bits.
SC_HANDLE AddService(std::u16string name, DWORD access) {
  auto o = std::make_shared<ScObject>();
  o->access = access;
  o->name = std::move(name);
  const uint32_t v = Handles().Add(o);
  return v ? UlongToHandle(v) : FailHandle(ERROR_NOT_ENOUGH_MEMORY);
}

}  // namespace

SC_HANDLE WINAPI OpenSCManagerW(LPCWSTR machine, LPCWSTR database, DWORD access) {
  if (!ThisMachine(machine)) return FailHandle(ERROR_INVALID_NAME);
  if (database && !EqualNoCase(WideView(database), SERVICES_ACTIVE_DATABASEW))
    return FailHandle(ERROR_DATABASE_DOES_NOT_EXIST);
  if ((access & kManagerChanges) && !machine::IsAdministrator()) return FailHandle(ERROR_ACCESS_DENIED);
  auto o = std::make_shared<ScObject>();
  o->manager = true;
  // The connect right is added to every manager handle, whether or not the caller asked for it.
  o->access = access | SC_MANAGER_CONNECT;
  const uint32_t v = Handles().Add(o);
  return v ? UlongToHandle(v) : FailHandle(ERROR_NOT_ENOUGH_MEMORY);
}

SC_HANDLE WINAPI OpenServiceW(SC_HANDLE manager, LPCWSTR name, DWORD access) {
  if (!Lookup(manager, true)) return FailHandle(ERROR_INVALID_HANDLE);
  const std::u16string_view n = WideView(name);
  if (!ValidName(n)) return FailHandle(ERROR_INVALID_NAME);
  if ((access & kServiceChanges) && !machine::IsAdministrator()) return FailHandle(ERROR_ACCESS_DENIED);
  ServiceKey key;
  if (DWORD e = key.Open(n, KEY_READ)) return FailHandle(e);
  // A key without a nonzero Type is not taken for a service. CreateServiceW applies the same test,
  // so such a name can still be created.
  if (key.Number(u"Type", 0) == 0) return FailHandle(ERROR_SERVICE_DOES_NOT_EXIST);
  // The handle carries the database's spelling of the name, not the caller's.
  return AddService(StoredName(n), access);
}

SC_HANDLE WINAPI CreateServiceW(SC_HANDLE manager, LPCWSTR name, LPCWSTR displayName, DWORD access,
                                DWORD serviceType, DWORD startType, DWORD errorControl, LPCWSTR binaryPath,
                                LPCWSTR loadOrderGroup, LPDWORD tagId, LPCWSTR dependencies, LPCWSTR account,
                                LPCWSTR password) {
  auto m = Lookup(manager, true);
  if (!m) return FailHandle(ERROR_INVALID_HANDLE);
  if (!(m->access & SC_MANAGER_CREATE_SERVICE)) return FailHandle(ERROR_ACCESS_DENIED);
  const std::u16string_view n = WideView(name);
  if (!ValidName(n)) return FailHandle(ERROR_INVALID_NAME);
  // Only kernel drivers are accepted, an image path is required, and an account or password is
  // refused.
  if (serviceType != SERVICE_KERNEL_DRIVER || startType > SERVICE_DISABLED ||
      errorControl > SERVICE_ERROR_CRITICAL || WideView(binaryPath).empty() || !WideView(account).empty() ||
      !WideView(password).empty())
    return FailHandle(ERROR_INVALID_PARAMETER);
  {
    // The inner scope closes this key before the creation below opens its own.
    ServiceKey existing;
    if (existing.Open(n, KEY_READ) == ERROR_SUCCESS && existing.Number(u"Type", 0) != 0)
      return FailHandle(ERROR_SERVICE_EXISTS);
  }
  ServiceKey key;
  DWORD e = key.Create(n);
  // Each write runs only while e is zero, so the first error stops the rest and is the one
  // reported.
  if (!e) e = key.SetNumber(u"Type", serviceType);
  if (!e) e = key.SetNumber(u"Start", startType);
  if (!e) e = key.SetNumber(u"ErrorControl", errorControl);
  if (!e) e = key.SetText(u"ImagePath", REG_EXPAND_SZ, WideView(binaryPath));
  if (!e && !WideView(loadOrderGroup).empty()) e = key.SetText(u"Group", REG_SZ, WideView(loadOrderGroup));
  if (!e && dependencies && dependencies[0]) e = key.SetMultiText(u"DependOnService", dependencies);
  if (!e && !WideView(displayName).empty()) e = key.SetText(u"DisplayName", REG_SZ, WideView(displayName));
  if (e) return FailHandle(e);
  if (tagId) *tagId = 0;
  // A state file may remain from an earlier service of the same name; resetting it keeps the new
  // service from appearing to run.
  StateFile state(n);
  if (state.ok()) state.Write(SERVICE_STOPPED);
  return AddService(StoredName(n), access);
}

BOOL WINAPI ChangeServiceConfigW(SC_HANDLE service, DWORD serviceType, DWORD startType, DWORD errorControl,
                                 LPCWSTR binaryPath, LPCWSTR loadOrderGroup, LPDWORD tagId, LPCWSTR dependencies,
                                 LPCWSTR account, LPCWSTR password, LPCWSTR displayName) {
  auto s = Lookup(service, false);
  if (!s) return Fail(ERROR_INVALID_HANDLE);
  if (!(s->access & SERVICE_CHANGE_CONFIG)) return Fail(ERROR_ACCESS_DENIED);
  // SERVICE_NO_CHANGE or a null pointer leaves a setting as it is. An empty image path is refused,
  // while an empty group, display name or dependency list is written and so clears the old one.
  // The type is checked but not stored, as the one accepted value is what CreateServiceW wrote.
  if ((serviceType != SERVICE_NO_CHANGE && serviceType != SERVICE_KERNEL_DRIVER) ||
      (startType != SERVICE_NO_CHANGE && startType > SERVICE_DISABLED) ||
      (errorControl != SERVICE_NO_CHANGE && errorControl > SERVICE_ERROR_CRITICAL) ||
      (binaryPath && !binaryPath[0]) || !WideView(account).empty() || !WideView(password).empty())
    return Fail(ERROR_INVALID_PARAMETER);
  ServiceKey key;
  DWORD e = key.Open(s->name, KEY_ALL_ACCESS);
  if (!e && startType != SERVICE_NO_CHANGE) e = key.SetNumber(u"Start", startType);
  if (!e && errorControl != SERVICE_NO_CHANGE) e = key.SetNumber(u"ErrorControl", errorControl);
  if (!e && binaryPath) e = key.SetText(u"ImagePath", REG_EXPAND_SZ, WideView(binaryPath));
  if (!e && loadOrderGroup) e = key.SetText(u"Group", REG_SZ, WideView(loadOrderGroup));
  if (!e && dependencies) e = key.SetMultiText(u"DependOnService", dependencies);
  if (!e && displayName) e = key.SetText(u"DisplayName", REG_SZ, WideView(displayName));
  if (e) return Fail(e);
  if (tagId) *tagId = 0;
  return TRUE;
}

BOOL WINAPI QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status) {
  auto s = Lookup(service, false);
  if (!s) return Fail(ERROR_INVALID_HANDLE);
  if (!(s->access & SERVICE_QUERY_STATUS)) return Fail(ERROR_ACCESS_DENIED);
  if (!status) return Fail(ERROR_INVALID_PARAMETER);
  ServiceKey key;
  // The handle may outlive the registry key, so each call opens the key again to learn whether the
  // service still exists.
  if (DWORD e = key.Open(s->name, KEY_READ)) return Fail(e);
  StateFile state(s->name);
  if (!state.ok()) return Fail(ERROR_ACCESS_DENIED);
  FillStatus(state.Read(), status);
  return TRUE;
}

BOOL WINAPI StartServiceW(SC_HANDLE service, DWORD /*argc*/, LPCWSTR* /*argv*/) {
  auto s = Lookup(service, false);
  if (!s) return Fail(ERROR_INVALID_HANDLE);
  if (!(s->access & SERVICE_START)) return Fail(ERROR_ACCESS_DENIED);
  ServiceKey key;
  if (DWORD e = key.Open(s->name, KEY_READ)) return Fail(e);
  // A service without a Start value is treated as one that may be started on demand.
  if (key.Number(u"Start", SERVICE_DEMAND_START) == SERVICE_DISABLED) return Fail(ERROR_SERVICE_DISABLED);
  // The lock is held from the read to the write, so two callers cannot both find the service
  // stopped and start it.
  StateFile state(s->name);
  if (!state.ok()) return Fail(ERROR_ACCESS_DENIED);
  // A pending stop also gets this answer; a restart has to wait until the deadline has passed.
  if (state.Read() != SERVICE_STOPPED) return Fail(ERROR_SERVICE_ALREADY_RUNNING);
  if (!ImageExists(key.Text(u"ImagePath"))) return Fail(ERROR_FILE_NOT_FOUND);
  return state.Write(SERVICE_RUNNING) ? TRUE : Fail(ERROR_WRITE_FAULT);
}

BOOL WINAPI ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status) {
  auto s = Lookup(service, false);
  if (!s) return Fail(ERROR_INVALID_HANDLE);
  // For an unknown control this right is meaningless, but the next test returns before it is used.
  const DWORD right = control == SERVICE_CONTROL_STOP ? SERVICE_STOP : SERVICE_INTERROGATE;
  if (control != SERVICE_CONTROL_STOP && control != SERVICE_CONTROL_INTERROGATE)
    return Fail(ERROR_INVALID_SERVICE_CONTROL);
  if (!(s->access & right)) return Fail(ERROR_ACCESS_DENIED);
  ServiceKey key;
  if (DWORD e = key.Open(s->name, KEY_READ)) return Fail(e);
  StateFile state(s->name);
  if (!state.ok()) return Fail(ERROR_ACCESS_DENIED);
  const DWORD now = state.Read();
  // Filled before the state is judged, so the caller learns the current state along with the error
  // for a stopped or stopping service.
  FillStatus(now, status);
  if (now == SERVICE_STOPPED) return Fail(ERROR_SERVICE_NOT_ACTIVE);
  if (control == SERVICE_CONTROL_INTERROGATE) return TRUE;
  if (now == SERVICE_STOP_PENDING) return Fail(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
  // Stores the moment the stop ends. No timer runs: Read compares this deadline with the clock.
  if (!state.Write(SERVICE_STOP_PENDING, clock::NowMs() + kServiceStopPendingMs)) return Fail(ERROR_WRITE_FAULT);
  FillStatus(SERVICE_STOP_PENDING, status);
  return TRUE;
}

// Only the handle goes away. The run state lives in the file, so a started service stays running
// after its last handle is closed.
BOOL WINAPI CloseServiceHandle(SC_HANDLE handle) {
  return Handles().Remove(HandleToUlong(handle)) ? TRUE : Fail(ERROR_INVALID_HANDLE);
}

SC_LOCK WINAPI LockServiceDatabase(SC_HANDLE manager) {
  auto m = Lookup(manager, true);
  if (!m) return FailHandle(ERROR_INVALID_HANDLE);
  if (!(m->access & SC_MANAGER_LOCK)) return FailHandle(ERROR_ACCESS_DENIED);
  const std::string path = root::Folder("services") + "/database.lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return FailHandle(ERROR_ACCESS_DENIED);
  // An open file description of its own per lock: a second lock of this
  // process conflicts like another process's.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return FailHandle(ERROR_SERVICE_DATABASE_LOCKED);
  }
  // DbLock has no destructor, so the descriptor must be closed by hand: by UnlockServiceDatabase,
  // or just below when the table has no room.
  auto l = std::make_shared<DbLock>();
  l->fd = fd;
  const uint32_t v = Locks().Add(l);
  if (!v) {
    ::close(fd);
    return FailHandle(ERROR_NOT_ENOUGH_MEMORY);
  }
  return UlongToHandle(v);
}

BOOL WINAPI UnlockServiceDatabase(SC_LOCK lock) {
  // Removing the entry hands over its descriptor, so a second unlock with the same value finds
  // nothing and fails.
  auto l = Locks().Remove(HandleToUlong(lock));
  if (!l) return Fail(ERROR_INVALID_SERVICE_LOCK);
  ::close(l->fd);
  return TRUE;
}

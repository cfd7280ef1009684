// Processes: starting programs (posix_spawn, never a shell), process and
// thread objects waited on through a pidfd, exit codes, and this process's
// own object behind GetCurrentProcess().
//
// A child is reaped as soon as anyone sees it end; a child whose handles
// all close while it runs is remembered and reaped later, so no zombies
// pile up.
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <nt/module.h>
#include <nt/process.h>
#include <plat/kobject.h>
#include <plat/module.h>
#include <plat/process.h>
#include <plat/root.h>
#include <plat/text.h>

extern char** environ;

namespace plat::process {
namespace {

constexpr size_t kMaxCommandLine = 32767;

// The pidfd calls (the C library's header for them lacks C++ linkage).
int PidfdOpen(pid_t pid) { return int(::syscall(SYS_pidfd_open, pid, 0)); }
// A signal sent through the pidfd cannot reach another process that was given the same pid later.
int PidfdKill(int fd) { return int(::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0)); }

// The state one process object and its thread object share.
class ProcState {
 public:
  // Takes ownership of pidfd; -1 stands for a process that is gone already. child says whether
  // this process may collect its status with waitpid.
  ProcState(pid_t pid, int pidfd, bool child) : pid_(pid), pidfd_(pidfd), child_(child) {}
  ~ProcState();
  ProcState(const ProcState&) = delete;
  ProcState& operator=(const ProcState&) = delete;

  pid_t pid() const { return pid_; }
  // Without blocking: has the process ended?
  bool Ended();
  // Blocks until it ends or the real-time deadline passes.
  bool WaitEnd(uint32_t ms, bool infinite);
  DWORD ExitCode();
  // DWORD error, or 0 when the kill was sent.
  DWORD Terminate(UINT code);

 private:
  // Call with mu_ held, once the process is known to have ended. Settles the exit code and, for a
  // child, reaps it.
  void FinishLocked();

  const pid_t pid_;
  const int pidfd_;
  const bool child_;
  // Guards the fields below; the three above are const.
  std::mutex mu_;
  bool ended_ = false;
  bool reaped_ = false;
  bool terminated_ = false;
  DWORD code_ = 0;
  DWORD terminateCode_ = 0;
};

// Children seen by this process: the live ones (for OpenProcess) and those
// whose handles closed before they ended (to reap later).
struct Children {
  std::mutex mu;
  // Weak, so that the map keeps no state alive: the last handle's close still runs the destructor,
  // which removes the entry.
  std::unordered_map<pid_t, std::weak_ptr<ProcState>> live;
  std::vector<pid_t> unreaped;
};

Children& Kids() {
  // Allocated once and not freed, so a ProcState destroyed late in the process's exit still finds
  // the lists.
  static Children* k = new Children;
  return *k;
}

void ReapLeftovers() {
  auto& k = Kids();
  std::lock_guard<std::mutex> lock(k.mu);
  for (size_t i = 0; i < k.unreaped.size();) {
    // 0 means still running. The pid (reaped now) and -1 (nothing to reap) both drop the entry.
    // The last entry takes its place and i stays, so that one is tested next: with 10 ended, {10,
    // 11, 12} becomes {12, 11} and 12 follows.
    if (::waitpid(k.unreaped[i], nullptr, WNOHANG) != 0) {
      k.unreaped[i] = k.unreaped.back();
      k.unreaped.pop_back();
    } else {
      ++i;
    }
  }
}

ProcState::~ProcState() {
  if (child_) {
    auto& k = Kids();
    std::lock_guard<std::mutex> lock(k.mu);
    // A child still running goes to the list that ReapLeftovers works through at the next Create.
    // No lock on mu_ is needed, as nobody else refers to this object any more.
    if (!reaped_ && ::waitpid(pid_, nullptr, WNOHANG) == 0) k.unreaped.push_back(pid_);
    auto it = k.live.find(pid_);
    // The system may have given the pid to a newer child, whose entry is not expired and must
    // stay.
    if (it != k.live.end() && it->second.expired()) k.live.erase(it);
  }
  if (pidfd_ >= 0) ::close(pidfd_);
}

void ProcState::FinishLocked() {
  ended_ = true;
  int status = 0;
  // Only a parent can collect a status, so a process that is not our child ends with code 0 unless
  // Terminate set one.
  pid_t r = child_ ? ::waitpid(pid_, &status, WNOHANG) : -1;
  if (r == pid_) {
    reaped_ = true;
    // A normal exit gives its status and a signal gives 128 plus its number: exit(3) is 3, death
    // by SIGKILL (9) is 137.
    code_ = WIFEXITED(status) ? DWORD(WEXITSTATUS(status)) : DWORD(128 + WTERMSIG(status));
  } else {
    reaped_ = child_ && r < 0;  // gone already (SIGCHLD ignored): nothing to reap
    code_ = 0;
  }
  // Terminate kills with SIGKILL, which would read as 137; the code its caller asked for replaces
  // that.
  if (terminated_) code_ = terminateCode_;
}

bool ProcState::Ended() {
  std::lock_guard<std::mutex> lock(mu_);
  if (ended_) return true;
  pollfd p{pidfd_, POLLIN, 0};
  // A pidfd becomes readable when its process ends, and a missing one means it had ended before.
  // ended_ is not cleared again, so the status is collected at most once here.
  if (pidfd_ < 0 || ::poll(&p, 1, 0) > 0) FinishLocked();
  return ended_;
}

bool ProcState::WaitEnd(uint32_t ms, bool infinite) {
  if (Ended()) return true;
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    int timeout = -1;
    if (!infinite) {
      timespec now{};
      ::clock_gettime(CLOCK_MONOTONIC, &now);
      // The nanosecond difference may be negative and still adds up: from 10.9 s to 12.1 s is 2000
      // - 800 = 1200 ms.
      int64_t spent = int64_t(now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
      // One last look at the deadline, so an end that coincides with it still counts. With ms 0
      // this is reached without a poll.
      if (spent >= int64_t(ms)) return Ended();
      // poll takes an int, so a longer wait is cut to INT_MAX and the loop goes round for the
      // rest.
      timeout = int(std::min<int64_t>(int64_t(ms) - spent, INT_MAX));
    }
    pollfd p{pidfd_, POLLIN, 0};
    int r = ::poll(&p, 1, timeout);
    // A timeout or a signal (EINTR) goes round again. The time left is worked out from the same
    // start, so interruptions do not lengthen the wait.
    if (r > 0 || (r < 0 && errno != EINTR)) return Ended();
  }
}

DWORD ProcState::ExitCode() {
  // Ended takes mu_ itself, and mu_ is not recursive, so it must come before the lock below.
  if (!Ended()) return STILL_ACTIVE;
  std::lock_guard<std::mutex> lock(mu_);
  return code_;
}

DWORD ProcState::Terminate(UINT code) {
  if (Ended()) return ERROR_ACCESS_DENIED;
  std::lock_guard<std::mutex> lock(mu_);
  // The kill and the record of its code happen under one hold of mu_. Otherwise another thread
  // could see the end in between and settle on 137.
  if (PidfdKill(pidfd_) != 0) return ERROR_ACCESS_DENIED;
  terminated_ = true;
  terminateCode_ = code;
  return ERROR_SUCCESS;
}

// A process handle (kind Process) or the thread handle of its first thread
// (kind Thread): both are signalled when the process ends.
template <KKind K>
class ProcessObject : public KObject {
 public:
  explicit ProcessObject(std::shared_ptr<ProcState> st) : st_(std::move(st)) {}
  KKind Kind() const override { return K; }
  bool Waitable() const override { return true; }
  // Waiting consumes nothing: once the process has ended, every later wait succeeds too.
  DWORD TryWait() override { return st_->Ended() ? WAIT_OBJECT_0 : WAIT_TIMEOUT; }
  DWORD Wait(uint32_t ms, bool infinite) override { return st_->WaitEnd(ms, infinite) ? WAIT_OBJECT_0 : WAIT_TIMEOUT; }
  const std::shared_ptr<ProcState>& state() const { return st_; }

 private:
  std::shared_ptr<ProcState> st_;
};
using Process = ProcessObject<KKind::Process>;
using Thread = ProcessObject<KKind::Thread>;

// This process, behind GetCurrentProcess(): never signalled while anyone
// can wait on it.
class SelfProcess : public KObject {
 public:
  KKind Kind() const override { return KKind::Process; }
  bool Waitable() const override { return true; }
  DWORD TryWait() override { return WAIT_TIMEOUT; }
  DWORD Wait(uint32_t ms, bool infinite) override {
    if (infinite)
      for (;;) ::pause();
    timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    // An interrupted nanosleep writes the time left into ts, so the next round sleeps only for the
    // rest.
    while (::nanosleep(&ts, &ts) != 0) {
    }
    return WAIT_TIMEOUT;
  }
};

// Runs during static initialisation, which registers the object without a call from elsewhere.
[[maybe_unused]] const bool gSelfSet = [] {
  SetCurrentProcessObject(std::make_shared<SelfProcess>());
  return true;
}();

bool IsSelf(HANDLE h) {
  // The pseudo handle is told by its value, before any lookup. A real handle to this process, as
  // OpenProcess gives for its own id, is told by its object.
  if (reinterpret_cast<uintptr_t>(h) == uintptr_t(-1)) return true;
  auto obj = LookupHandle(h);
  return obj && obj == CurrentProcessObject();
}

// ---------------------------------------------------------------------------
// Finding the program.

bool IsProgramFile(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

bool EndsWithNoCase(std::u16string_view s, std::u16string_view tail) {
  return s.size() >= tail.size() && EqualNoCase(s.substr(s.size() - tail.size()), tail);
}

// A Windows path of the machine, then a built program by base name.
DWORD FindProgram(std::u16string_view name, std::string* host) {
  while (!name.empty() && (name.front() == u' ' || name.front() == u'\t')) name.remove_prefix(1);
  while (!name.empty() && (name.back() == u' ' || name.back() == u'\t')) name.remove_suffix(1);
  if (name.empty()) return ERROR_FILE_NOT_FOUND;

  // For "C:\tools\Edit.exe" the base is "Edit.exe"; a name with no separator is its own base.
  const size_t cut = name.find_last_of(u"\\/:");
  std::u16string_view base = cut == std::u16string_view::npos ? name : name.substr(cut + 1);
  std::string h;
  if (path::ToHost(name, &h) == ERROR_SUCCESS && IsProgramFile(h)) {
    *host = h;
    return ERROR_SUCCESS;
  }
  // Only a base without a dot gets the extension: "edit" also tries "edit.exe", "edit.v2" does
  // not.
  if (base.find(u'.') == std::u16string_view::npos &&
      path::ToHost(std::u16string(name) + u".exe", &h) == ERROR_SUCCESS && IsProgramFile(h)) {
    *host = h;
    return ERROR_SUCCESS;
  }

  // From here the folder in the name no longer matters: "C:\tools\Edit.exe" looks for "Edit" in
  // the module folder.
  if (EndsWithNoCase(base, u".exe")) base.remove_suffix(4);
  if (base.empty() || EndsWithNoCase(base, u".so")) return ERROR_FILE_NOT_FOUND;
  const std::string dir = machine::ModuleDir();
  const std::string want = ToUtf8(base);
  // The exact spelling comes first. The scan below ignores case and takes the first match in
  // directory order, so "Edit" can find "edit".
  if (IsProgramFile(dir + "/" + want)) {
    *host = dir + "/" + want;
    return ERROR_SUCCESS;
  }
  DWORD result = ERROR_FILE_NOT_FOUND;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (EqualNoCaseUtf8(e->d_name, want) && IsProgramFile(dir + "/" + e->d_name)) {
        *host = dir + "/" + e->d_name;
        result = ERROR_SUCCESS;
        break;
      }
    }
    ::closedir(d);
  }
  return result;
}

// ---------------------------------------------------------------------------
// The child's environment.

constexpr const char* kPassedVars[] = {"BREVANT_ROOT=", "BREVANT_CMDLINE=", "BREVANT_SHOW=", "BREVANT_CWD="};

bool IsPassedVar(std::string_view entry) {
  // The prefixes include the "=", so a variable whose name is merely longer, such as
  // BREVANT_ROOTS, is not matched.
  for (const char* p : kPassedVars)
    if (entry.substr(0, std::strlen(p)) == p) return true;
  return false;
}

std::vector<std::string> ChildEnvironment(const void* block, bool unicode) {
  std::vector<std::string> env;
  auto keep = [&](std::string e) {
    // The passed variables are dropped from whatever the caller supplies, so this process's own
    // values do not leak through or stand beside the new ones Create adds.
    if (!e.empty() && !IsPassedVar(e)) env.push_back(std::move(e));
  };
  if (!block) {
    for (char** e = environ; e && *e; ++e) keep(*e);
  } else if (unicode) {
    // A block is a run of NUL-terminated strings closed by an empty one. For "A=1", "B=2" each
    // step moves 3 + 1 units and the loop ends on the final NUL.
    for (auto p = static_cast<const WCHAR*>(block); *p;) {
      std::u16string_view s = WideView(p);
      keep(ToUtf8(s));
      p += s.size() + 1;
    }
  } else {
    for (auto p = static_cast<const char*>(block); *p;) {
      std::string_view s(p);
      keep(ToUtf8(AnsiToWide(s)));
      p += s.size() + 1;
    }
  }
  const std::string root = root::Path();
  if (!root.empty()) env.push_back("BREVANT_ROOT=" + root);
  return env;
}

// The pointers lead into v's own strings, so v must outlive the result and stay unchanged. The
// closing null is the end mark posix_spawn needs.
std::vector<char*> Pointers(std::vector<std::string>& v) {
  std::vector<char*> p;
  for (auto& s : v) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

DWORD SpawnError(int e) {
  switch (e) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case ENOEXEC:
      return ERROR_BAD_EXE_FORMAT;
    case E2BIG:
      return ERROR_INVALID_PARAMETER;
    default:
      return ERROR_NOT_ENOUGH_MEMORY;
  }
}

bool Fail(DWORD e) {
  SetLastError(e);
  return false;
}

void KillAndReap(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

bool Create(std::u16string_view app, const WCHAR* commandLine, DWORD flags, const void* environment,
            const WCHAR* currentDirectory, const STARTUPINFOW& si, PROCESS_INFORMATION* pi) {
  ReapLeftovers();
  if (flags & CREATE_SUSPENDED) return Fail(ERROR_NOT_SUPPORTED);  // nothing could resume it
  const std::u16string cmd(commandLine ? WideView(commandLine) : app);
  if (cmd.size() > kMaxCommandLine) return Fail(ERROR_INVALID_PARAMETER);

  // The program: the application name, else the command line's first token.
  std::u16string program(app);
  if (program.empty()) {
    std::u16string_view line(cmd);
    // A line of blanks gives npos, which the min turns into the line's length, leaving an empty
    // line instead of cutting past its end.
    line.remove_prefix(std::min(line.find_first_not_of(u" \t"), line.size()));
    auto first = SplitCommandLine(line.substr(0, ProgramTokenEnd(line)));
    if (!first.empty()) program = first[0];
  }
  std::string host;
  if (DWORD e = FindProgram(program, &host)) return Fail(e);

  // The folder reaches the child only as BREVANT_CWD; the spawn itself changes no directory. A
  // given folder must exist on the host.
  std::u16string cwd = path::CurrentDirectory();
  if (currentDirectory) {
    std::string hostDir;
    struct stat st {};
    if (path::Full(WideView(currentDirectory), &cwd) != ERROR_SUCCESS ||
        path::ToHost(cwd, &hostDir) != ERROR_SUCCESS || ::stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return Fail(ERROR_DIRECTORY);
  }

  std::vector<std::string> env = ChildEnvironment(environment, flags & CREATE_UNICODE_ENVIRONMENT);
  env.push_back("BREVANT_CMDLINE=" + ToUtf8(cmd));
  env.push_back("BREVANT_CWD=" + ToUtf8(cwd));
  if (si.dwFlags & STARTF_USESHOWWINDOW) env.push_back("BREVANT_SHOW=" + std::to_string(si.wShowWindow));

  std::vector<std::string> argv;
  for (const auto& a : SplitCommandLine(cmd)) argv.push_back(ToUtf8(a));
  // A program expects argv[0], even when the command line splits into nothing.
  if (argv.empty()) argv.push_back(ToUtf8(program));

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // Ignored signals and the signal mask survive an exec, so the child is given default actions and
  // an empty mask whatever this process has set.
  for (int s : {SIGPIPE, SIGCHLD, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  auto argvp = Pointers(argv);
  auto envp = Pointers(env);
  pid_t pid = -1;
  // posix_spawn takes the path as it is, without a PATH search, and returns its error instead of
  // setting errno.
  int err = ::posix_spawn(&pid, host.c_str(), nullptr, &attr, argvp.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  if (err != 0) return Fail(SpawnError(err));

  int pidfd = plat::process::PidfdOpen(pid);
  // ESRCH means the child is gone already, which ProcState handles with a pidfd of -1. Other
  // errors leave no way to wait on it, so it is killed.
  if (pidfd < 0 && errno != ESRCH) {
    KillAndReap(pid);
    return Fail(ERROR_NO_SYSTEM_RESOURCES);
  }
  auto st = std::make_shared<ProcState>(pid, pidfd, true);
  HANDLE hp = AddHandle(std::make_shared<Process>(st));
  HANDLE ht = hp ? AddHandle(std::make_shared<Thread>(st)) : nullptr;
  // Without both handles the call fails as a whole. The child is killed and waited for, which
  // reaps it, and pi stays untouched.
  if (!ht) {
    if (hp) CloseHandle(hp);
    st->Terminate(1);
    st->WaitEnd(0, true);
    return Fail(ERROR_NO_SYSTEM_RESOURCES);
  }
  {
    auto& k = Kids();
    std::lock_guard<std::mutex> lock(k.mu);
    // Entered only after both handles exist. An expired entry of an earlier child with the same
    // pid is overwritten.
    k.live[pid] = st;
  }
  pi->hProcess = hp;
  pi->hThread = ht;
  pi->dwProcessId = DWORD(pid);
  pi->dwThreadId = DWORD(pid);  // the first thread's id is the process id
  SetLastError(ERROR_SUCCESS);
  return true;
}

std::u16string Wide(const char* s) { return s ? AnsiToWide(s) : std::u16string(); }

}  // namespace

pid_t PidOf(HANDLE h) {
  if (IsSelf(h)) return ::getpid();
  auto obj = LookupHandle(h);
  // A thread handle is refused as well: the cast below is right only for kind Process.
  if (!obj || obj->Kind() != KKind::Process) return -1;
  return static_cast<Process*>(obj.get())->state()->pid();
}

}  // namespace plat::process

using plat::process::Process;

BOOL WINAPI CreateProcessW(LPCWSTR app, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                           DWORD flags, LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW si,
                           LPPROCESS_INFORMATION pi) {
  if ((!app && !commandLine) || !si || !pi) return plat::process::Fail(ERROR_INVALID_PARAMETER);
  return plat::process::Create(plat::WideView(app), commandLine, flags, environment, currentDirectory, *si, pi);
}

BOOL WINAPI CreateProcessA(LPCSTR app, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                           DWORD flags, LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA si,
                           LPPROCESS_INFORMATION pi) {
  if ((!app && !commandLine) || !si || !pi) return plat::process::Fail(ERROR_INVALID_PARAMETER);
  // Only the flags and the show value are carried over, as Create reads nothing else from it.
  STARTUPINFOW w{};
  w.cb = sizeof w;
  w.dwFlags = si->dwFlags;
  w.wShowWindow = si->wShowWindow;
  const std::u16string wideCmd = plat::process::Wide(commandLine);
  const std::u16string wideDir = plat::process::Wide(currentDirectory);
  // Null is passed on as null, not as an empty string: Create falls back to app or the current
  // directory only for null.
  return plat::process::Create(plat::process::Wide(app), commandLine ? wideCmd.c_str() : nullptr, flags,
                               environment, currentDirectory ? wideDir.c_str() : nullptr, w, pi);
}

UINT WINAPI WinExec(LPCSTR commandLine, UINT showCommand) {
  if (!commandLine) return ERROR_FILE_NOT_FOUND;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = WORD(showCommand);
  PROCESS_INFORMATION pi{};
  // CreateProcessA takes a writable command line, so it gets a copy.
  std::string cmd(commandLine);
  if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    DWORD e = GetLastError();
    // Callers of WinExec take values above 31 as success. ERROR_BAD_EXE_FORMAT is 193 and would
    // read as one, so it becomes ERROR_BAD_FORMAT (11); the remaining errors become 0.
    return (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) ? e : e == ERROR_BAD_EXE_FORMAT ? ERROR_BAD_FORMAT : 0;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return 33;
}

BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  if (!exitCode) return plat::process::Fail(ERROR_INVALID_PARAMETER);
  if (plat::process::IsSelf(process)) {
    *exitCode = STILL_ACTIVE;
    return TRUE;
  }
  auto p = plat::LookupHandleAs<Process>(process, plat::KKind::Process);
  if (!p) return FALSE;
  *exitCode = p->state()->ExitCode();
  return TRUE;
}

void WINAPI ExitProcess(UINT exitCode) {
  // The detaches run before std::exit starts on exit handlers and static destructors.
  plat::module::RunDetaches();
  std::exit(int(exitCode));
}

BOOL WINAPI TerminateProcess(HANDLE process, UINT exitCode) {
  if (plat::process::IsSelf(process)) {
    // _exit skips the flushing of stdio buffers, so it is done by hand; exit handlers and detaches
    // are left out.
    std::fflush(nullptr);
    ::_exit(int(exitCode));
  }
  auto p = plat::LookupHandleAs<Process>(process, plat::KKind::Process);
  if (!p) return FALSE;
  if (DWORD e = p->state()->Terminate(exitCode)) return plat::process::Fail(e);
  return TRUE;
}

HANDLE WINAPI OpenProcess(DWORD, BOOL, DWORD processId) {
  // pid_t is signed, so a larger id would turn negative.
  if (processId == 0 || processId > DWORD(INT_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const pid_t pid = pid_t(processId);
  if (pid == ::getpid()) return plat::AddHandle(plat::CurrentProcessObject());
  // Declared outside the block: if this becomes the last reference, its destructor locks the same
  // mutex, which must be free by then.
  std::shared_ptr<plat::process::ProcState> st;
  {
    auto& k = plat::process::Kids();
    std::lock_guard<std::mutex> lock(k.mu);
    auto it = k.live.find(pid);
    if (it != k.live.end()) st = it->second.lock();
  }
  // A known child shares its existing state and so its real exit code. Any other process gets a
  // state of its own, marked as no child.
  if (!st) {
    int fd = plat::process::PidfdOpen(pid);
    if (fd < 0) {
      SetLastError(errno == ESRCH || errno == EINVAL ? ERROR_INVALID_PARAMETER : ERROR_NO_SYSTEM_RESOURCES);
      return nullptr;
    }
    st = std::make_shared<plat::process::ProcState>(pid, fd, false);
  }
  return plat::AddHandle(std::make_shared<Process>(st));
}

HANDLE WINAPI GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(intptr_t(-1)); }
HANDLE WINAPI GetCurrentThread(void) { return reinterpret_cast<HANDLE>(intptr_t(-2)); }
DWORD WINAPI GetCurrentProcessId(void) { return DWORD(::getpid()); }
// In a process's first thread this equals the process id, which agrees with the dwThreadId Create
// reports.
DWORD WINAPI GetCurrentThreadId(void) { return DWORD(::gettid()); }

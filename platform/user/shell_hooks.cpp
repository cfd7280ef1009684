// Shell, help and session calls as recorded hooks with scripted answers.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nt/shell.h>
#include <plat/root.h>
#include <plat/text.h>
#include <plat/ui.h>

namespace plat::ui {
namespace {

constexpr char kLog[] = "uihooks.log";
constexpr char kScript[] = "hooks.answers";

// A tab separates fields and a newline ends a record in the log, so neither may appear raw inside
// an argument. The backslash is doubled so that Unescape can tell a real one from an escape.
// Working on single UTF-8 bytes is sound because the bytes of a multi-byte character never equal
// an ASCII one.
std::string Escape(std::u16string_view s) {
  std::string out;
  for (char c : ToUtf8(s)) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::u16string Unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A lone backslash at the very end has nothing to escape and is kept as it is.
    if (s[i] != '\\' || i + 1 == s.size()) {
      out.push_back(s[i]);
      continue;
    }
    char e = s[++i];
    // Any other escaped character stands for itself, which also turns a doubled backslash back
    // into one.
    out.push_back(e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e);
  }
  return ToUtf16(out);
}

// A whole file under an exclusive lock of its own, so processes of the
// root share one script and one log without losing lines.
class LockedFile {
 public:
  // Opening creates a missing file, and flock then blocks until other holders let go. Callers must
  // check ok() before reading or writing.
  explicit LockedFile(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~LockedFile() {
    // Closing the descriptor also gives up the lock, so the lock lasts as long as the object.
    if (fd_ >= 0) ::close(fd_);
  }
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  bool ok() const { return fd_ >= 0; }
  std::string Read() {
    std::string s;
    char buf[4096];
    ::lseek(fd_, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) s.append(buf, size_t(n));
    return s;
  }
  void Replace(const std::string& s) {
    // The file is emptied in place, so processes waiting for the lock still hold the same file.
    // The seek that follows matters because Read leaves the offset at the old end, and writing
    // there would leave a gap of zero bytes.
    if (::ftruncate(fd_, 0) != 0) return;
    ::lseek(fd_, 0, SEEK_SET);
    Write(s);
  }
  void Append(const std::string& s) {
    ::lseek(fd_, 0, SEEK_END);
    Write(s);
  }

 private:
  void Write(const std::string& s) {
    // write may take only part of the data, so the loop goes on from where it stopped.
    for (size_t at = 0; at < s.size();) {
      ssize_t n = ::write(fd_, s.data() + at, s.size() - at);
      if (n <= 0) return;
      at += size_t(n);
    }
  }
  int fd_;
};

}  // namespace

std::string HookLogPath() { return root::Folder("log") + "/" + kLog; }
std::string HookScriptPath() { return root::Folder("ui") + "/" + kScript; }

void RecordHook(std::string_view name, const std::vector<std::u16string>& args) {
  if (!root::Valid()) return;  // a process without a machine has no log
  std::string line(name);
  for (const auto& a : args) line += "\t" + Escape(a);
  LockedFile log(HookLogPath());
  if (log.ok()) log.Append(line + "\n");
}

bool TakeHookAnswer(std::string_view name, std::string* answer) {
  if (!root::Valid()) return false;
  std::string path = HookScriptPath();
  // Checked first because LockedFile would create an empty script where there was none.
  if (::access(path.c_str(), F_OK) != 0) return false;
  LockedFile script(path);
  if (!script.ok()) return false;
  // Reading, choosing and rewriting happen under one lock, so two processes cannot take the same
  // answer.
  std::string text = script.Read(), kept;
  bool found = false;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    size_t tab = line.find('\t');
    // Only the first line with this name is used up; later ones stay for later calls, in order.
    // The answer is everything after the first tab, and a line without a tab never matches but is
    // kept.
    if (!found && tab != std::string::npos && std::string_view(line).substr(0, tab) == name) {
      *answer = line.substr(tab + 1);
      found = true;
      continue;
    }
    kept += line + "\n";
  }
  if (found) script.Replace(kept);
  return found;
}

std::vector<HookCall> RecordedHooks() {
  std::vector<HookCall> out;
  std::ifstream in(HookLogPath());
  for (std::string line; std::getline(in, line);) {
    HookCall call;
    size_t at = 0;
    // Fields are split before they are unescaped, so an escaped tab stays inside its argument.
    // Empty fields count: a name followed by two tabs and B gives the arguments "" and "B".
    for (bool first = true;; first = false) {
      size_t tab = line.find('\t', at);
      std::string_view field = std::string_view(line).substr(at, tab == std::string::npos ? std::string::npos : tab - at);
      if (first) call.name = std::string(field);
      else call.args.push_back(Unescape(field));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    out.push_back(std::move(call));
  }
  return out;
}

}  // namespace plat::ui

namespace {

// A null string is logged as an empty field, so the later arguments keep their positions.
std::u16string Text(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

std::u16string Number(uint64_t v) {
  std::string d = std::to_string(v);
  return std::u16string(d.begin(), d.end());
}

long AnswerOr(std::string_view name, long fallback) {
  std::string a;
  if (!plat::ui::TakeHookAnswer(name, &a)) return fallback;
  // Base 0 lets a script write 42 or 0x2A alike; text that is no number gives 0.
  return std::strtol(a.c_str(), nullptr, 0);
}

}  // namespace

HINSTANCE WINAPI ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show) {
  plat::ui::RecordHook("ShellExecuteW", {Text(verb), Text(file), Text(parameters), Text(directory), Number(uint64_t(show))});
  // ShellExecuteW reports success with a value above 32, so the fallback counts as success.
  return HandleFrom32<HINSTANCE>(uint32_t(AnswerOr("ShellExecuteW", 42)));
}

BOOL WINAPI WinHelpW(HWND, LPCWSTR helpFile, UINT command, ULONG_PTR data) {
  plat::ui::RecordHook("WinHelpW", {Text(helpFile), Number(command), Number(data)});
  return AnswerOr("WinHelpW", TRUE) ? TRUE : FALSE;
}

BOOL WINAPI ExitWindowsEx(UINT flags, DWORD) {
  plat::ui::RecordHook("ExitWindowsEx", {Number(flags)});
  // A scripted 0 makes the call fail with the error set below; with no script it succeeds.
  if (AnswerOr("ExitWindowsEx", TRUE)) return TRUE;
  SetLastError(ERROR_PRIVILEGE_NOT_HELD);
  return FALSE;
}

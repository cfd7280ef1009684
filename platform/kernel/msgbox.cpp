// Message boxes answered by the root's responder: the process's hook, the
// root's script, or the default button. Every box is logged.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include <nt/msgbox.h>
#include <plat/prompts.h>
#include <plat/root.h>
#include <plat/text.h>

#include "file_util.h"
#include "msgbox_script.h"

namespace {

// Settles each message box as a button id and appends the outcome to a log under the root. The
// public entry points converge on MessageBoxExW, which rejects unknown button kinds, then obtains
// the id from Answer, directly or through an installed modal loop that gets Answer as a callback.
// Log runs last, once the id is known. The hook is guarded by gHookMu and the loop pointer is
// atomic, so both can be replaced while other threads show boxes.
std::mutex gHookMu;
plat::prompts::MessageBoxHook gHook;
std::atomic<plat::prompts::ModalLoop> gModalLoop{nullptr};

constexpr UINT kLastKind = MB_CANCELTRYCONTINUE;

// Keeps a log entry on one line with four tab-separated fields. Working on bytes is enough,
// because UTF-8 never uses these ASCII values inside a longer character.
std::string Escaped(std::u16string_view s) {
  std::string in = plat::ToUtf8(s), out;
  out.reserve(in.size());
  for (char c : in) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

void Log(std::u16string_view caption, std::u16string_view text, UINT type, int answer) {
  std::string path = plat::prompts::MessageBoxLogPath();
  if (path.empty()) return;
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", type);
  std::string line = Escaped(caption) + '\t' + Escaped(text) + '\t' + hex + '\t' + plat::prompts::AnswerName(answer) + '\n';
  int fd = plat::file::OpenOwnFile(path, O_WRONLY | O_CREAT | O_APPEND, plat::file::kNewFileMode);
  if (fd < 0) return;
  // With O_APPEND the whole line goes to the current end of the file, so processes sharing the log
  // don't overwrite each other.
  ssize_t r = ::write(fd, line.data(), line.size());
  (void)r;  // the box is answered whether or not the log takes the line
  ::close(fd);
}

int Answer(std::u16string_view caption, std::u16string_view text, UINT type) {
  plat::prompts::MessageBoxHook hook;
  {
    // The hook is copied under the lock and called outside it, so a hook may open another box or
    // replace itself without deadlocking on this non-recursive mutex.
    std::lock_guard<std::mutex> lock(gHookMu);
    hook = gHook;
  }
  if (hook) return hook(caption, text, type);
  if (int scripted = plat::prompts::TakeScriptedAnswer(text)) return scripted;
  return plat::prompts::DefaultAnswer(type);
}

}  // namespace

namespace plat::prompts {

void SetModalLoop(ModalLoop loop) { gModalLoop.store(loop); }

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
  std::lock_guard<std::mutex> lock(gHookMu);
  MessageBoxHook previous = std::move(gHook);
  gHook = std::move(hook);
  return previous;
}

int Buttons(UINT type, int out[4]) {
  static const int kButtons[kLastKind + 1][3] = {
      {IDOK, 0, 0},          {IDOK, IDCANCEL, 0},  {IDABORT, IDRETRY, IDIGNORE},      {IDYES, IDNO, IDCANCEL},
      {IDYES, IDNO, 0},      {IDRETRY, IDCANCEL, 0}, {IDCANCEL, IDTRYAGAIN, IDCONTINUE},
  };
  UINT kind = type & MB_TYPEMASK;
  if (kind > kLastKind) return 0;
  int count = 0;
  for (int b : kButtons[kind])
    if (b) out[count++] = b;
  // Help comes after the kind's own buttons, so a three-button kind fills all four slots of out.
  if (type & MB_HELP) out[count++] = IDHELP;
  return count;
}

int DefaultAnswer(UINT type) {
  int buttons[4];
  const int count = Buttons(type, buttons);
  if (!count) return 0;
  // MB_YESNO | MB_DEFBUTTON2 is 0x104: the index is 0x100 >> 8 = 1, giving IDNO. MB_DEFBUTTON3
  // gives 2, past the two buttons, so the first, IDYES, is taken.
  int index = int((type & MB_DEFMASK) >> 8);
  return buttons[index < count ? index : 0];
}

std::string MessageBoxLogPath() {
  std::string log = root::Folder("log");
  return log.empty() ? log : log + "/messagebox.log";
}

std::string MessageBoxScriptPath() {
  std::string r = root::Path();
  return r.empty() ? r : r + "/ui/messagebox.answers";
}

}  // namespace plat::prompts

int WINAPI MessageBoxExW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, WORD) {
  std::u16string_view c = caption ? plat::WideView(caption) : std::u16string_view(u"Error");
  std::u16string_view t = plat::WideView(text);
  if ((type & MB_TYPEMASK) > kLastKind) {
    Log(c, t, type, 0);
    SetLastError(ERROR_INVALID_MSGBOX_STYLE);
    return 0;
  }
  plat::prompts::ModalLoop modal = gModalLoop.load();
  // The callback captures locals by reference, so the loop must not keep it after returning.
  int answer = modal ? modal(owner, c, t, type, [&] { return Answer(c, t, type); }) : Answer(c, t, type);
  Log(c, t, type, answer);
  return answer;
}

int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  return MessageBoxExW(owner, text, caption, type, 0);
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  std::u16string t = text ? plat::AnsiToWide(text) : std::u16string();
  std::u16string c = caption ? plat::AnsiToWide(caption) : std::u16string();
  // A null caption stays null so that MessageBoxExW substitutes its default title; an empty one
  // stays empty.
  return MessageBoxExW(owner, t.c_str(), caption ? c.c_str() : nullptr, type, 0);
}

BOOL WINAPI MessageBeep(UINT) { return TRUE; }

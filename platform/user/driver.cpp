// The test driver: input as a user gives it, and scripted answers for
// modal dialogs.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <nt/propsheet.h>
#include <plat/root.h>
#include <plat/text.h>
#include <plat/ui.h>

#include "backend.h"
#include "dialog_state.h"

namespace plat::ui {
namespace {

constexpr char kDialogScript[] = "dialog.answers";

using plat::user::LocalWindow;

using plat::user::IsClass;

std::vector<std::string> Split(std::string_view s, char by) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    size_t next = s.find(by, at);
    out.emplace_back(s.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
    if (next == std::string_view::npos) return out;
    at = next + 1;
  }
}

std::string Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return std::string(s);
}

bool Number(const std::string& s, long* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  *v = std::strtol(s.c_str(), &end, 0);
  return *end == 0;
}

// Whether a script key names this dialog.
bool KeyMatches(HWND dialog, std::string_view key) {
  auto state = plat::user::StateOf<plat::user::DialogState>(dialog);
  if (key.size() > 1 && key[0] == '#') {
    long id;
    return state && Number(std::string(key.substr(1)), &id) && id == state->templateId;
  }
  WCHAR title[256];
  GetWindowTextW(dialog, title, 256);
  return ToUtf8(WideView(title)).find(key) != std::string::npos;
}

}  // namespace

HWND FindControl(HWND root, int id) {
  for (const auto& c : plat::user::LocalChildren(HandleToUlong(root))) {
    if (int(WORD(c->id)) == WORD(id)) return plat::user::HwndOf(c->hwnd);
  }
  for (const auto& c : plat::user::LocalChildren(HandleToUlong(root)))
    if (HWND found = FindControl(plat::user::HwndOf(c->hwnd), id)) return found;
  return nullptr;
}

bool TakesInput(HWND window) {
  for (HWND h = window; h; h = (GetWindowLongW(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : nullptr) {
    if (!LocalWindow(HandleToUlong(h)) || !IsWindowVisible(h) || !IsWindowEnabled(h)) return false;
  }
  return window != nullptr;
}

bool SetText(HWND control, std::u16string_view text) {
  if (!TakesInput(control)) return false;
  std::u16string t(text);
  if (IsClass(control, plat::user::EditProc) && !plat::user::EditTakes(control, text, &t)) return false;
  // EDIT tells its parent itself; other windows just take the title.
  return SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str())) != 0;
}

bool Select(HWND control, int index) {
  if (!TakesInput(control)) return false;
  bool combo = IsClass(control, plat::user::ComboBoxProc);
  if (!combo && !IsClass(control, plat::user::ListBoxProc)) return false;
  UINT count = combo ? CB_GETCOUNT : LB_GETCOUNT;
  if (index < 0 || index >= int(SendMessageW(control, count, 0, 0))) return false;
  LRESULT before = SendMessageW(control, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
  SendMessageW(control, combo ? CB_SETCURSEL : LB_SETCURSEL, WPARAM(index), 0);
  if (before != index) plat::user::NotifyParent(control, combo ? CBN_SELCHANGE : LBN_SELCHANGE);
  return true;
}

bool Click(HWND control) {
  if (!TakesInput(control)) return false;
  if (IsClass(control, plat::user::ButtonProc)) {
    SendMessageW(control, BM_CLICK, 0, 0);
    return true;
  }
  // A notifying static tells its parent of a click, as buttons do.
  if (IsClass(control, plat::user::StaticProc) && (GetWindowLongW(control, GWL_STYLE) & SS_NOTIFY)) {
    plat::user::NotifyParent(control, BN_CLICKED);
    return true;
  }
  return false;
}

bool Step(HWND upDown, int steps) {
  return TakesInput(upDown) && IsClass(upDown, plat::user::UpDownProc) && plat::user::MoveRange(upDown, steps, true);
}

bool Slide(HWND slider, int position) {
  return TakesInput(slider) && IsClass(slider, plat::user::TrackBarProc) &&
         plat::user::MoveRange(slider, position, false);
}

bool ModalSteps::Run(HWND dialog) {
  if (next_ < steps_.size()) return steps_[next_++](dialog);
  overrun_ = true;
  return Click(GetDlgItem(dialog, IDCANCEL));
}

bool PressAt(HWND control, POINT client) {
  if (!TakesInput(control)) return false;
  if (IsClass(control, plat::user::UpDownProc)) {
    HWND buddy = reinterpret_cast<HWND>(SendMessageW(control, UDM_GETBUDDY, 0, 0));
    if (buddy && TakesInput(buddy)) SetFocus(buddy);
  } else if (!IsClass(control, plat::user::StaticProc)) {
    SetFocus(control);
  }
  plat::user::PressControl(control, client);
  return true;
}

bool DragTo(HWND control, POINT client) {
  return TakesInput(control) && plat::user::DragControl(control, client);
}

bool LetGo(HWND control) {
  if (!plat::user::LocalWindow(HandleToUlong(control))) return false;
  plat::user::LetGoControl(control);
  return true;
}

bool Wheel(HWND window, int notches) {
  if (!TakesInput(window) || notches == 0) return false;
  // A turn one wheel message can carry.
  notches = std::clamp(notches, -SHRT_MAX / WHEEL_DELTA, SHRT_MAX / WHEEL_DELTA);
  SendMessageW(window, WM_MOUSEWHEEL, MAKELONG(0, WORD(short(notches * WHEEL_DELTA))), 0);
  return true;
}

bool PressKey(HWND window, UINT virtualKey, HeldKeys held) {
  HWND target = GetFocus() ? GetFocus() : window;
  plat::user::SetModifierKeys(held.shift, held.control);
  if (!TakesInput(target)) return false;
  return PostMessageW(target, WM_KEYDOWN, virtualKey, 1) != 0;
}

bool PressHelp(HWND window) {
  HWND target = GetFocus() && (GetFocus() == window || IsChild(window, GetFocus())) ? GetFocus() : window;
  if (!TakesInput(target)) return false;
  HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, GetDlgCtrlID(target), target, 0, POINT{0, 0}};
  RECT r;
  if (GetWindowRect(target, &r)) info.MousePos = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  SendMessageW(target, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  return true;
}

bool PressContextMenu(HWND window) {
  HWND target = GetFocus() && (GetFocus() == window || IsChild(window, GetFocus())) ? GetFocus() : window;
  if (!TakesInput(target)) return false;
  SendMessageW(target, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(target), MAKELONG(0xFFFF, 0xFFFF));
  return true;
}

bool ChooseSystemMenu(HWND window, UINT id) {
  if (!TakesInput(window)) return false;
  HMENU menu = GetSystemMenu(window, FALSE);
  UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
  if (state == UINT(-1) || (state & (MF_GRAYED | MF_DISABLED))) return false;
  SendMessageW(window, WM_SYSCOMMAND, id, 0);
  return true;
}

bool DropFiles(HWND window, const std::vector<std::u16string>& paths) {
  if (!TakesInput(window) || !(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)) return false;
  SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(plat::user::NewDrop(paths)), 0);
  return true;
}

bool SwitchPage(HWND sheet, int index) {
  if (!TakesInput(sheet)) return false;
  return SendMessageW(sheet, PSM_SETCURSEL, WPARAM(index), 0) != 0;
}

ModalHook SetModalHook(ModalHook hook) { return plat::user::SetModalIdleHook(std::move(hook)); }

std::string DialogScriptPath() { return root::Folder("ui") + "/" + kDialogScript; }

bool AddDialogAnswer(std::string_view key, std::string_view commands) {
  int fd = ::open(DialogScriptPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::flock(fd, LOCK_EX);
  std::string line = std::string(key) + "\t" + std::string(commands) + "\n";
  bool ok = ::write(fd, line.data(), line.size()) == ssize_t(line.size());
  ::close(fd);
  return ok;
}

bool RunCommands(HWND dialog, std::string_view commands) {
  for (const std::string& raw : Split(commands, ';')) {
    std::string command = Trim(raw);
    if (command.empty()) continue;
    std::istringstream in(command);
    std::string verb, idText;
    in >> verb >> idText;
    std::string rest;
    std::getline(in, rest);
    rest = Trim(rest);
    long id = 0, value = 0;
    if (verb == "end") {
      if (!Number(idText, &value) || !EndDialog(dialog, value)) return false;
      continue;
    }
    if (!Number(idText, &id)) return false;
    HWND control = FindControl(dialog, int(id));
    if (!control) return false;
    bool ok = false;
    if (verb == "click") ok = Click(control);
    else if (verb == "text") ok = SetText(control, ToUtf16(rest));
    else if (verb == "select") ok = Number(rest, &value) && Select(control, int(value));
    else if (verb == "check")
      ok = Number(rest, &value) &&
           (bool(SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED) == (value != 0) || Click(control));
    if (!ok) return false;
  }
  return true;
}

}  // namespace plat::ui

namespace plat::user {

bool AnswerFromScript(HWND dialog) {
  if (!root::Valid()) return false;
  const std::string path = ui::DialogScriptPath();
  if (::access(path.c_str(), F_OK) != 0) return false;
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  ::flock(fd, LOCK_EX);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  std::string kept, commands;
  bool found = false;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    size_t tab = line.find('\t');
    const bool comment = !line.empty() && line[0] == '#' && (line.size() < 2 || line[1] < '0' || line[1] > '9');
    if (!found && !comment && tab != std::string::npos &&
        ui::KeyMatches(dialog, std::string_view(line).substr(0, tab))) {
      commands = line.substr(tab + 1);
      found = true;
      continue;
    }
    kept += line + "\n";
  }
  if (found && ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0) {
    [[maybe_unused]] ssize_t written = ::write(fd, kept.data(), kept.size());  // short: later lines are lost
  }
  ::close(fd);
  // The line is gone before its commands run, so a dialog its commands open
  // sees the next one.
  if (found) ui::RunCommands(dialog, commands);
  return found;
}

}  // namespace plat::user

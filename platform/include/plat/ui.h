// The user-interface test driver: input to the headless windows of this
// process as a user would give it, answers for modal dialogs, the recorded
// shell and help hooks, and pictures of windows.
//
// Input goes through the same checks a pointer or key would meet: a window
// that is disabled or hidden, or has a disabled or hidden ancestor, takes
// none (the call answers false). Every call runs on the thread that owns
// the window, usually from a modal idle hook or between message loops.
#pragma once

#include <functional>
#include <string>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include <nt/base.h>

namespace plat::ui {

// The descendant of `root` with that control id (depth first, pages of
// property sheets included); null when none.
PLATAPI HWND FindControl(HWND root, int id);
// True when the window and all its ancestors are visible and enabled.
PLATAPI bool TakesInput(HWND window);

// Types into an edit: the text replaces what was there and the parent
// hears EN_CHANGE. A read-only edit takes nothing, a numbers-only edit only
// digits, and a limit (EM_LIMITTEXT) cuts the text.
PLATAPI bool SetText(HWND control, std::u16string_view text);
// Chooses an item of a combo or list box; the parent hears CBN_SELCHANGE
// (LBN_SELCHANGE) when the selection changed.
PLATAPI bool Select(HWND control, int index);
// A click: BM_CLICK for buttons (BN_CLICKED follows).
PLATAPI bool Click(HWND control);
// Up-down arrows (positive steps are up) and slider positions; the buddy
// shows the new position and the parent hears WM_VSCROLL / WM_HSCROLL.
PLATAPI bool Step(HWND upDown, int steps);
PLATAPI bool Slide(HWND slider, int position);
// The pointer's first button at a point of a control (client pixels), as
// a person presses it: the focus goes to the control (an up-down's to its
// buddy, a static takes none), a list box chooses the item there, a scroll
// bar scrolls a line at its arrows and a page on its track and takes hold
// of its thumb, a slider's thumb goes there and an up-down steps by the
// half pressed. DragTo moves the pointer with the button held (a held
// thumb follows it, the scroll bar's control hearing SB_THUMBTRACK) and
// LetGo ends the press (SB_THUMBPOSITION, SB_ENDSCROLL). A click of a
// button is Click, as letting go over the control it was pressed on.
PLATAPI bool PressAt(HWND control, POINT client);
PLATAPI bool DragTo(HWND control, POINT client);
PLATAPI bool LetGo(HWND control);
// Turns the wheel over a window by notches, positive away from the user
// (the text moves down, earlier lines show): WM_MOUSEWHEEL, which a child
// that does not scroll hands on to its parent.
PLATAPI bool Wheel(HWND window, int notches);
// A key that a dialog handles (Tab, Enter, Escape, and with Control held
// Tab, Page Up and Page Down in a property sheet), or that moves a list's
// selection or a multi-line edit's lines (the arrows, Page Up, Page Down,
// Home, End; Control with Home and End for an edit): posted to the focus.
// GetKeyState answers the keys held with it until the next key pressed.
struct HeldKeys {
  bool shift = false;
  bool control = false;
};
PLATAPI bool PressKey(HWND window, UINT virtualKey, HeldKeys held = {});
// F1: WM_HELP for the window with the focus (or `window`), with a HELPINFO
// naming the control; the context-menu key: WM_CONTEXTMENU at (-1, -1).
PLATAPI bool PressHelp(HWND window);
PLATAPI bool PressContextMenu(HWND window);
// Chooses an item of the window's system menu (WM_SYSCOMMAND) when the item
// is there and enabled.
PLATAPI bool ChooseSystemMenu(HWND window, UINT id);
// Drops files on a window that accepts them (WM_DROPFILES).
PLATAPI bool DropFiles(HWND window, const std::vector<std::u16string>& paths);
// Switches a property sheet to a page as its tab would.
PLATAPI bool SwitchPage(HWND sheet, int index);

// Time for timers and time-outs is plat::clock's: a test on the virtual
// clock advances it with plat::clock::Advance (<plat/clock.h>).

// Called whenever a modal loop of this process has nothing to do; true when
// the hook acted. Returns the previous hook.
using ModalHook = std::function<bool(HWND dialog)>;
PLATAPI ModalHook SetModalHook(ModalHook hook);
class ScopedModalHook {
 public:
  explicit ScopedModalHook(ModalHook hook) : previous_(SetModalHook(std::move(hook))) {}
  ~ScopedModalHook() { SetModalHook(std::move(previous_)); }
  ScopedModalHook(const ScopedModalHook&) = delete;
  ScopedModalHook& operator=(const ScopedModalHook&) = delete;

 private:
  ModalHook previous_;
};

// A script of steps, each acting on the dialog whose modal loop waits (a
// sheet, or a dialog it opened), one at each idle, in order; a loop still
// waiting once the steps are used up is cancelled, so that a wrong script
// fails instead of hanging.
class PLATAPI ModalSteps {
 public:
  using Step = std::function<bool(HWND)>;
  explicit ModalSteps(std::vector<Step> steps) : steps_(std::move(steps)) {}
  ModalSteps(const ModalSteps&) = delete;
  ModalSteps& operator=(const ModalSteps&) = delete;
  // Every step taken, and no loop cancelled for want of one.
  bool finished() const { return next_ == steps_.size() && !overrun_; }

 private:
  bool Run(HWND dialog);
  std::vector<Step> steps_;
  size_t next_ = 0;
  bool overrun_ = false;
  ScopedModalHook hook_{[this](HWND dialog) { return Run(dialog); }};
};

// The root's script ui/dialog.answers answers modal dialogs of every
// process of the root: the first line whose key matches a waiting dialog
// is taken (and removed), its commands run in order. A line is
// "key\tcommands": the key is "#id" (the template's resource id) or a part
// of the caption; commands are separated by ';': "text ID value",
// "select ID index", "click ID", "check ID 0|1", "end RESULT". Empty lines
// and lines starting with '#' and no digit are skipped.
PLATAPI std::string DialogScriptPath();
// Appends a line to the script.
PLATAPI bool AddDialogAnswer(std::string_view key, std::string_view commands);
// Runs one line's commands on a dialog; false at the first that fails.
PLATAPI bool RunCommands(HWND dialog, std::string_view commands);

// The shell, help and session calls made on the machine (<nt/shell.h>).
struct HookCall {
  std::string name;
  std::vector<std::u16string> args;
};
PLATAPI std::vector<HookCall> RecordedHooks();
PLATAPI std::string HookLogPath();
PLATAPI std::string HookScriptPath();
PLATAPI void RecordHook(std::string_view name, const std::vector<std::u16string>& args);
// The answer of the first script line for the hook, which is removed.
PLATAPI bool TakeHookAnswer(std::string_view name, std::string* answer);

// Draws a window (with its children) as it looks: 8-bit RGBA rows, top row
// first, cut out of the picture of its top-level window (a minimised one is
// 32 by 32 pixels). What a window backend shows of a top-level window.
// False when the window is not one of this process.
PLATAPI bool Picture(HWND window, int* width, int* height, std::vector<uint8_t>* rgba);
// The same picture written as a PNG file; false also when the file cannot
// be written.
PLATAPI bool SnapshotPng(HWND window, const std::string& hostPath);

}  // namespace plat::ui

// The standard controls and the dialog class: registration, and what the
// control files share. Each control keeps its state in a WindowState of
// its own kind beside its window.
#pragma once

#include <string>
#include <vector>

#include <nt/dialog.h>

#include "windows.h"

namespace plat::user {

// Registers the system classes in this process once; true when they exist.
bool RegisterSystemClasses();

// Window procedures of the system classes.
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK UpDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TrackBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TreeViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK DialogClassProc(HWND, UINT, WPARAM, LPARAM);

// The class name of a template's predefined class atom (0x80 button...).
const char16_t* ClassOfAtom(uint16_t atom);

// Whether a window of this process is of the class with that procedure.
bool IsClass(HWND h, WNDPROC proc);

// WM_COMMAND with the control's id and the code, sent to its parent.
void NotifyParent(HWND control, WORD code);

// The state of a window, made on first use.
template <typename T>
std::shared_ptr<T> EnsureState(HWND h) {
  auto w = LocalWindow(HandleToUlong(h));
  if (!w) return nullptr;
  auto s = std::dynamic_pointer_cast<T>(w->state);
  if (!s) {
    s = std::make_shared<T>();
    w->state = s;
  }
  return s;
}

// Items of list and combo boxes.
struct ListItems {
  struct Item {
    std::u16string text;
    LPARAM data = 0;
  };
  std::vector<Item> items;
  int selected = -1;
  bool sorted = false;

  // The index the text went to, or -1.
  int Add(std::u16string text);
  int Insert(int index, std::u16string text);
  bool Remove(int index);
  // First item at or after start + 1 (wrapping) whose text begins with (or
  // equals) the text, case ignored; -1 when none.
  int Find(int start, std::u16string_view text, bool exact) const;
};

// WM_ERASEBKGND, WM_PAINT and WM_PRINTCLIENT of windows without their own
// painting (the gdi area draws the standard look).
LRESULT DefaultPaint(HWND window, UINT message, WPARAM wParam);
// A window of this process is going: drop what other areas keep of it.
void WindowGone(uint32_t hwnd);

}  // namespace plat::user

namespace plat::user {

// The siblings of a control's group in template (creation) order: from the
// nearest WS_GROUP at or before it up to the next WS_GROUP.
std::vector<HWND> GroupMembers(HWND control);

}  // namespace plat::user

namespace plat::user {

// What the painting side reads of the controls.
UINT ButtonCheck(HWND button, HANDLE* image, WPARAM* imageType);
HANDLE StaticImage(HWND control, WPARAM* imageType);
const ListItems* ItemsOf(HWND listOrCombo);
// The items of a tree in the order shown, each with its depth; `selected`
// is the index of the selected one, -1 when none.
struct TreeLine {
  std::u16string text;
  int depth = 0;
};
std::vector<TreeLine> TreeLinesOf(HWND tree, int* selected);
// Position and range of a slider or up-down control.
bool RangeOf(HWND control, int* low, int* high, int* pos);
// The lines of a control that scrolls (a multi-line edit's, a list's
// items): how many there are, how many show whole, the first shown, and
// whether a scroll bar is drawn for them; false for other controls.
struct ScrollView {
  int count = 0, page = 1, first = 0;
  bool bar = false;
  int Last() const { return count > page ? count - page : 0; }
};
bool ScrollViewOf(HWND control, ScrollView* view);
// The lines of a multi-line edit as it lays its text out and paints it.
std::vector<std::u16string> EditLines(HWND edit);

}  // namespace plat::user

namespace plat::user {

// Input to a range control: a step of `value` (up-down: positive is up) or
// the position `value` (slider).
bool MoveRange(HWND control, int value, bool step);
// A press of the pointer on a control, without the focus it gives: a list
// chooses the item there, a scroll bar scrolls by its arrows and track and
// takes hold of its thumb, a slider's thumb goes there, an up-down steps.
// Then the pointer moved with the button held (a held thumb follows), and
// let go (the thumb's last position is told).
bool PressControl(HWND control, POINT client);
bool DragControl(HWND control, POINT client);
void LetGoControl(HWND control);

}  // namespace plat::user

namespace plat::user {

// Per-area clean-up when a window goes (called by WindowGone).
void ForgetFocus(uint32_t hwnd);
void ForgetMenu(HMENU menu);

}  // namespace plat::user

namespace plat::user {

// What typing the text into an edit leaves in it; false when the edit
// takes none of it (read-only, or not digits for a numbers-only edit).
bool EditTakes(HWND edit, std::u16string_view typed, std::u16string* text);
// An edit of this process: its whole text, which may be longer than a title.
bool EditText(HWND edit, std::u16string* text);
// The whole text of a static, kept beside its title (which holds 255
// characters); false for a static that has none.
bool StaticText(HWND label, std::u16string* text);
// The whole text of an edit or a static of this process, where it keeps one.
inline bool KeptText(HWND control, std::u16string* text) {
  return EditText(control, text) || StaticText(control, text);
}
// A control's text kept whole beside its title (edits, statics): WM_SETTEXT
// sets the title and, when that took, the kept text; WM_GETTEXT and
// WM_GETTEXTLENGTH are answered from it once there is one (true, with
// *result), else left to the title.
LRESULT SetKeptText(HWND control, WPARAM wParam, LPARAM lParam, std::u16string* text, bool* has);
bool AnswerKeptText(const std::u16string& text, bool has, UINT message, WPARAM wParam, LPARAM lParam,
                    LRESULT* result);

// A drop handle holding the paths (drop.cpp).
HDROP NewDrop(const std::vector<std::u16string>& paths);

}  // namespace plat::user

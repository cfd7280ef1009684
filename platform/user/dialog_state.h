// What a dialog keeps beside its window, for the dialog manager, the
// property sheets and the test driver.
#pragma once

#include <functional>

#include "controls.h"

namespace plat::user {

struct DialogState : WindowState {
  ~DialogState() override = default;
  INT_PTR result = 0;
  bool ended = false;
  bool modal = false;
  HWND lastFocus = nullptr;  // given back the focus when the dialog gets it
  WORD defId = IDOK;
  int templateId = -1;       // the resource id it came from, when it had one
  HFONT font = nullptr;      // made for the template's font; freed with the dialog

  // Control with Tab, Page Down (step 1) or Shift+Tab, Page Up (-1) while
  // the focus is inside the dialog: true when it took the key (a property
  // sheet goes to another page).
  virtual bool StepPage(HWND /*dialog*/, int /*step*/) { return false; }
};

// A dialog from template bytes. modal: created hidden, shown by the caller.
// child: made a child window of the parent whatever the template says (a
// property page).
HWND CreateFromTemplate(HINSTANCE instance, const uint8_t* bytes, size_t size, HWND parent, DLGPROC proc,
                        LPARAM param, bool modal, int templateId, bool child = false);
// Runs the modal loop of a dialog until it ends; answers its result.
INT_PTR RunModal(HWND dialog, HWND owner);
// Moves a top-level window to the middle of the screen, or to its top left
// corner when it does not fit.
void CentreOnScreen(HWND window);

// Called whenever a modal loop has nothing to do, with the dialog; true
// when it acted (the loop looks again before it waits). Set by the test
// driver.
using ModalIdleHook = std::function<bool(HWND dialog)>;
ModalIdleHook SetModalIdleHook(ModalIdleHook hook);
// The script-driven answer of the test driver (driver.cpp).
bool AnswerFromScript(HWND dialog);

}  // namespace plat::user

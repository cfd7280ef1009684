/*
 * Hosts the printers' status windows below the buttons of a property page and switches the current
 * one's monitoring as the page is entered and left. SetStatusWindows has to come before the dialog
 * is initialised, since OnInitDialog adopts the windows it finds then. Page buttons go to the
 * sheet, or start the link manager without one.
 */
#include "tools_page.h"

#include <nt/dialog.h>

#include "monitor_messages.h"
#include "monitor_settings.h"

namespace statmon {
namespace {

constexpr int kStatusWindowInset = 6;  // pixels

}  // namespace

ToolsPage::ToolsPage(int32_t modelCode, std::u16string port)
    : ButtonPage(kToolsPageKind, kToolsPageTemplate, kToolsTabTitle, kToolsIcon, modelCode, std::move(port)) {}

void ToolsPage::SetStatusWindows(std::vector<HWND> windows, HWND current) {
  statusWindows_ = std::move(windows);
  currentStatusWindow_ = current;
}

// Sent, not posted, so the status window has handled the change before the page goes on.
void ToolsPage::ActivateCurrent(WPARAM on) const {
  if (currentStatusWindow_ && IsWindow(currentStatusWindow_))
    SendMessageW(currentStatusWindow_, UM_DSM_ACTIVATEPRINTER, on, 0);
}

BOOL ToolsPage::OnInitDialog() {
  ButtonPage::OnInitDialog();
  // The status windows sit below the last of the page's buttons.
  RECT page{}, last{};
  GetWindowRect(hwnd_, &page);
  const bool placed = GetWindowRect(GetDlgItem(kFirstPageButton + kPageButtons - 1), &last);
  for (HWND status : statusWindows_) {
    // Adopted before being moved, so that the position counts from the page: a last button ending
    // at 300 on a page starting at 100 gives 206.
    SetParent(status, hwnd_);
    RECT r{};
    if (placed && GetWindowRect(status, &r))
      MoveWindow(status, kStatusWindowInset, last.bottom - page.top + kStatusWindowInset, r.right - r.left,
                 r.bottom - r.top, FALSE);
  }
  // Shows the window without activating it.
  if (currentStatusWindow_) ::ShowWindow(currentStatusWindow_, SW_SHOWNA);
  return TRUE;
}

BOOL ToolsPage::OnSetActive() {
  // False until the page has been left once.
  if (firstActivation_) {
    Settings().toolsPageActive = 1;
    if (Settings().activateOnPage) ActivateCurrent(1);
  }
  return ButtonPage::OnSetActive();
}

// The sheet's construction shows this page and leaves it once; that first
// leave only arms the flag, so building the sheet switches no monitoring.
BOOL ToolsPage::OnKillActive() {
  if (firstActivation_ && Settings().activateOnPage) ActivateCurrent(0);
  else firstActivation_ = 1;
  // Cleared after the deactivation is sent; from here on no retry timer is started.
  Settings().toolsPageActive = 0;
  return ButtonPage::OnKillActive();
}

BOOL ToolsPage::OnCommand(WORD id, WORD code, HWND control) {
  if (id >= kFirstPageButton && id < kFirstPageButton + kPageButtons) {
    const int index = id - kFirstPageButton;
    if (sheet_ && IsWindow(sheet_)) SendMessageW(sheet_, UM_MON_REQUEST, button(index).code, kFromToolsPage);
    else StartLinkManager(index);
    return TRUE;
  }
  return ButtonPage::OnCommand(id, code, control);
}

}  // namespace statmon

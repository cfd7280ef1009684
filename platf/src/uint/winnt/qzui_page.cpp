// The base of the driver's pages.
#include "qzui_page.h"

#include <nt/driverui.h>

#include <msgmon.h>

#include "sheet_ids.h"

FW_IMPLEMENT_DYNCREATE(C_QZUIPropPage, fw::PropertyPage::classPropertyPage)

namespace {

// Returning TRUE keeps the enumeration going; FALSE would stop it at this window.
BOOL CALLBACK SendDisable(HWND window, LPARAM) {
  SendMessageW(window, WM_ENABLE, FALSE, 0);
  return TRUE;
}

}  // namespace

// WM_ENABLE only tells a control that its state changed, so its own enabled style stays as it was.
// EnumChildWindows also reaches children nested inside other children.
void SendDisableToDescendants(HWND root) { EnumChildWindows(root, SendDisable, 0); }

C_QZUIPropPage::C_QZUIPropPage() : C_QZUIPropPage(0, 0, u"") {}

C_QZUIPropPage::C_QZUIPropPage(unsigned templateId, unsigned long pageFlags, const std::u16string& title)
    : fw::PropertyPage(templateId), pageFlags_(pageFlags), title_(title) {
  // The sheet record points into title_, so that member must not change or go away while the
  // record is in use.
  page().dwFlags |= PSP_USETITLE;
  page().pszTitle = title_.c_str();
}

bool C_QZUIPropPage::readOnly() const { return (pageFlags_ & DM_NOPERMISSION) != 0; }

BOOL C_QZUIPropPage::OnInitDialog() {
  const BOOL focus = fw::PropertyPage::OnInitDialog();
  // The library puts its record right behind its copy of ours.
  if (const PROPSHEETPAGEW* psp = received())
    pageInfo_ = reinterpret_cast<const PSPINFO*>(reinterpret_cast<const uint8_t*>(psp) + psp->dwSize);
  if (readOnly()) {
    SendDisableToDescendants(hwnd());
    EnableWindow(hwnd(), FALSE);
  }
  return focus;
}

BOOL C_QZUIPropPage::OnSetActive() {
  // The page's members may have changed since it was made: the first
  // activation refreshes the controls too.
  firstSetActive_ = false;
  return fw::PropertyPage::OnSetActive();
}

BOOL C_QZUIPropPage::OnApply() {
  // The members must be current before StoreRecord, which a page such as Setup overrides to copy
  // them into its record. The result is reported after that, and only if pageInfo_ was found at
  // start.
  UpdateData(TRUE);
  StoreRecord();
  if (pageInfo_ && pageInfo_->pfnComPropSheet)
    pageInfo_->pfnComPropSheet(pageInfo_->hComPropSheet, CPSFUNC_SET_RESULT,
                               reinterpret_cast<LPARAM>(pageInfo_->hCPSUIPage), CPSUI_OK);
  return fw::PropertyPage::OnApply();
}

BOOL C_QZUIPropPage::OnCommand(WORD id, WORD code, HWND control) {
  if (id == IDHELP) return TRUE;
  return fw::PropertyPage::OnCommand(id, code, control);
}

void C_QZUIPropPage::SelectRadio(int id) {
  HWND radio = GetDlgItem(id);
  if (!radio) return;
  // With TRUE the message takes a window handle and moves the focus there; the click that follows
  // makes the radio notify the page as a user's click would.
  SendMessageW(hwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(radio), TRUE);
  SendMessageW(radio, BM_CLICK, 0, 0);
}

void ShowDriverHelp(int context, long printerType) {
  MonDoQuintorLink(sheetid::kHelpLetter, context, int(printerType));
}

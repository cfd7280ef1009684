/*
 * Runs the wizard's pages after the first: the communication check, the network path and the
 * browse tree. The network page tests its path by connecting and stores it as PORT only if that
 * worked, while the browse page stores the text of the selected tree item under the same symbol.
 * Both replace the port that the first page stored.
 */
#include "wizardpages.h"

#include <nt/network.h>
#include <nt/treeview.h>

#include "displaycommon.h"
#include "log.h"
#include "symbol.h"

namespace {

constexpr char16_t kCheckSource[] = u"checkcommunication";
constexpr char16_t kNetworkSource[] = u"networkportpage";
constexpr char16_t kBrowseSource[] = u"networkbrowsepage";

}  // namespace

BOOL CCheckCommunication::OnSetActive() {
  fw::PropertyPage::OnSetActive();
  // Finish takes the place of Next here, so the wizard can end before the network pages that
  // follow in the sheet.
  Buttons(PSWIZB_BACK | PSWIZB_FINISH, kCheckSource, u"\nUnable to set wizard buttons\n");
  return TRUE;
}

BOOL CNetworkPortPage::OnSetActive() {
  fw::PropertyPage::OnSetActive();
  Buttons(PSWIZB_BACK | PSWIZB_FINISH, kNetworkSource, u"\nUnable to set wizard buttons.\n");
  return TRUE;
}

BOOL CNetworkPortPage::OnCommand(WORD id, WORD code, HWND control) {
  if (id == kBrowse && code == BN_CLICKED) {
    HWND sheet = GetSheet();
    // Selects by position, so kBrowsePage must stay equal to the page's place in the sheet's order
    // of AddPage calls.
    if (!sheet || !SendMessageW(sheet, PSM_SETCURSEL, WPARAM(kBrowsePage), 0))
      DisplayFailed(kNetworkSource, __LINE__, u"\nUnable to set active page.\n");
    return TRUE;
  }
  return CSetupPage::OnCommand(id, code, control);
}

BOOL CNetworkPortPage::OnWizardFinish() {
  WCHAR text[1024];
  GetDlgItemTextW(hwnd_, kPath, text, 1024);
  path_ = text;
  uint32_t attributes = 0;
  GetNumberSymbol(u"PrinterAttributes", attributes, u"hex");
  if (!StoreSymbol(u"PrinterAttributes", FormatText(u"0x%x", {attributes}), u"hex", true))
    DisplayFailed(kNetworkSource, __LINE__, u"\nThe Network Port Page Data could not be written to the symbol table.\n");
  NETRESOURCEW resource{};
  resource.dwType = RESOURCETYPE_PRINT;
  resource.lpRemoteName = path_.data();
  // The null password and user name stand for the current user's own. On failure PORT keeps its
  // earlier value.
  if (WNetAddConnection2W(&resource, nullptr, nullptr, 0) != NO_ERROR) {
    DisplayFailed(kNetworkSource, __LINE__, u"\nUnable to make Network Port connection.\n");
    return FALSE;
  }
  // Only a test that the path leads somewhere: the printer routines connect.
  WNetCancelConnection2W(path_.c_str(), 0, FALSE);
  StoreText(u"PORT", path_);
  return TRUE;
}

BOOL CNetworkBrowsePage::OnInitDialog() {
  fw::PropertyPage::OnInitDialog();
  TVINSERTSTRUCTW insert{};
  insert.hParent = TVI_ROOT;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT;
  // The item's text pointer is not const, so the constant is copied into a string that lives until
  // the message has returned.
  WString text = kPlaceholder;
  insert.item.pszText = text.data();
  SendDlgItemMessage(kTree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert));
  return TRUE;
}

BOOL CNetworkBrowsePage::OnWizardFinish() {
  WCHAR text[1024] = {};
  TVITEMW item{};
  item.mask = TVIF_TEXT | TVIF_HANDLE;
  item.hItem = reinterpret_cast<HTREEITEM>(SendDlgItemMessage(kTree, TVM_GETNEXTITEM, TVGN_CARET));
  item.pszText = text;
  item.cchTextMax = 1024;
  const bool selected = item.hItem && SendDlgItemMessage(kTree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  // Without a selected item StoreText is not called and PORT stays as it was; the wizard closes
  // all the same.
  if (!selected || !StoreText(u"PORT", text))
    DisplayFailed(kBrowseSource, __LINE__, u"\nThe Network Browse Page Data could not be written to the symbol table\n");
  return TRUE;
}

/*
 * Shows the driver settings as controls and writes them back on OK. One table drives both
 * directions: LoadRows and SaveRows walk it and pass each row to its own handler or to
 * StandardRow, with a flag that tells loading from saving. Between the two, the controls alone
 * hold the user's changes, so Cancel and closing drop them. OK, Cancel and closing all end in
 * DestroyWindow, and PostNcDestroy then ends the message loop.
 */
#include "config_dialog.h"

#include <nt/gdi.h>
#include <nt/msgbox.h>
#include <nt/resource.h>
#include <nt/shell.h>

#include "prompt_dialog.h"

namespace cfgtool {

namespace {

constexpr char16_t kSection[] = u"Common";
constexpr unsigned char kObjectId = 0;
constexpr int kLogoWidth = 128;
constexpr int kLogoHeight = 32;
constexpr char16_t kLogOffRefused[] = u"Windows did not allow an automatic restart.";

// The buffer starts zeroed, so an id that cannot be loaded gives an empty string. Text beyond 511
// characters is cut.
std::u16string Text(UINT id) {
  WCHAR buffer[512] = {};
  LoadStringW(fw::ResourceModule(), id, buffer, 512);
  return buffer;
}

}  // namespace

const SettingEntry ConfigDialog::kTable[kRows] = {
    // Never read or written: the control only shows that redirection is not offered.
    {u"LPT%d.Redirected", 0, 234, &ConfigDialog::RedirectedRow},
    {u"ScaleHatch", 1, 235, nullptr},
    {u"PrintRegion", 0, 236, nullptr},
    {u"PenQuery", 1, 240, nullptr},
    {u"Bidi", 1, 241, nullptr},
    {u"SubSampling", 0, 242, nullptr},
    {u"DownloadTT", 1, 243, nullptr},
    {u"TTGraphics", 0, 244, nullptr},
    {u"Rectangles", 1, 245, nullptr},
    {u"JumboTechnology", 1, 246, nullptr},
    {u"TreatBlack", 2, kTreatBlackAutomatic, &ConfigDialog::TreatBlackRow},
    {u"ImageSharpening", 1, 248, nullptr},
    {u"UserModeText", 1, 251, nullptr},
    {u"DSMEnable", 1, 256, nullptr},
};

ConfigDialog::ConfigDialog() : fw::Dialog(kMainTemplate, nullptr) {}

ConfigDialog::~ConfigDialog() {
  if (logo_) DeleteObject(logo_);
}

void ConfigDialog::ShowMessage(UINT textId) {
  const std::u16string text = Text(textId), caption = Text(kCaptionText);
  MessageBoxW(hwnd(), text.c_str(), caption.c_str(), MB_OK);
}

BOOL ConfigDialog::OnInitDialog() {
  logo_ = LoadBitmapW(fw::ResourceModule(), MAKEINTRESOURCEW(kLogoBitmap));
  if (fw::Application* app = fw::App()) app->profileName = u"drvconf.INI";
  if (HMENU menu = GetSystemMenu(hwnd(), FALSE)) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);

  CISErr error = CISErrOK;
  store_ = std::make_unique<CrossInstanceStore>(&error, kSection, kObjectId, CISTypeStatmon, u"");
  if (error != CISErrOK) {
    // The object exists even when opening failed. Dropping it makes a null store_ the one sign of
    // failure that the row handlers test.
    store_.reset();
    ShowMessage(kSettingFailedText);
  } else {
    LoadRows();
  }

  // The question comes after LoadRows, so cancelling does not undo the defaults that loading has
  // already written for missing keys. The close is posted, not carried out here, because the
  // window is still being initialised.
  PromptDialog confirm(kConfirmTemplate, hwnd());
  if (confirm.DoModal() == IDCANCEL) PostMessageW(hwnd(), WM_CLOSE, 0, 0);
  return TRUE;
}

// The index is a member because the special handlers get only the save flag and find their row
// through row_. A row that fails is reported and the loop goes on.
void ConfigDialog::LoadRows() {
  for (row_ = 0; row_ < kRows; ++row_) {
    const SettingEntry& row = kTable[row_];
    const bool ok = row.handler ? (this->*row.handler)(false) : StandardRow(row, false);
    if (!ok) ShowMessage(kSettingFailedText);
  }
}

void ConfigDialog::SaveRows() {
  for (row_ = 0; row_ < kRows; ++row_) {
    const SettingEntry& row = kTable[row_];
    const bool ok = row.handler ? (this->*row.handler)(true) : StandardRow(row, true);
    if (!ok) ShowMessage(kSettingFailedText);
  }
}

bool ConfigDialog::StandardRow(const SettingEntry& row, bool save) {
  if (!store_) return false;
  if (save) {
    // The box has two states, so a loaded 7, shown as checked, is saved as 1.
    stored_ = IsDlgButtonChecked(hwnd(), int(row.control)) == BST_CHECKED ? 1 : 0;
    return store_->StoreWord(row.key, stored_) == CISErrOK;
  }
  default_ = row.defaultValue;
  // A missing key is created with the default, so merely opening the dialog can write to the
  // store.
  read_ = store_->RetrieveOrStoreWord(row.key, default_);
  return CheckDlgButton(hwnd(), int(row.control), read_ ? BST_CHECKED : BST_UNCHECKED) != FALSE;
}

bool ConfigDialog::TreatBlackRow(bool save) {
  if (!store_) return false;
  const SettingEntry& row = kTable[row_];
  if (save) {
    // Automatic is not queried: it is what remains when neither of the other two buttons is
    // checked.
    stored_ = IsDlgButtonChecked(hwnd(), kTreatBlackComposite) == BST_CHECKED ? 0
              : IsDlgButtonChecked(hwnd(), kTreatBlackPen) == BST_CHECKED ? 1
                                                                         : 2;
    return store_->StoreWord(row.key, stored_) == CISErrOK;
  }
  default_ = row.defaultValue;
  read_ = store_->RetrieveOrStoreWord(row.key, default_);
  const int button = read_ == 0 ? kTreatBlackComposite : read_ == 1 ? kTreatBlackPen : kTreatBlackAutomatic;
  // The call checks one button and clears the others in the range 253 to 255, so the three ids
  // must stay consecutive with automatic first and pen last.
  return CheckRadioButton(hwnd(), kTreatBlackAutomatic, kTreatBlackPen, button) != FALSE;
}

// Success is reported without touching the store, so this row never raises the failure message.
bool ConfigDialog::RedirectedRow(bool save) {
  if (!save) EnableWindow(GetDlgItem(int(kTable[row_].control)), FALSE);
  return true;
}

// Rows with a handler are skipped because their controls are not plain check boxes to reset. The
// radio group is therefore set by hand, and its button must agree with the default 2 in the table.
void ConfigDialog::SetDefaults() {
  for (const SettingEntry& row : kTable)
    if (!row.handler) CheckDlgButton(hwnd(), int(row.control), row.defaultValue ? BST_CHECKED : BST_UNCHECKED);
  CheckRadioButton(hwnd(), kTreatBlackAutomatic, kTreatBlackPen, kTreatBlackAutomatic);
}

// Saving comes before the log-off offer, so the settings are stored whatever the answer, and
// before DestroyWindow, because the values are read from the live controls. The window closes even
// if some rows failed.
void ConfigDialog::OnOK() {
  SaveRows();
  PromptDialog logOff(kLogOffTemplate, hwnd());
  if (logOff.DoModal() == IDOK && !ExitWindowsEx(EWX_LOGOFF, 0))
    MessageBoxW(hwnd(), kLogOffRefused, u"", MB_ICONEXCLAMATION);
  DestroyWindow();
}

void ConfigDialog::OnCancel() { DestroyWindow(); }

BOOL ConfigDialog::OnCommand(WORD id, WORD code, HWND control) {
  if (id == kDefaultsButton) {
    SetDefaults();
    return TRUE;
  }
  if (id == kHelpButton) {
    WinHelpW(hwnd(), kHelpFile, HELP_INDEX, 0);
    return TRUE;
  }
  return fw::Dialog::OnCommand(id, code, control);
}

BOOL ConfigDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow();
      return TRUE;
    case WM_DESTROY:
      if (logo_) DeleteObject(logo_);
      // Cleared so that the destructor, which also frees the logo, does not delete it a second
      // time.
      logo_ = nullptr;
      WinHelpW(hwnd(), kHelpFile, HELP_QUIT, 0);
      return FALSE;
    case WM_PAINT:
      Paint();
      return TRUE;
    case WM_QUERYDRAGICON:
      *result = reinterpret_cast<LRESULT>(LoadIconW(fw::ResourceModule(), MAKEINTRESOURCEW(kMinimisedIcon)));
      return TRUE;
    default: return fw::Dialog::OnMessage(message, wParam, lParam, result);
  }
}

void ConfigDialog::Paint() {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(hwnd(), &ps);
  if (!dc) return;
  if (IsIconic(hwnd())) {
    if (HICON icon = LoadIconW(fw::ResourceModule(), MAKEINTRESOURCEW(kMinimisedIcon))) DrawIcon(dc, 0, 0, icon);
  } else if (logo_) {
    RECT place{}, self{};
    GetWindowRect(GetDlgItem(kLogoPlace), &place);
    GetWindowRect(hwnd(), &self);
    if (HDC memory = CreateCompatibleDC(dc)) {
      HGDIOBJ old = SelectObject(memory, logo_);
      BitBlt(dc, place.left - self.left, place.top - self.top, kLogoWidth, kLogoHeight, memory, 0, 0, SRCCOPY);
      // The logo must leave the memory context before that is deleted, since a bitmap still
      // selected into a context cannot be deleted later.
      SelectObject(memory, old);
      DeleteDC(memory);
    }
  }
  EndPaint(hwnd(), &ps);
}

void ConfigDialog::PostNcDestroy() {
  // The main window's end is the program's.
  PostQuitMessage(0);
}

}  // namespace cfgtool

// The Color page and the level dialogs it opens.
#include "color_page.h"

#include <nt/driverui.h>

#include "sheet_ids.h"

// Edits the colour settings on working copies and opens a slider dialog for the level. The
// constructor copies three fields out of the shared COLORUI, data exchange keeps the copies in
// step with the controls, and StoreRecord writes them back. The level bypasses this path: the gray
// and colour dialogs share C_LevelOptions, whose OnOK writes straight into the record.
FW_IMPLEMENT_DYNCREATE(C_ColorPage, C_QZUIPropPage::classC_QZUIPropPage)
FW_IMPLEMENT_DYNCREATE(C_GrayOptions, fw::Dialog::classDialog)
FW_IMPLEMENT_DYNCREATE(C_ColorOptions, fw::Dialog::classDialog)

namespace {

// An empty string counts as blank too, since the search then finds nothing.
bool Blank(const std::u16string& text) { return text.find_first_not_of(u' ') == std::u16string::npos; }

}  // namespace

C_ColorPage::C_ColorPage() : C_QZUIPropPage(sheetid::kColorTemplate, 0, u"") {}

C_ColorPage::C_ColorPage(unsigned long pageFlags, const std::u16string& title, long printerType, COLORUI* color)
    : C_QZUIPropPage(sheetid::kColorTemplate, pageFlags, title), color_(color), printerType_(printerType) {
  grayscale_ = color->Grayscale;
  colorCheck_ = color->ColorCheck;
  manual_ = color->Manual;
}

void C_ColorPage::DoDataExchange(fw::DataExchange& dx) {
  fw::DdxCheck(dx, sheetid::kGrayscale, grayscale_);
  fw::DdxCheck(dx, sheetid::kColorCheck, colorCheck_);
  // The radio group is read as an index from its first button: 0 is automatic, 1 is manual.
  fw::DdxRadio(dx, sheetid::kAutomaticRadio, manual_);
}

BOOL C_ColorPage::OnInitDialog() {
  const BOOL focus = C_QZUIPropPage::OnInitDialog();
  // The base call has to come first, as it brings up the controls this line changes; the Options
  // button is live only in manual mode.
  EnableWindow(GetDlgItem(sheetid::kOptions), manual_ != 0 ? TRUE : FALSE);
  return focus;
}

BOOL C_ColorPage::OnCommand(WORD id, WORD code, HWND control) {
  // Other notifications from the same controls, such as focus changes, must not trigger the
  // actions below.
  if (code != BN_CLICKED) return C_QZUIPropPage::OnCommand(id, code, control);
  switch (id) {
    case sheetid::kAutomaticRadio: Automatic(); return TRUE;
    case sheetid::kManualRadio: Manual(); return TRUE;
    case sheetid::kOptions: Options(); return TRUE;
    case sheetid::kDefaults: Defaults(); return TRUE;
    case sheetid::kHelp: ShowDriverHelp(sheetid::kColorHelp, printerType_); return TRUE;
  }
  return C_QZUIPropPage::OnCommand(id, code, control);
}

void C_ColorPage::Automatic() {
  // Reads the buttons first, so the test below sees the choice just clicked and not the one before
  // it.
  UpdateData(TRUE);
  if (manual_ == 0) EnableWindow(GetDlgItem(sheetid::kOptions), FALSE);
}

void C_ColorPage::Manual() {
  UpdateData(TRUE);
  if (manual_ == 1) EnableWindow(GetDlgItem(sheetid::kOptions), TRUE);
}

void C_ColorPage::Options() {
  UpdateData(TRUE);
  if (!color_) return;
  // Decided by the check box as it stands now, which the record may not hold until StoreRecord
  // runs.
  if (grayscale_) {
    C_GrayOptions dialog(pageFlags(), printerType_, color_, title(), hwnd());
    dialog.DoModal();
  } else {
    C_ColorOptions dialog(pageFlags(), printerType_, color_, title(), hwnd());
    dialog.DoModal();
  }
}

void C_ColorPage::Defaults() {
  grayscale_ = 0;
  manual_ = 0;
  // The new values must reach the controls before Automatic runs, because it reads the controls
  // back and would otherwise restore the old radio choice.
  UpdateData(FALSE);
  Automatic();
}

void C_ColorPage::StoreRecord() {
  if (!color_) return;
  color_->Grayscale = grayscale_;
  color_->ColorCheck = colorCheck_;
  color_->Manual = manual_;
}

C_LevelOptions::C_LevelOptions(unsigned templateId, int helpContext, unsigned long pageFlags, long printerType,
                               COLORUI* color, const std::u16string& title, HWND parent)
    : fw::Dialog(templateId, parent),
      helpContext_(helpContext),
      pageFlags_(pageFlags),
      printerType_(printerType),
      color_(color),
      title_(title) {}

// The range is set before the position so that the slider does not clamp the level to its earlier
// limits.
BOOL C_LevelOptions::OnInitDialog() {
  const BOOL focus = fw::Dialog::OnInitDialog();
  // With a blank title the caption from the dialog template stays.
  if (!Blank(title_)) SetWindowTextW(hwnd(), title_.c_str());
  SendDlgItemMessage(sheetid::kLevelSlider, TBM_SETRANGE, FALSE, MAKELONG(kMinLevel, kMaxLevel));
  SendDlgItemMessage(sheetid::kLevelSlider, TBM_SETPOS, TRUE, color_ ? color_->Level : kDefaultLevel);
  // Without permission the child controls are disabled, after the level has been put on show.
  if (pageFlags_ & DM_NOPERMISSION) SendDisableToDescendants(hwnd());
  return focus;
}

void C_LevelOptions::OnOK() {
  // The only place the level is stored; leaving by another way keeps the record's earlier value.
  if (color_) color_->Level = int32_t(SendDlgItemMessage(sheetid::kLevelSlider, TBM_GETPOS));
  EndDialog(IDOK);
}

BOOL C_LevelOptions::OnCommand(WORD id, WORD code, HWND control) {
  if (id == IDHELP) return TRUE;
  if (code == BN_CLICKED && id == sheetid::kDefaults) {
    // Moves the slider only; the record follows if the user then presses OK.
    SendDlgItemMessage(sheetid::kLevelSlider, TBM_SETPOS, TRUE, kDefaultLevel);
    return TRUE;
  }
  if (code == BN_CLICKED && id == sheetid::kHelp) {
    ShowDriverHelp(helpContext_, printerType_);
    return TRUE;
  }
  return fw::Dialog::OnCommand(id, code, control);
}

// The gray and colour variants differ only in the template and help context they pass on.
C_GrayOptions::C_GrayOptions(unsigned long pageFlags, long printerType, COLORUI* color, const std::u16string& title,
                             HWND parent)
    : C_LevelOptions(sheetid::kGrayOptionsTemplate, sheetid::kGrayOptionsHelp, pageFlags, printerType, color, title,
                     parent) {}

C_ColorOptions::C_ColorOptions(unsigned long pageFlags, long printerType, COLORUI* color,
                               const std::u16string& title, HWND parent)
    : C_LevelOptions(sheetid::kColorOptionsTemplate, sheetid::kColorOptionsHelp, pageFlags, printerType, color,
                     title, parent) {}

// The Features page.
#include "features_page.h"

#include "sheet_ids.h"

// Shows and edits the orientation, copies, order, duplex, mirrored and model options of a PAPERUI
// record. The constructor copies the record into members, DoDataExchange moves values between
// members and controls, and StoreRecord writes the members back. The destructor calls StoreRecord,
// so the record has to outlive the page.
FW_IMPLEMENT_DYNCREATE(C_Features, C_QZUIPropPage::classC_QZUIPropPage)

namespace {

// Ties a picture button to the icon it shows and the radio button it stands for.
struct IconButton {
  int button;
  unsigned icon;
  int radio;
};
// The row order is shared with icons_: entry i there holds the picture for row i here.
constexpr IconButton kIconButtons[] = {
    {sheetid::kNoDuplexIcon, sheetid::kNoDuplexIconId, sheetid::kNoDuplexRadio},
    {sheetid::kBookIcon, sheetid::kBookIconId, sheetid::kBookRadio},
    {sheetid::kTabletIcon, sheetid::kTabletIconId, sheetid::kTabletRadio},
    {sheetid::kPortraitIcon, sheetid::kPortraitIconId, sheetid::kPortraitRadio},
    {sheetid::kLandscapeIcon, sheetid::kLandscapeIconId, sheetid::kLandscapeRadio},
};

}  // namespace

bool C_Features::HasMirrored(long printerType) {
  switch (printerType) {
    case 19: case 20: case 21: case 22: case 25: return true;
    default: return false;
  }
}

// Type 20 is also in the mirrored list, so it shows both boxes, while type 19 shows just the
// mirrored one.
bool C_Features::HasModelOption(long printerType) { return printerType == 20; }

C_Features::C_Features() : C_QZUIPropPage(sheetid::kFeaturesTemplate, 0, u"") {}

// The record is read at once, so paper must not be null here.
C_Features::C_Features(unsigned long pageFlags, const std::u16string& title, long printerType, PAPERUI* paper)
    : C_QZUIPropPage(sheetid::kFeaturesTemplate, pageFlags, title), paper_(paper), printerType_(printerType) {
  orientation_ = paper->Orientation;
  copies_ = paper->Copies;
  ordered_ = paper->Ordered;
  duplex_ = paper->Duplex;
  mirrored_ = paper->Mirrored;
  modelOption_ = paper->ModelOption;
  for (size_t i = 0; i < icons_.size(); ++i)
    icons_[i] = LoadIconW(fw::ResourceModule(), MAKEINTRESOURCEW(kIconButtons[i].icon));
}

C_Features::~C_Features() {
  StoreRecord();
  for (HICON icon : icons_)
    if (icon) DestroyIcon(icon);
}

void C_Features::DoDataExchange(fw::DataExchange& dx) {
  fw::DdxRadio(dx, sheetid::kPortraitRadio, orientation_);
  fw::DdxInt(dx, sheetid::kCopies, copies_);
  fw::DdxCheck(dx, sheetid::kOrdered, ordered_);
  fw::DdxRadio(dx, sheetid::kNoDuplexRadio, duplex_);
  // A box the model lacks is not exchanged, so the value loaded from the record survives unless
  // Defaults clears it.
  if (HasMirrored(printerType_)) fw::DdxCheck(dx, sheetid::kMirrored, mirrored_);
  if (HasModelOption(printerType_)) fw::DdxCheck(dx, sheetid::kModelOption, modelOption_);
}

BOOL C_Features::OnInitDialog() {
  const BOOL focus = C_QZUIPropPage::OnInitDialog();
  for (size_t i = 0; i < icons_.size(); ++i)
    SendDlgItemMessage(kIconButtons[i].button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icons_[i]));
  // UDM_SETRANGE takes the maximum in the low word and the minimum in the high word, hence this
  // order.
  SendDlgItemMessage(sheetid::kCopiesSpin, UDM_SETRANGE, 0, MAKELONG(kMaxCopies, kMinCopies));
  // A box the model does not have would change nothing.
  if (!HasMirrored(printerType_)) ::ShowWindow(GetDlgItem(sheetid::kMirrored), SW_HIDE);
  if (!HasModelOption(printerType_)) ::ShowWindow(GetDlgItem(sheetid::kModelOption), SW_HIDE);
  return focus;
}

BOOL C_Features::OnCommand(WORD id, WORD code, HWND control) {
  for (const IconButton& b : kIconButtons)
    if (id == b.button) {
      // Just a click selects the radio button; the picture button's other notifications are
      // swallowed.
      if (code == BN_CLICKED) SelectRadio(b.radio);
      return TRUE;
    }
  switch (id) {
    case sheetid::kMirrored:
    case sheetid::kOrdered: return TRUE;
    case sheetid::kDefaults:
      if (code == BN_CLICKED) {
        copies_ = 1;
        orientation_ = ordered_ = duplex_ = mirrored_ = modelOption_ = 0;
        // Pushes the reset members out to the controls. The record itself is unchanged until
        // StoreRecord runs.
        UpdateData(FALSE);
      }
      return TRUE;
    case sheetid::kHelp:
      if (code == BN_CLICKED) ShowDriverHelp(sheetid::kFeaturesHelp, printerType_);
      return TRUE;
  }
  return C_QZUIPropPage::OnCommand(id, code, control);
}

BOOL C_Features::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // Help and context menu requests are marked as handled without opening anything, and do not
  // reach the base page.
  if (message == WM_HELP || message == WM_CONTEXTMENU) {
    *result = 1;
    return TRUE;
  }
  return C_QZUIPropPage::OnMessage(message, wParam, lParam, result);
}

// Writes the members, not the controls: an edit still held in a control must have gone through
// DoDataExchange first.
void C_Features::StoreRecord() {
  if (!paper_) return;
  paper_->Orientation = orientation_;
  paper_->Copies = copies_;
  paper_->Ordered = ordered_;
  paper_->Duplex = duplex_;
  paper_->Mirrored = mirrored_;
  paper_->ModelOption = modelOption_;
}

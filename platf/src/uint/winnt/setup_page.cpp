// The Setup page: the model's papers and media as lists, the quality the
// media calls for, and the custom size.
#include "setup_page.h"

#include <nt/resource.h>

#include "custom_paper.h"
#include "papergeom.h"
#include "sheet_ids.h"
#include "ui_units.h"

FW_IMPLEMENT_DYNCREATE(C_SetupPage, C_QZUIPropPage::classC_QZUIPropPage)

namespace {

constexpr unsigned kQueryPapers = 1, kQueryPrinterType = 10, kQuerySupportedMedia = 16;
constexpr int kPaperWords = 7;  // words 0 to 6 of the papers answer; word 7 holds the bins
constexpr int16_t kInches = 1;
constexpr int kMediaNamed = 8;  // codes 1 to 8 have their own names
constexpr int kStringSize = 128;

// The icon buttons, their icons, and the radio each one selects.
struct IconButton {
  int button;
  unsigned icon;
  int radio;
};
constexpr IconButton kIconButtons[] = {
    {sheetid::kBannerIcon, sheetid::kBannerIconId, sheetid::kBannerRadio},
    {sheetid::kCutSheetIcon, sheetid::kCutSheetIconId, sheetid::kCutSheetRadio},
    {sheetid::kDraftIcon, sheetid::kDraftIconId, sheetid::kDraftRadio},
    {sheetid::kNormalIcon, sheetid::kNormalIconId, sheetid::kNormalRadio},
    {sheetid::kPresentationIcon, sheetid::kPresentationIconId, sheetid::kPresentationRadio},
};

// Normal quality for these media, the best for every other.
bool NormalQualityMedia(int code) { return code == 0 || code == 4 || code == 5; }

// The zeroed buffer makes a missing string come back empty; a longer one is cut to 127 characters
// and the terminator.
std::u16string ResourceString(unsigned id) {
  WCHAR text[kStringSize] = {};
  LoadStringW(fw::ResourceModule(), id, text, kStringSize);
  return text;
}

std::u16string UnitText(uint32_t pixels, int16_t units) {
  WCHAR text[kUnitTextSize] = {};
  return ConvertPixelsToIM(pixels, text, units);
}

}  // namespace

C_SetupPage::C_SetupPage() : C_QZUIPropPage(sheetid::kSetupTemplate, 0, u"") {
  paperIndex_.fill(-1);
  paperPosition_.fill(-1);
}

C_SetupPage::C_SetupPage(unsigned long pageFlags, const std::u16string& title, VPCapabilities* caps, SETUPUI* setup,
                         CUSTOMUI* custom)
    : C_QZUIPropPage(sheetid::kSetupTemplate, pageFlags, title), setup_(setup), custom_(custom), caps_(caps) {
  // The setup record must exist, since it is read here without a test; caps and custom may be null
  // and are tested where they are used.
  banner_ = setup->Banner;
  quality_ = setup->Quality;
  // Without capabilities nothing is asked: both lists stay empty.
  ULONG type = 0;
  if (caps_ && VPGetCapabilities(caps_, kQueryPrinterType, nullptr, &type) == 0) printerType_ = long(type);
  // The maps must be built before PaperPosition can look up the record's paper.
  BuildPaperMaps();
  // A paper or media the model does not list is no position (-1).
  paperPos_ = PaperPosition(setup->PaperIndex);
  SupportedMedia media{};
  if (caps_ && VPGetCapabilities(caps_, kQuerySupportedMedia, nullptr, &media) == 0) {
    // The answer is a row of 16-bit words, low byte first: a count, then the media codes. Bytes 2
    // 0 0 0 5 0 give two media, codes 0 and 5.
    const int count = media.bytes[0] | media.bytes[1] << 8;
    // One word of the buffer is the count, so this is the most codes it can hold, whatever count
    // it reports.
    const int room = int(sizeof media.bytes / 2) - 1;
    for (int i = 0; i < count && i < room; ++i) mediaCodes_.push_back(media.bytes[2 + 2 * i] | media.bytes[3 + 2 * i] << 8);
  }
  mediaPos_ = -1;
  // The search stops at the first match, so a code listed twice selects its earlier entry.
  for (size_t i = 0; i < mediaCodes_.size() && mediaPos_ < 0; ++i)
    if (mediaCodes_[i] == setup->MediaIndex) mediaPos_ = int(i);
  for (size_t i = 0; i < icons_.size(); ++i)
    icons_[i] = LoadIconW(fw::ResourceModule(), MAKEINTRESOURCEW(kIconButtons[i].icon));
}

C_SetupPage::~C_SetupPage() {
  for (HICON icon : icons_)
    if (icon) DestroyIcon(icon);
}

// Goes from a UI paper index to its place in the list, the reverse of paperIndex_. An index
// outside the map and a paper the model lacks both give -1.
int C_SetupPage::PaperPosition(int32_t uiIndex) const {
  return uiIndex >= 0 && uiIndex < kMapSize ? paperPosition_[size_t(uiIndex)] : -1;
}

int C_SetupPage::MediaCode(int position) const {
  return position >= 0 && position < int(mediaCodes_.size()) ? mediaCodes_[size_t(position)] : -1;
}

// Walks the papers bit field word by word, from the highest bit down, and gives each recognised
// paper the next list position. paperIndex_ maps position to UI index and paperPosition_ maps
// back; if the query fails both stay at -1 and the count at 0.
void C_SetupPage::BuildPaperMaps() {
  paperIndex_.fill(-1);
  paperPosition_.fill(-1);
  paperCount_ = 0;
  PapersSupported papers{};
  if (!caps_ || VPGetCapabilities(caps_, kQueryPapers, nullptr, &papers) != 0) return;
  // A model with more papers than the maps hold shows the first 64.
  for (int word = 0; word < kPaperWords; ++word)
    for (int bit = 31; bit >= 0; --bit) {
      if (!(papers.words[word] & (1u << bit))) continue;
      if (paperCount_ == kMapSize) return;
      // The converter is handed a field with just this bit set, so the code it returns belongs to
      // this paper alone. A bit it rejects takes no position, which keeps the positions without
      // gaps.
      PapersSupported one{};
      one.words[word] = 1u << bit;
      unsigned short code = 0;
      if (PaperSizeBitfieldtoIndex(&code, one) != 0) continue;
      const int32_t uiIndex = ConvertDriverPaperSizeToUIPaperSize(code);
      paperIndex_[size_t(paperCount_)] = uiIndex;
      // Two papers can share a UI index, as codes 275 and 20 share index 6. Each gets a list
      // entry, and the later position is the one kept here.
      paperPosition_[size_t(uiIndex)] = paperCount_;
      ++paperCount_;
    }
}

// Only appends to the combo box, so a caller that refills it must empty it first. Entries go in by
// position because the selected entry's index is used as paperPos_.
void C_SetupPage::FillPaperList() {
  BuildPaperMaps();
  for (int position = 0; position < paperCount_; ++position) {
    const int32_t uiIndex = paperIndex_[size_t(position)];
    std::u16string text = ResourceString(UIPaperIndexStringId(uiIndex));
    // The custom paper's entry shows its size: 2550 by 3300 pixels in inches adds " (8.500 x 11
    // in.)".
    if (uiIndex == kUIPaperCustomIndex && custom_)
      text += u" (" + UnitText(custom_->Width, custom_->Units) + u" x " + UnitText(custom_->Height, custom_->Units) +
              (custom_->Units == kInches ? u" in.)" : u" mm)");
    SendDlgItemMessage(sheetid::kPaperList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

void C_SetupPage::FillMediaList() {
  for (int code : mediaCodes_) {
    // Code 3 takes the string at kMediaNameFirst + 3; code 0 and codes above 8 share the string at
    // kMediaNameFirst itself.
    const unsigned id = code >= 1 && code <= kMediaNamed ? sheetid::kMediaNameFirst + unsigned(code)
                                                         : sheetid::kMediaNameFirst;
    const std::u16string text = ResourceString(id);
    SendDlgItemMessage(sheetid::kMediaList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

// The radio values count from the first button of each group, so banner_ 0 is cut sheet and
// quality_ 0 is presentation.
void C_SetupPage::DoDataExchange(fw::DataExchange& dx) {
  fw::DdxRadio(dx, sheetid::kCutSheetRadio, banner_);
  fw::DdxRadio(dx, sheetid::kPresentationRadio, quality_);
  fw::DdxComboIndex(dx, sheetid::kPaperList, paperPos_);
  fw::DdxComboIndex(dx, sheetid::kMediaList, mediaPos_);
}

BOOL C_SetupPage::OnInitDialog() {
  // The lists are filled before the base class starts the page, because a position can only select
  // an entry that exists. ChangePaperSize and MediaChanged come last, as both read the controls
  // back into the members.
  FillPaperList();
  FillMediaList();
  const BOOL focus = C_QZUIPropPage::OnInitDialog();
  for (size_t i = 0; i < icons_.size(); ++i)
    SendDlgItemMessage(kIconButtons[i].button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icons_[i]));
  ChangePaperSize(false);
  MediaChanged();
  return focus;
}

BOOL C_SetupPage::OnCommand(WORD id, WORD code, HWND control) {
  for (const IconButton& b : kIconButtons)
    if (id == b.button) {
      if (code == BN_CLICKED) SelectRadio(b.radio);
      return TRUE;
    }
  switch (id) {
    case sheetid::kBannerRadio:
    case sheetid::kCutSheetRadio: return TRUE;
    case sheetid::kPaperList:
      if (code == CBN_SELCHANGE) ChangePaperSize(true);
      return TRUE;
    case sheetid::kMediaList:
      if (code == CBN_SELCHANGE) MediaChanged();
      return TRUE;
    case sheetid::kDefaults:
      if (code == BN_CLICKED) Defaults();
      return TRUE;
    case sheetid::kHelp:
      if (code == BN_CLICKED) ShowDriverHelp(sheetid::kSetupHelp, printerType_);
      return TRUE;
  }
  return C_QZUIPropPage::OnCommand(id, code, control);
}

// Reads the selection and, when the user picked the custom paper, runs its dialog and rebuilds the
// list so that the entry shows the new size. At start fromUser is false, so a stored custom paper
// does not open the dialog.
void C_SetupPage::ChangePaperSize(bool fromUser) {
  UpdateData(TRUE);
  const int position = paperPos_;
  if (fromUser && position >= 0 && position < paperCount_ &&
      paperIndex_[size_t(position)] == kUIPaperCustomIndex && custom_) {
    {
      C_CustomPaper dialog(custom_, caps_, hwnd());
      dialog.DoModal();
    }  // an accepted size is in the record once the dialog is gone
    // The whole list goes: a fixed count of deletions would leave entries
    // behind for a model with more papers.
    SendDlgItemMessage(sheetid::kPaperList, CB_RESETCONTENT);
    FillPaperList();
    // Emptying the list dropped the selection. CB_SETCURSEL sends no CBN_SELCHANGE, so restoring
    // it does not open the dialog again.
    SendDlgItemMessage(sheetid::kPaperList, CB_SETCURSEL, WPARAM(position));
  }
  SendMessageW(hwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(sheetid::kPaperList)), TRUE);
}

void C_SetupPage::MediaChanged() {
  // The old position must be saved before UpdateData overwrites it. Only a real change resets the
  // quality, so the call from OnInitDialog keeps the stored one.
  const int before = mediaPos_;
  UpdateData(TRUE);
  UpdateQuality(mediaPos_ != before);
  SendMessageW(hwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(sheetid::kMediaList)), TRUE);
}

void C_SetupPage::UpdateQuality(bool changed) {
  UpdateData(TRUE);
  const int code = MediaCode(mediaPos_);
  if (changed) {
    // A new media replaces the user's quality: code 4 gives 1 (normal), code 2 gives 0
    // (presentation). This also moves the choice off draft before its controls are disabled below.
    quality_ = NormalQualityMedia(code) ? 1 : 0;
    UpdateData(FALSE);
  }
  // Draft only on the plain media.
  const BOOL draft = code == 0 ? TRUE : FALSE;
  EnableWindow(GetDlgItem(sheetid::kDraftRadio), draft);
  EnableWindow(GetDlgItem(sheetid::kDraftIcon), draft);
}

void C_SetupPage::Defaults() {
  quality_ = 1;
  banner_ = 0;
  paperPos_ = PaperPosition(GetDefaultPaperSize());
  mediaPos_ = mediaCodes_.empty() ? -1 : 0;
  // The controls must show the defaults before MediaChanged reads them back. It then finds the
  // position unchanged, leaves quality_ at 1 and only updates the draft controls.
  UpdateData(FALSE);
  MediaChanged();
}

void C_SetupPage::StoreRecord() {
  if (!setup_) return;
  setup_->Quality = quality_;
  // With no valid selection the record keeps the paper it had; the media below follows the same
  // rule.
  if (paperPos_ >= 0 && paperPos_ < paperCount_) setup_->PaperIndex = paperIndex_[size_t(paperPos_)];
  if (MediaCode(mediaPos_) >= 0) setup_->MediaIndex = MediaCode(mediaPos_);
  setup_->Banner = banner_;
}

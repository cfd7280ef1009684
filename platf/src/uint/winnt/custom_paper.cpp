// The custom paper size dialog: a size in inches or millimetres, accepted
// only inside the model's custom range.
#include "custom_paper.h"

#include <msgmon.h>

#include "qzui_page.h"
#include "sheet_ids.h"
#include "ui_units.h"

// Lets the user type a custom paper size and accepts it only if it lies within the model's range.
// The constructor turns the record's pixels into text, and OnOK converts the text back and checks
// it. The destructor writes the record, so the caller sees the new size only after the dialog
// object is gone.
FW_IMPLEMENT_DYNCREATE(C_CustomPaper, fw::Dialog::classDialog)

namespace {

constexpr int16_t kInches = 1, kMillimetres = 0;
// Radio positions run opposite to the unit codes: inches are unit 1 but choice 0.
constexpr int kInchesChoice = 0, kMillimetresChoice = 1;
constexpr unsigned kQueryPrinterType = 10;
constexpr const char16_t* kMessageModule = u"uimsgs.DLL";
constexpr const char16_t* kSourcePath = u"platf\\src\\uint\\winnt\\customdg";
constexpr WORD kSourceLine = 51;

// Any choice other than the first, including no selection, counts as millimetres.
int16_t UnitsOf(int choice) { return choice == kInchesChoice ? kInches : kMillimetres; }

std::u16string Text(uint32_t pixels, int16_t units) {
  WCHAR text[kUnitTextSize] = {};
  return ConvertPixelsToIM(pixels, text, units);
}

}  // namespace

unsigned long CustomPaperErrorId(long printerType) {
  // The listed types get a separate message for their wider range; the rest share the default.
  switch (printerType) {
    case 16: case 17: case 19: case 21: case 22: case 25: return kCustomPaperErrorWide;
    default: return kCustomPaperError;
  }
}

C_CustomPaper::C_CustomPaper() : fw::Dialog(sheetid::kCustomPaperTemplate, nullptr) {}

C_CustomPaper::C_CustomPaper(CUSTOMUI* custom, VPCapabilities* caps, HWND parent)
    : fw::Dialog(sheetid::kCustomPaperTemplate, parent), custom_(custom), caps_(caps) {
  widthText_ = Text(custom->Width, custom->Units);
  heightText_ = Text(custom->Height, custom->Units);
  unitsChoice_ = custom->Units == kInches ? kInchesChoice : kMillimetresChoice;
  ULONG type = 0;
  if (caps_ && VPGetCapabilities(caps_, kQueryPrinterType, nullptr, &type) == 0) printerType_ = long(type);
}

C_CustomPaper::~C_CustomPaper() {
  // A cancelled or refused size leaves the record untouched.
  if (!accepted_ || !custom_) return;
  // Units are stored first because both conversions below read them from the record.
  custom_->Units = UnitsOf(unitsChoice_);
  custom_->Width = uint16_t(ConvertIMToPixels(widthText_.c_str(), custom_->Units));
  custom_->Height = uint16_t(ConvertIMToPixels(heightText_.c_str(), custom_->Units));
}

void C_CustomPaper::DoDataExchange(fw::DataExchange& dx) {
  fw::DdxText(dx, sheetid::kCustomWidth, widthText_);
  fw::DdxText(dx, sheetid::kCustomHeight, heightText_);
  fw::DdxRadio(dx, sheetid::kInchesRadio, unitsChoice_);
}

void C_CustomPaper::OnOK() {
  if (!UpdateData(TRUE)) return;
  const int16_t units = UnitsOf(unitsChoice_);
  // Text that is no number or is too large converts to 0 and then has to pass the same range test.
  // 8.5 in inches becomes 2550.
  const uint16_t width = uint16_t(ConvertIMToPixels(widthText_.c_str(), units));
  const uint16_t height = uint16_t(ConvertIMToPixels(heightText_.c_str(), units));
  // Without capabilities there is no range, and no size is admitted.
  PAPERRANGE range{};
  // The null test comes first, so GetPaperRanges is never called without capabilities.
  const bool known = caps_ && GetPaperRanges(&range, caps_) == 0;
  // Both ends of each range are allowed.
  if (known && range.minWidth <= width && width <= range.maxWidth && range.minHeight <= height &&
      height <= range.maxHeight) {
    accepted_ = true;
    EndDialog(IDOK);
    return;
  }
  const DWORD monitor = MonUseMonitor(kMessageModule);
  // The dialog is not ended on this path, so the user can correct the size.
  MonDoError(monitor, CustomPaperErrorId(printerType_), kSourceLine, WORD(-1), 0, kSourcePath, 0);
  MonFreeMonitor(monitor);
}

BOOL C_CustomPaper::OnCommand(WORD id, WORD code, HWND control) {
  if (id == IDHELP) return TRUE;
  if (id == sheetid::kHelp && code == BN_CLICKED) {
    ShowDriverHelp(sheetid::kCustomPaperHelp, printerType_);
    return TRUE;
  }
  return fw::Dialog::OnCommand(id, code, control);
}

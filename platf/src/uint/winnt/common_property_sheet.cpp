// The document and device sheets: their working records, their pages and
// what they hand back.
#include "common_property_sheet.h"

#include <cstring>

#include "about_page.h"
#include "color_page.h"
#include "devmode_merge.h"
#include "features_page.h"
#include "perprinter.h"
#include "property_sheets.h"
#include "service_page.h"
#include "setup_page.h"

namespace {

// Builds the two property sheets and owns what their pages need. The document sheet picks a
// starting DEVMODE, splits it into page records, opens the capabilities and then creates pages
// that point at those records. SetResult folds the records back into the DEVMODE, and the
// destructor saves it as the printer's default if that was asked for. The device sheet needs only
// the printer type and one About page.
constexpr unsigned kQueryPrinterType = 10;
constexpr unsigned short kPrinterNameSize = 257, kPortNameSize = 127;

}  // namespace

CCommonPropertySheet::~CCommonPropertySheet() {
  // Pages go first because the Setup page was given the capabilities pointer freed on the next
  // line.
  pages_.clear();
  if (caps_) VPCapFreePtr(caps_);
}

void CCommonPropertySheet::AddPage(std::unique_ptr<fw::PropertyPage> page) {
  // The sheet is given the address of a structure inside the page. Moving the unique_ptr into the
  // list leaves the page itself in place, so that address stays good.
  AddPageToCommonPropertySheet(info_, &page->page());
  pages_.push_back(std::move(page));
}

void CCommonPropertySheet::TakeCapabilities(PerPrinter* printer) {
  if (VPCapGetPtr2(&caps_, printer) != 0) caps_ = nullptr;
  // An object that could not be made is never asked: its getters assume a
  // valid one.
  ULONG type = 0;
  // printerType_ changes only when the query succeeds.
  if (caps_ && VPGetCapabilities(caps_, kQueryPrinterType, nullptr, &type) == 0) printerType_ = long(type);
}

C_DocPropCPS::C_DocPropCPS(PROPSHEETUI_INFO* info)
    : CCommonPropertySheet(info), header_(reinterpret_cast<DOCUMENTPROPERTYHEADER*>(info->lParamInit)) {
  PerPrinterErr err = PerPrinterOK;
  PerPrinter printer(&err, u"", header_->pszPrinterName);
  const auto* in = reinterpret_cast<const NTDEVMODE*>(header_->pdmIn);
  if (in && (header_->fMode & DM_PROMPT)) {
    // The caller's block is checked before the full driver record is copied from it; a block that
    // fails is replaced by the defaults.
    if (ValidDevMode(in)) {
      std::memcpy(&devmode_, in, sizeof devmode_);
    } else {
      WCHAR name[kPrinterNameSize] = {};
      printer.GetStr(PerPrinterName, name, kPrinterNameSize);
      SetDefaultDevMode(&devmode_, name, 0);
    }
  } else {
    unsigned short length = 0;
    // Without DM_PROMPT or an input DEVMODE, the sheet starts from the one stored for the printer.
    printer.GetBytes(PerPrinterDevMode, &devmode_, sizeof devmode_, &length);
  }
  // Must run before the pages are made: the Color page, for one, copies its fields in its
  // constructor.
  NTDMToUIValues(&devmode_, &setup_, &paper_, &spare1_, &color_, &custom_, &spare2_);
  TakeCapabilities(&printer);

  const unsigned long flags = header_->fMode;
  AddPage(std::make_unique<C_SetupPage>(flags, kPageTitle, caps(), &setup_, &custom_));
  AddPage(std::make_unique<C_Features>(flags, kPageTitle, printerType(), &paper_));
  AddPage(std::make_unique<C_ColorPage>(flags, kPageTitle, printerType(), &color_));
  // One element more than the size passed on, zero-filled, so the text stays terminated.
  WCHAR port[kPortNameSize + 1] = {};
  printer.GetStr(PerPrinterPort, port, kPortNameSize);
  AddPage(std::make_unique<C_ServicePage>(kPageTitle, printerType(), port));
}

C_DocPropCPS::~C_DocPropCPS() {
  if (!saveAsDefault_) return;
  PerPrinterErr err = PerPrinterOK;
  LONG handle = HandleToLong(header_->hPrinter);
  PerPrinter printer(&err, handle);
  printer.SetBytes(PerPrinterDevMode, &devmode_, sizeof devmode_);
}

int C_DocPropCPS::SetResult(int saveAsDefault) {
  // The flag is only ever raised, so a later call with 0 does not cancel a save already asked for.
  if (saveAsDefault) saveAsDefault_ = 1;
  NTDMFromUIValues(&devmode_, &setup_, &paper_, &spare1_, &color_, &custom_, &spare2_);
  return 1;
}

CNativeDevicePropertiesCPS::CNativeDevicePropertiesCPS(PROPSHEETUI_INFO* info) : CCommonPropertySheet(info) {
  const auto* header = reinterpret_cast<const DEVICEPROPERTYHEADER*>(info->lParamInit);
  PerPrinterErr err = PerPrinterOK;
  LONG handle = HandleToLong(header->hPrinter);
  PerPrinter printer(&err, handle);
  TakeCapabilities(&printer);
  AddPage(std::make_unique<C_AboutPage>(printerType()));
}

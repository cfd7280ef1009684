// The About page of the device sheet.
#include "about_page.h"

#include <nt/resource.h>

#include "sheet_ids.h"

// Shows the driver version, a model name and a model picture on one property page. The constructor
// picks both resources from the printer type and loads them, and OnInitDialog hands them to the
// controls once the window exists. The page owns the bitmap until its destructor.
FW_IMPLEMENT_DYNCREATE(C_AboutPage, C_QZUIPropPage::classC_QZUIPropPage)

namespace {

constexpr int kModelTextSize = 256;

}  // namespace

unsigned C_AboutPage::ModelTextId(long printerType) {
  // Types without a case of their own get the generic text, so a new model still has a usable
  // page.
  switch (printerType) {
    case 21: return sheetid::kModelText21;
    case 25: return sheetid::kModelText25;
    default: return sheetid::kModelTextGeneric;
  }
}

unsigned C_AboutPage::PictureId(long printerType) {
  return printerType == 21 ? sheetid::kPicture21 : sheetid::kPictureGeneric;
}

C_AboutPage::C_AboutPage() : C_QZUIPropPage(sheetid::kAboutTemplate, 0, u"") {}

C_AboutPage::C_AboutPage(long printerType)
    : C_QZUIPropPage(sheetid::kAboutTemplate, 0, u"") {
  WCHAR text[kModelTextSize] = {};
  LoadStringW(fw::ResourceModule(), ModelTextId(printerType), text, kModelTextSize);
  modelText_ = text;
  picture_ = LoadBitmapW(fw::ResourceModule(), MAKEINTRESOURCEW(PictureId(printerType)));
}

C_AboutPage::~C_AboutPage() {
  if (picture_) DeleteObject(picture_);
}

BOOL C_AboutPage::OnInitDialog() {
  const BOOL focus = C_QZUIPropPage::OnInitDialog();
  SetDlgItemTextW(hwnd(), sheetid::kVersionText, kVersion);
  SetDlgItemTextW(hwnd(), sheetid::kModelText, modelText_.c_str());
  // The static control only borrows the bitmap, which must therefore outlive its use there.
  SendDlgItemMessage(sheetid::kPicture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture_));
  return focus;
}

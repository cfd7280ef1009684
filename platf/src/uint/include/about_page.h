// The About page, the device sheet's only page: the model's text, its
// picture and the driver's version.
#pragma once

#include <nt/gdi.h>

#include "qzui_page.h"

class C_AboutPage : public C_QZUIPropPage {
  FW_DECLARE_DYNCREATE(C_AboutPage);

 public:
  explicit C_AboutPage(long printerType);
  ~C_AboutPage() override;

  BOOL OnInitDialog() override;

  static constexpr const char16_t* kVersion = u"21.03";
  // The string and bitmap ids of a model.
  static unsigned ModelTextId(long printerType);
  static unsigned PictureId(long printerType);

 protected:
  C_AboutPage();

 private:
  std::u16string modelText_;
  HBITMAP picture_ = nullptr;
};

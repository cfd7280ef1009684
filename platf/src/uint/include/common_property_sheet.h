// The driver's two sheets as the common property sheet library drives
// them: the document sheet with its working DEVMODE and page records, and
// the printer's device sheet.
#pragma once

#include <memory>
#include <vector>

#include <nt/compstui.h>
#include <nt/driverui.h>

#include <fw/dialog.h>

#include "ntdevmode.h"
#include "ui_values.h"
#include "vpcaps.h"

class CCommonPropertySheet {
 public:
  explicit CCommonPropertySheet(PROPSHEETUI_INFO* info) : info_(info) {}
  virtual ~CCommonPropertySheet();
  CCommonPropertySheet(const CCommonPropertySheet&) = delete;
  CCommonPropertySheet& operator=(const CCommonPropertySheet&) = delete;

  // The records into the working DEVMODE; saveAsDefault marks it to be
  // stored when the sheet goes. The answer is 1.
  virtual int SetResult(int saveAsDefault) = 0;
  // The working DEVMODE; a sheet without one leaves *out as it is.
  virtual void GetNTDevmode(NTDEVMODE** out) = 0;

  // Adds the page to the library's sheet; the sheet keeps the page object.
  void AddPage(std::unique_ptr<fw::PropertyPage> page);
  const std::vector<std::unique_ptr<fw::PropertyPage>>& pages() const { return pages_; }
  // The capabilities object the sheet owns; null when the printer's
  // capability file could not be read.
  VPCapabilities* caps() const { return caps_; }
  // The model code (query 10), 0 without capabilities.
  long printerType() const { return printerType_; }

 protected:
  // The capabilities of the printer and its model code.
  void TakeCapabilities(PerPrinter* printer);
  PROPSHEETUI_INFO* info_;

 private:
  VPCapabilities* caps_ = nullptr;
  long printerType_ = 0;
  // Last: the pages go first, while the records they point to live.
  std::vector<std::unique_ptr<fw::PropertyPage>> pages_;
};

class C_DocPropCPS final : public CCommonPropertySheet {
 public:
  // info's init parameter is the DOCUMENTPROPERTYHEADER.
  explicit C_DocPropCPS(PROPSHEETUI_INFO* info);
  // The working DEVMODE is stored when a default save was asked for.
  ~C_DocPropCPS() override;

  int SetResult(int saveAsDefault) override;
  void GetNTDevmode(NTDEVMODE** out) override { *out = &devmode_; }

  COLORUI& color() { return color_; }
  SETUPUI& setup() { return setup_; }
  CUSTOMUI& custom() { return custom_; }
  PAPERUI& paper() { return paper_; }

 private:
  COLORUI color_{};
  SETUPUI setup_{};
  CUSTOMUI custom_{};
  PAPERUI paper_{};
  unsigned char spare1_ = 0, spare2_ = 0;
  NTDEVMODE devmode_;
  DOCUMENTPROPERTYHEADER* header_;
  int saveAsDefault_ = 0;
};

class CNativeDevicePropertiesCPS final : public CCommonPropertySheet {
 public:
  // info's init parameter is the DEVICEPROPERTYHEADER.
  explicit CNativeDevicePropertiesCPS(PROPSHEETUI_INFO* info);

  int SetResult(int) override { return 1; }
  void GetNTDevmode(NTDEVMODE**) override {}
};

// The tab text of every page: blanks, which the sheet does not show.
inline constexpr const char16_t* kPageTitle = u"    ";

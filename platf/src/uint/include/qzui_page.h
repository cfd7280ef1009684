// The base of every page of the driver's sheets: read-only pages, a
// refresh on every activation, the applied result reported to the common
// property sheet library, and help through the message library.
#pragma once

#include <string>

#include <nt/compstui.h>

#include <fw/dialog.h>

class C_QZUIPropPage : public fw::PropertyPage {
  FW_DECLARE_DYNCREATE(C_QZUIPropPage);

 public:
  // pageFlags: the sheet's fMode; DM_NOPERMISSION makes the page read-only.
  // The title is the page's tab text.
  C_QZUIPropPage(unsigned templateId, unsigned long pageFlags, const std::u16string& title);

  unsigned long pageFlags() const { return pageFlags_; }
  bool readOnly() const;
  // The record the library put behind the page's PROPSHEETPAGE; null
  // before WM_INITDIALOG or for a page not shown through the library.
  const PSPINFO* pageInfo() const { return pageInfo_; }
  const std::u16string& title() const { return title_; }

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  // Reads the controls, stores the members in the page's record, reports
  // the result (OK), then the base apply.
  BOOL OnApply() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;

 protected:
  C_QZUIPropPage();
  // The members into the record the page edits.
  virtual void StoreRecord() {}
  // Focus on a radio button, then a click, as the user's own would be.
  void SelectRadio(int id);

 private:
  unsigned long pageFlags_ = 0;
  const PSPINFO* pageInfo_ = nullptr;
  std::u16string title_;
};

// Every window below `root` hears WM_ENABLE (FALSE).
void SendDisableToDescendants(HWND root);
// The message library's help link of the driver for a context and model.
void ShowDriverHelp(int context, long printerType);

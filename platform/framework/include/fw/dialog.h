// Windows, dialogs, data exchange, property pages and sheets of the
// framework. Virtual handlers take the place of message maps: a class
// overrides OnCommand, OnNotify or OnMessage and answers whether it handled
// the message.
#pragma once

#include <string>
#include <vector>

#include <nt/propsheet.h>

#include <fw/app.h>

namespace fw {

// A window the framework drives; the handle is attached while it lives.
class Window : public Object {
 public:
  ~Window() override;
  HWND hwnd() const { return hwnd_; }
  // The framework object of a window of this module, or null.
  static Window* FromHandle(HWND h);

  HWND GetDlgItem(int id) const { return ::GetDlgItem(hwnd_, id); }
  LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  void ShowWindow(int command) const { ::ShowWindow(hwnd_, command); }
  BOOL DestroyWindow();

  // TRUE when handled; *result is the message's answer.
  virtual BOOL OnCommand(WORD id, WORD code, HWND control);
  virtual BOOL OnNotify(NMHDR* header, LRESULT* result);
  virtual BOOL OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // After the window is gone; the object may delete itself here.
  virtual void PostNcDestroy() {}

 protected:
  void Attach(HWND h);
  void Detach();
  HWND hwnd_ = nullptr;
};

class Dialog;

// One pass of data exchange between a dialog's controls and its members.
struct DataExchange {
  Dialog* dialog;
  bool save;    // controls to members
  bool failed = false;
  HWND Control(int id) const;
};

// Radio buttons: the index of the checked button within the group that
// starts at `id`, in template order (-1 when none is checked).
void DdxRadio(DataExchange& dx, int id, int& value);
void DdxCheck(DataExchange& dx, int id, int& value);
// A combo box's selected index (-1 for none).
void DdxComboIndex(DataExchange& dx, int id, int& value);
void DdxText(DataExchange& dx, int id, std::u16string& value);
// An integer in an edit; a save of anything else tells the user and fails.
void DdxInt(DataExchange& dx, int id, int& value);

class Dialog : public Window {
 public:
  Dialog(UINT templateId, HWND parent);
  const RuntimeClass* GetRuntimeClass() const override;
  static const RuntimeClass classDialog;

  // Modal: the result given to EndDialog (IDOK, IDCANCEL...), -1 when the
  // template or a control could not be made.
  virtual INT_PTR DoModal();
  // Modeless; false when it could not be made.
  bool Create();
  void EndDialog(INT_PTR result);

  // FALSE from a save keeps the dialog open (a DDX failure).
  BOOL UpdateData(BOOL save);
  virtual void DoDataExchange(DataExchange&) {}
  // Base: load the controls; TRUE puts the focus on the first tab stop.
  virtual BOOL OnInitDialog();
  // Base: save the controls and end with IDOK.
  virtual void OnOK();
  virtual void OnCancel();

  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  BOOL OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  UINT templateId() const { return templateId_; }

 protected:
  Dialog() = default;
  static INT_PTR CALLBACK DialogProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam);
  // Answers a message for the dialog procedure (TRUE: handled).
  INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
  UINT templateId_ = 0;
  HWND parent_ = nullptr;
  bool modal_ = false;
};

class PropertySheet;

class PropertyPage : public Dialog {
 public:
  explicit PropertyPage(UINT templateId, UINT captionId = 0);
  const RuntimeClass* GetRuntimeClass() const override;
  static const RuntimeClass classPropertyPage;

  // The page's record for a sheet; its lParam names this object.
  PROPSHEETPAGEW& page() { return psp_; }
  // The record the page's WM_INITDIALOG brought (the sheet's copy).
  const PROPSHEETPAGEW* received() const { return received_; }

  // Base: refresh the controls (UpdateData(FALSE)) on every activation but
  // the first; a page that clears the flag first is refreshed then too.
  virtual BOOL OnSetActive();
  // Base: save the controls; FALSE keeps the page.
  virtual BOOL OnKillActive();
  // Base: OnOK, TRUE.
  virtual BOOL OnApply();
  virtual void OnReset() {}
  virtual BOOL OnQueryCancel() { return TRUE; }
  virtual void OnHelp() {}
  void OnOK() override {}
  void OnCancel() override {}

  // Tells the sheet a change waits to be applied.
  void SetModified(BOOL changed = TRUE);

  // Wizards: -1 keeps the page, 0 goes to the page before (after), a
  // template id to that page. Base: 0.
  virtual LRESULT OnWizardBack() { return 0; }
  virtual LRESULT OnWizardNext() { return 0; }
  // FALSE keeps the wizard open. Base: TRUE.
  virtual BOOL OnWizardFinish() { return TRUE; }
  // The sheet that holds the page, null before it is made.
  HWND GetSheet() const { return hwnd_ ? GetParent(hwnd_) : nullptr; }
  // A wizard's buttons (PSWIZB_BACK, PSWIZB_NEXT, PSWIZB_FINISH); false
  // when the page has no sheet.
  bool SetWizardButtons(DWORD flags) const;

  BOOL OnNotify(NMHDR* header, LRESULT* result) override;

 protected:
  PropertyPage() : PropertyPage(0) {}
  bool firstSetActive_ = true;

 private:
  static INT_PTR CALLBACK PageProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam);
  PROPSHEETPAGEW psp_{};
  const PROPSHEETPAGEW* received_ = nullptr;
};

class PropertySheet : public Window {
 public:
  explicit PropertySheet(const std::u16string& caption, HWND parent = nullptr, UINT startPage = 0);
  const RuntimeClass* GetRuntimeClass() const override;
  static const RuntimeClass classPropertySheet;

  // Before Create the page joins the sheet's list; on a made sheet it is
  // added at the end at once (false when the sheet refused it).
  bool AddPage(PropertyPage* page);
  // Removes the page (and its window) from a made sheet or the list.
  void RemovePage(PropertyPage* page);
  int pageCount() const { return int(pages_.size()); }
  PropertyPage* page(int index) const { return pages_[size_t(index)]; }
  // The index of the shown page, -1 for none.
  int activeIndex() const;
  // Modal: IDOK after OK, IDCANCEL after Cancel, -1 when it failed.
  INT_PTR DoModal();
  // Modeless; false when it could not be made. The sheet ends when
  // ended() turns true; the owner then destroys it.
  bool Create();
  bool ended() const;
  BOOL SetActivePage(int index);
  BOOL SetActivePage(PropertyPage* page);
  // Back, Next and Finish instead of OK and Apply.
  void SetWizardMode() { flags |= PSH_WIZARD; }

  DWORD flags = PSH_NOAPPLYNOW;

 private:
  PROPSHEETHEADERW Header(std::vector<HPROPSHEETPAGE>& pages, DWORD extra);
  std::u16string caption_;
  HWND parent_;
  UINT startPage_;
  std::vector<PropertyPage*> pages_;
  std::vector<HPROPSHEETPAGE> handles_;  // the made sheet's pages, in order
};

}  // namespace fw

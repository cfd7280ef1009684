// The modal dialogs of the printer procedures: a uires template with an
// optional uires bitmap shown in the picture control of the same id.
#pragma once

#include <nt/dialog.h>

#include <fw/dialog.h>

#include "dialog_state.h"

namespace statmon {

// The result of DoModal when the template (or its bitmap) is not loaded.
inline constexpr INT_PTR kDialogNotLoaded = -2;
inline constexpr WORD kLinkCommand = 55;

class ResourceDialog : public fw::Dialog {
 public:
  // A template id of 0, or a template or bitmap that cannot be loaded,
  // leaves the dialog unloaded.
  ResourceDialog(UINT templateId, UINT bitmapId, PRTCONTEXT* context);
  ~ResourceDialog() override;
  ResourceDialog(const ResourceDialog&) = delete;
  ResourceDialog& operator=(const ResourceDialog&) = delete;

  // Loads another template and bitmap in place of the present ones; the
  // loaded flag.
  virtual BOOL Reload(UINT templateId, UINT bitmapId);
  virtual void SetContext(PRTCONTEXT* context) { context_ = context; }
  virtual void SetParentWindow(HWND window) { parent_ = window; }
  virtual int Reserved() { return 0; }
  // TRUE when the control was one of the dialog's pictures.
  virtual BOOL OnDrawItem(const DRAWITEMSTRUCT& item);
  virtual void OnPaint();

  // The id of the button that ended it; kDialogNotLoaded when not loaded.
  INT_PTR DoModal() override;
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  BOOL OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  bool loaded() const { return loaded_; }
  PRTCONTEXT* context() const { return context_; }

 private:
  void Load(UINT templateId, UINT bitmapId);
  void Free();

  UINT bitmapId_ = 0;
  ULONG template_ = 0;
  HBITMAP bitmap_ = nullptr;
  bool loaded_ = false;
  ULONG resources_ = 0;
  PRTCONTEXT* context_ = nullptr;
  HFONT font_ = nullptr;
};

// A resource dialog whose link button opens the cable test's help link for
// the monitor's model.
class LinkDialog : public ResourceDialog {
 public:
  using ResourceDialog::ResourceDialog;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
};

}  // namespace statmon

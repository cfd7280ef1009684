// Property pages and sheets of the framework over the platform's sheets.
#include <fw/dialog.h>

namespace fw {

// Wraps the platform's property sheets: a page is a dialog whose record names its own object, and
// a sheet collects pages, makes handles from their records and hands them over when it is shown.
// PageProc attaches the page, and OnNotify turns the sheet's notifications into virtual calls and
// their answers into the codes the sheet reads. The sheet object holds bare page pointers and does
// not delete them. Only Create attaches a sheet window; during DoModal hwnd_ stays null.
const RuntimeClass PropertyPage::classPropertyPage = {"PropertyPage", &Dialog::classDialog, nullptr};
const RuntimeClass* PropertyPage::GetRuntimeClass() const { return &classPropertyPage; }

PropertyPage::PropertyPage(UINT templateId, UINT captionId) : Dialog(templateId, nullptr) {
  psp_.dwSize = sizeof psp_;
  psp_.dwFlags = captionId ? PSP_USETITLE : PSP_DEFAULT;
  // Read at construction, so SetResourceModule must run before the page object is made if the
  // template lies in another module.
  psp_.hInstance = ResourceModule();
  psp_.pszTemplate = MAKEINTRESOURCEW(templateId);
  psp_.pszTitle = captionId ? MAKEINTRESOURCEW(captionId) : nullptr;
  psp_.pfnDlgProc = PageProc;
  psp_.lParam = reinterpret_cast<LPARAM>(this);
}

BOOL PropertyPage::OnSetActive() {
  // WM_INITDIALOG has just loaded the controls through OnInitDialog, so the first activation skips
  // a second load.
  if (firstSetActive_) firstSetActive_ = false;
  else UpdateData(FALSE);
  return TRUE;
}

BOOL PropertyPage::OnKillActive() { return UpdateData(TRUE); }

BOOL PropertyPage::OnApply() {
  OnOK();
  return TRUE;
}

void PropertyPage::SetModified(BOOL changed) {
  if (HWND sheet = hwnd_ ? GetParent(hwnd_) : nullptr)
    SendMessageW(sheet, changed ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(hwnd_), 0);
}

bool PropertyPage::SetWizardButtons(DWORD buttons) const {
  HWND sheet = GetSheet();
  if (!sheet) return false;
  SendMessageW(sheet, PSM_SETWIZBUTTONS, 0, LPARAM(buttons));
  return true;
}

BOOL PropertyPage::OnNotify(NMHDR* header, LRESULT* result) {
  // Most handlers say TRUE to go on where the sheet wants 0: FALSE from OnWizardFinish is sent as
  // 1 and keeps the wizard open. The answers for Back and Next pass unchanged.
  switch (header->code) {
    case PSN_WIZBACK: *result = OnWizardBack(); return TRUE;
    case PSN_WIZNEXT: *result = OnWizardNext(); return TRUE;
    case PSN_WIZFINISH: *result = OnWizardFinish() ? FALSE : TRUE; return TRUE;
    case PSN_SETACTIVE: *result = OnSetActive() ? 0 : -1; return TRUE;
    case PSN_KILLACTIVE: *result = OnKillActive() ? FALSE : TRUE; return TRUE;
    case PSN_APPLY: *result = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE; return TRUE;
    case PSN_RESET: OnReset(); return TRUE;
    case PSN_QUERYCANCEL: *result = OnQueryCancel() ? FALSE : TRUE; return TRUE;
    case PSN_HELP: OnHelp(); return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK PropertyPage::PageProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  // A page's WM_INITDIALOG carries its record, not the object as in DialogProc, so pages need a
  // procedure of their own.
  if (message == WM_INITDIALOG) {
    // The sheet's copy of the record: its lParam names the page object.
    const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
    auto* self = reinterpret_cast<PropertyPage*>(psp->lParam);
    self->received_ = psp;
    self->Attach(h);
    return self->Dispatch(message, wParam, lParam);
  }
  auto* self = static_cast<PropertyPage*>(FromHandle(h));
  return self ? self->Dispatch(message, wParam, lParam) : FALSE;
}

const RuntimeClass PropertySheet::classPropertySheet = {"PropertySheet", &Object::classObject, nullptr};
const RuntimeClass* PropertySheet::GetRuntimeClass() const { return &classPropertySheet; }

PropertySheet::PropertySheet(const std::u16string& caption, HWND parent, UINT startPage)
    : caption_(caption), parent_(parent), startPage_(startPage) {}

bool PropertySheet::AddPage(PropertyPage* page) {
  if (!hwnd_) {
    pages_.push_back(page);
    return true;
  }
  HPROPSHEETPAGE handle = CreatePropertySheetPageW(&page->page());
  if (!handle || !SendMessageW(hwnd_, PSM_ADDPAGE, 0, reinterpret_cast<LPARAM>(handle))) {
    // A handle the sheet refused still belongs to this side; an accepted one is the sheet's to
    // destroy.
    if (handle) DestroyPropertySheetPage(handle);
    return false;
  }
  pages_.push_back(page);
  handles_.push_back(handle);
  return true;
}

void PropertySheet::RemovePage(PropertyPage* page) {
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i] != page) continue;
    // Both lists lose the same index, so handles_[i] goes on matching pages_[i]: with three pages,
    // removing index 1 moves the third entry of each list to 1.
    if (hwnd_ && i < handles_.size()) {
      SendMessageW(hwnd_, PSM_REMOVEPAGE, 0, reinterpret_cast<LPARAM>(handles_[i]));
      handles_.erase(handles_.begin() + ptrdiff_t(i));
    }
    pages_.erase(pages_.begin() + ptrdiff_t(i));
    return;
  }
}

int PropertySheet::activeIndex() const {
  if (!hwnd_) return -1;
  const auto current = reinterpret_cast<HWND>(SendMessageW(hwnd_, PSM_GETCURRENTPAGEHWND, 0, 0));
  // A page whose window is not made yet has a null hwnd; without the test of current, a sheet with
  // no current page would match it.
  for (size_t i = 0; i < pages_.size(); ++i)
    if (current && pages_[i]->hwnd() == current) return int(i);
  return -1;
}

BOOL PropertySheet::SetActivePage(PropertyPage* page) {
  for (size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i] == page) return SetActivePage(int(i));
  return FALSE;
}

// The result points into pages and caption_, so the caller keeps both alive and unchanged until
// PropertySheetW returns.
PROPSHEETHEADERW PropertySheet::Header(std::vector<HPROPSHEETPAGE>& pages, DWORD extra) {
  for (PropertyPage* p : pages_) pages.push_back(CreatePropertySheetPageW(&p->page()));
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof h;
  h.dwFlags = flags | extra;
  h.hwndParent = parent_;
  h.hInstance = ResourceModule();
  h.pszCaption = caption_.c_str();
  h.nPages = UINT(pages.size());
  h.nStartPage = startPage_;
  h.phpage = pages.data();
  return h;
}

INT_PTR PropertySheet::DoModal() {
  std::vector<HPROPSHEETPAGE> pages;
  PROPSHEETHEADERW h = Header(pages, 0);
  INT_PTR r = PropertySheetW(&h);
  return r < 0 ? -1 : r > 0 ? IDOK : IDCANCEL;
}

bool PropertySheet::Create() {
  std::vector<HPROPSHEETPAGE> pages;
  PROPSHEETHEADERW h = Header(pages, PSH_MODELESS);
  INT_PTR r = PropertySheetW(&h);
  if (r <= 0) return false;
  // Kept only for a modeless sheet, in page order, because RemovePage names a page to the sheet by
  // its handle.
  handles_ = pages;
  Attach(reinterpret_cast<HWND>(r));
  return true;
}

// After OK or Cancel a modeless sheet still has its window but answers null for the current page,
// which is the sign the owner polls for.
bool PropertySheet::ended() const { return !hwnd_ || SendMessageW(hwnd_, PSM_GETCURRENTPAGEHWND, 0, 0) == 0; }

BOOL PropertySheet::SetActivePage(int index) {
  return hwnd_ ? BOOL(SendMessageW(hwnd_, PSM_SETCURSEL, WPARAM(index), 0)) : FALSE;
}

}  // namespace fw

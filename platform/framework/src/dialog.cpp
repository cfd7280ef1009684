// Windows and dialogs of the framework: the dialog procedure hands each
// message to the object's virtual handlers.
#include <nt/msgbox.h>

#include <fw/dialog.h>

namespace fw {

// Ties window handles to framework objects and turns dialog messages into virtual calls. Creation
// passes the object as the init parameter; WM_INITDIALOG attaches it, later messages find it by
// handle, and WM_NCDESTROY detaches it. Dispatch turns the handlers' answers into what the dialog
// manager expects. The Ddx functions copy values between controls and members in the direction
// dx.save gives, and a failed save keeps OnOK from ending the dialog.
Window::~Window() { Detach(); }

LRESULT Window::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) const {
  return SendDlgItemMessageW(hwnd_, id, message, wParam, lParam);
}

BOOL Window::DestroyWindow() { return hwnd_ ? ::DestroyWindow(hwnd_) : FALSE; }

BOOL Window::OnCommand(WORD, WORD, HWND) { return FALSE; }
BOOL Window::OnNotify(NMHDR*, LRESULT*) { return FALSE; }
BOOL Window::OnMessage(UINT, WPARAM, LPARAM, LRESULT*) { return FALSE; }

const RuntimeClass Dialog::classDialog = {"Dialog", &Object::classObject, nullptr};
const RuntimeClass* Dialog::GetRuntimeClass() const { return &classDialog; }

Dialog::Dialog(UINT templateId, HWND parent) : templateId_(templateId), parent_(parent) {}

INT_PTR Dialog::DoModal() {
  modal_ = true;
  return DialogBoxParamW(ResourceModule(), MAKEINTRESOURCEW(templateId_), parent_, DialogProc,
                         reinterpret_cast<LPARAM>(this));
}

// Returns while the window is still open. If the object dies first, Detach leaves that window
// without handlers.
bool Dialog::Create() {
  modal_ = false;
  return CreateDialogParamW(ResourceModule(), MAKEINTRESOURCEW(templateId_), parent_, DialogProc,
                            reinterpret_cast<LPARAM>(this)) != nullptr;
}

void Dialog::EndDialog(INT_PTR result) { ::EndDialog(hwnd_, result); }

// Nothing is rolled back: members saved before a failure keep their new values.
BOOL Dialog::UpdateData(BOOL save) {
  DataExchange dx{this, save != FALSE};
  DoDataExchange(dx);
  return dx.failed ? FALSE : TRUE;
}

BOOL Dialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void Dialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL Dialog::OnCommand(WORD id, WORD code, HWND) {
  // BN_CLICKED is 0, the same code a menu choice carries, so a menu item with the id IDOK or
  // IDCANCEL gets here too.
  if (code != BN_CLICKED) return FALSE;
  if (id == IDOK) {
    OnOK();
    return TRUE;
  }
  if (id == IDCANCEL) {
    OnCancel();
    return TRUE;
  }
  return FALSE;
}

BOOL Dialog::OnMessage(UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
  // The module's dialog colours, when the application set them.
  const ModuleState& m = Module();
  if (!m.dialogBrush) return FALSE;
  // WM_CTLCOLOREDIT and WM_CTLCOLORLISTBOX are not taken, so writable edits and lists keep the
  // system colours. The brush stays the module's: whoever receives it must not delete it.
  switch (message) {
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORMSGBOX:
      SetTextColor(reinterpret_cast<HDC>(wParam), m.dialogText);
      SetBkColor(reinterpret_cast<HDC>(wParam), 0);
      SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      *result = reinterpret_cast<LRESULT>(m.dialogBrush);
      return TRUE;
  }
  return FALSE;
}

INT_PTR Dialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  switch (message) {
    case WM_INITDIALOG: return OnInitDialog();
    case WM_COMMAND:
      if (!OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam))) return FALSE;
      break;
    case WM_NOTIFY:
      if (!OnNotify(reinterpret_cast<NMHDR*>(lParam), &result)) return FALSE;
      break;
    case WM_NCDESTROY: {
      // Detach comes first: PostNcDestroy may delete the object, so no member may be touched after
      // it. FALSE lets default handling go on.
      Detach();
      PostNcDestroy();
      return FALSE;
    }
    default:
      if (!OnMessage(message, wParam, lParam, &result)) return FALSE;
      switch (message) {
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORMSGBOX:
        case WM_QUERYDRAGICON: return INT_PTR(result);  // answered directly, not through DWLP_MSGRESULT
      }
  }
  // For these messages the return value only says handled or not; the sender gets the value stored
  // here, such as the 1 that keeps a page on PSN_KILLACTIVE.
  SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, result);
  return TRUE;
}

INT_PTR CALLBACK Dialog::DialogProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<Dialog*>(lParam);
    self->Attach(h);
    return self->Dispatch(message, wParam, lParam);
  }
  // Messages sent before WM_INITDIALOG, such as WM_SETFONT, find no object and get default
  // handling.
  auto* self = static_cast<Dialog*>(FromHandle(h));
  return self ? self->Dispatch(message, wParam, lParam) : FALSE;
}

HWND DataExchange::Control(int id) const { return ::GetDlgItem(dialog->hwnd(), id); }

void DdxRadio(DataExchange& dx, int id, int& value) {
  HWND first = dx.Control(id);
  if (!first) return;
  // The group in template order: the first button, then its followers up
  // to the next group start.
  std::vector<HWND> group{first};
  // Each following sibling counts towards the index, whatever its kind, until one has WS_GROUP. In
  // a group of three buttons, value 1 checks the second and clears the others; -1 clears all
  // three.
  for (HWND h = GetWindow(first, GW_HWNDNEXT); h && !(GetWindowLongW(h, GWL_STYLE) & WS_GROUP);
       h = GetWindow(h, GW_HWNDNEXT))
    group.push_back(h);
  if (dx.save) {
    value = -1;
    for (size_t i = 0; i < group.size(); ++i)
      if (SendMessageW(group[i], BM_GETCHECK, 0, 0) == BST_CHECKED) value = int(i);
    return;
  }
  for (size_t i = 0; i < group.size(); ++i)
    SendMessageW(group[i], BM_SETCHECK, int(i) == value ? BST_CHECKED : BST_UNCHECKED, 0);
}

void DdxCheck(DataExchange& dx, int id, int& value) {
  HWND h = dx.Control(id);
  if (!h) return;
  if (dx.save) value = int(SendMessageW(h, BM_GETCHECK, 0, 0));
  else SendMessageW(h, BM_SETCHECK, WPARAM(value), 0);
}

void DdxComboIndex(DataExchange& dx, int id, int& value) {
  HWND h = dx.Control(id);
  if (!h) return;
  // CB_GETCURSEL answers -1 for no selection, and sending -1 back clears it, so the value survives
  // a round trip.
  if (dx.save) value = int(SendMessageW(h, CB_GETCURSEL, 0, 0));
  else SendMessageW(h, CB_SETCURSEL, WPARAM(value), 0);
}

void DdxText(DataExchange& dx, int id, std::u16string& value) {
  HWND h = dx.Control(id);
  if (!h) return;
  if (!dx.save) {
    SetWindowTextW(h, value.c_str());
    return;
  }
  int n = GetWindowTextLengthW(h);
  // One more unit for the terminator: 5 characters need 6. The later resize uses the count really
  // copied, as the reported length may be larger.
  std::u16string text(size_t(n) + 1, u'\0');
  n = GetWindowTextW(h, text.data(), n + 1);
  text.resize(size_t(n));
  value = text;
}

void DdxInt(DataExchange& dx, int id, int& value) {
  HWND h = dx.Control(id);
  if (!h) return;
  if (!dx.save) {
    SetDlgItemInt(dx.dialog->hwnd(), id, UINT(value), TRUE);
    return;
  }
  BOOL ok = FALSE;
  int v = int(GetDlgItemInt(dx.dialog->hwnd(), id, &ok, TRUE));
  // The member keeps its old number. The flag makes UpdateData answer FALSE, so OnOK leaves the
  // dialog open with the focus on this edit.
  if (!ok) {
    MessageBoxW(dx.dialog->hwnd(), u"Please enter an integer.", nullptr, MB_OK | MB_ICONEXCLAMATION);
    SetFocus(h);
    dx.failed = true;
    return;
  }
  value = v;
}

}  // namespace fw

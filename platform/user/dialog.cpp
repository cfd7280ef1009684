// The dialog manager: dialogs from templates, the dialog class's default
// handling, modal loops, and the dialog item calls.
#include <algorithm>
#include <mutex>
#include <string>

#include <nt/gdi.h>
#include <nt/process.h>
#include <nt/resource.h>
#include <nt/strings.h>
#include <plat/text.h>

#include "dialog_state.h"
#include "dialog_template.h"

namespace plat::user {
namespace {

// Dialog units to pixels, for the one face every dialog is drawn with.
constexpr int kBaseX = 6, kBaseY = 13;
// What an indirect template may span: the caller's memory is trusted to
// hold the whole template, as the calls give no size.
constexpr size_t kIndirectSpan = size_t(1) << 20;

std::mutex gHookMu;
ModalIdleHook gHook;

int DluX(int v) { return v * kBaseX / 4; }
int DluY(int v) { return v * kBaseY / 8; }

HWND FirstTabStop(HWND dialog) { return GetNextDlgTabItem(dialog, nullptr, FALSE); }

// A picture static names its image by resource id.
void LoadPicture(HWND control, HINSTANCE instance, uint16_t id, DWORD style) {
  DWORD type = style & SS_TYPEMASK;
  if (type == SS_BITMAP) {
    if (HBITMAP b = LoadBitmapW(instance, MAKEINTRESOURCEW(id)))
      SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(b));
  } else if (type == SS_ICON) {
    if (HICON i = LoadIconW(instance, MAKEINTRESOURCEW(id)))
      SendMessageW(control, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(i));
  }
}

// The focus moves inside a dialog (WM_NEXTDLGCTL).
void NextControl(HWND dialog, WPARAM wParam, LPARAM lParam) {
  HWND target = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                               : GetNextDlgTabItem(dialog, GetFocus(), wParam != 0 ? TRUE : FALSE);
  if (target) SetFocus(target);
}

// A page key goes to the nearest window round the focus that takes it, so
// a sheet hears it from inside its pages too.
bool StepsPage(const MSG* msg) {
  int step = 0;
  switch (msg->wParam) {
    case VK_TAB: step = GetKeyState(VK_SHIFT) < 0 ? -1 : 1; break;
    case VK_NEXT: step = 1; break;
    case VK_PRIOR: step = -1; break;
    default: return false;
  }
  // Up to the top-level window: its owner's sheet is none of its business.
  for (HWND h = msg->hwnd; h; h = (GetWindowLongW(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : nullptr)
    if (auto s = StateOf<DialogState>(h); s && s->StepPage(h, step)) return true;
  return false;
}

}  // namespace

ModalIdleHook SetModalIdleHook(ModalIdleHook hook) {
  std::lock_guard<std::mutex> lock(gHookMu);
  std::swap(gHook, hook);
  return hook;
}

LRESULT CALLBACK DialogClassProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefDlgProcW(h, message, wParam, lParam);
}

HWND CreateFromTemplate(HINSTANCE instance, const uint8_t* bytes, size_t size, HWND parent, DLGPROC proc,
                        LPARAM param, bool modal, int templateId, bool child) {
  DialogTemplate t;
  if (!ParseDialogTemplate(bytes, size, &t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  RegisterSystemClasses();
  std::u16string className = t.className.ordinal || t.className.text.empty() ? u"#32770" : t.className.text;
  if (child) t.style = (t.style & ~DWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME)) | WS_CHILD;
  const DWORD shownStyle = t.style;
  HWND h = CreateWindowExW(t.exStyle, className.c_str(), t.caption.c_str(), t.style & ~DWORD(WS_VISIBLE),
                           DluX(t.x), DluY(t.y), DluX(t.cx), DluY(t.cy), parent, nullptr, instance, nullptr);
  if (!h) return nullptr;
  auto state = EnsureState<DialogState>(h);
  state->modal = modal;
  state->templateId = templateId;
  SetWindowLongPtrW(h, DWLP_DLGPROC, LONG_PTR(reinterpret_cast<uintptr_t>(proc)));
  state->font = CreateFontW(t.pointSize ? -MulDiv(t.pointSize, 96, 72) : 0, 0, 0, 0, FW_NORMAL, 0, 0, 0,
                            DEFAULT_CHARSET, 0, 0, 0, 0, t.face.empty() ? nullptr : t.face.c_str());
  if (auto w = LocalWindow(HandleToUlong(h))) w->font = state->font;
  for (const TemplateItem& item : t.items) {
    std::u16string cls;
    if (item.className.ordinal) {
      const char16_t* name = ClassOfAtom(item.className.id);
      if (!name) {
        DestroyWindow(h);
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
      }
      cls = name;
    } else {
      cls = item.className.text;
    }
    const std::u16string text = item.text.ordinal ? std::u16string() : item.text.text;
    HWND c = CreateWindowExW(item.exStyle, cls.c_str(), text.c_str(), item.style | WS_CHILD, DluX(item.x),
                             DluY(item.y), DluX(item.cx), DluY(item.cy), h,
                             reinterpret_cast<HMENU>(uintptr_t(item.id)), instance,
                             item.data.empty() ? nullptr : const_cast<uint8_t*>(item.data.data()));
    if (!c) {
      DWORD e = GetLastError();
      DestroyWindow(h);
      SetLastError(e);
      return nullptr;
    }
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), FALSE);
    if (item.text.ordinal) LoadPicture(c, instance, item.text.id, item.style);
  }
  if (!child && (t.style & (WS_CHILD | DS_CENTER)) == DS_CENTER) CentreOnScreen(h);
  HWND candidate = FirstTabStop(h);
  if (SendMessageW(h, WM_INITDIALOG, reinterpret_cast<WPARAM>(candidate), param) && candidate && IsWindow(candidate))
    SetFocus(candidate);
  if (!IsWindow(h)) return nullptr;  // destroyed by its own initialisation
  if (!modal && !state->ended && (shownStyle & WS_VISIBLE)) ShowWindow(h, SW_SHOWNORMAL);
  return h;
}

void CentreOnScreen(HWND window) {
  RECT r{};
  if (!GetWindowRect(window, &r)) return;
  HDC screen = GetDC(nullptr);
  const int screenWidth = GetDeviceCaps(screen, HORZRES), screenHeight = GetDeviceCaps(screen, VERTRES);
  ReleaseDC(nullptr, screen);
  const int width = r.right - r.left, height = r.bottom - r.top;
  int x = (screenWidth - width) / 2, y = (screenHeight - height) / 2;
  if (x < 0 || y < 0) x = y = 0;
  MoveWindow(window, x, y, width, height, TRUE);
}

INT_PTR RunModal(HWND h, HWND owner) {
  auto state = StateOf<DialogState>(h);
  if (!state) return -1;
  bool reenable = false;
  if (!state->ended) {
    if (owner && IsWindowEnabled(owner)) {
      EnableWindow(owner, FALSE);
      reenable = true;
    }
    ShowWindow(h, SW_SHOWNORMAL);
    SetActiveWindow(h);
  }
  while (!state->ended && IsWindow(h)) {
    MSG m;
    if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (owner) SendMessageW(owner, WM_ENTERIDLE, 0, reinterpret_cast<LPARAM>(h));
      if (state->ended) break;
      ModalIdleHook hook;
      {
        std::lock_guard<std::mutex> lock(gHookMu);
        hook = gHook;
      }
      if ((hook && hook(h)) || AnswerFromScript(h)) continue;
      BOOL got = GetMessageW(&m, nullptr, 0, 0);
      if (got == -1) break;
      if (got == 0) {
        PostQuitMessage(int(m.wParam));  // the loop outside the dialog ends too
        break;
      }
    } else if (m.message == WM_QUIT) {
      PostQuitMessage(int(m.wParam));
      break;
    }
    // The wake-up that EndDialog posted is not the dialog's to see.
    if (state->ended && m.message == WM_NULL && m.hwnd == h) break;
    if (!IsDialogMessageW(h, &m)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  INT_PTR result = state->result;
  if (reenable) EnableWindow(owner, TRUE);
  if (IsWindow(h)) DestroyWindow(h);
  return result;
}

}  // namespace plat::user

using namespace plat::user;

LRESULT WINAPI DefDlgProcW(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  auto proc = reinterpret_cast<DLGPROC>(uintptr_t(GetWindowLongPtrW(h, DWLP_DLGPROC)));
  if (proc) {
    SetWindowLongPtrW(h, DWLP_MSGRESULT, 0);
    INT_PTR r = proc(h, message, wParam, lParam);
    if (r) {
      switch (message) {
        case WM_INITDIALOG:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_COMPAREITEM:
        case WM_QUERYDRAGICON: return r;
      }
      return GetWindowLongPtrW(h, DWLP_MSGRESULT);
    }
    if (message == WM_INITDIALOG) return FALSE;
  }
  switch (message) {
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(h, IDCANCEL);
      if (!cancel || IsWindowEnabled(cancel))
        SendMessageW(h, WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case WM_NEXTDLGCTL: NextControl(h, wParam, lParam); return 0;
    case DM_GETDEFID: {
      auto s = StateOf<DialogState>(h);
      return s ? MAKELONG(s->defId, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID:
      if (auto s = StateOf<DialogState>(h)) s->defId = WORD(wParam);
      return TRUE;
    case WM_SETFOCUS: {
      auto s = StateOf<DialogState>(h);
      HWND to = s && s->lastFocus && IsChild(h, s->lastFocus) ? s->lastFocus : GetNextDlgTabItem(h, nullptr, FALSE);
      if (to) SetFocus(to);
      return 0;
    }
    case WM_NCDESTROY:
      if (auto s = StateOf<DialogState>(h)) {
        if (s->font) DeleteObject(s->font);
        s->font = nullptr;
        // A modal dialog destroyed inside its loop's wait (see EndDialog)
        // wakes the loop, which ends with its window; the dialog's own
        // queued messages go with it, so the wake-up is the thread's.
        if (s->modal && !s->ended) PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
      }
      break;
  }
  return DefWindowProcW(h, message, wParam, lParam);
}

HWND WINAPI CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND parent,
                                       DLGPROC proc, LPARAM param) {
  return CreateFromTemplate(instance, reinterpret_cast<const uint8_t*>(dialogTemplate), kIndirectSpan, parent, proc,
                            param, false, -1);
}

namespace {

// The template resource of a module, with its size.
bool FindTemplate(HINSTANCE instance, LPCWSTR name, const uint8_t** bytes, DWORD* size) {
  HRSRC r = FindResourceW(instance, name, RT_DIALOG);
  if (!r) return false;
  *bytes = static_cast<const uint8_t*>(LockResource(LoadResource(instance, r)));
  *size = SizeofResource(instance, r);
  return *bytes != nullptr;
}

int IdOf(LPCWSTR name) { return IS_INTRESOURCE(name) ? int(reinterpret_cast<uintptr_t>(name)) : -1; }

HWND OwnerOf(HWND parent) {
  HWND h = parent;
  while (h && (GetWindowLongW(h, GWL_STYLE) & WS_CHILD)) h = GetParent(h);
  return h;
}

}  // namespace

HWND WINAPI CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  const uint8_t* bytes = nullptr;
  DWORD size = 0;
  if (!FindTemplate(instance, templateName, &bytes, &size)) return nullptr;
  return CreateFromTemplate(instance, bytes, size, parent, proc, param, false, IdOf(templateName));
}

INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND parent, DLGPROC proc,
                                       LPARAM param) {
  HWND owner = OwnerOf(parent);
  HWND h = CreateFromTemplate(instance, reinterpret_cast<const uint8_t*>(dialogTemplate), kIndirectSpan, owner, proc,
                              param, true, -1);
  return h ? RunModal(h, owner) : -1;
}

INT_PTR WINAPI DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  const uint8_t* bytes = nullptr;
  DWORD size = 0;
  if (!FindTemplate(instance, templateName, &bytes, &size)) return -1;
  HWND owner = OwnerOf(parent);
  HWND h = CreateFromTemplate(instance, bytes, size, owner, proc, param, true, IdOf(templateName));
  return h ? RunModal(h, owner) : -1;
}

BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) {
  auto s = StateOf<DialogState>(dialog);
  if (!s) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  s->result = result;
  // The modal loop may be waiting for a message while the click that ends
  // it is served inside that wait (a display's pointer event, a send from
  // another thread): a null message wakes it to see the end.
  if (s->modal && !s->ended) PostMessageW(dialog, WM_NULL, 0, 0);
  s->ended = true;
  if (!s->modal) ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

HWND WINAPI GetDlgItem(HWND dialog, int id) {
  for (const auto& c : LocalChildren(HandleToUlong(dialog)))
    if (int(WORD(c->id)) == WORD(id)) return HwndOf(c->hwnd);
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

int WINAPI GetDlgCtrlID(HWND control) { return int(GetWindowLongPtrW(control, GWL_ID)); }

LRESULT WINAPI SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessageW(c, message, wParam, lParam) : 0;
}

BOOL WINAPI SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SetWindowTextW(c, text ? text : u"") : FALSE;
}

UINT WINAPI GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int size) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) {
    if (text && size > 0) text[0] = 0;
    return 0;
  }
  return UINT(GetWindowTextW(c, text, size));
}

BOOL WINAPI SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  std::string digits = isSigned ? std::to_string(int(value)) : std::to_string(value);
  std::u16string text(digits.begin(), digits.end());
  return SetDlgItemTextW(dialog, id, text.c_str());
}

UINT WINAPI GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  WCHAR buffer[64];
  if (!GetDlgItem(dialog, id)) return 0;
  GetDlgItemTextW(dialog, id, buffer, 64);
  std::u16string_view s(buffer);
  while (!s.empty() && s.front() == u' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == u' ') s.remove_suffix(1);
  bool negative = isSigned && !s.empty() && s.front() == u'-';
  if (negative) s.remove_prefix(1);
  if (s.empty()) return 0;
  uint64_t v = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') return 0;
    v = v * 10 + uint64_t(c - u'0');
    if (v > (isSigned ? (negative ? 0x80000000ull : 0x7FFFFFFFull) : 0xFFFFFFFFull)) return 0;
  }
  if (translated) *translated = TRUE;
  return negative ? UINT(-int64_t(v)) : UINT(v);
}

BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return FALSE;
  SendMessageW(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? UINT(SendMessageW(c, BM_GETCHECK, 0, 0)) : 0;
}

BOOL WINAPI CheckRadioButton(HWND dialog, int first, int last, int check) {
  bool found = false;
  for (int id = first; id <= last; ++id) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) continue;
    found = true;
    SendMessageW(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return found;
}

HWND WINAPI GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> group = control ? GroupMembers(control) : std::vector<HWND>{};
  if (group.empty()) return control ? control : GetWindow(dialog, GW_CHILD);
  auto at = std::find(group.begin(), group.end(), control);
  size_t i = size_t(at - group.begin());
  for (size_t k = 1; k <= group.size(); ++k) {
    size_t j = previous ? (i + group.size() - k) % group.size() : (i + k) % group.size();
    if (IsWindowVisible(group[j]) && IsWindowEnabled(group[j])) return group[j];
  }
  return control;
}

HWND WINAPI GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  auto children = LocalChildren(HandleToUlong(dialog));
  const size_t n = children.size();
  size_t at = n;  // no control: start before the first (after the last, going back)
  for (size_t i = 0; i < n; ++i)
    if (HwndOf(children[i]->hwnd) == control) at = i;
  for (size_t k = 1; k <= n; ++k) {
    size_t i = at == n ? (previous ? n - k : k - 1) : (previous ? (at + n - k) % n : (at + k) % n);
    const auto& c = children[i];
    if ((c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED)) return HwndOf(c->hwnd);
  }
  return nullptr;
}

BOOL WINAPI IsDialogMessageW(HWND dialog, LPMSG msg) {
  if (!msg || !dialog || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))) return FALSE;
  if (msg->message == WM_KEYDOWN && GetKeyState(VK_CONTROL) < 0 && StepsPage(msg)) return TRUE;
  if (msg->message == WM_KEYDOWN) {
    switch (msg->wParam) {
      case 0x09:  // Tab, with Shift backwards
        SendMessageW(dialog, WM_NEXTDLGCTL, GetKeyState(VK_SHIFT) < 0 ? 1 : 0, 0);
        return TRUE;
      case 0x0D: {  // Enter: the default button
        LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
        WORD id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : WORD(IDOK);
        HWND button = GetDlgItem(dialog, id);
        if (!button || IsWindowEnabled(button))
          SendMessageW(dialog, WM_COMMAND, MAKELONG(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        return TRUE;
      }
      case 0x1B: {  // Escape
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        if (!cancel || IsWindowEnabled(cancel))
          SendMessageW(dialog, WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return TRUE;
      }
    }
  }
  DispatchMessageW(msg);
  return TRUE;
}

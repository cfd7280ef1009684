// The common property sheet library: one session per call, whose pages the
// caller's callback adds and whose end it is told of.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <nt/compstui.h>

namespace {

struct Page;

struct Session {
  PROPSHEETUI_INFO info{};
  PFNPROPSHEETUI callback = nullptr;
  std::vector<std::unique_ptr<Page>> pages;
  std::vector<HPROPSHEETPAGE> handles;
};

// A page: the caller's record copied, followed by the page-info record.
struct Page {
  std::vector<uint8_t> record;  // PROPSHEETPAGEW (its dwSize bytes), then PSPINFO
  DLGPROC proc = nullptr;
};

// The session handle is the session's address: only this library reads it,
// and callers pass it back as they got it.
Session* SessionOf(HANDLE h) { return static_cast<Session*>(h); }

LONG_PTR CALLBACK ComPropSheet(HANDLE sheet, UINT function, LPARAM lParam1, LPARAM lParam2);

// The first message of a page: the caller's procedure takes over the page
// and sees its own record with the page-info record behind it.
INT_PTR CALLBACK FirstMessage(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_INITDIALOG) return FALSE;
  auto* page = reinterpret_cast<Page*>(reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam);
  SetWindowLongPtrW(h, DWLP_DLGPROC, LONG_PTR(reinterpret_cast<uintptr_t>(page->proc)));
  return page->proc(h, message, wParam, reinterpret_cast<LPARAM>(page->record.data()));
}

LONG_PTR AddPage(Session& s, const PROPSHEETPAGEW* psp) {
  if (!psp || psp->dwSize < sizeof(PROPSHEETPAGEW) || !psp->pfnDlgProc) return 0;
  auto page = std::make_unique<Page>();
  page->proc = psp->pfnDlgProc;
  page->record.resize(psp->dwSize + sizeof(PSPINFO));
  std::memcpy(page->record.data(), psp, psp->dwSize);
  PSPINFO info{sizeof(PSPINFO), 0, s.info.hComPropSheet, static_cast<HANDLE>(page.get()), ComPropSheet};
  std::memcpy(page->record.data() + psp->dwSize, &info, sizeof info);
  // The sheet's page: the caller's template from its instance, our first
  // message in front of its procedure.
  PROPSHEETPAGEW own{};
  own.dwSize = sizeof own;
  own.dwFlags = psp->dwFlags & (PSP_DLGINDIRECT | PSP_USETITLE | PSP_HASHELP);
  own.hInstance = psp->hInstance;
  own.pszTemplate = psp->pszTemplate;
  own.pszTitle = psp->pszTitle;
  own.pfnDlgProc = FirstMessage;
  own.lParam = reinterpret_cast<LPARAM>(page.get());
  HPROPSHEETPAGE handle = CreatePropertySheetPageW(&own);
  if (!handle) return 0;
  s.handles.push_back(handle);
  Page* raw = page.get();
  s.pages.push_back(std::move(page));
  return reinterpret_cast<LONG_PTR>(raw);
}

LONG_PTR CALLBACK ComPropSheet(HANDLE sheet, UINT function, LPARAM lParam1, LPARAM lParam2) {
  Session* s = SessionOf(sheet);
  if (!s) return 0;
  switch (function) {
    case CPSFUNC_ADD_PROPSHEETPAGEW: return AddPage(*s, reinterpret_cast<const PROPSHEETPAGEW*>(lParam1));
    case CPSFUNC_SET_RESULT: {
      SETRESULT_INFO r{sizeof(SETRESULT_INFO), 0, reinterpret_cast<HANDLE>(lParam1), LRESULT(lParam2)};
      s->info.Reason = PROPSHEETUI_REASON_SET_RESULT;
      return s->callback(&s->info, reinterpret_cast<LPARAM>(&r)) > 0 ? 1 : 0;
    }
  }
  return 0;
}

LONG Call(Session& s, WORD reason, LPARAM lParam) {
  s.info.Reason = reason;
  return s.callback(&s.info, lParam);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) LONG WINAPI CommonPropertySheetUIW(HWND owner,
                                                                                    PFNPROPSHEETUI callback,
                                                                                    LPARAM lParam, LPDWORD result) {
  if (!callback) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERR_CPSUI_GETLASTERROR;
  }
  Session s;
  s.callback = callback;
  s.info.cbSize = sizeof s.info;
  s.info.Version = PROPSHEETUI_INFO_VERSION;
  s.info.hComPropSheet = static_cast<HANDLE>(&s);
  s.info.pfnComPropSheet = ComPropSheet;
  s.info.lParamInit = lParam;
  if (Call(s, PROPSHEETUI_REASON_INIT, lParam) <= 0) {
    for (HPROPSHEETPAGE h : s.handles) DestroyPropertySheetPage(h);
    return ERR_CPSUI_GETLASTERROR;
  }
  PROPSHEETUI_INFO_HEADER header{};
  header.cbSize = sizeof header;
  header.hWndParent = owner;
  LONG answer = ERR_CPSUI_GETLASTERROR;
  if (Call(s, PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&header)) > 0 && !s.handles.empty()) {
    std::u16string title = header.pTitle ? std::u16string(header.pTitle) : std::u16string();
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    h.dwFlags = (header.Flags & PSUIHDRF_NOAPPLYNOW ? PSH_NOAPPLYNOW : 0) |
                (header.Flags & PSUIHDRF_PROPTITLE ? PSH_PROPTITLE : 0);
    h.hwndParent = owner;
    h.hInstance = header.hInst;
    h.pszCaption = title.c_str();
    h.nPages = UINT(s.handles.size());
    h.phpage = s.handles.data();
    INT_PTR r = PropertySheetW(&h);  // the sheet takes the pages, made or not
    s.handles.clear();
    if (r >= 0) answer = r > 0 ? CPSUI_OK : CPSUI_CANCEL;
  }
  for (HPROPSHEETPAGE h : s.handles) DestroyPropertySheetPage(h);
  Call(s, PROPSHEETUI_REASON_DESTROY, 0);
  if (result) *result = DWORD(s.info.Result);
  return answer;
}

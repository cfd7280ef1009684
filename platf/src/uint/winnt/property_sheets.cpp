// The sheets' entry points: the common property sheet library creates,
// asks and destroys each sheet through them by reason code.
#include "property_sheets.h"

#include <cstring>

#include <nt/debug.h>
#include <nt/module.h>

#include "common_property_sheet.h"
#include "document_properties.h"
#include "drvui_module.h"
#include "sheet_ids.h"

namespace {

// Connects the driver's document and device sheets to the system's common property sheet library.
// CallCommonPropSheetUI loads that library and passes it a callback, which is then called with a
// reason code for each stage. The initial stage creates a sheet object and keeps it in UserData,
// later stages find it there, and the destroy stage deletes it. For documents, the result stage
// copies the edited DEVMODE to the caller.
constexpr const char* kSheetLibrary = "compstui.dll";
constexpr const char* kSheetEntry = "CommonPropertySheetUIW";
constexpr LONG kDone = 1, kNotHandled = -1;

CCommonPropertySheet* SheetOf(const PROPSHEETUI_INFO* info) {
  return reinterpret_cast<CCommonPropertySheet*>(info->UserData);
}

// Stores the printer name pointer, not a copy, so the name must stay valid while the sheet uses
// the title.
void FillHeader(LPARAM lParam, LPWSTR printerName) {
  auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
  if (!header) return;
  header->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
  header->pTitle = printerName;
  header->hInst = DrvuiModule();
  header->IconID = sheetid::kSheetIcon;
}

void DestroySheet(PROPSHEETUI_INFO* info) {
  delete SheetOf(info);
  // Cleared so that a later call finds no sheet instead of a deleted one.
  info->UserData = 0;
}

}  // namespace

// With sheet information, the document header comes from lParamInit and lParam depends on the
// reason. Without it, lParam is the header itself and the request is served with no sheets.
LONG WINAPI DrvDocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam) {
  OutputDebugStringW(u"inside of DrvDocumentPropertySheets");
  if (!info) {
    auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(lParam);
    return header ? SimpleDocumentProperties(header) : kNotHandled;
  }
  auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(info->lParamInit);
  if (!header) return kNotHandled;
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT:
      // Cast to the base type before becoming an integer, because SheetOf turns the integer back
      // into a base pointer.
      info->UserData = reinterpret_cast<ULONG_PTR>(static_cast<CCommonPropertySheet*>(new C_DocPropCPS(info)));
      info->Result = 0;
      return kDone;
    case PROPSHEETUI_REASON_GET_INFO_HEADER: FillHeader(lParam, header->pszPrinterName); return kDone;
    case PROPSHEETUI_REASON_DESTROY: DestroySheet(info); return kDone;
    case PROPSHEETUI_REASON_SET_RESULT: {
      CCommonPropertySheet* sheet = SheetOf(info);
      const auto* result = reinterpret_cast<const SETRESULT_INFO*>(lParam);
      if (!sheet || !result) return kNotHandled;
      sheet->SetResult((header->fMode & DM_USER_DEFAULT) ? 1 : 0);
      // Cancel leaves the caller's buffer untouched. After OK, DM_UPDATE alone fetches the working
      // record but copies nothing; the copy needs DM_COPY, which has the same value as
      // DM_OUT_BUFFER.
      if (result->Result == CPSUI_OK && (header->fMode & (DM_UPDATE | DM_COPY))) {
        NTDEVMODE* working = nullptr;
        sheet->GetNTDevmode(&working);
        if (working && header->pdmOut && (header->fMode & DM_COPY))
          std::memcpy(header->pdmOut, working, sizeof *working);
      }
      // Ends up as the result that CommonDocumentProperties returns.
      info->Result = ULONG_PTR(result->Result);
      return kDone;
    }
  }
  return kNotHandled;
}

// Follows the document callback's stages, but has no path without sheet information and copies no
// DEVMODE back.
LONG WINAPI DrvDevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam) {
  OutputDebugStringW(u"inside of DrvDevicePropertySheets");
  if (!info) return kNotHandled;
  auto* header = reinterpret_cast<DEVICEPROPERTYHEADER*>(info->lParamInit);
  if (!header) return kNotHandled;
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT:
      info->UserData =
          reinterpret_cast<ULONG_PTR>(static_cast<CCommonPropertySheet*>(new CNativeDevicePropertiesCPS(info)));
      return kDone;
    case PROPSHEETUI_REASON_GET_INFO_HEADER: FillHeader(lParam, header->pszPrinterName); return kDone;
    case PROPSHEETUI_REASON_DESTROY: DestroySheet(info); return kDone;
    case PROPSHEETUI_REASON_SET_RESULT: return kDone;
  }
  return kNotHandled;
}

// A missing library and a missing entry give the same negative error, and result then keeps the
// value the caller gave it.
LONG CallCommonPropSheetUI(HWND owner, PFNPROPSHEETUI callback, LPARAM lParam, DWORD* result) {
  HMODULE library = LoadLibraryA(kSheetLibrary);
  if (!library) return ERR_CPSUI_GETLASTERROR;
  auto entry =
      reinterpret_cast<PFNCOMMONPROPERTYSHEETUIW>(reinterpret_cast<void*>(GetProcAddress(library, kSheetEntry)));
  const LONG answer = entry ? entry(owner, callback, lParam, result) : ERR_CPSUI_GETLASTERROR;
  // Released after the entry has returned, since its code lies in this library.
  FreeLibrary(library);
  return answer;
}

// Any nonzero answer from the sheet library's function counts as success; without that function no
// page can be added.
BOOL AddPageToCommonPropertySheet(PROPSHEETUI_INFO* info, PROPSHEETPAGEW* page) {
  if (!info || !info->pfnComPropSheet) return FALSE;
  return info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(page), 0)
             ? TRUE
             : FALSE;
}

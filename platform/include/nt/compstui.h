// The common property sheet interface: a library ("compstui.dll") shows a
// sheet whose pages a caller's callback adds, and tells the callback of the
// sheet's life by reason codes. The caller finds CommonPropertySheetUIW by
// name; this header declares the records and codes both sides use.
#pragma once

#include <nt/propsheet.h>

typedef LONG_PTR(CALLBACK* PFNCOMPROPSHEET)(HANDLE hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2);

typedef struct _PROPSHEETUI_INFO {
  WORD cbSize;
  WORD Version;
  WORD Flags;
  WORD Reason;
  HANDLE hComPropSheet;
  PFNCOMPROPSHEET pfnComPropSheet;
  LPARAM lParamInit;
  ULONG_PTR UserData;
  ULONG_PTR Result;
} PROPSHEETUI_INFO, *PPROPSHEETUI_INFO;

typedef LONG(CALLBACK* PFNPROPSHEETUI)(PPROPSHEETUI_INFO info, LPARAM lParam);

typedef struct _PROPSHEETUI_INFO_HEADER {
  WORD cbSize;
  WORD Flags;
  LPWSTR pTitle;
  HWND hWndParent;
  HINSTANCE hInst;
  union {
    HICON hIcon;
    ULONG_PTR IconID;
  };
} PROPSHEETUI_INFO_HEADER, *PPROPSHEETUI_INFO_HEADER;

typedef struct _SETRESULT_INFO {
  WORD cbSize;
  WORD wReserved;
  HANDLE hSetResult;
  LRESULT Result;
} SETRESULT_INFO, *PSETRESULT_INFO;

// What a page added with CPSFUNC_ADD_PROPSHEETPAGEW finds right after the
// copy of its PROPSHEETPAGEW (at that record's dwSize) in WM_INITDIALOG.
typedef struct _PSPINFO {
  WORD cbSize;
  WORD wReserved;
  HANDLE hComPropSheet;
  HANDLE hCPSUIPage;
  PFNCOMPROPSHEET pfnComPropSheet;
} PSPINFO, *PPSPINFO;

#define PROPSHEETUI_INFO_VERSION 0x0100
#define PROPSHEETUI_REASON_INIT 0
#define PROPSHEETUI_REASON_GET_INFO_HEADER 1
#define PROPSHEETUI_REASON_DESTROY 2
#define PROPSHEETUI_REASON_SET_RESULT 3
#define PROPSHEETUI_REASON_GET_ICON 4

#define PSUIHDRF_NOAPPLYNOW 0x0002
#define PSUIHDRF_PROPTITLE 0x0004
#define PSUIHDRF_USEHICON 0x0008

#define CPSFUNC_ADD_PROPSHEETPAGEW 1
#define CPSFUNC_SET_RESULT 9

#define CPSUI_CANCEL 0
#define CPSUI_OK 1
#define ERR_CPSUI_GETLASTERROR (-1)

// Shows the sheet: reason 0 (the callback adds its pages), reason 1 (the
// header: title, flags, icon), the modal sheet, reason 2 at the end. OK
// applies every page, Cancel resets them. The answer is CPSUI_OK or
// CPSUI_CANCEL, ERR_CPSUI_GETLASTERROR when the callback refused or the
// sheet could not be made; *result gets the PROPSHEETUI_INFO's Result.
typedef LONG(WINAPI* PFNCOMMONPROPERTYSHEETUIW)(HWND owner, PFNPROPSHEETUI callback, LPARAM lParam, LPDWORD result);

// The records and codes between the spooler, the print client and a
// driver's user-interface library: document properties, document events
// of a device context, and the job check before printing.
#pragma once

#include <nt/base.h>
#include <nt/devmode.h>

// fMode bits of the document-properties calls.
#define DM_UPDATE 1
#define DM_COPY 2
#define DM_PROMPT 4
#define DM_MODIFY 8
#define DM_IN_BUFFER DM_MODIFY
#define DM_IN_PROMPT DM_PROMPT
#define DM_OUT_BUFFER DM_COPY
#define DM_OUT_DEFAULT DM_UPDATE
#define DM_ADVANCED 0x10
#define DM_NOPERMISSION 0x20
#define DM_USER_DEFAULT 0x40

typedef struct _DOCUMENTPROPERTYHEADER {
  WORD cbSize;
  WORD Reserved;
  HANDLE hPrinter;
  LPWSTR pszPrinterName;
  PDEVMODEW pdmIn;
  PDEVMODEW pdmOut;
  DWORD cbOut;
  DWORD fMode;
} DOCUMENTPROPERTYHEADER, *PDOCUMENTPROPERTYHEADER;

// The device sheet's parameter.
typedef struct _DEVICEPROPERTYHEADER {
  WORD cbSize;
  WORD Flags;
  HANDLE hPrinter;
  LPWSTR pszPrinterName;
} DEVICEPROPERTYHEADER, *PDEVICEPROPERTYHEADER;

// Document events of a printer device context (DrvDocumentEvent).
#define DOCUMENTEVENT_CREATEDCPRE 1
#define DOCUMENTEVENT_CREATEDCPOST 2
#define DOCUMENTEVENT_RESETDCPRE 3
#define DOCUMENTEVENT_RESETDCPOST 4
#define DOCUMENTEVENT_STARTDOC 5
#define DOCUMENTEVENT_STARTPAGE 6
#define DOCUMENTEVENT_ENDPAGE 7
#define DOCUMENTEVENT_ENDDOC 8
#define DOCUMENTEVENT_ABORTDOC 9
#define DOCUMENTEVENT_DELETEDC 10
#define DOCUMENTEVENT_ESCAPE 11
#define DOCUMENTEVENT_SUCCESS 1
#define DOCUMENTEVENT_UNSUPPORTED 0
#define DOCUMENTEVENT_FAILURE (-1)

// The input of DOCUMENTEVENT_CREATEDCPRE.
typedef struct _DOCEVENT_CREATEDCPRE {
  LPWSTR pszDriver;
  LPWSTR pszDevice;
  PDEVMODEW pdm;
  BOOL bIC;
} DOCEVENT_CREATEDCPRE, *PDCEVENT_CREATEDCPRE;

typedef int(WINAPI* PFN_DRVDOCUMENTEVENT)(HANDLE printer, HDC dc, int event, ULONG inSize, PVOID in, ULONG outSize,
                                          PVOID out);
typedef LONG(WINAPI* PFN_DRVDOCUMENTPROPERTIES)(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW out,
                                                PDEVMODEW in, DWORD mode);
typedef DWORD(WINAPI* PFN_DRVDEVICECAPABILITIES)(HANDLE printer, LPWSTR deviceName, WORD index, PVOID output,
                                                 PDEVMODEW devmode);

// The job check's record (DevQueryPrintEx).
typedef struct _DEVQUERYPRINT_INFO {
  WORD cbSize;
  WORD Level;
  HANDLE hPrinter;
  DEVMODEW* pDevMode;
  LPWSTR pszErrorStr;
  DWORD cchErrorStr;
  DWORD cchNeeded;
} DEVQUERYPRINT_INFO, *PDEVQUERYPRINT_INFO;
typedef BOOL(WINAPI* PFN_DEVQUERYPRINTEX)(PDEVQUERYPRINT_INFO info);
typedef BOOL(WINAPI* PFN_DEVQUERYPRINT)(HANDLE printer, DEVMODEW* devmode, DWORD* errorId);

// Device contexts and font enumeration. A printer device context
// ("WINSPOOL" and a printer the spooler knows) offers the faces of the
// scalable fonts installed on the machine, which the band engine draws.
#pragma once

#include <nt/base.h>
#include <nt/devmode.h>

#define LF_FACESIZE 32

#define RASTER_FONTTYPE 0x0001
#define DEVICE_FONTTYPE 0x0002
#define TRUETYPE_FONTTYPE 0x0004

#define FW_NORMAL 400
#define FW_BOLD 700
#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2

typedef struct tagLOGFONTW {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;

typedef struct tagTEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
} TEXTMETRICW, *PTEXTMETRICW, *LPTEXTMETRICW;

// Returns nonzero to go on, 0 to stop.
typedef int(CALLBACK* FONTENUMPROCW)(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType,
                                     LPARAM data);

// Only printer device contexts: driver "WINSPOOL" (case ignored) and the
// name of a printer the spooler knows; port and DEVMODE are not read.
// Null with ERROR_INVALID_PARAMETER for another driver, with
// ERROR_INVALID_PRINTER_NAME for an unknown printer.
WINBASEAPI HDC WINAPI CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* devmode);
// FALSE with ERROR_INVALID_HANDLE for a handle that is not a live DC.
WINBASEAPI BOOL WINAPI DeleteDC(HDC dc);
// Without a face name, one call per face (family) in the order of the names,
// case ignored; with one, a call per style of that face. The answer is the
// last callback's, 1 when there was nothing to enumerate, 0 for a bad DC
// or a null callback.
WINBASEAPI int WINAPI EnumFontsW(HDC dc, LPCWSTR faceName, FONTENUMPROCW proc, LPARAM data);

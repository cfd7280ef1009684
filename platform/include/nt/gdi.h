// Device contexts, drawing and font enumeration. A printer device context
// ("WINSPOOL" and a printer the spooler knows) offers the faces of the
// scalable fonts installed on the machine, which the band engine draws.
// Display drawing goes to in-memory 32-bit bitmaps: memory DCs draw on the
// bitmap selected into them, window DCs on the picture of the window's
// top-level window (plat::ui::SnapshotPng), clipped to the window.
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
// A printer DC ("WINSPOOL") takes its DEVMODE from the driver's document
// events: the creation's pre-event merges the application's record.
// Creation fails when the driver's pre-event fails.
WINBASEAPI HDC WINAPI CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* devmode);
// The DC again with another application record, through the reset events;
// null (the DC unchanged) when the driver's pre-event fails.
WINBASEAPI HDC WINAPI ResetDCW(HDC dc, const DEVMODEW* devmode);
// FALSE with ERROR_INVALID_HANDLE for a handle that is not a live DC.
WINBASEAPI BOOL WINAPI DeleteDC(HDC dc);
// Without a face name, one call per face (family) in the order of the names,
// case ignored; with one, a call per style of that face. The answer is the
// last callback's, 1 when there was nothing to enumerate, 0 for a bad DC
// or a null callback.
WINBASEAPI int WINAPI EnumFontsW(HDC dc, LPCWSTR faceName, FONTENUMPROCW proc, LPARAM data);

typedef DWORD COLORREF;
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)(((WORD)(c)) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))
#define CLR_INVALID 0xFFFFFFFF

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17

#define PS_SOLID 0
#define PS_NULL 5
#define TRANSPARENT 1
#define OPAQUE 2

// Raster operations.
#define SRCCOPY 0x00CC0020
#define SRCPAINT 0x00EE0086
#define SRCAND 0x008800C6
#define SRCINVERT 0x00660046
#define DSTINVERT 0x00550009
#define PATCOPY 0x00F00021
#define PATINVERT 0x005A0049
#define BLACKNESS 0x00000042
#define WHITENESS 0x00FF0062
#define NOTSRCCOPY 0x00330008
#define COLORONCOLOR 3

// Device capabilities.
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define RASTERCAPS 38
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define RC_BITBLT 0x0001
#define RC_PALETTE 0x0100
#define RC_STRETCHBLT 0x0800

// System colours.
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT

// Text drawing.
#define DT_LEFT 0x0000
#define DT_CENTER 0x0001
#define DT_RIGHT 0x0002
#define DT_VCENTER 0x0004
#define DT_BOTTOM 0x0008
#define DT_WORDBREAK 0x0010
#define DT_SINGLELINE 0x0020
#define DT_NOCLIP 0x0100
#define DT_CALCRECT 0x0400
#define DT_NOPREFIX 0x0800

#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define LR_DEFAULTCOLOR 0x0000
#define LR_DEFAULTSIZE 0x0040
#define LR_SHARED 0x8000

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;

typedef struct tagLOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;
  COLORREF lopnColor;
} LOGPEN;

typedef struct tagPAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

// Objects. Handles are 32-bit values; stock objects are never deleted
// (DeleteObject answers TRUE and keeps them). An object selected into a DC
// stays alive until it is deselected.
WINBASEAPI HGDIOBJ WINAPI GetStockObject(int index);
WINBASEAPI BOOL WINAPI DeleteObject(HGDIOBJ object);
WINBASEAPI HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
// BITMAP for bitmaps (32 bits a pixel, top row first, bmBits null),
// LOGPEN, LOGFONTW; the bytes written, 0 for a bad handle or short buffer.
WINBASEAPI int WINAPI GetObjectW(HGDIOBJ object, int size, LPVOID out);
WINBASEAPI HPEN WINAPI CreatePen(int style, int width, COLORREF color);
WINBASEAPI HBRUSH WINAPI CreateSolidBrush(COLORREF color);
WINBASEAPI HBRUSH WINAPI GetSysColorBrush(int index);
// A bitmap of the display's format, all black.
WINBASEAPI HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height);
WINBASEAPI HFONT WINAPI CreateFontIndirectW(const LOGFONTW* font);
WINBASEAPI HFONT WINAPI CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                                    DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                                    DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR face);

// Display DCs. A memory DC starts with a 1 by 1 bitmap selected.
WINBASEAPI HDC WINAPI CreateCompatibleDC(HDC dc);
WINBASEAPI HDC WINAPI GetDC(HWND window);
WINBASEAPI int WINAPI ReleaseDC(HWND window, HDC dc);
WINBASEAPI HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint);
WINBASEAPI BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT* paint);
// Of the display (of any display DC): HORZRES and VERTRES 1024 by 768,
// LOGPIXELSX/Y 96, BITSPIXEL and NUMCOLORS after the root's machine setting
// DisplayColors (16, 256, or 0 for true colour, the default).
WINBASEAPI int WINAPI GetDeviceCaps(HDC dc, int index);
WINBASEAPI DWORD WINAPI GetSysColor(int index);
// The colour the display shows for a colour: itself in true colour, else
// the nearest entry of the display's palette (the 16 colours of the
// standard palette, or the 256 of the 6-level cube with the 20 reserved).
WINBASEAPI COLORREF WINAPI GetNearestColor(HDC dc, COLORREF color);

// Drawing. Coordinates are logical = device pixels inside the DC's window.
WINBASEAPI COLORREF WINAPI SetTextColor(HDC dc, COLORREF color);
WINBASEAPI COLORREF WINAPI SetBkColor(HDC dc, COLORREF color);
WINBASEAPI int WINAPI SetBkMode(HDC dc, int mode);
WINBASEAPI COLORREF WINAPI SetPixel(HDC dc, int x, int y, COLORREF color);
WINBASEAPI COLORREF WINAPI GetPixel(HDC dc, int x, int y);
WINBASEAPI BOOL WINAPI MoveToEx(HDC dc, int x, int y, LPPOINT previous);
// From the current position up to, not including, the end point.
WINBASEAPI BOOL WINAPI LineTo(HDC dc, int x, int y);
// Outlined with the pen, filled with the brush; right and bottom excluded.
WINBASEAPI BOOL WINAPI Rectangle(HDC dc, int left, int top, int right, int bottom);
WINBASEAPI int WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush);
WINBASEAPI int WINAPI FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
// Any of the 256 ternary operations of source, destination and the DC's
// brush (the pattern).
WINBASEAPI BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);
// SRCCOPY only, nearest pixel.
WINBASEAPI BOOL WINAPI StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                                  int sourceWidth, int sourceHeight, DWORD rop);
WINBASEAPI int WINAPI SetStretchBltMode(HDC dc, int mode);

// Text with the selected font (the system font when none): FreeType
// glyphs of the face found by name, DejaVu Sans when the name finds none,
// drawn without anti-aliasing so pixels are exact.
WINBASEAPI BOOL WINAPI TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);
// Lines per line break (one with DT_SINGLELINE), broken between words to
// the rectangle's width with DT_WORDBREAK; '&' marks the next character
// unless DT_NOPREFIX. The height of the text; DT_CALCRECT only measures.
WINBASEAPI int WINAPI DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format);
WINBASEAPI BOOL WINAPI GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size);
WINBASEAPI BOOL WINAPI GetTextMetricsW(HDC dc, LPTEXTMETRICW metrics);

// Pictures from a module's resources (tools/rescomp): bitmaps as 32-bit
// bitmaps; icons as the group member nearest 32 by 32 (LoadIconW) or the
// size asked (LoadImageW).
WINBASEAPI HBITMAP WINAPI LoadBitmapW(HINSTANCE instance, LPCWSTR name);
WINBASEAPI HICON WINAPI LoadIconW(HINSTANCE instance, LPCWSTR name);
WINBASEAPI HANDLE WINAPI LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int width, int height, UINT flags);
WINBASEAPI BOOL WINAPI DestroyIcon(HICON icon);
// Blends the icon by its alpha at its own size.
WINBASEAPI BOOL WINAPI DrawIcon(HDC dc, int x, int y, HICON icon);

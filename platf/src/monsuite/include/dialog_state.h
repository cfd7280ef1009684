// What the monitor's dialogs share across the process: the resource
// library, the pictures they draw, the cable-test dialog and the meter.
#pragma once

#include <cstdint>

#include <nt/gdi.h>

namespace statmon {

struct PRTCONTEXT;  // a printer of the monitor; laid out with the status window

inline constexpr UINT kAboutPicture = 143;
inline constexpr UINT kCableTestPicture = 731;
// The picture control that every dialog of the monitor shows beside its text.
inline constexpr int kSharedPictureControl = 309;
inline constexpr int kEtchedFrameControl = 951;
inline constexpr int kPrinterPictureControl = 952;

struct DialogState {
  ULONG resources = 0;                 // uires, loaded at start
  HBITMAP sharedPicture = nullptr;     // bitmap 711 of uires, loaded at start
  HBITMAP aboutPicture = nullptr;      // while the About box is open
  HWND cableTestDialog = nullptr;      // while a cable test runs
  HBITMAP cableTestPicture = nullptr;  // while the cable-test dialog is open
  HBRUSH dialogBrush = nullptr;        // the status windows' button-face brush; null: the system's
  int32_t lowColour = -1;              // -1 until the display was tested
  uint16_t meterRange = 0;
  uint16_t meterPosition = 0;
};

DialogState& Dialogs();

}  // namespace statmon

// What a status window draws: its meter, its picture, and the icon,
// caption and progress bar of the minimised sheet.
#pragma once

#include <cstdint>
#include <optional>

#include <nt/gdi.h>
#include <nt/user.h>

namespace statmon {

struct PRTCONTEXT;

// The share done in percent (0 to 100); none when start equals maximum.
// The progress may run either way between start and maximum.
std::optional<uint32_t> MeterShare(uint32_t start, uint32_t value, uint32_t maximum);

// The raster operation that shows the status text in inverse colours over
// the done part of the meter.
inline constexpr DWORD kInverseTextRop = 0x00990066;

void DrawMeter(HDC dc, const RECT& area, const PRTCONTEXT& context);
void DrawPicture(HDC dc, const RECT& area, const PRTCONTEXT& context);
// The descriptor's icon, or its attention icon; null without descriptor.
HICON StatusIcon(const PRTCONTEXT& context);

void DrawSheetIcon(HWND sheet, const PRTCONTEXT& context);
// Unless "dsmicontext" is set: the sheet's title becomes the status text,
// or the model title while the printer is idle.
void DrawSheetCaption(HWND sheet, const PRTCONTEXT& context);
// The bottom 8 pixels of the sheet.
void DrawSheetProgress(HWND sheet, const PRTCONTEXT& context);

}  // namespace statmon

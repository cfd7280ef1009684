// The cable test's progress meter: the window class "QZVStatusMeter",
// whose range and position are the process's (one meter shows at a time).
#pragma once

#include <string>

#include <nt/user.h>

namespace statmon {

inline constexpr char16_t kMeterClass[] = u"QZVStatusMeter";
inline constexpr int kMeterControl = 920;
inline constexpr UINT kMeterSetRange = WM_USER;
inline constexpr UINT kMeterGetRange = WM_USER + 1;
inline constexpr UINT kMeterSetPosition = WM_USER + 2;
inline constexpr UINT kMeterGetPosition = WM_USER + 3;

// TRUE when the class exists already or was registered.
BOOL InitUIMeter(HINSTANCE instance);

// The progress callback handed to the cable test: position 1 starts the
// meter of the cable-test dialog over with the maximum as its range.
extern "C" void StatusMeterUpdate(int position, int maximum);

// The meter's text: position x 100 / range percent; a range of 0 shows 0 %.
std::u16string MeterText(uint16_t position, uint16_t range);

}  // namespace statmon

// Reading the event code that the encapsulator puts into the device state,
// and the status text a printer shows.
#pragma once

#include <cstdint>

#include <nt/base.h>

namespace statmon {

struct PRTCONTEXT;

inline constexpr size_t kStatusTextChars = 40;

// Bits 28 and 29: a page, or a page of a service procedure, is complete.
bool IsCompletion(uint32_t eventCode);
// Low byte 0x21 to 0x23: monitoring goes off once the event is reported.
bool EndsMonitoring(uint32_t eventCode);
// Any of bits 0 to 27: the printer needs attention (text and icon).
bool NeedsAttention(uint32_t eventCode);
// Bit 31: the second picture of an animated model.
bool ShowsSecondPicture(uint32_t eventCode);

// The msgmon string of a state: by the event code, or with event code 0
// (or no attention bits) by the procedure state and the network flag.
UINT StatusTextId(uint32_t eventCode, uint32_t procedureState, bool network);

// The printer's status text into 40 characters; the printing text receives
// the page count. Empty when the string is missing.
void LoadStatusText(const PRTCONTEXT& context, WCHAR (&text)[kStatusTextChars]);

}  // namespace statmon

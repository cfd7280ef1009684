// Text and fonts: text packets go whole to the band engine after the same
// prescan and plane routing as shapes; font queries are answered from the
// face names the printer's device context enumerates.
#pragma once

#include <cstdint>

#include <nt/base.h>

#include <pagescan.h>

#include "ddi_device16.h"

class DDIPage;
struct DeviceContext;
struct JOBBLOCK;
struct OURCLIPOBJ;

// The text packet fields read here.
inline constexpr uint32_t kTextOpaqueOffset = 12;
inline constexpr uint32_t kTextRectOffset = 16;
inline constexpr uint32_t kTextForegroundOffset = 96;
inline constexpr uint32_t kTextBackgroundOffset = 100;
inline constexpr uint32_t kTextPacketMinimum = 104;

// Face names compare at most this many characters.
inline constexpr int kFaceNameChars = 32;

// The job's face-name list: a count, then count slots of 32 characters
// (NUL-terminated within the slot). Global memory, count x 64 + 4 bytes.
struct ENUM_FONTS_DATA_tag {
  uint32_t count;
  WCHAR names[1][kFaceNameChars];
};

// 1 done, 0 failed (the sticky error is set).
int NTTextOut(DeviceContext* dc, const uint8_t* packet, OURCLIPOBJ* clip);
// The text's prescan, or with an area record its area query. 1.
int PSNTTextOut(DDIPage* page, DeviceContext* dc, const uint8_t* packet, PSObject* area,
                const QZRECT* clip);
// Records the text in its planes; the band engine's answer, 0 failure.
// The packet is the caller's own copy: its colours change during a call.
int DDINTTextOut(DDIPage* page, DeviceContext* dc, uint8_t* packet, const QZRECT* clip);

// Builds the job's face-name list when it has none.
void SaveInstalledFontFaceNames(DeviceContext* dc);
// Enumerates the faces of a device context into a new list; the count.
int GetAllFontFaceNames(HDC hdc, ENUM_FONTS_DATA_tag** out);
// 1 when the job's printer offers the face (case ignored), building the
// list on the first query; 0 otherwise.
int HasInstalledFontFace(DeviceContext* dc, const WCHAR* faceName);

/*
 * Gives typed access to a print mode kept as a flat block of bytes, and translates numeric codes
 * into enum values and small class numbers. The dye queries go through the plane accessors, where
 * dye 0 counts as black and the first plane with another dye speaks for the colour planes. The
 * mapper functions hold no state and send unlisted codes to a default instead of failing.
 */
#include "printmode.h"

#include "cap_format.h"
#include "le_bytes.h"

using namespace capfmt;

bool GetPrintModeParams::isValid() const {
  return mediaType != TQZMediaUnset && availablePens != TQZPensUnset && outputQuality != TQZQualityUnset &&
         pageColorMetric != Unset;
}

uint16_t PrintMode::U16(uint32_t offset) const { return le::U16(bytes_ + offset); }
uint32_t PrintMode::U32(uint32_t offset) const { return le::U32(bytes_ + offset); }
void PrintMode::Set16(uint32_t offset, uint16_t v) { le::Put16(bytes_ + offset, v); }
void PrintMode::Set32(uint32_t offset, uint32_t v) { le::Put32(bytes_ + offset, v); }

// Caps the stored count at kPlanes, so loops over the planes stay inside the table even when the
// record holds a larger number.
uint32_t PrintMode::planeCount() const {
  uint32_t n = U16(kModePlaneCount);
  return n < kPlanes ? n : kPlanes;
}
// An entry holds the dye at byte 0, x resolution at 4, y resolution at 6 and depth at 8; i is not
// checked against planeCount.
uint32_t PrintMode::planeDye(uint32_t i) const { return U32(kModePlanes + kPlaneEntrySize * i); }
uint16_t PrintMode::planeXRes(uint32_t i) const { return U16(kModePlanes + kPlaneEntrySize * i + 4); }
uint16_t PrintMode::planeYRes(uint32_t i) const { return U16(kModePlanes + kPlaneEntrySize * i + 6); }
uint16_t PrintMode::planeDepth(uint32_t i) const { return U16(kModePlanes + kPlaneEntrySize * i + 8); }

// Gives -1 when no plane has a non-zero dye, which callers must test before indexing. Dyes 0, 2, 4
// give 1; dyes 2, 4, 6 give 0.
int32_t PrintMode::FirstColourPlane() const {
  for (uint32_t i = 0; i < planeCount(); ++i)
    if (planeDye(i) != 0) return static_cast<int32_t>(i);
  return -1;
}

// Looks at plane 0 alone: dye 0 in a later plane still reports a depth of 0.
uint16_t PrintMode::getDyeInfoKBitDepth() const {
  return planeCount() && planeDye(0) == 0 ? planeDepth(0) : 0;
}
uint16_t PrintMode::getDyeInfoCMYBitDepth() const {
  int32_t i = FirstColourPlane();
  return i < 0 ? 0 : planeDepth(uint32_t(i));
}
uint16_t PrintMode::getDyeInfoCMYXRes() const {
  int32_t i = FirstColourPlane();
  return i < 0 ? 0 : planeXRes(uint32_t(i));
}
uint16_t PrintMode::getDyeInfoCMYYRes() const {
  int32_t i = FirstColourPlane();
  return i < 0 ? 0 : planeYRes(uint32_t(i));
}

// Tests the stored count without the cap in planeCount. Counts other than 3, 4 and 6, including 0,
// come out as black only.
TQZPensInUse PrintMode::getPensInUse() const {
  switch (U16(kModePlaneCount)) {
    case 3: return TQZPensThree;
    case 4: return TQZPensFour;
    case 6: return TQZPensSix;
    default: return TQZPensBlack;
  }
}

TQZMediaType PrintModeTypeMapper::mediaType(int m) {
  switch (m) {
    case 1: return TQZMediaType(2);
    case 2: case 3: return TQZMediaType(6);
    case 4: case 5: return TQZMediaType(5);
    case 6: return TQZMediaType(7);
    case 7: return TQZMediaType(8);
    case 8: return TQZMediaType(4);
    default: return TQZMediaType(0);
  }
}

TQZQualityType PrintModeTypeMapper::qualityType(int q) {
  return q == 0 ? TQZQualityType(0) : q == 2 ? TQZQualityType(2) : TQZQualityType(1);
}

TQZPensComboType PrintModeTypeMapper::pensType(int pen) {
  switch (pen) {
    case 20: return TQZPensComboType(0);
    case 21: return TQZPensComboType(1);
    case 24: return TQZPensComboType(3);
    default: return TQZPensComboType(2);
  }
}

GetPrintModeParams::PageColorMetric PrintModeTypeMapper::pageType(int grey, int colour, int type) {
  if (grey) return GetPrintModeParams::Grey;
  if (!colour) return GetPrintModeParams::NoColour;
  return type == 10 ? GetPrintModeParams::ColourFew : type == 11 ? GetPrintModeParams::ColourSome : GetPrintModeParams::ColourMany;
}

TQZSourceRasterInputFormat PrintModeTypeMapper::inputRasterType(int code) {
  return code == 2 ? TQZRasterPalette : code == 64 ? TQZRaster24 : TQZRasterOther;
}

uint16_t PrintModeTypeMapper::levelsPerPixel(int code) {
  switch (code) {
    case 0: return 0;
    case 16: return 3;
    case 32: return 4;
    case 128: return 8;
    default: return 2;
  }
}

uint32_t MediaClassOf(TQZMediaType media) {
  switch (static_cast<int32_t>(media)) {
    case 1: case 2: return 4;
    case 3: case 5: case 9: return 2;
    case 4: case 6: case 8: return 3;
    case 7: return 1;
    default: return 0;
  }
}

uint32_t ColourClassOf(GetPrintModeParams::PageColorMetric metric) {
  switch (metric) {
    case GetPrintModeParams::NoColour: case GetPrintModeParams::ColourMany: return 2;
    case GetPrintModeParams::ColourSome: return 1;
    default: return 0;  // grey, few colours; other metrics are not valid keys
  }
}

uint32_t PensClassOf(TQZPensComboType pens, GetPrintModeParams::PageColorMetric metric) {
  switch (static_cast<int32_t>(pens)) {
    case 0: return 0;
    case 2: return metric == GetPrintModeParams::Grey ? 0 : 2;
    case 3: return 1;
    default: return 2;
  }
}

// Driver code 6 becomes media type 7, which is class 1; an unlisted code becomes type 0 and so
// class 0.
uint32_t DriverMediaClassOf(uint16_t m) { return MediaClassOf(PrintModeTypeMapper::mediaType(m)); }

int ConvertQualityTypeToQZBVType(int q) { return PrintModeTypeMapper::qualityType(q); }
int ConvertMediaTypeToQZBVType(int m) { return PrintModeTypeMapper::mediaType(m); }

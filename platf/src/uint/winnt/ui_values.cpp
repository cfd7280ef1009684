// The DEVMODE fields behind the document property pages.
#include "ui_values.h"

#include <nt/devmode.h>

namespace {

// dmOrientation and dmDuplex values.
constexpr int16_t kPortrait = 1, kLandscape = 2;
constexpr int16_t kSimplex = 1, kDuplexTablet = 2, kDuplexBook = 3;

struct UIPaper {
  int16_t code;
  // Both codes lead to the same index, but the way back gives only the first: code 20 is shown at
  // index 6 and is stored again as 275.
  int16_t alsoFrom;  // a second paper code shown at this index, 0 for none
  uint32_t stringId;
};

// Index order is the Setup page's list order.
constexpr UIPaper kUIPapers[kUIPaperIndexCount] = {
    {1, 0, 1536},   {5, 0, 1537},   {7, 0, 1538},    {9, 0, 1539},    {11, 0, 1540},
    {13, 0, 1541},  {275, 20, 1542}, {263, 0, 1543},  {276, 27, 1544}, {277, 31, 1545},
    {266, 0, 1546}, {267, 0, 1547}, {268, 0, 1548},  {269, 0, 1549},  {270, 0, 1550},
    {271, 0, 1551}, {272, 0, 1552}, {273, 0, 1553},  {274, 0, 1554},
};

}  // namespace

// A code missing from the table gives 0, the same answer as code 1, so the result is always a
// valid table index.
int32_t ConvertDriverPaperSizeToUIPaperSize(int paperCode) {
  for (int32_t i = 0; i < kUIPaperIndexCount; ++i)
    if (kUIPapers[i].code == paperCode || (kUIPapers[i].alsoFrom != 0 && kUIPapers[i].alsoFrom == paperCode))
      return i;
  return 0;
}

int16_t UIPaperIndexToPaperCode(int32_t index) {
  return index >= 0 && index < kUIPaperIndexCount ? kUIPapers[index].code : int16_t(1);
}

uint32_t UIPaperIndexStringId(int32_t index) {
  return index >= 0 && index < kUIPaperIndexCount ? kUIPapers[index].stringId : kUIPapers[0].stringId;
}

// Fills the page records from the DEVMODE. Where a field is tested without a fallback, as with
// quality, orientation and colour level, an unexpected value leaves the record as it was, so the
// caller should have set defaults there.
void NTDMToUIValues(const NTDEVMODE* dm, SETUPUI* setup, PAPERUI* paper, void*, COLORUI* color, CUSTOMUI* custom,
                    void*) {
  const DEVMODEW& p = dm->dmPublic;
  color->Manual = dm->dmColorAdjust != 0 ? 1 : 0;
  color->Grayscale = dm->dmGrayscale == 1 ? 1 : 0;
  if (dm->dmQualityIndex <= 2) setup->Quality = dm->dmQualityIndex;
  if (p.dmOrientation == kPortrait) paper->Orientation = 0;
  if (p.dmOrientation == kLandscape) paper->Orientation = 1;
  setup->PaperIndex = ConvertDriverPaperSizeToUIPaperSize(p.dmPaperSize);
  setup->MediaIndex = dm->dmMediaIndex;
  paper->Copies = p.dmCopies;
  paper->Ordered = dm->dmNoDocument != 0 || p.dmCollate == 1 ? 1 : 0;
  if (dm->dmModelOption == 0 || dm->dmModelOption == 1) paper->ModelOption = dm->dmModelOption;
  // Any nonzero method counts as 1, so both 2 and 6, the values NTDMFromUIValues writes, come back
  // as the same choice.
  color->Rendering = dm->dmColorRendering != 0 ? 1 : 0;
  if (dm->dmColorLevel <= 4) color->Level = dm->dmColorLevel;
  // OptionA is the inverse of its DEVMODE field, here and on the way back.
  if (dm->dmColorOptionA == 0) color->OptionA = 1;
  if (dm->dmColorOptionA == 1) color->OptionA = 0;
  // The page's numbering differs from dmDuplex: book is 1 here and 3 there, tablet is 2 in both,
  // and anything else becomes 0.
  paper->Duplex = p.dmDuplex == kDuplexTablet ? 2 : p.dmDuplex == kDuplexBook ? 1 : 0;
  setup->Banner = dm->dmBanner == 1 ? 1 : 0;
  paper->Mirrored = dm->dmMirrored == 1 ? 1 : 0;
  // The cast undoes the sign of a 16-bit field: 40000 pixels is stored as -25536 and reads back as
  // 40000.
  custom->Width = uint16_t(dm->dmCustomWidth);
  custom->Height = uint16_t(dm->dmCustomHeight);
  custom->Units = dm->dmCustomUnits;
}

// Writes the page records back. Quality goes in before the colour rendering, which depends on the
// dmQualityIndex then in the DEVMODE, even if the record's own quality was out of range and not
// stored.
void NTDMFromUIValues(NTDEVMODE* dm, const SETUPUI* setup, const PAPERUI* paper, const void*, const COLORUI* color,
                      const CUSTOMUI* custom, const void*) {
  DEVMODEW& p = dm->dmPublic;
  if (color->Manual == 0 || color->Manual == 1) dm->dmColorAdjust = int16_t(color->Manual);
  dm->dmGrayscale = color->Grayscale != 0 ? 1 : 0;
  if (setup->Quality >= 0 && setup->Quality <= 2) dm->dmQualityIndex = uint16_t(setup->Quality);
  dm->dmModelOption = paper->ModelOption != 0 ? 1 : 0;
  if (paper->Orientation == 0) p.dmOrientation = kPortrait;
  if (paper->Orientation == 1) p.dmOrientation = kLandscape;
  p.dmPaperSize = UIPaperIndexToPaperCode(setup->PaperIndex);
  dm->dmMediaIndex = uint16_t(setup->MediaIndex);
  p.dmCopies = int16_t(paper->Copies);
  if (paper->Ordered == 0) {
    p.dmCollate = 0;
    dm->dmNoDocument = 0;
  } else if (paper->Ordered == 1 && paper->Copies == 1) {
    p.dmCollate = 0;
  }
  // Best quality renders with the finer method.
  if (color->Rendering == 0) dm->dmColorRendering = 0;
  // Quality index 0 gives method 6; 1 and 2 give method 2.
  if (color->Rendering == 1) dm->dmColorRendering = dm->dmQualityIndex != 0 ? 2 : 6;
  if (color->Level >= 0 && color->Level <= 4) dm->dmColorLevel = uint16_t(color->Level);
  if (color->OptionA == 0) dm->dmColorOptionA = 1;
  if (color->OptionA == 1) dm->dmColorOptionA = 0;
  p.dmDuplex = paper->Duplex == 1 ? kDuplexBook : paper->Duplex == 2 ? kDuplexTablet : kSimplex;
  dm->dmBanner = setup->Banner == 1 ? 1 : 0;
  dm->dmMirrored = paper->Mirrored != 0 ? 1 : 0;
  dm->dmCustomWidth = int16_t(custom->Width);
  dm->dmCustomHeight = int16_t(custom->Height);
  dm->dmCustomUnits = custom->Units;
  // Tenths of a millimetre.
  p.dmPaperWidth = int16_t(uint32_t(custom->Width) * 254u / 300u);
  // The product is formed in 32 bits and divided last to keep precision: 3300 pixels give 2794, or
  // 279.4 mm.
  p.dmPaperLength = int16_t(uint32_t(custom->Height) * 254u / 300u);
  p.dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
}

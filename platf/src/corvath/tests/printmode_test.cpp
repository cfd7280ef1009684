#include <gtest/gtest.h>

#include "caps_fixture.h"
#include "page_values.h"

using namespace captest;
using namespace capfmt;

namespace {

GetPrintModeParams Key(int driverMedia, int quality, int pens, GetPrintModeParams::PageColorMetric metric, int grey = 0) {
  GetPrintModeParams p;
  p.setMediaType(PrintModeTypeMapper::mediaType(driverMedia));
  p.setOutputQuality(PrintModeTypeMapper::qualityType(quality));
  p.setAvailablePens(TQZPensComboType(pens));
  p.setPageColorMetric(metric);
  p.setGreyScale(grey);
  return p;
}

// The plane resolutions every caller takes from a mode: zero means the
// device's, and so does a colour resolution of 300 by 300; a turned page
// exchanges x and y.
TEST(PrintModeResolutions, ZeroAndThreeHundredByThreeHundredMeanTheDevices) {
  struct Case {
    uint16_t black[2], colour[2];
    bool turned;
    uint16_t wantBlack[2], wantColour[2];
  } cases[] = {
      {{600, 600}, {300, 300}, false, {600, 600}, {600, 300}},
      {{0, 600}, {300, 150}, false, {600, 300}, {300, 150}},
      {{600, 300}, {0, 0}, false, {600, 300}, {600, 300}},
      {{600, 300}, {150, 300}, true, {300, 600}, {300, 150}},
  };
  const uint16_t device[2] = {600, 300};
  for (const Case& c : cases) {
    PrintMode mode;
    mode.Set16(kModeGdiRes, c.black[0]);
    mode.Set16(kModeGdiRes + 2, c.black[1]);
    mode.Set16(kModeRes2, c.colour[0]);
    mode.Set16(kModeRes2 + 2, c.colour[1]);
    uint16_t black[2], colour[2];
    ModePlaneResolutions(mode, device, c.turned, black, colour);
    EXPECT_EQ(black[0], c.wantBlack[0]);
    EXPECT_EQ(black[1], c.wantBlack[1]);
    EXPECT_EQ(colour[0], c.wantColour[0]);
    EXPECT_EQ(colour[1], c.wantColour[1]);
  }
}

TEST(PrintModeTypes, Mappers) {
  const int media[][2] = {{0, 0}, {1, 2}, {2, 6}, {3, 6}, {4, 5}, {5, 5}, {6, 7}, {7, 8}, {8, 4}, {9, 0}};
  for (auto& m : media) EXPECT_EQ(PrintModeTypeMapper::mediaType(m[0]), m[1]) << m[0];
  EXPECT_EQ(ConvertMediaTypeToQZBVType(8), 4);
  EXPECT_EQ(ConvertQualityTypeToQZBVType(0), 0);
  EXPECT_EQ(ConvertQualityTypeToQZBVType(7), 1);
  EXPECT_EQ(PrintModeTypeMapper::pensType(20), 0);
  EXPECT_EQ(PrintModeTypeMapper::pensType(23), 2);
  EXPECT_EQ(PrintModeTypeMapper::pensType(24), 3);
  EXPECT_EQ(PrintModeTypeMapper::pensType(99), 2);
  EXPECT_EQ(PrintModeTypeMapper::pageType(1, 1, 10), 1);
  EXPECT_EQ(PrintModeTypeMapper::pageType(0, 0, 10), 2);
  EXPECT_EQ(PrintModeTypeMapper::pageType(0, 1, 11), 4);
  EXPECT_EQ(PrintModeTypeMapper::pageType(0, 1, 12), 5);
  EXPECT_EQ(PrintModeTypeMapper::levelsPerPixel(64), 2);
  EXPECT_EQ(PrintModeTypeMapper::levelsPerPixel(32), 4);
  EXPECT_EQ(PrintModeTypeMapper::inputRasterType(1), 4);
  EXPECT_EQ(PrintModeTypeMapper::inputRasterType(64), 0);
  GetPrintModeParams p;
  EXPECT_FALSE(p.isValid());
  p = Key(0, 1, 2, GetPrintModeParams::ColourMany, 1);
  EXPECT_TRUE(p.isValid());
  EXPECT_EQ(PensClassOf(TQZPensComboType(2), GetPrintModeParams::Grey), 0u);
  EXPECT_EQ(PensClassOf(TQZPensComboType(2), GetPrintModeParams::ColourFew), 2u);
}

TEST(PrintModeTypes, PlaneCountBeyondSixStaysInside) {
  PrintMode m;
  m.Set16(kModePlaneCount, 40);
  m.Set32(kModePlanes + 10 * 5, 2);
  m.Set16(kModePlanes + 10 * 5 + 8, 16);
  EXPECT_EQ(m.planeCount(), 6u);
  EXPECT_EQ(m.getDyeInfoCMYBitDepth(), 16);
  EXPECT_EQ(m.getPensInUse(), TQZPensBlack);
}

TEST_F(ModelCaps, ModesByPensAndQuality) {
  struct Case {
    int media, quality, pens;
    GetPrintModeParams::PageColorMetric metric;
    uint16_t planes, kDepth, cDepth, gdiX;
    uint32_t treatment;
  } cases[] = {
      {0, 1, 0, GetPrintModeParams::ColourMany, 1, 1, 0, 300, 0},   // black pens
      {0, 0, 0, GetPrintModeParams::ColourMany, 1, 1, 0, 600, 0},   // best: black at 600
      {0, 1, 2, GetPrintModeParams::Grey, 1, 1, 0, 300, 0},         // grey page: black class
      {0, 2, 2, GetPrintModeParams::ColourFew, 4, 1, 1, 300, 1},    // draft: one-bit colour
      {0, 1, 2, GetPrintModeParams::ColourSome, 4, 1, 32, 300, 3},  // multi-level colour
      {6, 0, 2, GetPrintModeParams::NoColour, 4, 1, 32, 600, 5},
      {2, 2, 3, GetPrintModeParams::ColourMany, 6, 1, 1, 300, 3},   // six planes
  };
  for (auto& c : cases) {
    PrintMode m;
    GetPrintModeParams key = Key(c.media, c.quality, c.pens, c.metric);
    ASSERT_EQ(VPGetCapabilities(caps.get(), 4, &key, &m), 0);
    EXPECT_EQ(m.U16(kModePlaneCount), c.planes) << c.pens << "/" << c.quality;
    EXPECT_EQ(m.getDyeInfoKBitDepth(), c.kDepth);
    EXPECT_EQ(m.getDyeInfoCMYBitDepth(), c.cDepth);
    EXPECT_EQ(m.U16(kModeGdiRes), c.gdiX);
    EXPECT_EQ(m.U32(kModeBlackTreatment), c.treatment);
    EXPECT_EQ(m.data()[kModeReqQuality], key.outputQuality);
    EXPECT_EQ(m.data()[kModeReqPens], c.pens);
    EXPECT_EQ(m.U32(kModeReqMedia), uint32_t(key.mediaType));
    EXPECT_EQ(m.data()[kModeKeyMedia], MediaClassOf(key.mediaType));
    EXPECT_EQ(m.data()[kModeKeyPens], PensClassOf(key.availablePens, key.pageColorMetric));
  }
}

TEST_F(ModelCaps, GreyScale) {
  PrintMode m;
  // One-bit colour, grey asked: only black is left, and a source raster of
  // one-bit planes without colour planes is read again as the black mode.
  ASSERT_EQ(caps->GetPrintMode(&m, Key(0, 2, 2, GetPrintModeParams::ColourFew, 1)), 0);
  EXPECT_EQ(m.U16(kModePlaneCount), 1);
  EXPECT_EQ(m.U16(kModeSourceRaster), 0);
  EXPECT_EQ(m.data()[kModeKeyPens], 0);
  // Six planes, flags bit 2 clear (draft): plane 0 only, the others dye 8.
  ASSERT_EQ(caps->GetPrintMode(&m, Key(0, 2, 3, GetPrintModeParams::ColourMany, 1)), 0);
  EXPECT_EQ(m.U16(kModePlaneCount), 1);
  EXPECT_EQ(m.planeDye(0), 0u);
  EXPECT_EQ(m.U32(kModePlanes + 10 * 3), 8u);
  EXPECT_EQ(m.U16(kModePlanes + 10 * 3 + 4), 0);
  // Six planes, flags bit 2 set (normal): all six stay.
  ASSERT_EQ(caps->GetPrintMode(&m, Key(0, 1, 3, GetPrintModeParams::ColourMany, 1)), 0);
  EXPECT_EQ(m.U16(kModePlaneCount), 6);
}

TEST_F(ModelCaps, TreatBlackSetting) {
  struct Case {
    int quality;
    uint16_t setting;
    uint32_t want;
  } cases[] = {{0, 1, 1}, {0, 0, 5}, {0, 2, 3}, {0, 7, 5}, {1, 0, 5}, {1, 1, 1}, {2, 0, 1}};
  PrintMode m;
  ASSERT_EQ(caps->GetPrintMode(&m, Key(0, 0, 2, GetPrintModeParams::ColourMany)), 0);
  EXPECT_EQ(m.U32(kModeBlackTreatment), 5u);  // no setting stored: unchanged
  for (auto& c : cases) {
    StoreWord(u"TreatBlack", c.setting);
    ASSERT_EQ(caps->GetPrintMode(&m, Key(0, c.quality, 2, GetPrintModeParams::ColourMany)), 0);
    EXPECT_EQ(m.U32(kModeBlackTreatment), c.want) << c.quality << "/" << c.setting;
  }
}

TEST_F(ModelCaps, GdiResolutionAndQualityOverride) {
  Res_2d r{1, 1};
  GDIRESPARAMS g{PrintModeTypeMapper::mediaType(0), TQZQualityType(0)};
  EXPECT_EQ(VPGetCapabilities(caps.get(), 15, &g, &r), 0);
  EXPECT_EQ(r.x, 600);  // the best
  for (int quality : {1, 2}) {
    r = {1, 1};
    g.outputQuality = TQZQualityType(quality);
    caps->GetGDIRes(&r, &g);
    EXPECT_EQ(r.y, 300) << quality;
  }
  // Transparencies and photo papers are never printed in draft (quality 2);
  // the best and normal stay as asked, and on other media so does draft.
  struct Case {
    uint16_t media, quality, want;
  } cases[] = {{6, 2, 1}, {6, 0, 0}, {6, 1, 1}, {0, 2, 2}, {2, 2, 1}, {2, 0, 0}, {7, 2, 1}, {4, 2, 2},
               {6, 3, 3}, {6, 60000, 60000}};
  for (auto& c : cases) {
    uint16_t q = c.quality;
    OverridePQParams p{c.media, &q};
    EXPECT_EQ(VPGetCapabilities(caps.get(), 13, &p, nullptr), 0);
    EXPECT_EQ(q, c.want) << c.media << "/" << c.quality;
  }
}

TEST(PrintModeQuery, SubSamplingTakesTheTableResolution) {
  StoreWord(u"SubSampling", 1);
  long err = 0;
  auto caps = Open(ModelFile(), &err);
  ASSERT_EQ(err, 0);
  ASSERT_EQ(caps->SubSampling(), 1);
  PrintMode m;
  ASSERT_EQ(caps->GetPrintMode(&m, Key(0, 0, 2, GetPrintModeParams::ColourMany)), 0);
  EXPECT_EQ(m.U16(kModeGdiRes), 300);  // 600 in the cell
  EXPECT_EQ(m.U16(kModeRes2 + 2), 300);
  EXPECT_EQ(m.U16(kModeBlackBand), 0);
}

// A database of the model with its print-mode table replaced.
std::unique_ptr<VPCapabilities> WithModes(const Bytes& table, long* err) {
  // Last in the file, so that a cell running off the record leaves the file.
  std::vector<std::pair<uint32_t, Bytes>> recs;
  for (auto& r : Records(ModelFile()))
    if (r.first != kCapPrintModeTable) recs.push_back(r);
  recs.emplace_back(kCapPrintModeTable, table);
  return Open(Image(recs), err);
}

Bytes ModeCell(uint16_t planes, uint16_t colourDepth, uint32_t treatment) {
  Bytes c(126, 0);
  c[kModeSourceRaster] = 64;
  c[kModeBlackTreatment] = uint8_t(treatment);
  c[kModePlaneCount] = uint8_t(planes);
  for (uint16_t i = 0; i < planes; ++i) {
    c[kModePlanes + 10 * i] = uint8_t(i ? 2 * i : 0);
    c[kModePlanes + 10 * i + 8] = uint8_t(i ? colourDepth : 1);
  }
  return c;
}

TEST(PrintModeQuery, MissingCellFallsBackToColourPens) {
  // Keys (media 0, colour 0, quality 1, pens 2) only: index 1*3 + 2 = 5.
  Bytes t = Table({5, 3, 3, 3}, 1, {{5, 0, 0}});
  const size_t cellAt = t.size();
  t[t.size() - 2] = uint8_t(cellAt);
  Bytes cell = ModeCell(4, 128, 3);
  t.insert(t.end(), cell.begin(), cell.end());
  long err = 0;
  auto caps = WithModes(t, &err);
  ASSERT_EQ(err, 0);
  PrintMode m;
  // Black pens on a grey page (pens class 0): read again with class 2.
  EXPECT_EQ(caps->GetPrintMode(&m, Key(0, 1, 2, GetPrintModeParams::Grey)), 0);
  EXPECT_EQ(m.U16(kModePlaneCount), 4);
  EXPECT_EQ(m.data()[kModeKeyPens], 2);
  // Colour depth 128: treatment 3 ends as 1.
  EXPECT_EQ(m.U32(kModeBlackTreatment), 1u);
}

TEST(PrintModeQuery, Depth128EvenTreatmentBecomesZero) {
  Bytes t = Table({5, 3, 3, 3}, 1, {{5, 0, 0}});
  t[t.size() - 2] = uint8_t(t.size());
  Bytes cell = ModeCell(4, 128, 2);
  t.insert(t.end(), cell.begin(), cell.end());
  long err = 0;
  auto caps = WithModes(t, &err);
  ASSERT_EQ(err, 0);
  PrintMode m;
  EXPECT_EQ(caps->GetPrintMode(&m, Key(0, 1, 2, GetPrintModeParams::ColourFew)), 0);
  EXPECT_EQ(m.U32(kModeBlackTreatment), 0u);
}

TEST(PrintModeQuery, BrokenTables) {
  long err = 0;
  // Mapper kind 7: the table is not valid.
  auto caps = WithModes(Table({5, 3, 3, 3}, 7, {}), &err);
  ASSERT_EQ(err, 0);
  PrintMode m;
  EXPECT_NE(caps->GetPrintMode(&m, Key(0, 1, 2, GetPrintModeParams::ColourFew)), 0);
  // A cell that runs off the record: the read's range error is the result.
  Bytes t = Table({5, 3, 3, 3}, 1, {{5, 0, 0}});
  t[t.size() - 2] = uint8_t(t.size());
  t.resize(t.size() + 20);
  caps = WithModes(t, &err);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(caps->GetPrintMode(&m, Key(0, 1, 2, GetPrintModeParams::ColourFew)), -4);
  // No print-mode or GDI table at all: -3.
  auto recs = Records(ModelFile());
  std::vector<std::pair<uint32_t, Bytes>> without;
  for (auto& r : recs)
    if (r.first != kCapPrintModeTable && r.first != kCapGdiResTable) without.push_back(r);
  caps = Open(Image(without), &err);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(caps->GetPrintMode(&m, Key(0, 1, 2, GetPrintModeParams::ColourFew)), -3);
  Res_2d r;
  GDIRESPARAMS g{TQZMediaType(0), TQZQualityType(0)};
  EXPECT_EQ(caps->GetGDIRes(&r, &g), -3);
}

}  // namespace

// The UI records from and to the driver's DEVMODE.
#include <cstring>

#include <gtest/gtest.h>

#include "ntdevmode.h"
#include "ui_values.h"

namespace {

// Moves settings between a DEVMODE and the four page records, and checks both directions of that
// mapping. A typical test fills a default DEVMODE, calls From, changes a record and calls To, then
// reads the DEVMODE fields. The conversions are not plain copies: codes are renumbered, several
// codes can share one list entry, and out-of-range values leave the target as it was. Because of
// that last rule, what the target held before a call matters to the result.
struct Records {
  SETUPUI setup{};
  PAPERUI paper{};
  COLORUI color{};
  CUSTOMUI custom{};

  // The two null arguments are the spare records, which the conversion has to accept as absent.
  void From(const NTDEVMODE& dm) { NTDMToUIValues(&dm, &setup, &paper, nullptr, &color, &custom, nullptr); }
  void To(NTDEVMODE& dm) const { NTDMFromUIValues(&dm, &setup, &paper, nullptr, &color, &custom, nullptr); }
};

NTDEVMODE Default() {
  NTDEVMODE dm;
  SetDefaultDevMode(&dm, u"Office", 0);
  return dm;
}

// The mapping is not one to one. Codes 20 and 275 share index 6, which writes back as 275; 27 and
// 31 likewise come back as 276 and 277. Unlisted codes such as 2, 0 or -5 fall to index 0 and are
// written as 1.
TEST(UIPaperIndex, CodesMapToTheListAndBack) {
  struct Case {
    int code;
    int32_t index;
    int16_t written;
  } cases[] = {
      {1, 0, 1},     {5, 1, 5},      {9, 3, 9},      {13, 5, 13},    {20, 6, 275},   {275, 6, 275},
      {263, 7, 263}, {27, 8, 276},   {31, 9, 277},   {266, 10, 266}, {270, 14, 270}, {271, 15, 271},
      {274, 18, 274}, {2, 0, 1},     {270 + 100, 0, 1}, {0, 0, 1},   {-5, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConvertDriverPaperSizeToUIPaperSize(c.code), c.index) << c.code;
    EXPECT_EQ(UIPaperIndexToPaperCode(c.index), c.written) << c.code;
  }
  // Indexes just outside the list, which ends at 18, also give code 1.
  EXPECT_EQ(UIPaperIndexToPaperCode(19), 1);
  EXPECT_EQ(UIPaperIndexToPaperCode(-1), 1);
  // String ids run in step with the index: 1536 + 18 = 1554.
  EXPECT_EQ(UIPaperIndexStringId(0), 1536u);
  EXPECT_EQ(UIPaperIndexStringId(18), 1554u);
}

TEST(UIValues, DevModeFieldsShowOnThePages) {
  NTDEVMODE dm = Default();
  dm.dmPublic.dmPaperSize = 20;
  dm.dmPublic.dmOrientation = 2;
  dm.dmPublic.dmCopies = 3;
  dm.dmPublic.dmDuplex = 3;
  dm.dmPublic.dmCollate = 1;
  dm.dmQualityIndex = 2;
  dm.dmMediaIndex = 7;
  // A value other than 0 or 1 still shows as Manual 1, and it is written back below as 1, not as
  // 5.
  dm.dmColorAdjust = 5;
  dm.dmGrayscale = 1;
  dm.dmColorRendering = 6;
  dm.dmColorLevel = 4;
  dm.dmColorOptionA = 0;
  dm.dmBanner = 1;
  dm.dmMirrored = 1;
  dm.dmModelOption = 1;
  dm.dmCustomWidth = 2550;
  dm.dmCustomHeight = 3300;
  dm.dmCustomUnits = 1;
  Records r;
  r.From(dm);
  EXPECT_EQ(r.setup.Quality, 2);
  EXPECT_EQ(r.setup.PaperIndex, 6);
  EXPECT_EQ(r.setup.MediaIndex, 7);
  EXPECT_EQ(r.setup.Banner, 1);
  // The record counts orientation from zero, so DEVMODE value 2 shows as 1.
  EXPECT_EQ(r.paper.Orientation, 1);
  EXPECT_EQ(r.paper.Copies, 3);
  EXPECT_EQ(r.paper.Ordered, 1);
  EXPECT_EQ(r.paper.Duplex, 1);
  EXPECT_EQ(r.paper.Mirrored, 1);
  EXPECT_EQ(r.paper.ModelOption, 1);
  EXPECT_EQ(r.color.Manual, 1);
  EXPECT_EQ(r.color.Grayscale, 1);
  EXPECT_EQ(r.color.Rendering, 1);
  // The sense is inverted between the two sides: DEVMODE 0 shows as 1 and returns as 0.
  EXPECT_EQ(r.color.OptionA, 1);
  EXPECT_EQ(r.color.Level, 4);
  EXPECT_EQ(r.custom.Width, 2550);
  EXPECT_EQ(r.custom.Height, 3300);
  EXPECT_EQ(r.custom.Units, 1);

  // A fresh default rather than dm, so the values checked below must have come through the
  // records.
  NTDEVMODE back = Default();
  r.To(back);
  EXPECT_EQ(back.dmPublic.dmPaperSize, 275);
  EXPECT_EQ(back.dmPublic.dmOrientation, 2);
  EXPECT_EQ(back.dmPublic.dmDuplex, 3);
  // The original 6 does not survive: with Rendering 1 the value is chosen by the quality, and
  // quality 2 gives 2.
  EXPECT_EQ(back.dmColorRendering, 2u);  // quality 2
  EXPECT_EQ(back.dmColorOptionA, 0);
  EXPECT_EQ(back.dmGrayscale, 1);
  EXPECT_EQ(back.dmColorAdjust, 1);
  // Tenths of a millimetre from the custom size, and the paper fields named.
  EXPECT_EQ(back.dmPublic.dmPaperWidth, 2159);
  // Pixels * 254 / 300: 3300 gives 2794 here, as 2550 gives 2159 for the width.
  EXPECT_EQ(back.dmPublic.dmPaperLength, 2794);
  EXPECT_EQ(back.dmPublic.dmFields & (DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH),
            DWORD(DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH));
}

// Each direction starts from targets holding known values and sources just or far outside the
// accepted range, so an unwanted write would show as a changed value.
TEST(UIValues, FieldsThePagesCannotShowKeepTheRecordsValues) {
  NTDEVMODE dm = Default();
  dm.dmPublic.dmOrientation = 0;
  dm.dmQualityIndex = 3;
  dm.dmModelOption = 2;
  dm.dmColorLevel = 5;
  dm.dmColorOptionA = 2;
  Records r;
  // Nonzero starting values tell a kept field from one that was reset to zero.
  r.setup.Quality = 1;
  r.paper.Orientation = 1;
  r.paper.ModelOption = 1;
  r.color.Level = 3;
  r.color.OptionA = 1;
  r.From(dm);
  EXPECT_EQ(r.setup.Quality, 1);
  EXPECT_EQ(r.paper.Orientation, 1);
  EXPECT_EQ(r.paper.ModelOption, 1);
  EXPECT_EQ(r.color.Level, 3);
  EXPECT_EQ(r.color.OptionA, 1);

  // And the other way: values outside the pages' range leave the fields.
  NTDEVMODE back = Default();
  back.dmColorAdjust = 1;
  back.dmQualityIndex = 1;
  back.dmPublic.dmOrientation = 2;
  back.dmColorRendering = 6;
  back.dmColorLevel = 2;
  back.dmColorOptionA = 1;
  r.color.Manual = 2;
  r.setup.Quality = 5;
  r.paper.Orientation = 3;
  r.color.Rendering = 4;
  r.color.Level = 9;
  r.color.OptionA = 7;
  r.To(back);
  EXPECT_EQ(back.dmColorAdjust, 1);
  EXPECT_EQ(back.dmQualityIndex, 1);
  EXPECT_EQ(back.dmPublic.dmOrientation, 2);
  // Both Quality 5 and Rendering 4 are out of range here, so the earlier 6 has to remain.
  EXPECT_EQ(back.dmColorRendering, 6u);
  EXPECT_EQ(back.dmColorLevel, 2);
  EXPECT_EQ(back.dmColorOptionA, 1);
}

// The same Rendering 1 is written as 6 with quality 0 and as 2 with quality 1 or 2, so To must
// settle the quality before it derives the rendering.
TEST(UIValues, RenderingFollowsTheQualityJustSet) {
  struct Case {
    int32_t quality;
    uint32_t rendering;
  } cases[] = {{0, 6}, {1, 2}, {2, 2}};
  for (const Case& c : cases) {
    NTDEVMODE dm = Default();
    Records r;
    r.From(dm);
    r.setup.Quality = c.quality;
    r.color.Rendering = 1;
    r.To(dm);
    EXPECT_EQ(dm.dmColorRendering, c.rendering) << c.quality;
  }
}

// Duplex values 2 and 3 show as 2 and 1 and return unchanged; 0 and 7 show as 0 and are normalised
// to 1.
TEST(UIValues, DuplexAndOrderedBothWays) {
  struct Duplex {
    int16_t field;
    int32_t shown;
    int16_t written;
  } duplex[] = {{1, 0, 1}, {2, 2, 2}, {3, 1, 3}, {0, 0, 1}, {7, 0, 1}};
  for (const Duplex& d : duplex) {
    NTDEVMODE dm = Default();
    dm.dmPublic.dmDuplex = d.field;
    Records r;
    r.From(dm);
    EXPECT_EQ(r.paper.Duplex, d.shown) << d.field;
    r.To(dm);
    EXPECT_EQ(dm.dmPublic.dmDuplex, d.written) << d.field;
  }

  // Collate is written as 1 only in the row that has both Ordered set and more than one copy. The
  // no-document field starts at 1 and is cleared when Ordered is off, whatever the copies.
  struct Ordered {
    int32_t ordered, copies;
    int16_t collate;
    uint32_t noDocument;
  } ordered[] = {{0, 3, 0, 0}, {1, 1, 0, 1}, {1, 3, 1, 1}};
  for (const Ordered& o : ordered) {
    NTDEVMODE dm = Default();
    dm.dmPublic.dmCollate = 1;
    dm.dmNoDocument = 1;
    Records r;
    r.From(dm);
    EXPECT_EQ(r.paper.Ordered, 1);
    r.paper.Ordered = o.ordered;
    r.paper.Copies = o.copies;
    r.To(dm);
    EXPECT_EQ(dm.dmPublic.dmCollate, o.collate) << o.ordered << " " << o.copies;
    EXPECT_EQ(dm.dmNoDocument, o.noDocument) << o.ordered << " " << o.copies;
  }
}

// These two codes must survive the round trip while the banner flag is set, and the flag must
// survive with them.
TEST(UIValues, BannerPapersKeepTheirCode) {
  for (int16_t code : {270, 271}) {
    NTDEVMODE dm = Default();
    dm.dmPublic.dmPaperSize = code;
    dm.dmBanner = 1;
    Records r;
    r.From(dm);
    EXPECT_EQ(r.setup.Banner, 1);
    r.To(dm);
    EXPECT_EQ(dm.dmPublic.dmPaperSize, code);
    EXPECT_EQ(dm.dmBanner, 1);
  }
}

}  // namespace

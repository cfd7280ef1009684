// The device-capability answers for a printer of the first model.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nt/spooler.h>

#include "devmode_merge.h"
#include "device_caps.h"
#include "ui_printer.h"

namespace {

using uitest::kPrinter;

// The driver entry takes a non-const name, so the const is cast away here; the names passed are
// string literals and must not be written through this pointer.
WCHAR* Name(const char16_t* s) { return const_cast<WCHAR*>(s); }

// Without an output buffer the list queries return their count, and without a record the answers
// follow the printer's default. The result is unsigned, so a failure has to be cast to LONG before
// its sign can be tested.
DWORD Ask(WORD index, void* output = nullptr, const NTDEVMODE* dm = nullptr, const char16_t* printer = kPrinter) {
  return DrvDeviceCapabilities(nullptr, Name(printer), index, output,
                               const_cast<DEVMODEW*>(dm ? &dm->dmPublic : nullptr));
}

struct DeviceCaps : uitest::ModelPrinter {};

TEST_F(DeviceCaps, RecordAndFixedAnswers) {
  const NTDEVMODE d = Default();
  // DC_SIZE and DC_EXTRA must add up to the whole record: 220 + 1092 = 1312 bytes, the size the
  // document property entries report.
  struct Case {
    WORD index;
    DWORD answer;
  } cases[] = {
      {0, kDCNotAnswered},          {DC_BINADJUST, kDCNotAnswered},  {21, kDCNotAnswered},
      {0xFFFF, kDCNotAnswered},     {DC_FIELDS, d.dmPublic.dmFields}, {DC_DUPLEX, DWORD(d.dmPublic.dmDuplex)},
      {DC_SIZE, 220},               {DC_EXTRA, 1092},                {DC_VERSION, 0x401},
      {DC_DRIVER, 0x4002},          {DC_FILEDEPENDENCIES, 0},        {DC_TRUETYPE, 1},
      {DC_COPIES, 50},              {DC_EMF_COMPLIANT, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Ask(c.index), c.answer) << c.index;
}

TEST_F(DeviceCaps, PaperListsAgreeWithEachOther) {
  // The count asked for with a null output sizes the three buffers below, so all three queries
  // have to agree on it.
  const DWORD count = Ask(DC_PAPERS);
  ASSERT_EQ(count, 19u);  // the papers the model lists
  EXPECT_EQ(Ask(DC_PAPERSIZE), count);
  EXPECT_EQ(Ask(DC_PAPERNAMES), count);

  // Each buffer has one entry more than the count, filled with a marker, so that a write past the
  // list shows up.
  std::vector<WORD> codes(count + 1, 0xEEEE);
  std::vector<POINT> sizes(count + 1, POINT{-1, -1});
  std::vector<WCHAR> names((count + 1) * kPaperNameSize, u'#');
  EXPECT_EQ(Ask(DC_PAPERS, codes.data()), count);
  EXPECT_EQ(Ask(DC_PAPERSIZE, sizes.data()), count);
  EXPECT_EQ(Ask(DC_PAPERNAMES, names.data()), count);
  // Nothing is written past the last entry.
  EXPECT_EQ(codes[count], 0xEEEE);
  EXPECT_EQ(sizes[count].x, -1);
  EXPECT_EQ(names[count * kPaperNameSize], u'#');

  // A code that is not listed gives an index of count or more, which is why the position of Letter
  // is asserted before it is used.
  auto at = [&](WORD code) { return size_t(std::find(codes.begin(), codes.end(), code) - codes.begin()); };
  // Names sit in fixed cells of kPaperNameSize characters; entry i starts at i * kPaperNameSize
  // and is read up to its terminating zero.
  auto name = [&](size_t i) { return std::u16string(&names[i * kPaperNameSize]); };
  ASSERT_LT(at(1), count);
  // An inch is 254 tenths of a millimetre: 8.5 * 254 = 2159 and 11 * 254 = 2794.
  EXPECT_EQ(sizes[at(1)].x, 2159);  // Letter, tenths of a millimetre
  EXPECT_EQ(sizes[at(1)].y, 2794);
  EXPECT_EQ(name(at(1)), u"Letter 8.5 x 11 in");
  EXPECT_EQ(name(at(9)), u"A4 210 x 297 mm");
  EXPECT_EQ(name(at(275)), u"Envelope #10");
  EXPECT_EQ(name(at(274)), u"Custom");
  EXPECT_EQ(name(at(270)), name(at(1)));  // banner papers have no name of their own
}

TEST_F(DeviceCaps, BinsAllCarryOneName) {
  const DWORD count = Ask(DC_BINS);
  ASSERT_GE(count, 1u);
  EXPECT_EQ(Ask(DC_BINNAMES), count);
  std::vector<WORD> bins(count);
  std::vector<WCHAR> names(count * kBinNameSize, u'#');
  EXPECT_EQ(Ask(DC_BINS, bins.data()), count);
  EXPECT_EQ(Ask(DC_BINNAMES, names.data()), count);
  for (DWORD i = 0; i < count; ++i) {
    // Which of these codes the model lists is left open; the name must be the same for whichever
    // it has.
    EXPECT_TRUE(bins[i] == 1 || bins[i] == 2 || bins[i] == 4 || bins[i] == 5) << bins[i];
    EXPECT_EQ(std::u16string(&names[i * kBinNameSize]), u"Sheet feeder");
  }
}

TEST_F(DeviceCaps, OrientationIsTheTurnBackFromTheLandscapeRotation) {
  NTDEVMODE dm = Default();
  // The answer is the full circle less the landscape rotation: 360 - 90 = 270 here, and 360 - 270
  // = 90 for the banner paper.
  EXPECT_EQ(Ask(DC_ORIENTATION, nullptr, &dm), 270u);  // Letter turns by 90
  dm.dmPublic.dmPaperSize = 270;                       // banner Letter turns by 270
  EXPECT_EQ(Ask(DC_ORIENTATION, nullptr, &dm), 90u);
}

TEST_F(DeviceCaps, ExtentsAreTheCustomRangeWithTheQueryResult) {
  NTDEVMODE dm = Default();
  long err = 0;
  // The capability file is opened directly to get the expected range independently of the entry
  // under test.
  VPCapabilities caps(u"LPT2:", kPrinter, u"BRV1400.QZC", &err);
  ASSERT_EQ(err, 0);
  PAPERRANGE range{};
  ASSERT_EQ(caps.GetCustomPaperRange(&range, uint16_t(dm.dmPublic.dmPrintQuality), uint16_t(dm.dmPublic.dmYResolution)),
            0);
  POINT minimum{}, maximum{};
  // The extent goes into the POINT, and the return value is the result of the range query, 0 on
  // success, not a packed size.
  EXPECT_EQ(Ask(DC_MINEXTENT, &minimum, &dm), 0u);
  EXPECT_EQ(Ask(DC_MAXEXTENT, &maximum, &dm), 0u);
  // Pixels become tenths of a millimetre as pixels * 254 / dpi, so 2550 pixels at 300 dpi give
  // 2159. The horizontal and vertical resolutions are separate members, and the multiplication
  // comes first because the division truncates.
  EXPECT_EQ(minimum.x, LONG(range.minWidth * 254 / dm.dmPublic.dmPrintQuality));
  EXPECT_EQ(minimum.y, LONG(range.minHeight * 254 / dm.dmPublic.dmYResolution));
  EXPECT_EQ(maximum.x, LONG(range.maxWidth * 254 / dm.dmPublic.dmPrintQuality));
  EXPECT_EQ(maximum.y, LONG(range.maxHeight * 254 / dm.dmPublic.dmYResolution));
  EXPECT_GT(maximum.x, minimum.x);
}

TEST_F(DeviceCaps, ResolutionOfTheRecordsQualityAndMedia) {
  NTDEVMODE dm = Default();
  dm.dmQualityIndex = 2;
  // SetResolution works on a copy, so dm still reaches the driver with its resolution not yet
  // adapted to quality 2.
  NTDEVMODE expected = dm;
  SetResolution(&expected, u"LPT2");
  // One resolution is two LONGs; the third is a marker that must survive.
  LONG pair[3] = {0, 0, -7};
  EXPECT_EQ(Ask(DC_ENUMRESOLUTIONS, nullptr, &dm), 1u);
  EXPECT_EQ(Ask(DC_ENUMRESOLUTIONS, pair, &dm), 1u);
  EXPECT_EQ(pair[0], expected.dmPublic.dmPrintQuality);
  EXPECT_EQ(pair[1], expected.dmPublic.dmYResolution);
  EXPECT_EQ(pair[2], -7);
}

// Whatever is asked, the caller's record is only read: the answers that
// change a record (the resolution) and name it (the device) go to a copy.
TEST_F(DeviceCaps, TheCallersRecordStaysAsGiven) {
  NTDEVMODE dm = Default();
  dm.dmPublic.dmDuplex = 3;
  dm.dmQualityIndex = 2;
  // With the name cleared, a device name written into the caller's record would change its bytes.
  std::memset(dm.dmPrinterName, 0, sizeof dm.dmPrinterName);
  const NTDEVMODE before = dm;
  LONG pair[2];
  std::vector<WCHAR> names(64 * kPaperNameSize);
  for (WORD index = 0; index <= 21; ++index) {
    // These three queries get a real buffer so that their writing paths run too; the other indexes
    // are asked with a null output.
    void* output = index == DC_ENUMRESOLUTIONS ? static_cast<void*>(pair)
                   : index == DC_PAPERNAMES || index == DC_BINNAMES ? static_cast<void*>(names.data())
                                                                    : nullptr;
    Ask(index, output, &dm);
    EXPECT_EQ(std::memcmp(&dm, &before, sizeof dm), 0) << index;
  }
  // Duplex 3 coming back shows that the given record was accepted and read, not replaced by the
  // default.
  EXPECT_EQ(Ask(DC_DUPLEX, nullptr, &dm), 3u);
}

TEST_F(DeviceCaps, AnInvalidRecordIsAnsweredFromTheDefault) {
  NTDEVMODE dm = Default();
  dm.dmPublic.dmDuplex = 3;
  dm.dmPublic.dmFields = 0x1234;
  // A zero tail signature makes the record invalid. The duplex and fields set above would show in
  // the answers if the record were used all the same.
  dm.dmTailSignature = 0;
  EXPECT_EQ(Ask(DC_DUPLEX, nullptr, &dm), DWORD(Default().dmPublic.dmDuplex));
  EXPECT_EQ(Ask(DC_FIELDS, nullptr, &dm), Default().dmPublic.dmFields);
}

TEST_F(DeviceCaps, ResolutionsThatAreNotPositiveCountAsThreeHundred) {
  NTDEVMODE dm = Default();
  dm.dmPublic.dmPrintQuality = 300;
  dm.dmPublic.dmYResolution = 300;
  const DWORD count = Ask(DC_PAPERSIZE);
  std::vector<POINT> expected(count), sizes(count);
  POINT expectedMin{}, minimum{};
  ASSERT_EQ(Ask(DC_PAPERSIZE, expected.data(), &dm), count);
  ASSERT_EQ(Ask(DC_MINEXTENT, &expectedMin, &dm), 0u);
  // Zero would be a division by zero and a negative value would turn the sizes negative; both must
  // give the 300 dpi results.
  for (SHORT dpi : {0, -300}) {
    dm.dmPublic.dmPrintQuality = dpi;
    dm.dmPublic.dmYResolution = dpi;
    ASSERT_EQ(Ask(DC_PAPERSIZE, sizes.data(), &dm), count);
    for (DWORD i = 0; i < count; ++i) {
      EXPECT_EQ(sizes[i].x, expected[i].x) << dpi;
      EXPECT_EQ(sizes[i].y, expected[i].y) << dpi;
    }
    EXPECT_EQ(Ask(DC_MINEXTENT, &minimum, &dm), 0u);
    EXPECT_EQ(minimum.x, expectedMin.x);
    EXPECT_EQ(minimum.y, expectedMin.y);
  }
}

TEST_F(DeviceCaps, APrinterWithoutCapabilityFileAnswersEmpty) {
  printers::AddInitialised(u"Unknown", u"Brevant 9999", u"LPT3:");
  // A printer whose model has no capability file and a printer that does not exist have to answer
  // alike.
  for (const char16_t* printer : {u"Unknown", u"No such printer"}) {
    for (WORD index : {DC_PAPERS, DC_PAPERSIZE, DC_PAPERNAMES, DC_BINS, DC_BINNAMES, DC_ORIENTATION})
      EXPECT_EQ(Ask(index, nullptr, nullptr, printer), 0u) << index;
    POINT p{-1, -1};
    // The failed range query comes back as a negative number inside the DWORD, and the point keeps
    // its marker.
    const DWORD extent = Ask(DC_MINEXTENT, &p, nullptr, printer);
    EXPECT_LT(LONG(extent), 0);
    EXPECT_EQ(p.x, -1);  // no range to write
    // Copies is a fixed answer and the resolution falls back to 300 by 300, so neither needs the
    // capability file.
    EXPECT_EQ(Ask(DC_COPIES, nullptr, nullptr, printer), 50u);
    LONG pair[2] = {};
    EXPECT_EQ(Ask(DC_ENUMRESOLUTIONS, pair, nullptr, printer), 1u);
    EXPECT_EQ(pair[0], 300);
    EXPECT_EQ(pair[1], 300);
  }
}

}  // namespace

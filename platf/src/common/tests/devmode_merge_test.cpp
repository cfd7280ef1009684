// The DEVMODE merge and the resolution lookup against an installed printer
// with the first model's capability file.
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <plat/root.h>

#include "caps_fixture.h"
#include "devmode_merge.h"
#include "ntdevmode.h"
#include "perprinter.h"
#include "printer_fixture.h"

namespace {

// ASSERT_TRUE returns from this void helper alone, so a test goes on after a failed write. The
// country decides the defaults and fallbacks checked below, so it has to be set before a default
// record is built.
void SetCountry(const char* code) { ASSERT_TRUE(plat::machine::Set("Country", code)); }

// Compares the whole record, unused bytes included, so a merge that touches a field no test names
// still shows up.
bool SameBytes(const NTDEVMODE& a, const NTDEVMODE& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Each test starts in country 1 with the printer Office, its model's capability file installed,
// and a default record in driver. The merges write into driver, and office tells them which
// printer, and so which capabilities, to use.
class Merge : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCountry("1");
    printers::AddDriver();
    printers::AddInitialised(u"Office", u"Brevant 1400C", u"LPT2:");
    Install(captest::ModelFile());
    PerPrinterErr e = PerPrinterOK;
    office = std::make_unique<PerPrinter>(&e, u"", u"Office");
    ASSERT_EQ(e, PerPrinterOK);
    // Built after SetCountry, because paper, units and custom size in the default record follow
    // the country.
    SetDefaultDevMode(&driver, u"Office", 0);
  }

  static void Install(const captest::Bytes& image) {
    std::string error;
    ASSERT_TRUE(capdb::InstallModel(image, "BRV1400.QZC", error)) << error;
  }

  // An application's copy of this driver's record asking for fields.
  static NTDEVMODE Caller(DWORD fields) {
    NTDEVMODE c;
    // The device name differs from the driver's, so a merge that wrongly copied names would be
    // seen.
    SetDefaultDevMode(&c, u"Application", 0);
    // Replaces the default field bits instead of adding to them. The other public members still
    // hold values, but the caller does not ask for them.
    c.dmPublic.dmFields = fields;
    return c;
  }

  // Passes the address of the public part, yet the private part behind it is read as well, so the
  // caller must be a whole NTDEVMODE. The result is 1 for success and 0 for failure.
  int MergeFrom(const NTDEVMODE& caller) { return MergeDevMode(&driver, &caller.dmPublic, office.get()); }

  std::unique_ptr<PerPrinter> office;
  NTDEVMODE driver;
};

// A record with the wrong size or driver version is not an error: the merge returns 1 and takes
// nothing from it.
TEST_F(Merge, RecordsOfOtherSizesOrDriversAreNotTaken) {
  NTDEVMODE older = Caller(DM_ORIENTATION);
  // The default orientation is 1, so a 2 in the result would prove that the record was taken.
  older.dmPublic.dmOrientation = 2;
  older.dmPublic.dmSize = 188;
  NTDEVMODE otherDriver = Caller(DM_ORIENTATION);
  otherDriver.dmPublic.dmOrientation = 2;
  otherDriver.dmPublic.dmDriverVersion = 0x4001;
  NTDEVMODE defaults;
  SetDefaultDevMode(&defaults, u"Office", 0);
  for (const NTDEVMODE* caller : {&older, &otherDriver}) {
    const NTDEVMODE before = driver;
    EXPECT_EQ(MergeFrom(*caller), 1);
    EXPECT_TRUE(SameBytes(driver, before));
    // An invalid driver record is still defaulted for the printer.
    std::memset(&driver, 0, sizeof driver);
    // The zeroed record has no valid size, version or signature, so the merge first rebuilds it
    // under the name of office. That is why defaults was made for Office.
    EXPECT_EQ(MergeFrom(*caller), 1);
    EXPECT_TRUE(SameBytes(driver, defaults));
  }
  // A null caller also counts as a merge with nothing to take. The driver record is valid by now
  // and stays as it is.
  EXPECT_EQ(MergeDevMode(&driver, nullptr, office.get()), 1);
  EXPECT_TRUE(SameBytes(driver, defaults));
}

TEST_F(Merge, PaperSizeAgainstThePapersTheModelReports) {
  auto records = captest::Records(captest::ModelFile());
  captest::Bytes& main = captest::RecordOf(records, kCapMainRecord);
  // Byte 3 of the little-endian word holds bits 24 to 31, so mask 0x40, its bit 6, is bit 30. main
  // refers into records, so the change must come before the image is built.
  main[capfmt::kPapers0 + 3] &= ~0x40;  // bit 30: legal
  const captest::Bytes withoutLegal = captest::Image(records);

  // A known paper the model does not report is replaced by the country's, 1 or 9, with result 1,
  // while code 8 fails the whole merge. In a row with result 0 the last three numbers are not
  // checked.
  struct Case {
    const char* what;
    bool legalReported;
    const char* country;
    short paper;
    int result;
    short merged, length, width;
  } cases[] = {
      {"reported", true, "1", 5, 1, 5, 0, 0},
      {"not reported, Letter", false, "1", 5, 1, 1, 0, 0},
      {"not reported, A4", false, "49", 5, 1, 9, 0, 0},
      {"custom size keeps its extent", true, "1", 274, 1, 274, 1500, 1000},
      {"unknown paper code", true, "1", 8, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SetCountry(c.country);
    Install(c.legalReported ? captest::ModelFile() : withoutLegal);
    SetDefaultDevMode(&driver, u"Office", 0);
    // The default record has no form name bit. Setting it here lets the last check see that taking
    // a paper size clears it.
    driver.dmPublic.dmFields |= DM_FORMNAME;
    NTDEVMODE caller = Caller(DM_PAPERSIZE);
    caller.dmPublic.dmPaperSize = c.paper;
    // The length and width are not announced in dmFields. Code 274 takes them anyway; for the
    // other papers they must come out as 0 and not as 1500 and 1000.
    caller.dmPublic.dmPaperLength = 1500;
    caller.dmPublic.dmPaperWidth = 1000;
    ASSERT_EQ(MergeFrom(caller), c.result) << c.what;
    if (!c.result) continue;
    const DEVMODEW& p = driver.dmPublic;
    EXPECT_EQ(p.dmPaperSize, c.merged) << c.what;
    EXPECT_EQ(p.dmPaperLength, c.length) << c.what;
    EXPECT_EQ(p.dmPaperWidth, c.width) << c.what;
    EXPECT_EQ(p.dmFields & (DM_FORMNAME | DM_PAPERSIZE), DWORD(DM_PAPERSIZE)) << c.what;
  }
}

TEST_F(Merge, PublicFieldsAreBoundedOrFixed) {
  // The first row is in range and is kept. The others lie above and below the range and get the
  // default, not the nearest bound: 99 copies become 1.
  struct Case {
    short orientation, copies, duplex, collate;
    DWORD icmMethod;
    short wantOrientation, wantCopies, wantDuplex, wantCollate;
    DWORD wantIcmMethod;
  } cases[] = {
      {2, 3, 2, 1, 2, 2, 3, 2, 1, 2},
      {3, 99, 7, 5, 9, 1, 1, 1, 0, 1},
      {0, 0, 0, -1, 0, 1, 1, 1, 0, 1},
  };
  const DWORD all = DM_ORIENTATION | DM_DEFAULTSOURCE | DM_SCALE | DM_COPIES | DM_DUPLEX | DM_COLLATE | DM_COLOR |
                    DM_ICMMETHOD | DM_ICMINTENT | DM_MEDIATYPE | DM_DITHERTYPE;
  for (const Case& c : cases) {
    SetDefaultDevMode(&driver, u"Office", 0);
    NTDEVMODE caller = Caller(all);
    DEVMODEW& in = caller.dmPublic;
    in.dmOrientation = c.orientation;
    in.dmCopies = c.copies;
    in.dmDuplex = c.duplex;
    in.dmCollate = c.collate;
    in.dmICMMethod = c.icmMethod;
    // This printer fixes the members from here to the dither type, so the caller's values must be
    // dropped. The source ends as 0, which is neither the 7 asked for nor the 15 of the default
    // record.
    in.dmDefaultSource = 7;
    in.dmScale = 50;
    in.dmColor = 1;
    in.dmICMIntent = 1;
    in.dmMediaType = 5;
    in.dmDitherType = 4;
    ASSERT_EQ(MergeFrom(caller), 1);
    const DEVMODEW& p = driver.dmPublic;
    EXPECT_EQ(p.dmOrientation, c.wantOrientation);
    EXPECT_EQ(p.dmCopies, c.wantCopies);
    EXPECT_EQ(p.dmDuplex, c.wantDuplex);
    EXPECT_EQ(p.dmCollate, c.wantCollate);
    EXPECT_EQ(p.dmICMMethod, c.wantIcmMethod);
    EXPECT_EQ(p.dmDefaultSource, 0);
    EXPECT_EQ(p.dmScale, 100);
    EXPECT_EQ(p.dmColor, 2);
    EXPECT_EQ(p.dmICMIntent, 3u);
    EXPECT_EQ(p.dmMediaType, 1u);
    EXPECT_EQ(p.dmDitherType, 1u);
    // The caller's bits are kept for the members that were corrected or fixed. Scale alone loses
    // its bit, although its value is set to 100.
    EXPECT_EQ(p.dmFields & all, all & ~DWORD(DM_SCALE));
    EXPECT_EQ(std::u16string(p.dmDeviceName), u"Office");
  }

  // A form name replaces the paper size, cut to fit its field.
  SetDefaultDevMode(&driver, u"Office", 0);
  NTDEVMODE caller = Caller(DM_FORMNAME);
  // Fills the array to its last element and leaves no terminator, so the merge has to cut the name
  // by the field size and end it itself.
  for (WCHAR& ch : caller.dmPublic.dmFormName) ch = u'F';
  ASSERT_EQ(MergeFrom(caller), 1);
  EXPECT_EQ(driver.dmPublic.dmFields & (DM_FORMNAME | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH),
            DWORD(DM_FORMNAME));
  EXPECT_EQ(std::u16string(driver.dmPublic.dmFormName), std::u16string(CCHFORMNAME - 1, u'F'));
}

TEST_F(Merge, PrivatePartIsTakenOnlyWithBothSignatures) {
  for (bool whole : {false, true}) {
    SetDefaultDevMode(&driver, u"Office", 0);
    // No public fields are asked for, so a change can come from the private part alone.
    NTDEVMODE caller = Caller(0);
    caller.dmQualityIndex = 2;
    caller.dmMediaIndex = 3;
    caller.dmColorAdjust = 1;
    if (!whole) caller.dmTailSignature = 0;
    ASSERT_EQ(MergeFrom(caller), 1);
    // Without the tail signature the driver keeps its defaults 1, 0 and 0. With both signatures
    // the caller's 2, 3 and 1 arrive.
    EXPECT_EQ(driver.dmQualityIndex, whole ? 2 : 1);
    EXPECT_EQ(driver.dmMediaIndex, whole ? 3 : 0);
    EXPECT_EQ(driver.dmColorAdjust, whole ? 1 : 0);
    // Even when the private part is taken, the printer name stays the driver's and does not become
    // Application.
    EXPECT_EQ(std::u16string(driver.dmPrinterName), u"Office");
    EXPECT_TRUE(ValidDevMode(&driver));
  }
  // A private part shorter than the driver's is not taken either, even
  // though the driver's own tail signature follows it in the copy.
  SetDefaultDevMode(&driver, u"Office", 0);
  NTDEVMODE caller = Caller(0);
  caller.dmQualityIndex = 2;
  // 600 is less than the 1092 private bytes of the current layout, so the size alone must refuse
  // this part.
  caller.dmPublic.dmDriverExtra = 600;
  ASSERT_EQ(MergeFrom(caller), 1);
  EXPECT_EQ(driver.dmQualityIndex, 1);
}

TEST_F(Merge, OutOfRangePrivateFieldsGetTheirDefaults) {
  // Both signatures are intact here, so the part is taken and its fields are judged one by one: a
  // bad neighbour does not stop dmGrayscale from coming over.
  NTDEVMODE caller = Caller(0);
  caller.dmCustomUnits = 5;
  caller.dmQualityIndex = 7;
  caller.dmMediaIndex = 12;
  caller.dmColorAdjust = -1;
  caller.dmColorOptionA = 2;
  caller.dmGrayscale = 1;  // in range: taken
  caller.dmColorLevel = 9;
  caller.dmColorRendering = 3;
  caller.dmMirrored = 4;
  caller.dmBanner = 2;
  caller.dmModelOption = 1;  // in range: taken
  caller.dmResX = 0;
  caller.dmResY = -300;
  // Leaves the job name without a terminator; 63 characters and a NUL must come out.
  for (WCHAR& ch : caller.dmJobName) ch = u'J';
  ASSERT_EQ(MergeFrom(caller), 1);
  EXPECT_EQ(driver.dmCustomUnits, 1);  // inches in country 1
  EXPECT_EQ(driver.dmQualityIndex, 1);
  EXPECT_EQ(driver.dmMediaIndex, 0);
  EXPECT_EQ(driver.dmColorAdjust, 0);
  EXPECT_EQ(driver.dmColorOptionA, 1);
  EXPECT_EQ(driver.dmGrayscale, 1);
  EXPECT_EQ(driver.dmColorLevel, 2);
  EXPECT_EQ(driver.dmColorRendering, 2u);
  EXPECT_EQ(driver.dmMirrored, 0u);
  EXPECT_EQ(driver.dmBanner, 0);
  EXPECT_EQ(driver.dmModelOption, 1);
  EXPECT_EQ(driver.dmResX, 300);
  EXPECT_EQ(driver.dmResY, 300);
  EXPECT_EQ(std::u16string(driver.dmJobName), std::u16string(63, u'J'));

  // Every value the property pages write is taken as it is.
  caller = Caller(0);
  // Zero is a valid value for the units and the quality. It must replace the default 1 and not be
  // read as unset.
  caller.dmCustomUnits = 0;
  caller.dmQualityIndex = 0;
  caller.dmMediaIndex = 8;
  caller.dmColorLevel = 4;
  caller.dmColorRendering = 6;
  caller.dmMirrored = 1;
  caller.dmBanner = 1;
  caller.dmResX = 600;
  ASSERT_EQ(MergeFrom(caller), 1);
  EXPECT_EQ(driver.dmCustomUnits, 0);
  EXPECT_EQ(driver.dmQualityIndex, 0);
  EXPECT_EQ(driver.dmMediaIndex, 8);
  EXPECT_EQ(driver.dmColorLevel, 4);
  EXPECT_EQ(driver.dmColorRendering, 6u);
  EXPECT_EQ(driver.dmMirrored, 1u);
  EXPECT_EQ(driver.dmBanner, 1);
  EXPECT_EQ(driver.dmResX, 600);
}

TEST_F(Merge, CustomSizeOutsideTheModelsRangeBecomesTheCountrysPaper) {
  // The range at 300 dpi: 900 to 2550 wide, 1500 to 4200 high.
  struct Case {
    const char* country;
    short width, height, wantWidth, wantHeight;
  } cases[] = {
      {"1", 5000, 100, 2550, 3300},
      {"49", 899, 4201, 2480, 3507},
      {"1", 900, 4200, 900, 4200},
  };
  for (const Case& c : cases) {
    SetCountry(c.country);
    SetDefaultDevMode(&driver, u"Office", 0);
    NTDEVMODE caller = Caller(DM_PAPERSIZE);
    caller.dmPublic.dmPaperSize = 274;
    // The custom size is read from these private members, in dots, not from dmPaperWidth and
    // dmPaperLength.
    caller.dmCustomWidth = c.width;
    caller.dmCustomHeight = c.height;
    ASSERT_EQ(MergeFrom(caller), 1);
    EXPECT_EQ(driver.dmCustomWidth, c.wantWidth) << c.width;
    EXPECT_EQ(driver.dmCustomHeight, c.wantHeight) << c.height;
  }
}

TEST_F(Merge, PrintQualityTakesTheModelsResolution) {
  // Set in the driver's own record, because the resolution is looked up by its quality index. The
  // caller's dmPrintQuality is 300, so the 600 below cannot have come from there.
  driver.dmQualityIndex = 0;  // the best
  NTDEVMODE caller = Caller(DM_PRINTQUALITY);
  caller.dmTailSignature = 0;  // keep the driver's private part
  ASSERT_EQ(MergeFrom(caller), 1);
  EXPECT_EQ(driver.dmPublic.dmPrintQuality, 600);
  EXPECT_EQ(driver.dmPublic.dmYResolution, 600);
  EXPECT_EQ(driver.dmResX, 600);
  EXPECT_EQ(driver.dmResY, 600);
  EXPECT_TRUE(driver.dmPublic.dmFields & DM_PRINTQUALITY);
}

TEST_F(Merge, FailsWithoutTheModelsCapabilities) {
  // No capability file is installed for this model. Both records are valid, so the 0 comes from
  // the missing capabilities.
  printers::AddInitialised(u"Unknown Model", u"Brevant 990");
  PerPrinterErr e = PerPrinterOK;
  PerPrinter other(&e, u"", u"Unknown Model");
  NTDEVMODE caller = Caller(DM_ORIENTATION);
  EXPECT_EQ(MergeDevMode(&driver, &caller.dmPublic, &other), 0);
}

TEST_F(Merge, ResolutionFromQualityAndMedia) {
  struct Case {
    const char16_t* printer;
    uint16_t quality, media;
    int result;
    short x, y;
  } cases[] = {
      {u"Office", 0, 0, 0, 600, 600},  // the best
      {u"Office", 0, 5, 0, 600, 600},
      {u"Office", 1, 3, 0, 300, 300},
      {u"Office", 2, 0, 0, 300, 300},  // draft
      {u"Nowhere", 0, 0, -1, 300, 300},  // no such printer: no capabilities
  };
  for (const Case& c : cases) {
    // SetResolution gets no printer object and finds the printer by the name in the record, so
    // each row builds the record anew.
    SetDefaultDevMode(&driver, c.printer, 0);
    driver.dmQualityIndex = c.quality;
    driver.dmMediaIndex = c.media;
    // 1200 is not expected in any row, so a value left unwritten would show. For the missing
    // printer 300 is still written although the result is -1.
    driver.dmPublic.dmPrintQuality = driver.dmResX = 1200;
    EXPECT_EQ(SetResolution(&driver, u"LPT2:"), c.result);
    EXPECT_EQ(driver.dmPublic.dmPrintQuality, c.x);
    EXPECT_EQ(driver.dmPublic.dmYResolution, c.y);
    EXPECT_EQ(driver.dmResX, c.x);
    EXPECT_EQ(driver.dmResY, c.y);
  }
}

}  // namespace

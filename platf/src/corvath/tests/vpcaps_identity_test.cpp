// Capabilities of installed printers, reached through their identity, and
// the failure record every logged failure leaves.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <nt/profile.h>

#include <perprinter.h>
#include <pqxerror.h>

#include "caps_fixture.h"
#include "papergeom.h"
#include "printer_fixture.h"

using namespace captest;

namespace {

// Reads one value of the failure record from the Common section. An absent key gives "(missing)",
// which no expected value equals.
std::u16string Recorded(const char16_t* key) {
  WCHAR buffer[64];
  GetPrivateProfileStringW(u"Common", key, u"(missing)", buffer, 64, u"statmon.INI");
  return buffer;
}

// Clears the failure record, so a test sees what its own call left.
void ForgetFailures() { PqxLogInternalError(1, u"none", 1); }

// Both the code and the source name must match. ForgetFailures leaves code 1 and source "none", so
// a record from before the call under test cannot pass for a new one.
bool LoggedByCapabilities(long code) {
  const std::string digits = std::to_string(code);
  return Recorded(u"0ErrorGlobalReturn") == std::u16string(digits.begin(), digits.end()) &&
         Recorded(u"0ErrorSourceFile") == u"vp_cap";
}

// Printer and model are installed separately: the printer entry names its model, Brevant 1400C,
// and InstallModel ties that model to the file BRV1400.QZC.
struct InstalledPrinter : ::testing::Test {
  void SetUp() override {
    printers::AddDriver();
    printers::AddInitialised(u"Office", u"Brevant 1400C", u"LPT2:");
    std::string error;
    ASSERT_TRUE(capdb::InstallModel(ModelFile(), "BRV1400.QZC", error)) << error;
  }
};

// The identity is made from the printer name alone. The port that the capabilities report must
// then be the one the identity itself gives, which is read first for comparison.
TEST_F(InstalledPrinter, QueriesThroughTheIdentity) {
  PerPrinterErr e = PerPrinterOK;
  PerPrinter office(&e, u"", u"Office");
  ASSERT_EQ(e, PerPrinterOK);
  WCHAR port[128];
  ASSERT_EQ(office.GetStr(PerPrinterPort, port, 127), PerPrinterOK);

  VPCapabilities* caps = nullptr;
  ASSERT_EQ(VPCapGetPtr2(&caps, &office), 0);
  ASSERT_NE(caps, nullptr);
  WCHAR text[260];
  caps->GetPrinterName(text);
  EXPECT_EQ(std::u16string(text), u"Brevant 1400C");  // the model name, not the printer's
  caps->GetPortName(text);
  EXPECT_EQ(std::u16string(text), std::u16string(port));
  EXPECT_EQ(VPGetCapabilities(caps, 14, nullptr, text), 0);
  EXPECT_EQ(std::u16string(text), u"BRV1400.QZC");
  PapersSupported papers{};
  EXPECT_EQ(VPGetCapabilities(caps, 1, nullptr, &papers), 0);
  EXPECT_EQ(papers.words[0], 0xFFFFC001u);
  EXPECT_EQ(VPCapFreePtr(caps), 0);
}

// Here port and printer name are kept as the caller gave them, so GetPrinterName answers Office.
// The model name is still available, through query 2.
TEST_F(InstalledPrinter, QueriesThroughNames) {
  VPCapabilities* caps = nullptr;
  ASSERT_EQ(VPCapGetPtr(&caps, u"LPT2:", u"Office"), 0);
  WCHAR text[260];
  caps->GetPrinterName(text);
  EXPECT_EQ(std::u16string(text), u"Office");  // the name given
  caps->GetPortName(text);
  EXPECT_EQ(std::u16string(text), u"LPT2:");
  VPGetCapabilities(caps, 2, nullptr, text);
  EXPECT_EQ(std::u16string(text), u"Brevant 1400C");
  VPCapFreePtr(caps);
}

TEST_F(InstalledPrinter, ConstructionFailuresAreReturnedAndLogged) {
  // A model without a file entry, one whose entry names no file, and one
  // whose file is damaged.
  printers::AddInitialised(u"Unnamed", u"Brevant 990");
  printers::AddInitialised(u"Missing", u"Brevant 2000");
  printers::StoreEntry(u"Brevant 2000", u"1QZCFileName", u"BRV2000.QZC");
  printers::AddInitialised(u"Damaged", u"Brevant 3000");
  auto records = Records(ModelFile());
  Bytes& main = RecordOf(records, kCapMainRecord);
  // Flipping one bit of the guard damages the record but not the file's structure, so InstallModel
  // still accepts it and the fault shows only when the capabilities are opened.
  main[capfmt::kGuard1] ^= 1;
  // Thirteen bytes are the twelve characters of the name and its terminating null.
  std::memcpy(&main[capfmt::kModelName], "Brevant 3000", 13);
  std::string error;
  ASSERT_TRUE(capdb::InstallModel(Image(records), "BRV3000.QZC", error)) << error;

  struct Case {
    const char16_t* printer;
    long code;
  } cases[] = {{u"Unnamed", -804}, {u"Missing", -11}, {u"Damaged", -805}};
  // Each printer is tried by names and by identity, and both ways must return and log the same
  // code.
  for (const Case& c : cases) {
    // A made-up address that is never followed. Finding it unchanged shows that a failed call does
    // not write the caller's pointer, not even with null.
    VPCapabilities* const untouched = reinterpret_cast<VPCapabilities*>(0x1234);
    VPCapabilities* caps = untouched;
    ForgetFailures();
    // All three printer names are seven characters long, which is why the narrow copy for the
    // message ends at printer + 7.
    EXPECT_EQ(VPCapGetPtr(&caps, u"LPT1:", c.printer), c.code) << std::string(c.printer, c.printer + 7);
    EXPECT_EQ(caps, untouched);
    EXPECT_TRUE(LoggedByCapabilities(c.code));

    PerPrinterErr e = PerPrinterOK;
    PerPrinter identity(&e, u"LPT1:", c.printer);
    // Cleared only after the identity has been built, so the record checked below can come from
    // VPCapGetPtr2 alone.
    ForgetFailures();
    EXPECT_EQ(VPCapGetPtr2(&caps, &identity), c.code);
    EXPECT_EQ(caps, untouched);
    EXPECT_TRUE(LoggedByCapabilities(c.code));
  }
  // A printer the spooler does not know has no file either.
  VPCapabilities* caps = nullptr;
  EXPECT_EQ(VPCapGetPtr(&caps, u"LPT1:", u"Nowhere"), -804);
  // A null identity is answered with the same code as a printer without a model file, and caps
  // stays null.
  EXPECT_EQ(VPCapGetPtr2(&caps, nullptr), -804);
  EXPECT_EQ(caps, nullptr);
}

// The record is cleared before each call, because several of them fail with the same -801 and an
// older entry would hide a missing one.
TEST_F(InstalledPrinter, QueryFailuresAreLogged) {
  VPCapabilities* caps = nullptr;
  ASSERT_EQ(VPCapGetPtr(&caps, u"LPT2:", u"Office"), 0);
  uint8_t out[32] = {};
  EventInfo event;
  ULONG bits[2];
  PapersSupported empty{}, twoPapers{};
  // Bits 31 and 30 are both set, and two papers cannot be turned into one index.
  twoPapers.words[0] = 0xC0000000u;
  PAPERFORMAT format;
  unsigned short code = 0;
  ForgetFailures();
  EXPECT_EQ(VPGetCapabilities(caps, 20, nullptr, out), -800);
  EXPECT_TRUE(LoggedByCapabilities(-800));
  ForgetFailures();
  EXPECT_EQ(caps->GetEventInfo(55, &event), -803);
  EXPECT_TRUE(LoggedByCapabilities(-803));
  ForgetFailures();
  EXPECT_EQ(PaperSizeIndextoBitfield(8, bits), -801);
  EXPECT_TRUE(LoggedByCapabilities(-801));
  ForgetFailures();
  EXPECT_EQ(PaperSizeBitfieldtoIndex(&code, twoPapers), -801);
  EXPECT_TRUE(LoggedByCapabilities(-801));
  ForgetFailures();
  EXPECT_EQ(caps->GetPaperFormat(&format, 0, 5, 300, 300, 1, 0, 0), -801);
  EXPECT_TRUE(LoggedByCapabilities(-801));
  // An empty bit field is no paper: refused without a record.
  ForgetFailures();
  EXPECT_EQ(PaperSizeBitfieldtoIndex(&code, empty), -801);
  // The 1 is what ForgetFailures wrote, so the -801 was returned without being logged, unlike the
  // same code for two papers above.
  EXPECT_EQ(Recorded(u"0ErrorGlobalReturn"), u"1");
  VPCapFreePtr(caps);
}

}  // namespace

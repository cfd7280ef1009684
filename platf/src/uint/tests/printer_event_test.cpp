// Printer initialisation: the printer data it writes, with their types and
// sizes, and the repair of the printer's stored DEVMODE.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nt/registry.h>
#include <nt/spooler.h>

#include "ntdevmode.h"
#include "printer_event.h"
#include "ui_printer.h"

namespace {

using printers::W;

// A printer data value as read back. The flag tells a value that could not be read from one with
// unexpected contents.
struct Value {
  DWORD type = 0;
  std::vector<unsigned char> bytes;
  bool present = false;
  // Takes the bytes as they are, two to a character, so a terminator that was stored stays in the
  // text and one that was not stored is not added.
  std::u16string Text() const {
    return std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
  }
};

Value Read(const char16_t* printer, const char16_t* name) {
  HANDLE h = printers::Open(printer);
  Value v;
  DWORD needed = 0;
  // The first call passes no buffer and only asks for the size. If that stays 0 the value counts
  // as absent, and the handle is still closed below.
  GetPrinterDataW(h, W(name), &v.type, nullptr, 0, &needed);
  if (needed > 0) {
    v.bytes.resize(needed);
    v.present = GetPrinterDataW(h, W(name), &v.type, v.bytes.data(), needed, &needed) == ERROR_SUCCESS;
  }
  ClosePrinter(h);
  return v;
}

void AddDriverNamed(const char16_t* name) {
  DRIVER_INFO_3W d{};
  d.cVersion = 2;
  d.pName = W(name);
  d.pDriverPath = W(u"ddipers.DLL");
  // QZCFileName is not taken from here: the driver with the long name below gets the same data
  // file, yet no file name is written for it.
  d.pDataFile = W(u"brv1400.qzc");
  d.pConfigFile = W(u"brvnoui.DLL");  // the test sends the events itself
  // ASSERT_TRUE returns from the function it stands in, without a value, which is why this helper
  // and the next return void.
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d))) << GetLastError();
}

void AddPrinterOf(const char16_t* printer, const char16_t* driver, DEVMODEW* dm = nullptr) {
  PRINTER_INFO_2W p{};
  p.pPrinterName = W(printer);
  p.pPortName = W(u"LPT1:");
  p.pDriverName = W(driver);
  p.pPrintProcessor = W(u"BrvPrint");
  // Null by default, which adds the printer without a DEVMODE of the test's own.
  p.pDevMode = dm;
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
  ASSERT_NE(h, nullptr) << GetLastError();
  ClosePrinter(h);
}

BOOL Initialise(const char16_t* printer) {
  return DrvPrinterEvent(W(printer), PRINTER_EVENT_INITIALIZE, 0, 0);
}

// Gives an all-zero record when the printer has no DEVMODE, so its copies are 0 and not the
// default's 1.
NTDEVMODE StoredDevMode(const char16_t* printer) {
  HANDLE h = printers::Open(printer);
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<unsigned char> info(needed);
  // An EXPECT, because the fatal form cannot be used in a function that returns a value.
  EXPECT_TRUE(GetPrinterW(h, 2, info.data(), needed, &needed));
  ClosePrinter(h);
  NTDEVMODE dm{};
  const auto* p2 = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
  // The DEVMODE lies inside the info buffer, so it is copied out before that is freed. The length
  // is the smaller of the record and what the stored DEVMODE says of itself; the rest stays zero.
  if (p2->pDevMode) std::memcpy(&dm, p2->pDevMode, std::min<size_t>(sizeof dm, p2->pDevMode->dmSize + p2->pDevMode->dmDriverExtra));
  return dm;
}

struct PrinterEvent : uitest::ModelPrinter {
  void SetUp() override {
    uitest::ModelPrinter::SetUp();
    // The driver comes first, since a printer can only be added for a driver that is already
    // installed.
    AddDriverNamed(uitest::kModel);
    AddPrinterOf(u"Desk", uitest::kModel);
  }
};

TEST_F(PrinterEvent, InitialiseWritesTheDataWithTheirTypesAndSizes) {
  ASSERT_TRUE(Initialise(u"Desk"));
  // Sizes are in bytes, two to a character. Only the driver name is stored with its terminator:
  // (11 + 1) * 2 = 24. The others go without: 24 characters of time make 48, the 13 of the model
  // name 26, and the 11 of the file name 22.
  struct Case {
    const char16_t* name;
    DWORD type;
    size_t size;
  } cases[] = {
      {u"SPLUserModePrinterDriver", REG_SZ, 24}, {u"Install Time", REG_SZ, 48},
      {u"Printer Model Name", REG_SZ, 26},       {u"QZCFileName", REG_SZ, 22},
      {u"MetricSystem", REG_BINARY, 4},
  };
  for (const Case& c : cases) {
    const Value v = Read(u"Desk", c.name);
    ASSERT_TRUE(v.present) << std::string(c.name, c.name + 5);
    EXPECT_EQ(v.type, c.type);
    EXPECT_EQ(v.bytes.size(), c.size);
  }
  // The length of 12 takes in the terminator that is stored with this value.
  EXPECT_EQ(Read(u"Desk", u"SPLUserModePrinterDriver").Text(), std::u16string(u"ddipers.DLL", 12));
  EXPECT_EQ(Read(u"Desk", u"Printer Model Name").Text(), uitest::kModel);
  EXPECT_EQ(Read(u"Desk", u"QZCFileName").Text(), u"BRV1400.QZC");
  // The time itself changes from run to run, so only its form is checked: in "Wed Jan  2 02:03:55
  // 1980" position 3 is a space and position 13 the first colon. The newline that InstallTimeText
  // adds must be gone.
  const std::u16string installed = Read(u"Desk", u"Install Time").Text();
  EXPECT_EQ(installed[3], u' ');
  EXPECT_EQ(installed[13], u':');
  EXPECT_NE(installed.back(), u'\n');
  EXPECT_EQ(Read(u"Desk", u"MetricSystem").bytes, (std::vector<unsigned char>{0, 0, 0, 0}));

  // The flag follows the machine's country and is written on each initialise, so the same printer
  // changes from 0 to 1. It is stored as four bytes with the lowest first.
  ASSERT_TRUE(plat::machine::Set("Country", "49"));
  ASSERT_TRUE(Initialise(u"Desk"));
  EXPECT_EQ(Read(u"Desk", u"MetricSystem").bytes, (std::vector<unsigned char>{1, 0, 0, 0}));
}

TEST_F(PrinterEvent, OtherEventsWriteNothing) {
  // These events are answered with TRUE although nothing is done. PRINTER_EVENT_INITIALIZE, which
  // is 3, is left out of the list.
  for (INT event : {0, 1, 2, 4, 5, -3}) {
    EXPECT_TRUE(DrvPrinterEvent(W(u"Desk"), event, 0, 0)) << event;
    EXPECT_FALSE(Read(u"Desk", u"SPLUserModePrinterDriver").present);
  }
  EXPECT_FALSE(Initialise(u"No such printer"));
}

// A second initialise rewrites the driver, the time and the metric flag and
// keeps the names already there; with the model name present, the file name
// comes from that model's store section.
TEST_F(PrinterEvent, ASecondInitialiseKeepsTheNamesThere) {
  printers::SetData(u"Desk", u"Printer Model Name", u"Brevant 1400C");
  ASSERT_TRUE(Initialise(u"Desk"));
  EXPECT_EQ(Read(u"Desk", u"QZCFileName").Text(), u"BRV1400.QZC");

  // All four values are made different from what an initialise writes, so the sizes below tell the
  // rewritten ones from those kept: "x" becomes 48 bytes again and "other.DLL" 24.
  printers::SetData(u"Desk", u"Printer Model Name", u"Kept model");
  printers::SetData(u"Desk", u"QZCFileName", u"KEPT.QZC");
  printers::SetData(u"Desk", u"Install Time", u"x");
  printers::SetData(u"Desk", u"SPLUserModePrinterDriver", u"other.DLL");
  ASSERT_TRUE(Initialise(u"Desk"));
  EXPECT_EQ(Read(u"Desk", u"Printer Model Name").Text(), u"Kept model");
  EXPECT_EQ(Read(u"Desk", u"QZCFileName").Text(), u"KEPT.QZC");
  EXPECT_EQ(Read(u"Desk", u"Install Time").bytes.size(), 48u);
  EXPECT_EQ(Read(u"Desk", u"SPLUserModePrinterDriver").bytes.size(), 24u);
}

TEST_F(PrinterEvent, ALongDriverNameIsCutToSixtyThreeCharacters) {
  const std::u16string driver(70, u'D');
  AddDriverNamed(driver.c_str());
  AddPrinterOf(u"Long", driver.c_str());
  ASSERT_TRUE(Initialise(u"Long"));
  const Value v = Read(u"Long", u"Printer Model Name");
  // 63 characters at two bytes each, stored without a terminator.
  EXPECT_EQ(v.bytes.size(), 126u);
  EXPECT_EQ(v.Text(), driver.substr(0, 63));
  // No store section of that model: no file name is written.
  EXPECT_FALSE(Read(u"Long", u"QZCFileName").present);
}

TEST_F(PrinterEvent, AnInvalidStoredDevModeBecomesTheDefault) {
  NTDEVMODE bad = uitest::ModelPrinter::Default();
  // Seven copies mark the record: the default has 1, so the number shows whether the stored
  // DEVMODE was kept or replaced.
  bad.dmPublic.dmCopies = 7;
  // Clearing the tail signature is enough to make the record invalid, even though the rest of it
  // is still good.
  bad.dmTailSignature = 0;
  NTDEVMODE good = uitest::ModelPrinter::Default();
  good.dmPublic.dmCopies = 7;
  AddPrinterOf(u"Bad", uitest::kModel, &bad.dmPublic);
  AddPrinterOf(u"Good", uitest::kModel, &good.dmPublic);
  AddPrinterOf(u"None", uitest::kModel);
  for (const char16_t* p : {u"Bad", u"None"}) {
    ASSERT_TRUE(Initialise(p));
    const NTDEVMODE dm = StoredDevMode(p);
    EXPECT_TRUE(ValidDevMode(&dm));
    EXPECT_EQ(dm.dmPublic.dmCopies, 1);
  }
  ASSERT_TRUE(Initialise(u"Good"));
  const NTDEVMODE dm = StoredDevMode(u"Good");
  // A valid record must come through untouched, so every byte is compared and not only the copies.
  EXPECT_EQ(std::memcmp(&dm, &good, sizeof dm), 0);
  EXPECT_EQ(CheckDevMode(W(u"No such printer")), 0);
}

// SYSTEMTIME has the day of the week between month and day, so {1980, 1, 3, 2, ...} is Wednesday,
// 2 January. A day below 10 is padded with a space, while hours, minutes and seconds are padded
// with zeros.
TEST(InstallTime, TheStandardTwentyFourCharactersAndANewline) {
  struct Case {
    SYSTEMTIME time;
    const char16_t* text;
  } cases[] = {
      {{1980, 1, 3, 2, 2, 3, 55, 0}, u"Wed Jan  2 02:03:55 1980\n"},
      {{2026, 12, 6, 19, 13, 5, 0, 0}, u"Sat Dec 19 13:05:00 2026\n"},
      {{1000, 6, 0, 30, 0, 0, 9, 0}, u"Sun Jun 30 00:00:09 1000\n"},
      {{9999, 12, 5, 31, 23, 59, 59, 0}, u"Fri Dec 31 23:59:59 9999\n"},
  };
  for (const Case& c : cases) {
    WCHAR text[kInstallTimeSize];
    // Filled with non-zero bytes, so the text ends in the right place only if the function writes
    // the terminator itself.
    std::memset(text, 0xFF, sizeof text);
    InstallTimeText(c.time, text, kInstallTimeSize);
    EXPECT_EQ(std::u16string(text), c.text);
  }
}

}  // namespace

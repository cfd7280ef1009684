// Document properties, the DEVMODE events of a device context, conversion
// and the job check, for a printer of the first model.
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <crossinstancestore.h>
#include <plat/root.h>
#include <nt/dialog.h>
#include <nt/memory.h>
#include <nt/spooler.h>

#include "document_event.h"
#include "document_properties.h"
#include "perprinter.h"
#include "ui_printer.h"

namespace {

using printers::W;
using uitest::kPrinter;

// Compares the raw bytes of the whole record, including what follows the end of a name, so equal
// settings alone are not enough.
bool Same(const NTDEVMODE& a, const NTDEVMODE& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// An application's record of this driver asking for landscape.
NTDEVMODE Landscape() {
  NTDEVMODE dm;
  // The device name differs from the printer's on purpose: a merge has to keep the printer's name
  // and must not take over this one.
  SetDefaultDevMode(&dm, u"Application", 0);
  // dmFields names orientation alone, so that is the one public setting the merge is asked to take
  // from this record.
  dm.dmPublic.dmFields = DM_ORIENTATION;
  dm.dmPublic.dmOrientation = 2;
  return dm;
}

// Opens the printer for each test and fills the output with 0x5A, so that both a missing write and
// an unwanted one can be seen.
struct Documents : uitest::ModelPrinter {
  void SetUp() override {
    uitest::ModelPrinter::SetUp();
    printer = printers::Open(kPrinter);
    ASSERT_NE(printer, nullptr);
    std::memset(&out, 0x5A, sizeof out);
  }
  void TearDown() override { ClosePrinter(printer); }

  // Calls the entry with the shared output unless another is given. The output is thus never null
  // here; tests that need a null one call the entry directly.
  LONG Properties(DWORD mode, NTDEVMODE* in = nullptr, NTDEVMODE* to = nullptr) {
    return DrvDocumentProperties(nullptr, printer, W(kPrinter), to ? &to->dmPublic : &out.dmPublic,
                                 in ? &in->dmPublic : nullptr, mode);
  }

  // The stored record as the identity gives it (the default while none is stored).
  NTDEVMODE Stored() {
    // Reads through a PerPrinter of its own, so the expected record does not depend on what the
    // entry under test returned.
    PerPrinterErr e = PerPrinterOK;
    PerPrinter p(&e, u"", kPrinter);
    NTDEVMODE dm;
    unsigned short length = 0;
    EXPECT_EQ(p.GetBytes(PerPrinterDevMode, &dm, sizeof dm, &length), PerPrinterOK);
    return dm;
  }

  HANDLE printer = nullptr;
  NTDEVMODE out;
};

TEST_F(Documents, SizeQueriesTouchNothing) {
  const NTDEVMODE before = out;
  // Mode 0 asks for the size even though an output is given, and a null output asks for it even
  // with DM_OUT_BUFFER set. Either way the answer is 1312, the 220 public bytes plus 1092 private
  // ones.
  EXPECT_EQ(Properties(0), 1312);
  EXPECT_EQ(DrvDocumentProperties(nullptr, printer, W(kPrinter), nullptr, nullptr, DM_OUT_BUFFER), 1312);
  EXPECT_EQ(DrvAdvancedDocumentProperties(nullptr, printer, W(kPrinter), nullptr, nullptr), 1312);
  EXPECT_TRUE(Same(out, before));
  // Mode is the one member set, so the output pointer is null and this is a size query too; the
  // size is returned and also stored in cbOut.
  DOCUMENTPROPERTYHEADER header{};
  header.fMode = DM_OUT_BUFFER;
  EXPECT_EQ(SimpleDocumentProperties(&header), 1312);
  EXPECT_EQ(header.cbOut, 1312u);
}

TEST_F(Documents, TheOutputGetsTheStoredOrTheMergedRecord) {
  EXPECT_EQ(Properties(DM_OUT_BUFFER), IDOK);
  EXPECT_TRUE(Same(out, Stored()));

  NTDEVMODE in = Landscape();
  EXPECT_EQ(Properties(DM_IN_BUFFER | DM_OUT_BUFFER, &in), IDOK);
  EXPECT_TRUE(ValidDevMode(&out));
  EXPECT_EQ(out.dmPublic.dmOrientation, 2);
  // The orientation came from the input, but the name must still be the stored record's and not
  // "Application".
  EXPECT_EQ(std::u16string(out.dmPublic.dmDeviceName), std::u16string(Stored().dmPublic.dmDeviceName));

  // An input without DM_IN_BUFFER is not read; without DM_OUT_BUFFER the
  // merge is still copied out.
  std::memset(&out, 0x5A, sizeof out);
  EXPECT_EQ(Properties(DM_IN_BUFFER, &in), IDOK);
  EXPECT_EQ(out.dmPublic.dmOrientation, 2);
  // The same landscape input is passed without DM_IN_BUFFER, so the stored portrait record comes
  // out.
  EXPECT_EQ(Properties(DM_OUT_BUFFER, &in), IDOK);
  EXPECT_EQ(out.dmPublic.dmOrientation, 1);
}

TEST_F(Documents, WithoutTheSheetsThePromptFails) {
  // A machine whose module folder holds no common property sheet library.
  const std::string modules = plat::root::Path() + "/no-modules";
  // The new folder is empty, and pointing ModuleDir at it makes the load of the sheet library
  // fail.
  ASSERT_EQ(::mkdir(modules.c_str(), 0755), 0);
  ASSERT_TRUE(plat::machine::Set("ModuleDir", modules));
  const NTDEVMODE before = out;
  // The two entries report the same failure differently: document properties with -1, the advanced
  // call with 0. Neither may have written to the output by then.
  EXPECT_EQ(Properties(DM_PROMPT | DM_OUT_BUFFER), -1);
  EXPECT_EQ(DrvAdvancedDocumentProperties(nullptr, printer, W(kPrinter), &out.dmPublic, nullptr), 0);
  EXPECT_TRUE(Same(out, before));
}

TEST_F(Documents, ConversionToTheDriverDefault) {
  // The size goes in as the room in the buffer and comes back as the bytes of the converted
  // record.
  LONG size = sizeof out;
  EXPECT_TRUE(DrvConvertDevMode(W(kPrinter), nullptr, &out.dmPublic, &size, CDM_DRIVER_DEFAULT));
  EXPECT_EQ(size, 1312);
  NTDEVMODE expected;
  SetDefaultDevMode(&expected, kPrinter, 0);
  EXPECT_TRUE(Same(out, expected));
  // A printer that cannot be opened fails, whatever the conversion does.
  size = sizeof out;
  EXPECT_FALSE(DrvConvertDevMode(W(u"No such printer"), nullptr, &out.dmPublic, &size, CDM_DRIVER_DEFAULT));
}

TEST_F(Documents, TheJobCheckAndThePrinterEntries) {
  NTDEVMODE valid = Stored(), invalid = Stored();
  // One wrong signature is enough to make the record invalid; here it is the head, with the tail
  // left intact.
  invalid.dmHeadSignature = 0;
  DEVQUERYPRINT_INFO info{};
  info.cbSize = sizeof info;
  info.hPrinter = printer;
  // No info at all lets the job pass, whereas an info without a record, checked last, refuses it.
  EXPECT_TRUE(DevQueryPrintEx(nullptr));
  info.pDevMode = &valid.dmPublic;
  EXPECT_TRUE(DevQueryPrintEx(&info));
  info.pDevMode = &invalid.dmPublic;
  EXPECT_FALSE(DevQueryPrintEx(&info));
  info.pDevMode = nullptr;
  EXPECT_FALSE(DevQueryPrintEx(&info));

  // The argument carries nothing but the printer name pointer, so the entry must not read beyond
  // that first member.
  struct {
    LPWSTR name;
  } upgrade{W(kPrinter)}, missing{W(u"No such printer")};
  EXPECT_TRUE(DrvUpgradePrinter(1, reinterpret_cast<LPBYTE>(&upgrade)));
  // Level 1 is the accepted level; another level is refused even with a good record, as are a null
  // record and an unknown printer.
  EXPECT_FALSE(DrvUpgradePrinter(2, reinterpret_cast<LPBYTE>(&upgrade)));
  EXPECT_FALSE(DrvUpgradePrinter(1, nullptr));
  EXPECT_FALSE(DrvUpgradePrinter(1, reinterpret_cast<LPBYTE>(&missing)));
  EXPECT_TRUE(PrinterProperties(nullptr, printer));
}

// The pre-events hand out a merged record of the local heap, the
// post-events free it (the sanitizers see a leak or a double free).
TEST_F(Documents, CreateAndResetHandOutAMergedRecord) {
  NTDEVMODE app = Landscape();
  DOCEVENT_CREATEDCPRE create{W(u"winspool"), W(kPrinter), &app.dmPublic, FALSE};
  NTDEVMODE* merged = nullptr;
  // The output buffer receives a pointer to the record, not the record itself, hence the size of a
  // pointer.
  ASSERT_EQ(DrvDocumentEvent(printer, nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof create, &create, sizeof merged,
                             &merged),
            DOCUMENTEVENT_SUCCESS);
  ASSERT_NE(merged, nullptr);
  EXPECT_TRUE(ValidDevMode(merged));
  EXPECT_EQ(merged->dmPublic.dmOrientation, 2);
  // Beyond the merge, the record carries the computed page fields and the user mode text setting
  // from the store.
  EXPECT_GT(merged->dmPaperWidthPx, 0);
  EXPECT_EQ(merged->dmUserModeText, 1u);
  // The post-event takes the address of the same pointer as its input and frees the record, so
  // merged must not be read after this call.
  EXPECT_EQ(DrvDocumentEvent(printer, nullptr, DOCUMENTEVENT_CREATEDCPOST, sizeof merged, &merged, 0, nullptr),
            DOCUMENTEVENT_SUCCESS);

  // Reset: the input points to the application's record pointer; none
  // means nothing to merge.
  DEVMODEW* none = nullptr;
  // The input is one level deeper than at creation: a pointer to the record pointer. The second
  // round passes a valid address that holds null.
  for (DEVMODEW* given : {&app.dmPublic, none}) {
    merged = nullptr;
    ASSERT_EQ(DrvDocumentEvent(printer, nullptr, DOCUMENTEVENT_RESETDCPRE, sizeof given, &given, sizeof merged,
                               &merged),
              DOCUMENTEVENT_SUCCESS);
    ASSERT_NE(merged, nullptr);
    // With nothing to merge, the orientation is that of the stored record, 1.
    EXPECT_EQ(merged->dmPublic.dmOrientation, given ? 2 : 1);
    EXPECT_EQ(DrvDocumentEvent(printer, nullptr, DOCUMENTEVENT_RESETDCPOST, sizeof merged, &merged, 0, nullptr),
              DOCUMENTEVENT_SUCCESS);
  }
  // A creation without an application record is no error either: it still hands out a valid
  // record, which has to be freed like the others.
  create.pdm = nullptr;
  merged = nullptr;
  ASSERT_EQ(DrvDocumentEvent(printer, nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof create, &create, sizeof merged,
                             &merged),
            DOCUMENTEVENT_SUCCESS);
  EXPECT_TRUE(ValidDevMode(merged));
  EXPECT_EQ(DrvDocumentEvent(printer, nullptr, DOCUMENTEVENT_CREATEDCPOST, sizeof merged, &merged, 0, nullptr),
            DOCUMENTEVENT_SUCCESS);
}

TEST_F(Documents, EventsThatCannotHandOutFail) {
  NTDEVMODE app = Landscape();
  DOCEVENT_CREATEDCPRE create{W(u"winspool"), W(kPrinter), &app.dmPublic, FALSE};
  NTDEVMODE* merged = nullptr;
  // In turn: no input for creation, no input for reset, no place for the result, and an output of
  // 2 bytes that cannot hold a pointer.
  struct Case {
    int event;
    PVOID in;
    ULONG outSize;
    PVOID out;
  } cases[] = {
      {DOCUMENTEVENT_CREATEDCPRE, nullptr, sizeof merged, &merged},
      {DOCUMENTEVENT_RESETDCPRE, nullptr, sizeof merged, &merged},
      {DOCUMENTEVENT_CREATEDCPRE, &create, sizeof merged, nullptr},
      {DOCUMENTEVENT_CREATEDCPRE, &create, 2, &merged},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DrvDocumentEvent(printer, nullptr, c.event, 0, c.in, c.outSize, c.out), DOCUMENTEVENT_FAILURE);
    // After a failure the caller's pointer is still null, so there is nothing to free and no
    // post-event is due.
    EXPECT_EQ(merged, nullptr);
  }
  // Input and output are usable here; the handle is what does not belong to an open printer.
  EXPECT_EQ(DrvDocumentEvent(reinterpret_cast<HANDLE>(uintptr_t(0x7777)), nullptr, DOCUMENTEVENT_CREATEDCPRE, 0,
                             &create, sizeof merged, &merged),
            DOCUMENTEVENT_FAILURE);
  // Other events, and post-events without a record, succeed doing nothing.
  for (int event : {DOCUMENTEVENT_STARTDOC, DOCUMENTEVENT_ENDDOC, DOCUMENTEVENT_DELETEDC, 0, 99})
    EXPECT_EQ(DrvDocumentEvent(printer, nullptr, event, 0, nullptr, 0, nullptr), DOCUMENTEVENT_SUCCESS);
  EXPECT_EQ(DrvDocumentEvent(printer, nullptr, DOCUMENTEVENT_CREATEDCPOST, 0, nullptr, 0, nullptr),
            DOCUMENTEVENT_SUCCESS);
  // merged is still null at this point, so this is a valid address holding no record, as opposed
  // to the null input just before.
  EXPECT_EQ(DrvDocumentEvent(printer, nullptr, DOCUMENTEVENT_CREATEDCPOST, 0, &merged, 0, nullptr),
            DOCUMENTEVENT_SUCCESS);
}

// Reads the whole debug log below the test root; a log that does not exist yet gives an empty
// list.
std::vector<std::string> DebugLines() {
  std::ifstream f(plat::root::Path() + "/log/debug.log");
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  return lines;
}

TEST_F(Documents, EachEntryWritesItsTraceLine) {
  // Setting up the printer may already have logged lines, so the comparison starts after those
  // present now.
  const size_t before = DebugLines().size();
  Properties(0);
  Properties(DM_OUT_BUFFER);
  DrvAdvancedDocumentProperties(nullptr, printer, W(kPrinter), nullptr, nullptr);
  PrinterProperties(nullptr, printer);
  // The level is wrong and the record null, so the call is refused, yet its trace line is still
  // expected.
  DrvUpgradePrinter(2, nullptr);
  const std::vector<std::string> lines = DebugLines();
  // Guards the iterator arithmetic below: with fewer lines than before, begin + before would lie
  // past the end.
  ASSERT_GE(lines.size(), before);
  // Five calls must give exactly these five lines in call order, so an added trace line in one of
  // the entries fails the test too.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + long(before), lines.end()),
            (std::vector<std::string>{"Entering SimpleDocumentProperties", "inside DDPS setting default DM",
                                      "Inside DrvAdvanceDocumentProperties", "inside of PrinterProperties",
                                      "inside of DrvUpgradePrinter"}));
}

struct PageFields : Documents {
  // Takes the record by value, so the caller's copy stays as it was and can serve for several
  // calculations.
  NTDEVMODE Fields(NTDEVMODE dm) {
    PerPrinterErr e = PerPrinterOK;
    PerPrinter p(&e, u"", kPrinter);
    EXPECT_EQ(SetPrivateDMPageFields(&dm, p), 0);
    return dm;
  }
  // Compares the eight computed members alone. The records compared this way differ in paper code,
  // banner flag or resolution, so a comparison of all bytes would fail.
  static bool SamePageFields(const NTDEVMODE& a, const NTDEVMODE& b) {
    return a.dmPrintableWidthMM == b.dmPrintableWidthMM && a.dmPrintableHeightMM == b.dmPrintableHeightMM &&
           a.dmPrintableWidth == b.dmPrintableWidth && a.dmPrintableHeight == b.dmPrintableHeight &&
           a.dmLeftMargin == b.dmLeftMargin && a.dmTopMargin == b.dmTopMargin &&
           a.dmPaperWidthPx == b.dmPaperWidthPx && a.dmPaperHeightPx == b.dmPaperHeightPx;
  }
};

TEST_F(PageFields, LetterAtThreeHundredDpi) {
  NTDEVMODE dm = Stored();
  dm.dmPublic.dmPrintQuality = 300;
  dm.dmPublic.dmYResolution = 300;
  const NTDEVMODE f = Fields(dm);
  // 8.5 in * 300 = 2550 and 11 in * 300 = 3300 pixels.
  EXPECT_EQ(f.dmPaperWidthPx, 2550);
  EXPECT_EQ(f.dmPaperHeightPx, 3300);
  // The MM members hold whole millimetres: pixels * 25.4 / 300, written in integers as * 254 /
  // 3000. A width of 2400 pixels, for example, gives 203.
  EXPECT_EQ(f.dmPrintableWidthMM, f.dmPrintableWidth * 254 / 3000);
  EXPECT_EQ(f.dmPrintableHeightMM, f.dmPrintableHeight * 254 / 3000);
  EXPECT_GT(f.dmLeftMargin, 0);
}

TEST_F(PageFields, BannerLetterAndA4AreComputedAsTheBannerForms) {
  struct Case {
    SHORT paper, banner;
  } cases[] = {{1, 270}, {9, 271}};
  for (const Case& c : cases) {
    // Three ways to ask: a cut-sheet code with the banner flag, the banner code itself, and below
    // them the cut-sheet code with the flag as stored.
    NTDEVMODE asked = Stored(), form = Stored();
    asked.dmPublic.dmPaperSize = c.paper;
    asked.dmBanner = 1;
    form.dmPublic.dmPaperSize = c.banner;
    NTDEVMODE cut = Stored();
    cut.dmPublic.dmPaperSize = c.paper;
    const NTDEVMODE a = Fields(asked), f = Fields(form), plain = Fields(cut);
    // The banner code serves the calculation alone; the record must keep the paper code it came
    // with.
    EXPECT_EQ(a.dmPublic.dmPaperSize, c.paper);
    EXPECT_TRUE(SamePageFields(a, f)) << c.paper;
    EXPECT_FALSE(SamePageFields(a, plain)) << c.paper;  // banner paper has no top and bottom margins
  }
}

TEST_F(PageFields, ResolutionsThatAreNotPositiveCountAsThreeHundred) {
  NTDEVMODE dm = Stored();
  dm.dmPublic.dmPrintQuality = 300;
  dm.dmPublic.dmYResolution = 300;
  const NTDEVMODE expected = Fields(dm);
  for (SHORT dpi : {0, -600}) {
    dm.dmPublic.dmPrintQuality = dpi;
    dm.dmPublic.dmYResolution = dpi;
    const NTDEVMODE f = Fields(dm);
    EXPECT_TRUE(SamePageFields(f, expected)) << dpi;
    // The 300 dpi stand in for the calculation alone, and the record keeps its own 0 or -600.
    EXPECT_EQ(f.dmPublic.dmPrintQuality, dpi);
  }
}

TEST_F(PageFields, UserModeTextFromTheStore) {
  NTDEVMODE dm = Stored();
  // 9 is neither of the values expected below, so a result of 1 proves that the member was
  // overwritten.
  dm.dmUserModeText = 9;
  EXPECT_EQ(SetPrivateDMHackerFields(&dm), 0);
  EXPECT_EQ(dm.dmUserModeText, 1u);
  // The store changes between the two calls, and the second must see it: the value is read anew
  // and not kept from the first.
  captest::StoreWord(u"UserModeText", 0);
  EXPECT_EQ(SetPrivateDMHackerFields(&dm), 0);
  EXPECT_EQ(dm.dmUserModeText, 0u);
}

}  // namespace

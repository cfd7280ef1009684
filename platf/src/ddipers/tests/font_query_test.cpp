// The font query: the printer's faces, listed once per job, compared
// without regard to case and over at most 32 characters.
#include <gtest/gtest.h>

#include <nt/gdi.h>
#include <nt/memory.h>
#include <nt/spooler.h>
#include <nt/strings.h>

#include "ddi_text.h"
#include "driver_fixture.h"

namespace {

using ddi_test::DriverRecords;

WCHAR* W(const char16_t* s) { return const_cast<WCHAR*>(s); }

// Sets up the spooler as the query needs it: a driver and a printer under the name that the device
// context carries. The spooler's handle is closed at once, since the query gets only the context.
class FontQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    DRIVER_INFO_3W d{};
    d.cVersion = 2;
    d.pName = W(u"Brevant 990 Series");
    d.pDriverPath = W(u"ddipers.DLL");
    d.pDataFile = W(u"brv990.qzc");
    d.pConfigFile = W(u"brvnoui.DLL");
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d)));
    PRINTER_INFO_2W p{};
    p.pPrinterName = W(u"Brevant 990");
    p.pPortName = W(u"LPT1:");
    p.pDriverName = W(u"Brevant 990 Series");
    p.pPrintProcessor = W(u"BrvPrint");
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
    ASSERT_NE(h, nullptr);
    ClosePrinter(h);
    lstrcpyW(r.dc->printerName, u"Brevant 990");
  }
  void TearDown() override {
    // The list is a GlobalAlloc block that the job record owns, so it is freed here. A test that
    // left no list has nothing to free.
    if (r.jb->faceNames) GlobalFree(r.jb->faceNames);
  }
  DriverRecords r;
};

TEST_F(FontQuery, ListIsBuiltOnceAndAnsweredWithoutRegardToCase) {
  EXPECT_EQ(r.jb->faceNames, nullptr);
  // The build machine installs the DejaVu fonts.
  EXPECT_EQ(HasInstalledFontFace(r.dc.get(), u"dejavu SANS"), 1);
  void* list = r.jb->faceNames;
  ASSERT_NE(list, nullptr);
  EXPECT_GT(static_cast<ENUM_FONTS_DATA_tag*>(list)->count, 0u);
  EXPECT_EQ(ddi::DdiCurrentSeams()->HasFontFace(r.dc.get(), u"DejaVu Sans"), 1);
  EXPECT_EQ(HasInstalledFontFace(r.dc.get(), u"DejaVu Sans Nowhere"), 0);
  // The same pointer after a hit, a hit through the seam and a miss shows that no query built the
  // list again.
  EXPECT_EQ(r.jb->faceNames, list);
}

TEST_F(FontQuery, OnlyThirtyTwoCharactersOfANameCount) {
  // Room for the count (4 bytes) and two slots of 32 characters, 64 bytes each. GPTR zeroes the
  // block, so the second slot ends after its short name.
  auto* list = static_cast<ENUM_FONTS_DATA_tag*>(GlobalAlloc(GPTR, 4 + 2 * 64));
  list->count = 2;
  // A slot filled to its end, without a NUL, is read no further.
  for (int i = 0; i < kFaceNameChars; ++i) list->names[0][i] = u'A' + (i % 26);
  lstrcpyW(list->names[1], u"Short Face");
  r.jb->faceNames = list;
  WCHAR asked[40] = {};
  for (int i = 0; i < 39; ++i) asked[i] = u'a' + (i % 26);
  // The 39 characters asked for agree with the slot in the first 32 apart from case. The other
  // seven have no counterpart and must not turn the answer to no.
  EXPECT_EQ(HasInstalledFontFace(r.dc.get(), asked), 1);
  EXPECT_EQ(HasInstalledFontFace(r.dc.get(), u"short face"), 1);
  // The beginning of a listed name is no match: a name shorter than 32 characters must agree up to
  // its end.
  EXPECT_EQ(HasInstalledFontFace(r.dc.get(), u"Short"), 0);
}

TEST_F(FontQuery, UnknownPrinterLeavesTheJobWithoutListAndEveryAnswerNo) {
  lstrcpyW(r.dc->printerName, u"Nobody's Printer");
  EXPECT_EQ(HasInstalledFontFace(r.dc.get(), u"DejaVu Sans"), 0);
  EXPECT_EQ(r.jb->faceNames, nullptr);
}

}  // namespace

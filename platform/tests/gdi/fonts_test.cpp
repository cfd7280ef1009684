// Printer device contexts and the faces they enumerate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nt/gdi.h>
#include <nt/spooler.h>
#include <plat/text.h>

#include "../spooler/spooler_fixture.h"

using namespace spooltest;

namespace {

// The driver goes in before the printer. The tests then pass the printer's name to CreateDCW.
class Fonts : public ::testing::Test {
 protected:
  void SetUp() override {
    AddDriver();
    ASSERT_EQ(AddPrinter(u"Brevant 990"), 0u);
  }
};

// What one enumeration reported: faces and types run in parallel, one entry per callback, and a
// stopAfter of 0 means no limit.
struct Seen {
  std::vector<std::u16string> faces;
  std::vector<DWORD> types;
  int stopAfter = 0;
};

// The LPARAM carries the Seen to fill. Returning 0 ends the enumeration: with stopAfter 1, the
// first face makes the size 1 and stops it.
int CALLBACK Collect(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM data) {
  auto* seen = reinterpret_cast<Seen*>(data);
  seen->faces.emplace_back(font->lfFaceName);
  seen->types.push_back(type);
  return seen->stopAfter && int(seen->faces.size()) >= seen->stopAfter ? 0 : 1;
}

TEST_F(Fonts, PrinterContextListsEachScalableFaceOnceInNameOrder) {
  HDC dc = CreateDCW(u"winspool", u"Brevant 990", nullptr, nullptr);
  ASSERT_NE(dc, nullptr) << GetLastError();
  Seen seen;
  // EnumFontsW hands back the callback's last result, so 1 means the list ran to its end.
  EXPECT_EQ(EnumFontsW(dc, nullptr, Collect, reinterpret_cast<LPARAM>(&seen)), 1);
  // The build machine installs the DejaVu fonts.
  ASSERT_FALSE(seen.faces.empty());
  bool sans = false;
  for (size_t i = 0; i < seen.faces.size(); ++i) {
    EXPECT_LT(seen.faces[i].size(), size_t(LF_FACESIZE));
    EXPECT_EQ(seen.types[i], DWORD(TRUETYPE_FONTTYPE));
    if (i) {
      // Strictly less, so a repeated face fails here just as a misplaced one does.
      EXPECT_LT(plat::CompareNoCase(seen.faces[i - 1], seen.faces[i]), 0);
    }
    sans = sans || seen.faces[i] == u"DejaVu Sans";
  }
  EXPECT_TRUE(sans);

  // Naming a face lists its styles. The match ignores case, and the entries carry the font's own
  // spelling.
  Seen styles;
  EnumFontsW(dc, u"dejavu sans", Collect, reinterpret_cast<LPARAM>(&styles));
  ASSERT_FALSE(styles.faces.empty());
  for (const auto& face : styles.faces) EXPECT_EQ(face, u"DejaVu Sans");

  Seen first;
  first.stopAfter = 1;
  EXPECT_EQ(EnumFontsW(dc, nullptr, Collect, reinterpret_cast<LPARAM>(&first)), 0);
  EXPECT_EQ(first.faces.size(), 1u);

  Seen none;
  // With no match the callback is not called, and the result is still 1; a deleted context gives 0
  // instead, as the next test shows.
  EXPECT_EQ(EnumFontsW(dc, u"No Such Face", Collect, reinterpret_cast<LPARAM>(&none)), 1);
  EXPECT_TRUE(none.faces.empty());
  EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(Fonts, OnlyPrinterContextsOfKnownPrintersAreMade) {
  EXPECT_EQ(CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(CreateDCW(u"WINSPOOL", u"Nobody's Printer", nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
  HDC dc = CreateDCW(u"WINSPOOL", u"Brevant 990", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_TRUE(DeleteDC(dc));
  // The first delete ends the handle, so a second delete and an enumeration through it both fail.
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  Seen seen;
  EXPECT_EQ(EnumFontsW(dc, nullptr, Collect, reinterpret_cast<LPARAM>(&seen)), 0);
  EXPECT_TRUE(seen.faces.empty());
}

}  // namespace

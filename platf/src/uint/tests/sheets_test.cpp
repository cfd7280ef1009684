// The document and device sheets in a session of the common property sheet
// library, driven as a user would drive them.
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <crossinstancestore.h>
#include <nt/compstui.h>
#include <nt/driverui.h>
#include <nt/spooler.h>
#include <plat/root.h>
#include <plat/ui.h>

#include "document_properties.h"
#include "mfcdll_app.h"
#include "perprinter.h"
#include "property_sheets.h"
#include "sheet_ids.h"
#include "sheet_session.h"
#include "ui_values.h"

namespace {

using namespace uitest;
using printers::W;
namespace id = sheetid;

// Positions for plat::ui::SwitchPage, counted from 0; the sheet opens on the first of them.
constexpr int kSetupPage = 0, kFeaturesPage = 1, kColorPage = 2, kServicesPage = 3;

// Compares every byte, so it also sees a change in a field that no test names.
bool Same(const NTDEVMODE& a, const NTDEVMODE& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

NTDEVMODE Landscape() {
  NTDEVMODE dm = ModelPrinter::Default();
  dm.dmPublic.dmOrientation = 2;
  return dm;
}

// What the printer's identity records for it in the shared settings.
std::u16string SharedEntry(const char16_t* key) {
  // Two lookups: the printer's identity gives the name of its section in the shared settings, and
  // the key is then read from that section.
  PerPrinterErr e = PerPrinterOK;
  PerPrinter p(&e, u"", kPrinter);
  WCHAR section[128] = {};
  p.GetStr(PerPrinterStoreName, section, 128);
  // The section goes by the name with commas in place of backslashes, so \\host\Desk would be
  // looked up as ,,host,Desk.
  for (WCHAR* c = section; *c; ++c)
    if (*c == u'\\') *c = u',';
  CISErr ce = CISErrOK;
  CrossInstanceStore store(&ce, section, CISTypeShared, u"");
  WCHAR value[128] = {};
  // The key is read only if the store opened; a failure of either gives the same marker, so a
  // missing section and a missing key look alike to the tests.
  if (ce != CISErrOK || store.RetrieveStr(key, value, 128) != CISErrOK) return u"(missing)";
  return value;
}

using Sheets = SheetPrinter;

TEST_F(Sheets, OkCopiesTheWorkingDevmodeWithThePagesChanges) {
  NTDEVMODE in = Default();
  Script script({
      [](HWND s) { return plat::ui::SwitchPage(s, kFeaturesPage); },
      [](HWND s) { return plat::ui::Click(Control(s, id::kLandscapeRadio)); },
      [](HWND s) { return Ok(s); },
  });
  EXPECT_EQ(Prompt(DM_PROMPT | DM_COPY, &in), IDOK);
  EXPECT_TRUE(script.finished());
  EXPECT_TRUE(ValidDevMode(&out));
  EXPECT_EQ(out.dmPublic.dmOrientation, 2);
  // The 1312 bytes are the working record: what the pages did not change is the input's.
  NTDEVMODE expected = in;
  // The expected record takes the same way as the sheet's: into the UI records and back. What that
  // conversion changes by itself is then in both, and only the orientation is set by hand.
  expected.dmPublic.dmOrientation = 2;
  SETUPUI setup{};
  PAPERUI paper{};
  COLORUI color{};
  CUSTOMUI custom{};
  NTDMToUIValues(&expected, &setup, &paper, nullptr, &color, &custom, nullptr);
  NTDMFromUIValues(&expected, &setup, &paper, nullptr, &color, &custom, nullptr);
  EXPECT_TRUE(Same(out, expected));
}

TEST_F(Sheets, CancelLeavesTheOutputAlone) {
  NTDEVMODE in = Default();
  // SetUp fills the output with a fixed pattern, so any write to it shows in the comparison.
  const NTDEVMODE before = out;
  Script script({
      [](HWND s) { return plat::ui::SwitchPage(s, kFeaturesPage); },
      [](HWND s) { return plat::ui::Click(Control(s, id::kLandscapeRadio)); },
      [](HWND s) { return Cancel(s); },
  });
  EXPECT_EQ(Prompt(DM_PROMPT | DM_COPY, &in), IDCANCEL);
  EXPECT_TRUE(script.finished());
  EXPECT_TRUE(Same(out, before));
  // Without DM_COPY an OK copies nothing either.
  Script ok({[](HWND s) { return Ok(s); }});
  // OK is still reported as IDOK here; DM_COPY alone decides whether the output is written.
  EXPECT_EQ(Prompt(DM_PROMPT, &in), IDOK);
  EXPECT_TRUE(Same(out, before));
}

TEST_F(Sheets, UserDefaultHandsTheWorkingDevmodeOnAtDeletion) {
  // Checked first, so that the entry found at the end can only come from the session that was
  // confirmed.
  EXPECT_EQ(SharedEntry(u"FriendlyName"), u"(missing)");
  {
    // The block ends this script before the next one is made, so two scripts never wait for a
    // sheet at the same time.
    Script cancel({[](HWND s) { return Cancel(s); }});
    EXPECT_EQ(Prompt(DM_PROMPT | DM_COPY | DM_USER_DEFAULT), IDCANCEL);
  }
  EXPECT_EQ(SharedEntry(u"FriendlyName"), u"(missing)");
  Script ok({[](HWND s) { return Ok(s); }});
  EXPECT_EQ(Prompt(DM_PROMPT | DM_COPY | DM_USER_DEFAULT), IDOK);
  // No further call is needed: by the time Prompt returns after OK, the printer's name and port
  // are in the shared settings.
  EXPECT_EQ(SharedEntry(u"FriendlyName"), kPrinter);
  EXPECT_EQ(SharedEntry(u"PortName"), u"LPT2");
}

TEST_F(Sheets, AnInvalidInputShowsTheDefaults) {
  // Orientation 2 and seven copies both differ from the defaults, so a sheet that used any of this
  // record would show it. The cleared tail signature makes the record invalid as a whole.
  NTDEVMODE in = Landscape();
  in.dmPublic.dmCopies = 7;
  in.dmTailSignature = 0;
  std::u16string copies, paper;
  bool portrait = false;
  Script script({
      [&](HWND s) {
        // The paper list is on the page that opens first, so its text is read before switching to
        // the features page.
        paper = Text(s, id::kPaperList);
        return plat::ui::SwitchPage(s, kFeaturesPage);
      },
      [&](HWND s) {
        copies = Text(s, id::kCopies);
        portrait = Checked(s, id::kPortraitRadio);
        return Ok(s);
      },
  });
  EXPECT_EQ(Prompt(DM_PROMPT | DM_COPY | DM_IN_BUFFER, &in), IDOK);
  EXPECT_EQ(copies, u"1");
  EXPECT_TRUE(portrait);
  EXPECT_EQ(paper, u"Letter 8.5 x 11 in");  // a country-1 machine
  EXPECT_EQ(out.dmPublic.dmCopies, 1);
  EXPECT_EQ(out.dmPublic.dmOrientation, 1);
}

TEST_F(Sheets, AReadOnlySheetTakesNoInput) {
  NTDEVMODE in = Default();
  // All three start as true, so the test fails if the step that sets them never runs.
  bool radio = true, check = true, edit = true;
  Script script({
      [](HWND s) { return plat::ui::SwitchPage(s, kFeaturesPage); },
      [&](HWND s) {
        radio = plat::ui::Click(Control(s, id::kLandscapeRadio));
        check = plat::ui::Click(Control(s, id::kOrdered));
        edit = plat::ui::SetText(Control(s, id::kCopies), u"9");
        // Pages can still be turned on a read-only sheet; only the controls on them refuse input.
        return plat::ui::SwitchPage(s, kSetupPage);
      },
      [](HWND s) { return Ok(s); },
  });
  EXPECT_EQ(Prompt(DM_PROMPT | DM_COPY | DM_NOPERMISSION, &in), IDOK);
  EXPECT_TRUE(script.finished());
  EXPECT_FALSE(radio);
  EXPECT_FALSE(check);
  EXPECT_FALSE(edit);
  EXPECT_EQ(out.dmPublic.dmOrientation, 1);
  EXPECT_EQ(out.dmPublic.dmCopies, in.dmPublic.dmCopies);
}

TEST_F(Sheets, OtherReasonsAndMissingHeadersAnswerMinusOne) {
  DOCUMENTPROPERTYHEADER document{};
  document.cbSize = sizeof document;
  document.pszPrinterName = W(kPrinter);
  DEVICEPROPERTYHEADER device{};
  device.cbSize = sizeof device;
  device.hPrinter = printer;
  device.pszPrinterName = W(kPrinter);
  PROPSHEETUI_INFO info{};
  info.cbSize = sizeof info;
  // A valid header goes with a reason that the sheets do not answer, so the -1 here is due to the
  // reason alone; below, the reason is right and the header is missing.
  info.Reason = PROPSHEETUI_REASON_GET_ICON;
  info.lParamInit = reinterpret_cast<LPARAM>(&document);
  EXPECT_EQ(DrvDocumentPropertySheets(&info, 0), -1);
  info.lParamInit = reinterpret_cast<LPARAM>(&device);
  EXPECT_EQ(DrvDevicePropertySheets(&info, 0), -1);
  info.lParamInit = 0;
  info.Reason = PROPSHEETUI_REASON_INIT;
  EXPECT_EQ(DrvDocumentPropertySheets(&info, 0), -1);
  EXPECT_EQ(DrvDevicePropertySheets(&info, 0), -1);
  // The two sheets differ without sheet information: this one refuses even with a good header,
  // while the document sheet answers a good header with the size of its DEVMODE.
  EXPECT_EQ(DrvDevicePropertySheets(nullptr, reinterpret_cast<LPARAM>(&device)), -1);
  // Without sheet information the header is answered without the sheets.
  EXPECT_EQ(DrvDocumentPropertySheets(nullptr, 0), -1);
  EXPECT_EQ(DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&document)), 1312);

  // The header of both sheets: no Apply button, the printer's name in the title.
  PROPSHEETUI_INFO_HEADER header{};
  header.cbSize = sizeof header;
  info.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
  info.lParamInit = reinterpret_cast<LPARAM>(&device);
  EXPECT_EQ(DrvDevicePropertySheets(&info, reinterpret_cast<LPARAM>(&header)), 1);
  EXPECT_EQ(header.Flags, PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE);
  EXPECT_EQ(std::u16string(header.pTitle), kPrinter);
  // The icon is named by number together with the module that holds it, so hInst has to be the
  // library's own handle.
  EXPECT_EQ(header.IconID, 64082u);
  EXPECT_EQ(header.hInst, DrvuiModule());

  // Every call writes its entry's trace line.
  std::ifstream log(plat::root::Path() + "/log/debug.log");
  size_t documentLines = 0, deviceLines = 0;
  for (std::string line; std::getline(log, line);) {
    // The comparison adds 0 or 1, and the whole line has to match.
    documentLines += line == "inside of DrvDocumentPropertySheets";
    deviceLines += line == "inside of DrvDevicePropertySheets";
  }
  // Four calls went to each entry above, refused ones included: the line is written before the
  // arguments are judged.
  EXPECT_EQ(documentLines, 4u);
  EXPECT_EQ(deviceLines, 4u);
}

TEST_F(Sheets, WithoutCapabilitiesBothSheetsOpen) {
  // The printer now names a capability file that does not exist. This has to be set before the
  // sheet opens.
  printers::SetData(kPrinter, u"QZCFileName", u"NOSUCH.QZC");
  // Starting at -1 tells an empty list, which answers 0, from a step that never ran.
  int papers = -1, media = -1;
  Script script({
      [&](HWND s) {
        papers = int(SendMessageW(Control(s, id::kPaperList), CB_GETCOUNT, 0, 0));
        media = int(SendMessageW(Control(s, id::kMediaList), CB_GETCOUNT, 0, 0));
        return plat::ui::SwitchPage(s, kServicesPage);
      },
      [](HWND s) { return Ok(s); },
  });
  NTDEVMODE in = Default();
  EXPECT_EQ(Prompt(DM_PROMPT | DM_COPY, &in), IDOK);
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(papers, 0);
  EXPECT_EQ(media, 0);
  // With no entries in the list there is nothing to choose from, so the paper size of the input
  // has to pass through unchanged.
  EXPECT_EQ(out.dmPublic.dmPaperSize, in.dmPublic.dmPaperSize);

  DEVICEPROPERTYHEADER device{sizeof(DEVICEPROPERTYHEADER), 0, printer, W(kPrinter)};
  std::u16string version;
  Script about({[&](HWND s) {
    version = Text(s, id::kVersionText);
    return Ok(s);
  }});
  DWORD result = 0;
  // The device sheet is opened for the same printer; its version text must not depend on the
  // capabilities.
  EXPECT_EQ(CallCommonPropSheetUI(nullptr, DrvDevicePropertySheets, reinterpret_cast<LPARAM>(&device), &result),
            CPSUI_OK);
  EXPECT_EQ(version, u"21.03");
}

// The library starts only with its pages' resources at hand.
TEST(SheetResources, WithoutThemTheLibraryDoesNotStart) {
  const std::string modules = plat::root::Path() + "/no-modules";
  // The folder must be new and stays empty, so the resource module cannot be found in it.
  ASSERT_EQ(::mkdir(modules.c_str(), 0755), 0);
  // Set before the start, since DllInitialize loads the resources during process attach.
  ASSERT_TRUE(plat::machine::Set("ModuleDir", modules));
  EXPECT_FALSE(DllInitialize(GetModuleHandleW(nullptr), DLL_PROCESS_ATTACH, nullptr));
  // A failed start must leave nothing behind: neither the module handle nor a resource handle may
  // stay set.
  EXPECT_EQ(DrvuiModule(), nullptr);
  EXPECT_EQ(TheApp().sheetres(), 0u);
}

}  // namespace

// The print client's calls reach the driver's user interface: a printer
// whose driver names drvui as its configuration library is set up by it
// when added, and answers document properties, device capabilities and
// the job check through it.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nt/dialog.h>
#include <nt/driverui.h>
#include <nt/gdi.h>
#include <nt/module.h>
#include <nt/spooler.h>

#include <plat/printer_dc.h>
#include <plat/ui.h>

#include "ntdevmode.h"
#include "ui_printer.h"

namespace {

using printers::W;

struct Client : uitest::ModelPrinter {
  void SetUp() override {
    uitest::ModelPrinter::SetUp();
    DRIVER_INFO_3W d{};
    d.cVersion = 2;
    d.pName = W(uitest::kModel);
    d.pDriverPath = W(u"ddipers.DLL");
    d.pDataFile = W(u"BRV1400.QZC");
    d.pConfigFile = W(u"drvui.DLL");
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d))) << GetLastError();
    PRINTER_INFO_2W p{};
    p.pPrinterName = W(u"Studio");
    p.pPortName = W(u"LPT1:");
    p.pDriverName = W(uitest::kModel);
    p.pPrintProcessor = W(u"BrvPrint");
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
    ASSERT_NE(h, nullptr) << GetLastError();
    ClosePrinter(h);
    printer = printers::Open(u"Studio");
  }
  void TearDown() override { ClosePrinter(printer); }
  HANDLE printer = nullptr;
};

TEST_F(Client, AddingThePrinterInitialisesIt) {
  for (const char16_t* value : {u"SPLUserModePrinterDriver", u"Install Time", u"Printer Model Name", u"QZCFileName",
                                u"MetricSystem"}) {
    DWORD type = 0, needed = 0;
    GetPrinterDataW(printer, W(value), &type, nullptr, 0, &needed);
    EXPECT_GT(needed, 0u) << std::string(value, value + 4);
  }
}

TEST_F(Client, DocumentPropertiesAndCapabilitiesComeFromTheDriver) {
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer, W(u"Studio"), nullptr, nullptr, 0), 1312);
  EXPECT_EQ(DocumentPropertiesW(nullptr, nullptr, W(u"Studio"), nullptr, nullptr, 0), 1312);
  NTDEVMODE dm;
  std::memset(&dm, 0, sizeof dm);
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer, W(u"Studio"), &dm.dmPublic, nullptr, DM_OUT_BUFFER), 1);
  EXPECT_TRUE(ValidDevMode(&dm));
  EXPECT_EQ(DocumentPropertiesW(nullptr, nullptr, W(u"No such printer"), nullptr, nullptr, 0), -1);

  EXPECT_EQ(DeviceCapabilitiesW(u"Studio", u"LPT1:", DC_COPIES, nullptr, nullptr), 50);
  EXPECT_EQ(DeviceCapabilitiesW(u"Studio", u"LPT1:", DC_PAPERS, nullptr, nullptr), 19);
  EXPECT_EQ(DeviceCapabilitiesW(u"Studio", u"LPT1:", 0, nullptr, nullptr), -1);
  EXPECT_EQ(DeviceCapabilitiesW(u"No such printer", u"LPT1:", DC_COPIES, nullptr, nullptr), -1);
}

// A prompt through the client runs the driver module's own sheets, with the
// pages from its resource library.
TEST_F(Client, APromptShowsTheDriversSheets) {
  NTDEVMODE in = Default(), out;
  std::memset(&out, 0, sizeof out);
  std::u16string caption, media;
  plat::ui::ScopedModalHook hook([&](HWND sheet) {
    WCHAR text[128] = {};
    GetWindowTextW(sheet, text, 128);
    caption = text;
    HWND landscape = plat::ui::FindControl(sheet, 381);
    if (!landscape) return plat::ui::SwitchPage(sheet, 1);
    return plat::ui::Click(landscape) && plat::ui::Click(GetDlgItem(sheet, IDOK));
  });
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer, W(u"Studio"), &out.dmPublic, &in.dmPublic, DM_PROMPT | DM_COPY),
            IDOK);
  EXPECT_EQ(caption, u"Properties for Studio");
  EXPECT_TRUE(ValidDevMode(&out));
  EXPECT_EQ(out.dmPublic.dmOrientation, 2);
}

// The client's check asks the driver's DevQueryPrintEx; the driver's own
// DevQueryPrint forwards to the client's and so ends there, not in itself.
TEST_F(Client, TheJobCheckGoesThroughTheDriverOnce) {
  NTDEVMODE valid = Default(), invalid = Default();
  invalid.dmTailSignature = 0;
  DWORD error = 7;
  EXPECT_TRUE(DevQueryPrint(printer, &valid.dmPublic, &error));
  EXPECT_EQ(error, 0u);
  EXPECT_FALSE(DevQueryPrint(printer, &invalid.dmPublic, &error));

  HMODULE ui = LoadLibraryW(u"drvui.dll");
  ASSERT_NE(ui, nullptr);
  auto forward = reinterpret_cast<PFN_DEVQUERYPRINT>(reinterpret_cast<void (*)()>(GetProcAddress(ui, "DevQueryPrint")));
  ASSERT_NE(forward, nullptr);
  EXPECT_TRUE(forward(printer, &valid.dmPublic, &error));
  EXPECT_FALSE(forward(printer, &invalid.dmPublic, &error));
  FreeLibrary(ui);
}

NTDEVMODE DevModeOf(HDC dc) {
  std::vector<uint8_t> bytes;
  NTDEVMODE dm{};
  EXPECT_TRUE(plat::gdi::PrinterDevMode(dc, &bytes));
  EXPECT_EQ(bytes.size(), sizeof dm);
  if (bytes.size() == sizeof dm) std::memcpy(&dm, bytes.data(), sizeof dm);
  return dm;
}

// A printer DC's creation and reset take the driver's merged record.
TEST_F(Client, APrinterDcTakesTheMergedRecord) {
  NTDEVMODE app = Default();
  app.dmPublic.dmFields = DM_ORIENTATION;
  app.dmPublic.dmOrientation = 2;
  HDC dc = CreateDCW(u"WINSPOOL", u"Studio", nullptr, &app.dmPublic);
  ASSERT_NE(dc, nullptr) << GetLastError();
  NTDEVMODE merged = DevModeOf(dc);
  EXPECT_TRUE(ValidDevMode(&merged));
  EXPECT_EQ(merged.dmPublic.dmOrientation, 2);
  EXPECT_GT(merged.dmPaperWidthPx, 0);  // the driver's page fields

  app.dmPublic.dmOrientation = 1;
  EXPECT_EQ(ResetDCW(dc, &app.dmPublic), dc);
  EXPECT_EQ(DevModeOf(dc).dmPublic.dmOrientation, 1);
  EXPECT_EQ(ResetDCW(dc, nullptr), dc);  // nothing to merge: the printer's record
  EXPECT_TRUE(ValidDevMode(&merged));
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_EQ(ResetDCW(dc, &app.dmPublic), nullptr);
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(plat::gdi::PrinterDevMode(dc, &bytes));
}

}  // namespace

// The printer list of the monitored model, the contexts and their status
// windows, over printers of the machine's spooler.
#include <gtest/gtest.h>

#include <nt/dialog.h>

#include <crossinstancestore.h>

#include "printer_fixture.h"
#include "status_fixture.h"

namespace {

using namespace statmon;
using stattest::MonitorFixture;

// Checks how the spooler's printers of one model become a block of contexts with a status window
// each. Printers are added first, then BuildContexts lists those of model 14, fills the block and
// makes the windows; the outcome is read back from the shared Settings(), the windows' controls
// and the error reports. The helpers that choose the current printer, judge readiness or find a
// window's context are tried on arrays made by hand. Settings() outlives a test's calls, so the
// teardown frees the contexts before the base fixture goes.
constexpr const char16_t* kModel = u"Brevant 1400C";  // model code 14

class PrinterListTest : public MonitorFixture {
 protected:
  void SetUp() override {
    MonitorFixture::SetUp();
    printers::AddDriver();
  }
  void TearDown() override {
    FreeContexts(Settings());
    MonitorFixture::TearDown();
  }
  // The settings hold the block untyped. It is contextCount contexts in a row, so the result can
  // be indexed, and it is null after a failed build.
  PRTCONTEXT* Built() { return static_cast<PRTCONTEXT*>(Settings().contextBlock); }
  // Reads the port list of a status window row by row. CB_GETLBTEXT takes no buffer size, so the
  // 128 characters must hold the longest entry with its terminator.
  std::vector<std::u16string> ListOf(HWND status) {
    HWND list = GetDlgItem(status, 924);
    std::vector<std::u16string> out;
    const LRESULT n = SendMessageW(list, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      WCHAR text[128] = {};
      SendMessageW(list, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      out.emplace_back(text);
    }
    return out;
  }
};

TEST_F(PrinterListTest, OnlyPrintersOfTheModelAreListedWithTheirPorts) {
  printers::AddInitialised(u"Office", kModel, u"LPT1:");
  printers::AddInitialised(u"Other model", u"Brevant 500", u"LPT2:");
  printers::AddInitialised(u"Studio", kModel, u"LPT3:");
  ListedPrinter list[kMaxListedPrinters];
  // The printer of the other model stands between the two matches, so a count of two in this order
  // shows that it is skipped and leaves no gap. The spooler's "LPT1:" is listed without its colon.
  ASSERT_EQ(ListPrintersOfModel(14, list), 2u);
  EXPECT_EQ(std::u16string(list[0].printerName), u"Office");
  EXPECT_EQ(std::u16string(list[0].port), u"LPT1");
  EXPECT_EQ(std::u16string(list[1].printerName), u"Studio");
  EXPECT_EQ(std::u16string(list[1].port), u"LPT3");
  EXPECT_EQ(ListPrintersOfModel(99, list), 0u);  // no model name string
}

TEST_F(PrinterListTest, NoPrinterOfTheModelGives253AndReportsOnlyWhenAsked) {
  EXPECT_EQ(BuildContexts(sheet_, Settings(), 14, FALSE), kNoPrinterOfModel);
  EXPECT_TRUE(stattest::Reports().empty());
  EXPECT_EQ(BuildContexts(sheet_, Settings(), 14, TRUE), kNoPrinterOfModel);
  const auto reports = stattest::Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("id=0x11010040 line=146 extra=-1"), std::string::npos) << reports[0];
  EXPECT_NE(reports[0].find("monsuite\\devices"), std::string::npos) << reports[0];
  // The teardown calls FreeContexts after this too, so that call has to cope with a null block.
  EXPECT_EQ(Settings().contextBlock, nullptr);
}

TEST_F(PrinterListTest, TwoPrintersEachListBothPortsWithTheirOwnSelected) {
  printers::AddInitialised(u"Office", kModel, u"LPT1:");
  printers::AddInitialised(u"Studio", kModel, u"LPT2:");
  ASSERT_EQ(BuildContexts(sheet_, Settings(), 14, TRUE), kContextsOk);
  ASSERT_EQ(Settings().contextCount, 2u);
  PRTCONTEXT* c = Built();
  EXPECT_EQ(Settings().currentContext, c);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(IsWindow(c[i].statusWindow));
    // Both windows list both ports, and window i has row i selected: LPT1 at row 0 in the first,
    // LPT2 at row 1 in the second.
    EXPECT_EQ(ListOf(c[i].statusWindow), (std::vector<std::u16string>{u"LPT1", u"LPT2"}));
    EXPECT_EQ(SendDlgItemMessageW(c[i].statusWindow, 924, CB_GETCURSEL, 0, 0), i);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(c[i].statusWindow, 924)));
  }
  // Choosing the other port asks the sheet for that printer and keeps the own one.
  SendDlgItemMessageW(c[0].statusWindow, 924, CB_SETCURSEL, 1, 0);
  // Setting the selection by message sends no notification, so the command is sent by hand, with
  // the list's id in the low word and the notification code in the high one.
  SendMessageW(c[0].statusWindow, WM_COMMAND, WPARAM(MAKELONG(924, 9)), 0);
  ASSERT_EQ(SheetGot(UM_MON_SELECTPRINTER), 1u);
  EXPECT_EQ(stattest::SheetLog().back().text, u"LPT2");
  EXPECT_EQ(SendDlgItemMessageW(c[0].statusWindow, 924, CB_GETCURSEL, 0, 0), 0);
}

TEST_F(PrinterListTest, OnePrinterWithoutStatusHidesItsTitleAndList) {
  // Set before the build, because the windows get their controls set up inside it.
  Settings().showStatus = 0;
  printers::AddInitialised(u"Office", kModel, u"LPT1:");
  ASSERT_EQ(BuildContexts(sheet_, Settings(), 14, TRUE), kContextsOk);
  HWND status = Built()[0].statusWindow;
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(status, 954)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(status, 924)));
  WCHAR title[64] = {};
  // Hidden does not mean empty: the title still carries the printer's name.
  GetDlgItemTextW(status, 954, title, 64);
  EXPECT_EQ(std::u16string(title), u"Office");
}

TEST_F(PrinterListTest, AFailureAfterTheFirstWindowDestroysItBeforeTheBlockGoes) {
  printers::AddInitialised(u"Office", kModel, u"LPT1:");
  printers::AddInitialised(u"Studio", kModel, u"LPT2:");
  stattest::FakePrinters links;
  // The handles are copied out here because the contexts that hold them are gone once the build
  // has failed.
  std::vector<HWND> made;
  // The second window goes while it is being set up.
  links.onAttach = [&made](const PRTCONTEXT& c) {
    made.push_back(c.statusWindow);
    if (made.size() == 2) DestroyWindow(c.statusWindow);
  };
  EXPECT_EQ(BuildContexts(sheet_, Settings(), 14, TRUE, &links), kContextsFailed);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_FALSE(IsWindow(made[0]));
  EXPECT_EQ(Settings().contextBlock, nullptr);
  EXPECT_EQ(Settings().currentContext, nullptr);
  // Block, current context and count are reset together, so no reader of the settings finds a
  // count without its contexts.
  EXPECT_EQ(Settings().contextCount, 0u);
  const auto reports = stattest::Reports();
  ASSERT_FALSE(reports.empty());
  EXPECT_NE(reports.back().find("id=0x14002400 line=156"), std::string::npos) << reports.back();
  // The window that was made is recorded as gone.
  CISErr e = CISErrOK;
  CrossInstanceStore store(&e, u"MsuiWndHandles", CISTypeNamed, u"statmon.INI");
  ASSERT_EQ(e, CISErrOK);
  // Starts non-zero, so the zeros checked below must come from the store and not from an untouched
  // buffer. The entry's key is the model name, a comma and the port.
  uint8_t bytes[4] = {1, 1, 1, 1};
  unsigned short length = 0;
  ASSERT_EQ(store.RetrieveGenericBytes(u"Brevant 1400C,LPT1", bytes, sizeof bytes, &length, nullptr), CISErrOK);
  EXPECT_EQ(bytes[0] | bytes[1] | bytes[2] | bytes[3], 0);
}

TEST_F(PrinterListTest, AMissingTemplateFailsWith254) {
  printers::AddInitialised(u"Office", kModel, u"LPT1:");
  // The printer is listed as usual; without a resource module it is the window's dialog template
  // that cannot be loaded.
  fw::Module().resourceModule = nullptr;
  EXPECT_EQ(BuildContexts(sheet_, Settings(), 14, FALSE), kContextsFailed);
  EXPECT_EQ(Settings().contextBlock, nullptr);
}

TEST_F(PrinterListTest, APortThatCannotBeReadOrIsTooLongIsEmptyAndItsAccessNotUsable) {
  printers::AddInitialised(u"Office", kModel, u"LPT1:");
  // Connections keep their port as given: one past the port fields.
  printers::AddInitialised(u"\\\\HOST\\Far", kModel, (std::u16string(200, u'P') + u":").c_str());
  ListedPrinter list[kMaxListedPrinters];
  const uint32_t n = ListPrintersOfModel(14, list);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(std::u16string(list[0].port), u"LPT1");
  // A port that does not fit its field is left empty and not cut short, as a shortened name could
  // be taken for another port. The printer itself stays in the list, hence the count of two.
  EXPECT_EQ(std::u16string(list[1].port), u"");
  PRTCONTEXT context{};
  std::copy_n(list[1].printerName, kPrinterNameChars, context.printerName);
  stattest::FakePrinters links;
  links[u""];  // a printer would be found even for the empty port
  context.links = &links;
  PrinterAccess access(list[1].port, context, 0);
  EXPECT_FALSE(access.IsUsable());
  _devstate state{};
  EXPECT_EQ(access.FindState(&state, nullptr, 2), kAccessNotUsable);
}

TEST_F(PrinterListTest, CurrentPrinterIsTheStoredOneElseTheFirst) {
  PRTCONTEXT c[2]{};
  std::u16string_view names[] = {u"Office", u"Studio"};
  for (int i = 0; i < 2; ++i) {
    std::copy(names[i].begin(), names[i].end(), c[i].printerName);
    // One letter and the zeroed rest make both ports the string "L", so only the names tell the
    // two contexts apart.
    c[i].port[0] = u'L';
  }
  // SelectCurrentPrinter is given no count with the array; it has to take it from the settings.
  Settings().contextCount = 2;
  StoreCurrentPrinter(u"Studio", u"L");
  SelectCurrentPrinter(Settings(), c);
  EXPECT_EQ(Settings().currentContext, &c[1]);
  // Name and port must both match. Studio is at index 1, but with LPT9 stored the pair fits no
  // context and the choice falls back to index 0.
  StoreCurrentPrinter(u"Studio", u"LPT9");  // the port no longer matches
  SelectCurrentPrinter(Settings(), c);
  EXPECT_EQ(Settings().currentContext, &c[0]);
  StoreCurrentPrinter(u"Gone", u"L");
  SelectCurrentPrinter(Settings(), c);
  EXPECT_EQ(Settings().currentContext, &c[0]);
}

TEST_F(PrinterListTest, ReadyMeansNoPrinterInAProcedureState) {
  PRTCONTEXT c[2]{};
  // States 1, 4 and 5 hold readiness back in either slot, while 6 does not, so a plain test for
  // non-zero would fail the last row.
  const struct {
    uint32_t first, second;
    BOOL ready;
  } cases[] = {{0, 0, TRUE}, {1, 0, FALSE}, {0, 4, FALSE}, {0, 5, FALSE}, {6, 0, TRUE}};
  for (const auto& k : cases) {
    c[0].procedureState = k.first;
    c[1].procedureState = k.second;
    EXPECT_EQ(AllPrintersReady(c, 2), k.ready) << k.first << " " << k.second;
  }
  // Windows are found by comparing handle values, so a made-up handle will do. A null array with a
  // count of zero answers null.
  c[1].statusWindow = reinterpret_cast<HWND>(uintptr_t(0x1234));
  EXPECT_EQ(ContextOfWindow(c[1].statusWindow, c, 2), &c[1]);
  EXPECT_EQ(ContextOfWindow(reinterpret_cast<HWND>(uintptr_t(0x99)), c, 2), nullptr);
  EXPECT_EQ(ContextOfWindow(c[1].statusWindow, nullptr, 0), nullptr);
}

}  // namespace

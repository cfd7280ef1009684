// The printer access over the virtual printers of this process: a printer
// of the first model whose encapsulator is the journal plug-in.
#include <gtest/gtest.h>

#include <nt/user.h>

#include "monitor_messages.h"
#include "printer_access.h"
#include "printer_context.h"
#include "vp_fixture.h"
#include "vp_registry.h"

#include <perprinter.h>

namespace {

using namespace statmon;
using Strings = std::vector<std::string>;

// Drives PrinterAccess over a printer on LPT1 and one on a file port, and checks both the codes it
// answers and the calls that reach the plug-in. The plug-in's journal is the evidence: it is
// cleared after construction and its lines are then compared with what the access was asked to do.
// Virtual printers outlive the access objects that use them, so the teardown takes the LPT1 one
// out of the registry shared by the whole process, where it could otherwise meet the next test.
class PrinterAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    printers::AddDriver();
    vptest::InstallModel(3);
    vptest::AddPrinter(vptest::kPrinter, u"LPT1:");
    vptest::AddPrinter(u"Filed", u"FILE:");
    ASSERT_TRUE(plugin_.ok());
  }
  // The accesses leave their virtual printers in the process's registry,
  // as the monitor does until it ends.
  void TearDown() override {
    VirtualPrinter* printer = nullptr;
    WCHAR model[64] = {};
    HandleNameTypes(vptest::kPrinter, model, sizeof model);
    // The printer is looked up afresh after each destroy, and a failed or null lookup ends the
    // loop. The cap of eight rounds keeps the teardown finite if the lookup goes on succeeding.
    for (int i = 0; i < 8 && VPFindPointer(printers::W(u"LPT1"), model, &printer) == 0 && printer; ++i)
      VPDestroy(printer);
  }
  // Only the name is filled in. The zeroed rest also terminates it, so the name must be shorter
  // than the field; the copy itself has no bound.
  PRTCONTEXT Context(const char16_t* printer) {
    PRTCONTEXT c{};
    std::u16string_view name(printer);
    std::copy(name.begin(), name.end(), c.printerName);
    return c;
  }
  vptest::Plugin plugin_;
};

TEST_F(PrinterAccessTest, RegistersQueriesAndControlsThroughTheVirtualPrinterOfItsPort) {
  const PRTCONTEXT c = Context(vptest::kPrinter);
  // Starts non-zero, so the zero checked below must have been written by the constructor.
  LONG result = 1;
  PrinterAccess access(u"LPT1", c, 0, &result);
  ASSERT_EQ(result, 0);
  ASSERT_TRUE(access.IsUsable());
  EXPECT_FALSE(access.IsNetwork());
  // Drops what construction journalled, so that the count below covers only the calls made from
  // here on.
  plugin_.Clear();
  HWND window = reinterpret_cast<HWND>(uintptr_t(0x10002));
  EXPECT_EQ(access.EnableTraps(window, UM_DSM_TRAP), 0);
  EXPECT_TRUE(access.TrapsOn());
  EXPECT_EQ(access.EnableTraps(window, UM_DSM_TRAP), 0);  // once only
  _devstate state{};
  // A marker that FindState has to replace: the zero read back shows that the state was really
  // written.
  state.networkFlag = 7;
  EXPECT_EQ(access.FindState(&state, window, 0x10002), 0);  // the request's low 16 bits
  EXPECT_EQ(state.networkFlag, 0u);
  EXPECT_EQ(access.ControlPrinter(109, 0), 0);
  EXPECT_EQ(access.DisableTraps(window), 0);
  EXPECT_FALSE(access.TrapsOn());
  EXPECT_EQ(access.DisableTraps(window), 0);  // nothing registered
  // Six calls were made, but the second EnableTraps and the second DisableTraps answer 0 without
  // reaching the plug-in, which leaves four lines.
  const Strings calls = plugin_.Lines({"RegisterEventMessage", "UnregisterEventMessage", "FindState", "ControlPrinter"});
  ASSERT_EQ(calls.size(), 4u) << plugin_.Text();
  EXPECT_EQ(calls[0].rfind("RegisterEventMessage", 0), 0u);
  EXPECT_EQ(calls[1], "FindState 2");
  EXPECT_EQ(calls[2].rfind("ControlPrinter 109 0", 0), 0u) << calls[2];
  EXPECT_EQ(calls[3].rfind("UnregisterEventMessage", 0), 0u);
}

TEST_F(PrinterAccessTest, AFilePortHasNoPrinterAndEveryCallAnswersNotUsable) {
  const PRTCONTEXT c = Context(u"Filed");
  LONG result = 0;
  PrinterAccess access(u"FILE", c, 1, &result);
  // The constructor reports its failure through the out parameter; the object still exists and
  // answers each later call with a code.
  EXPECT_EQ(result, kAccessNoPrinterPort);
  EXPECT_FALSE(access.IsUsable());
  _devstate state{};
  EXPECT_EQ(access.FindState(&state, nullptr, 2), kAccessNotUsable);
  EXPECT_EQ(access.ControlPrinter(109, 0), kAccessNotUsable);
  // Kept on failure, yet the unusable access still fails.
  EXPECT_EQ(access.EnableTraps(nullptr, UM_DSM_TRAP), kAccessNotUsable);
  EXPECT_FALSE(access.TrapsOn());
}

TEST_F(PrinterAccessTest, ThePortsBusyMarkIsTheVirtualPrintersOne) {
  EXPECT_EQ(PrinterAccess::IsPortBusy(nullptr), kVPNotFound);
  const PRTCONTEXT c = Context(vptest::kPrinter);
  // The result pointer may be left out; IsUsable then tells whether the construction worked.
  PrinterAccess access(u"LPT1", c, 0);
  ASSERT_TRUE(access.IsUsable());
  EXPECT_EQ(PrinterAccess::IsPortBusy(u"LPT1"), kVPPortNotBusy);
}

}  // namespace

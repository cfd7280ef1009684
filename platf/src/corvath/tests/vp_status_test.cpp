// The status link: the monitor's command line and start, trap
// registration and device-state requests.
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "devstate.h"

#include <plat/root.h>
#include <plat/testing.h>

#include "dc_functions.h"
#include "settings_access.h"
#include "virtual_printer.h"
#include "vp_fixture.h"
#include "vp_registry.h"
#include "vp_status.h"

using namespace vptest;

namespace {

using Strings = std::vector<std::string>;

// The line is built as program name, space, port, comma and model number in decimal, and the port
// is taken over as it stands, backslashes of a queue name included.
TEST(StatusMonitorLine, PortCommaModelNumber) {
  WCHAR line[kStatusMonitorLineChars];
  ASSERT_TRUE(BuildStatusMonitorLine(u"LPT1:", 5, line, kStatusMonitorLineChars));
  EXPECT_EQ(std::u16string(line), u"statmon.EXE LPT1:,5");
  ASSERT_TRUE(BuildStatusMonitorLine(u"\\\\host\\queue", 12, line, kStatusMonitorLineChars));
  EXPECT_EQ(std::u16string(line), u"statmon.EXE \\\\host\\queue,12");
  // A port too long for the line is refused, not cut or overrun.
  const std::u16string longPort(200, u'P');
  EXPECT_FALSE(BuildStatusMonitorLine(longPort.c_str(), 5, line, kStatusMonitorLineChars));
  // The text "statmon.EXE LPT1:,5" has 19 characters and needs a 20th place for its terminating
  // null, so a capacity of 19 is refused and 20 just fits.
  EXPECT_FALSE(BuildStatusMonitorLine(u"LPT1:", 5, line, 19));
  EXPECT_TRUE(BuildStatusMonitorLine(u"LPT1:", 5, line, 20));
}

class StatusTest : public ::testing::Test {
 protected:
  // Driver, model and printer must be in place before VPGetPointer, which binds vp to the port
  // LPT1: and the printer.
  void SetUp() override {
    printers::AddDriver();
    InstallModel(3);
    AddPrinter(kPrinter);
    ASSERT_TRUE(plugin.ok());
    long creator = 0;
    ASSERT_EQ(VPGetPointer(W(u"LPT1:"), W(u"LPT1:"), W(kPrinter), W(kPrinter), &vp, &creator), 0);
    // Drops the calls recorded while binding, so that Lines in a test shows that test's own calls
    // only.
    plugin.Clear();
  }
  void TearDown() override { VPDestroy(vp); }

  // Tells through present whether the word was stored at all, because a missing word and a stored
  // 0 both give 0 here. It checks with EXPECT, since the ASSERT macros cannot be used in a
  // function that returns a value.
  uint16_t StoredEnable(bool* present) {
    CrossInstanceStore* store = nullptr;
    EXPECT_EQ(CISGetPtr(&store), 0);
    uint16_t v = 0;
    USHORT length = sizeof v;
    *present = CISRetrieveBytes(store, W(u"LPT1:"), W(kPrinter), W(u"2"), W(u"DSMEnable"), &v, &length) == 0;
    CISFreePtr(store);
    return v;
  }
  void StoreEnable(uint16_t v) {
    CrossInstanceStore* store = nullptr;
    ASSERT_EQ(CISGetPtr(&store), 0);
    ASSERT_EQ(CISStoreBytes(store, W(u"LPT1:"), W(kPrinter), W(u"2"), W(u"DSMEnable"), &v, sizeof v), 0);
    CISFreePtr(store);
  }
  // No program of the module folder can be started.
  void EmptyModuleFolder() {
    // The -p lets the command succeed when an earlier test has already made the folder. The tests
    // that call this set ModuleDir back themselves once their starts are done.
    const std::string folder = plat::root::Path() + "/nomodules";
    ASSERT_EQ(std::system(("mkdir -p " + folder).c_str()), 0);
    plat::machine::Set("ModuleDir", folder);
  }

  Plugin plugin;
  VirtualPrinter* vp = nullptr;
};

// The word is absent first, and StartDSM then both stores the default 2 and goes on to the start.
// The -3 proves the attempt, as a disabled monitor would give 0.
TEST_F(StatusTest, MissingEnableIsStoredAsTwoAndTheMonitorIsStarted) {
  bool present = true;
  StoredEnable(&present);
  EXPECT_FALSE(present);
  EmptyModuleFolder();
  // The start is attempted: without a program it fails as out of memory.
  EXPECT_EQ(vp->StartDSM(W(u"LPT1:"), 7), -3);
  plat::machine::Set("ModuleDir", plat::testing::ModuleDir());
  EXPECT_EQ(StoredEnable(&present), 2);
  EXPECT_TRUE(present);
}

// With no program to start, the result tells the paths apart: 0 means that no start was tried, -3
// that one was tried and failed. Stored values 0 and 3 both give 0.
TEST_F(StatusTest, DisabledMonitorAndFilePortStartNothing) {
  EmptyModuleFolder();
  StoreEnable(0);
  EXPECT_EQ(vp->StartDSM(W(u"LPT1:"), 7), 0);
  StoreEnable(3);
  EXPECT_EQ(vp->StartDSM(W(u"LPT1:"), 7), 0);
  StoreEnable(1);
  EXPECT_EQ(vp->StartDSM(W(u"FILE:"), 7), 0);
  // The same stored 1 leads to an attempt on LPT1:, so the 0 just before came from the port name
  // FILE: and not from the word.
  EXPECT_EQ(vp->StartDSM(W(u"LPT1:"), 7), -3);
  plat::machine::Set("ModuleDir", plat::testing::ModuleDir());
}

TEST_F(StatusTest, TrapsRegisterAndUnregisterTheWindow) {
  EXPECT_EQ(vp->EnableTraps(4242, kUmDsmTrap), 0);
  EXPECT_EQ(vp->StatusClientWindow(), 4242u);
  EXPECT_EQ(vp->EnableTraps(4242, 0), 0);
  EXPECT_EQ(vp->StatusClientWindow(), 0u);
  EXPECT_EQ(vp->StopDSM(), 0);
  EXPECT_EQ(vp->SetEventClientHwnd(77), 0);
  EXPECT_EQ(vp->ControlPrinter(3, 4), 0);
  // StopDSM adds none of the listed calls. The port at the end of the ControlPrinter line was not
  // passed by the test; it belongs to the binding made in SetUp.
  EXPECT_EQ(plugin.Lines({"RegisterEventMessage", "UnregisterEventMessage", "SetEventClientHwnd", "ControlPrinter"}),
            (Strings{"RegisterEventMessage 55 4242 1030", "UnregisterEventMessage 55 4242", "SetEventClientHwnd 77",
                     "ControlPrinter 3 4 LPT1:"}));
}

TEST_F(StatusTest, FindStateSetsTheCancelWordOnlyDuringAJob) {
  long word = 0;
  EXPECT_EQ(VPFindState(W(u"LPT1:"), W(kPrinter), nullptr, 0, 7), 0);
  EXPECT_EQ(PqxGetCancelState(W(u"LPT1:"), W(kPrinter), 1, &word), 0);
  EXPECT_EQ(word, 0);
  // The factory is replaced before OpenJob so that the job gets the recording renderer, and put
  // back at the end because the setting would outlast this test.
  const VPRendererFactory previous = VPSetRendererFactory(MakeRecordingRenderer);
  auto dc = std::make_unique<DeviceContext>();
  std::memset(static_cast<void*>(dc.get()), 0, sizeof(DeviceContext));
  // Twelve bytes are the five characters of LPT1: and the terminating null, at two bytes each.
  std::memcpy(dc->portName, u"LPT1:", 12);
  void* token = nullptr;
  ASSERT_EQ(vp->OpenJob(dc.get(), &token), 0);
  EXPECT_EQ(vp->FindState(nullptr, 0, 3), 0);
  EXPECT_EQ(PqxGetCancelState(W(u"LPT1:"), W(kPrinter), 1, &word), 0);
  EXPECT_EQ(word, 0);
  // State 16 raises the cancel word to 1, where state 3 in the same job left it at 0.
  EXPECT_EQ(vp->FindState(nullptr, 0, 16), 0);
  EXPECT_EQ(PqxGetCancelState(W(u"LPT1:"), W(kPrinter), 1, &word), 0);
  EXPECT_EQ(word, 1);
  // During the job the record learns that a job is open and its name.
  _devstate state{};
  EXPECT_EQ(vp->FindState(&state, 0, 3), 0);
  EXPECT_EQ(state.jobOpen, 1);
  EXPECT_NE(state.jobName, nullptr);
  EXPECT_EQ(vp->CloseJob(dc.get(), token), 0);
  // A leftover pointer is planted to show that FindState resets jobName to null once the job is
  // closed, rather than leaving the field alone.
  state.jobName = u"stale";
  EXPECT_EQ(vp->FindState(&state, 0, 3), 0);
  EXPECT_EQ(state.jobName, nullptr);
  VPSetRendererFactory(previous);
  // The plugin is asked every time, with or without an open job or a state record; the first line
  // is from VPFindState.
  EXPECT_EQ(plugin.Lines({"FindState"}), (Strings{"FindState 7", "FindState 3", "FindState 16", "FindState 3", "FindState 3"}));
  // VPFindState bound the printer once more: release that binding.
  VPDestroy(vp);
}

}  // namespace

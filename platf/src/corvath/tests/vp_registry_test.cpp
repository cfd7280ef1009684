// The registry of virtual printers: keys, the full table, the per-printer
// words and the machine-wide lock between processes.
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <plat/root.h>
#include <plat/testing.h>

#include "virtual_printer.h"
#include "vp_fixture.h"
#include "vp_registry.h"

using namespace vptest;

namespace {

// Sets up the driver, the model and the plug-in but no printer: each test adds its own and
// releases what it has bound. No job is opened here, so the renderer factory is left alone.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    printers::AddDriver();
    InstallModel(3);
    ASSERT_TRUE(plugin.ok());
  }
  // A printer bound as a device context binds it.
  VirtualPrinter* Get(const char16_t* port, const char16_t* printer, LONG* result = nullptr) {
    VirtualPrinter* vp = nullptr;
    long creator = -1;
    // Port and printer are the key. The creator value is not of interest here and is dropped.
    const LONG r = VPGetPointer(W(port), W(port), W(printer), nullptr, &vp, &creator);
    if (result) *result = r;
    return vp;
  }
  Plugin plugin;
};

// The key ignores letter case in both names and a missing colon after the port. Looking a printer
// up takes no reference, but binding it does.
TEST_F(Registry, PortSpellingsShareOneKey) {
  AddPrinter(kPrinter);
  VirtualPrinter* vp = Get(u"LPT1:", kPrinter);
  ASSERT_NE(vp, nullptr);
  for (const char16_t* port : {u"LPT1", u"lpt1:", u"lpt1"}) {
    VirtualPrinter* found = nullptr;
    EXPECT_EQ(VPFindPointer(W(port), W(u"OFFICE"), &found), 0);
    EXPECT_EQ(found, vp);
  }
  VirtualPrinter* other = nullptr;
  EXPECT_EQ(VPFindPointer(W(u"LPT2:"), W(kPrinter), &other), kVPNotFound);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(VPFindPointer(nullptr, W(kPrinter), &other), kVPNotFound);
  // A second bind finds the same printer: one construction in the journal.
  EXPECT_EQ(Get(u"lpt1", kPrinter), vp);
  EXPECT_EQ(plugin.Lines({"LoadEncapsulator"}).size(), 1u);
  // Two binds need two releases; only after the second is the key gone.
  EXPECT_EQ(VPDestroy(vp), 0);
  EXPECT_EQ(VPDestroy(vp), 0);
  EXPECT_EQ(VPFindPointer(W(u"LPT1:"), W(kPrinter), &other), kVPNotFound);
}

// The table holds ten printers. When it is full, a further one is turned away and no earlier entry
// is pushed out.
TEST_F(Registry, EleventhPrinterIsRefusedAndTheTenStay) {
  std::vector<VirtualPrinter*> ten;
  for (int i = 0; i < 10; ++i) {
    // Yields "Office A" for i = 0 up to "Office J" for i = 9.
    const std::u16string name = u"Office " + std::u16string(1, char16_t(u'A' + i));
    AddPrinter(name.c_str());
    LONG r = 0;
    ten.push_back(Get(u"LPT1:", name.c_str(), &r));
    ASSERT_EQ(r, 0) << i;
  }
  AddPrinter(u"Office K");
  VirtualPrinter* vp = nullptr;
  // The two ways in report the full table differently: VPCreate says kVPTableFull, while
  // VPGetPointer, called by Get below, says kVPNotFound.
  EXPECT_EQ(VPCreate(W(u"LPT1:"), W(u"LPT1:"), W(u"Office K"), nullptr, &vp, 0), kVPTableFull);
  EXPECT_EQ(vp, nullptr);
  LONG r = 0;
  EXPECT_EQ(Get(u"LPT1:", u"Office K", &r), nullptr);
  EXPECT_EQ(r, kVPNotFound);
  for (int i = 0; i < 10; ++i) {
    const std::u16string name = u"Office " + std::u16string(1, char16_t(u'A' + i));
    VirtualPrinter* found = nullptr;
    EXPECT_EQ(VPFindPointer(W(u"LPT1:"), W(name.c_str()), &found), 0);
    EXPECT_EQ(found, ten[size_t(i)]);
  }
  for (VirtualPrinter* p : ten) EXPECT_EQ(VPDestroy(p), 0);
}

// VPDestroy deletes only what it finds in the table. For a printer built by hand it returns
// kVPTableFull and leaves ownership with the caller, hence the delete at the end.
TEST_F(Registry, DestroyOfAnUnknownPrinterLeavesItAlive) {
  AddPrinter(kPrinter);
  long err = 0;
  auto* loose = new VirtualPrinter(W(u"LPT1:"), W(u"LPT1:"), W(kPrinter), nullptr, &err);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(VPDestroy(loose), kVPTableFull);
  EXPECT_EQ(loose->Encapsulator() != nullptr, true);
  delete loose;
}

// The busy word is set per port and printer but asked for per port alone, and the answer comes
// from the printer bound first. So marking "Second" busy goes unseen until "First" is marked.
TEST_F(Registry, BusyTestConsultsTheFirstSlotOfThePort) {
  AddPrinter(u"First");
  AddPrinter(u"Second");
  AddPrinter(u"Elsewhere", u"LPT2:");
  VirtualPrinter* first = Get(u"LPT1:", u"First");
  VirtualPrinter* second = Get(u"LPT1:", u"Second");
  VirtualPrinter* elsewhere = Get(u"LPT2:", u"Elsewhere");
  EXPECT_EQ(IsVPPortBusy(W(u"LPT1:")), kVPPortNotBusy);
  EXPECT_EQ(SetVPPortBusy(W(u"LPT1"), W(u"Second")), 0);
  EXPECT_EQ(IsVPPortBusy(W(u"LPT1:")), kVPPortNotBusy);
  EXPECT_EQ(SetVPPortBusy(W(u"lpt1:"), W(u"First")), 0);
  EXPECT_EQ(IsVPPortBusy(W(u"LPT1")), kVPPortBusy);
  EXPECT_EQ(IsVPPortBusy(W(u"LPT2:")), kVPPortNotBusy);
  // A port without a printer counts as not busy, just like an idle one, whereas a null port gives
  // kVPNotFound.
  EXPECT_EQ(IsVPPortBusy(W(u"LPT3:")), kVPPortNotBusy);
  EXPECT_EQ(IsVPPortBusy(nullptr), kVPNotFound);
  EXPECT_EQ(SetVPPortNotBusy(W(u"LPT1:"), W(u"First")), 0);
  EXPECT_EQ(IsVPPortBusy(W(u"LPT1:")), kVPPortNotBusy);
  // Marking an unknown printer is no error: the call returns 0.
  EXPECT_EQ(SetVPPortBusy(W(u"LPT9:"), W(u"Nobody")), 0);
  for (VirtualPrinter* p : {first, second, elsewhere}) VPDestroy(p);
}

// The two kinds of word treat an unknown printer differently: the cancel calls return -4 and set
// the output to 0, while the alignment call returns 0 and leaves the output as it was.
TEST_F(Registry, CancelAndAlignmentWords) {
  AddPrinter(kPrinter);
  VirtualPrinter* vp = Get(u"LPT1:", kPrinter);
  long out = 7;
  EXPECT_EQ(PqxGetCancelState(W(u"LPT2:"), W(kPrinter), 0, &out), -4);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(PqxSetCancelState(W(u"LPT2:"), W(kPrinter), 0, 3), -4);
  EXPECT_EQ(PqxSetCancelState(W(u"LPT1:"), W(kPrinter), 0, 3), 0);
  EXPECT_EQ(PqxSetCancelState(W(u"LPT1:"), W(kPrinter), 2, 9), 0);
  EXPECT_EQ(PqxGetCancelState(W(u"LPT1:"), W(kPrinter), 0, &out), 0);
  EXPECT_EQ(out, 3);
  // The value stored under index 2 is read back under index 1, so both reach the same word, apart
  // from the one at index 0.
  EXPECT_EQ(PqxGetCancelState(W(u"LPT1:"), W(kPrinter), 1, &out), 0);
  EXPECT_EQ(out, 9);
  out = 42;
  EXPECT_EQ(VPGetAlignState(W(u"LPT2:"), W(kPrinter), &out), 0);
  EXPECT_EQ(out, 42);
  EXPECT_EQ(VPSetAlignState(W(u"LPT1:"), W(kPrinter), 5), 0);
  EXPECT_EQ(VPGetAlignState(W(u"LPT1:"), W(kPrinter), &out), 0);
  EXPECT_EQ(out, 5);
  VPDestroy(vp);
}

// A missing file reads as an empty string, so the comparison fails rather than the read.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The child holds "ppi" until told to go; the parent's registry call can
// only end after the child let go.
TEST(RegistryLock, SerialisesTwoProcesses) {
  const std::string root = plat::root::Path();
  // "held" tells the parent that the child has the lock, "go" tells the child to release it, and
  // "order" collects one line from each process.
  const std::string held = root + "/held", go = root + "/go", log = root + "/order";
  plat::testing::Child child("vp_child", {"hold-ppi", held, go, log});
  ASSERT_TRUE(child.started());
  // The parent must not go on earlier, or its registry call could win the lock before the child
  // has it.
  ASSERT_EQ(plat::testing::WaitForFileLine(held), "held");
  { std::ofstream(go) << "go\n"; }
  VirtualPrinter* vp = nullptr;
  // No printer is bound in this test, so the lookup finds nothing; what matters is that it has to
  // wait for the lock.
  EXPECT_EQ(VPFindPointer(W(u"LPT1:"), W(kPrinter), &vp), kVPNotFound);
  { std::ofstream(log, std::ios::app) << "parent\n"; }
  EXPECT_EQ(child.Wait(), 0);
  // The parent opens the log for appending, so the child's line is kept and the order of the two
  // lines shows who came first.
  EXPECT_EQ(ReadAll(log), "child\nparent\n");
}

}  // namespace

#include <gtest/gtest.h>

#include <string>

#include <nt/module.h>

#include "core_caps.h"
#include "encapsulator.h"

namespace {

// The smallest plug-in: every pure slot answers 0.
class Plain : public VPDataEncapsulator {
 public:
  using VPDataEncapsulator::VPDataEncapsulator;
  LONG BeginJob(DeviceContext*, USHORT, WCHAR*, WCHAR*, long, WCHAR*, long) override { return 0; }
  LONG EndJob(int) override { return 0; }
  LONG SendJobHeader() override { return 0; }
  LONG SkipVertical(int, long) override { return 0; }
  LONG SetupPage(USHORT, USHORT, ULONG) override { return 0; }
  LONG EndPage() override { return 0; }
  LONG TopOfPage() override { return 0; }
  LONG SetGraphicsMode(GraphicsModeRecord*, int) override { return 0; }
  LONG BeginRasterRow(int, int, int*, ULONG) override { return 0; }
  LONG SendPlaneRow(BYTE*, ULONG, ULONG, int) override { return 0; }
  LONG WriteData(const void*, long) override { return 0; }
  LONG SendText(const TEXTLISTELM*) override { return 0; }
  LONG RegisterEventMessage(EVENT_TYPE, void*, USHORT) override { return 0; }
  LONG UnregisterEventMessage(EVENT_TYPE, void*) override { return 0; }
  LONG QueryPenAlign(WCHAR*, int*) override { return 0; }
  LONG PreInitializePens(WCHAR*) override { return 0; }
  LONG WriteRaw(const void*, long) override { return 0; }
  LONG FindState(_devstate*, void*, USHORT) override { return 0; }
  LONG ControlPrinter(ULONG, long, WCHAR*) override { return 0; }
  LONG SetEventClientHwnd(void*) override { return 0; }
  LONG BeginPage(PUBLICPAGEDATA*, USHORT, DeviceContext*) override { return 0; }
  LONG FinishPage() override { return 0; }
  LONG SetRasterFlag(int) override { return 0; }
  LONG SuppressEvents() override { return 0; }
  LONG EnableEvents() override { return 0; }
  LONG StatusLevel() override { return 0; }
  LONG SendCannedJob(WCHAR*, WCHAR*) override { return 0; }

  ULONG Options() const { return optionWord_; }
  std::u16string Port() const { return portName_; }
  std::u16string Printer() const { return printerName_; }
  EventList& Events() { return eventList_; }
  CSMemCollection& Pool() { return pool_; }
};

struct EncapsulatorTest : ::testing::Test {
  void SetUp() override {
    coretest::CapsChanges changes;
    changes.events = coretest::StandardEvents();
    caps = coretest::OpenCaps(changes, &err);
    ASSERT_EQ(err, 0);
  }
  long err = 0;
  std::unique_ptr<VPCapabilities> caps;
};

TEST_F(EncapsulatorTest, OptionWordTakesValuesBelow256) {
  long e = 1;
  VPDataEncapsulator* base = new Plain(caps.get(), const_cast<WCHAR*>(u"LPT1:"), const_cast<WCHAR*>(u"P"), &e);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(e, 0);
  auto* plain = static_cast<Plain*>(base);
  EXPECT_EQ(plain->Options(), 255u);
  EXPECT_EQ(base->SetOptions(255), 0);
  EXPECT_EQ(base->SetOptions(7), 0);
  EXPECT_EQ(base->SetOptions(256), kEncapsulatorBadOption);
  EXPECT_EQ(plain->Options(), 7u);
  EXPECT_EQ(base->PickAndKick(nullptr), 0);
  EXPECT_EQ(base->UseIO(0, nullptr), 0);
  EXPECT_EQ(base->EncapsulatePick(nullptr, nullptr), 0);
  delete base;
}

// Events still listed and pool blocks go with the object (the leak checker
// would see them otherwise); names that do not fit are cut.
TEST_F(EncapsulatorTest, DeletionFreesEventsAndPoolAndNamesAreBounded) {
  std::u16string longPort(200, u'p'), longPrinter(400, u'n');
  long e = 1;
  auto* plain = new Plain(caps.get(), longPort.data(), longPrinter.data(), &e);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->Port(), std::u16string(127, u'p'));
  EXPECT_EQ(plain->Printer(), std::u16string(256, u'n'));
  EXPECT_EQ(plain->Events().AddEvent(3), 0);
  EXPECT_EQ(plain->Events().AddEvent(6), 0);
  unsigned char* block = nullptr;
  EXPECT_EQ(plain->Pool().NewBlockPtrA(100, 0, &block, nullptr, 0), 0);
  delete static_cast<VPDataEncapsulator*>(plain);
}

}  // namespace

namespace {

// A plug-in module creates the object with the class's operator new; the
// core side deletes it through the virtual destructor before unloading.
TEST_F(EncapsulatorTest, LoadEncapsulatorContract) {
  HMODULE plugin = LoadLibraryW(u"vpcore_fakeencp.DLL");
  ASSERT_NE(plugin, nullptr);
  auto load = reinterpret_cast<LoadEncapsulatorFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(plugin, kLoadEncapsulatorName)));
  ASSERT_NE(load, nullptr);
  VPDataEncapsulator* encapsulator = nullptr;
  ASSERT_EQ(load(&encapsulator, caps.get(), const_cast<WCHAR*>(u"LPT1:"), const_cast<WCHAR*>(u"P")), 0);
  ASSERT_NE(encapsulator, nullptr);
  EXPECT_EQ(encapsulator->StatusLevel(), 0);
  EXPECT_EQ(encapsulator->SetOptions(300), kEncapsulatorBadOption);
  delete encapsulator;
  EXPECT_TRUE(FreeLibrary(plugin));
}

}  // namespace

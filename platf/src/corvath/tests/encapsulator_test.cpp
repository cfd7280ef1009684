/*
 * Checks an encapsulator derived from NullEncapsulator, first as a local subclass that opens
 * inherited members to the tests, then as an object made by a loaded plug-in module. The fixture's
 * SetUp builds the capabilities that every test hands to the constructor or loader. Each object is
 * deleted through a VPDataEncapsulator pointer, so its virtual destructor has to release whatever
 * it still holds.
 */
#include <gtest/gtest.h>

#include <string>

#include <nt/module.h>

#include "core_caps.h"
#include "null_encapsulator.h"

namespace {

class Plain : public NullEncapsulator {
 public:
  using NullEncapsulator::NullEncapsulator;
  ULONG Options() const { return optionWord_; }
  std::u16string Port() const { return portName_; }
  std::u16string Printer() const { return printerName_; }
  EventList& Events() { return eventList_; }
  CSMemCollection& Pool() { return pool_; }
};

struct EncapsulatorTest : ::testing::Test {
  void SetUp() override {
    caps = coretest::StandardCaps(&err);
    ASSERT_EQ(err, 0);
  }
  long err = 0;
  std::unique_ptr<VPCapabilities> caps;
};

TEST_F(EncapsulatorTest, OptionWordTakesValuesBelow256) {
  // Starts at 1 so that the later check for 0 proves that the constructor wrote the result.
  long e = 1;
  VPDataEncapsulator* base = new Plain(caps.get(), const_cast<WCHAR*>(u"LPT1:"), const_cast<WCHAR*>(u"P"), &e);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(e, 0);
  auto* plain = static_cast<Plain*>(base);
  // A new object already holds 255, the largest value that SetOptions takes here.
  EXPECT_EQ(plain->Options(), 255u);
  EXPECT_EQ(base->SetOptions(255), 0);
  EXPECT_EQ(base->SetOptions(7), 0);
  EXPECT_EQ(base->SetOptions(256), kEncapsulatorBadOption);
  // The refused 256 leaves the word at the last accepted value, 7.
  EXPECT_EQ(plain->Options(), 7u);
  EXPECT_EQ(base->PickAndKick(nullptr), 0);
  EXPECT_EQ(base->UseIO(0, nullptr), 0);
  EXPECT_EQ(base->EncapsulatePick(nullptr, nullptr), 0);
  delete base;
}

// Events still listed and pool blocks go with the object (the leak checker
// would see them otherwise); names that do not fit are cut.
TEST_F(EncapsulatorTest, DeletionFreesEventsAndPoolAndNamesAreBounded) {
  // Both names are longer than their limits: 200 characters are cut to 127 for the port, 400 to
  // 256 for the printer.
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
  // This has to come before FreeLibrary, because the object's virtual functions, its destructor
  // among them, are code inside the module.
  delete encapsulator;
  EXPECT_TRUE(FreeLibrary(plugin));
}

}  // namespace

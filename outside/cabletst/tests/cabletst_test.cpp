// The cable test through a port to the simulated printer.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <nt/module.h>
#include <plat/root.h>
#include <printersim/store.h>

#include "cabletst.h"

namespace {

// Shared by the tests because the progress callback is a plain function pointer with no context
// argument to carry a list.
std::vector<std::pair<int, int>>& Steps() {
  static std::vector<std::pair<int, int>> steps;
  return steps;
}
void Record(int position, int maximum) { Steps().emplace_back(position, maximum); }

class CableTestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The temporary stream closes at the end of this statement, so the port's settings are on disk
    // before the library is loaded.
    std::ofstream(plat::root::Folder("ports") + "/LPT1.conf") << "Backend=sim\n";
    module_ = LoadLibraryW(u"cabletst.DLL");
    ASSERT_NE(module_, nullptr);
    // The type comes from the header's declaration, so the pointer called here follows its
    // signature.
    test_ = reinterpret_cast<decltype(&CableTest)>(reinterpret_cast<void (*)()>(GetProcAddress(module_, "CableTest")));
    ASSERT_NE(test_, nullptr);
    Steps().clear();
  }
  void TearDown() override { FreeLibrary(module_); }
  void Set(const std::string& key, const std::string& value) {
    printersim::Store store("LPT1");
    // Held from load to save, so a change made under the same lock in between is not overwritten.
    printersim::Store::Lock lock(store);
    printersim::Settings s = store.LoadSettings();
    std::string error;
    ASSERT_TRUE(printersim::ApplySetting(&s, key, value, &error)) << error;
    ASSERT_TRUE(store.SaveSettings(s));
  }
  HMODULE module_ = nullptr;
  decltype(&CableTest) test_ = nullptr;
};

TEST_F(CableTestTest, APrinterThatAnswersEveryStepPasses) {
  EXPECT_EQ(test_(u"LPT1", u"Brevant 1400C", 0, Record, 0), kCableTestPassed);
  ASSERT_EQ(Steps().size(), size_t(kCableTestSteps));
  for (int i = 0; i < kCableTestSteps; ++i) EXPECT_EQ(Steps()[size_t(i)], std::make_pair(i + 1, kCableTestSteps));
  // The colon of a port name is allowed; no callback is fine.
  EXPECT_EQ(test_(u"LPT1:", u"", 0, nullptr, 0), kCableTestPassed);
}

TEST_F(CableTestTest, APrinterThatDoesNotAnswerFailsAtTheFirstStep) {
  struct Case {
    const char* key;
    const char* value;
  };
  const Case cases[] = {{"plugged", "0"}, {"idanswer", "refuse"}, {"idanswer", "empty"}, {"idanswer", "overlong"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    // Both settings go back to working values first; otherwise the unplugged printer of the first
    // case would make the later ones fail for the wrong reason.
    Set("plugged", "1");
    Set("idanswer", "normal");
    Set(c.key, c.value);
    Steps().clear();
    EXPECT_EQ(test_(u"LPT1", u"Brevant 1400C", 0, Record, 0), kCableTestNoAnswer);
    // Progress is reported only after a step passes, so a failure at step 1 leaves nothing
    // recorded.
    EXPECT_TRUE(Steps().empty());
  }
}

TEST_F(CableTestTest, OnlyDeviceNamesArePorts) {
  // The null needs the cast for the list to have one element type. A lone colon is stripped and
  // leaves an empty name; the last three contain characters other than letters and digits.
  for (const char16_t* port : {static_cast<const char16_t*>(nullptr), u"", u":", u"LPT1\\..\\x", u"C:\\out.prn",
                               u"LPT 1"})
    EXPECT_EQ(test_(port, u"", 0, Record, 0), kCableTestBadPort);
  EXPECT_TRUE(Steps().empty());
}

}  // namespace

/*
 * Checks what the first open of a parallel port does to the printer, using the simulator's event
 * log and the bytes it received. Mode changes and data appear in one ordered list, so the tests
 * can tell which modes were in force when the filter bytes went out.
 */
#include <gtest/gtest.h>

#include <nt/registry.h>

#include "vcomm_fixture.h"

namespace {

using namespace vcommtest;

// The filter sequence, as the printer receives it.
const std::string kFilter = std::string("\x1B&i5W\x04\x00\x06\x7E\x01", 10) + "\x1B!-o1610627096.5M" +
                            "\x1B!-o-01M" + std::string("\x1B&i5W\x04\x00\x06\x7E\x00", 10);

TEST(Prepare, FilterBytesGoBetweenTheFilterModesAndTheRequestedOnes) {
  // The four pieces are 10 + 17 + 8 + 10 bytes. The outer two are built with an explicit length
  // because they contain a zero byte, at which a plain string conversion would stop.
  ASSERT_EQ(kFilter.size(), 45u);
  struct Case {
    int mode;
    std::vector<std::string> events;
  } cases[] = {
      {1, {"input 4", "output 2", "data 0 45", "output 8"}},
      {-1, {"input 4", "output 2", "data 0 45"}},  // the requested modes were asked for already
  };
  for (const Case& c : cases) {
    SimPort("LPT1");
    {
      // Both cases use the same printer, so the events and bytes of the previous one are cleared.
      // The inner scope gives up the lock before the open below makes the printer work.
      printersim::Store store("LPT1");
      printersim::Store::Lock lock(store);
      store.Reset();
    }
    HANDLE h = VCOMM_OpenCommW(u"LPT1", c.mode);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(SimEvents("LPT1"), c.events) << c.mode;
    EXPECT_EQ(SimReceived("LPT1"), kFilter) << c.mode;
    EXPECT_TRUE(VCOMM_CloseComm(h));
  }
}

TEST(Prepare, NoFilterWhileDigitalFilterEnableIsOff) {
  SimPort("LPT1");
  const char16_t* path = u"SOFTWARE\\Brevant\\Transport";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD off = 0;
  RegSetValueExW(key, u"DigitalFilterEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), 4);
  RegCloseKey(key);
  // Comes after the value is written, so that it picks up the 0; with no value present the setting
  // ends up as 1.
  ASSERT_TRUE(VCOMM_InitializeRegistryValues(path));
  HANDLE h = VCOMM_OpenCommW(u"LPT1", 1);
  ASSERT_NE(h, nullptr);
  // Output mode 2 serves the filter bytes alone, so without them the port goes straight to the
  // requested 8.
  EXPECT_EQ(SimEvents("LPT1"), (std::vector<std::string>{"input 4", "output 8"}));
  EXPECT_EQ(SimReceived("LPT1"), "");
  EXPECT_TRUE(VCOMM_CloseComm(h));
}

TEST(Prepare, ARefusedModeSkipsTheFilterAndTheOpenGoesOn) {
  SimPort("LPT1");
  SimSet("LPT1", "refusemodes", "out:2");
  HANDLE h = VCOMM_OpenCommW(u"LPT1", 1);
  ASSERT_NE(h, nullptr);
  // The filter bytes are held back when their own output mode is refused, yet the requested mode 8
  // is still set.
  EXPECT_EQ(SimEvents("LPT1"), (std::vector<std::string>{"input 4", "refused output 2", "output 8"}));
  EXPECT_EQ(SimReceived("LPT1"), "");
  EXPECT_TRUE(VCOMM_CloseComm(h));
  // An unplugged printer: every preparation fails, the open still succeeds.
  SimSet("LPT1", "refusemodes", "");
  SimSet("LPT1", "plugged", "0");
  h = VCOMM_OpenCommW(u"LPT1", 1);
  EXPECT_NE(h, nullptr);
  EXPECT_TRUE(VCOMM_CloseComm(h));
}

}  // namespace

// A printer of the first model in the machine's spooler, with its
// capability file installed, for the tests that ask its capabilities.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include <plat/root.h>

#include "caps_fixture.h"
#include "ntdevmode.h"
#include "printer_fixture.h"

namespace uitest {

inline constexpr const char16_t* kPrinter = u"Office";
inline constexpr const char16_t* kModel = u"Brevant 1400C";

struct ModelPrinter : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(plat::machine::Set("Country", "1"));
    printers::AddDriver();
    printers::AddInitialised(kPrinter, kModel, u"LPT2:");
    std::string error;
    ASSERT_TRUE(capdb::InstallModel(captest::ModelFile(), "BRV1400.QZC", error)) << error;
  }

  static NTDEVMODE Default() {
    NTDEVMODE dm;
    SetDefaultDevMode(&dm, kPrinter, 0);
    return dm;
  }
};

}  // namespace uitest

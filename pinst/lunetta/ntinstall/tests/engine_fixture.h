// A symbol table with the run-time symbols the engine needs, the message
// library, and script files written into the test's machine root.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utility.h"

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes and reads a file of the machine (UTF-8 text).
  static void WriteFile(const std::u16string& winPath, const std::string& text);
  static std::string ReadFile(const std::u16string& winPath);
  // The symbol's expanded value, or "<none>".
  static WString Value(WView name);
  // Texts of the error objects reported so far, in order.
  static std::vector<std::string> Errors();
  static size_t ErrorCount() { return Errors().size(); }
};

std::string Narrow(WView text);

/*
 * Checks what OutputDebugString leaves in log/debug.log: its encoding, its line breaks and its
 * behaviour under concurrent writers. DebugLines reads the log back from the current root. The
 * concurrency test runs sysinfo_child processes beside threads of its own, then parses each line
 * to find its writer and number.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nt/kernel.h>
#include <plat/root.h>
#include <plat/testing.h>

namespace {

std::vector<std::string> DebugLines() {
  std::ifstream f(plat::root::Path() + "/log/debug.log");
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  return lines;
}

TEST(DebugOutput, OneLinePerCallInUtf8) {
  OutputDebugStringW(u"inside of DrvPrinterEvent");
  // 0xE9 is é in the ANSI code page and becomes C3 A9 in the log; the text's own newline does not
  // produce a second, blank line.
  OutputDebugStringA("caf\xE9 already ends\n");
  OutputDebugStringW(u"\u20AC");
  // Null and empty texts add no line, so the six calls leave three.
  OutputDebugStringW(nullptr);
  OutputDebugStringA(nullptr);
  OutputDebugStringA("");
  EXPECT_EQ(DebugLines(), (std::vector<std::string>{"inside of DrvPrinterEvent", "caf\xC3\xA9 already ends",
                                                    "\xE2\x82\xAC"}));
}

TEST(DebugOutput, CallsOfThreadsAndProcessesNeverMix) {
  constexpr int kLines = 300;
  std::vector<std::unique_ptr<plat::testing::Child>> children;
  for (int c = 0; c < 3; ++c)
    children.push_back(std::make_unique<plat::testing::Child>(
        "sysinfo_child", std::vector<std::string>{"debug", std::to_string(kLines), "process" + std::to_string(c)}));
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([t] {
      std::string text = "thread" + std::to_string(t) + " line ";
      for (int i = 0; i < kLines; ++i) OutputDebugStringA((text + std::to_string(i) + " of the parent").c_str());
    });
  for (auto& t : threads) t.join();
  for (auto& c : children) {
    ASSERT_TRUE(c->started());
    EXPECT_EQ(c->Wait(), 0);
  }
  std::map<std::string, int> next;
  auto lines = DebugLines();
  EXPECT_EQ(lines.size(), size_t(6 * kLines));
  for (const auto& l : lines) {
    char writer[16], whose[8];
    // %n is not counted in sscanf's result, so three conversions are expected; used then shows
    // that nothing follows the last word.
    int n = -1, used = 0;
    ASSERT_EQ(std::sscanf(l.c_str(), "%15s line %d of the %7s%n", writer, &n, whose, &used), 3) << l;
    EXPECT_EQ(size_t(used), l.size()) << l;
    EXPECT_EQ(std::string(whose), std::string(writer).rfind("process", 0) == 0 ? "child" : "parent") << l;
    // A new map entry starts at 0, so a lost, repeated or reordered line breaks the count for its
    // writer.
    EXPECT_EQ(n, next[writer]++) << l;  // each writer's lines whole and in order
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include <nt/kernel.h>
#include <nt/parport.h>
#include <plat/clock.h>

#include "ports.h"

namespace {

using porttest::Configure;
using porttest::OpenPort;

// A FIFO nobody drains: a printer that stops taking bytes once its buffer
// (the pipe's) is full.
class StalledPort : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string fifo = plat::root::Path() + "/lp0";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Configure("LPT1", "Backend=device\nPath=" + fifo + "\n");
    plat::clock::SetVirtual(true, 1000);
    h = OpenPort(u"\\\\.\\LPT1");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
  }
  void TearDown() override {
    CloseHandle(h);
    plat::clock::SetVirtual(false);
  }
  // Elapsed virtual ms and bytes written of a write that cannot finish.
  void Stall(DWORD multiplier, DWORD constant, DWORD size, uint64_t* elapsed, DWORD* written) {
    COMMTIMEOUTS t{};
    t.WriteTotalTimeoutMultiplier = multiplier;
    t.WriteTotalTimeoutConstant = constant;
    ASSERT_TRUE(SetCommTimeouts(h, &t));
    const std::string data(size, 'x');
    const uint64_t start = plat::clock::NowMs();
    EXPECT_FALSE(WriteFile(h, data.data(), size, written, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(CE_PTO));
    *elapsed = plat::clock::NowMs() - start;
  }
  static constexpr DWORD kSize = 4 << 20;  // more than any pipe holds
  HANDLE h = nullptr;
};

TEST_F(StalledPort, WriteStopsPartWayWhenTheTotalTimeOutPasses) {
  struct Case {
    DWORD multiplier, constant, size;
    uint64_t total;
  } cases[] = {{0, 45000, kSize, 45000}, {0, 90000, kSize, 90000}, {3, 10, 1000, 3010}};
  DWORD before = 0;
  for (const Case& c : cases) {
    uint64_t elapsed = 0;
    DWORD written = 0;
    Stall(c.multiplier, c.constant, c.size, &elapsed, &written);
    EXPECT_EQ(elapsed, c.total) << c.constant;
    // The first write fills the pipe and reports what went; later ones find it full.
    if (before == 0) {
      EXPECT_GT(written, 0u);
      EXPECT_LT(written, kSize);
      before = written;
    } else {
      EXPECT_EQ(written, 0u);
    }
  }
}

TEST_F(StalledPort, TimeOutsRoundTripAndAreShared) {
  COMMTIMEOUTS t{1, 2, 3, 4, 5}, got{};
  ASSERT_TRUE(SetCommTimeouts(h, &t));
  HANDLE dup = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS));
  ASSERT_TRUE(GetCommTimeouts(dup, &got));
  EXPECT_EQ(got.ReadIntervalTimeout, 1u);
  EXPECT_EQ(got.WriteTotalTimeoutConstant, 5u);
  CloseHandle(dup);
}

}  // namespace

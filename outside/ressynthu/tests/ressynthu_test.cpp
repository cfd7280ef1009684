// The library as the driver loads it: by name, entry points bound.
#include <gtest/gtest.h>

#include <vector>

#include <nt/module.h>

#include "ressynthu.h"

namespace {

// Loads the library by name and calls it through looked-up entry points, so a missing or misnamed
// export fails in SetUp.
class ResSynthU : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryW(u"ressynthu.DLL");
    ASSERT_NE(module_, nullptr);
    init_ = reinterpret_cast<int (*)(uintptr_t*, int)>(
        reinterpret_cast<void (*)()>(GetProcAddress(module_, "ResSynInit")));
    deinit_ = reinterpret_cast<int (*)(uintptr_t)>(
        reinterpret_cast<void (*)()>(GetProcAddress(module_, "ResSynDeInit")));
    ASSERT_TRUE(init_ && deinit_);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  HMODULE module_ = nullptr;
  int (*init_)(uintptr_t*, int) = nullptr;
  int (*deinit_)(uintptr_t) = nullptr;
};

TEST_F(ResSynthU, HandleCarriesTheOsCodeAndTheScaler) {
  uintptr_t handle = 0;
  ASSERT_NE(init_(&handle, 3), 0);
  const RESSYNHANDLE* record = ResSynRecord(handle);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->osVersion, 3);
  ASSERT_NE(record->doResSyn, nullptr);

  // A flat 6 x 6 image doubles its 2 x 2 interior into 4 x 4.
  std::vector<uint8_t> src(36, 200), dst(16, 0);
  uint8_t* srcRows[6];
  uint8_t* dstRows[4];
  // Rows are reached through pointers, 6 bytes apart in the source and 4 in the destination.
  for (int i = 0; i < 6; ++i) srcRows[i] = &src[6 * i];
  for (int i = 0; i < 4; ++i) dstRows[i] = &dst[4 * i];
  // The three planes share one set of rows, which makes a single buffer serve as a grey image.
  uint8_t** srcPlanes[3] = {srcRows, srcRows, srcRows};
  uint8_t** dstPlanes[3] = {dstRows, dstRows, dstRows};
  // The destination's size fields are left 0, and the call is still expected to succeed and fill
  // 16 bytes. Leaving out a border of 2 on each side, 6 becomes 2, doubled to 4.
  RESSYNIMAGE in{6, 6, {}, srcPlanes}, out{0, 0, {}, dstPlanes};
  EXPECT_EQ(record->doResSyn(&in, &out), 0);
  for (uint8_t v : dst) EXPECT_EQ(v, 200);

  EXPECT_EQ(deinit_(handle), 1);
}

TEST_F(ResSynthU, NullAndForeignHandles) {
  EXPECT_EQ(init_(nullptr, 3), 0);
  EXPECT_EQ(deinit_(0), 1);
  // Its size field is 0, so the record check rejects it before anything is freed; this object
  // lives on the stack.
  RESSYNHANDLE foreign{};
  EXPECT_EQ(deinit_(reinterpret_cast<uintptr_t>(&foreign)), 0);
  EXPECT_EQ(ResSynRecord(0), nullptr);
}

}  // namespace

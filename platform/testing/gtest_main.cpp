// The GoogleTest main of the system's tests: each test runs on a fresh
// machine root, made before the test and removed after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include <plat/module.h>
#include <plat/testing.h>

namespace {

class FreshRootPerTest : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    root_ = std::make_unique<plat::testing::TempRoot>();
    // Libraries the test links get their process attach on the first test's
    // root, as a program's do before wWinMain.
    if (!attached_) {
      attached_ = true;
      if (!plat::module::RunPendingAttaches()) std::fprintf(stderr, "a linked library failed to attach\n");
    }
  }
  void OnTestEnd(const ::testing::TestInfo&) override { root_.reset(); }

 private:
  std::unique_ptr<plat::testing::TempRoot> root_;
  bool attached_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRootPerTest);
  return RUN_ALL_TESTS();
}

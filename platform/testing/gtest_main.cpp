// The GoogleTest main of the system's tests: each test runs on a fresh
// machine root, made before the test and removed after it.
#include <gtest/gtest.h>

#include <memory>

#include <plat/testing.h>

namespace {

class FreshRootPerTest : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { root_ = std::make_unique<plat::testing::TempRoot>(); }
  void OnTestEnd(const ::testing::TestInfo&) override { root_.reset(); }

 private:
  std::unique_ptr<plat::testing::TempRoot> root_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRootPerTest);
  return RUN_ALL_TESTS();
}

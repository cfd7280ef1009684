/*
 * Checks that GetKeyboardType answers 4, 0 and 12 for its first three queries by default, and that
 * a hexadecimal machine setting replaces the subtype.
 */
#include <gtest/gtest.h>

#include <nt/keyboard.h>
#include <plat/root.h>

namespace {

TEST(Keyboard, DefaultIsTheEnhancedKeyboardWithoutSubtype) {
  EXPECT_EQ(GetKeyboardType(0), 4);
  EXPECT_EQ(GetKeyboardType(1), 0);
  EXPECT_EQ(GetKeyboardType(2), 12);
  EXPECT_EQ(GetKeyboardType(3), 0);
}

TEST(Keyboard, SubtypeComesFromTheMachine) {
  ASSERT_TRUE(plat::machine::Set("KeyboardSubtype", "0x0D01"));
  EXPECT_EQ(GetKeyboardType(1), 0x0D01);
}

}  // namespace

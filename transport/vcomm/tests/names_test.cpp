/*
 * Checks how port names turn into device paths, table indexes and names without a colon by calling
 * the name functions directly, with no port opened.
 */
#include <gtest/gtest.h>

#include "vcomm_internal.h"

// This test's own copy of the switch that port_names.cpp reads.
namespace vcomm {
BOOL fUseQZECP = FALSE;
}

namespace {

TEST(Names, ParallelDevicesFollowTheEcpSwitch) {
  struct Case {
    const char16_t* port;
    const char16_t* off;
    const char16_t* on;
  } cases[] = {{u"LPT1", u"\\\\.\\LPT1", u"\\\\.\\QZM1"}, {u"lpt2:", u"\\\\.\\Lpt2", u"\\\\.\\QZM2"}};
  for (const Case& c : cases) {
    vcomm::fUseQZECP = FALSE;
    EXPECT_EQ(vcomm::ParallelDevice(c.port), c.off);
    vcomm::fUseQZECP = TRUE;
    EXPECT_EQ(vcomm::ParallelDevice(c.port), c.on);
  }
}

// The whole name has to match, not just its start: LPT12 gives -1 although it begins with LPT1,
// and LPT2:: gives -1 because a single trailing colon is accepted and a second is not.
TEST(Names, OnlyLpt1ToLpt3HaveATable) {
  struct Case {
    const char16_t* port;
    int index;
  } cases[] = {{u"LPT1", 0}, {u"lpt3:", 2}, {u"LPT0", -1}, {u"LPT4", -1}, {u"LPT12", -1},
               {u"LPT", -1}, {u"COM1", -1}, {u"LPT2::", -1}};
  for (const Case& c : cases) EXPECT_EQ(vcomm::PortIs(c.port), c.index);
  EXPECT_EQ(vcomm::WithoutColon(u"FILE:"), u"FILE");
}

}  // namespace

// The device layer against the real band engine: a shape drawn in the
// recording pass reaches the band the core receives.
#include <gtest/gtest.h>

#include "ddi_bandcontrol.h"
#include "ddi_bandengine.h"
#include "ddi_device.h"
#include "ddi_goobjects.h"
#include "ddi_page.h"
#include "page_fixture.h"

using namespace ddi_page_test;

namespace {

// Records a page with a black rectangle at the top left (when asked) and
// answers the first byte of the first black band the core got.
uint8_t FirstBlackByte(bool draw) {
  EngineJob engine;
  RecordingCore& core = engine.core;
  PageJob& job = engine.job;
  // 300-dpi black and three one-bit colour planes, 10 bands.
  for (uint32_t at : {4u, 6u, 10u, 12u}) core.SetMode16(at, 300);
  core.SetMode16(8, 1);
  core.SetMode16(14, 1);
  core.SetMode16(16, 10);
  EXPECT_EQ(ControlNEXTBAND(job.dc, nullptr, nullptr), 1);
  EXPECT_EQ(ControlNEXTBAND(job.dc, nullptr, nullptr), 1);
  if (draw) {
    LOGBRUSH16 logical{kBrushSolid, 0, 0, 0, nullptr};
    GOPBRUSH brush{};
    EXPECT_EQ(RealizeObject(job.dc, kObjBrush, &logical, &brush, 0), kBrushRealized);
    DRAWMODE mode{};
    mode.Rop2 = 13;
    mode.bkMode = 2;
    mode.bkColor = mode.LbkColor = 0xFFFFFF;
    const QZPOINT rect[2] = {{0, 0}, {64, 8}};
    EXPECT_EQ(Output(job.dc, kOsRectangle, 2, rect, nullptr, &brush, &mode, nullptr, nullptr), 1);
    RealizeObject(job.dc, -kObjBrush, &brush, &brush, 0);
  }
  EXPECT_EQ(ControlNEXTBAND(job.dc, nullptr, nullptr), 1);
  EXPECT_EQ(DdiStickyError(job.dc), 0);
  engine.End();
  return core.blackCorners.empty() ? 0xEE : core.blackCorners.front().first;
}

TEST(DeviceEngine, ARectangleReachesTheBlackBand) {
  EXPECT_EQ(FirstBlackByte(false), 0xFF);
  EXPECT_NE(FirstBlackByte(true), 0xFF);
}

}  // namespace

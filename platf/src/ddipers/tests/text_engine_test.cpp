// Text against the real band engine: a packet drawn in the recording pass
// reaches the black band the core receives, and not the colour plane's
// knock-out when it is black.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ddi_bandcontrol.h"
#include "ddi_bandengine.h"
#include "ddi_driverwords.h"
#include "ddi_page.h"
#include "ddi_text.h"
#include "kmhalf_text.h"
#include "page_fixture.h"

using namespace ddi_page_test;

namespace {

std::vector<uint8_t> TextPacket(uint32_t colour) {
  auto run = kmhalf::EncodeTextRun(kmhalf::TextRunAt(u"DejaVu Sans", 48 * 64, u"HH", 40, 60));
  std::vector<uint8_t> p(104 + run.size(), 0);
  auto put = [&](size_t at, uint32_t v) { std::memcpy(p.data() + at, &v, 4); };
  put(0, 0x200000);
  put(4, uint32_t(p.size()));
  put(16, 30);
  put(20, 10);
  put(24, 200);
  put(28, 80);
  put(96, colour);
  put(100, 0xFFFFFF);
  std::memcpy(p.data() + 104, run.data(), run.size());
  return p;
}

// Records one page, with the text when asked; the ink of the first black band.
int BlackInk(bool draw) {
  EngineJob engine;
  RecordingCore& core = engine.core;
  PageJob& job = engine.job;
  // A 300-dpi black plane alone, 10 bands.
  for (uint32_t at : {4u, 6u}) core.SetMode16(at, 300);
  core.SetMode16(8, 1);
  core.SetMode16(16, 10);
  EXPECT_EQ(ControlNEXTBAND(job.dc, nullptr, nullptr), 1);
  std::vector<uint8_t> packet = TextPacket(0);
  if (draw) {
    EXPECT_EQ(NTTextOut(job.dc, packet.data(), nullptr), 1);
  }
  EXPECT_EQ(ControlNEXTBAND(job.dc, nullptr, nullptr), 1);
  if (draw) {
    EXPECT_EQ(NTTextOut(job.dc, packet.data(), nullptr), 1);
  }
  EXPECT_EQ(ControlNEXTBAND(job.dc, nullptr, nullptr), 1);
  EXPECT_EQ(DdiStickyError(job.dc), 0);
  engine.End();
  return core.blackInk.empty() ? -1 : core.blackInk.front();
}

TEST(TextEngine, BlackTextReachesTheBlackBand) {
  EXPECT_EQ(BlackInk(false), 0);
  EXPECT_GT(BlackInk(true), 0);
}

}  // namespace

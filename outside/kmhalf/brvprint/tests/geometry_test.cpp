// Device-pixel geometry: units, image placement, bands that meet, and the
// outlines of wide and dashed pens.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry.h"

namespace brvprint {
namespace {

using Unit = Length::Unit;
const PageGeometry kPage{300, 600, 2400, 6000};

TEST(Geometry, LengthsAtThePageResolution) {
  struct Case {
    Length l;
    Axis axis;
    double pixels;
  } cases[] = {
      {{72, Unit::Point}, Axis::X, 300}, {{72, Unit::Point}, Axis::Y, 600}, {{0.5, Unit::Inch}, Axis::X, 150},
      {{25.4, Unit::Millimetre}, Axis::Y, 600}, {{7, Unit::Pixel}, Axis::Y, 7}, {{50, Unit::Percent}, Axis::X, 1200},
      {{10, Unit::Percent}, Axis::Y, 600},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ToPixels(c.l, c.axis, kPage), c.pixels);
}

TEST(Geometry, ImagePlacement) {
  ImageItem fit;
  // Fitted and centred: a wide image spans the width.
  RectI r = ImageTarget(fit, 200, 100, kPage);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 2400);
  EXPECT_EQ(r.top, 2400);
  EXPECT_EQ(r.bottom, 3600);
  ImageItem placed{"x", {{1, Unit::Inch}, {1, Unit::Inch}}, Length{2, Unit::Inch}, std::nullopt};
  r = ImageTarget(placed, 200, 100, kPage);
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(r.top, 600);
  EXPECT_EQ(r.right, 900);
  EXPECT_EQ(r.bottom, 900);  // proportions kept in pixels: 600 wide, 300 high
}

TEST(Geometry, BandsMeetExactly) {
  int32_t previous = BandEdge(10, 1000, 7, 0);
  EXPECT_EQ(previous, 10);
  for (int32_t r = 1; r <= 7; ++r) {
    const int32_t edge = BandEdge(10, 1000, 7, r);
    EXPECT_GE(edge, previous);
    previous = edge;
  }
  EXPECT_EQ(previous, 1010);
}

double SignedArea(const std::vector<PointF>& p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const PointF& u = p[i];
    const PointF& v = p[(i + 1) % p.size()];
    a += u.x * v.y - v.x * u.y;
  }
  return a / 2;
}

TEST(Geometry, WidePensAreQuadsTurningOneWay) {
  auto quads = WidenPolyline({{0, 0}, {10, 0}, {10, 10}, {10, 10}, {0, 20}}, 4);
  ASSERT_EQ(quads.size(), 3u);  // the repeated point gives no quad
  // Square ends: 10 long plus 2 at each end, 4 wide.
  EXPECT_NEAR(std::fabs(SignedArea(quads[0])), 14 * 4, 1e-9);
  for (const auto& q : quads) EXPECT_GT(SignedArea(q) * SignedArea(quads[0]), 0);
  EXPECT_DOUBLE_EQ(quads[0][0].x, -2);
  EXPECT_DOUBLE_EQ(quads[0][0].y, 2);
}

TEST(Geometry, DashesFollowThePatternAcrossCorners) {
  auto dashes = Dashes({{0, 0}, {10, 0}, {10, 10}}, DashPattern(LineStyle::Dash), 1);  // 6 on, 3 off
  ASSERT_EQ(dashes.size(), 3u);
  EXPECT_EQ(dashes[0].size(), 2u);
  EXPECT_DOUBLE_EQ(dashes[0][1].x, 6);
  // The second dash turns the corner: from (9, 0) over (10, 0) to (10, 5).
  ASSERT_EQ(dashes[1].size(), 3u);
  EXPECT_DOUBLE_EQ(dashes[1][0].x, 9);
  EXPECT_DOUBLE_EQ(dashes[1][2].y, 5);
  EXPECT_DOUBLE_EQ(dashes[2][0].y, 8);
  EXPECT_DOUBLE_EQ(dashes[2][1].y, 10);  // cut short by the line's end
  EXPECT_EQ(Dashes({{0, 0}, {1, 1}}, {}, 1).size(), 1u);
  // A line with a dot every pixel over a vast length stays one piece.
  EXPECT_EQ(Dashes({{-kFarAway, 0}, {kFarAway, 0}}, DashPattern(LineStyle::Dot), 1).size(), 1u);
  EXPECT_DOUBLE_EQ(ToPixels(Length{1e300, Unit::Inch}, Axis::X, kPage), kFarAway);
}

}  // namespace
}  // namespace brvprint

// Pens with width and dashes against a reference rasteriser: a pixel is in
// the stroke when its centre lies within the pen's ellipse of a dash of the
// path, computed here per pixel from the definition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "bandrast.h"
#include "fake_driver.h"
#include "page_data.h"

using namespace bandrast_test;

namespace {

// Draws pens through the RB calls on a fake driver, plays the recorded page back and checks the
// resulting pixels. Stroke runs one table case through the whole sequence: open the page, realise
// the pen, output the path, close, then render. The reference side cuts the same path into
// segments with DashPieces and asks Covered about each pixel, using plane pixels with centres at
// half coordinates. Other tests compare renderings under different band heights and rotation, or
// check fixed pixels where the expected result can be worked out by hand.
struct Segment {
  double ax, ay, bx, by;
};

// Dash pieces of a path (pixel centres), cut from the periodic pattern.
std::vector<Segment> DashPieces(const std::vector<QZPOINT>& points, bool closed, const std::vector<double>& dashes,
                                bool gaps = false) {
  std::vector<Segment> out;
  double total = 0;
  for (double d : dashes) total += d;
  double start = 0;
  // A closed path has one more side, from the last point back to the first, which the modulo below
  // supplies.
  const size_t sides = closed ? points.size() : points.size() - 1;
  for (size_t i = 0; i < sides; ++i) {
    const QZPOINT a = points[i], b = points[(i + 1) % points.size()];
    const double ax = a.x + 0.5, ay = a.y + 0.5, dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    // Repeated points add no length, and the clipping below would divide by zero.
    if (len == 0) continue;
    auto piece = [&](double s0, double s1) {
      // Clips a stretch given in path length to the current side; stretches that miss the side, or
      // only touch its end, add nothing.
      const double u0 = std::max(s0, start), u1 = std::min(s1, start + len);
      if (u1 <= u0) return;
      const double t0 = (u0 - start) / len, t1 = (u1 - start) / len;
      out.push_back({ax + dx * t0, ay + dy * t0, ax + dx * t1, ay + dy * t1});
    };
    // Without a pattern the whole side is one dash and there are no gaps, so a solid pen gives an
    // empty gap list.
    if (total == 0) {
      if (!gaps) piece(start, start + len);
    } else {
      // Starts at the last period that begins at or before this side, so a dash cut by a corner
      // continues after it. With dashes 9 and 5 and a first side about 45.8 long, the second side
      // starts its search at 42, and the dash 42 to 51 is clipped to 45.8 to 51.
      for (double k = std::floor(start / total) * total; k < start + len; k += total) {
        double at = k;
        for (size_t e = 0; e < dashes.size(); ++e) {
          // Even entries are dashes and odd ones gaps, counted afresh in each period, so the list
          // must have an even number of entries.
          if ((e % 2 == 0) != gaps) piece(at, at + dashes[e]);
          at += dashes[e];
        }
      }
    }
    // Length accumulates over the whole path; resetting it per side would restart the pattern at
    // each corner.
    start += len;
  }
  return out;
}

double Distance(const Segment& s, double px, double py, double rx, double ry) {
  // Dividing by the radii turns the pen's ellipse into a unit circle, so a result of 1 is the edge
  // of the stroke whatever the two widths are.
  const double ax = s.ax / rx, ay = s.ay / ry, bx = s.bx / rx, by = s.by / ry, x = px / rx, y = py / ry;
  const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
  // Clamping to the segment's ends gives round caps and joins; a segment of no length is measured
  // as a point.
  const double t = l2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / l2, 0.0, 1.0) : 0.0;
  return std::hypot(x - ax - t * dx, y - ay - t * dy);
}

// -1: too near the edge to judge; else whether the pixel is covered.
int Covered(const std::vector<Segment>& pieces, int x, int y, double rx, double ry) {
  // With no pieces this large start value survives, and the pixel counts as uncovered.
  double best = 1e9;
  for (const Segment& s : pieces) best = std::min(best, Distance(s, x + 0.5, y + 0.5, rx, ry));
  // Callers must test for the negative result before using it as a truth value, since -1 would
  // pass as covered.
  if (std::abs(best - 1) < 1e-6) return -1;
  return best <= 1 ? 1 : 0;
}

// Points are in device pixels too. Stroke multiplies them by the scale itself but hands widths and
// dashes over unscaled, leaving those to the code under test.
struct PenCase {
  const char* name;
  int16_t style;
  std::vector<QZPOINT> points;
  int widthX, widthY;         // device pixels
  std::vector<uint32_t> dashes;  // device pixels
  int bkMode;
  int scale;                  // plane resolution / device resolution
};

// Each scan line holds its three planes one after another, so line y of a plane is row y * 3 +
// plane. The row comes before the column in the arguments.
int Channel(const std::vector<uint8_t>& page, int width, int y, int x, int plane) {
  const int rowBytes = QZBitmapWidthBytes(uint16_t(width), 8);
  return page[(size_t(y) * 3 + plane) * rowBytes + x];
}

// Checks inside use EXPECT because gtest's ASSERT macros need a function returning void; a failed
// step is reported and the sequence goes on.
std::vector<uint8_t> Stroke(const PenCase& c, int width, int height, int bandHeight, bool rotated = false) {
  FakeDriver driver;
  PAGESTUFFtag page = MakePage(15, width, height, bandHeight, rotated);
  page.xResolution = page.yResolution = uint16_t(300 * c.scale);
  // Called without a handle, RBOpenPage returns the size to allocate; RBRealizeObject is used the
  // same way for the pen below.
  std::vector<uint8_t> handle(size_t(RBOpenPage(nullptr, nullptr, 0, 0, nullptr, nullptr, 0)));
  // The resolution argument stays at 300 in both halves while the page has 300 times the scale,
  // and that ratio is what should enlarge the pen.
  EXPECT_EQ(RBOpenPage(handle.data(), &page, 15, 300u | (300u << 16), &driver.callbacks, &driver, 500000), 0);
  const QZLOGPEN logical{0, c.widthX, c.widthY, 0x0000FF};
  std::vector<uint8_t> pen(size_t(RBRealizeObject(handle.data(), &driver, kObjPen, &logical, nullptr, 0)));
  RBRealizeObject(handle.data(), &driver, kObjPen, &logical, pen.data(), 0);
  std::vector<uint8_t> style(4 + 4 * c.dashes.size());
  style[2] = uint8_t(c.dashes.size());
  // Only the first of each entry's four bytes is written, so dash lengths must stay below 256.
  for (size_t i = 0; i < c.dashes.size(); ++i) style[4 + 4 * i] = uint8_t(c.dashes[i]);
  DRAWMODE mode = MakeDrawMode(13, int16_t(c.bkMode), 0x00FF00);
  std::vector<QZPOINT> scaled = c.points;
  for (QZPOINT& p : scaled) p.x = int16_t(p.x * c.scale), p.y = int16_t(p.y * c.scale);
  EXPECT_EQ(RBOutput(handle.data(), &driver, c.style, int16_t(scaled.size()), scaled.data(), pen.data(), nullptr,
                     &mode, nullptr, c.dashes.empty() ? nullptr : reinterpret_cast<const _tagQZPENSTYLE*>(style.data()),
                     nullptr, nullptr),
            1);
  EXPECT_EQ(RBClosePage(handle.data(), &driver), 0);
  Playback p(driver, page, 15, driver.lastOffset[2]);
  EXPECT_EQ(p.Open(), 0);
  return p.RenderPage();
}

// The band test picks its case by index, so new cases belong at the end. Scaled points must fit
// the 64 by 48 page, and dash lists need an even count for DashPieces.
const PenCase kCases[] = {
    {"wide polyline", kOsPolyline, {{5, 5}, {40, 12}, {20, 35}, {50, 44}}, 5, 3, {}, 1, 1},
    {"scaled to the plane", kOsPolyline, {{4, 4}, {28, 20}, {8, 22}}, 3, 2, {}, 1, 2},
    {"dashes", kOsPolyline, {{3, 40}, {30, 3}, {58, 40}}, 4, 4, {9, 5}, 1, 1},
    {"scaled dashes, opaque gaps", kOsPolyline, {{3, 3}, {28, 3}, {28, 20}}, 2, 3, {6, 3, 2, 3}, 2, 2},
    {"dashed polygon", kOsAltPolygon, {{6, 6}, {56, 10}, {30, 42}}, 3, 3, {7, 4}, 2, 1},
};

TEST(Pens, WideAndDashedStrokesFollowTheReference) {
  for (const PenCase& c : kCases) {
    const int width = 64, height = 48;
    const std::vector<uint8_t> page = Stroke(c, width, height, 10);
    std::vector<QZPOINT> points = c.points;
    for (QZPOINT& p : points) p.x = int16_t(p.x * c.scale), p.y = int16_t(p.y * c.scale);
    std::vector<double> dashes;
    for (uint32_t d : c.dashes) dashes.push_back(d * c.scale);
    const bool closed = c.style != kOsPolyline;
    const std::vector<Segment> on = DashPieces(points, closed, dashes);
    const std::vector<Segment> off = DashPieces(points, closed, dashes, true);
    // Half the width on the plane: width 3 at scale 2 gives a radius of 3.
    const double rx = c.widthX * c.scale / 2.0, ry = c.widthY * c.scale / 2.0;
    int wrong = 0, inked = 0, gapped = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const int dash = Covered(on, x, y, rx, ry);
        const int gap = off.empty() ? 0 : Covered(off, x, y, rx, ry);
        // A doubtful gap edge matters only where the background is opaque and no dash covers the
        // pixel.
        if (dash < 0 || (c.bkMode == 2 && gap < 0 && dash == 0)) continue;
        const int red = Channel(page, width, y, x, 0), green = Channel(page, width, y, x, 1);
        const bool pen = red == 255 && green == 0, background = red == 0 && green == 255;
        // The dash is tested first because round ends reach into the neighbouring gaps, where the
        // pen must win over the background.
        if (dash) {
          inked += 1;
          wrong += !pen;
        } else if (gap && c.bkMode == 2) {
          gapped += 1;
          wrong += !background;
        } else {
          // Bare paper must show neither colour; with a transparent background this includes the
          // gaps.
          wrong += pen || background;
        }
      }
    EXPECT_EQ(wrong, 0) << c.name;
    // Guards against a comparison that passes because hardly anything was drawn.
    EXPECT_GT(inked, 40) << c.name;
    if (c.bkMode == 2) {
      EXPECT_GT(gapped, 10) << c.name;
    }
  }
}

TEST(Pens, BandsInAnyOrderAndRotationAgree) {
  const PenCase& c = kCases[4];
  // One band as high as the page is the yardstick for the narrower bands.
  const std::vector<uint8_t> whole = Stroke(c, 64, 48, 48);
  EXPECT_EQ(Stroke(c, 64, 48, 5), whole);
  const std::vector<uint8_t> turned = Stroke(c, 64, 48, 7, true);
  EXPECT_EQ(Stroke(c, 64, 48, 64, true), turned);
  EXPECT_EQ(Stroke(c, 64, 48, 3, true), turned);
  int mismatches = 0;
  for (int x = 0; x < 64; ++x)
    for (int y = 0; y < 48; ++y)
      for (int p = 0; p < 3; ++p) mismatches += Channel(whole, 64, y, x, p) != Channel(turned, 48, 63 - x, y, p);
  EXPECT_EQ(mismatches, 0);
}

TEST(Pens, ThinDashesCountPixelsAlongTheLine) {
  // An odd pattern repeats with dash and gap swapped: 3 on, 3 off.
  for (const auto& [dashes, period, on] : {std::tuple{std::vector<uint32_t>{3, 2}, 5, 3},
                                          std::tuple{std::vector<uint32_t>{3}, 6, 3}}) {
    const PenCase c{"thin", kOsPolyline, {{0, 2}, {30, 2}}, 1, 1, dashes, 2, 1};
    const std::vector<uint8_t> page = Stroke(c, 32, 4, 4);
    for (int x = 0; x <= 30; ++x) {
      const bool dash = x % period < on;
      EXPECT_EQ(Channel(page, 32, 2, x, 0), dash ? 255 : 0) << x;
      EXPECT_EQ(Channel(page, 32, 2, x, 1), dash ? 0 : 255) << x;
    }
    // Column 4 falls in a gap of both patterns, so this also shows that the opaque background
    // stays one pixel high.
    EXPECT_EQ(Channel(page, 32, 1, 4, 1), 255);  // nothing beside the line
    EXPECT_EQ(Channel(page, 32, 1, 4, 0), 255);
  }
}

TEST(Pens, InsideFrameKeepsToTheRectangleAndNullPensDrawNothing) {
  FakeDriver driver;
  const PAGESTUFFtag page = MakePage(15, 32, 32, 32, false);
  Recording r(driver, page, 15);
  const QZLOGPEN inside{6, 4, 4, 0x000000}, null{5, 4, 4, 0x000000};
  std::vector<uint8_t> a(size_t(RBRealizeObject(r.Handle(), &driver, kObjPen, &inside, nullptr, 0)));
  RBRealizeObject(r.Handle(), &driver, kObjPen, &inside, a.data(), 0);
  // The null pen's size is not asked for; the test relies on it needing no more room than the
  // first pen.
  std::vector<uint8_t> b(a.size());
  RBRealizeObject(r.Handle(), &driver, kObjPen, &null, b.data(), 0);
  Object fill = r.Solid(0x0000FF);
  DRAWMODE mode = MakeDrawMode();
  QZPOINT box[2] = {{8, 8}, {24, 20}}, other[2] = {{0, 24}, {10, 31}};
  EXPECT_EQ(RBOutput(r.Handle(), &driver, kOsRectangle, 2, box, a.data(), fill.get(), &mode, nullptr, nullptr, nullptr,
                     nullptr),
            1);
  EXPECT_EQ(RBOutput(r.Handle(), &driver, kOsPolyline, 2, other, b.data(), nullptr, &mode, nullptr, nullptr, nullptr,
                     nullptr),
            1);
  ASSERT_EQ(r.Close(), 0);
  Playback p(driver, page, 15, driver.lastOffset[2]);
  ASSERT_EQ(p.Open(), 0);
  const std::vector<uint8_t> out = p.RenderPage();
  // The frame's centre line runs half a width inside the rectangle.
  const std::vector<Segment> frame = {{10, 10, 22, 10}, {22, 10, 22, 18}, {22, 18, 10, 18}, {10, 18, 10, 10}};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const bool inBox = x >= 8 && x < 24 && y >= 8 && y < 20;
      const int ring = Covered(frame, x, y, 2, 2);
      const int red = Channel(out, 32, y, x, 0), blue = Channel(out, 32, y, x, 2);
      if (ring < 0) continue;
      const int want = ring ? 0 : inBox ? 255 : 510;  // pen, the fill up to the frame, paper
      // Inside the box the difference is compared, because a sum of 255 would accept blue as well
      // as red. The null pen's line lies outside the box, so any trace of it would break the 510
      // expected of paper.
      EXPECT_EQ(ring || !inBox ? red + blue : red - blue, want) << x << "," << y;
    }
  EXPECT_EQ(Channel(out, 32, 11, 8, 0), 0);
}

}  // namespace

namespace {

// The width on a 600-dpi plane of a horizontal pen 4 device pixels wide,
// when the driver passes no resolution to RBOpenPage and its DeviceContext
// holds the page data given (or none): the distance between the centres of
// the outermost lines the pen covers at x = 32 (their ends at half the
// width from the path count as covered).
int WidthOfAWidth4Pen(const PUBLICPAGEDATA* data) {
  FakeDriver driver;
  // Set before the recording opens the page, so the resolution can be looked up there.
  driver.dc.pageData = const_cast<PUBLICPAGEDATA*>(data);
  PAGESTUFFtag page = MakePage(15, 64, 32, 32, false);
  page.xResolution = page.yResolution = 600;
  Recording r(driver, page, 15);
  EXPECT_EQ(r.Open(), 0);
  const QZLOGPEN logical{0, 4, 4, 0x000000};
  std::vector<uint8_t> pen(size_t(RBRealizeObject(r.Handle(), &driver, kObjPen, &logical, nullptr, 0)));
  RBRealizeObject(r.Handle(), &driver, kObjPen, &logical, pen.data(), 0);
  const DRAWMODE mode = MakeDrawMode();
  QZPOINT line[2] = {{4, 16}, {60, 16}};
  EXPECT_EQ(RBOutput(r.Handle(), &driver, kOsPolyline, 2, line, pen.data(), nullptr, &mode, nullptr, nullptr, nullptr,
                     nullptr),
            1);
  EXPECT_EQ(r.Close(), 0);
  Playback p(driver, page, 15, driver.lastOffset[2]);
  EXPECT_EQ(p.Open(), 0);
  const std::vector<uint8_t> out = p.RenderPage();
  // Column 32 is far from the line's round ends. With radius 4 around the centre 16.5, rows 12 to
  // 20 are covered and the result is 8; with radius 2, rows 14 to 18 give 4.
  int top = 32, bottom = -1;
  for (int y = 0; y < 32; ++y)
    if (Channel(out, 64, y, 32, 0) == 0) top = std::min(top, y), bottom = std::max(bottom, y);
  return bottom - top;
}

TEST(Pens, WithoutAResolutionArgumentTheDeviceContextsPageDataGivesIt) {
  PUBLICPAGEDATA data{};
  data.gdiRes[0] = data.gdiRes[1] = 300;
  EXPECT_EQ(WidthOfAWidth4Pen(&data), 8);
  // No page data, or a zero resolution in it: the plane's own.
  EXPECT_EQ(WidthOfAWidth4Pen(nullptr), 4);
  data.gdiRes[0] = data.gdiRes[1] = 0;
  EXPECT_EQ(WidthOfAWidth4Pen(&data), 4);
}

}  // namespace

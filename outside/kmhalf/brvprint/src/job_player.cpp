#include "job_player.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <plat/text.h>

#include "image_reader.h"
#include "image_shrink.h"
#include "kmhalf_text.h"

namespace brvprint {
namespace {

using kmhalf::LineRecord;
using kmhalf::Point;
using kmhalf::Rect;

// Solid colour brush reference.
constexpr uint32_t kSolidBrush = 1;
constexpr uint32_t kRealisedBrush = 4;
// Copy pen in both mixes; pattern copy for filled rectangles.
constexpr uint32_t kMixCopyPen = 0x0D0D;
constexpr uint32_t kRopPatCopy = 0xF0F0;
constexpr uint32_t kWindingFill = 2;
constexpr uint32_t kStretchHalftone = 4;
constexpr uint32_t kFormat24 = 5;

// Positions far off the page are pressed to a range every later sum keeps.
double Bounded(double v) { return std::clamp(v, -1e8, 1e8); }
int32_t Pixel(double v) { return int32_t(std::lround(Bounded(v))); }
int32_t Fix28_4(double v) { return int32_t(std::lround(Bounded(v) * 16)); }
Point Fix(const PointF& p) { return {Fix28_4(p.x), Fix28_4(p.y)}; }

// The line records of polygons (closed) or polylines (open), one after the
// other; each starts a sub-path of its own.
std::vector<LineRecord> PathOf(const std::vector<std::vector<PointF>>& lines, bool closed) {
  std::vector<LineRecord> records;
  for (const auto& line : lines) {
    if (line.size() < 2) continue;
    for (size_t i = 1; i < line.size(); ++i) records.push_back({Fix(line[i - 1]), Fix(line[i]), {}});
    if (closed) records.push_back({Fix(line.back()), Fix(line.front()), {}});
  }
  return records;
}

std::vector<PointF> ToPixels(const std::vector<PointSpec>& points, const PageGeometry& g) {
  std::vector<PointF> out;
  for (const PointSpec& p : points) out.push_back(brvprint::ToPixels(p, g));
  return out;
}

Rect ToRect(const RectI& r) { return {r.left, r.top, r.right, r.bottom}; }

kmhalf::BrushRef Solid(uint32_t rgb) { return {kSolidBrush, PacketColor(rgb)}; }

// The text's bounding rectangle, without the font's metrics: a generous
// box of 0.6 em per character, an em above the baseline and 0.3 below,
// turned with the text.
RectI TextBox(double x, double y, double em, size_t characters, double degrees) {
  const double width = 0.6 * em * double(std::max<size_t>(characters, 1));
  const double corners[4][2] = {{0, -em}, {width, -em}, {width, 0.3 * em}, {0, 0.3 * em}};
  const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
  double left = 1e18, top = 1e18, right = -1e18, bottom = -1e18;
  for (const auto& k : corners) {
    // Counter-clockwise on the page, whose y axis points down.
    const double px = x + k[0] * c + k[1] * s, py = y - k[0] * s + k[1] * c;
    left = std::min(left, px);
    right = std::max(right, px);
    top = std::min(top, py);
    bottom = std::max(bottom, py);
  }
  return {Pixel(std::floor(left)), Pixel(std::floor(top)), Pixel(std::ceil(right)) + 1, Pixel(std::ceil(bottom)) + 1};
}

}  // namespace

bool JobPlayer::Control(const kmhalf::Packet& packet, const std::string& what) {
  Counter counter(sink_, bytes_);
  if (packet.Send(counter)) return true;
  error_ = "the driver refused the " + what + " packet";
  return false;
}

bool JobPlayer::Drawing(const kmhalf::Packet& packet) {
  Counter counter(sink_, bytes_);
  if (packet.Send(counter)) return true;
  ++refused_;
  return false;
}

bool JobPlayer::StartDoc(const kmhalf::Bytes& devmode, bool reset) {
  return Control(kmhalf::StartDocPacket(devmode, reset ? 1 : 0), reset ? "StartDoc (reset)" : "StartDoc");
}

bool JobPlayer::PlayPage(const Page& page, const PageGeometry& g,
                         const std::function<void(const PageProgress&)>& progress) {
  if (!Control(kmhalf::StartPagePacket(), "StartPage")) return false;
  if (!Control(kmhalf::NextBandPacket(), "NEXTBAND (prescan)")) return false;
  if (!Pass(page, g, 1, progress)) return false;
  if (!Control(kmhalf::NextBandPacket(), "NEXTBAND (recording)")) return false;
  if (!Pass(page, g, 2, progress)) return false;
  return Control(kmhalf::NextBandPacket(), "NEXTBAND (page end)");
}

bool JobPlayer::Pass(const Page& page, const PageGeometry& g, int pass,
                     const std::function<void(const PageProgress&)>& progress) {
  for (size_t i = 0; i < page.items.size(); ++i) {
    const Item& item = page.items[i];
    // Large images report as their bands go.
    tick_ = [&] {
      if (progress) progress(PageProgress{pass, i, page.items.size(), bytes_});
    };
    bool ok = true;
    std::visit(
        [&](const auto& shape) {
          using T = std::decay_t<decltype(shape)>;
          if constexpr (std::is_same_v<T, ImageItem>) ok = DrawImage(shape, item.where, g, pass == 1);
          if constexpr (std::is_same_v<T, TextItem>) DrawText(shape, g);
          if constexpr (std::is_same_v<T, RectItem>) DrawRect(shape, g);
          if constexpr (std::is_same_v<T, PolygonItem>) DrawPolygon(shape, g);
          if constexpr (std::is_same_v<T, LineItem>) DrawLine(shape, g);
        },
        item.shape);
    tick_ = nullptr;
    if (!ok) return false;
    if (progress) progress(PageProgress{pass, i + 1, page.items.size(), bytes_});
  }
  return true;
}

bool JobPlayer::DrawImage(const ImageItem& item, const SourcePos& where, const PageGeometry& g, bool prescan) {
  std::string problem;
  std::unique_ptr<ImageReader> reader = OpenImage(item.path, &problem);
  auto fail = [&](const std::string& what) {
    // An image given as a file of its own has no line to name.
    error_ = where.line > 0 ? where.file + ":" + std::to_string(where.line) + ": " + what : what;
    imageFailed_ = true;
    return false;
  };
  if (!reader) return fail(problem);
  int32_t w = reader->Width(), h = reader->Height();
  const RectI target = ImageTarget(item, w, h, g);
  const RectI visible = Intersect(target, RectI{0, 0, g.width, g.height});
  if (visible.Empty()) return true;
  const bool clipped = visible.left != target.left || visible.top != target.top || visible.right != target.right ||
                       visible.bottom != target.bottom;

  kmhalf::Surface band;
  band.format = kFormat24;
  // Bottom-up, the device layer's own order, so the driver need not turn
  // the rows round.
  band.flags = 0;
  if (prescan) {
    // The driver's prescan reduces a 24-bit image to its rectangle and
    // marks it as colour and grey without reading a pixel, so a one-pixel
    // stand-in over the same rectangle tells it all, and the image is
    // decoded once a page.
    band.width = band.height = 1;
    band.stride = 4;
    band.bits.assign(4, 0x80);
    kmhalf::StretchBltCall call;
    call.source = &band;
    call.target = ToRect(target);
    call.sourceRect = Rect{0, 0, 1, 1};
    call.mode = kStretchHalftone;
    if (clipped) call.clip = std::vector<Rect>{ToRect(visible)};
    Drawing(kmhalf::StretchBltPacket(call));
    return true;
  }
  // An image with more pixels than its rectangle has device pixels is
  // reduced to the rectangle as it is read, as the graphics engine's
  // halftone stretch does: the driver then records a page-sized image at
  // most, however large the file.
  const int32_t targetWidth = target.right - target.left, targetHeight = target.bottom - target.top;
  if (w > targetWidth || h > targetHeight) {
    reader = std::make_unique<ShrunkImage>(std::move(reader), std::min(w, targetWidth), std::min(h, targetHeight));
    w = reader->Width();
    h = reader->Height();
  }
  band.width = w;
  band.stride = int32_t((size_t(w) * 3 + 3) & ~size_t(3));
  const int32_t rowsPerBand = int32_t(std::max<size_t>(1, kBandBytes / size_t(band.stride)));
  for (int32_t r0 = 0, r1 = 0; r0 < h; r0 = r1) {
    r1 = std::min(h, r0 + rowsPerBand);
    band.height = r1 - r0;
    band.bits.resize(size_t(band.stride) * size_t(band.height));
    for (int32_t row = band.height - 1; row >= 0; --row)
      if (!reader->ReadRows(band.bits.data() + size_t(row) * size_t(band.stride), 1, size_t(band.stride)))
        return fail(reader->Error());
    const int32_t top = BandEdge(target.top, target.bottom - target.top, h, r0);
    const int32_t bottom = BandEdge(target.top, target.bottom - target.top, h, r1);
    if (bottom <= top || bottom <= visible.top || top >= visible.bottom) continue;
    kmhalf::StretchBltCall call;
    call.source = &band;
    call.target = Rect{target.left, top, target.right, bottom};
    call.sourceRect = Rect{0, 0, w, band.height};
    call.mode = kStretchHalftone;
    if (clipped) call.clip = std::vector<Rect>{ToRect(visible)};
    Drawing(kmhalf::StretchBltPacket(call));
    if (tick_) tick_();
  }
  return true;
}

void JobPlayer::DrawText(const TextItem& item, const PageGeometry& g) {
  const PointF at = brvprint::ToPixels(item.at, g);
  const double em = item.size * g.yDpi / 72.0;
  const std::u16string text = plat::ToUtf16(item.text);
  if (item.text.empty()) return;
  const int32_t x = Pixel(at.x), y = Pixel(at.y);
  const kmhalf::TextRun run = kmhalf::TextRunAt(plat::ToUtf16(item.face), uint32_t(std::lround(em * 64)), text, x,
                                                y, int32_t(std::lround(item.angle * 10)));
  const RectI box = TextBox(at.x, at.y, em, run.glyphs.size(), item.angle);
  kmhalf::TextOutCall call;
  call.opaque = item.background ? 1 : 0;
  call.textRect = ToRect(box);
  call.foreground = PacketColor(item.color);
  call.background = PacketColor(item.background.value_or(0xFFFFFF));
  call.bandEngineBytes = kmhalf::EncodeTextRun(run);
  Drawing(kmhalf::TextOutPacket(call));
}

kmhalf::BrushRef JobPlayer::Brush(const FillSpec& fill) {
  if (!fill.hatch) return Solid(fill.color);
  const auto key = std::make_pair(*fill.hatch, fill.color);
  auto it = brushes_.find(key);
  if (it == brushes_.end()) {
    kmhalf::RealizeBrushCall call;
    call.hatch = *fill.hatch;
    call.foreground = PacketColor(fill.color);
    call.background = 0xFFFFFF;
    // The driver numbers the brushes it took; a refused one gets no number
    // and the fill falls back to the solid colour.
    if (!Drawing(kmhalf::RealizeBrushPacket(call))) return Solid(fill.color);
    it = brushes_.emplace(key, uint32_t(brushes_.size())).first;
  }
  return {kRealisedBrush, it->second};
}

void JobPlayer::DrawRect(const RectItem& item, const PageGeometry& g) {
  const PointF at = brvprint::ToPixels(item.at, g);
  const double w = ToPixels(item.width, Axis::X, g), h = ToPixels(item.height, Axis::Y, g);
  if (item.fill) {
    kmhalf::BitBltCall call;
    call.target = Rect{Pixel(at.x), Pixel(at.y), Pixel(at.x + w), Pixel(at.y + h)};
    call.brush = Brush(*item.fill);
    call.rop4 = kRopPatCopy;
    Drawing(kmhalf::BitBltPacket(call));
  }
  if (item.pen) Stroke({at, {at.x + w, at.y}, {at.x + w, at.y + h}, {at.x, at.y + h}}, true, *item.pen, {}, false, g);
}

void JobPlayer::DrawPolygon(const PolygonItem& item, const PageGeometry& g) {
  std::vector<PointF> points = ToPixels(item.points, g);
  const bool cosmetic = item.pen && PenPixels(*item.pen, g) <= kCosmeticWidth;
  if (item.fill && !cosmetic) {
    kmhalf::PathCall call;
    call.path = PathOf({points}, true);
    call.fill = Brush(*item.fill);
    call.fillOptions = item.winding ? kWindingFill : 0;
    Drawing(kmhalf::FillPathPacket(call));
  }
  if (item.pen) Stroke(std::move(points), true, *item.pen, cosmetic ? item.fill : std::nullopt, item.winding, g);
}

void JobPlayer::DrawLine(const LineItem& item, const PageGeometry& g) {
  std::vector<PointF> points = ToPixels(item.points, g);
  if (points.size() == 2 && item.pen.style == LineStyle::Solid && PenPixels(item.pen, g) <= kCosmeticWidth) {
    // A single cosmetic line is the graphics engine's LineTo.
    const Point a = {Pixel(points[0].x), Pixel(points[0].y)};
    const Point b = {Pixel(points[1].x), Pixel(points[1].y)};
    Drawing(kmhalf::LineToPacket(std::nullopt, Solid(item.pen.color), a, b, std::nullopt, kMixCopyPen));
    return;
  }
  Stroke(std::move(points), false, item.pen, {}, false, g);
}

void JobPlayer::Stroke(std::vector<PointF> points, bool closed, const PenSpec& pen,
                       const std::optional<FillSpec>& fill, bool winding, const PageGeometry& g) {
  const double width = PenPixels(pen, g);
  const std::vector<double> pattern = DashPattern(pen.style);
  if (width <= kCosmeticWidth) {
    kmhalf::PathCall call;
    call.path = PathOf({points}, closed);
    call.pen = Solid(pen.color);
    if (!pattern.empty()) {
      kmhalf::LineAttrs attrs;
      for (double e : pattern) attrs.style.push_back(uint32_t(e));
      call.attrs = attrs;
    }
    if (fill) {
      call.fill = Brush(*fill);
      call.fillOptions = winding ? kWindingFill : 0;
      Drawing(kmhalf::StrokeAndFillPathPacket(call));
    } else {
      Drawing(kmhalf::StrokePathPacket(call));
    }
    return;
  }
  // A geometric pen: its outline filled with the pen's colour.
  if (closed && !points.empty()) points.push_back(points.front());
  std::vector<std::vector<PointF>> quads;
  for (const auto& dash : Dashes(points, pattern, width))
    for (auto& q : WidenPolyline(dash, width)) quads.push_back(std::move(q));
  if (quads.empty()) return;
  kmhalf::PathCall call;
  call.path = PathOf(quads, true);
  call.fill = Solid(pen.color);
  call.fillOptions = kWindingFill;
  Drawing(kmhalf::FillPathPacket(call));
}

}  // namespace brvprint

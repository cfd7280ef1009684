// Test images that look like what a printer gets: photographs (smooth
// gradients under 1/f texture), drawings (soft-edged shapes and lines) and text
// (thin strokes in rows of glyphs).
#include "images.h"

#include <algorithm>
#include <cmath>

namespace train {

namespace {

// Advances x through the reference by a fixed odd step, so repeated calls on one variable walk a
// sequence. Each step of the mixing can be undone, so two different states never give the same
// output.
uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// k must lie in 1..63: with 0 the right shift would be by 64, which is undefined for a 64-bit
// value. Next uses 7 and 45.
uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

constexpr double kPi = 3.14159265358979323846;

using Field = std::vector<float>;

// The ends of the tonal range that Quantise maps 0..255 onto: 0 becomes 28, 128 becomes 115 and
// 255 becomes 201.
constexpr float kToneLow = 28.0f, kToneHigh = 201.0f;

struct Colour {
  float c[3];
};

// Three float planes that hold the scene while it is painted. Values may leave 0..255 in between,
// since textures and noise add without clamping; Quantise clamps them once at the end.
class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h) {
    for (auto& p : p_) p.assign(static_cast<size_t>(w) * h, 0.0f);
  }
  int width() const { return w_; }
  int height() const { return h_; }
  // The order is plane, x, y, whereas Image::at takes plane, y, x. Nothing checks the bounds, so
  // painters clip their boxes to the canvas first.
  float& at(int p, int x, int y) { return p_[p][static_cast<size_t>(y) * w_ + x]; }
  // Moves the pixel towards the colour by the fraction cover: 0 leaves it, 1 replaces it, and 0.25
  // takes 100 under a colour of 200 to 125.
  void Blend(int x, int y, float cover, const Colour& colour) {
    for (int p = 0; p < 3; ++p) at(p, x, y) += (colour.c[p] - at(p, x, y)) * cover;
  }
  // Scenes are painted over 0..255 and then compressed to a print-like tonal
  // range, which keeps the structure of each class away from the extremes.
  Image Quantise() const {
    Image image;
    image.width = w_;
    image.height = h_;
    for (int p = 0; p < 3; ++p) {
      image.plane[p].resize(p_[p].size());
      for (size_t i = 0; i < p_[p].size(); ++i)
        image.plane[p][i] = static_cast<uint8_t>(
            std::floor(kToneLow + (kToneHigh - kToneLow) * std::clamp(p_[p][i], 0.0f, 255.0f) / 255.0f + 0.5f));
    }
    return image;
  }

 private:
  int w_, h_;
  std::vector<float> p_[3];
};

// Maps 0..1 onto 0..1 with zero slope at both ends, so interpolated noise has no creases along
// lattice lines. Smooth(0.25) is 0.15625.
float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }

// Value noise summed over octaves with amplitude proportional to a power of
// the period near 1: a roughly 1/f spectrum, scaled to unit deviation. The
// lattice wraps, so the field tiles without seams when the size is a multiple
// of the largest period.
Field Fractal(Rng& rng, int w, int h) {
  Field f(static_cast<size_t>(w) * h, 0.0f);
  const double exponent = rng.Uniform(0.6, 1.2);
  // Eight octaves, from period 256 down to 2. With an exponent of 1 the coarsest weighs 128 times
  // as much as the finest.
  for (int period = 256; period >= 2; period /= 2) {
    const int gw = std::max(1, w / period), gh = std::max(1, h / period);
    std::vector<float> lattice(static_cast<size_t>(gw) * gh);
    for (float& v : lattice) v = static_cast<float>(rng.Uniform(-1.0, 1.0));
    // The modulus gives the right and bottom neighbours of the last cell a lattice point at the
    // opposite side. With w = 512 and period 256, gw is 2 and column 2 reads column 0.
    auto g = [&](int x, int y) { return lattice[static_cast<size_t>(y % gh) * gw + x % gw]; };
    const float amplitude = static_cast<float>(std::pow(period, exponent));
    for (int y = 0; y < h; ++y) {
      const int iy = y / period;
      const float fy = Smooth(static_cast<float>(y % period) / period);
      for (int x = 0; x < w; ++x) {
        const int ix = x / period;
        const float fx = Smooth(static_cast<float>(x % period) / period);
        const float top = g(ix, iy) + (g(ix + 1, iy) - g(ix, iy)) * fx;
        const float bottom = g(ix, iy + 1) + (g(ix + 1, iy + 1) - g(ix, iy + 1)) * fx;
        f[static_cast<size_t>(y) * w + x] += amplitude * (top + (bottom - top) * fy);
      }
    }
  }
  // The root mean square is taken about zero without subtracting the mean, so a texture strength
  // of 18 means a deviation of about 18 tone steps.
  double sum = 0.0;
  for (float v : f) sum += static_cast<double>(v) * v;
  const float scale = static_cast<float>(1.0 / std::sqrt(sum / static_cast<double>(f.size())));
  for (float& v : f) v *= scale;
  return f;
}

// One shared luma plus a separate offset for each channel. Saturation is a product of two uniforms
// and averages 0.25, so near-grey colours are more frequent than vivid ones.
Colour RandomColour(Rng& rng, double lowLuma = 20.0, double highLuma = 200.0) {
  const double luma = rng.Uniform(lowLuma, highLuma);
  const double saturation = rng.Uniform() * rng.Uniform();
  Colour colour;
  for (float& c : colour.c)
    c = static_cast<float>(std::clamp(luma + saturation * rng.Uniform(-60.0, 60.0), 0.0, 255.0));
  return colour;
}

Colour Mix(const Colour& a, const Colour& b, float t) {
  Colour m;
  for (int p = 0; p < 3; ++p) m.c[p] = a.c[p] + (b.c[p] - a.c[p]) * t;
  return m;
}

// A texture for one fill: an offset into the image's two fields, a strength
// and a colour cast.
struct Texture {
  // Borrowed pointers: the fields must outlive the texture. Synthesise keeps both alive for the
  // whole painting.
  const Field* luma;
  const Field* chroma;
  int dx, dy;
  float strength;
  // The luma field shifts the three channels equally, while the chroma field is weighted by this
  // per-channel factor and so changes the hue.
  float cast[3];
  Colour Apply(const Colour& base, int x, int y, int w, int h) const {
    // The offset wraps at the canvas size, which must also be the size of the fields. With w = 512
    // and dx = 500, x = 20 reads column 8.
    const size_t i = static_cast<size_t>((y + dy) % h) * w + (x + dx) % w;
    const float l = (*luma)[i] * strength, ch = (*chroma)[i] * strength;
    Colour c;
    for (int p = 0; p < 3; ++p) c.c[p] = base.c[p] + l + ch * cast[p];
    return c;
  }
};

// Fills share two fields and differ by offset, strength and cast, which gives them different
// texture without building new noise for each. The addresses of luma and chroma are stored, so
// neither may be a temporary.
Texture RandomTexture(Rng& rng, const Field& luma, const Field& chroma, int w, int h, double maxStrength) {
  Texture t{&luma, &chroma, rng.Below(w), rng.Below(h), static_cast<float>(rng.Uniform(0.0, maxStrength)), {}};
  for (float& c : t.cast) c = static_cast<float>(rng.Uniform(-0.4, 0.4));
  return t;
}

void Background(Canvas& canvas, Rng& rng, const Texture& texture) {
  const int w = canvas.width(), h = canvas.height();
  const Colour a = RandomColour(rng), b = RandomColour(rng);
  // Kind 0 is a linear gradient, kind 1 a radial one, and kind 2 leaves t at 0 and so paints
  // colour a alone. Angle, centre and span are drawn whatever the kind, so the kind does not shift
  // the random stream for what follows.
  const int kind = rng.Below(3);
  const double angle = rng.Uniform(0.0, 2.0 * kPi);
  const double cx = rng.Uniform(0.0, w), cy = rng.Uniform(0.0, h);
  const double span = rng.Uniform(0.5, 2.0) * std::max(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double t = 0.0;
      // The half puts the middle of the gradient at (cx, cy): with a span of 512, a pixel 128
      // further along the angle gets t = 0.75.
      if (kind == 0) t = ((x - cx) * std::cos(angle) + (y - cy) * std::sin(angle)) / span + 0.5;
      if (kind == 1) t = std::hypot(x - cx, y - cy) / span;
      const Colour base = Mix(a, b, static_cast<float>(std::clamp(t, 0.0, 1.0)));
      const Colour c = texture.Apply(base, x, y, w, h);
      for (int p = 0; p < 3; ++p) canvas.at(p, x, y) = c.c[p];
    }
  }
}

struct Point {
  double x, y;
};

// Projects p onto the line through a and b and clamps to the segment, so beyond an end the
// distance is to that end point. A segment of zero length takes t = 0 and acts as a point, which
// Text relies on when both ends of a stroke coincide.
double SegmentDistance(Point p, Point a, Point b) {
  const double vx = b.x - a.x, vy = b.y - a.y;
  const double len2 = vx * vx + vy * vy;
  double t = len2 > 0.0 ? ((p.x - a.x) * vx + (p.y - a.y) * vy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - a.x - t * vx, p.y - a.y - t * vy);
}

// Signed distance to a simple polygon, negative inside.
double PolygonDistance(Point p, const std::vector<Point>& v) {
  double d = 1e30;
  bool inside = false;
  // j trails i by one and starts at the last vertex, so the closing edge is covered too.
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
    d = std::min(d, SegmentDistance(p, v[j], v[i]));
    // Even-odd test: a ray from p towards larger x flips inside at each edge it crosses. Comparing
    // with > on both ends counts a vertex at the ray's height once, and since the two results must
    // differ, the division never has equal y values.
    if ((v[i].y > p.y) != (v[j].y > p.y) &&
        p.x < (v[j].x - v[i].x) * (p.y - v[i].y) / (v[j].y - v[i].y) + v[i].x)
      inside = !inside;
  }
  return inside ? -d : d;
}

// Paints a filled shape with a soft edge of `edge` pixels, given its signed
// distance over a bounding box.
template <typename Distance>
void FillShape(Canvas& canvas, double x0, double y0, double x1, double y1, double edge, Distance distance,
               const Colour& a, const Colour& b, double angle, double span, const Texture& texture) {
  const int w = canvas.width(), h = canvas.height();
  // The box grows by the soft edge and two pixels of slack, then is clipped to the canvas. A shape
  // wholly outside gives an empty range and paints nothing.
  const int xa = std::max(0, static_cast<int>(x0 - edge - 2)), xb = std::min(w - 1, static_cast<int>(x1 + edge + 2));
  const int ya = std::max(0, static_cast<int>(y0 - edge - 2)), yb = std::min(h - 1, static_cast<int>(y1 + edge + 2));
  const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  for (int y = ya; y <= yb; ++y) {
    for (int x = xa; x <= xb; ++x) {
      const double d = distance(Point{x + 0.5, y + 0.5});
      // The edge is centred on the outline: cover is 0.5 at d = 0, full from edge / 2 inside and
      // none from edge / 2 outside. With edge = 2, d = 0.5 gives 0.25.
      const double cover = std::clamp(0.5 - d / edge, 0.0, 1.0);
      if (cover <= 0.0) continue;
      const double t = ((x - cx) * std::cos(angle) + (y - cy) * std::sin(angle)) / span + 0.5;
      const Colour base = Mix(a, b, static_cast<float>(std::clamp(t, 0.0, 1.0)));
      canvas.Blend(x, y, static_cast<float>(cover), texture.Apply(base, x, y, w, h));
    }
  }
}

void Shape(Canvas& canvas, Rng& rng, const Field& luma, const Field& chroma) {
  const int w = canvas.width(), h = canvas.height();
  const double cx = rng.Uniform(0.0, w), cy = rng.Uniform(0.0, h);
  const double size = rng.Uniform(8.0, 160.0);
  const double edge = rng.Uniform(1.2, 4.0);
  const Colour a = RandomColour(rng);
  // About three shapes in ten get a gradient between two colours; for the others both ends are
  // equal and the gradient has no effect.
  const Colour b = rng.Uniform() < 0.3 ? RandomColour(rng) : a;
  const double angle = rng.Uniform(0.0, 2.0 * kPi);
  const Texture texture = RandomTexture(rng, luma, chroma, w, h, 18.0);
  if (rng.Below(2) == 0) {
    const int n = 3 + rng.Below(4);
    std::vector<double> angles(n);
    for (double& t : angles) t = rng.Uniform(0.0, 2.0 * kPi);
    // Sorted angles take the outline round the centre in one direction; in the order drawn, its
    // edges would jump back and forth across the shape.
    std::sort(angles.begin(), angles.end());
    std::vector<Point> v;
    double x0 = cx, y0 = cy, x1 = cx, y1 = cy;
    for (double t : angles) {
      const double r = size * rng.Uniform(0.4, 1.0);
      v.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
      x0 = std::min(x0, v.back().x), x1 = std::max(x1, v.back().x);
      y0 = std::min(y0, v.back().y), y1 = std::max(y1, v.back().y);
    }
    FillShape(canvas, x0, y0, x1, y1, edge, [&](Point p) { return PolygonDistance(p, v); }, a, b, angle, size * 2,
              texture);
  } else {
    const double rx = size, ry = size * rng.Uniform(0.2, 1.0), turn = rng.Uniform(0.0, kPi);
    const double ct = std::cos(turn), st = std::sin(turn);
    auto distance = [&](Point p) {
      const double u = (p.x - cx) * ct + (p.y - cy) * st, v = -(p.x - cx) * st + (p.y - cy) * ct;
      const double q = std::sqrt(u * u / (rx * rx) + v * v / (ry * ry));
      // At the centre both q and the gradient below vanish and the estimate would be 0 / 0. Inside
      // half the ellipse's size a fixed depth is returned instead; for a circle it meets the
      // estimate exactly at q = 0.5.
      if (q < 0.5) return -ry / 2;
      const double gradient = std::sqrt(u * u / (rx * rx * rx * rx) + v * v / (ry * ry * ry * ry)) / q;
      // First-order distance: how far q is from 1, divided by how fast q changes per pixel. For a
      // circle it is exact: radius 10 at 12 pixels from the centre gives q = 1.2, gradient 0.1 and
      // distance 2.
      return (q - 1.0) / gradient;
    };
    // ry is at most rx, so a box of rx in both directions holds the ellipse at any turn.
    FillShape(canvas, cx - rx, cy - rx, cx + rx, cy + rx, edge, distance, a, b, angle, size * 2, texture);
  }
}

// Strokes of width `width` along segments, with a soft edge of `edge` pixels.
void Strokes(Canvas& canvas, const std::vector<std::pair<Point, Point>>& segments, double width, double edge,
             const Colour& colour) {
  // Without segments the box below would keep its 1e30 limits, which do not fit an int.
  if (segments.empty()) return;
  double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
  for (const auto& [a, b] : segments) {
    x0 = std::min({x0, a.x, b.x}), x1 = std::max({x1, a.x, b.x});
    y0 = std::min({y0, a.y, b.y}), y1 = std::max({y1, a.y, b.y});
  }
  // Cover ends at width / 2 + edge / 2 from a line, and the callers keep edge to 2 at most, so a
  // margin of width + 2 is enough.
  const int xa = std::max(0, static_cast<int>(x0 - width - 2)), xb = std::min(canvas.width() - 1, static_cast<int>(x1 + width + 2));
  const int ya = std::max(0, static_cast<int>(y0 - width - 2)), yb = std::min(canvas.height() - 1, static_cast<int>(y1 + width + 2));
  for (int y = ya; y <= yb; ++y) {
    for (int x = xa; x <= xb; ++x) {
      // The nearest segment alone decides the cover, so the pixel is blended once and the soft
      // edges of crossing strokes do not add up.
      double d = 1e30;
      for (const auto& [a, b] : segments) d = std::min(d, SegmentDistance(Point{x + 0.5, y + 0.5}, a, b));
      // Half cover lies at width / 2 from the line. A stroke narrower than its edge stays pale
      // even in the middle: width 0.8 with edge 2 peaks at 0.7.
      const double cover = std::clamp((width / 2 - d) / edge + 0.5, 0.0, 1.0);
      if (cover > 0.0) canvas.Blend(x, y, static_cast<float>(cover), colour);
    }
  }
}

void Text(Canvas& canvas, Rng& rng) {
  const double height = rng.Uniform(6.0, 40.0);
  // The upper limit follows the glyph height: 1.2 pixels at height 6 and 8 pixels at height 40.
  const double width = rng.Uniform(0.8, std::max(1.2, height / 5));
  const double edge = rng.Uniform(1.0, 2.0);
  // One block in three has light ink, the rest dark.
  const Colour ink = rng.Below(3) == 0 ? RandomColour(rng, 170.0, 215.0) : RandomColour(rng, 25.0, 70.0);
  const int lines = 1 + rng.Below(5), glyphs = 4 + rng.Below(17);
  double y = rng.Uniform(0.0, canvas.height());
  // Text may start left of the canvas or run past its right side; Strokes clips it, which gives
  // cut-off glyphs at the borders.
  const double left = rng.Uniform(-height, canvas.width() * 0.7);
  for (int line = 0; line < lines; ++line, y += height * rng.Uniform(1.3, 1.8)) {
    double x = left;
    for (int g = 0; g < glyphs; ++g) {
      const double gw = height * rng.Uniform(0.4, 0.8);
      std::vector<std::pair<Point, Point>> segments;
      const int n = 2 + rng.Below(3);
      for (int s = 0; s < n; ++s) {
        // Picks one of nine points on a 3 x 3 grid over the glyph cell, as Below(3) / 2.0 is 0,
        // 0.5 or 1. Braces fix the order of the two draws, which keeps the stream the same with
        // any compiler.
        auto corner = [&] { return Point{x + gw * rng.Below(3) / 2.0, y + height * rng.Below(3) / 2.0}; };
        segments.push_back({corner(), corner()});
      }
      Strokes(canvas, segments, width, edge, ink);
      // One gap in five is widened from 0.2 to 0.6 of the height, like a space between words.
      x += gw + height * (rng.Below(5) == 0 ? 0.6 : 0.2);
    }
  }
}

void Lines(Canvas& canvas, Rng& rng) {
  const Point a{rng.Uniform(0.0, canvas.width()), rng.Uniform(0.0, canvas.height())};
  const Point b{rng.Uniform(0.0, canvas.width()), rng.Uniform(0.0, canvas.height())};
  const double width = rng.Uniform(0.7, 3.0), edge = rng.Uniform(1.0, 2.0);
  Strokes(canvas, {{a, b}}, width, edge, RandomColour(rng));
}

}  // namespace

// The generator would stay at zero for ever from an all-zero state. Successive SplitMix outputs
// differ from one another, so at most one of the four words can be zero.
Rng::Rng(uint64_t seed) {
  for (uint64_t& s : s_) s = SplitMix(seed);
}

// The result comes from s_[1] before the update. The xor steps read words changed by the steps
// above them, so their order is part of the sequence, and changing it changes the images and the
// trained tables.
uint64_t Rng::Next() {
  const uint64_t result = Rotl(s_[1] * 5, 7) * 9;
  const uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 45);
  return result;
}

// The top 53 bits fill a double's precision exactly, so the largest result is 1 - 2^-53 and never
// 1.
double Rng::Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

double Rng::Uniform(double low, double high) { return low + (high - low) * Uniform(); }

// Uniform stays below 1, so the result is at most n - 1 for a positive n.
int Rng::Below(int n) { return static_cast<int>(Uniform() * n); }

// Twelve uniforms have a sum of mean 6 and variance 12 * 1/12 = 1. The result is bounded by -6 and
// 6, and one call uses twelve draws.
double Rng::Normal() {
  double sum = 0.0;
  for (int i = 0; i < 12; ++i) sum += Uniform();
  return sum - 6.0;
}

// One generator feeds all the steps in turn, so an added, removed or moved draw changes everything
// painted after it. Later layers cover earlier ones: background, shapes, lines, then text.
Image Synthesise(uint64_t seed, int width, int height) {
  Rng rng(seed);
  Canvas canvas(width, height);
  const Field luma = Fractal(rng, width, height), chroma = Fractal(rng, width, height);
  Background(canvas, rng, RandomTexture(rng, luma, chroma, width, height, 30.0));
  // The start value is drawn once, giving 3 to 11 shapes.
  for (int i = 3 + rng.Below(9); i > 0; --i) Shape(canvas, rng, luma, chroma);
  for (int i = rng.Below(5); i > 0; --i) Lines(canvas, rng);
  for (int i = rng.Below(4); i > 0; --i) Text(canvas, rng);
  // Noise goes on last so that it covers all layers alike, independently in each channel. Quantise
  // later shrinks it with the tones, so a deviation of 3 ends up near 2.
  const double noise = rng.Uniform(0.0, 3.0);
  for (int p = 0; p < 3; ++p)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) canvas.at(p, x, y) += static_cast<float>(noise * rng.Normal());
  return canvas.Quantise();
}

// The sum is formed in int, so four bytes cannot overflow, and adding 2 rounds halves up: a sum of
// 6 gives 2. An odd last row or column is dropped.
Image Downsample(const Image& image) {
  Image half;
  half.width = image.width / 2;
  half.height = image.height / 2;
  for (int p = 0; p < 3; ++p) {
    half.plane[p].resize(static_cast<size_t>(half.width) * half.height);
    for (int y = 0; y < half.height; ++y)
      for (int x = 0; x < half.width; ++x)
        half.plane[p][static_cast<size_t>(y) * half.width + x] = static_cast<uint8_t>(
            (image.at(p, 2 * y, 2 * x) + image.at(p, 2 * y, 2 * x + 1) + image.at(p, 2 * y + 1, 2 * x) +
             image.at(p, 2 * y + 1, 2 * x + 1) + 2) >> 2);
  }
  return half;
}

}  // namespace train

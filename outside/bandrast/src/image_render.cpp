#include "image_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <ressynth/ressynth.h>

#include "ink.h"
#include "published_rop3.h"

namespace bandrast {

namespace {

// Carves aligned pieces out of one block of the driver's memory.
class Arena {
 public:
  explicit Arena(const Memory& memory) : block_(memory) {}
  bool Reserve(size_t bytes) { return bytes <= 0xFFFFFFF0u && block_.Allocate(uint32_t(bytes)); }
  template <typename T>
  T* Take(size_t count) {
    T* p = reinterpret_cast<T*>(block_.Data() + at_);
    at_ += (count * sizeof(T) + 15) & ~size_t(15);
    return p;
  }
  static size_t Bytes(size_t count, size_t size) { return (count * size + 15) & ~size_t(15); }

 private:
  ScopedBlock block_;
  size_t at_ = 0;
};

// Pixels of the stored strip in source coordinates, held to the stored ones.
class StripPixels {
 public:
  explicit StripPixels(const ImageRecord& r) : r_(r) {}
  uint8_t Index(int32_t row, int32_t column) const { return IndexIn(Line(row), Column(column)); }
  uint8_t IndexIn(const uint8_t* line, uint32_t c) const {
    switch (r_.bitCount) {
      case 1: return (line[c >> 3] >> (7 - (c & 7))) & 1;
      case 4: return (c & 1) ? line[c >> 1] & 0x0F : line[c >> 1] >> 4;
      default: return line[c];
    }
  }
  // Red, green, blue of a pixel.
  // Red, green, blue of columns [first, end) of a row.
  void RgbRow(int32_t row, int32_t first, int32_t end, float* out) const {
    const uint8_t* line = Line(row);
    if (r_.bitCount == 24) {
      for (int32_t c = first; c < end; ++c, out += 3) {
        const uint8_t* p = line + size_t(Column(c)) * 3;
        out[0] = p[2], out[1] = p[1], out[2] = p[0];
      }
      return;
    }
    for (int32_t c = first; c < end; ++c, out += 3) {
      const uint8_t* e = Entry(IndexIn(line, Column(c)));
      out[0] = e[2], out[1] = e[1], out[2] = e[0];
    }
  }
  void Rgb(int32_t row, int32_t column, float out[3]) const {
    if (r_.bitCount == 24) {
      const uint8_t* p = Line(row) + size_t(Column(column)) * 3;
      out[0] = p[2], out[1] = p[1], out[2] = p[0];
      return;
    }
    const uint8_t* e = Entry(Index(row, column));
    out[0] = e[2], out[1] = e[1], out[2] = e[0];
  }
  const uint8_t* Entry(uint8_t index) const {
    static const uint8_t kBlack[4] = {0, 0, 0, 0};
    return index < r_.colours ? r_.table + size_t(index) * 4 : kBlack;
  }

 private:
  const uint8_t* Line(int32_t row) const {
    const int64_t k = std::clamp<int64_t>(int64_t(row) - r_.row0, 0, int64_t(r_.rows) - 1);
    return r_.pixels + size_t(k) * r_.rowBytes;
  }
  uint32_t Column(int32_t column) const {
    return uint32_t(std::clamp<int64_t>(int64_t(column) - r_.column0, 0, int64_t(r_.columns) - 1));
  }
  const ImageRecord& r_;
};

// A source of red, green and blue samples by row and column.
class RgbSource {
 public:
  virtual ~RgbSource() = default;
  virtual void Row(int32_t row, int32_t first, int32_t end, float* out) const = 0;  // 3 floats per pixel
};

class StripRgb : public RgbSource {
 public:
  explicit StripRgb(const StripPixels& pixels) : pixels_(pixels) {}
  void Row(int32_t row, int32_t first, int32_t end, float* out) const override {
    pixels_.RgbRow(row, first, end, out);
  }

 private:
  const StripPixels& pixels_;
};

// The strip's pixels of rows [row0, row0 + rows) and columns [column0,
// column0 + columns), doubled by resolution synthesis; the two pixels of
// context around them repeat the edge where the valid source ends.
class DoubledRgb : public RgbSource {
 public:
  bool Make(Arena& arena, const StripPixels& pixels, const ImageRecord& r, int32_t row0, int32_t rows,
            int32_t column0, int32_t columns) {
    row0_ = 2 * row0, column0_ = 2 * column0, columns_ = 2 * columns, rows_ = 2 * rows;
    const int32_t inRows = rows + 4, inColumns = columns + 4;
    uint8_t* in = arena.Take<uint8_t>(size_t(3) * inRows * inColumns);
    out_ = arena.Take<uint8_t>(size_t(3) * rows_ * columns_);
    uint8_t** pointers = arena.Take<uint8_t*>(size_t(3) * (inRows + rows_));
    if (!in || !out_ || !pointers) return false;
    for (int32_t y = 0; y < inRows; ++y) {
      const int32_t sr = std::clamp(row0 - 2 + y, r.y.v0, r.y.v1 - 1);
      for (int32_t x = 0; x < inColumns; ++x) {
        const int32_t sc = std::clamp(column0 - 2 + x, r.x.v0, r.x.v1 - 1);
        float rgb[3];
        pixels.Rgb(sr, sc, rgb);
        for (int p = 0; p < 3; ++p) in[(size_t(p) * inRows + y) * inColumns + x] = uint8_t(rgb[p]);
      }
    }
    uint8_t** inRowsOf[3];
    uint8_t** outRowsOf[3];
    for (int p = 0; p < 3; ++p) {
      inRowsOf[p] = pointers + size_t(p) * inRows;
      outRowsOf[p] = pointers + size_t(3) * inRows + size_t(p) * rows_;
      for (int32_t y = 0; y < inRows; ++y) inRowsOf[p][y] = in + (size_t(p) * inRows + y) * inColumns;
      for (int32_t y = 0; y < rows_; ++y) outRowsOf[p][y] = out_ + (size_t(p) * rows_ + y) * columns_;
    }
    RESSYNIMAGE source{uint16_t(inRows), uint16_t(inColumns), {}, inRowsOf};
    RESSYNIMAGE destination{0, 0, {}, outRowsOf};
    return DoResSyn(&source, &destination) == 0;
  }
  void Row(int32_t row, int32_t first, int32_t end, float* out) const override {
    const int32_t y = std::clamp(row - row0_, 0, rows_ - 1);
    for (int32_t c = first; c < end; ++c, out += 3) {
      const int32_t x = std::clamp(c - column0_, 0, columns_ - 1);
      for (int p = 0; p < 3; ++p) out[p] = out_[(size_t(p) * rows_ + y) * columns_ + x];
    }
  }
  static size_t Bytes(int32_t rows, int32_t columns) {
    return Arena::Bytes(size_t(3) * (rows + 4) * (columns + 4), 1) +
           Arena::Bytes(size_t(12) * rows * columns, 1) + Arena::Bytes(size_t(3) * (rows + 4 + 2 * rows), 8);
  }

 private:
  int32_t row0_ = 0, column0_ = 0, rows_ = 1, columns_ = 1;
  uint8_t* out_ = nullptr;
};

uint8_t Level(float v) { return v >= 127.5f ? 255 : 0; }
uint8_t Round(float v) { return uint8_t(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

// The nearest entry of the page palette, or black and white without one.
uint8_t NearestEntry(const ImageRecord& r, const uint8_t rgb[3]) {
  if (!r.colours) return (299u * rgb[0] + 587u * rgb[1] + 114u * rgb[2]) / 1000u >= 128 ? 255 : 0;
  uint32_t best = ~0u;
  uint8_t index = 0;
  for (uint32_t i = 0; i < r.colours; ++i) {
    const uint8_t* e = r.table + size_t(i) * 4;
    const int dr = int(e[2]) - rgb[0], dg = int(e[1]) - rgb[1], db = int(e[0]) - rgb[2];
    const uint32_t d = uint32_t(dr * dr + dg * dg + db * db);
    if (d < best) best = d, index = uint8_t(i);
  }
  return index;
}

// Filtered red, green, blue as the band's plane values.
void ToPlanes(Format f, const ImageRecord& r, const float rgb[3], uint8_t out[3]) {
  switch (f) {
    case Format::Rgb8:
      for (int p = 0; p < 3; ++p) out[p] = Round(rgb[p]);
      return;
    case Format::Rgb1:
      for (int p = 0; p < 3; ++p) out[p] = Level(rgb[p]);
      return;
    case Format::Black1:
      out[0] = out[1] = out[2] = Level((299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2]) / 1000);
      return;
    case Format::Palette8: {
      const uint8_t c[3] = {Round(rgb[0]), Round(rgb[1]), Round(rgb[2])};
      out[0] = out[1] = out[2] = NearestEntry(r, c);
      return;
    }
  }
}

// Reads and writes runs of logical pixels as plane values (0 or 255 on
// 1-bit planes).
class BandPixels {
 public:
  BandPixels(const Geometry& g, const QZBITMAP& band, int firstLine) : g_(g), band_(band), firstLine_(firstLine) {}

  void Read(int y, int x0, int n, uint8_t* planes) const {
    if (Direct()) {
      for (int p = 0; p < PlanesOf(g_.format); ++p) std::memcpy(planes + size_t(p) * n, Row(y - firstLine_, p) + x0, size_t(n));
      return;
    }
    for (int i = 0; i < n; ++i) {
      int line, column;
      Place(y, x0 + i, &line, &column);
      for (int p = 0; p < PlanesOf(g_.format); ++p) planes[p * n + i] = Get(line, column, p);
    }
  }
  void Write(int y, int x0, int n, const uint8_t* planes) const {
    if (Direct()) {
      for (int p = 0; p < PlanesOf(g_.format); ++p) std::memcpy(Row(y - firstLine_, p) + x0, planes + size_t(p) * n, size_t(n));
      return;
    }
    if (!g_.rotated) {
      for (int p = 0; p < PlanesOf(g_.format); ++p) {
        uint8_t* row = Row(y - firstLine_, p);
        const uint8_t* v = planes + size_t(p) * n;
        for (int i = 0; i < n; ++i) {
          const int x = x0 + i;
          const uint8_t bit = uint8_t(0x80 >> (x & 7));
          row[x >> 3] = v[i] >= 128 ? uint8_t(row[x >> 3] | bit) : uint8_t(row[x >> 3] & ~bit);
        }
      }
      return;
    }
    for (int i = 0; i < n; ++i) {
      int line, column;
      Place(y, x0 + i, &line, &column);
      for (int p = 0; p < PlanesOf(g_.format); ++p) Set(line, column, p, planes[p * n + i]);
    }
  }

 private:
  bool Direct() const { return !g_.rotated && BitsOf(g_.format) == 8; }
  void Place(int y, int x, int* line, int* column) const {
    if (g_.rotated) *line = g_.width - 1 - x - firstLine_, *column = y;
    else *line = y - firstLine_, *column = x;
  }
  uint8_t* Row(int line, int plane) const {
    return static_cast<uint8_t*>(band_.bits) + (size_t(line) * band_.planes + plane) * band_.widthBytes;
  }
  uint8_t Get(int line, int column, int plane) const {
    const uint8_t* row = Row(line, plane);
    if (BitsOf(g_.format) == 8) return row[column];
    return (row[column >> 3] & (0x80 >> (column & 7))) ? 255 : 0;
  }
  void Set(int line, int column, int plane, uint8_t v) const {
    uint8_t* row = Row(line, plane);
    if (BitsOf(g_.format) == 8) {
      row[column] = v;
      return;
    }
    const uint8_t mask = uint8_t(0x80 >> (column & 7));
    row[column >> 3] = v >= 128 ? uint8_t(row[column >> 3] | mask) : uint8_t(row[column >> 3] & ~mask);
  }
  const Geometry& g_;
  const QZBITMAP& band_;
  int firstLine_;
};

}  // namespace

int16_t DrawImage(const Memory& memory, const Geometry& g, const ImageRecord& r, const Box& window,
                  const QZBITMAP& band, int firstLine, bool* painted) {
  const Box box = Intersect(r.box, window);
  if (box.Empty()) return 0;
  const int n = box.right - box.left;
  const int planes = PlanesOf(g.format);
  const bool nearest = g.format == Format::Palette8 ? r.bitCount != 24 : r.bitCount == 1;
  const bool doubled = r.resSyn && !nearest;
  const Axis ax = doubled ? Scaled(r.x, 2) : r.x, ay = doubled ? Scaled(r.y, 2) : r.y;
  const StripPixels pixels(r);

  // Source columns and rows the box reads, in the (doubled) source's terms.
  int32_t cFirst, cEnd, rFirst, rEnd;
  r.x.Needed(box.left, box.right, &cFirst, &cEnd);
  r.y.Needed(box.top, box.bottom, &rFirst, &rEnd);
  if (doubled) cFirst *= 2, cEnd *= 2;
  const int taps = ax.MaxTaps(), vTaps = ay.MaxTaps();
  const size_t sourceColumns = size_t(cEnd - cFirst);
  const render24::RopProgram program = PublishedRop(r.rop3);
  constexpr int kRing = 4;

  size_t bytes = Arena::Bytes(size_t(n) * 4, 1) * 2 + Arena::Bytes(size_t(n) * taps, 4) +
                 Arena::Bytes(size_t(vTaps), 4) + Arena::Bytes(size_t(3) * n * (kRing + 1), 4) +
                 Arena::Bytes(sourceColumns * 3, 4) + Arena::Bytes(size_t(n) * 13, 1) +
                 Arena::Bytes(render24::RopScratchBytes(program, size_t(n)), 1) + 64;
  if (doubled) bytes += DoubledRgb::Bytes(rEnd - rFirst, cEnd / 2 - cFirst / 2);
  Arena arena(memory);
  if (!arena.Reserve(bytes)) return kBrNoMemory;
  int32_t* hFirst = arena.Take<int32_t>(size_t(n));
  int32_t* hCount = arena.Take<int32_t>(size_t(n));
  float* hWeights = arena.Take<float>(size_t(n) * taps);
  float* vWeights = arena.Take<float>(size_t(vTaps));
  float* ring = arena.Take<float>(size_t(3) * n * kRing);
  float* acc = arena.Take<float>(size_t(3) * n);
  float* sourceRow = arena.Take<float>(sourceColumns * 3);
  uint8_t* source = arena.Take<uint8_t>(size_t(3) * n);
  uint8_t* pattern = arena.Take<uint8_t>(size_t(3) * n);
  uint8_t* mask = arena.Take<uint8_t>(size_t(n));
  uint8_t* dest = arena.Take<uint8_t>(size_t(3) * n);
  uint8_t* rop = arena.Take<uint8_t>(render24::RopScratchBytes(program, size_t(n)) + 1);

  Ink ink;
  if (r.brush.present) {
    // A brush under a block transfer shows every pixel: hatch gaps take the
    // background colour.
    if (!ink.FromBrush(memory, g, r.brush, 2, r.background, r.textColour)) return kBrNoMemory;
  } else {
    ink.Solid(g.format, r.textColour);
  }

  // Plane values of each index, for the nearest-neighbour forms.
  uint8_t lut[256][3];
  if (nearest) {
    for (int i = 0; i < 256; ++i) {
      const uint8_t* e = pixels.Entry(uint8_t(i));
      if (g.format == Format::Palette8) lut[i][0] = lut[i][1] = lut[i][2] = e[2];
      else ColourToPlanes(g.format, uint32_t(e[2]) | (uint32_t(e[1]) << 8) | (uint32_t(e[0]) << 16), lut[i]);
    }
    for (int i = 0; i < n; ++i) hFirst[i] = r.x.Nearest(box.left + i);
  } else {
    // Taps as offsets into the needed columns, kept within them.
    for (int i = 0; i < n; ++i) {
      hCount[i] = std::min(ax.Taps(box.left + i, &hFirst[i], hWeights + size_t(i) * taps), int32_t(sourceColumns));
      hFirst[i] = std::clamp<int32_t>(hFirst[i] - cFirst, 0, int32_t(sourceColumns) - hCount[i]);
    }
  }

  DoubledRgb doubledSource;
  StripRgb stripSource(pixels);
  const RgbSource* rgb = &stripSource;
  if (doubled) {
    if (!doubledSource.Make(arena, pixels, r, rFirst, rEnd - rFirst, cFirst / 2, cEnd / 2 - cFirst / 2))
      return kBrNoMemory;
    rgb = &doubledSource;
  }
  int32_t ringRow[kRing] = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
  // The black plane needs only the luminance, which filters as the colours do.
  const int ch = g.format == Format::Black1 ? 1 : 3;
  // A source row resampled across the box, kept for the rows that follow.
  auto across = [&](int32_t row) -> const float* {
    float* slot = ring + size_t(ch) * n * size_t(((row % kRing) + kRing) % kRing);
    int32_t& tag = ringRow[((row % kRing) + kRing) % kRing];
    if (tag == row) return slot;
    tag = row;
    rgb->Row(row, cFirst, cEnd, sourceRow);
    if (ch == 1)
      for (size_t c = 0; c < sourceColumns; ++c)
        sourceRow[c] = (299 * sourceRow[3 * c] + 587 * sourceRow[3 * c + 1] + 114 * sourceRow[3 * c + 2]) / 1000;
    for (int i = 0; i < n; ++i) {
      float v[3] = {0, 0, 0};
      const float* w = hWeights + size_t(i) * taps;
      const float* s = sourceRow + size_t(hFirst[i]) * ch;
      for (int k = 0; k < hCount[i]; ++k, s += ch)
        for (int c = 0; c < ch; ++c) v[c] += w[k] * s[c];
      for (int c = 0; c < ch; ++c) slot[ch * i + c] = v[c];
    }
    return slot;
  };

  const BandPixels bandPixels(g, band, firstLine);
  for (int y = box.top; y < box.bottom; ++y) {
    if (nearest) {
      const int32_t row = r.y.Nearest(y);
      for (int i = 0; i < n; ++i) {
        const uint8_t* v = lut[pixels.Index(row, hFirst[i])];
        source[i] = v[0], source[n + i] = v[1], source[2 * n + i] = v[2];
      }
    } else {
      int32_t first;
      const int count = ay.Taps(y, &first, vWeights);
      std::fill(acc, acc + size_t(ch) * n, 0.0f);
      for (int k = 0; k < count; ++k) {
        const float* line = across(first + k);
        for (size_t i = 0; i < size_t(ch) * n; ++i) acc[i] += vWeights[k] * line[i];
      }
      if (ch == 1) {
        for (int i = 0; i < n; ++i) source[i] = Level(acc[i]);
      } else if (g.format == Format::Rgb8) {
        for (int i = 0; i < n; ++i)
          for (int p = 0; p < 3; ++p) source[size_t(p) * n + i] = Round(acc[3 * size_t(i) + p]);
      } else {
        for (int i = 0; i < n; ++i) {
          uint8_t v[3] = {0, 0, 0};
          ToPlanes(g.format, r, acc + size_t(3) * i, v);
          source[i] = v[0], source[n + i] = v[1], source[2 * n + i] = v[2];
        }
      }
    }
    if (program.flags & render24::kRopUsesP) ink.Sample(y, box.left, n, pattern, mask);
    if (program.flags & render24::kRopUsesD) bandPixels.Read(y, box.left, n, dest);
    for (int p = 0; p < planes; ++p)
      render24::RunRopPlane(program, dest + size_t(p) * n, source + size_t(p) * n, pattern + size_t(p) * n,
                            size_t(n), rop);
    bandPixels.Write(y, box.left, n, dest);
  }
  *painted = true;
  return 0;
}

}  // namespace bandrast

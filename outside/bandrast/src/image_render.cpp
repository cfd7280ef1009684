/*
 * Draws one recorded image strip into a band of the page. The strip's box is cut to the window,
 * and taps for both axes say which source pixels each destination pixel reads. Each destination
 * row is then made as plane values in one of three ways: looked up by index for nearest-neighbour
 * sources, copied for 24-bit pixels at their own size, or filtered across into a ring of kept rows
 * and then downward. Dither or palette matching follows where the format needs it, and the raster
 * operation joins the row with brush and destination. The working rows come from one block whose
 * size is summed up beforehand, so that sum and the pieces taken must change together.
 */
#include "image_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

#include <ressynth/ressynth.h>

#include "bits1.h"
#include "image_filter.h"
#include "image_taps.h"
#include "ink.h"
#include "published_rop3.h"

namespace bandrast {

namespace {

// Carves aligned pieces out of one block of the driver's memory.
class Arena {
 public:
  explicit Arena(const Memory& memory) : block_(memory) {}
  // Called once, before the first Take. Take does not compare against the block's end, so the size
  // asked for here must cover the rounded size of each piece.
  bool Reserve(size_t bytes) { return bytes <= 0xFFFFFFF0u && block_.Allocate(uint32_t(bytes)); }
  template <typename T>
  T* Take(size_t count) {
    T* p = reinterpret_cast<T*>(block_.Data() + at_);
    // Pieces start on multiples of 16: five 4-byte values take 20 bytes and move the next piece on
    // by 32.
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
  // Keeps a reference, so the record must outlive this object.
  explicit StripPixels(const ImageRecord& r) : r_(r) {}
  // The leftmost pixel sits in the highest bits. At 1 bit, column 10 is in byte 1, shifted down by
  // 5; at 4 bits, even columns are the high half of their byte. The column counts from the first
  // stored one and must already be held to the row.
  uint8_t IndexIn(const uint8_t* line, uint32_t c) const {
    switch (r_.bitCount) {
      case 1: return (line[c >> 3] >> (7 - (c & 7))) & 1;
      case 4: return (c & 1) ? line[c >> 1] & 0x0F : line[c >> 1] >> 4;
      default: return line[c];
    }
  }
  void Rgb(int32_t row, int32_t column, float out[3]) const {
    const uint8_t* line = Line(row);
    const uint8_t* p = r_.bitCount == 24 ? line + size_t(Column(column)) * 3 : Entry(IndexIn(line, Column(column)));
    out[0] = p[2], out[1] = p[1], out[2] = p[0];
  }
  // An index past the end of the table reads as black, so a short table can serve pixels that use
  // the full range of their depth.
  const uint8_t* Entry(uint8_t index) const {
    static const uint8_t kBlack[4] = {0, 0, 0, 0};
    return index < r_.colours ? r_.table + size_t(index) * 4 : kBlack;
  }
  const uint8_t* Line(int32_t row) const {
    // Rows before or after the stored ones repeat the nearest stored row. The difference is taken
    // in 64 bits so that it cannot overflow.
    const int64_t k = std::clamp<int64_t>(int64_t(row) - r_.row0, 0, int64_t(r_.rows) - 1);
    return r_.pixels + size_t(k) * r_.rowBytes;
  }
  uint32_t Column(int32_t column) const {
    return uint32_t(std::clamp<int64_t>(int64_t(column) - r_.column0, 0, int64_t(r_.columns) - 1));
  }

 private:
  const ImageRecord& r_;
};

// Red, green and blue to samples: three planes, or the luminance alone.
inline void PutSamples(int ch, size_t stride, size_t j, uint32_t red, uint32_t green, uint32_t blue, int16_t* out) {
  if (ch == 1) {
    // The weights add up to 1000, so grey keeps its value: white gives (255000 * 128 + 500) / 1000
    // = 32640, the same sample as 255 << 7. The sum stays within 32 bits.
    out[j] = int16_t(((299 * red + 587 * green + 114 * blue) * (1u << kSampleShift) + 500) / 1000);
    return;
  }
  out[j] = int16_t(red << kSampleShift);
  out[stride + j] = int16_t(green << kSampleShift);
  out[2 * stride + j] = int16_t(blue << kSampleShift);
}

// Samples of source columns [lo, hi) of a row of the strip: ch planes of
// hi - lo.
template <int kChannels>
void StripSamples(const StripPixels& pixels, const ImageRecord& r, int32_t row, int32_t lo, int32_t hi, int16_t* out) {
  const uint8_t* line = pixels.Line(row);
  const size_t stride = size_t(hi - lo);
  if (r.bitCount == 24) {
    // Columns inside the stored ones in a plain loop, the rest held to the edge.
    const int32_t a = std::clamp<int64_t>(r.column0, lo, hi), b = std::clamp<int64_t>(int64_t(r.column0) + r.columns, a, hi);
    for (int32_t c = lo; c < a; ++c) {
      const uint8_t* p = line + size_t(pixels.Column(c)) * 3;
      PutSamples(kChannels, stride, size_t(c - lo), p[2], p[1], p[0], out);
    }
    // With column0 at 10 and lo at 14, a is 14 and the pointer starts 4 pixels, or 12 bytes, into
    // the row. It then advances without clamping, which is why this loop must end at b.
    const uint8_t* p = line + size_t(a - r.column0) * 3;
    for (int32_t c = a; c < b; ++c, p += 3) PutSamples(kChannels, stride, size_t(c - lo), p[2], p[1], p[0], out);
    for (int32_t c = b; c < hi; ++c) {
      const uint8_t* q = line + size_t(pixels.Column(c)) * 3;
      PutSamples(kChannels, stride, size_t(c - lo), q[2], q[1], q[0], out);
    }
    return;
  }
  // Indexed pixels go through the table first, so the filter blends colours and not index numbers.
  for (int32_t c = lo; c < hi; ++c) {
    const uint8_t* e = pixels.Entry(pixels.IndexIn(line, pixels.Column(c)));
    PutSamples(kChannels, stride, size_t(c - lo), e[2], e[1], e[0], out);
  }
}

// The strip's pixels of rows [row0, row0 + rows) and columns [column0,
// column0 + columns), doubled by resolution synthesis; the two pixels of
// context around them repeat the edge where the valid source ends.
class DoubledRgb {
 public:
  // Lays out a planar copy of the source with two extra pixels on each side, builds row pointers
  // for input and output, and lets DoResSyn fill the output. The output covers only the inner
  // area, so 10 by 20 source pixels are read as 14 by 24 and give 20 by 40. Answers false when a
  // piece is missing or DoResSyn fails.
  bool Make(Arena& arena, const StripPixels& pixels, const ImageRecord& r, int32_t row0, int32_t rows,
            int32_t column0, int32_t columns) {
    row0_ = 2 * row0, column0_ = 2 * column0, columns_ = 2 * columns, rows_ = 2 * rows;
    const int32_t inRows = rows + 4, inColumns = columns + 4;
    uint8_t* in = arena.Take<uint8_t>(size_t(3) * inRows * inColumns);
    out_ = arena.Take<uint8_t>(size_t(3) * rows_ * columns_);
    uint8_t** pointers = arena.Take<uint8_t*>(size_t(3) * (inRows + rows_));
    if (!in || !out_ || !pointers) return false;
    for (int32_t y = 0; y < inRows; ++y) {
      // Held to the valid source range, and then again to the stored pixels inside Rgb. Context
      // therefore comes from real neighbours wherever the strip carries them.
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
      // One array holds all row pointers: first the input rows of the three planes, then the
      // output rows of the three planes.
      inRowsOf[p] = pointers + size_t(p) * inRows;
      outRowsOf[p] = pointers + size_t(3) * inRows + size_t(p) * rows_;
      for (int32_t y = 0; y < inRows; ++y) inRowsOf[p][y] = in + (size_t(p) * inRows + y) * inColumns;
      for (int32_t y = 0; y < rows_; ++y) outRowsOf[p][y] = out_ + (size_t(p) * rows_ + y) * columns_;
    }
    RESSYNIMAGE source{uint16_t(inRows), uint16_t(inColumns), {}, inRowsOf};
    RESSYNIMAGE destination{0, 0, {}, outRowsOf};
    return DoResSyn(&source, &destination) == 0;
  }
  // Samples of doubled columns [lo, hi) of a doubled row.
  void Samples(int ch, int32_t row, int32_t lo, int32_t hi, int16_t* out) const {
    // Filter taps may reach past the doubled area; those rows and columns repeat its edge.
    const int32_t y = std::clamp(row - row0_, 0, rows_ - 1);
    const size_t stride = size_t(hi - lo);
    for (int32_t c = lo; c < hi; ++c) {
      const int32_t x = std::clamp(c - column0_, 0, columns_ - 1);
      const uint8_t* p = out_ + size_t(y) * columns_ + x;
      const size_t plane = size_t(rows_) * columns_;
      PutSamples(ch, stride, size_t(c - lo), p[0], p[plane], p[2 * plane], out);
    }
  }
  static size_t Bytes(int32_t rows, int32_t columns) {
    // Must match the three pieces Make takes. The 12 is three planes times the four output pixels
    // each source pixel becomes; the 8 is the size of a pointer.
    return Arena::Bytes(size_t(3) * (rows + 4) * (columns + 4), 1) +
           Arena::Bytes(size_t(12) * rows * columns, 1) + Arena::Bytes(size_t(3) * (rows + 4 + 2 * rows), 8);
  }

 private:
  int32_t row0_ = 0, column0_ = 0, rows_ = 1, columns_ = 1;
  // Lies in the arena given to Make and is valid only as long as that arena.
  uint8_t* out_ = nullptr;
};

// The nearest entry of the page palette, or black and white without one.
uint8_t NearestEntry(const ImageRecord& r, const uint8_t rgb[3]) {
  // Without a palette the answer is a plane value, not an entry number: 255 from luminance 128
  // upward, otherwise 0.
  if (!r.colours) return (299u * rgb[0] + 587u * rgb[1] + 114u * rgb[2]) / 1000u >= 128 ? 255 : 0;
  uint32_t best = ~0u;
  uint8_t index = 0;
  for (uint32_t i = 0; i < r.colours; ++i) {
    const uint8_t* e = r.table + size_t(i) * 4;
    // Table entries store blue first, so byte 2 is compared with red.
    const int dr = int(e[2]) - rgb[0], dg = int(e[1]) - rgb[1], db = int(e[0]) - rgb[2];
    const uint32_t d = uint32_t(dr * dr + dg * dg + db * db);
    // The strict comparison gives equal distances to the lower index.
    if (d < best) best = d, index = uint8_t(i);
  }
  return index;
}

// Reads and writes runs of logical pixels as plane values (0 or 255 on
// 1-bit planes).
class BandPixels {
 public:
  BandPixels(const Geometry& g, const QZBITMAP& band, int firstLine) : g_(g), band_(band), firstLine_(firstLine) {}

  void Read(int y, int x0, int n, uint8_t* planes) const {
    // One byte per pixel with unturned rows is already the form callers use, so each plane is
    // copied in a single run.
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
      for (int p = 0; p < PlanesOf(g_.format); ++p) PackToBits1(Row(y - firstLine_, p), x0, n, planes + size_t(p) * n);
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
    // Only the one bit changes; its neighbours in the byte may belong to pixels outside the run.
    row[column >> 3] = v >= 128 ? uint8_t(row[column >> 3] | mask) : uint8_t(row[column >> 3] & ~mask);
  }
  const Geometry& g_;
  const QZBITMAP& band_;
  int firstLine_;
};

}  // namespace


namespace {

// The taps of an axis from the cache, or made for this call alone.
class TapsOf {
 public:
  explicit TapsOf(const Memory& memory) : memory_(memory) {}
  ~TapsOf() { Release(memory_, &block_); }
  // A copy would release the same block a second time.
  TapsOf(const TapsOf&) = delete;
  TapsOf& operator=(const TapsOf&) = delete;
  // The result points either into the cache or at own_, so it must not be used after this object
  // is gone.
  const AxisTaps* Get(TapsCache* cache, const Axis& axis, bool nearest, int32_t pageEnd, int32_t a, int32_t b) {
    if (cache) {
      // The cache is asked for the whole axis as far as it lies on the page, not just for [a, b),
      // so the same request can serve other bands and strips of the image. If the answer is null
      // or does not cover [a, b), taps are made for this range alone.
      const AxisTaps* t = cache->Get(memory_, axis, nearest, std::max(axis.d0, 0), std::min(axis.d1, pageEnd));
      if (t && t->d0 <= a && t->d1 >= b) return t;
    }
    return MakeAxisTaps(memory_, axis, nearest, a, b, &own_, &block_) ? &own_ : nullptr;
  }

 private:
  Memory memory_;
  AxisTaps own_;
  Block block_;
};

// Plane values of the indices of a nearest-neighbour source, row by row.
template <int kBits>
void IndexedRow(const uint8_t* line, const uint32_t* columns, int n, const uint8_t (*lut)[3], uint8_t* out) {
  // The column numbers must already be held to the stored pixels, as no check is made here. The
  // three planes are written n bytes apart whatever the format.
  for (int i = 0; i < n; ++i) {
    const uint32_t c = columns[i];
    const uint8_t index = kBits == 1   ? (line[c >> 3] >> (7 - (c & 7))) & 1
                          : kBits == 4 ? ((c & 1) ? line[c >> 1] & 0x0F : line[c >> 1] >> 4)
                                       : line[c];
    const uint8_t* v = lut[index];
    out[i] = v[0], out[n + i] = v[1], out[2 * n + i] = v[2];
  }
}

// The span of one plain copy that covers destination pixels [a, b), if any.
const TapSpan* SoleCopy(const AxisTaps& taps, int32_t a, int32_t b) {
  // The first span that covers the whole range decides. A range split over several spans, or
  // covered by one of another kind, gives null and takes the general path.
  for (int i = 0; i < taps.spanCount; ++i) {
    const TapSpan& span = taps.spans[i];
    if (span.begin <= a && span.end >= b) return span.kind == TapRun::Copy ? &span : nullptr;
  }
  return nullptr;
}

// The __restrict qualifiers promise that the three outputs overlap neither each other nor the
// source.
void SplitBgrPlain(const uint8_t* __restrict p, int n, uint8_t* __restrict red, uint8_t* __restrict green,
                   uint8_t* __restrict blue) {
  for (int i = 0; i < n; ++i, p += 3) {
    blue[i] = p[0];
    green[i] = p[1];
    red[i] = p[2];
  }
}

#if defined(__x86_64__)
// Sixteen pixels at a time: byte shuffles gather each channel's bytes from
// the three blocks of 16 that hold them.
__attribute__((target("ssse3"))) void SplitBgrShuffled(const uint8_t* __restrict p, int n, uint8_t* __restrict red,
                                                       uint8_t* __restrict green, uint8_t* __restrict blue) {
  // Byte k of channel c lies at 3 k + c: in block (3 k + c) / 16, -1 where not.
  struct Picks {
    // Indexed by channel, block and output byte. The shuffle writes zero wherever the index is
    // negative, so the three partial results can simply be joined with OR.
    alignas(16) int8_t v[3][3][16];
  };
  static const Picks kPick = [] {
    Picks t{};
    for (int c = 0; c < 3; ++c)
      for (int b = 0; b < 3; ++b)
        for (int k = 0; k < 16; ++k) {
          // Green of pixel 5 is byte 3 * 5 + 1 = 16, which is byte 0 of block 1; the tables of
          // blocks 0 and 2 hold -1 there.
          const int at = 3 * k + c - 16 * b;
          t.v[c][b][k] = int8_t(at >= 0 && at < 16 ? at : -1);
        }
    return t;
  }();
  uint8_t* out[3] = {blue, green, red};
  int i = 0;
  // Sixteen pixels are exactly the 48 bytes loaded, so nothing past the source row is read.
  for (; i + 16 <= n; i += 16, p += 48) {
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    for (int c = 0; c < 3; ++c) {
      const __m128i v = _mm_or_si128(
          _mm_or_si128(_mm_shuffle_epi8(b0, _mm_load_si128(reinterpret_cast<const __m128i*>(kPick.v[c][0]))),
                       _mm_shuffle_epi8(b1, _mm_load_si128(reinterpret_cast<const __m128i*>(kPick.v[c][1])))),
          _mm_shuffle_epi8(b2, _mm_load_si128(reinterpret_cast<const __m128i*>(kPick.v[c][2]))));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out[c] + i), v);
    }
  }
  // The last 0 to 15 pixels; p has already moved past the ones done.
  SplitBgrPlain(p, n - i, red + i, green + i, blue + i);
}
#endif

// Blue, green, red pixels into red, green and blue rows.
void SplitBgr(const uint8_t* p, int n, uint8_t* red, uint8_t* green, uint8_t* blue) {
#if defined(__x86_64__)
  // Asked once and kept. The shuffled form alone is compiled for SSSE3, so it may run only on a
  // processor that has it.
  static const bool shuffles = __builtin_cpu_supports("ssse3");
  if (shuffles) return SplitBgrShuffled(p, n, red, green, blue);
#endif
  SplitBgrPlain(p, n, red, green, blue);
}

}  // namespace

// Answers 0 on success and also when the strip misses the window; *painted is set only after rows
// were written. Every step that can run out of memory comes before the first row, so a failure
// leaves the band as it was.
int16_t DrawImage(const Memory& memory, TapsCache* cache, const Geometry& g, const ImageRecord& r, const Box& window,
                  const QZBITMAP& band, int firstLine, bool* painted) {
  const Box box = Intersect(r.box, window);
  if (box.Empty()) return 0;
  const int n = box.right - box.left;
  const int planes = PlanesOf(g.format);
  // On a palette plane, indexed sources keep exact entries, since blended ones would have to be
  // matched again. Elsewhere only 1-bit sources skip the filter; 4-bit and 8-bit ones are filtered
  // as colours.
  const bool nearest = g.format == Format::Palette8 ? r.bitCount != 24 : r.bitCount == 1;
  const bool doubled = r.resSyn && !nearest;
  // Doubling scales the source side of both axes, so from here on taps and row numbers count
  // doubled pixels. The record's own axes still count the stored ones.
  const Axis ax = doubled ? Scaled(r.x, 2) : r.x, ay = doubled ? Scaled(r.y, 2) : r.y;
  const StripPixels pixels(r);

  TapsOf xTaps(memory), yTaps(memory);
  const AxisTaps* tx = xTaps.Get(cache, ax, nearest, g.width, box.left, box.right);
  const AxisTaps* ty = yTaps.Get(cache, ay, nearest, g.height, box.top, box.bottom);
  if (!tx || !ty) return kBrNoMemory;
  // The source columns the box reads, in the (doubled) source's terms.
  int32_t cLo, cHi;
  tx->Reach(box.left, box.right, &cLo, &cHi);
  const size_t sourceColumns = size_t(cHi - cLo);
  // The black plane needs only the luminance, which filters as the colours do.
  const int ch = g.format == Format::Black1 ? 1 : 3;
  // Resampled rows kept for the rows below that read them too.
  constexpr int kMostRows = 64;
  // One slot more than the taps of a row: 4 taps keep 5 rows, and 63 keep 64. With 64 or more taps
  // the ring stays at 64 and the rows are summed one by one, because a destination row's sources
  // would no longer all fit in it together.
  const int ring = std::clamp(ty->count + 1, 2, kMostRows);
  // Taps beyond the kept rows add up one row at a time.
  const bool stepwise = ty->count >= ring;
  // Operation 0xCC is the plain source copy, which reads neither brush nor destination; that is
  // what lets filtered rows go straight into the band.
  const render24::RopProgram program = PublishedRop(r.rop3);
  // Rows resampled straight into the band.
  const bool direct = g.format == Format::Rgb8 && !g.rotated && program.code == 0xCC && !nearest;

  // One term for each piece taken below. The source, pattern, mask and destination rows together
  // need 10 n bytes; 13 n and the closing 64 leave room for rounding those four separately and for
  // the extra scratch byte.
  size_t bytes = Arena::Bytes(size_t(n), 4) + Arena::Bytes(sourceColumns * ch, 2) +
                 Arena::Bytes(size_t(ch) * n * ring, 2) + Arena::Bytes(size_t(ring), 4) +
                 Arena::Bytes(size_t(ty->count), 8) * 2 + Arena::Bytes(size_t(ty->count), 2) +
                 (stepwise ? Arena::Bytes(size_t(ch) * n, 4) : 0) +
                 Arena::Bytes(size_t(n) * 13, 1) + Arena::Bytes(render24::RopScratchBytes(program, size_t(n)), 1) + 64;
  int32_t dFirst = 0, dEnd = 0, dRowFirst = 0, dRowEnd = 0;
  if (doubled) {
    // Taken from the unscaled axes, because DoubledRgb is told which stored pixels to double and
    // scales the numbers itself.
    r.x.Needed(box.left, box.right, &dFirst, &dEnd);
    r.y.Needed(box.top, box.bottom, &dRowFirst, &dRowEnd);
    bytes += DoubledRgb::Bytes(dRowEnd - dRowFirst, dEnd - dFirst);
  }
  Arena arena(memory);
  if (!arena.Reserve(bytes)) return kBrNoMemory;
  uint32_t* columns = arena.Take<uint32_t>(size_t(n));
  int16_t* samples = arena.Take<int16_t>(sourceColumns * ch);
  int16_t* rows = arena.Take<int16_t>(size_t(ch) * n * ring);
  int32_t* rowOf = arena.Take<int32_t>(size_t(ring));
  const int16_t** taken = arena.Take<const int16_t*>(size_t(ty->count));
  const int16_t** planeRows = arena.Take<const int16_t*>(size_t(ty->count));
  int16_t* weights = arena.Take<int16_t>(size_t(ty->count));
  int32_t* sum = stepwise ? arena.Take<int32_t>(size_t(ch) * n) : nullptr;
  uint8_t* source = arena.Take<uint8_t>(size_t(3) * n);
  uint8_t* pattern = arena.Take<uint8_t>(size_t(3) * n);
  uint8_t* mask = arena.Take<uint8_t>(size_t(n));
  uint8_t* dest = arena.Take<uint8_t>(size_t(3) * n);
  uint8_t* rop = arena.Take<uint8_t>(render24::RopScratchBytes(program, size_t(n)) + 1);
  // Marks every slot as holding no row yet.
  std::fill(rowOf, rowOf + ring, INT32_MIN);

  Ink ink;
  if (r.brush.present) {
    // A brush under a block transfer shows every pixel: hatch gaps take the
    // background colour.
    if (!ink.FromBrush(memory, g, r.brush, 2, r.background, r.textColour)) return kBrNoMemory;
  } else {
    // Without a brush in the record, an operation that reads the pattern sees the text colour
    // everywhere.
    ink.Solid(g.format, r.textColour);
  }

  // Plane values of each index, for the nearest-neighbour forms.
  uint8_t lut[256][3];
  if (nearest) {
    for (int i = 0; i < 256; ++i) {
      const uint8_t* e = pixels.Entry(uint8_t(i));
      // Table entries are blue first, while the packed colour has red in its lowest byte.
      const uint32_t colour = uint32_t(e[2]) | (uint32_t(e[1]) << 8) | (uint32_t(e[0]) << 16);
      // A palette plane takes its value from byte 2 of the table entry, not from the index, and
      // repeats it in all three columns that IndexedRow copies.
      if (g.format == Format::Palette8) lut[i][0] = lut[i][1] = lut[i][2] = e[2];
      else if (g.format == Format::Black1) lut[i][0] = lut[i][1] = lut[i][2] = Luminance(colour);
      else ColourToPlanes(g.format, colour, lut[i]);
    }
    // The source columns are the same for each row, so they are worked out and clamped once.
    for (int i = 0; i < n; ++i) columns[i] = pixels.Column(tx->First(box.left + i));
  }

  DoubledRgb doubledSource;
  if (doubled && !doubledSource.Make(arena, pixels, r, dRowFirst, dRowEnd - dRowFirst, dFirst, dEnd - dFirst))
    return kBrNoMemory;
  // A source row resampled across the box: ch planes of n samples.
  auto across = [&](int32_t row) -> const int16_t* {
    // The second remainder brings negative rows into range: row -1 in a ring of 5 gives -1, then
    // 4.
    const int at = int(((row % ring) + ring) % ring);
    int16_t* slot = rows + size_t(ch) * n * size_t(at);
    // Neighbouring destination rows share most of their source rows when enlarging, so a row still
    // in its slot is not resampled again. The pointer is good until a row with the same remainder
    // takes the slot.
    if (rowOf[at] == row) return slot;
    rowOf[at] = row;
    if (doubled) doubledSource.Samples(ch, row, cLo, cHi, samples);
    else if (ch == 1) StripSamples<1>(pixels, r, row, cLo, cHi, samples);
    else StripSamples<3>(pixels, r, row, cLo, cHi, samples);
    // The planes lie sourceColumns apart in the samples and n apart in the slot.
    for (int c = 0; c < ch; ++c)
      ResampleAcross(*tx, box.left, box.right, samples + sourceColumns * c, cLo, slot + size_t(n) * c);
    return slot;
  };

  // A 24-bit source at its own size on a colour plane: each plane value is a
  // byte of the strip, which the filter would only have carried through.
  const TapSpan* copyX = nearest || doubled || r.bitCount != 24 || ch != 3 ? nullptr : SoleCopy(*tx, box.left, box.right);
  // Both axes must be plain copies; otherwise the row still needs the filter.
  const TapSpan* copyY = copyX ? SoleCopy(*ty, box.top, box.bottom) : nullptr;
  // The span maps its begin to first, so with first 20, begin 100 and box.left 130 the copy starts
  // at source column 50.
  const int32_t copyColumn = copyX ? copyX->first + (box.left - copyX->begin) : 0;
  // The copy reads the strip without holding columns to the edge, so all n columns must be stored,
  // and all its rows as well. Otherwise the filter path is used, which repeats edge pixels.
  const bool copyRows = copyY && copyColumn >= r.column0 && int64_t(copyColumn) + n <= int64_t(r.column0) + r.columns &&
                        copyY->first + (box.top - copyY->begin) >= r.row0 &&
                        int64_t(copyY->first) + (box.bottom - copyY->begin) <= int64_t(r.row0) + r.rows;

  const BandPixels bandPixels(g, band, firstLine);
  for (int y = box.top; y < box.bottom; ++y) {
    if (nearest) {
      const uint8_t* line = pixels.Line(ty->First(y));
      switch (r.bitCount) {
        case 1: IndexedRow<1>(line, columns, n, lut, source); break;
        case 4: IndexedRow<4>(line, columns, n, lut, source); break;
        default: IndexedRow<8>(line, columns, n, lut, source); break;
      }
      // For the black plane the table holds luminances, which still need the dither. The other
      // formats use their table values unchanged.
      if (g.format == Format::Black1)
        DitherRow(source, n, box.left, y);
    } else {
      // The planes of 1 bit take the dither of their tones, the black plane
      // that of its luminance.
      const bool dither = g.format == Format::Rgb1 || g.format == Format::Black1;
      // Where plane c of this row is written: in the band itself when nothing remains to be done
      // to it, otherwise in the working row.
      auto out = [&](int c) {
        return direct ? static_cast<uint8_t*>(band.bits) +
                            (size_t(y - firstLine) * band.planes + c) * band.widthBytes + box.left
                      : source + size_t(n) * c;
      };
      // The rows under non-zero weights.
      int count = 0;
      const int16_t* w = ty->Weights(y);
      if (copyRows) {
        const uint8_t* p = pixels.Line(copyY->first + (y - copyY->begin)) + size_t(copyColumn - r.column0) * 3;
        SplitBgr(p, n, out(0), out(1), out(2));
      } else if (stepwise) {
        std::fill(sum, sum + size_t(ch) * n, 0);
        // Each row is added before the next is fetched, so it does not matter that a later one may
        // overwrite its slot.
        for (int k = 0; k < ty->count; ++k) {
          if (!w[k]) continue;
          const int16_t* row = across(ty->First(y) + k);
          for (int c = 0; c < ch; ++c) AddDown(row + size_t(n) * c, w[k], n, sum + size_t(n) * c);
        }
        for (int c = 0; c < ch; ++c) FinishDown(sum + size_t(n) * c, n, out(c));
      } else {
        // Here the taps of a row number fewer than the slots, and consecutive source rows fall
        // into different slots, so every pointer gathered stays good until the rows are combined.
        // Zero weights are dropped and the rest closed up, keeping taken and weights in step.
        for (int k = 0; k < ty->count; ++k)
          if (w[k]) taken[count] = across(ty->First(y) + k), weights[count++] = w[k];
        for (int c = 0; c < ch; ++c) {
          // The kept rows hold their planes n samples apart, so the same rows serve each plane at
          // a different offset.
          for (int k = 0; k < count; ++k) planeRows[k] = taken[k] + size_t(n) * c;
          CombineDown(planeRows, weights, count, n, out(c));
        }
      }
      // These rows are already in the band, and the operation would only copy them.
      if (direct) continue;
      if (dither)
        for (int c = 0; c < ch; ++c) DitherRow(source + size_t(n) * c, n, box.left, y);
      if (g.format == Format::Palette8)
        for (int i = 0; i < n; ++i) {
          // All three values are read before the entry replaces the first, so the row can be
          // converted in place. Later pixels are not disturbed.
          const uint8_t c[3] = {source[i], source[n + i], source[2 * n + i]};
          source[i] = NearestEntry(r, c);
        }
    }
    // Pattern and destination rows are filled only when the operation reads them; otherwise their
    // old contents are passed on and play no part.
    if (program.flags & render24::kRopUsesP) ink.Sample(y, box.left, n, pattern, mask);
    if (program.flags & render24::kRopUsesD) bandPixels.Read(y, box.left, n, dest);
    // The destination row is both input and result: each plane is worked over in place, and the
    // row then goes back to the band.
    for (int p = 0; p < planes; ++p)
      render24::RunRopPlane(program, dest + size_t(p) * n, source + size_t(p) * n, pattern + size_t(p) * n,
                            size_t(n), rop);
    bandPixels.Write(y, box.left, n, dest);
  }
  *painted = true;
  return 0;
}

}  // namespace bandrast

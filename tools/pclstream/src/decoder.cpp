/*
 * Turns a printer stream into raster rows and page ends, reported to a listener. Decode pulls one
 * token at a time, passes it to the listener and then applies it: commands change setup_, move y_
 * or bring plane data. Each plane is decompressed in place over the same plane of the previous
 * row, kept in seeds_, because the delta methods send only changes. Planes gather in an open row
 * until a W transfer, a move, or the start or end of a raster or page emits it. Emitting must come
 * before seeds are cleared, since the row is a view of them.
 */
#include "pclstream/decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "pclstream/row_decoders.h"

namespace pclstream {
namespace {

// Bit planes of a component of that many levels.
size_t PlanesOfLevels(uint16_t levels) {
  // Two levels need 1 plane, four need 2 and five need 3. Counts of 0 or 1 still take one plane,
  // and 8 is the ceiling.
  size_t bits = 1;
  while (bits < 8 && (size_t{1} << bits) < levels) ++bits;
  return bits;
}

class StreamDecoder {
 public:
  // The seed buffer starts uninitialised; UsedSeed clears a plane before its first use.
  explicit StreamDecoder(DecodeListener& listener)
      : listener_(listener), seeds_(new uint8_t[kMaxPlanes * kMaxPlaneBytes]) {}

  DecodeResult Decode(std::span<const uint8_t> stream) {
    Tokenizer tokens(stream);
    while (true) {
      const Token t = tokens.Next();
      if (t.kind == TokenKind::kEnd) break;
      if (t.kind == TokenKind::kError) return Failed(t.error, t.offset);
      // The listener sees the token before it is applied, so it also receives a command that then
      // fails.
      listener_.OnToken(t);
      const StreamError e = Apply(t);
      if (e != StreamError::kNone) return Failed(e, t.offset);
    }
    if (pageMarked_) EndPage();
    return result_;
  }

 private:
  DecodeResult Failed(StreamError error, size_t offset) {
    result_.error = error;
    result_.offset = offset;
    return result_;
  }

  uint8_t* Seed(size_t plane) { return seeds_.get() + plane * kMaxPlaneBytes; }

  // A plane's seed is zeroed when the stream first uses the plane: most
  // streams use few of the kMaxPlanes.
  uint8_t* UsedSeed(size_t plane) {
    if (!(usedPlanes_ & (1u << plane))) {
      std::memset(Seed(plane), 0, kMaxPlaneBytes);
      usedPlanes_ |= 1u << plane;
    }
    return Seed(plane);
  }

  void ZeroSeeds() {
    for (size_t p = 0; p < kMaxPlanes; ++p) {
      // A nonzero extent implies the plane went through UsedSeed, so clearing that many bytes is
      // enough to blank it.
      if (extent_[p] > 0) std::memset(Seed(p), 0, extent_[p]);
    }
  }
  // A new raster starts with zero seeds and widths from its setup.
  void ResetRaster() {
    ZeroSeeds();
    extent_.fill(0);
    plane_ = 0;
  }

  void EndPage() {
    if (plane_ > 0) EmitRow();
    listener_.OnPageEnd(result_.pages++);
    pageMarked_ = false;
    y_ = 0;
    ResetRaster();
  }

  void Move(int64_t rows) {
    // The open row belongs to the position before the move. Seeds are cleared even for a move of
    // zero rows, but the extents stay, so later rows keep their width.
    if (plane_ > 0) EmitRow();
    ZeroSeeds();
    const int64_t y = static_cast<int64_t>(y_) + rows;
    // Moving above the top stops at row 0.
    y_ = static_cast<uint32_t>(std::clamp<int64_t>(y, 0, UINT32_MAX));
    pageMarked_ = true;
  }

  StreamError Apply(const Token& t) {
    switch (t.kind) {
      case TokenKind::kText:
        for (uint8_t b : t.data) {
          // A form feed ends the page even when nothing marked it, so blank pages are counted; a
          // reset or the end of the stream ends only a marked page.
          if (b == 0x0C) EndPage();
        }
        return StreamError::kNone;
      case TokenKind::kEscape:
        if (t.terminator == 'E') {
          if (pageMarked_) EndPage();
          setup_ = RasterSetup{};
          ResetRaster();
        }
        return StreamError::kNone;
      case TokenKind::kCommand:
        return Command(t);
      default:
        return StreamError::kNone;
    }
  }

  StreamError Command(const Token& t) {
    const char pg[2] = {t.parameterised, t.group};
    auto is = [&](char p, char g, char term) { return pg[0] == p && pg[1] == g && t.terminator == term; };
    if (is('*', 'b', 'W') || is('*', 'b', 'V')) return Plane(t);
    if (is('*', 'b', 'Y')) {
      Move(t.value);
      return StreamError::kNone;
    }
    if (is('*', 'b', 'M')) {
      if (t.value != 0 && t.value != 2 && t.value != 3 && t.value != 9) return StreamError::kUnsupportedMethod;
      setup_.method = t.value;
      return StreamError::kNone;
    }
    if (is('*', 'r', 'A')) {
      // Planes left open by V transfers are part of the raster before this one.
      if (plane_ > 0) EmitRow();
      ResetRaster();
      inRaster_ = true;
      return StreamError::kNone;
    }
    if (is('*', 'r', 'B') || is('*', 'r', 'C')) {
      if (plane_ > 0) EmitRow();
      ZeroSeeds();
      inRaster_ = false;
      return StreamError::kNone;
    }
    if (is('*', 'r', 'S')) setup_.sourceWidth = std::max(t.value, 0);
    if (is('*', 'r', 'U')) setup_.planes = t.value;
    if (is('*', 't', 'R')) setup_.resolution = std::max(t.value, 0);
    if (is('&', 'u', 'D')) setup_.unitOfMeasure = std::max(t.value, 0);
    if (is('*', 'g', 'W')) return Configure(t.data);
    if (is('&', 'l', 'H') && t.value == 0) EndPage();
    if (is('*', 'p', 'X') && t.sign != 0 && inRaster_) {
      // Rotated pages move along x between raster rows.
      if (setup_.resolution > 0 && setup_.unitOfMeasure > 0) {
        // Widened before negation, as the lowest int32 has no positive counterpart. Both signs
        // move forward: 24 units at 600 units per inch and 300 dpi are 12 rows, with fractions
        // dropped.
        const int64_t v = t.value < 0 ? -int64_t{t.value} : t.value;
        Move(v * setup_.resolution / setup_.unitOfMeasure);
      }
    }
    return StreamError::kNone;
  }

  StreamError Configure(std::span<const uint8_t> data) {
    // A format byte, a component count, then six bytes per component: four components make 26
    // bytes with a second byte of 4.
    if (data.size() < 2 || (data.size() - 2) % 6 != 0 || data[1] != (data.size() - 2) / 6) {
      return StreamError::kBadConfiguration;
    }
    setup_.format = data[0];
    setup_.components.clear();
    size_t planes = 0;
    for (size_t i = 2; i < data.size(); i += 6) {
      RasterComponent c;
      c.xResolution = static_cast<uint16_t>(data[i] << 8 | data[i + 1]);
      c.yResolution = static_cast<uint16_t>(data[i + 2] << 8 | data[i + 3]);
      c.levels = static_cast<uint16_t>(data[i + 4] << 8 | data[i + 5]);
      setup_.components.push_back(c);
    }
    // Counted after the list is complete, because SampleRows compares each component with the
    // coarsest of them all.
    for (const RasterComponent& c : setup_.components) planes += PlanesOfLevels(c.levels) * SampleRows(setup_, c);
    if (planes > kMaxPlanes) return StreamError::kBadConfiguration;
    return StreamError::kNone;
  }

  StreamError Plane(const Token& t) {
    if (plane_ >= kMaxPlanes) return StreamError::kTooManyPlanes;
    uint8_t* seed = UsedSeed(plane_);
    std::span<uint8_t> row(seed, kMaxPlaneBytes);
    size_t extent = 0;
    StreamError e = StreamError::kNone;
    switch (setup_.method) {
      case 0:
        if (t.data.size() > kMaxPlaneBytes) return StreamError::kRowTooWide;
        // Uncompressed data replaces the start of the seed directly.
        std::memcpy(seed, t.data.data(), t.data.size());
        extent = t.data.size();
        break;
      case 2: e = DecodePackBitsRow(t.data, row, &extent); break;
      case 3: e = DecodeDeltaRow(t.data, row, &extent); break;
      default: e = DecodeReplacementDeltaRow(t.data, row, &extent); break;
    }
    if (e != StreamError::kNone) return e;
    // Methods 0 and 2 describe the whole row, so old bytes must not show through: 10 new bytes
    // over 40 old ones clear bytes 10 to 39. The delta methods keep them on purpose.
    if ((setup_.method == 0 || setup_.method == 2) && extent < extent_[plane_]) {
      std::memset(seed + extent, 0, extent_[plane_] - extent);  // the rest of the row is blank
    }
    extent_[plane_] = std::max(extent_[plane_], extent);
    ++plane_;
    // V leaves the row open for its next plane and W closes it: three V and one W make a row of
    // four planes.
    if (t.terminator == 'W') EmitRow();
    return StreamError::kNone;
  }

  void EmitRow() {
    std::array<std::span<const uint8_t>, kMaxPlanes> planes;
    for (size_t p = 0; p < plane_; ++p) {
      // A row is at least as wide as the setup asks and never narrower than earlier rows of the
      // raster. The bytes added by widening are already zero, as nothing past the extent has been
      // written since the seed was cleared.
      const size_t width = std::min(std::max(extent_[p], PlaneRowBytes(setup_, p)), kMaxPlaneBytes);
      extent_[p] = width;
      planes[p] = std::span<const uint8_t>(Seed(p), width);
    }
    DecodedRow row;
    row.page = result_.pages;
    row.y = y_;
    row.planes = std::span<const std::span<const uint8_t>>(planes.data(), plane_);
    row.setup = &setup_;
    // The spans point into the seeds and at this frame's array, so a listener must copy what it
    // keeps.
    listener_.OnRow(row);
    // Planes this row left out are blank rows.
    for (size_t p = plane_; p < kMaxPlanes; ++p) {
      if (extent_[p] > 0) std::memset(Seed(p), 0, extent_[p]);
    }
    plane_ = 0;
    // Stops at the largest value instead of wrapping to the top of the page.
    if (y_ < UINT32_MAX) ++y_;
    ++result_.rows;
    pageMarked_ = true;
  }

  DecodeListener& listener_;
  std::unique_ptr<uint8_t[]> seeds_;        // kMaxPlanes seed rows of kMaxPlaneBytes
  std::array<size_t, kMaxPlanes> extent_{}; // bytes of each seed that may be nonzero
  uint32_t usedPlanes_ = 0;                 // bit per plane whose seed was zeroed once
  RasterSetup setup_;
  DecodeResult result_;
  size_t plane_ = 0;  // planes of the open row
  uint32_t y_ = 0;
  bool inRaster_ = false;
  bool pageMarked_ = false;
};

}  // namespace

// The source width counts pixels at the lowest x resolution of the components. With 100 pixels and
// components at 300 and 600 dpi, planes of the first take 13 bytes and those of the second 200
// pixels, or 25 bytes. Planes beyond the listed components, or without a resolution, use the plain
// width; zero means that the setup gives no width.
size_t PlaneRowBytes(const RasterSetup& setup, size_t plane) {
  if (setup.sourceWidth <= 0) return 0;
  const size_t width = static_cast<size_t>(setup.sourceWidth);
  uint16_t lowest = 0;
  for (const RasterComponent& c : setup.components) {
    if (c.xResolution > 0 && (lowest == 0 || c.xResolution < lowest)) lowest = c.xResolution;
  }
  size_t first = 0;
  for (const RasterComponent& c : setup.components) {
    const size_t planes = PlanesOfLevels(c.levels) * SampleRows(setup, c);
    if (plane < first + planes) {
      if (lowest == 0 || c.xResolution == 0) break;
      return std::min((width * c.xResolution / lowest + 7) / 8, kMaxPlaneBytes);
    }
    first += planes;
  }
  return std::min((width + 7) / 8, kMaxPlaneBytes);
}

size_t SampleRows(const RasterSetup& setup, const RasterComponent& component) {
  uint16_t coarsest = 0;
  for (const RasterComponent& c : setup.components) {
    if (c.yResolution > 0 && (coarsest == 0 || c.yResolution < coarsest)) coarsest = c.yResolution;
  }
  if (coarsest == 0 || component.yResolution <= coarsest) return 1;
  // Components at 300 and 600 give 1 and 2 rows. The quotient is rounded down, so 450 against 300
  // is still 1.
  return std::min<size_t>(component.yResolution / coarsest, kMaxPlanes);
}

DecodeResult DecodeStream(std::span<const uint8_t> stream, DecodeListener& listener) {
  StreamDecoder decoder(listener);
  return decoder.Decode(stream);
}

}  // namespace pclstream

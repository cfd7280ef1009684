/*
 * Turns the plane rows of a page into PCL raster commands for a sink. StartPage sets the page,
 * SetGraphicsMode configures the printer and allocates the plane buffers, and BeginRasterRow must
 * then come before the SendPlaneRow calls of each row, because it sets the last plane and the
 * black-area state they read. Blank rows within a run are counted and sent later as one vertical
 * move. The option words select compression, grouping and permitted moves. Negative results are
 * errors and stop the sequence.
 */
#include "pcl/raster_writer.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include <csmemblk.h>

#include "pcl/escape_table.h"
#include "pcl/raster_compression.h"

namespace pcl {

namespace {

constexpr uint32_t kWord2Method9 = 0x10, kWord2Method3 = 0x08, kWord2Method2 = 0x04, kWord2Method0 = 0x01;
constexpr uint32_t kWord3Vertical = 0x01, kWord3Combined = 0x04, kWord3Negative = 0x08;
constexpr uint32_t kWord3FullConfig = 0x20, kWord3Format1 = 0x40;
constexpr uint32_t kWord4NoSourceWidth = 0x20, kWord4BlackAreas = 0x40;

// These methods encode a row against the one before it, so the seed rows here and in the printer
// have to stay equal.
bool SeededMethod(uint32_t method) { return method == kCompressionMethod3 || method == kCompressionMethod9; }

bool Black600By300(const RasterFormat& f) {
  return f.components[0].xResolution == 600 && f.components[0].yResolution == 300;
}

// Swaps nibbles, then bit pairs, then neighbouring bits: 0x13 becomes 0x31, then 0xC4, then 0xC8.
uint8_t ReverseBits(uint8_t b) {
  b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

}  // namespace

// Reversing the bytes leaves the eight pixels inside a packed byte in their old order, so packed
// rows have their bits reversed too. A byte pixel moves whole.
void MirrorRow(uint8_t* row, uint16_t bytes, bool bytePixels) {
  std::reverse(row, row + bytes);
  if (!bytePixels)
    for (uint16_t i = 0; i < bytes; ++i) row[i] = ReverseBits(row[i]);
}

RasterWriter::RasterWriter(CommandSink& sink, const uint8_t* table, const uint32_t* words, CSMemCollection& pool)
    : sink_(sink), table_(table), pool_(pool) {
  SetOptionWords(words);
}

// Reads six words, so the array must hold at least that many.
void RasterWriter::SetOptionWords(const uint32_t* words) { std::copy(words, words + 6, words_); }

RasterWriter::~RasterWriter() {
  ReleaseBuffers();
  FreeCaches();
}

// Entries that already own a block are skipped, so a call after a partial failure allocates just
// what is absent.
int32_t RasterWriter::AllocateCaches() {
  for (BlankRowCache& cache : caches_) {
    if (cache.bytes) continue;
    uint8_t* bytes = nullptr;
    LONG r = pool_.NewBlockPtrA(kBlankRowCacheBytes, 0, &bytes, __FILE__, __LINE__);
    if (r < 0) return r;
    cache = {bytes, 0, 0};
  }
  return 0;
}

// Carries on past a failed delete and returns the first error. Each entry is cleared, so a second
// call, such as the destructor's, frees nothing twice.
int32_t RasterWriter::FreeCaches() {
  int32_t result = 0;
  for (BlankRowCache& cache : caches_) {
    if (cache.bytes) {
      LONG r = pool_.DeleteBlockPtr(cache.bytes);
      if (r < 0 && result == 0) result = r;
    }
    cache = {};
  }
  return result;
}

void RasterWriter::StartPage(const RasterPage& page, BlackAreaSource* areas) {
  page_ = page;
  areas_ = areas;
  currentRow_ = 0;
  inBlackArea_ = false;
  areaStart_ = areaEnd_ = kNoArea;
  if (areas_ && (words_[4] & kWord4BlackAreas) && areas_->IsColorOnPage())
    areas_->GetNextKArea(0, &areaStart_, &areaEnd_);
}

int32_t RasterWriter::Write(const uint8_t* bytes, size_t length) {
  if (length == 0) return 0;
  return sink_.Write(bytes, length);
}

int32_t RasterWriter::Escape(unsigned entry) {
  EscapeEntry e = GetEscape(table_, entry);
  return Write(e.bytes, e.length);
}

int32_t RasterWriter::Text(const char* text) {
  return Write(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

// Parts of a combined command end in lower case; the upper-case Y of a zero move ends the whole
// escape. This has to happen before another escape is sent, or that one would start inside the
// open group.
int32_t RasterWriter::CloseGroup() {
  if (!(words_[3] & kWord3Combined) || !groupOpen_) return 0;
  groupOpen_ = false;
  return Text("0Y");
}

// The bits are tried in the order 9, 3, 2, 0 and the first one set wins, whatever else is enabled.
int32_t RasterWriter::ChooseMethod(bool keepSeedCommand) {
  const char* command;
  if (words_[2] & kWord2Method9) {
    method_ = kCompressionMethod9;
    command = "\x1b*b9M";
  } else if (words_[2] & kWord2Method3) {
    method_ = kCompressionMethod3;
    command = "\x1b*b3M";
  } else if (words_[2] & kWord2Method2) {
    method_ = kCompressionMethod2;
    command = "\x1b*b2M";
  } else if (words_[2] & kWord2Method0) {
    method_ = kCompressionMethod0;
    command = "\x1b*b0M";
  } else {
    return kNoCompressionMethod;
  }
  int32_t r = Text(command);
  if (r >= 0 && method_ == kCompressionMethod9 && keepSeedCommand) r = Text("\x1b*b0S");
  return r;
}

int32_t RasterWriter::AllocateSet(BufferBlock& set, uint16_t rowBytes, unsigned planes, unsigned firstPlane,
                                  bool bytePixels) {
  if (!planes || !rowBytes) return 0;
  // A scratch row, then per plane an output buffer of two rows and a seed row.
  ULONG size = ULONG(rowBytes) * (1 + 3 * planes);
  LONG r = pool_.NewBlockA(size, 0, &set.block, __FILE__, __LINE__);
  if (r < 0) {
    set.block = nullptr;
    return r;
  }
  // Zeroed seeds agree with the printer's at raster start, so the first delta row decodes
  // correctly.
  set.block->Set(0);
  set.base = set.block->Lock();
  for (unsigned p = 0; p < planes; ++p) {
    PlaneBuffers& pb = planes_[firstPlane + p];
    // The scratch row is shared by all planes of the set and holds one plane's row at a time.
    pb.scratch = set.base;
    // With rowBytes 100 and two planes, plane 0 has its output at 100 and seed at 300, plane 1 at
    // 400 and 600, and the block ends at 700. The output takes two rows because
    // EncodeReplacementDelta counts on 2 * n bytes.
    pb.out = set.base + rowBytes + 3 * size_t(rowBytes) * p;
    pb.seed = pb.out + 2 * size_t(rowBytes);
    pb.rowBytes = rowBytes;
    pb.bytePixels = bytePixels;
  }
  return 0;
}

// Clears the plane pointers along with the blocks they point into, so SendPlaneRow refuses rows
// until AllocateSet has run again.
int32_t RasterWriter::ReleaseBuffers() {
  int32_t result = 0;
  for (BufferBlock* set : {&black_, &colour_}) {
    if (!set->block) continue;
    set->block->Unlock();
    LONG r = pool_.DeleteBlock(set->block);
    if (r < 0 && result == 0) result = r;
    *set = {};
  }
  for (PlaneBuffers& pb : planes_) pb = {};
  return result;
}

int32_t RasterWriter::SetGraphicsMode(const RasterFormat& format) {
  if (graphicsMode_ && SameRasterFormat(format, format_)) return 0;
  int32_t r = 0;
  if (!graphicsMode_) {
    graphicsMode_ = true;
  } else {
    // A new format within a page ends the running raster first: the old buffers go, the group is
    // closed and the entry that EndRaster uses is sent before any new configuration.
    ReleaseBuffers();
    r = CloseGroup();
    if (r >= 0) r = Escape(68);
  }
  RasterLayout layout;
  if (r >= 0) r = LayoutOf(format, &layout);
  if (r >= 0) {
    bool full = (words_[3] & kWord3FullConfig) || ((words_[3] & kWord3Format1) && Black600By300(format));
    if (!full) {
      // A result of 0 or more is an escape table index, a negative one an error. This form is
      // followed by a separate resolution command, taken from component 1 when the count is 3, as
      // that format has no black.
      r = ShortConfigurationEntry(format);
      if (r >= 0) r = Escape(unsigned(r));
      if (r >= 0) {
        CommandBuffer cmd;
        Parameterised(cmd, "*t", format.components[format.count == 3 ? 1 : 0].xResolution, 'R');
        r = Write(cmd);
      }
    } else {
      CommandBuffer cmd;
      r = BuildFullConfiguration(format, words_[3] & kWord3Format1, false, cmd);
      if (r >= 0) r = Write(cmd);
    }
  }
  if (r >= 0) {
    format_ = format;
    layout_ = layout;
    switch (page_.colourSelection) {
      case 0: case 4: break;
      case 1: r = Escape(61); break;
      case 2: r = Escape(62); break;
      case 3: r = Escape(63); break;
      default: r = Escape(60); break;
    }
  }
  if (r >= 0 && (format.count == 1 || !(words_[4] & kWord4NoSourceWidth))) {
    CommandBuffer cmd;
    Parameterised(cmd, "*r", int32_t(format.count == 1 ? layout.blackWidth : layout.colourWidth), 'S');
    r = Write(cmd);
  }
  if (r >= 0) r = Escape(67);
  if (r >= 0) r = ChooseMethod(!(words_[3] & (kWord3FullConfig | kWord3Format1)));
  if (r >= 0) r = AllocateSet(black_, layout.blackRowBytes, layout.blackPlanes, 0, false);
  if (r >= 0)
    r = AllocateSet(colour_, layout.colourRowBytes, layout.colourPlanes, layout.firstColourPlane, layout.bytePixels);
  if (r < 0) {
    ReleaseBuffers();
    return r;
  }
  blankRun_ = false;
  // Seeded methods start at 0, so a plane's first blank row is encoded before the cache may serve
  // it. The other methods encode a blank row the same way whatever came before.
  std::fill(std::begin(seedBlank_), std::end(seedBlank_), SeededMethod(method_) ? 0u : 1u);
  pending_ = 0;
  groupOpen_ = false;
  return 0;
}

bool RasterWriter::BlackAreasOn() const {
  return (words_[4] & kWord4BlackAreas) && page_.blackHandling != 4 && page_.blackHandling != 5;
}

int32_t RasterWriter::SendPending() {
  if (!pending_) return 0;
  // Ten rows at a rowResolution of 600 become 40, which SkipVertical turns back into 10.
  int32_t amount = int32_t(int64_t(pending_) * 2400 / std::max<uint16_t>(page_.rowResolution, 1));
  pending_ = 0;
  return SkipVertical(0, amount);
}

int32_t RasterWriter::BeginRasterRow(int planes, int rowBlackPlanes, int* lastPlane, uint32_t rowFlags) {
  rowBlackPlanes_ = rowBlackPlanes;
  rowFlags_ = rowFlags;
  int last = lastPlane ? *lastPlane : -1;
  int32_t result = 0;
  // A null pointer, -1 or 0xFFFF marks the row as blank.
  if (last == -1 || last == 0xFFFF) {
    if (blankRun_) {
      // currentRow_ does not move yet; SkipVertical adds these rows when the move is sent.
      ++pending_;
    } else {
      blankRun_ = true;
      if (SeededMethod(method_)) {
        // The first blank row of a run goes out as a row, so the seeds
        // the printer keeps stay known.
        last = planes - 1;
        // Tells the caller that this blank row is to be sent with all its planes.
        if (lastPlane) *lastPlane = last;
        pending_ = 0;
        ++currentRow_;
      } else {
        pending_ = 1;
      }
    }
  } else {
    // The saved move has to go out before this row's data, or the row would print too high.
    if (blankRun_ && pending_) {
      result = SendPending();
      if (result < 0) return result;
    }
    blankRun_ = false;
    ++currentRow_;
  }
  lastPlane_ = last;
  if (BlackAreasOn()) {
    // The range is half-open, so areaEnd_ is the first row after the area. Clearing areaStart_
    // stops the switch from repeating on later rows, while areaEnd_ stays to detect the exit.
    if (areaStart_ <= currentRow_ && currentRow_ < areaEnd_) {
      SwitchBlackArea(false);
      areaStart_ = kNoArea;
      inBlackArea_ = true;
    } else if (areaEnd_ != kNoArea && currentRow_ >= areaEnd_) {
      // Left also when a vertical move carried the rows past the whole
      // area: the raster restarts in the page's own configuration.
      SwitchBlackArea(true);
      // Saved before the bounds are cleared, because the search for the next area starts there.
      uint16_t from = areaEnd_;
      areaStart_ = areaEnd_ = kNoArea;
      if (areas_) areas_->GetNextKArea(from, &areaStart_, &areaEnd_);
      inBlackArea_ = false;
    }
  }
  return result;
}

void RasterWriter::ResetSeeds() {
  for (PlaneBuffers& pb : planes_)
    if (pb.seed) std::memset(pb.seed, 0, pb.rowBytes);
  std::fill(std::begin(seedBlank_), std::end(seedBlank_), 1u);
}

int32_t RasterWriter::SwitchBlackArea(bool leaving) {
  // The pending move goes first, while the old configuration and the old inBlackArea_ still apply
  // to it.
  int32_t r = SendPending();
  if (r >= 0) r = CloseGroup();
  if (r >= 0) r = Escape(68);
  if (r < 0) return r;
  RasterFormat f;
  if (leaving) {
    f = format_;
  } else {
    // Inside the area the raster runs with the black component alone.
    f.count = 1;
    f.components[0] = format_.components[0];
  }
  if (f.count == 3) {
    f.components[0].xResolution = f.components[1].xResolution;
    f.components[0].depth = f.components[1].depth;
  }
  if ((words_[3] & kWord3FullConfig) || ((words_[3] & kWord3Format1) && Black600By300(format_))) {
    CommandBuffer cmd;
    r = BuildFullConfiguration(f, words_[3] & kWord3Format1, page_.doubling & 1, cmd);
    if (r >= 0) r = Write(cmd);
  }
  if (r >= 0) r = Escape(67);
  if (r >= 0) r = ChooseMethod(!(words_[3] & kWord3FullConfig));
  blankRun_ = false;
  // The printer clears its seed rows at raster end and start.
  ResetSeeds();
  return r;
}

int32_t RasterWriter::SendPlaneRow(uint8_t* data, uint32_t bytes, uint32_t nonBlank, int plane) {
  // Colour planes are dropped with success here, so callers can send every plane as usual.
  if (inBlackArea_ && (words_[4] & kWord4BlackAreas) && plane >= rowBlackPlanes_) return 0;
  if (plane < 0 || plane >= int(kMaxPlanes) || !planes_[plane].out) return kBadPlaneRow;
  PlaneBuffers& pb = planes_[plane];
  // Band rows are padded; the row is what the plane's buffers hold.
  uint16_t n = uint16_t(std::min<uint32_t>(bytes, pb.rowBytes));
  if (n && !data) return kBadPlaneRow;
  // Works in the caller's buffer, so sending the same data twice would undo the inversion.
  if (rowFlags_ & kRowInvert)
    for (uint16_t i = 0; i < n; ++i) data[i] = uint8_t(~data[i]);
  bool blank = nonBlank == 0;
  if (blank && seedBlank_[plane]) {
    // A blank row over a blank seed compresses to the same bytes for a given length. The seed is
    // already zero and needs no update.
    if (const BlankRowCache* cache = FindBlankRow(caches_, n)) return Transfer(cache->bytes, cache->compressedLength, plane);
  }
  if (rowFlags_ & kRowMirror) MirrorRow(data, n, pb.bytePixels);
  const uint8_t* out = pb.out;
  uint16_t length = 0;
  switch (method_) {
    case kCompressionMethod2:
      length = EncodePackBits(int16_t(n), data, pb.scratch, pb.out);
      break;
    case kCompressionMethod3:
      length = EncodeDeltaRow(int16_t(n), data, pb.scratch, pb.seed, pb.out);
      // The seed takes the new row after encoding has compared against the old one; copying
      // earlier would make every row look unchanged.
      std::memcpy(pb.seed, data, n);
      break;
    case kCompressionMethod9:
      length = EncodeReplacementDelta(int16_t(n), data, pb.scratch, pb.seed, pb.out);
      std::memcpy(pb.seed, data, n);
      break;
    default:
      out = data;
      length = n;
      break;
  }
  if (method_ != kCompressionMethod0) {
    // The flag must still describe the previous row here, since a blank row encoded over a
    // non-blank seed would be wrong to reuse.
    if (blank && seedBlank_[plane]) StoreBlankRow(caches_, n, pb.out, length);
    seedBlank_[plane] = blank ? 1 : 0;
  }
  return Transfer(out, length, plane);
}

// A 12-byte row goes out as ESC*b12V, or ESC*b12W for the last plane. In a combined group the
// first plane sends ESC*b12v and later ones just 12v or 12w.
int32_t RasterWriter::Transfer(const uint8_t* bytes, uint16_t n, int plane) {
  bool combined = words_[3] & kWord3Combined;
  CommandBuffer cmd;
  if (!groupOpen_) {
    cmd.Text("\x1b*b");
    if (combined) groupOpen_ = true;
  }
  cmd.Number(n);
  // In a black area the colour planes are dropped, so the last black plane has to end the row in
  // place of lastPlane_.
  bool last = plane == lastPlane_ ||
              (inBlackArea_ && (words_[4] & kWord4BlackAreas) &&
               (plane == rowBlackPlanes_ - 1 || format_.components[0].yResolution == 600));
  // Outside a combined group each plane is an escape of its own, ended in upper case.
  char terminator = last ? 'W' : 'V';
  if (combined) terminator = char(terminator + ('a' - 'A'));
  cmd.Byte(uint8_t(terminator));
  int32_t r = Write(cmd);
  if (r >= 0) r = Write(bytes, n);
  return r;
}

int32_t RasterWriter::SkipVertical(int first, int32_t amount) {
  if (amount < 0 && !(words_[3] & kWord3Negative)) return kNegativeMoveRefused;
  int32_t rows = int32_t(int64_t(amount) * page_.rowResolution / 2400);
  if (rows == 0) return first ? kVerticalMoveRefused : 0;
  currentRow_ = uint16_t(currentRow_ + rows);
  // The printer zeroes its seed on a raster Y offset, so deltas after the gap must start from zero
  // too.
  if (SeededMethod(method_)) ResetSeeds();
  if (!(words_[3] & kWord3Vertical)) return kVerticalMoveRefused;
  int32_t r = 0;
  CommandBuffer cmd;
  if (page_.rotation == 0) {
    // The area runs at component 0's resolution; where that is twice the colour one, a move of 10
    // rows is sent as 20.
    if (inBlackArea_ && (words_[4] & kWord4BlackAreas) &&
        format_.components[1].yResolution * 2 == format_.components[0].yResolution)
      rows *= 2;
    // Inside an open group the move joins it in lower case, which keeps the escape running.
    if (!groupOpen_) {
      Parameterised(cmd, "*b", rows, 'Y');
    } else {
      cmd.Number(rows);
      cmd.Byte('y');
    }
    r = Write(cmd);
  } else if (page_.rotation == 1 || page_.rotation == 3) {
    // A cursor move cannot sit inside the *b group. The group is ended around it and its prefix
    // sent again, so groupOpen_ stays true for the next plane.
    bool open = groupOpen_;
    if (open) r = Text("0Y");
    // Ten rows at rowResolution 600 with a unitOfMeasure of 300 give a move of 5.
    int16_t move = int16_t(int64_t(rows) * page_.unitOfMeasure / std::max<uint16_t>(page_.rowResolution, 1));
    // Rotated pages move along x: towards the origin at 270 degrees.
    Parameterised(cmd, "*p", page_.rotation == 1 ? -int32_t(move) : int32_t(move), 'X', true);
    if (r >= 0) r = Write(cmd);
    if (r >= 0 && open) r = Text("\x1b*b");
  }
  if (r < 0) return r;
  return first ? kVerticalMoveRefused : 0;
}

// Leaves the buffers and graphicsMode_ in place; EndPage is what drops them.
int32_t RasterWriter::EndRaster() {
  int32_t r = CloseGroup();
  if (r >= 0) r = Escape(68);
  return r;
}

// Sends nothing to the printer. With the flag cleared, the next SetGraphicsMode configures anew
// even for an unchanged format.
int32_t RasterWriter::EndPage() {
  graphicsMode_ = false;
  return ReleaseBuffers();
}

}  // namespace pcl

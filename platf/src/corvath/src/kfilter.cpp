/*
 * Adds cyan or magenta dots beneath the inner pixels of black areas, where the neighbours on all
 * four sides are black too. Judging a row needs the one below it, so output runs one call behind:
 * KFProcessRaster stores the new raster, finishes the previous one and returns that, and KFFlush
 * hands over the last. Two row contexts swap roles and three black masks rotate on each call. The
 * caller allocates a block of KFGetBuffSize bytes and calls KFInit first; all state between calls
 * lives in that block.
 */
#include "kfilter.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "htcb_data.h"
#include "planerow.h"

// Block layout: header, the three mask buffers (b' bytes each), row context
// A, row context B. Rows and masks are kept as offsets into the block, so
// the block holds no addresses and may be saved and restored as bytes.
namespace {

// Larger than any row count, so the usual test of a slot against `rowCount` also turns away a slot
// that was not found.
constexpr uint16_t kNoSlot = 0xFFFF;
// Room that KFGetBuffSize reserves for the header; the assertion below keeps the structure within
// it.
constexpr ULONG kHeaderBudget = 436;

// `capacity` is fixed by KFInit and `length` comes from the latest raster. Bytes outside firstByte
// to firstByte + dataLength count as zero.
struct KFRow {
  uint32_t offset;  // of the row buffer in the block
  uint16_t capacity;
  uint16_t length;
  uint16_t firstByte;
  uint16_t dataLength;
  uint32_t lastWord;
};

// A mask record carries the offset of its buffer, so rotating the records moves the masks without
// copying their bytes.
struct KFMask {
  uint32_t offset;
  uint16_t firstByte;
  uint16_t dataLength;
  uint32_t lastWord;
};

// Only the first `rowsHeld` records exist in the block; row buffers begin right after them, so a
// higher index would hit pixel data.
struct KFContext {
  uint16_t rowCount;
  uint16_t minXRes;
  uint16_t minYRes;
  uint16_t rowsHeld;  // rows laid out for the type
  KFRow rows[8];
};

// Only kEmpty is tested for; the other two both mean that a raster is waiting.
enum : uint32_t { kEmpty = 0, kOneHeld = 1, kRunning = 2 };

struct KFHeader {
  int32_t type;
  int32_t relation;
  uint32_t contextA;
  uint32_t contextB;
  PlaneDescriptor planes[4];
  uint16_t blackSlot1;
  uint16_t blackSlot2;
  uint16_t cyanSlot;
  uint16_t magentaSlot;
  KFMask masks[3];  // previous-previous, previous, current
  uint32_t toggle;
  uint32_t state;
  uint8_t halving[256];
  uint32_t totalSize;
  uint32_t blackBytes;   // a'
  uint32_t colourBytes;  // b'
};

constexpr uint32_t kHeaderBytes = (sizeof(KFHeader) + 7) & ~7u;
static_assert(kHeaderBytes <= kHeaderBudget);

// Row layout of a context per type: black rows of a' bytes first, then the
// colour rows of b' bytes.
struct ContextShape {
  int blackRows;
  int colourRows;
};
// Indexed by type. The totals of 4, 5 and 8 rows are the ones the size assertions below check.
constexpr ContextShape kShapes[3] = {{1, 3}, {2, 3}, {2, 6}};

// Rounds up to whole words and adds a spare one: 4 bytes become 8, and 5 become 12.
uint32_t RoundedRowBytes(ULONG n) { return (uint32_t(n) + 7) & ~3u; }

// Must cover what KFInit lays out: the row buffers plus 80, 96 or 144 bytes for the row records.
// An unknown type gives 0, and KFInit rejects it.
uint32_t ContextSize(LONG type, uint32_t a, uint32_t b) {
  switch (type) {
    case 0: return 3 * b + a + 80;
    case 1: return 3 * b + 2 * a + 96;
    case 2: return 2 * (3 * b + a + 72);
    default: return 0;
  }
}

// The used part of a context's header: the row records of its type.
constexpr uint32_t ContextHeaderBytes(int rows) { return uint32_t(offsetof(KFContext, rows)) + rows * sizeof(KFRow); }
static_assert(ContextHeaderBytes(4) <= 80 && ContextHeaderBytes(5) <= 96 && ContextHeaderBytes(8) <= 144);

// Pointers are formed from offsets at each use, which is what lets a restored block work at
// another address.
uint8_t* Base(KFHeader* h) { return reinterpret_cast<uint8_t*>(h); }
KFContext* Context(KFHeader* h, uint32_t offset) { return reinterpret_cast<KFContext*>(Base(h) + offset); }
uint8_t* RowBytes(KFHeader* h, const KFRow& r) { return Base(h) + r.offset; }
uint8_t* MaskBytes(KFHeader* h, const KFMask& m) { return Base(h) + m.offset; }

// The leftmost pixel becomes the top bit, so shifting left brings in the right-hand neighbour on
// any machine.
uint32_t LoadBE(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Stops at `limit`, so a row whose length is no multiple of 4 is not overrun by its last word.
void OrBE(uint8_t* p, uint32_t limit, uint32_t offset, uint32_t v) {
  for (uint32_t k = 0; k < 4 && offset + k < limit; ++k) p[offset + k] |= uint8_t(v >> (24 - 8 * k));
}

// Copies one row into a buffer of `room` bytes: zero before the data, the
// data at its offset, zero after it.
void CopyRowBytes(const uint8_t* src, uint16_t first, uint16_t dataLength, uint8_t* dst, uint32_t length,
                  uint32_t room) {
  if (dataLength == 0 || src == nullptr) {
    std::memset(dst, 0, room);
    return;
  }
  // The source is indexed from the start of the row, not of the data. With first 4, dataLength 10
  // and length 12, bytes 4 to 11 are copied and all others up to `room` become zero.
  const uint32_t begin = std::min<uint32_t>(first, length);
  const uint32_t end = std::min<uint32_t>(uint32_t(first) + dataLength, length);
  std::memset(dst, 0, begin);
  if (end > begin) std::memcpy(dst + begin, src + begin, end - begin);
  std::memset(dst + end, 0, room - end);
}

// The data length that remains after the same cut: first 4, dataLength 10 and length 12 give 8,
// and a start beyond the row gives 0.
uint16_t ClampedLength(uint16_t first, uint16_t dataLength, uint32_t length) {
  if (first >= length) return 0;
  return uint16_t(std::min<uint32_t>(dataLength, length - first));
}

void CopyIn(KFHeader* h, const QZRaster* in, KFContext* ctx) {
  const uint16_t n = uint16_t(std::min<uint32_t>(in->slotCount, ctx->rowsHeld));
  for (uint16_t i = 0; i < ctx->rowsHeld; ++i) {
    KFRow& d = ctx->rows[i];
    uint8_t* dst = RowBytes(h, d);
    // Rows the raster does not supply are blanked, or data from two calls ago would remain in the
    // reused context.
    if (i >= n) {
      std::memset(dst, 0, d.capacity);
      d.length = d.firstByte = d.dataLength = 0;
      continue;
    }
    const RasterRow& s = in->rows[i];
    d.length = uint16_t(std::min<uint32_t>(s.length, d.capacity));
    CopyRowBytes(s.data, s.firstByte, s.dataLength, dst, d.length, d.capacity);
    d.firstByte = s.firstByte;
    d.dataLength = ClampedLength(s.firstByte, s.dataLength, d.length);
    d.lastWord = s.lastWord;
  }
  ctx->rowCount = n;
  ctx->minXRes = in->minXRes;
  ctx->minYRes = in->minYRes;
}

void CopyOut(KFHeader* h, KFContext* ctx, QZRaster* out) {
  // The caller's slotCount is read as the room available and then overwritten with the number of
  // rows delivered.
  const uint16_t n = uint16_t(std::min<uint32_t>(ctx->rowCount, out->slotCount));
  for (uint16_t i = 0; i < n; ++i) {
    const KFRow& s = ctx->rows[i];
    RasterRow& d = out->rows[i];
    // The shorter length limits the data, and the rest of the caller's row is zeroed.
    const uint32_t length = std::min<uint32_t>(d.length, s.length);
    CopyRowBytes(RowBytes(h, s), s.firstByte, s.dataLength, d.data, length, d.length);
    d.firstByte = s.firstByte;
    d.dataLength = ClampedLength(s.firstByte, s.dataLength, length);
    d.lastWord = s.lastWord;
  }
  out->slotCount = n;
  out->minXRes = ctx->minXRes;
  out->minYRes = ctx->minYRes;
}

// Reading past the row gives white, so BuildMask can work in whole words.
uint8_t ByteAt(KFHeader* h, const KFRow& r, uint32_t i) { return i < r.length ? RowBytes(h, r)[i] : 0; }

void ClearMask(KFHeader* h, KFMask& m) {
  std::memset(MaskBytes(h, m), 0, h->colourBytes);
  m.firstByte = 0;
  m.dataLength = 0;
}

// The current mask: the black pixels of the newest row, at colour resolution.
void BuildMask(KFHeader* h, KFContext* ctx, KFMask& mask) {
  ClearMask(h, mask);
  const bool twoRows = h->type != 0;
  // Leaving here keeps the mask empty, and Filter then adds no dots to any row that borders on it.
  if (h->blackSlot1 >= ctx->rowCount) return;
  const KFRow& k1 = ctx->rows[h->blackSlot1];
  // If the second black row is absent, the first stands in for it, so combining the two changes
  // nothing.
  const KFRow& k2 = (twoRows && h->blackSlot2 < ctx->rowCount) ? ctx->rows[h->blackSlot2] : k1;

  uint32_t start = 0, end = 0;
  // Joins the data ranges of the black rows; an `end` of 0 means that none has been seen yet.
  auto unite = [&](const KFRow& r) {
    if (r.dataLength == 0) return;
    const uint32_t s = r.firstByte, e = uint32_t(r.firstByte) + r.dataLength;
    if (end == 0) {
      start = s;
      end = e;
    } else {
      start = std::min(start, s);
      end = std::max(end, e);
    }
  };
  unite(k1);
  if (twoRows) unite(k2);
  if (end == 0) return;

  uint8_t* m = MaskBytes(h, mask);
  const uint32_t room = h->colourBytes;
  uint32_t ms, me;
  // In these two relations black has twice the colour resolution across, so 8 black bytes make 4
  // mask bytes. Black data in bytes 10 to 21 widens to 8 to 24 and gives mask bytes 4 to 12.
  if (h->relation == 1 || h->relation == 2) {
    start &= ~7u;
    end = (end + 7) & ~7u;
    ms = start / 2;
    me = std::min(end / 2, room);
    for (uint32_t w = ms; w < me; w += 4) {
      const uint32_t src = 2 * w;
      uint8_t in[8];
      if (h->relation == 1) {
        for (uint32_t k = 0; k < 8; ++k) in[k] = ByteAt(h, k1, src + k);
      } else {
        uint32_t w1 = 0, w2 = 0;
        for (uint32_t k = 0; k < 8; ++k) {
          in[k] = ByteAt(h, k1, src + k) & ByteAt(h, k2, src + k);
          (k < 4 ? w1 : w2) |= in[k];
        }
        if (w1 == 0 || w2 == 0) continue;
      }
      // Each black byte shrinks to a nibble in which a bit is set only if both its pixels were
      // black: 0xFF and 0xF0 give the mask byte 0xFC.
      for (uint32_t k = 0; k < 4 && w + k < me; ++k)
        m[w + k] = uint8_t(h->halving[in[2 * k]] << 4 | h->halving[in[2 * k + 1]]);
    }
  } else {
    ms = start & ~3u;
    me = std::min((end + 3) & ~3u, room);
    // With two rows, a pixel is black in the mask only if it is black in both.
    const bool andRows = h->type == 2;
    for (uint32_t i = ms; i < me; ++i) m[i] = andRows ? (ByteAt(h, k1, i) & ByteAt(h, k2, i)) : ByteAt(h, k1, i);
  }
  if (me > ms) {
    mask.firstByte = uint16_t(ms);
    mask.dataLength = uint16_t(me - ms);
  }
}

// Cyan or magenta dots under the pixels whose neighbours left, right, above
// and below are black too.
void Filter(KFHeader* h, KFContext* ctx) {
  const KFMask* masks = h->masks;
  bool empty = false;
  uint32_t start = 0, end = ~0u;
  // A dot needs black in all three rows, so only the overlap of their ranges matters, and one
  // empty mask rules out the whole row.
  for (int i = 0; i < 3; ++i) {
    if (masks[i].dataLength == 0) empty = true;
    start = std::max<uint32_t>(start, masks[i].firstByte);
    end = std::min<uint32_t>(end, uint32_t(masks[i].firstByte) + masks[i].dataLength);
  }
  const uint16_t slot = h->toggle ? h->magentaSlot : h->cyanSlot;
  if (!empty && start < end && slot < ctx->rowCount) {
    start &= ~3u;
    end = std::min((end + 3) & ~3u, h->colourBytes);
    const uint8_t* m0 = MaskBytes(h, masks[0]);
    const uint8_t* m1 = MaskBytes(h, masks[1]);
    const uint8_t* m2 = MaskBytes(h, masks[2]);
    // A set bit means black above, here and below. Past the buffer it yields zero, so the right
    // edge counts as white.
    auto at = [&](uint32_t w) -> uint32_t {
      return w + 4 <= h->colourBytes ? LoadBE(m0 + w) & LoadBE(m1 + w) & LoadBE(m2 + w) : 0;
    };
    // Cyan and magenta take turns from raster to raster and use opposite columns, so their dots
    // interleave.
    const uint32_t pattern = h->toggle ? 0xAAAAAAAAu : 0x55555555u;
    KFRow& row = ctx->rows[slot];
    uint8_t* bytes = RowBytes(h, row);
    // Holds the last pixel of the word before, the left neighbour of the next word's first pixel.
    // It starts at 0, so the left edge counts as white.
    uint32_t carry = 0;
    uint32_t c = at(start);
    for (uint32_t w = start; w < end; w += 4) {
      const uint32_t n = at(w + 4);
      // Keeps a pixel only if both side neighbours are set. 0x0FF00000 becomes 0x07E00000: eight
      // black pixels lose the outer two, and the cyan pattern then leaves 0x05400000, three dots.
      // The lowest bit is assumed to have a black right neighbour until the next line checks the
      // following word.
      uint32_t t = ((c << 1) | 1) & ((c >> 1) | carry) & c;
      if (!(n & 0x80000000u)) t &= ~1u;
      carry = (c & 1) ? 0x80000000u : 0;
      // Dots are added with OR, so colour already in the row remains.
      if (t & pattern) OrBE(bytes, row.length, w, t & pattern);
      c = n;
    }
  }
  // Flipped even when no dot was set, which keeps the alternation in step with the rasters.
  h->toggle ^= 1;
}

// New dots may lie outside the row's old data range, and CopyOut copies only that range, so it is
// worked out again with the whole row as the starting range.
void RecomputeRange(KFHeader* h, KFContext* ctx, uint16_t slot) {
  if (slot >= ctx->rowCount) return;
  KFRow& r = ctx->rows[slot];
  RasterRow view{RowBytes(h, r), r.length, 0, r.length, r.lastWord};
  QZPlaneSetDirty(&view);
  r.firstByte = view.firstByte;
  r.dataLength = view.dataLength;
}

}  // namespace

// Three masks, the header room and two contexts. KFInit derives the layout from the same
// arguments, so both calls must get identical ones.
ULONG KFGetBuffSize(LONG type, ULONG blackRowBytes, ULONG colourRowBytes) {
  const uint32_t a = RoundedRowBytes(blackRowBytes), b = RoundedRowBytes(colourRowBytes);
  return 3 * b + kHeaderBudget + 2 * ContextSize(type, a, b);
}

LONG KFInit(void* memory, LONG type, LONG relation, const PlaneDescriptor* planes, ULONG blackRowBytes,
            ULONG colourRowBytes, void* /*renderer*/) {
  // Checked before anything is written, as `type` also indexes kShapes.
  if (type < 0 || type > 2) return KF_BAD_TYPE;
  const uint32_t a = RoundedRowBytes(blackRowBytes), b = RoundedRowBytes(colourRowBytes);
  const uint32_t total = KFGetBuffSize(type, blackRowBytes, colourRowBytes);
  std::memset(memory, 0, total);
  auto* h = static_cast<KFHeader*>(memory);
  h->type = type;
  h->relation = relation;
  // Reads four descriptors, so `planes` must hold that many.
  std::memcpy(h->planes, planes, sizeof(h->planes));
  h->totalSize = total;
  h->blackBytes = a;
  h->colourBytes = b;
  // Fills the table that halves a row: each pair of bits becomes one, set only if both were. 0xF3
  // has the pairs 11 11 00 11 and gives 1101, or 0xD.
  for (unsigned v = 0; v < 256; ++v) {
    uint8_t half = 0;
    for (unsigned k = 0; k < 4; ++k)
      if (((v >> (2 * k)) & 3u) == 3u) half |= uint8_t(1u << k);
    h->halving[v] = half;
  }

  uint32_t at = kHeaderBytes;
  for (KFMask& m : h->masks) {
    m.offset = at;
    m.lastWord = 1;
    at += b;
  }
  const ContextShape shape = kShapes[type];
  const int rows = shape.blackRows + shape.colourRows;
  for (uint32_t* which : {&h->contextA, &h->contextB}) {
    *which = at;
    KFContext* ctx = Context(h, at);
    ctx->rowsHeld = uint16_t(rows);
    // Buffers start after the records this type uses, not after all eight.
    uint32_t buffer = at + ContextHeaderBytes(rows);
    for (int i = 0; i < rows; ++i) {
      const uint32_t bytes = i < shape.blackRows ? a : b;
      ctx->rows[i].offset = buffer;
      ctx->rows[i].capacity = uint16_t(bytes);
      buffer += bytes;
    }
    at = buffer;
  }

  h->blackSlot1 = h->blackSlot2 = h->cyanSlot = h->magentaSlot = kNoSlot;
  uint16_t slot = 0;
  // Slots follow the order of the plane descriptors, so the rows of each incoming raster must come
  // in that order too.
  for (int i = 0; i < 4; ++i) {
    const PlaneDescriptor& p = h->planes[i];
    uint16_t n;
    if (p.colourCode == 0 && h->blackSlot1 == kNoSlot) {
      // Black takes two rows with more than 2 levels or in types 1 and 2. In type 1 with two-level
      // planes coded 0, 2 and 4 in turn, black gets slots 0 and 1, cyan 2 and magenta 3.
      n = (p.levels > 2 || type != 0) ? 2 : 1;
      h->blackSlot1 = slot;
      h->blackSlot2 = uint16_t(slot + 1);
    } else {
      n = (p.levels > 2 || type == 2) ? 2 : 1;
      if (p.colourCode == 2 && h->cyanSlot == kNoSlot) h->cyanSlot = slot;
      if (p.colourCode == 4 && h->magentaSlot == kNoSlot) h->magentaSlot = slot;
    }
    slot = uint16_t(slot + n);
  }
  return 0;
}

// Returns 0 when the raster was only stored and `out` is untouched, and 1 when `out` holds the
// raster of the call before.
LONG KFProcessRaster(void* memory, const QZRaster* in, QZRaster* out, void* /*renderer*/) {
  auto* h = static_cast<KFHeader*>(memory);
  // After the swap, A is the raster stored last time, now due for output, and B is free for the
  // new one.
  std::swap(h->contextA, h->contextB);
  // The oldest record goes to the end, and its buffer is reused for the new mask.
  const KFMask oldest = h->masks[0];
  h->masks[0] = h->masks[1];
  h->masks[1] = h->masks[2];
  h->masks[2] = oldest;
  ClearMask(h, h->masks[2]);

  KFContext* a = Context(h, h->contextA);
  KFContext* b = Context(h, h->contextB);
  if (h->state == kEmpty) {
    // At the start there is nothing above the first row, so the older masks must be blank; after a
    // KFFlush they would still show the previous page's rows.
    ClearMask(h, h->masks[0]);
    ClearMask(h, h->masks[1]);
    CopyIn(h, in, b);
    BuildMask(h, b, h->masks[2]);
    h->state = kOneHeld;
    return 0;
  }
  CopyIn(h, in, b);
  BuildMask(h, b, h->masks[2]);
  // The new mask has to exist by now, since it is the row below the one being filtered.
  Filter(h, a);
  h->state = kRunning;
  RecomputeRange(h, a, h->blackSlot1);
  RecomputeRange(h, a, h->cyanSlot);
  RecomputeRange(h, a, h->magentaSlot);
  if (h->type != 0) RecomputeRange(h, a, h->blackSlot2);
  CopyOut(h, a, out);
  return 1;
}

// The last raster goes out without added dots, as no row below it is known. Returns 0 if nothing
// was waiting; afterwards the block is ready for another run.
LONG KFFlush(void* memory, QZRaster* out, void* /*renderer*/) {
  auto* h = static_cast<KFHeader*>(memory);
  if (h->state == kEmpty) return 0;
  CopyOut(h, Context(h, h->contextB), out);
  h->state = kEmpty;
  return 1;
}

// The block contains offsets only, so it can be stored whole; a null block is passed on with size
// 0.
LONG KFSaveState(void* memory, LONG value) {
  const auto* h = static_cast<const KFHeader*>(memory);
  return HTCBSaveData(memory, h ? h->totalSize : 0, value);
}

// The size is read from the block being restored into, so KFInit must have run on it with the same
// type and row sizes.
LONG KFRestoreState(void* memory, LONG value) {
  const auto* h = static_cast<const KFHeader*>(memory);
  return HTCBRestoreData(memory, h ? h->totalSize : 0, value);
}

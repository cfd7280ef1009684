/*
 * Turns the clip, path and surface sub-blocks at the job's read cursor into objects and steps the
 * cursor past them. Clip and path runs are walked twice, once to check and count, once to store
 * addresses in an object of the right size. Those addresses point into the piece's buffer, so the
 * objects are good only as long as it is. GetClipRect later reads the rectangles from there.
 */
#include <cstring>

#include <nt/memory.h>

#include "ddi_incbufptr.h"
#include "ddi_packet_format.h"
#include "ddi_results.h"
#include "ddi_subblocks.h"

namespace {

// Reads and checks one clip or path sub-block at the cursor: its item
// count and byte length, the length within the piece.
struct BlockShape {
  uint32_t count;
  uint32_t length;
};

bool ClipShape(const uint8_t* p, uint32_t left, BlockShape* shape) {
  if (left < ddi::kClipRects) return false;
  shape->length = ddi::Le32(p + ddi::kClipLength);
  shape->count = ddi::Le32(p + ddi::kClipCount);
  // The sum is done in 64 bits: with 32, a count of 0x10000000 times 16 would wrap to 0 and seem
  // to fit.
  return shape->length <= left && uint64_t(ddi::kClipRects) + 16ull * shape->count <= shape->length;
}

// Every line record must lie inside the sub-block, so that the flattening
// may walk them unchecked.
bool PathShape(const uint8_t* p, uint32_t left, BlockShape* shape) {
  if (left < ddi::kPathRecords) return false;
  shape->count = ddi::Le32(p + ddi::kPathCount);
  shape->length = ddi::Le32(p + ddi::kPathLength);
  if (shape->length > left || shape->length < ddi::kPathRecords) return false;
  uint64_t at = ddi::kPathRecords;
  for (uint32_t i = 0; i < shape->count; ++i) {
    // The fixed part must fit before its extra count is read. Extras that run over the end are
    // caught by the next turn or by the check after the loop.
    if (at + ddi::kLineRecordFixed > shape->length) return false;
    at += ddi::kLineRecordFixed + 8ull * ddi::Le32(p + at + ddi::kLineRecordExtra);
  }
  return at <= shape->length;
}

using ShapeFn = bool (*)(const uint8_t*, uint32_t, BlockShape*);

// Walks the run of sub-blocks of one id: counts blocks and items, and with
// a slot array stores each block's address plus the slot offset.
int WalkRun(DeviceContext* dc, uint32_t id, ShapeFn shapeOf, uint32_t slotOffset, const uint8_t** slots,
            uint32_t* blocks, uint32_t* total) {
  JOBBLOCK* jb = JobOf(dc);
  *blocks = 0;
  *total = 0;
  while (SubBlockIdAtCursor(jb) == id) {
    BlockShape shape;
    // A zero length would leave the cursor on the same block and the loop would not end.
    if (!shapeOf(jb->readCursor, BytesLeftInPiece(jb), &shape) || shape.length == 0) {
      DdiReportError(dc, kDdiNoMemory);
      return 0;
    }
    if (slots) slots[*blocks] = jb->readCursor + slotOffset;
    ++*blocks;
    *total += shape.count;
    LONG r = IncBufPtr(dc, shape.length);
    if (r < 0) {
      DdiReportError(dc, r);
      return 0;
    }
    if (r == kIncBufEnd) break;
  }
  return 1;
}

// Returns 0 without a report when the run does not start with the wanted id, and 0 with a report
// on a real error. *out is set only on success; the object is then the caller's.
template <typename Obj>
int UnpackRun(DeviceContext* dc, uint32_t id, ShapeFn shapeOf, uint32_t slotOffset, Obj** out) {
  JOBBLOCK* jb = JobOf(dc);
  if (SubBlockIdAtCursor(jb) != id) return 0;
  uint8_t* cursor = jb->readCursor;
  uint16_t piece = jb->readPiece;
  uint32_t blocks = 0, total = 0;
  if (!WalkRun(dc, id, shapeOf, slotOffset, nullptr, &blocks, &total)) return 0;
  if (blocks > 0xFFFF) {
    DdiReportError(dc, kDdiNoMemory);
    return 0;
  }
  // Obj already has room for one slot, so three blocks need two pointers more.
  size_t size = sizeof(Obj) + sizeof(const uint8_t*) * (blocks ? blocks - 1 : 0);
  auto* obj = static_cast<Obj*>(LocalAlloc(LPTR, size));
  if (!obj) {
    DdiReportError(dc, kDdiNoMemory);
    return 0;
  }
  // The counting pass moved the cursor, perhaps into another piece, so both cursor and piece
  // number go back before the storing pass.
  jb->readCursor = cursor;
  jb->readPiece = piece;
  uint32_t again = 0;
  if (!WalkRun(dc, id, shapeOf, slotOffset, obj->Slots(), &again, &obj->total)) {
    LocalFree(obj);
    return 0;
  }
  obj->blocks = decltype(obj->blocks)(blocks);
  *out = obj;
  return 1;
}

}  // namespace

// Answers 0 when fewer than four bytes are left, so the id word is not read past the end of the
// piece.
uint32_t SubBlockIdAtCursor(const JOBBLOCK* jb) {
  if (BytesLeftInPiece(jb) < 4) return 0;
  return ddi::Le32(jb->readCursor) & ddi::kIdMask;
}

int UnpackClipObj(DeviceContext* dc, OURCLIPOBJ** out) {
  return UnpackRun(dc, ddi::kIdClip, ClipShape, ddi::kClipCount, out);
}

int UnpackPathObj(DeviceContext* dc, OURPATHOBJ** out) {
  return UnpackRun(dc, ddi::kIdPath, PathShape, 0, out);
}

int UnpackSurfObj(DeviceContext* dc, OURSURFOBJ** out, int copyBits) {
  JOBBLOCK* jb = JobOf(dc);
  if (SubBlockIdAtCursor(jb) != ddi::kIdSurface) return 0;
  const uint8_t* p = jb->readCursor;
  uint32_t left = BytesLeftInPiece(jb);
  if (left < ddi::kFragHeaderMin) {
    DdiReportError(dc, kDdiNoMemory);
    return 0;
  }
  uint16_t colors = ddi::Le16(p + ddi::kSurfColorCount);
  uint32_t headerSize = colors ? ddi::kSurfColorTable + 4u * colors : ddi::kSurfHeaderNoColors;
  // The memory comes zeroed, so colorTable and bits are still null if fail hands a half-built
  // object to FreeSurfObj.
  auto* s = static_cast<OURSURFOBJ*>(LocalAlloc(LPTR, sizeof(OURSURFOBJ)));
  if (!s) {
    DdiReportError(dc, kDdiNoMemory);
    return 0;
  }
  s->width = ddi::LeI32(p + ddi::kSurfWidth);
  s->height = ddi::LeI32(p + ddi::kSurfHeight);
  s->bitsSize = ddi::Le32(p + ddi::kSurfBitsSize);
  s->stride = ddi::LeI32(p + ddi::kSurfStride);
  s->copied = ddi::Le32(p + ddi::kSurfCopied);
  s->format = ddi::Le32(p + ddi::kSurfFormat);
  s->flags = ddi::Le16(p + ddi::kSurfFlags);
  s->swap = ddi::Le32(p + ddi::kSurfSwap);
  s->colorCount = colors;
  auto fail = [&](LONG code) {
    DdiReportError(dc, code);
    FreeSurfObj(s);
    return 0;
  };
  if (headerSize > left) return fail(-3);
  if (colors) {
    s->colorTable = static_cast<uint32_t*>(LocalAlloc(LMEM_FIXED, 4u * colors));
    if (!s->colorTable) return fail(-3);
    for (uint16_t i = 0; i < colors; ++i) s->colorTable[i] = ddi::Le32(p + ddi::kSurfColorTable + 4u * i);
  }
  LONG r = IncBufPtr(dc, headerSize);
  if (r < 0) return fail(r);
  // The bits must be the whole of the next piece's reach, and the lines
  // must fit in them.
  if (r == kIncBufEnd || BytesLeftInPiece(jb) < s->bitsSize) return fail(-3);
  if (s->width < 0 || s->height < 0) return fail(-3);
  // The stride is widened before its sign is turned, since the lowest 32-bit value has no positive
  // 32-bit counterpart.
  uint64_t stride = s->stride < 0 ? uint64_t(-int64_t(s->stride)) : uint64_t(s->stride);
  static const uint8_t kBpp[] = {0, 1, 4, 8, 16, 24, 32};
  if (s->format >= kBmf1 && s->format <= kBmf32) {
    // Bits are rounded up to bytes: 10 pixels of 24 bits need 30 bytes, 10 pixels of 1 bit need 2.
    // Formats outside kBmf1 to kBmf32 skip this check.
    uint64_t lineBytes = (uint64_t(s->width) * kBpp[s->format] + 7) / 8;
    if (lineBytes > stride || stride * uint64_t(s->height) > s->bitsSize) return fail(-3);
  }
  // A copy outlives the piece and is marked as owned. Without one, bits points into the job's
  // buffer and must not be used after that buffer is reused.
  if (copyBits) {
    s->bits = static_cast<uint8_t*>(LocalAlloc(LMEM_FIXED, s->bitsSize ? s->bitsSize : 1));
    if (!s->bits) return fail(-3);
    std::memcpy(s->bits, jb->readCursor, s->bitsSize);
    s->ownsBits = 1;
  } else {
    s->bits = jb->readCursor;
  }
  r = IncBufPtr(dc, s->bitsSize);
  if (r < 0) return fail(r);
  *out = s;
  return 1;
}

// Counts down through the blocks: with blocks of 3 and 2 rectangles, index 4 becomes 1 in the
// second block. An index at or past the total gives null, which callers can use to end a loop.
QZRECT* GetClipRect(OURCLIPOBJ* clip, unsigned long index, QZRECT* out) {
  if (!clip || index >= clip->total) return nullptr;
  for (uint16_t b = 0; b < clip->blocks; ++b) {
    uint32_t n = ddi::Le32(clip->counts[b]);
    if (index < n) {
      const uint8_t* r = clip->counts[b] + 4 + 16 * index;
      out->left = Safe32to16(ddi::LeI32(r));
      out->top = Safe32to16(ddi::LeI32(r + 4));
      out->right = Safe32to16(ddi::LeI32(r + 8));
      out->bottom = Safe32to16(ddi::LeI32(r + 12));
      return out;
    }
    index -= n;
  }
  return nullptr;
}

// Clamps instead of cutting off the high bits: 40000 becomes 32767, where a plain cast would give
// -25536.
short Safe32to16(int v) {
  if (v < -32768) return -32768;
  if (v > 32767) return 32767;
  return short(v);
}

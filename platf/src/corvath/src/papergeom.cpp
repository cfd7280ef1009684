// Paper codes, paper bits and the paper-format queries.
#include "papergeom.h"

#include "cap_format.h"
#include "le_bytes.h"
#include "vp_log.h"
#include "vp_settings.h"
#include "vpcaps.h"

using namespace capfmt;
using vpcore::LogCapFailure;

namespace {

constexpr uint32_t kUnit = 2400;  // lengths of the database, per inch

// Matches a field with exactly one known bit set; zero or a combination of bits gives null.
const PaperSlot* SlotOfBit(uint32_t bits0) {
  for (const PaperSlot& s : kPaperSlotTable)
    if (bits0 == (1u << s.bit)) return &s;
  return nullptr;
}

// Products are formed in 64 bits, so two 32-bit factors cannot overflow before the division.
uint32_t FloorScale(uint64_t v, uint64_t num, uint64_t den) { return static_cast<uint32_t>(v * num / den); }
uint32_t CeilScale(uint64_t v, uint64_t num, uint64_t den) { return static_cast<uint32_t>((v * num + den - 1) / den); }

}  // namespace

int PaperSizeIndextoBitfield(int code, ULONG bitfield[2]) {
  uint16_t c = static_cast<uint16_t>(code);
  // c changes inside the loop, so a later row that aliases the new code is followed as well.
  for (const PaperAlias& a : kPaperAliases)
    if (a.code == c) c = a.same;
  for (const PaperSlot& s : kPaperSlotTable) {
    if (s.code != c) continue;
    bitfield[0] = 1u << s.bit;
    bitfield[1] = 0;
    return 0;
  }
  return static_cast<int>(LogCapFailure(kCapUnknownPaper, __LINE__));
}

// Word 0 is looked at first, and a source bit in word 7 counts only when words 0 and 1 are both
// empty. On failure *code is left as it was.
int PaperSizeBitfieldtoIndex(unsigned short* code, PapersSupported bits) {
  if (bits.words[0]) {
    const PaperSlot* s = SlotOfBit(bits.words[0]);
    if (!s) return static_cast<int>(LogCapFailure(kCapUnknownPaper, __LINE__));
    *code = s->code;
    return 0;
  }
  if (bits.words[1]) return static_cast<int>(LogCapFailure(kCapUnknownPaper, __LINE__));
  for (const SourceBit& s : kSourceBits) {
    if (bits.words[7] != (1u << s.bit)) continue;
    *code = s.code;
    return 0;
  }
  // An empty field asks for nothing: not worth a record.
  return bits.words[7] ? static_cast<int>(LogCapFailure(kCapUnknownPaper, __LINE__)) : kCapUnknownPaper;
}

void VPCapabilities::GridResolution(uint32_t* gx, uint32_t* gy) const {
  *gx = Main16(kGrid);
  *gy = Main16(kGrid + 2);
}

long VPCapabilities::GetCustomPaperRange(PAPERRANGE* out, unsigned short xRes, unsigned short yRes) {
  uint32_t gx, gy;
  GridResolution(&gx, &gy);
  // Rounds down to whole grid dots first, then to the caller's resolution: 20401 on a 600 grid is
  // 5100 dots, which is 2550 at 300. The grid is a divisor, so it must not be zero.
  auto horizontal = [&](uint16_t w) { return uint16_t(FloorScale(FloorScale(w, gx, kUnit), xRes, gx)); };
  auto vertical = [&](uint16_t h) { return uint16_t(FloorScale(FloorScale(h, gy, kUnit), yRes, gy)); };
  out->minWidth = horizontal(Main16(kCustomRange));
  out->maxWidth = horizontal(Main16(kCustomRange + 2));
  out->minHeight = vertical(Main16(kCustomRange + 4));
  out->maxHeight = vertical(Main16(kCustomRange + 6));
  return 0;
}

// Loads the stored record in 1/2400 inch, puts in a custom size, checks it, turns it for the
// orientation and lets AdjustPF convert it last. Words 0 and 1 are the size, 2 to 5 and 6 to 9 two
// margin sets, 10 and 11 the rotations for the two orientations. A failed check leaves *out partly
// filled.
long VPCapabilities::GetPaperFormat(PAPERFORMAT* out, ULONG bits0, ULONG, unsigned short xRes, unsigned short yRes,
                                    unsigned short orientation, unsigned short customWidth,
                                    unsigned short customHeight) {
  const PaperSlot* slot = bits0 ? SlotOfBit(bits0) : nullptr;
  if (!slot) return LogCapFailure(kCapUnknownPaper, __LINE__);
  uint16_t* w = out->words;
  for (uint32_t i = 0; i < 12; ++i) w[i] = Main16(kPaperTable + kPaperFormatSize * slot->slot + 2 * i);
  if (slot->bit == 0) {
    PAPERRANGE r;
    GetCustomPaperRange(&r, 300, 300);
    // Custom sizes arrive in 1/300 inch, hence the range at 300. One out of range falls back to
    // 8.5 by 11 inches, and the factor 8 below turns 2550 into 20400 units of 1/2400 inch.
    if (customHeight < r.minHeight || customHeight > r.maxHeight) customHeight = 3300;
    if (customWidth < r.minWidth || customWidth > r.maxWidth) customWidth = 2550;
    w[0] = static_cast<uint16_t>(customWidth * 8);
    w[1] = static_cast<uint16_t>(customHeight * 8);
  }
  // Margins of the second set may not be smaller than their counterparts in the first; word 6 is
  // held against word 2, and so on.
  for (uint32_t i = 6; i < 10; ++i)
    if (w[i] < w[i - 4]) return LogCapFailure(kCapBadFile, __LINE__);
  // Opposite margins must leave some paper between them.
  if (uint32_t(w[6]) + w[7] >= w[0] || uint32_t(w[8]) + w[9] >= w[1]) return LogCapFailure(kCapBadFile, __LINE__);
  if (w[9] > 1200 && vpsettings::RetrieveOrStoreWord(u"PrintRegion", 0) != 0) {
    // The limit is half an inch. What word 9 loses word 8 gains, so the extent between them stays
    // the same: 300 and 1500 become 600 and 1200.
    const uint16_t excess = static_cast<uint16_t>(w[9] - 1200);
    w[8] = static_cast<uint16_t>(w[8] + excess);
    w[4] = static_cast<uint16_t>(w[4] + excess);
    w[5] = static_cast<uint16_t>(w[5] + excess);
    w[9] = 1200;
  }
  const uint16_t rotation = orientation == 1 ? w[10] : w[11];
  if (rotation == 90 || rotation == 270) {
    // Turning reads words that are also being overwritten, so it works from a copy.
    const PAPERFORMAT old = *out;
    const uint16_t* o = old.words;
    w[0] = o[1];
    w[1] = o[0];
    // Margins in the order left, right, top, bottom from the old ones.
    const int from90[4] = {2, 3, 1, 0}, from270[4] = {3, 2, 0, 1};
    // At 90 the new left, right, top and bottom are the old top, bottom, right and left; at 270
    // they are the old bottom, top, left and right.
    const int* from = rotation == 90 ? from90 : from270;
    for (int set : {2, 6})
      for (int i = 0; i < 4; ++i) w[set + i] = o[set + from[i]];
  }
  AdjustPF(out, rotation, xRes, yRes);
  return 0;
}

// Works in two steps, 1/2400 inch to grid dots and grid dots to the caller's resolution, so that
// rounding and the multiple-of-8 rule apply to grid dots.
void VPCapabilities::AdjustPF(PAPERFORMAT* f, uint16_t rotation, uint16_t xRes, uint16_t yRes) const {
  uint32_t gx, gy;
  GridResolution(&gx, &gy);
  const bool turned = rotation == 90 || rotation == 270;
  // After a turn the horizontal axis runs along the former vertical one, so the grid values change
  // places as well.
  if (turned) std::swap(gx, gy);
  const uint16_t* W = f->words;
  uint32_t width = FloorScale(W[0], gx, kUnit), height = FloorScale(W[1], gy, kUnit);
  uint32_t minLeft = CeilScale(W[2], gx, kUnit), minTop = CeilScale(W[4], gy, kUnit);
  uint32_t left = CeilScale(W[6], gx, kUnit), top = CeilScale(W[8], gy, kUnit);
  // The far printable edge is rounded down and the margin taken as the rest, so it rounds up:
  // width 20400 and margin 602 on a 300 grid give 2550 - 2474 = 76 dots.
  uint32_t minRight = width - FloorScale(uint32_t(W[0] - W[3]), gx, kUnit);
  uint32_t minBottom = height - FloorScale(uint32_t(W[1] - W[5]), gy, kUnit);
  uint32_t right = width - FloorScale(uint32_t(W[0] - W[7]), gx, kUnit);
  uint32_t bottom = height - FloorScale(uint32_t(W[1] - W[9]), gy, kUnit);
  // The printable extent across the head is kept a multiple of 8 dots.
  if (!turned) {
    // Leftover dots go to both right margins: 2550 - 50 - 51 = 2449 leaves 1, so the margin
    // becomes 52 and the extent 2448.
    uint32_t d = (width - minLeft - minRight) % 8;
    minRight += d;
    right += d;
  } else {
    uint32_t d = (height - minTop - minBottom) % 8;
    minBottom += d;
    bottom += d;
  }
  auto h = [&](uint32_t v) { return uint16_t(FloorScale(v, xRes, gx)); };
  auto v = [&](uint32_t x) { return uint16_t(FloorScale(x, yRes, gy)); };
  f->words[0] = h(width);
  f->words[1] = v(height);
  f->words[2] = h(minLeft);
  f->words[3] = h(minRight);
  f->words[4] = v(minTop);
  f->words[5] = v(minBottom);
  f->words[6] = h(left);
  f->words[7] = h(right);
  f->words[8] = v(top);
  f->words[9] = v(bottom);
}

// Tells whether two formats describe the same paper at two resolutions, each packed with x in the
// low and y in the high 16 bits. Two null formats count as equal; a single one is checked only
// against the orientation and multiple-of-8 rules.
int IsPFInvariant(short orientation, PAPERFORMAT* a, ULONG* resA, PAPERFORMAT* b, ULONG* resB) {
  if (!a && !b) return 1;
  auto rotationOf = [&](const PAPERFORMAT* f) { return orientation == 1 ? f->words[10] : f->words[11]; };
  auto rotated = [&](const PAPERFORMAT* f) { return f && (rotationOf(f) == 90 || rotationOf(f) == 270); };
  if (a && b) {
    const uint64_t ax = *resA & 0xFFFF, ay = *resA >> 16, bx = *resB & 0xFFFF, by = *resB >> 16;
    // Cross-multiplying avoids rounding: 2550 at 300 matches 5100 at 600, as both products are
    // 1530000.
    for (int i : {0, 2, 3, 6, 7})
      if (uint64_t(b->words[i]) * ax != uint64_t(a->words[i]) * bx) return 0;
    for (int i : {1, 4, 5, 8, 9})
      if (uint64_t(b->words[i]) * ay != uint64_t(a->words[i]) * by) return 0;
    if (rotationOf(a) != rotationOf(b)) return 0;
  }
  const bool turned = rotated(a) || rotated(b);
  if (turned && orientation != 2) return 0;
  if (!turned && orientation != 1) return 0;
  for (const PAPERFORMAT* f : {a, b}) {
    if (!f) continue;
    const uint16_t* w = f->words;
    if (turned) {
      if ((uint32_t(w[1]) - w[4] - w[5]) % 8 || (w[11] != 90 && w[11] != 270)) return 0;
    } else {
      if ((uint32_t(w[0]) - w[2] - w[3]) % 8 || w[10] != 0) return 0;
    }
  }
  return 1;
}

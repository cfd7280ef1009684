// The banded bitmap object: building, the scan-line cursor, filling and the
// half turn.
#include "bitmapobj.h"

#include <array>
#include <cstring>
#include <vector>

#include <nt/memory.h>

#include "bitmap_header.h"

namespace {

// Built on the first call and then shared. Each entry is its index with the bits in reverse order:
// 0x01 gives 0x80 and 0x06 gives 0x60.
const std::array<uint8_t, 256>& BitReversal() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
      uint8_t r = 0;
      for (int b = 0; b < 8; ++b)
        if (v & (1 << b)) r |= uint8_t(0x80 >> b);
      t[size_t(v)] = r;
    }
    return t;
  }();
  return table;
}

// The row turned end to end: bytes for 8 bits per pixel, else pixels of one
// bit, with the padding bits (past `width`) kept at the end and set.
void TurnRow(const uint8_t* src, uint8_t* dst, size_t length, uint16_t width, bool bytes) {
  if (bytes) {
    for (size_t i = 0; i < length; ++i) dst[i] = src[length - 1 - i];
    return;
  }
  const auto& rev = BitReversal();
  // Reversing the bytes brings the padding to the front of the row, so each byte is shifted left
  // by pad and filled from the next one. Width 12 has pad 4: the row AB C0 (pixels 1010 1011 1100)
  // becomes 3D 5F, the last four bits being the set padding.
  const unsigned pad = unsigned(length * 8 - width);
  for (size_t i = 0; i < length; ++i) {
    const uint8_t here = rev[src[length - 1 - i]];
    const uint8_t after = i + 1 < length ? rev[src[length - 2 - i]] : uint8_t(0xFF);
    dst[i] = pad ? uint8_t((here << pad) | (after >> (8 - pad))) : here;
  }
}

}  // namespace

BITMAP_OBJ::BITMAP_OBJ(_tagQZBITMAP* header, LONG* result) {
  LONG r = BITMAP_NO_HEADER;
  if (header) {
    header_ = header;
    header->segmentIndex = 0;
    header->fillBytes = 0;
    // A nonzero segment size is widened to the whole height, so 64 in a 200-line bitmap becomes
    // 200; zero stays zero.
    if (header->scansPerSegment) header->scansPerSegment = header->height;
    GotoScan(0);
    r = 0;
  }
  if (result) *result = r;
}

BITMAP_OBJ::BITMAP_OBJ(CSMemCollection* pool, USHORT width, USHORT height, USHORT planes, USHORT bitsPerPixel,
                       int flag, LONG* result, unsigned char fill, int owned) {
  LONG r = BuildBitmap(nullptr, pool, width, height, planes, bitsPerPixel, flag, fill, owned);
  if (result) *result = r;
}

BITMAP_OBJ::~BITMAP_OBJ() {
  // A bitmap built with owned 0 outlives the object, header and bits alike.
  if (!owned_ || !header_) return;
  if (bits_) {
    GlobalUnlock(bits_);
    GlobalFree(bits_);
  }
  GiveBackBitmapHeader(pool_, header_);
}

// Drops the pointers and frees nothing; releasing memory is the destructor's work.
void BITMAP_OBJ::Empty() {
  header_ = nullptr;
  prevLine_ = curLine_ = nextLine_ = nullptr;
  line_ = 0;
  owned_ = 0;
  bits_ = nullptr;
  pool_ = nullptr;
}

LONG BITMAP_OBJ::BuildBitmap(void* device, CSMemCollection* pool, USHORT width, USHORT height, USHORT planes,
                             USHORT bitsPerPixel, int flag, unsigned char fill, int owned) {
  Empty();
  if (flag) return BITMAP_BAD_FLAG;
  // Sizes the header's fields cannot hold are refused as memory we cannot have.
  const uint32_t rowBytes = ((uint32_t(width) * bitsPerPixel + 7) / 8 + 3) & ~3u;
  // The row size is worked out in 32 bits so that this test sees it before it is narrowed. 65535
  // pixels of 8 bits round up to 65536 bytes and are refused.
  if (rowBytes > 0xFFFF || planes > 0xFF || bitsPerPixel > 0xFF) return BITMAP_NO_MEMORY;
  // Height, row bytes and planes multiplied can pass 32 bits, so the product is formed in 64 and
  // tested before anything is allocated.
  const uint64_t planeBytes = uint64_t(height) * rowBytes;
  const uint64_t total = planeBytes * planes;
  if (total > 0xFFFFFFFFu) return BITMAP_NO_MEMORY;

  _tagQZBITMAP* h = nullptr;
  if (LONG e = TakeBitmapHeader(pool, &h)) return e;
  h->type = 0;
  h->width = width;
  h->height = height;
  h->widthBytes = uint16_t(rowBytes);
  h->planes = uint8_t(planes);
  h->bitsPerPixel = uint8_t(bitsPerPixel);
  h->bits = nullptr;
  h->planeBytes = uint32_t(planeBytes);
  h->device = device;
  h->segmentIndex = 0;
  h->scansPerSegment = 0;
  h->fillBytes = 0;
  h->reserved1 = 0;
  h->reserved2 = 0;

  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(total));
  // The block stays locked until the destructor runs, because the header keeps the raw address.
  void* bits = mem ? GlobalLock(mem) : nullptr;
  if (!bits) {
    if (mem) GlobalFree(mem);
    GiveBackBitmapHeader(pool, h);
    return BITMAP_NO_MEMORY;
  }
  h->bits = bits;
  // The members are set only once header and bits both exist, so a failed build leaves the object
  // empty and the destructor has nothing to release.
  header_ = h;
  bits_ = mem;
  pool_ = pool;
  owned_ = owned;
  std::memset(bits, fill, size_t(total));
  GotoScan(0);
  return 0;
}

// The distance from one scan line to the next, across the rows of all planes. Callers check
// header_ first.
size_t BITMAP_OBJ::Span() const { return size_t(header_->planes) * header_->widthBytes; }

// Sets the cursor and its two neighbours. The first line has no previous pointer and the last no
// next one; a line past the end clears all three and returns the cursor to 0.
LONG BITMAP_OBJ::GotoScan(USHORT line) {
  if (!header_) return BITMAP_NO_HEADER;
  prevLine_ = curLine_ = nextLine_ = nullptr;
  if (line >= header_->height) {
    line_ = 0;
    return BITMAP_END_OF_BITMAP;
  }
  line_ = line;
  auto* bits = static_cast<unsigned char*>(header_->bits);
  // A header without bits still takes the line number, but the row getters then return null.
  if (!bits) return 0;
  curLine_ = bits + size_t(line) * Span();
  if (line > 0) prevLine_ = curLine_ - Span();
  if (line + 1 < header_->height) nextLine_ = curLine_ + Span();
  return 0;
}

LONG BITMAP_OBJ::NextScan() {
  if (!header_) return BITMAP_NO_HEADER;
  // The null curLine_ left by reaching the end makes further calls report the end again until
  // GotoScan sets a new position.
  if (!curLine_ || line_ + 1 >= header_->height) {
    prevLine_ = curLine_ = nextLine_ = nullptr;
    line_ = 0;
    return BITMAP_END_OF_BITMAP;
  }
  prevLine_ = curLine_;
  curLine_ = nextLine_;
  ++line_;
  nextLine_ = line_ + 1 < header_->height ? curLine_ + Span() : nullptr;
  return 0;
}

// Null stands for a missing neighbour line as well as for a plane out of range, so callers must
// test the result.
unsigned char* BITMAP_OBJ::Row(unsigned char* line, USHORT plane) const {
  if (!header_ || !header_->bits || !line || plane >= header_->planes) return nullptr;
  return line + size_t(plane) * header_->widthBytes;
}

unsigned char* BITMAP_OBJ::GetScanlinePtr(USHORT plane) const { return Row(curLine_, plane); }
unsigned char* BITMAP_OBJ::GetPrevScanlinePtr(USHORT plane) const { return Row(prevLine_, plane); }
unsigned char* BITMAP_OBJ::GetNextScanlinePtr(USHORT plane) const { return Row(nextLine_, plane); }

LONG BITMAP_OBJ::FillBitmap(unsigned char value) {
  if (!header_ || !header_->bits) return BITMAP_NO_HEADER;
  std::memset(header_->bits, value, size_t(header_->planes) * header_->planeBytes);
  return 0;
}

LONG BITMAP_OBJ::Rotate180(USHORT lines) {
  if (!header_ || !header_->bits) return BITMAP_NO_HEADER;
  // Only the first n lines turn, as a block of their own; lines below them stay where they are.
  const size_t n = lines < header_->height ? lines : header_->height;
  const bool bytes = header_->bitsPerPixel == 8;
  // At 8 bits per pixel the length leaves out the row's padding bytes, so these are neither moved
  // nor changed.
  const size_t length = bytes ? header_->width : (size_t(header_->width) + 7) / 8;
  if (length == 0 || length > header_->widthBytes) return 0;
  auto* bits = static_cast<uint8_t*>(header_->bits);
  std::vector<uint8_t> a(length), b(length);
  for (size_t k = 0; k < (n + 1) / 2; ++k) {
    for (size_t p = 0; p < header_->planes; ++p) {
      uint8_t* top = bits + (k * header_->planes + p) * header_->widthBytes;
      uint8_t* bottom = bits + ((n - 1 - k) * header_->planes + p) * header_->widthBytes;
      // Both rows are turned into buffers before either is written, which also keeps the middle
      // line right when top and bottom are the same row.
      TurnRow(top, a.data(), length, header_->width, bytes);
      TurnRow(bottom, b.data(), length, header_->width, bytes);
      std::memcpy(top, b.data(), length);
      std::memcpy(bottom, a.data(), length);
    }
  }
  return 0;
}

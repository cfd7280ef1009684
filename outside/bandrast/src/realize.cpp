// RBRealizeObject: pens and brushes.
#include <cstring>

#include "pages.h"
#include "realized.h"

namespace bandrast {

// The magic number is read through the pointer, so a non-null object must have at least that much
// readable memory. A released pen has magic 0 and gives null.
const RealPen* AsPen(const void* object) {
  const auto* pen = static_cast<const RealPen*>(object);
  return pen && pen->magic == kPenMagic ? pen : nullptr;
}

const RealBrush* AsBrush(const void* object) {
  const auto* brush = static_cast<const RealBrush*>(object);
  return brush && brush->magic == kBrushMagic ? brush : nullptr;
}

// Inline bits are found by the address of the brush itself, so pass the realised object and not a
// copy of the struct, which would leave the bits behind.
const uint8_t* PatternBits(const RealBrush& brush) {
  if (!brush.patternBytes) return nullptr;
  return brush.inlinePattern ? reinterpret_cast<const uint8_t*>(&brush + 1) : brush.externalBits;
}

namespace {

// The pattern's geometry when the engine takes it: 1 plane of 1 bit or 3
// planes of 8 bits, at most 256 pixels a side.
bool PatternShape(const _tagQZBITMAP* bitmap, uint16_t* rowBytes, uint32_t* bytes) {
  if (!bitmap || !bitmap->bits || !bitmap->width || !bitmap->height || bitmap->width > kMaxPatternSide ||
      bitmap->height > kMaxPatternSide)
    return false;
  const bool mono = bitmap->planes == 1 && bitmap->bitsPerPixel == 1;
  const bool colour = bitmap->planes == 3 && bitmap->bitsPerPixel == 8;
  if (!mono && !colour) return false;
  *rowBytes = uint16_t((uint32_t(bitmap->width) * bitmap->bitsPerPixel + 7) / 8);
  // A 10-pixel mono row packs into (10 + 7) / 8 = 2 bytes. The source row may be longer, as its
  // padding is skipped when copying, but not shorter.
  if (bitmap->widthBytes < *rowBytes) return false;
  *bytes = uint32_t(*rowBytes) * bitmap->planes * bitmap->height;
  return true;
}

// Serves both the size query and the realisation, so the two agree. An 8 by 8 mono pattern adds 8
// bytes; a 32 by 32 pattern of 3 planes needs 3072, over the inline limit, and adds none.
int16_t BrushSize(const QZLOGBRUSH& logical) {
  if (logical.style != 3) return int16_t(sizeof(RealBrush));
  uint16_t rowBytes;
  uint32_t bytes;
  if (!PatternShape(logical.pattern, &rowBytes, &bytes)) return kBrBadArgument;
  return int16_t(sizeof(RealBrush) + (bytes <= kInlinePatternBytes ? bytes : 0));
}

int16_t RealizeBrush(RecordPage* page, void* ctx, const QZLOGBRUSH& logical, RealBrush* out) {
  const int16_t size = BrushSize(logical);
  if (size < 0) return size;
  // Clears the magic too, so a brush whose realisation fails further down is not accepted by
  // AsBrush.
  std::memset(out, 0, size_t(size));
  out->style = logical.style;
  out->colour = logical.colour;
  out->background = logical.background;
  // A hatch index the engine does not know draws as a solid brush.
  if (logical.style == 2 && logical.hatch > 5) out->style = 0;
  out->hatch = out->style == 2 ? logical.hatch : 0;
  if (logical.style == 3) {
    const _tagQZBITMAP& bitmap = *logical.pattern;
    uint16_t rowBytes = 0;
    uint32_t bytes = 0;
    // The result needs no check: BrushSize has already accepted this bitmap.
    PatternShape(&bitmap, &rowBytes, &bytes);
    uint8_t* copy;
    if (bytes <= kInlinePatternBytes) {
      out->inlinePattern = 1;
      copy = reinterpret_cast<uint8_t*>(out + 1);
    } else {
      // Only a pattern too large for the object needs the page, for its memory callbacks. Other
      // brushes can be realised without a valid handle.
      if (!page) return kBrBadArgument;
      Block block;
      if (!Allocate(Memory{page->callbacks, ctx, nullptr}, bytes, &block)) return kBrNoMemory;
      // Kept in the brush so that the release can return the block without the page.
      out->callbacks = page->callbacks;
      out->external = block.handle;
      out->externalBits = block.data;
      copy = block.data;
    }
    const auto* bits = static_cast<const uint8_t*>(bitmap.bits);
    // Planes of a line follow each other as separate rows. Each is copied without its padding, so
    // the stored stride is rowBytes and not widthBytes.
    for (uint32_t line = 0; line < uint32_t(bitmap.height) * bitmap.planes; ++line)
      std::memcpy(copy + line * rowBytes, bits + size_t(line) * bitmap.widthBytes, rowBytes);
    out->patternWidth = bitmap.width;
    out->patternHeight = bitmap.height;
    out->rowBytes = rowBytes;
    out->planes = bitmap.planes;
    out->bitsPerPixel = bitmap.bitsPerPixel;
    out->patternBytes = bytes;
  }
  // Set last, once the pattern is in place.
  out->magic = kBrushMagic;
  return size;
}

}  // namespace

}  // namespace bandrast

using namespace bandrast;

// Called with a null out, a pen or brush request answers the bytes to allocate; a second call with
// that memory fills it in.
BANDRAST_API int16_t RBRealizeObject(void* handle, void* ctx, int16_t style, const void* object, void* out,
                                     uint32_t) {
  RecordPage* page = AsRecordPage(handle);
  switch (style) {
    case kObjPen: {
      if (!object) return kBrBadArgument;
      if (!out) return int16_t(sizeof(RealPen));
      const auto& logical = *static_cast<const QZLOGPEN*>(object);
      auto* pen = static_cast<RealPen*>(out);
      *pen = RealPen{kPenMagic, logical.style, logical.widthX, logical.colour, logical.widthY};
      return int16_t(sizeof(RealPen));
    }
    case kObjBrush: {
      if (!object) return kBrBadArgument;
      const auto& logical = *static_cast<const QZLOGBRUSH*>(object);
      if (!out) return BrushSize(logical);
      return RealizeBrush(page, ctx, logical, static_cast<RealBrush*>(out));
    }
    case kObjReleasePen: {
      // The object to release may arrive in either argument, and out wins when both are given.
      auto* pen = static_cast<RealPen*>(out ? out : const_cast<void*>(object));
      if (!AsPen(pen)) return kBrBadArgument;
      // A second release of the same pen then fails with kBrBadArgument.
      pen->magic = 0;
      return 0;
    }
    case kObjReleaseBrush: {
      auto* brush = static_cast<RealBrush*>(out ? out : const_cast<void*>(object));
      if (!AsBrush(brush)) return kBrBadArgument;
      // The block is rebuilt from the brush's fields, so these must stay unchanged from
      // realisation to release.
      if (brush->external) {
        Block block{brush->external, brush->externalBits, brush->patternBytes};
        Release(Memory{brush->callbacks, ctx, nullptr}, &block);
        brush->external = 0;
        brush->externalBits = nullptr;
      }
      brush->magic = 0;
      return 0;
    }
    default: return kBrBadArgument;
  }
}

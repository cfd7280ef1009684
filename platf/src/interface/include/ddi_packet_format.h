// The drawing-packet wire format between the kernel-mode half and the driver:
// header-word bits, block and sub-block ids, and the fixed offsets that both
// ends agree on. Shared by the driver and the packet producer.
#pragma once

#include <cstdint>

namespace ddi {

// Header word of every piece.
inline constexpr uint32_t kLastPiece = 0x80000000u;
inline constexpr uint32_t kIdMask = 0x7FFFFFFFu;
inline constexpr uint32_t kDiscardPacket = 0x00100000u;
// Bit 7 of the first byte: a fragmented sub-block header (the surface id).
inline constexpr uint8_t kFragmentedHeaderBit = 0x80;

// Block ids (first piece of a packet) and sub-block ids.
inline constexpr uint32_t kIdBitBlt = 0x1;
inline constexpr uint32_t kIdStrokeAndFillPath = 0x2;
inline constexpr uint32_t kIdStrokePath = 0x4;
inline constexpr uint32_t kIdFillPath = 0x8;
inline constexpr uint32_t kIdClip = 0x10;
inline constexpr uint32_t kIdPath = 0x20;
inline constexpr uint32_t kIdSurface = 0x80;
inline constexpr uint32_t kIdLineAttrs = 0x100;
inline constexpr uint32_t kIdRealizeBrush = 0x200;
inline constexpr uint32_t kIdStretchBlt = 0x400;
inline constexpr uint32_t kIdPaint = 0x800;
inline constexpr uint32_t kIdLineTo = 0x1000;
inline constexpr uint32_t kIdCopyBits = 0x2000;
inline constexpr uint32_t kIdStartDoc = 0x4000;
inline constexpr uint32_t kIdStartPage = 0x8000;
inline constexpr uint32_t kIdNextBand1 = 0x10000;
inline constexpr uint32_t kIdNextBand2 = 0x20000;
inline constexpr uint32_t kIdError = 0x40000;
inline constexpr uint32_t kIdTextOut = 0x200000;
inline constexpr uint32_t kIdFontQuery = 0x400000;

// Error packet: exactly 12 bytes, never stored.
inline constexpr uint32_t kErrorPacketSize = 12;
inline constexpr uint32_t kErrorMarker = 0x19283746u;

// Fragmented header: total fragment bytes at 12, fragment count at 36.
inline constexpr uint32_t kFragTotalOffset = 12;
inline constexpr uint32_t kFragCountOffset = 36;
inline constexpr uint32_t kFragHeaderMin = 40;

// Surface sub-block.
inline constexpr uint32_t kSurfWidth = 4;
inline constexpr uint32_t kSurfHeight = 8;
inline constexpr uint32_t kSurfBitsSize = 12;
inline constexpr uint32_t kSurfStride = 16;
inline constexpr uint32_t kSurfCopied = 20;
inline constexpr uint32_t kSurfFormat = 24;
inline constexpr uint32_t kSurfFlags = 28;
inline constexpr uint32_t kSurfSwap = 30;
inline constexpr uint32_t kSurfColorCount = 34;
inline constexpr uint32_t kSurfFragments = 36;
inline constexpr uint32_t kSurfColorTable = 40;
inline constexpr uint32_t kSurfHeaderNoColors = 48;

// Clip sub-block.
inline constexpr uint32_t kClipLength = 9;
inline constexpr uint32_t kClipCount = 13;
inline constexpr uint32_t kClipRects = 17;
// Path sub-block and its line records.
inline constexpr uint32_t kPathCount = 4;
inline constexpr uint32_t kPathLength = 8;
inline constexpr uint32_t kPathRecords = 12;
inline constexpr uint32_t kLineRecordFixed = 24;
inline constexpr uint32_t kLineRecordExtra = 20;
// Line-attribute sub-block.
inline constexpr uint32_t kLaFlags = 4;
inline constexpr uint32_t kLaCount = 8;
inline constexpr uint32_t kLaEntries = 16;
inline constexpr uint32_t kLaStartGap = 4;

// Fixed header lengths of the packets.
inline constexpr uint32_t kBitBltHeader = 88;
inline constexpr uint32_t kStretchBltHeader = 112;
inline constexpr uint32_t kCopyBitsHeader = 40;
inline constexpr uint32_t kStrokePathHeader = 40;
inline constexpr uint32_t kFillPathHeader = 40;
inline constexpr uint32_t kSFPathHeader = 52;
inline constexpr uint32_t kPaintHeader = 32;
inline constexpr uint32_t kLineToHeader = 56;
inline constexpr uint32_t kRealizeBrushHeader = 20;
inline constexpr uint32_t kStartDocPacket = 1320;
inline constexpr uint32_t kFontQueryPacket = 68;
// The text packet's fixed part reaches at least to its background colour.
inline constexpr uint32_t kTextOutMinFixed = 104;

// Brush reference kinds.
inline constexpr uint32_t kBrushSolid = 1;
inline constexpr uint32_t kBrushRealized = 4;

// Little-endian reads and writes of wire bytes.
inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int32_t LeI32(const uint8_t* p) { return int32_t(Le32(p)); }
inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace ddi

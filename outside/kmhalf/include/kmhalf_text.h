// The band engine's part of the text packet: what the kernel-mode half puts
// into the bytes of the fixed part that the driver does not read, and the
// bounded reader the band engine takes it back with. Header-only, so that
// the engine needs no link to the packet producer.
//
// Fixed part of a text packet (all little-endian):
//   0   u32  header word: block id 0x200000 in bits 0 to 30, bit 31 when
//            the fixed part is the packet's last piece
//   4   u32  length of the fixed part (104 + band-engine bytes)
//   8   u32  nonzero: a clip object follows
//   12  u32  opaque flag: nonzero fills the text rectangle with the background
//   16  4 x i32 text rectangle, left top right bottom (device pixels)
//   32  64 bytes reserved, zero
//   96  u32  foreground colour
//   100 u32  background colour
//   104 band-engine bytes:
//     104 u32  magic 0x3154584B ("KXT1")
//     108 u16  flags: bit 0 the codes are glyph indices of the font, else
//              Unicode code points (from UTF-16 text, surrogates joined);
//              bit 1 only the first glyph carries a position, the others
//              follow at the font's own advance along the escapement
//     110 u16  face-name length in UTF-16 units, at most 31 (0: default face)
//     112 u32  em height in 1/64 device pixels (26.6 fixed point)
//     116 i32  escapement in tenths of a degree, counter-clockwise
//     120 u32  glyph count n, at most kMaxTextGlyphs
//     124 face name, UTF-16 units, no terminator
//     then n glyphs of 12 bytes: u32 code, i32 x, i32 y: the glyph origin on
//     the baseline in device pixels (page coordinates at device resolution)
// A packet shorter than its own counts, with a wrong magic, more glyphs or
// a longer face than allowed, or unknown flags is refused as a whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kmhalf {

// The face the band engine draws text in when a packet names none, or one
// the machine lacks.
inline constexpr char kDefaultFace[] = "DejaVu Sans";

inline constexpr uint32_t kTextBlockId = 0x200000;
inline constexpr uint32_t kTextEngineOffset = 104;
inline constexpr uint32_t kTextMagic = 0x3154584B;
inline constexpr uint16_t kTextGlyphIndices = 1;
inline constexpr uint16_t kTextAutoAdvance = 2;
inline constexpr uint32_t kTextHeaderBytes = 20;  // magic .. glyph count
inline constexpr uint32_t kTextGlyphBytes = 12;
inline constexpr uint32_t kMaxTextFace = 31;
inline constexpr uint32_t kMaxTextGlyphs = 65535;

struct TextGlyph {
  uint32_t code = 0;
  int32_t x = 0;
  int32_t y = 0;
};

struct TextRun {
  std::u16string face;     // empty: the engine's default face
  uint32_t emHeight64 = 0; // em height, 1/64 device pixel
  int32_t escapement = 0;  // tenths of a degree
  uint16_t flags = 0;
  std::vector<TextGlyph> glyphs;
};

// The packet's own fields that the band engine reads as well.
struct TextPacketView {
  uint32_t opaque = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  uint32_t foreground = 0;
  uint32_t background = 0;
  TextRun run;
};

// Unicode code points of UTF-16 text; an unpaired surrogate stays as it is.
inline std::vector<uint32_t> CodePoints(const std::u16string& text) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(c);
  }
  return out;
}

// A run of text set at the font's advances from a baseline origin.
inline TextRun TextRunAt(const std::u16string& face, uint32_t emHeight64, const std::u16string& text, int32_t x,
                         int32_t y, int32_t escapement = 0) {
  TextRun run{face, emHeight64, escapement, kTextAutoAdvance, {}};
  for (uint32_t c : CodePoints(text)) run.glyphs.push_back({c, x, y});
  return run;
}

// The band-engine bytes (the fixed part from offset 104 on). An over-long
// face is cut to kMaxTextFace units, glyphs past kMaxTextGlyphs are dropped.
inline std::vector<uint8_t> EncodeTextRun(const TextRun& run) {
  std::vector<uint8_t> out;
  auto u16 = [&](uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  const size_t face = run.face.size() < kMaxTextFace ? run.face.size() : kMaxTextFace;
  const size_t glyphs = run.glyphs.size() < kMaxTextGlyphs ? run.glyphs.size() : kMaxTextGlyphs;
  out.reserve(kTextHeaderBytes + 2 * face + kTextGlyphBytes * glyphs);
  u32(kTextMagic);
  u16(run.flags & (kTextGlyphIndices | kTextAutoAdvance));
  u16(uint32_t(face));
  u32(run.emHeight64);
  u32(uint32_t(run.escapement));
  u32(uint32_t(glyphs));
  for (size_t i = 0; i < face; ++i) u16(run.face[i]);
  for (size_t i = 0; i < glyphs; ++i) {
    u32(run.glyphs[i].code);
    u32(uint32_t(run.glyphs[i].x));
    u32(uint32_t(run.glyphs[i].y));
  }
  return out;
}

namespace text_detail {
inline uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
}  // namespace text_detail

// Reads the band-engine bytes; `size` is their number (the fixed part's
// length minus 104). Refuses anything that does not fit.
inline std::optional<TextRun> DecodeTextRun(const uint8_t* bytes, size_t size) {
  using text_detail::Le16;
  using text_detail::Le32;
  if (!bytes || size < kTextHeaderBytes || Le32(bytes) != kTextMagic) return std::nullopt;
  TextRun run;
  run.flags = Le16(bytes + 4);
  const uint32_t face = Le16(bytes + 6);
  run.emHeight64 = Le32(bytes + 8);
  run.escapement = int32_t(Le32(bytes + 12));
  const uint32_t glyphs = Le32(bytes + 16);
  if ((run.flags & ~(kTextGlyphIndices | kTextAutoAdvance)) || face > kMaxTextFace || glyphs > kMaxTextGlyphs)
    return std::nullopt;
  const size_t need = size_t(kTextHeaderBytes) + 2 * size_t(face) + size_t(kTextGlyphBytes) * glyphs;
  if (size < need) return std::nullopt;
  const uint8_t* p = bytes + kTextHeaderBytes;
  for (uint32_t i = 0; i < face; ++i, p += 2) run.face.push_back(char16_t(Le16(p)));
  run.glyphs.resize(glyphs);
  for (auto& g : run.glyphs) {
    g.code = Le32(p);
    g.x = int32_t(Le32(p + 4));
    g.y = int32_t(Le32(p + 8));
    p += kTextGlyphBytes;
  }
  return run;
}

// Reads a whole text packet's fixed part; `available` is the number of
// bytes readable at `packet`, the fixed part's own length must fit in it.
inline std::optional<TextPacketView> DecodeTextPacket(const uint8_t* packet, size_t available) {
  using text_detail::Le32;
  if (!packet || available < kTextEngineOffset) return std::nullopt;
  const uint32_t length = Le32(packet + 4);
  if ((Le32(packet) & 0x7FFFFFFF) != kTextBlockId || length < kTextEngineOffset || length > available) return std::nullopt;
  auto run = DecodeTextRun(packet + kTextEngineOffset, length - kTextEngineOffset);
  if (!run) return std::nullopt;
  TextPacketView v;
  v.opaque = Le32(packet + 12);
  v.left = int32_t(Le32(packet + 16));
  v.top = int32_t(Le32(packet + 20));
  v.right = int32_t(Le32(packet + 24));
  v.bottom = int32_t(Le32(packet + 28));
  v.foreground = Le32(packet + 96);
  v.background = Le32(packet + 100);
  v.run = std::move(*run);
  return v;
}

}  // namespace kmhalf

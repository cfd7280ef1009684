// The recording and playback pages that live in the handles the driver
// allocates at the sizes the engine answers.
#pragma once

#include <cstdint>

#include "geometry.h"
#include "held.h"
#include "memory.h"

namespace bandrast {

class GlyphCache;
class Renderer24;

inline constexpr uint32_t kRecordMagic = 0x50525242;  // "BRRP"
inline constexpr uint32_t kPlayMagic = 0x504C5242;    // "BRLP"
inline constexpr uint32_t kSegmentBytes = 32768;

// A run of records kept in one block. A held segment's block is engine
// memory that goes to the playbacks as it is; any other is spooled in
// writes of at most 65535 as soon as the next segment begins, and its
// block given back.
struct Segment {
  Block block;
  uint32_t used;
  uint32_t firstPiece;  // once spooled: its pieces in the page's piece list
  uint32_t pieces;
  bool held;
};

struct Piece {
  uint32_t offset;
  uint32_t length;
};

struct RecordPage {
  uint32_t magic;
  int32_t closed;
  const RBPACALLBACKS* callbacks;
  Geometry geometry;
  Block segments;  // Segment[capacity]
  uint32_t segmentCount;
  uint32_t segmentCapacity;
  uint32_t objects;
  Block pieces;  // Piece[pieceCapacity] of the spooled segments
  uint32_t pieceCount;
  uint32_t pieceCapacity;
  uint32_t spooled;  // segments written so far
  int16_t failure;   // a failed early write, answered at the close
  // Pen widths and dashes arrive at the device resolution: plane / device.
  double penScaleX;
  double penScaleY;
  uint16_t xResolution;  // the plane's, for text laid out from device pixels
  uint16_t yResolution;
  GlyphCache* glyphs;    // fonts and glyph boxes of the page's text, made at its first text
  HeldList* held;        // the held segments' memory, until the close publishes it
};

// One segment of the list: where its pieces are and, while cached, its
// bytes; or the bytes the recording held.
struct PlaySegment {
  uint32_t length;
  uint32_t firstPiece;
  uint32_t pieces;
  Block cache;
  const uint8_t* held;
};

struct ObjectRef {
  uint32_t segment;
  uint32_t offset;
  int16_t firstLine;
  int16_t endLine;
};

struct PlayPage {
  uint32_t magic;
  const RBPACALLBACKS* callbacks;
  void* ctx;
  void* spoolFile;
  Geometry geometry;
  Block segments;  // PlaySegment[segmentCount]
  Block pieces;    // Piece[pieceCount]
  Block objects;   // ObjectRef[objectCount]
  Block bandStart; // uint32_t[bands + 1]: each band's first entry in bandItems
  Block bandItems; // uint32_t object indices, in drawing order per band
  uint32_t segmentCount;
  uint32_t pieceCount;
  uint32_t objectCount;
  int32_t pinned;  // the segment being drawn from; compaction keeps it
  const HeldList* held;  // the recording's held segments, when it kept any
  GlyphCache* glyphs;  // glyphs of the page, made at its first text
  Renderer24* renderer24;  // the external 24-bit renderer, when the plane names it
  Block imageTaps;  // a TapsCache: images' filter taps, made at the first image
};

RecordPage* AsRecordPage(void* handle);
// Room for a record of `bytes` at the end of the list (null without
// memory), and the record's taking once written.
uint8_t* ReserveRecord(RecordPage& page, void* ctx, uint32_t bytes);
void CommitRecord(RecordPage& page, uint32_t bytes);
PlayPage* AsPlayPage(void* handle);

}  // namespace bandrast

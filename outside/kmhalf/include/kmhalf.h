// The kernel-mode half's packet producer: turns drawing calls into drawing
// packets (pieces, fragmented surfaces, the last-piece and discard bits),
// hands each piece to a sink and reads the yes/no answer from the written
// count.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kmhalf {

using Bytes = std::vector<uint8_t>;

// Where the pieces go (the spooler job); answers the written-byte count.
class PieceSink {
 public:
  virtual ~PieceSink() = default;
  virtual uint32_t Write(const uint8_t* bytes, uint32_t size) = 0;
};

// The spooler job of an open printer with a started document: each piece
// is one WritePrinter, its answer the count written.
class SpoolerSink : public PieceSink {
 public:
  explicit SpoolerSink(void* printer) : printer_(printer) {}
  uint32_t Write(const uint8_t* bytes, uint32_t size) override;

 private:
  void* printer_;
};

struct Point {
  int32_t x = 0;
  int32_t y = 0;
};
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};
struct BrushRef {
  uint32_t kind = 0;  // 1 solid colour, 4 realised brush, else none
  uint32_t value = 0;
};
struct LineRecord {
  Point start;  // 28.4 fixed point
  Point end;
  std::vector<Point> extra;
};
struct Surface {
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
  uint32_t copied = 0;
  uint32_t format = 0;
  uint16_t flags = 0;
  uint32_t swap = 0;
  std::vector<uint32_t> colors;
  Bytes bits;
};
struct LineAttrs {
  uint32_t flags = 0;
  std::vector<uint32_t> style;
};

// One packet: its pieces in order. The fixed header is the first piece;
// each sub-block group is a piece of its own, so none straddles pieces.
class Packet {
 public:
  explicit Packet(Bytes fixedHeader);
  // A piece of one or more sub-blocks, one after the other.
  Packet& AddPiece(Bytes subBlocks);
  // A surface: its header piece, then its bits in fragments of at most
  // fragmentSize bytes.
  Packet& AddSurface(const Surface& surface, uint32_t fragmentSize = 0x10000);
  // Bit 20 on the last piece: the driver drops the packet unhandled.
  Packet& Discard();
  // The pieces as sent, the last one marked.
  std::vector<Bytes> Pieces() const;
  // Sends every piece; true when every answer was yes.
  bool Send(PieceSink& sink) const;

 private:
  struct Item {
    Bytes bytes;
    bool surfaceHeader = false;
  };
  size_t MarkedPiece() const;
  Bytes Marked(const Bytes& piece) const;
  std::vector<Item> items_;
  std::optional<size_t> lastSurfaceHeader_;
  bool discard_ = false;
};

// Sub-blocks.
Bytes ClipSubBlock(const std::vector<Rect>& rects);
Bytes PathSubBlock(const std::vector<LineRecord>& records);
Bytes LineAttrsSubBlock(const LineAttrs& attrs);
Bytes SurfaceHeader(const Surface& surface, uint32_t fragments);

// The 12-byte error packet.
Bytes ErrorPacket(int32_t code);

// Packets of the drawing calls.
Packet StartDocPacket(const Bytes& devmode1312, uint32_t reset);
Packet StartPagePacket();
Packet NextBandPacket(uint32_t id = 0x10000);
Packet FontQueryPacket(const std::u16string& face);

struct BitBltCall {
  const Surface* source = nullptr;
  const Surface* mask = nullptr;
  std::optional<std::vector<Rect>> clip;
  std::optional<Rect> target;
  std::optional<Point> sourcePoint;
  std::optional<Point> maskPoint;
  BrushRef brush;
  std::optional<Point> brushOrigin;
  uint32_t rop4 = 0xCCCC;
  uint32_t extra = 0;
};
Packet BitBltPacket(const BitBltCall& call);

struct StretchBltCall {
  const Surface* source = nullptr;
  const Surface* mask = nullptr;
  std::optional<std::vector<Rect>> clip;
  std::optional<Bytes> colorAdjust;  // 24 bytes
  std::optional<Point> halftoneOrigin;
  std::optional<Rect> target;
  std::optional<Rect> sourceRect;
  std::optional<Point> maskPoint;
  uint32_t mode = 0;
};
Packet StretchBltPacket(const StretchBltCall& call);

struct CopyBitsCall {
  const Surface* source = nullptr;
  std::optional<std::vector<Rect>> clip;
  std::optional<Rect> target;
  std::optional<Point> sourcePoint;
};
Packet CopyBitsPacket(const CopyBitsCall& call);

struct PathCall {
  std::optional<std::vector<LineRecord>> path;
  std::optional<std::vector<Rect>> clip;
  BrushRef pen;
  BrushRef fill;
  std::optional<Point> brushOrigin;
  std::optional<LineAttrs> attrs;
  uint32_t mix = 0x0D0D;
  uint32_t fillOptions = 0;
};
Packet StrokePathPacket(const PathCall& call);
Packet FillPathPacket(const PathCall& call);
Packet StrokeAndFillPathPacket(const PathCall& call);

Packet PaintPacket(const std::optional<std::vector<Rect>>& clip, BrushRef brush,
                   std::optional<Point> origin, uint32_t mix);
Packet LineToPacket(const std::optional<std::vector<Rect>>& clip, BrushRef pen, Point a, Point b,
                    std::optional<Rect> bounds, uint32_t mix);

struct TextOutCall {
  std::optional<std::vector<Rect>> clip;
  uint32_t opaque = 0;
  Rect textRect;
  uint32_t foreground = 0;
  uint32_t background = 0xFFFFFF;
  Bytes bandEngineBytes;  // the rest of the fixed part, read by the band engine
};
Packet TextOutPacket(const TextOutCall& call);

struct RealizeBrushCall {
  uint32_t hatch = 0;
  uint32_t foreground = 0;
  uint32_t background = 0xFFFFFF;
  const Surface* pattern = nullptr;
  const Surface* mask = nullptr;
};
Packet RealizeBrushPacket(const RealizeBrushCall& call);

}  // namespace kmhalf

/*
 * Writes a large PNG of one colour without compressing every row. A block of equal rows is
 * deflated once and written as often as the height needs, followed by a final block for the
 * remaining rows. The stream's header and its checksum are added by hand around these pieces.
 */
#include "flat_png.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <zlib.h>

namespace brvprint_test {
namespace {

using Bytes = std::vector<uint8_t>;

void Be32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// The length counts the data alone, while the CRC covers the type and the data.
bool Chunk(FILE* f, const char* type, const uint8_t* data, size_t size) {
  Bytes head;
  Be32(head, uint32_t(size));
  head.insert(head.end(), type, type + 4);
  uLong crc = crc32(0, head.data() + 4, 4);
  // Skipped for an empty chunk: given a null pointer, crc32 would return its start value and lose
  // the type's sum.
  if (size) crc = crc32(crc, data, uInt(size));
  Bytes tail;
  Be32(tail, uint32_t(crc));
  return std::fwrite(head.data(), 1, head.size(), f) == head.size() &&
         (size == 0 || std::fwrite(data, 1, size, f) == size) && std::fwrite(tail.data(), 1, 4, f) == 4;
}

// Raw deflate of `rows` copies of `row`, flushed to a byte boundary; the
// last block is final.
Bytes Deflate(const Bytes& row, uint32_t rows, bool last) {
  z_stream z{};
  // Negative window bits give raw deflate, without the header and checksum that would keep pieces
  // from being joined.
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes out;
  std::vector<uint8_t> buffer(1 << 16);
  // One round more than there are rows: the last has no input and only flushes. With 0 rows this
  // still makes a valid final block.
  for (uint32_t r = 0; r <= rows; ++r) {
    const bool end = r == rows;
    z.next_in = const_cast<uint8_t*>(row.data());
    z.avail_in = end ? 0 : uInt(row.size());
    do {
      z.next_out = buffer.data();
      z.avail_out = uInt(buffer.size());
      // The full flush ends on a byte boundary, and the block refers to nothing before itself, so
      // copies can follow one another.
      deflate(&z, end ? (last ? Z_FINISH : Z_FULL_FLUSH) : Z_NO_FLUSH);
      out.insert(out.end(), buffer.data(), z.next_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

}  // namespace

bool WriteFlatPng(const std::string& path, uint32_t width, uint32_t height, uint8_t red, uint8_t green,
                  uint8_t blue) {
  Bytes row(1 + size_t(width) * 3);
  row[0] = 0;  // no filter
  for (size_t x = 0; x < width; ++x) row[1 + 3 * x] = red, row[2 + 3 * x] = green, row[3 + 3 * x] = blue;
  // About 4 MiB of rows a block. For 5000 x 6600 a row has 15001 bytes, giving 279 rows, 23 blocks
  // and a rest of 183.
  const uint32_t perBlock = uint32_t(std::max<size_t>(1, std::min<size_t>(height, (4u << 20) / row.size())));
  const uint32_t blocks = height / perBlock, rest = height % perBlock;
  const Bytes block = Deflate(row, perBlock, false), tail = Deflate(row, rest, true);
  // The sum over every inflated byte, one row at a time.
  uLong adler = adler32(0, nullptr, 0);
  for (uint32_t r = 0; r < height; ++r) adler = adler32(adler, row.data(), uInt(row.size()));

  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  Be32(header, width);
  Be32(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, not interlaced
  const uint8_t zlibHead[2] = {0x78, 0x9C};
  Bytes sum;
  Be32(sum, uint32_t(adler));
  // A decoder joins the IDAT chunks into one zlib stream, so their order matters but not where
  // they are split.
  bool ok = std::fwrite(kSignature, 1, 8, f) == 8 && Chunk(f, "IHDR", header.data(), header.size()) &&
            Chunk(f, "IDAT", zlibHead, 2);
  for (uint32_t b = 0; ok && b < blocks; ++b) ok = Chunk(f, "IDAT", block.data(), block.size());
  ok = ok && Chunk(f, "IDAT", tail.data(), tail.size()) && Chunk(f, "IDAT", sum.data(), sum.size()) &&
       Chunk(f, "IEND", nullptr, 0);
  // fclose runs first, so the file is closed even after a failed write, and an error in its last
  // flush counts.
  return std::fclose(f) == 0 && ok;
}

}  // namespace brvprint_test

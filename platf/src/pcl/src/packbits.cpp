#include "pcl/raster_compression.h"

#include "row_scan.h"

namespace pcl {
namespace {

// Output of one row: literal packets are built in place behind a reserved
// header byte.
struct PackBitsWriter {
  uint8_t* out;
  size_t header = 0;  // reserved header position
  size_t next = 1;    // write position
  size_t literal = 0; // bytes in the open literal packet

  void Reserve(size_t at) {
    header = at;
    next = at + 1;
    literal = 0;
  }
  // Appends to the literal packet; a full packet of 128 bytes is closed.
  void Append(uint8_t b) {
    out[next++] = b;
    if (++literal == 128) {
      out[header] = 0x7F;
      Reserve(next);
    }
  }
  // Position where a repeat packet goes: behind a closed literal packet or at
  // the reserved header.
  size_t CloseLiteral() {
    if (literal == 0) return header;
    out[header] = static_cast<uint8_t>(literal - 1);
    return next;
  }
  // Repeat packets for a run of r + 1 bytes p (r >= 2); returns the end.
  size_t Repeat(size_t at, uint8_t p, size_t r) {
    while (r > 128) {
      out[at++] = 0x81;
      out[at++] = p;
      r -= 128;
    }
    if (r == 128) {  // 127 now and 2 below, so no run of 1 is left over
      out[at++] = 0x82;
      out[at++] = p;
      r = 1;
    }
    out[at++] = static_cast<uint8_t>(-static_cast<int>(r));
    out[at++] = p;
    return at;
  }
};

}  // namespace

uint16_t EncodePackBits(int16_t n, const uint8_t* row, uint8_t* scratch, uint8_t* out) {
  if (n <= 0) return 0;
  const size_t count = static_cast<size_t>(n);
  const uint8_t* src = detail::CopyToScratch(row, scratch, count);

  PackBitsWriter w{out};
  w.Reserve(0);
  uint8_t p = src[0];
  size_t r = 0;
  for (size_t i = 1; i < count; ++i) {
    const uint8_t b = src[i];
    if (b == p) {
      ++r;
      continue;
    }
    if (r == 0) {
      w.Append(p);
    } else if (r == 1) {
      if (w.literal > 0) {
        w.Append(p);
        w.Append(p);
      } else {
        out[w.next++] = p;
        out[w.next++] = p;
        w.literal = 2;
      }
    } else {
      w.Reserve(w.Repeat(w.CloseLiteral(), p, r));
    }
    p = b;
    r = 0;
  }

  // End of row: trailing zeros are the printer's to fill in.
  size_t end;
  if (r == 0) {
    if (p != 0) {
      out[w.next++] = p;
      out[w.header] = static_cast<uint8_t>(w.literal);
      end = w.next;
    } else {
      end = w.CloseLiteral();
    }
  } else if (r == 1) {
    if (w.literal > 0) {
      w.Append(p);
      out[w.next++] = p;
      out[w.header] = static_cast<uint8_t>(w.literal);
      end = w.next;
    } else if (p != 0) {
      out[w.header] = 0x01;
      out[w.header + 1] = p;
      out[w.header + 2] = p;
      end = w.header + 3;
    } else {
      end = w.header;
    }
  } else {
    end = w.CloseLiteral();
    if (p != 0) end = w.Repeat(end, p, r);
  }
  return static_cast<uint16_t>(end);
}

}  // namespace pcl

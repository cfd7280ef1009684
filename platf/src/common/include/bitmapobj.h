// BITMAP_OBJ: a band bitmap in the device-bitmap layout (_tagQZBITMAP) with
// a cursor that walks it scan line by scan line. A scan line holds the row
// of every plane in turn. Results: 0, 1000 when the cursor ran off the end,
// -3 out of memory, -4 no header (or no bits), -5 the unsupported flag.
#pragma once

#include <nt/base.h>

#include "qzbitmap.h"

class CSMemCollection;

inline constexpr LONG BITMAP_END_OF_BITMAP = 1000;
inline constexpr LONG BITMAP_NO_MEMORY = -3;
inline constexpr LONG BITMAP_NO_HEADER = -4;
inline constexpr LONG BITMAP_BAD_FLAG = -5;

class BITMAP_OBJ {
 public:
  // Wraps a header (and its bits) without taking them over; the header is
  // brought to one segment. -4 for a null header.
  BITMAP_OBJ(_tagQZBITMAP* header, LONG* result);
  // Builds a bitmap whose header comes from the pool (null: the heap) and
  // whose bits are one block of movable global memory, every byte `fill`.
  // An owned bitmap releases both at destruction.
  BITMAP_OBJ(CSMemCollection* pool, USHORT width, USHORT height, USHORT planes, USHORT bitsPerPixel, int flag,
             LONG* result, unsigned char fill, int owned);
  ~BITMAP_OBJ();
  BITMAP_OBJ(const BITMAP_OBJ&) = delete;
  BITMAP_OBJ& operator=(const BITMAP_OBJ&) = delete;

  _tagQZBITMAP* Header() const { return header_; }
  USHORT Line() const { return line_; }

  // Puts the cursor on a line; 1000 (cursor empty, line 0) at or past the end.
  LONG GotoScan(USHORT line);
  // One line on; 1000 after the last line (cursor empty, line 0).
  LONG NextScan();
  // The row of a plane in the current, previous or next line; null when
  // there are no bits, no such plane or no such line.
  unsigned char* GetScanlinePtr(USHORT plane) const;
  unsigned char* GetPrevScanlinePtr(USHORT plane) const;
  unsigned char* GetNextScanlinePtr(USHORT plane) const;
  LONG FillBitmap(unsigned char value);
  // Turns the first `lines` lines (at most the height) by 180 degrees in
  // place. 8 bits per pixel turns bytes; every other depth is turned as 1
  // bit per pixel, keeping the padding bits at the end of the row, set to 1.
  LONG Rotate180(USHORT lines);

 protected:
  LONG BuildBitmap(void* device, CSMemCollection* pool, USHORT width, USHORT height, USHORT planes,
                   USHORT bitsPerPixel, int flag, unsigned char fill, int owned);

 private:
  void Empty();
  unsigned char* Row(unsigned char* line, USHORT plane) const;
  size_t Span() const;

  _tagQZBITMAP* header_ = nullptr;
  unsigned char* prevLine_ = nullptr;
  unsigned char* curLine_ = nullptr;
  unsigned char* nextLine_ = nullptr;
  USHORT line_ = 0;
  int32_t owned_ = 0;
  HGLOBAL bits_ = nullptr;
  CSMemCollection* pool_ = nullptr;
};

// Resolution synthesis: doubles a three-plane, 8-bit-per-sample image in both
// directions. Every interior source pixel becomes a 2 x 2 block; flat areas are
// replicated, areas with structure are interpolated by a trained per-class filter
// or a fixed sharpening kernel. The library uses nothing of the system.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
#define RESSYNAPI extern "C" __attribute__((visibility("default")))
#else
#define RESSYNAPI __attribute__((visibility("default")))
#endif

// One image. `planes` points to three plane pointers (planes 0, 1, 2); each of
// those points to the row pointers of its plane, one per line; each row pointer
// points to the line's samples, one byte per pixel.
//
// The fields keep the order of the record callers were written against (rows,
// columns, six bytes the library never reads, the plane table), but the plane
// table is a native pointer with its natural alignment, so the record is
// sizeof(RESSYNIMAGE) bytes (24 on a 64-bit target, `planes` at offset 16).
typedef struct RESSYNIMAGE {
  uint16_t rows;        // lines; read from the source only
  uint16_t columns;     // pixels per line; read from the source only
  uint8_t reserved[6];  // the caller's; never read
  uint8_t*** planes;    // planes[p][line][pixel]
} RESSYNIMAGE;

// Writes the 2 x (rows - 4) lines of 2 x (columns - 4) samples per plane that
// the interior of `source` (two lines and columns in from each side) becomes:
// source pixel (r, c) goes to destination lines 2(r-2), 2(r-2)+1 and columns
// 2(c-2), 2(c-2)+1. The outer two lines and columns are read as context only.
// Source and destination samples must not overlap. Calls share only read-only
// data and may run in parallel on different images.
// Returns 0, doing nothing when the source has 4 or fewer rows or columns;
// returns -1, writing nothing, when a descriptor, plane table, row table or a
// row pointer that would be touched is null.
RESSYNAPI int DoResSyn(const RESSYNIMAGE* source, const RESSYNIMAGE* destination);

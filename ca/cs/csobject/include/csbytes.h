// Byte utilities over raster rows and buffers. Lengths are byte counts.
#pragma once

#include <nt/base.h>

#include "comsvc_api.h"

extern "C" {
COMSVC_API void CSZeroMemory(void* p, ULONG len);
COMSVC_API void CSSetMemory(void* p, ULONG len, unsigned char value);
// Source first; the ranges must not overlap.
COMSVC_API void CSCopyMemory(const void* src, void* dst, ULONG len);
// Overlap-safe; returns dst.
COMSVC_API void* CSMoveMemory(const void* src, void* dst, ULONG len);
// 0 when equal, else -1 or 1 by the first differing byte (unsigned).
COMSVC_API LONG CSCompareMemory(const void* a, const void* b, ULONG len);
// dst = ~src (dst may be src).
COMSVC_API void CSFlipMemory(void* dst, const void* src, ULONG len);
// dst |= src.
COMSVC_API void CSOrMemory(void* dst, const void* src, ULONG len);
// dst |= a | b.
COMSVC_API void CSMergeOrMemory(void* dst, const void* a, const void* b, ULONG len);
// Length up to and with the last byte that is not 0 (not 0xFF); 0 for a
// blank row.
COMSVC_API ULONG CSIsAllZeros(const void* p, ULONG len);
COMSVC_API ULONG CSIsAllFFs(const void* p, ULONG len);
COMSVC_API BOOL CSIsValidReadPtr(const void* p, ULONG len);
COMSVC_API BOOL CSIsValidWritePtr(const void* p, ULONG len);
// Bytes from p to the end of the 32-bit address space.
COMSVC_API ULONG CSBytesLeftInSeg(const void* p);
COMSVC_API unsigned char* CSMakeNormalPointer(unsigned char* p, LONG offset, ULONG ignored);
}

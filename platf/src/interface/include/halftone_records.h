/* The records the renderer and the halftoning engine share: plane
   descriptors, row slots, the output raster, the engine's page
   configuration and the table of the caller's callbacks. The engine reads them by layout, so the layouts are pinned
   below; addresses are native pointers. C and C++ both include it. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#pragma pack(push, 1)

/* 10 bytes. */
typedef struct PlaneDescriptor {
  uint32_t colourCode; /* 0 black, 2 cyan, 3 second cyan, 4 magenta, 5 second magenta, 6 yellow */
  uint16_t levels;     /* levels per pixel: 2, 3, 4 or 8 */
  uint16_t xRes;
  uint16_t yRes;
} PlaneDescriptor;

/* An output row slot, an input row or a filter row. */
typedef struct RasterRow {
  uint8_t* data;
  uint16_t length;     /* byte length (output); pixel width (input) */
  uint16_t firstByte;  /* first byte with data */
  uint16_t dataLength; /* from firstByte; 0 = blank */
  uint32_t lastWord;   /* 0 for output rows, 1 for input rows */
} RasterRow;

typedef struct QZRaster {
  PlaneDescriptor* planes;
  RasterRow* rows; /* one per row slot */
  uint16_t slotCount;
  uint16_t planeCount;
  uint16_t minXRes;
  uint16_t minYRes;
} QZRaster;

#pragma pack(pop)

#pragma pack(push, 2)

typedef struct HalftoneConfig {
  PlaneDescriptor* planes;
  uint16_t planeCount;   /* 1 to 6 */
  uint32_t inputFormat;  /* 0 three byte planes, 2 palette indices, 4 three one-bit planes */
  uint16_t xRes;         /* source (colour band) resolution */
  uint16_t yRes;
  uint16_t bytesPerRow;  /* colour band bytes per pixel row */
  uint32_t options;      /* engine option word */
  uint32_t mediaType;    /* 0 to 9; with densityCode selects the ink limit */
  uint32_t printerCode;
  uint32_t qualityType;  /* 0 best, 1 normal: error diffusion; 2 draft: threshold array */
  uint32_t densityCode;  /* 0 (most ink) to 4 (least ink); 2 normal */
  uint16_t grey;         /* 1: the page is printed grey (luminance only) */
} HalftoneConfig;

#pragma pack(pop)

/* The caller's callbacks; `context` is the value the caller passed to the
   engine call in progress (the renderer of the core). The table's layout is
   nine function addresses in this order. A palette entry of getIndexColor
   is red in bits 31 to 24, green in 23 to 16, blue in 15 to 8. */
typedef struct HalftoneCallbacks {
  int32_t (*sendRasterMayYield)(void* context);
  int32_t (*getInputRasterChunkyRow)(RasterRow rows[3], void* context);
  int32_t (*getInputRaster32)(RasterRow* row, void* context);
  int32_t (*getInputRasterIndex8)(RasterRow* row, void* context);
  int32_t (*getQZRaster)(QZRaster** raster, void* context);
  int32_t (*sendQZRaster)(QZRaster* raster, void* context);
  int32_t (*saveData)(void* data, uint32_t size, int32_t value);
  int32_t (*restoreData)(void* data, uint32_t size, int32_t value);
  uint32_t (*getIndexColor)(uint32_t index, void* context);
} HalftoneCallbacks;

#ifdef __cplusplus
static_assert(sizeof(PlaneDescriptor) == 10);
static_assert(offsetof(RasterRow, length) == sizeof(void*));
static_assert(sizeof(RasterRow) == sizeof(void*) + 10);
static_assert(offsetof(QZRaster, slotCount) == 2 * sizeof(void*));
static_assert(sizeof(QZRaster) == 2 * sizeof(void*) + 8);
static_assert(offsetof(HalftoneConfig, inputFormat) == sizeof(void*) + 2);
static_assert(offsetof(HalftoneConfig, grey) == sizeof(void*) + 32);
static_assert(sizeof(HalftoneConfig) == sizeof(void*) + 34);
static_assert(sizeof(HalftoneCallbacks) == 9 * sizeof(void*));
#endif

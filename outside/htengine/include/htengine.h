// The halftoning engine: the records and entry points its caller binds.
//
// One source, built three times: htengine1 and htengine2 export the HT
// names, htengine3 the TKHT names and the toolkit calls TKInitWorld,
// TKDeinitWorld and TKSetHTCB. The caller loads the library by name and binds
// the entries with GetProcAddress; the *Fn types below are what it binds.
//
// Call order: InitWorld, [TKInitWorld, TKSetHTCB,] SetHTCB, StartJob, then per
// page StartPage, per band either SetConfiguration + HalfToneBand or
// SkipWhiteSpace, EndPage; EndJob, DeinitWorld [, TKDeinitWorld].
//
// Every result is a signed 32-bit code, negative on failure. A negative result
// of a callback ends the engine call and is returned unchanged; the engine's
// own failures are the HT_E_* codes.
//
// Output rows. For every output row of a band the engine calls
// getQZRaster, fills every row slot, hands the raster back with sendQZRaster
// and then calls sendRasterMayYield (when not null). The slots lie plane after plane (in the order of the plane
// descriptors); a plane has (vertical factor x bits per pixel) slots, sample
// row by sample row and, within a sample row, bit row by bit row. Bits per
// pixel: 1 for fewer than 3 levels, 2 for 3 or 4 levels, 3 for 8 levels, 1 for
// any other count. The vertical factor is 2 for a plane whose y resolution is
// above the smallest of the planes, else 1. Bit row k of a sample row holds
// bit k of each pixel's level code, least significant bit first (bit row 0 is
// the lowest bit); within a byte the leftmost pixel is the most significant
// bit. Level codes: the level itself for 2, 4 and 8 levels (0 = no ink, all
// bits set = full ink); for 3 levels 0, 1 and 3 (so ORing a one-bit dot into
// every bit row of a pixel always gives full ink). Each slot gets its first
// byte with ink and the data length from there to its last byte with ink
// (both 0 for a slot without ink); bytes past the plane's pixels are 0.
//
// Output rows per band = band rows x smallest plane y resolution / source y
// resolution (the band's rows when the smallest plane resolution is the
// source's). Pixels are duplicated where a plane's resolution is above the
// source's.
#pragma once

#include <stdint.h>

#include "halftone_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HTENGINE_API __attribute__((visibility("default")))

// Engine failures (the callbacks' own codes pass through unchanged).
#define HT_E_WORLD (-1480)      // unknown or stale world handle
#define HT_E_ARGUMENT (-1481)   // null pointer or negative count
#define HT_E_CALLBACKS (-1482)  // no callbacks registered, or one of them null
#define HT_E_NO_CONFIG (-1483)  // HalfToneBand before any SetConfiguration
#define HT_E_CONFIG (-1484)     // a configuration the engine cannot serve
#define HT_E_RASTER (-1485)     // a QZRaster or input row that does not fit the configuration
#define HT_E_MEMORY (-1486)     // working memory could not be taken
#define HT_E_WORLDS (-1487)     // every world slot is in use

// Input formats (HalftoneConfig.inputFormat).
#define HT_INPUT_RGB8 0     // three 8-bit planes red, green, blue (getInputRasterChunkyRow)
#define HT_INPUT_INDEX8 2   // one 8-bit plane of palette indices (getInputRasterIndex8)
#define HT_INPUT_RGB1 4     // three 1-bit planes, 0 = ink (getInputRasterChunkyRow)

// Quality types (HalftoneConfig.qualityType): the page's print quality, 0 the
// best. Best and normal diffuse the error; draft reads the threshold array.
#define HT_QUALITY_BEST 0
#define HT_QUALITY_NORMAL 1
#define HT_QUALITY_DRAFT 2

// Colour codes (PlaneDescriptor.colourCode).
#define HT_DYE_BLACK 0
#define HT_DYE_CYAN 2
#define HT_DYE_CYAN2 3      // the second (light) cyan of a six-plane layout
#define HT_DYE_MAGENTA 4
#define HT_DYE_MAGENTA2 5   // the second (light) magenta of a six-plane layout
#define HT_DYE_YELLOW 6

// The shared records (halftone_records.h), named here too so that a caller
// that includes this header inside a namespace of its own finds them there.
typedef struct PlaneDescriptor PlaneDescriptor;
typedef struct RasterRow RasterRow;
typedef struct QZRaster QZRaster;
typedef struct HalftoneConfig HalftoneConfig;
typedef struct HalftoneCallbacks HalftoneCallbacks;


// Entry types, in the order the caller binds them.
typedef int32_t (*HTInitWorldFn)(uint32_t* worldSlot, uint32_t* worldHandle, int32_t reserved);
typedef int32_t (*HTDeinitWorldFn)(uint32_t* worldSlot, int32_t reserved);
typedef int32_t (*HTStartJobFn)(uint32_t world, void* context);
typedef int32_t (*HTEndJobFn)(uint32_t world, void* context);
typedef int32_t (*HTStartPageFn)(uint32_t world, void* context);
typedef int32_t (*HTFlushRastersFn)(uint32_t world, int32_t value);
typedef int32_t (*HTEndPageFn)(uint32_t world, void* context);
typedef int32_t (*HTSetConfigurationFn)(uint32_t world, const HalftoneConfig* config, void* context);
typedef int32_t (*HTHalfToneBandFn)(uint32_t world, int32_t rows, void* context);
typedef int32_t (*HTSkipWhiteSpaceFn)(uint32_t world, int32_t rows, void* context);
typedef int32_t (*HTSaveStateFn)(uint32_t world, int32_t value);
typedef int32_t (*HTRestoreStateFn)(uint32_t world, int32_t value);
typedef int32_t (*HTMemoryReqFn)(int32_t a, int32_t b, int32_t c);
typedef int32_t (*HTSetHTCBFn)(uint32_t world, const HalftoneCallbacks* callbacks, int32_t value);
typedef int32_t (*TKInitWorldFn)(uint32_t* slot, uint32_t* handle, uint32_t world, int32_t reserved);
typedef int32_t (*TKDeinitWorldFn)(uint32_t* slot, int32_t reserved);
typedef int32_t (*TKSetHTCBFn)(uint32_t handle, const HalftoneCallbacks* callbacks, int32_t value);

// InitWorld writes the new world's handle into both the slot and the handle;
// DeinitWorld ends the world named by the slot and clears the slot.
// HalfToneBand reads `rows` source rows and sends every output row of the
// band. SkipWhiteSpace passes over `rows` blank rows (counted at the finest
// plane y resolution): the diffusion error carries over them unchanged.
// SaveState and RestoreState hand the diffusion state to saveData and take it
// back from restoreData. FlushRasters holds nothing back and answers 0;
// MemoryReq answers 0 (the engine takes its memory itself).
// SetHTCB and TKSetHTCB copy the table.
// TKInitWorld makes the toolkit context of a world; callbacks given to it with
// TKSetHTCB serve the world while none were registered with SetHTCB.

// htengine1, htengine2.
HTENGINE_API int32_t HTInitWorld(uint32_t* worldSlot, uint32_t* worldHandle, int32_t reserved);
HTENGINE_API int32_t HTDeinitWorld(uint32_t* worldSlot, int32_t reserved);
HTENGINE_API int32_t HTStartJob(uint32_t world, void* context);
HTENGINE_API int32_t HTEndJob(uint32_t world, void* context);
HTENGINE_API int32_t HTStartPage(uint32_t world, void* context);
HTENGINE_API int32_t HTFlushRasters(uint32_t world, int32_t value);
HTENGINE_API int32_t HTEndPage(uint32_t world, void* context);
HTENGINE_API int32_t HTSetConfiguration(uint32_t world, const HalftoneConfig* config, void* context);
HTENGINE_API int32_t HTHalfToneBand(uint32_t world, int32_t rows, void* context);
HTENGINE_API int32_t HTSkipWhiteSpace(uint32_t world, int32_t rows, void* context);
HTENGINE_API int32_t HTSaveState(uint32_t world, int32_t value);
HTENGINE_API int32_t HTRestoreState(uint32_t world, int32_t value);
HTENGINE_API int32_t HTMemoryReq(int32_t a, int32_t b, int32_t c);
HTENGINE_API int32_t HTSetHTCB(uint32_t world, const HalftoneCallbacks* callbacks, int32_t value);

// htengine3.
HTENGINE_API int32_t TKHTInitWorld(uint32_t* worldSlot, uint32_t* worldHandle, int32_t reserved);
HTENGINE_API int32_t TKHTDeinitWorld(uint32_t* worldSlot, int32_t reserved);
HTENGINE_API int32_t TKHTStartJob(uint32_t world, void* context);
HTENGINE_API int32_t TKHTEndJob(uint32_t world, void* context);
HTENGINE_API int32_t TKHTStartPage(uint32_t world, void* context);
HTENGINE_API int32_t TKHTFlushRasters(uint32_t world, int32_t value);
HTENGINE_API int32_t TKHTEndPage(uint32_t world, void* context);
HTENGINE_API int32_t TKHTSetConfiguration(uint32_t world, const HalftoneConfig* config, void* context);
HTENGINE_API int32_t TKHTHalfToneBand(uint32_t world, int32_t rows, void* context);
HTENGINE_API int32_t TKHTSkipWhiteSpace(uint32_t world, int32_t rows, void* context);
HTENGINE_API int32_t TKHTSaveState(uint32_t world, int32_t value);
HTENGINE_API int32_t TKHTRestoreState(uint32_t world, int32_t value);
HTENGINE_API int32_t TKHTMemoryReq(int32_t a, int32_t b, int32_t c);
HTENGINE_API int32_t TKHTSetHTCB(uint32_t world, const HalftoneCallbacks* callbacks, int32_t value);
HTENGINE_API int32_t TKInitWorld(uint32_t* slot, uint32_t* handle, uint32_t world, int32_t reserved);
HTENGINE_API int32_t TKDeinitWorld(uint32_t* slot, int32_t reserved);
HTENGINE_API int32_t TKSetHTCB(uint32_t handle, const HalftoneCallbacks* callbacks, int32_t value);

#ifdef __cplusplus
}
#endif

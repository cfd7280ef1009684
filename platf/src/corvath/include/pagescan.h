// Page scan information: where a page holds black, colour and grey marks, on
// a grid of square cells (8 pixels, or 16 when the maps for 8 do not fit).
// The graphics driver registers every object of its prescan; the encapsulator
// asks for the stretches of rows that hold black marks only. The page record
// keeps the object as a 32-bit handle from the core's table.
#pragma once

#include <memory>

#include <nt/base.h>

#include "page_data.h"
#include "vp_results.h"
#include "vpcore_api.h"

struct DeviceContext;

inline constexpr USHORT PSI_NO_AREA = 0xFFFF;

// The driver's record of one object. Flags: 0 black or white, 1 chromatic
// colour, 2 grey, 3 to 5 further object kinds (5: a raster operation other
// than a plain copy).
struct PSObject {
  int16_t left, top, right, bottom;  // pixels
  int32_t flags[6];
};

class VPCORE_API PageScanInfo {
 public:
  static constexpr int kMaps = 6;

  // Takes its maps; Status() tells whether they were had.
  explicit PageScanInfo(const PUBLICPAGEDATA& page);
  ~PageScanInfo();
  PageScanInfo(const PageScanInfo&) = delete;
  PageScanInfo& operator=(const PageScanInfo&) = delete;

  // The object behind a handle of the table, or null.
  static std::shared_ptr<PageScanInfo> FromHandle(ULONG handle);

  // The next stretch of rows from `startRow` on that holds black marks only;
  // 0xFFFF, 0xFFFF when there is none. 0; -4 for a null argument.
  LONG GetNextKArea(const PUBLICPAGEDATA* page, USHORT startRow, USHORT* first, USHORT* last);
  int32_t IsColorOnPage() const { return colourOnPage_; }
  int32_t IsMonochromePage() const { return monochromePage_; }

  void Register(PSObject* object);
  void GetAreaInfo(PSObject* object);

  LONG Status() const { return status_; }
  USHORT CellShift() const { return cellShift_; }
  USHORT MapRowBytes() const { return rowBytes_; }
  USHORT MapRows() const { return rows_; }
  // Bytes per map (the maps' size when they were had).
  int32_t MapSize() const { return int32_t(rowBytes_) * rows_; }

 private:
  bool HasMaps() const { return maps_[0] != nullptr; }
  bool AllocateMaps();
  void FreeMaps();
  void Clamp(PSObject& o, int grow) const;
  void CellRanges(const PSObject& o);
  template <typename F>
  void ForEachMaskByte(F&& f) const;
  // Black, colour or grey marks in rows r to r + cell - 1 (across the page).
  bool RowMarked(int32_t r, bool landscape, bool* colourOrGrey);

  HGLOBAL handles_[kMaps] = {};
  uint8_t* maps_[kMaps] = {};
  USHORT cellShift_ = 3;
  USHORT firstColumn_ = 0, lastColumn_ = 0, firstRow_ = 0, lastRow_ = 0;
  USHORT rowBytes_ = 0, rows_ = 0;
  int32_t width_ = 0, height_ = 0;  // printable pixels
  int32_t colourOnPage_ = 0;
  int32_t monochromePage_ = 1;
  LONG status_ = 0;
};

// `*handle` gets the new object's handle (0 when the object could not be
// made). 0; -4 for a null argument; -1700 when the maps could not be had
// (the object exists, without marks).
VPCORE_CAPI LONG PSICreate(DeviceContext* dc, PUBLICPAGEDATA* page, ULONG* handle);
VPCORE_CAPI LONG PSIDestroy(DeviceContext* dc, ULONG handle);
VPCORE_CAPI LONG PSIRegisterObject(ULONG handle, PSObject* object, DeviceContext* dc, PUBLICPAGEDATA* page);
VPCORE_CAPI LONG PSIGetAreaInfo(ULONG handle, PSObject* object, DeviceContext* dc, PUBLICPAGEDATA* page);
VPCORE_CAPI LONG PSIGetNextKArea(ULONG handle, PUBLICPAGEDATA* page, USHORT startRow, USHORT* first, USHORT* last);
VPCORE_CAPI int32_t PSIIsColorOnPage(ULONG handle);
VPCORE_CAPI int32_t PSIIsMonochromePage(ULONG handle);
// Sizes of a spool image of the record; no data moves.
VPCORE_CAPI LONG PSISpoolPSInfo(ULONG handle, void* unused, int32_t flag, ULONG* size);
VPCORE_CAPI LONG PSIUnspoolPSInfo(ULONG handle, int32_t flag, PUBLICPAGEDATA* page, int32_t flag2, ULONG* size);

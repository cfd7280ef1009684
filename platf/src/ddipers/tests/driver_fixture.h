// A job's records without the hooks: a DeviceContext with its job block,
// driver data block and current page data, the page palette reset as at a
// page start.
#pragma once

#include <cstring>
#include <memory>

#include <page_data.h>

#include "ddi_context.h"
#include "ddi_seams.h"

namespace ddi_test {

struct DriverRecords {
  DriverRecords() {
    dc = std::make_unique<DeviceContext>();
    jb = std::make_unique<JOBBLOCK>();
    dd = std::make_unique<DRIVERDATA>();
    page = std::make_unique<PUBLICPAGEDATA>();
    std::memset(dc.get(), 0, sizeof(DeviceContext));
    std::memset(jb.get(), 0, sizeof(JOBBLOCK));
    std::memset(dd.get(), 0, sizeof(DRIVERDATA));
    std::memset(page.get(), 0, sizeof(PUBLICPAGEDATA));
    dc->jobRecord = jb.get();
    dc->pageData = page.get();
    jb->driverData = dd.get();
    jb->seams = ddi::DdiCurrentSeams();
    ResetPalette();
  }

  void ResetPalette() {
    dd->paletteCollection = 1;
    std::memset(page->palette, 0xFF, sizeof page->palette);
    page->palette[0] = 0;
    page->palette[255] = 0xFFFFFF;
    page->palette[1] = 0x010000;
    page->palette[254] = 0xFEFFFF;
    std::memset(dd->paletteOrder, 0, sizeof dd->paletteOrder);
    dd->paletteTop = 1;
    dd->paletteTaken = 2;
    std::memset(dd->recentLookups, 0, sizeof dd->recentLookups);
  }

  // The page record is packed: palette words are read through a copy.
  uint32_t Colour(uint32_t index) const {
    uint32_t c = page->palette[index];
    return c;
  }

  std::unique_ptr<DeviceContext> dc;
  std::unique_ptr<JOBBLOCK> jb;
  std::unique_ptr<DRIVERDATA> dd;
  std::unique_ptr<PUBLICPAGEDATA> page;
};

}  // namespace ddi_test

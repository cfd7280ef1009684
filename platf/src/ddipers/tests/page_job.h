// A job's records with a current page, its scan record, the general pool
// and a band engine whose entry points record what reaches them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <csmemblk.h>
#include <pagescan.h>

#include "ddi_page.h"
#include "driver_fixture.h"

namespace ddi_test {

struct EngineCall {
  std::string what;  // "image", "text", "output"
  void* handle;
  int16_t dx, dy, dw, dh, sx, sy, sw, sh;
  int32_t height;  // the header's rows
  uint32_t imageSize;
  std::vector<uint8_t> bits;
  uint32_t rop;
  const void* brush;
  // What the engine kept of the realised brush (see FakeRealize).
  uint32_t brushColour;
  uint8_t brushPattern;
  bool clipped;
  uint32_t foreground, background;
  uint32_t resolution;
  int16_t style;
};

class PageJob {
 public:
  PageJob();
  ~PageJob();
  PageJob(const PageJob&) = delete;
  PageJob& operator=(const PageJob&) = delete;

  // Planes: none, black only, colour only (kind 2, or 3 for the palette
  // plane), or both; the recording handles are the addresses below.
  void Planes(bool black, int colourKind);
  // Registers a scan object of the given marks over the rectangle.
  void Mark(int16_t left, int16_t top, int16_t right, int16_t bottom, int flag);

  DeviceContext* dc() { return r.dc.get(); }
  PUBLICPAGEDATA* data() { return &page->data; }

  DriverRecords r;
  std::unique_ptr<DDIPage> page;
  std::unique_ptr<CSMemCollection> pool;
  std::vector<EngineCall> calls;
  int16_t answer = 1;
  int blackHandle = 0;
  int colourHandle = 0;
};

}  // namespace ddi_test

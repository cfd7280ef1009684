// The recorded page and its band loop.
#include "ddi_page.h"

#include "ddi_bandengine.h"
#include "ddi_driverwords.h"

DDIPage::DDIPage(DeviceContext* dc, USHORT pageNumber, void* previousPage, LONG* result) {
  const LONG r = InitPage(dc, pageNumber, previousPage);
  if (result) *result = r;
  data.renderPending = 1;
  blackSpoolOffset = colourSpoolOffset = 0;
}

DDIPage::~DDIPage() { DropSpoolFile(); }

LONG DDIPage::InitPage(DeviceContext*, USHORT number, void* previousPage) {
  pageNumber = int16_t(number);
  initialised = 1;
  firstRender = 1;
  if (previousPage) data = static_cast<DDIPage*>(previousPage)->data;
  return 0;
}

LONG DDIPage::Render(DeviceContext*, USHORT, int) {
  data.renderPending = 0;
  return 0;
}

LONG DDIPage::DestroyPage(DeviceContext*, int) { return 0; }

bool DDIPage::Rotated() const {
  const uint16_t angle = data.orientation == 1 ? data.gdiFormat[10] : data.gdiFormat[11];
  return angle == 90 || angle == 270;
}

uintptr_t DDIPage::GetRendID(uint32_t renderer) {
  static const char16_t kRender24[] = u"render24.dll";
  if (renderer == kRendExternal24) return reinterpret_cast<uintptr_t>(kRender24);
  return renderer;
}

void DDIPage::ComputeRPLSizes(uint16_t lines, uint16_t granularity, uint16_t* bands, uint16_t* bandHeight,
                              uint16_t* lastBandHeight) {
  if (granularity == 0) granularity = 1;
  uint32_t n = *bands ? *bands : 1;
  uint32_t height = lines / n;
  height = granularity * ((height + granularity - 1) / granularity);
  if (height < granularity) height = granularity;
  n = (uint32_t(lines) + height - 1) / height;
  if (n == 0) n = 1;
  *bands = uint16_t(n);
  *bandHeight = uint16_t(height);
  *lastBandHeight = uint16_t(lines > height * (n - 1) ? lines - height * (n - 1) : 0);
}

LONG DDIPage::SpoolPageStart(DeviceContext*) { return 0; }

void DDIPage::DropSpoolFile() {}

DDIPage* DdiCurrentPage(DeviceContext* dc) {
  DRIVERDATA* d = DriverDataOf(dc);
  return d ? static_cast<DDIPage*>(d->currentPage) : nullptr;
}

void DdiMakeCurrent(DeviceContext* dc, DDIPage* page) {
  if (DRIVERDATA* d = DriverDataOf(dc)) d->currentPage = page;
  dc->currentPage = page;
  dc->pageData = page ? &page->data : nullptr;
}

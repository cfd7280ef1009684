// The graphics driver's page, as the document drives it. Slot order is
// binding: InitPage, the deleting destructor, Render, DestroyPage.
#pragma once

#include <nt/base.h>

struct DeviceContext;

class Page {
 public:
  virtual LONG InitPage(DeviceContext* dc, USHORT pageNumber, void* previousPage) = 0;
  virtual ~Page() = default;
  // final 0 keeps what the page needs to be rendered again.
  virtual LONG Render(DeviceContext* dc, USHORT pageNumber, int final) = 0;
  virtual LONG DestroyPage(DeviceContext* dc, int clearCurrent) = 0;
};

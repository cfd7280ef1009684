#include <gtest/gtest.h>

#include <cstddef>

#include "device_context.h"

namespace {

struct Place {
  size_t native;
  size_t counted;         // the offset with 4-byte pointers
  size_t pointersBefore;  // pointer fields in front of it
};

#define PLACE(field, counted, pointers) Place{offsetof(DeviceContext, field), counted, pointers}

// Both libraries compile this record: every field keeps the place the
// version counts, shifted only by the native width of the pointers before it.
TEST(DeviceContextRecord, FieldsKeepTheirPlaces) {
  const Place places[] = {
      PLACE(deviceType, 0, 0),         PLACE(deviceWord, 2, 0),        PLACE(moduleHandle, 6, 0),
      PLACE(version, 22, 0),           PLACE(printerName, 24, 0),      PLACE(portName, 538, 0),
      PLACE(identityPortName, 794, 0), PLACE(outputPortName, 1050, 0), PLACE(jobName, 1306, 0),
      PLACE(oldSpooler, 1442, 0),      PLACE(cancelSelector, 1450, 0), PLACE(settings, 1454, 0),
      PLACE(jobToken, 1476, 0),        PLACE(jobFlags, 1776, 1),       PLACE(bitmapFlags, 1782, 1),
      PLACE(virtualPrinter, 1804, 1),  PLACE(creatorValue, 1812, 3),   PLACE(pool1, 1820, 4),
      PLACE(retiredBitmapPool, 1836, 8), PLACE(secondJobWord, 1844, 9), PLACE(currentPage, 1868, 11),
      PLACE(printerCode, 1876, 13),    PLACE(windowsVersion, 1888, 13), PLACE(jobRecord, 1894, 13),
      PLACE(driver6, 1898, 14),
  };
  for (const Place& p : places)
    EXPECT_EQ(p.native, p.counted + p.pointersBefore * (sizeof(void*) - 4)) << "counted offset " << p.counted;
  EXPECT_EQ(sizeof(DeviceContext), kDeviceContextVersion + 14 * (sizeof(void*) - 4));
}

#undef PLACE

}  // namespace

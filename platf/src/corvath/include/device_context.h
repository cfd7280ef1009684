// The per-job device context record, shared by the graphics driver and the
// core. The driver allocates and frees it; the DC functions fill, bind, copy
// and release it. Field order is binding for both libraries; pointers are
// native, so the record's version (its size with 4-byte pointers) is kept as
// a constant and memory is sized with sizeof.
#pragma once

#include <cstddef>
#include <cstdint>

#include <nt/base.h>

class VirtualPrinter;
class VPCapabilities;
class CSMemCollection;
class Document;
class Page;
struct PUBLICPAGEDATA;

inline constexpr uint16_t kDeviceContextVersion = 1906;

#pragma pack(push, 2)
struct DeviceContext {
  uint16_t deviceType;
  uint32_t deviceWord;
  uint32_t moduleHandle;
  uint8_t driver0[12];
  uint16_t version;
  WCHAR printerName[257];
  WCHAR portName[128];
  WCHAR identityPortName[128];
  WCHAR outputPortName[128];
  WCHAR jobName[64];
  uint32_t pageWord1;
  uint32_t pageWord2;
  uint32_t oldSpooler;
  uint32_t callerWord;
  uint32_t cancelSelector;
  uint8_t settings[14];
  uint8_t driver1[8];
  void* jobToken;
  uint8_t driver2[296];
  uint16_t jobFlags;
  uint16_t copyCount;
  uint16_t duplex;
  uint32_t bitmapFlags;
  uint32_t jobWord1;
  uint32_t jobWord2;
  uint8_t driver3[10];
  VirtualPrinter* virtualPrinter;
  Document* document;
  uint32_t creatorValue;
  VPCapabilities* capabilities;
  CSMemCollection* pool1;
  CSMemCollection* pool2;
  CSMemCollection* pool3;
  CSMemCollection* bitmapPool;
  CSMemCollection* retiredBitmapPool;
  uint32_t driver4;
  uint32_t secondJobWord;
  void* blackBand;
  void* colourBand;
  uint8_t driver5[12];
  Page* currentPage;
  PUBLICPAGEDATA* pageData;
  uint32_t printerCode;
  uint32_t copiedFlag;
  uint32_t zeroWord;
  uint32_t windowsVersion;
  uint16_t zeroHalfWord;
  // The driver's spooler job record; its first 32-bit word is the job's
  // spooler printer handle.
  void* jobRecord;
  uint8_t driver6[8];
};
#pragma pack(pop)

// Fourteen pointers; every other field has the width the version counts.
static_assert(sizeof(DeviceContext) == kDeviceContextVersion + 14 * (sizeof(void*) - 4));
static_assert(offsetof(DeviceContext, version) == 22);
static_assert(offsetof(DeviceContext, jobToken) == 1476);

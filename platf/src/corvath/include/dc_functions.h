// Filling, binding, copying and releasing a device context record.
#pragma once

#include <cstdint>

#include <nt/base.h>

#include "vp_results.h"
#include "vpcore_api.h"

struct DeviceContext;
struct PUBLICPAGEDATA;

inline constexpr int kDCOrdinary = 0x01;
inline constexpr int kDCOrdinaryClearCopied = 0x02;
inline constexpr int kDCSizeQuery = 0x04;
inline constexpr int kDCInformation = 0x08;
inline constexpr int kDCRefill = 0x10;
inline constexpr ULONG kDCPoolLimit = 1000000;

// Built by the graphics driver from the job's DEVMODE.
#pragma pack(push, 2)
struct DCDriverSettings {
  uint16_t printQuality;
  uint16_t pageWord2;
  uint16_t pageWord3;
  uint8_t settings[14];
  uint16_t paperSize;
  uint16_t orientation;
  // 1/300 inch.
  uint16_t customWidth;
  uint16_t customHeight;
  uint16_t media;
  uint16_t pens;
  uint16_t jobFlags;
  uint16_t duplex;
  uint32_t notRead;
  uint16_t copies;
  uint16_t requestedResX;
  uint16_t requestedResY;
  uint32_t pageWord4;
  uint16_t pageWord5;
  uint16_t pageWord6;
  uint32_t pageWord7;
  uint32_t bitmapFlags;
};
#pragma pack(pop)

// The printer code handed to the renderer for a model's printer index.
VPCORE_CAPI uint32_t DCPrinterCode(uint32_t printerIndex);
VPCORE_CAPI LONG DCCreate(int flags, int flags2, DeviceContext* dc, WCHAR* printerName, WCHAR* port,
                          WCHAR* outputPort, DCDriverSettings* settings, PUBLICPAGEDATA* page, USHORT deviceType,
                          long callerWord);
VPCORE_CAPI LONG DCGetVP(DeviceContext* dc);
VPCORE_CAPI LONG DCReset(DeviceContext* dc, DeviceContext* source);
VPCORE_CAPI LONG DCDestroy(DeviceContext* dc, int flags);

// One printer on one port: its capabilities, its encapsulator plug-in and,
// while a job is open, its page renderer. Created and deleted by the
// registry; every member other libraries use has a flat VP wrapper.
#pragma once

#include <cstdint>

#include <nt/base.h>

#include "vp_results.h"
#include "vpcore_api.h"

// Takes a print job from device-context setup through pages to the device, and carries direct I/O
// and the printer's status link beside it. A job runs from OpenJob through StartPage, the band,
// raster, text or raw calls and EndPage to CloseJob, with AbortJob as the other way out. Page
// content passes through the job's renderer, which hands plane rows to the encapsulator. The calls
// share one state word, the job token, which is nonzero exactly while a job counts as open.
class VPCapabilities;
class VPDataEncapsulator;
class VPJobRenderer;
class BITMAP_OBJ;
struct DeviceContext;
struct PUBLICPAGEDATA;
struct TEXTLISTELM;
struct _devstate;

using CANCEL_STATE = int32_t;
using DRIVER_MODE = int32_t;

// Must stay nonzero, because JobOpen reads a token of 0 as no job. It is one constant for all
// printers, so it cannot tell one printer's job from another's.
inline constexpr uint32_t kVPJobToken = 55;
// 0x400 is WM_USER, so this message is 1030 and the next 1031; both have a meaning only to the
// window they are agreed with.
inline constexpr UINT kUmDsmTrap = 0x400 + 6;
inline constexpr UINT kUmDsmClose = 0x400 + 7;

class VPCORE_API VirtualPrinter {
 public:
  // A constructor returns no value, so the result comes through err; read it before using the
  // object.
  VirtualPrinter(WCHAR* port, WCHAR* identityPort, WCHAR* shortPrinterName, WCHAR* fullPrinterName, long* err);
  ~VirtualPrinter();
  // A copy would hold the same raw capabilities, encapsulator and renderer pointers as the
  // original.
  VirtualPrinter(const VirtualPrinter&) = delete;
  VirtualPrinter& operator=(const VirtualPrinter&) = delete;

  LONG DCInitialize(DeviceContext* dc);
  LONG DCDeInitialize(DeviceContext* dc);
  LONG DCReInitialize(DeviceContext* dc, DeviceContext* other);
  LONG DevInstall(WCHAR* a, WCHAR* b, WCHAR* c);
  // Empty: the status monitor calls them unbalanced.
  void IncrementReferenceCount();
  void DecrementReferenceCount();

  LONG OpenJob(DeviceContext* dc, void** token);
  LONG CloseJob(DeviceContext* dc, void* token);
  LONG AbortJob(DeviceContext* dc, CANCEL_STATE cancelState, DRIVER_MODE driverMode);
  LONG StartPage(DeviceContext* dc, PUBLICPAGEDATA* page, USHORT pageNumber, int flag, USHORT pageWord,
                 USHORT xResolution, USHORT yResolution);
  LONG TopOfPage(DeviceContext* dc, PUBLICPAGEDATA* page);
  LONG SetGraphicsMode(DeviceContext* dc, PUBLICPAGEDATA* page, BITMAP_OBJ* colourBand, USHORT colourX,
                       USHORT colourY, BITMAP_OBJ* blackBand, USHORT blackX, USHORT blackY);
  // Colour arguments come before black ones here, while ReceiveRaster takes black first. Both
  // bands have the same type, so the compiler does not catch a swap.
  LONG ReceiveBitmaps(DeviceContext* dc, PUBLICPAGEDATA* page, short colourX0, short colourRow,
                      BITMAP_OBJ* colourBand, USHORT colourXRes, USHORT colourYRes, short blackX0, short blackRow,
                      BITMAP_OBJ* blackBand, USHORT blackXRes, USHORT blackYRes, short* out1, short* out2);
  LONG ReceiveBlankBand(DeviceContext* dc, long height);
  // y in 1/7200 inch; rows in half raster rows of 1/600 inch.
  LONG ReceiveRaster(DeviceContext* dc, ULONG y, ULONG ignored, BYTE* black, BYTE* cyan, BYTE* magenta,
                     BYTE* yellow, ULONG blackBits, ULONG rows, ULONG colourBits, ULONG blackRows);
  LONG ReceiveText(DeviceContext* dc, TEXTLISTELM* element, int value);
  LONG ReceiveRaw(DeviceContext* dc, BYTE* data, ULONG length);
  LONG EndPage(DeviceContext* dc, long* out1, ULONG* out2);
  LONG PageScanComplete(DeviceContext* dc, PUBLICPAGEDATA* page);
  LONG PrintSavedPage(DeviceContext* dc, USHORT page);
  LONG DeleteSavedPage(DeviceContext* dc, USHORT page);
  LONG PickAndKick(DeviceContext* dc);

  LONG SetEncapsulatorOptions(ULONG options);
  LONG UseIO();
  LONG FreeIO();
  LONG GetFwVersion(char* out);
  LONG GetBufferSize(ULONG* out);
  LONG SendData(void* data, ULONG length);
  LONG EchoData(void* data, ULONG length);
  LONG BGMonDoError(ULONG code, short value, void* data);
  void CloseBG();

  // The status link.
  LONG StartDSM(WCHAR* port, UINT showCommand);
  LONG StopDSM();
  LONG EnableTraps(ULONG window, UINT message);
  LONG FindState(_devstate* state, ULONG buffer, UINT request);
  LONG SetEventClientHwnd(ULONG window);
  LONG ControlPrinter(ULONG code, ULONG value);

  VPCapabilities* Capabilities() const { return capabilities_; }
  VPDataEncapsulator* Encapsulator() const { return encapsulator_; }
  // Points into the object itself, so the text is valid only as long as the printer exists.
  const WCHAR* PortName() const { return portName_; }
  const WCHAR* ShortPrinterName() const { return shortPrinterName_; }
  ULONG StatusClientWindow() const { return statusWindow_; }
  bool JobOpen() const { return jobToken_ != 0; }

 private:
  LONG EndFailedJobStart(LONG code, bool eventsSuppressed, bool tokenSet, void** token);
  void ClearJob();

  uint32_t jobToken_ = 0;
  ULONG nextRasterRow_ = 0;
  uint16_t testHeaderSetting_ = 0;
  int32_t testHeaderState_ = 0;
  VPCapabilities* capabilities_ = nullptr;
  ULONG module_ = 0;
  VPDataEncapsulator* encapsulator_ = nullptr;
  VPJobRenderer* renderer_ = nullptr;
  ULONG statusWindow_ = 0;
  WCHAR jobName_[64] = {};
  // Room for 127 characters and the terminating null.
  WCHAR portName_[128] = {};
  WCHAR identityPortName_[128] = {};
  WCHAR shortPrinterName_[64] = {};
  WCHAR fullPrinterName_[257] = {};
};

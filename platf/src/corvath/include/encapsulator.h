// The interface through which the core drives a printer-language
// encapsulator plug-in. The plug-in derives its encapsulator from this
// class, creates it with the class's operator new (the core's heap) in its
// entry point LoadEncapsulator, and the core deletes it through the virtual
// destructor.
#pragma once

#include <cstddef>
#include <cstdint>

#include <nt/base.h>

#include <csmemblk.h>

#include "event_list.h"
#include "vp_results.h"
#include "vpcore_api.h"

class DataCommPath;
class VPCapabilities;
struct DeviceContext;
struct PUBLICPAGEDATA;
struct _devstate;
// The renderer's graphics-mode record and text element.
struct GraphicsModeRecord;
struct TEXTLISTELM;

inline constexpr ULONG kEncapsulatorOptionLimit = 256;
inline constexpr size_t kEncapsulatorPortChars = 128;
inline constexpr size_t kEncapsulatorPrinterChars = 257;

class VPCORE_API VPDataEncapsulator {
 public:
  // Copies of the names are cut to fit (127 and 256 characters); *err = 0.
  VPDataEncapsulator(VPCapabilities* capabilities, WCHAR* port, WCHAR* printerName, long* err);
  // Frees the events still listed and every block of the pool. The data
  // path is the derived class's to delete.
  virtual ~VPDataEncapsulator();
  VPDataEncapsulator(const VPDataEncapsulator&) = delete;
  VPDataEncapsulator& operator=(const VPDataEncapsulator&) = delete;

  virtual LONG BeginJob(DeviceContext* dc, USHORT jobFlags, WCHAR* outputPort, WCHAR* printerName,
                        long cancelSelector, WCHAR* port, long secondJobWord) = 0;
  virtual LONG EndJob(int abort) = 0;
  virtual LONG SendJobHeader() = 0;
  // amount in 1/2400 inch.
  virtual LONG SkipVertical(int unused, long amount) = 0;
  virtual LONG SetupPage(USHORT xResolution, USHORT yResolution, ULONG pageWord) = 0;
  virtual LONG EndPage() = 0;
  virtual LONG TopOfPage() = 0;
  virtual LONG SetGraphicsMode(GraphicsModeRecord* record, int unused) = 0;
  // *lastSlot is -1 for a blank row; rowFlags bit 1 inverts, bit 4 mirrors.
  virtual LONG BeginRasterRow(int slotCount, int firstColourSlot, int* lastSlot, ULONG rowFlags) = 0;
  // dataLength 0: a plane row without ink.
  virtual LONG SendPlaneRow(BYTE* data, ULONG byteLength, ULONG dataLength, int slot) = 0;
  virtual LONG WriteData(const void* data, long length) = 0;
  // The element as the renderer adjusted it (origin added, size scaled).
  virtual LONG SendText(const TEXTLISTELM* element) = 0;
  virtual LONG RegisterEventMessage(EVENT_TYPE type, void* window, USHORT message) = 0;
  virtual LONG UnregisterEventMessage(EVENT_TYPE type, void* window) = 0;
  virtual LONG QueryPenAlign(WCHAR* port, int* out) = 0;
  virtual LONG PreInitializePens(WCHAR* port) = 0;
  virtual LONG WriteRaw(const void* data, long length) = 0;
  virtual LONG FindState(_devstate* state, void* buffer, USHORT request) = 0;
  virtual LONG ControlPrinter(ULONG code, long value, WCHAR* port) = 0;
  virtual LONG SetEventClientHwnd(void* window) = 0;
  virtual LONG BeginPage(PUBLICPAGEDATA* page, USHORT pageNumber, DeviceContext* dc) = 0;
  virtual LONG FinishPage() = 0;
  virtual LONG SetRasterFlag(int value) = 0;
  virtual LONG SuppressEvents() = 0;
  virtual LONG EnableEvents() = 0;
  // 0 for options below 256; -1210 changes nothing.
  virtual LONG SetOptions(ULONG options);
  virtual LONG PickAndKick(DeviceContext* dc);
  virtual int UseIO(int unused, DeviceContext* dc);
  virtual void FreeIO();
  virtual LONG GetFwVersion(char* out);
  virtual void GetBufferSize(ULONG* out);
  virtual LONG SendData(void* data, ULONG length);
  virtual LONG EchoData(void* data, ULONG length);
  virtual LONG EncapsulatePick(PUBLICPAGEDATA* page, DeviceContext* dc);
  virtual LONG StatusLevel() = 0;
  virtual LONG SendCannedJob(WCHAR* resourceName, WCHAR* port) = 0;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

 protected:
  DataCommPath* dataPath_;
  CSMemCollection pool_;
  EventList eventList_;
  HWND statusWindow_;
  USHORT statusMessage_;
  USHORT rasterWord_;
  WCHAR portName_[kEncapsulatorPortChars];
  WCHAR printerName_[kEncapsulatorPrinterChars];
  ULONG optionWord_;
};

// The plug-in's only entry point, bound by this name: creates the
// encapsulator with VPDataEncapsulator::operator new, stores it in *out and
// returns 0, or a negative code (the core then deletes whatever *out holds
// and unloads the plug-in).
inline constexpr char kLoadEncapsulatorName[] = "LoadEncapsulator";
using LoadEncapsulatorFn = long (*)(VPDataEncapsulator** out, VPCapabilities* capabilities, WCHAR* port,
                                    WCHAR* printerName);

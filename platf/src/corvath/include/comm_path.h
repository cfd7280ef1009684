// Data-communication paths: the channel through which the encapsulator and
// the printer-management binder send bytes to the printer, always through
// the spooler. A job's path writes into the job with the job's own printer
// handle (spoolss); a path without a device context opens the printer itself
// (winspool.drv) and writes a RAW document "Pen Services" of its own. Writes
// are gathered in a 16 KB buffer; a framed path puts a 4-byte header before
// each framed record.
#pragma once

#include <cstddef>
#include <cstdint>

#include <nt/base.h>

#include "event_list.h"
#include "vp_results.h"
#include "vpcore_api.h"

struct DeviceContext;
class CSMemBlock;
class VPCapabilities;

inline constexpr USHORT kPathBufferSize = 16384;

enum PORTTYPE : int32_t {
  PortTypeNone = 0,
  PortTypeLpt = 1,
  PortTypeCom = 2,
  PortTypeReserved = 3,  // no port name yields it; consumers treat it like 5
  PortTypeFile = 4,
  PortTypeNetwork = 5,
};

class VPCORE_API DataCommPath {
 public:
  // Every member cleared; with a printer handle the path writes into that
  // job, without one it opens printerName and starts its own document.
  // *err: 0 or -1105. spoolerModule names the spooler library by file name;
  // null is the system's own (spoolss, or winspool.drv without a handle).
  DataCommPath(HANDLE printer, EventList* events, LONG* err, const WCHAR* printerName,
               const WCHAR* spoolerModule = nullptr);
  virtual ~DataCommPath();
  DataCommPath(const DataCommPath&) = delete;
  DataCommPath& operator=(const DataCommPath&) = delete;

  virtual LONG Open() = 0;
  virtual LONG Close(DeviceContext* dc) = 0;
  virtual LONG Read(DeviceContext* dc, void* buffer, ULONG* count) = 0;
  virtual LONG Write(DeviceContext* dc, const void* data, USHORT length, ULONG* written) = 0;
  virtual LONG Flush(DeviceContext* dc) = 0;
  virtual LONG AbortPath();
  virtual LONG RegisterStatusWindow(void* window);
  virtual LONG IsMode1() = 0;
  virtual LONG IsMode2() = 0;
  virtual LONG IsMode3() = 0;
  virtual LONG QueryPenType(DeviceContext* dc, USHORT pen, USHORT* type);
  virtual LONG ProcessEvent(EVENT_TYPE type);
  virtual LONG ClearEvent();

  LONG IsPathOpen() const;
  // Turns a path result into a path event.
  LONG ProcessGRV(USHORT unused, long code);

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

 protected:
  // The spooler's exact types: an indirect call must use the function's own.
  using OpenPrinterFn = BOOL(WINAPI*)(LPWSTR, LPHANDLE, struct _PRINTER_DEFAULTSW*);
  using StartDocPrinterFn = DWORD(WINAPI*)(HANDLE, DWORD, LPBYTE);
  using WritePrinterFn = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD);
  using EndDocPrinterFn = BOOL(WINAPI*)(HANDLE);
  using ClosePrinterFn = BOOL(WINAPI*)(HANDLE);

  HMODULE spooler_;
  HANDLE printer_;
  OpenPrinterFn openPrinter_;
  StartDocPrinterFn startDocPrinter_;
  WritePrinterFn writePrinter_;
  EndDocPrinterFn endDocPrinter_;
  ClosePrinterFn closePrinter_;
  int32_t ownDocument_;
  EventList* events_;
  EVENT_TYPE currentEvent_;
  EVENT_TYPE postedEvent_;
  int32_t deviceOpen_;
  int32_t pathOpen_;
  int32_t abort_;

 private:
  LONG BindJob(const WCHAR* module);
  LONG OpenOwnDocument(const WCHAR* module, const WCHAR* printerName);
};

// The spooler path: writes gathered in a 16384-byte buffer. Bytes are never
// reordered or dropped: the buffer is drained before any direct write, and
// short spooler writes are repeated until every byte is taken.
class VPCORE_API BufferedCommPath : public DataCommPath {
 public:
  // *err: the base's, or -3 when the buffer cannot be had.
  BufferedCommPath(HANDLE printer, EventList* events, LONG* err, const WCHAR* printerName,
                   const WCHAR* spoolerModule = nullptr);
  ~BufferedCommPath() override;

  LONG Open() override;
  LONG Close(DeviceContext* dc) override;
  LONG Read(DeviceContext* dc, void* buffer, ULONG* count) override;
  LONG Write(DeviceContext* dc, const void* data, USHORT length, ULONG* written) override;
  LONG Flush(DeviceContext* dc) override;
  LONG AbortPath() override;
  LONG IsMode1() override;
  LONG IsMode2() override;
  LONG IsMode3() override;
  virtual LONG DeviceOpen();
  virtual LONG DeviceClose();
  // One spooler write; *written receives the count taken. 995 and 1223 (the
  // job was cancelled) count the whole length; another error posts event 31.
  virtual LONG DeviceWrite(DeviceContext* dc, const void* data, USHORT length, USHORT* written);

 protected:
  LONG FlushBuffer(DeviceContext* dc);
  LONG WriteAll(DeviceContext* dc, const unsigned char* data, USHORT length);

  CSMemBlock* block_;
  unsigned char* buffer_;
  USHORT readPosition_;
  USHORT fillLevel_;
};

// Framed records on the wire: '$', the kind (0, or 1 for any nonzero kind),
// the record length high byte first, then the record.
class VPCORE_API FramedCommPath : public BufferedCommPath {
 public:
  FramedCommPath(HANDLE printer, EventList* events, LONG* err, const WCHAR* printerName, uint8_t mode,
                 const WCHAR* spoolerModule = nullptr);

  LONG Read(DeviceContext* dc, void* buffer, ULONG* count) override;
  LONG IsMode1() override;
  LONG IsMode2() override;
  LONG IsMode3() override;
  LONG DeviceOpen() override;
  LONG DeviceClose() override;
  virtual LONG FramedWrite(DeviceContext* dc, const void* data, USHORT length, ULONG* written, BYTE kind);

 protected:
  uint8_t mode_;
  uint8_t prefix0_[2];
  uint8_t prefix1_[2];
};

// Chooses, creates and opens the path for the port and model; *out receives
// it also after a failed open (the caller deletes it). -3 with a null path
// when it cannot be allocated.
VPCORE_API LONG CreateAndOpenStreamPath(DeviceContext* dc, DataCommPath** out, WCHAR* port,
                                        VPCapabilities* capabilities, EventList* events, WCHAR* printerName);
VPCORE_API LONG CreateAndOpenMessagePath(DeviceContext* dc, DataCommPath** out, WCHAR* port,
                                         VPCapabilities* capabilities, EventList* events, WCHAR* printerName);
VPCORE_API PORTTYPE GetPortType(WCHAR* port);

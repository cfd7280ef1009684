// The capabilities of one printer model, answered from its capability
// database: typed getters for vpcore and the encapsulator, and the flat
// query entry points for every other library.
#pragma once

#include <cstdint>

#include <nt/base.h>

#include <csmemblk.h>

#include "cap_database.h"
#include "printmode.h"
#include "vpcaps_records.h"
#include "vpcore_api.h"

class PerPrinter;

// Failure codes of the queries.
enum : int32_t {
  kCapUnknownQuery = -800,
  kCapBadEvent = -803,
  kCapNoFileName = -804,
};

class VPCORE_API VPCapabilities final : public CSMemCollection {
 public:
  // Failures are stored in *err, which is left as it was on success, so
  // callers preset it to 0; an object built with a failure is discarded.
  //
  // The printer's port, model name and capability file from its identity.
  VPCapabilities(PerPrinter* printer, long* err);
  // The names given; the capability file from the printer's identity.
  VPCapabilities(const WCHAR* port, const WCHAR* printer, long* err);
  // The capability file named; the names become the port and printer name.
  VPCapabilities(const WCHAR* port, const WCHAR* printer, const WCHAR* capabilityFile, long* err);
  ~VPCapabilities();
  VPCapabilities(const VPCapabilities&) = delete;
  VPCapabilities& operator=(const VPCapabilities&) = delete;

  long GetVersion(Version* out);
  // Buffers hold at least 64, 20, 128, 64 and 260 characters; no more is written.
  long GetModelName(WCHAR* out);
  long GetHelpFileName(WCHAR* out);
  long GetPortName(WCHAR* out);
  long GetPrinterName(WCHAR* out);
  long GetQZCFileName(WCHAR* out);
  long GetPrinterIndex(ULONG* out);
  long GetPapersSupported(PapersSupported* out);
  long GetDefaultPaperInfo(PapersSupported* out);
  long GetEncapsulatorData(EncapsulatorData* out);
  long GetBasicInfo(BASICINFO* out);
  long GetDefaults(DEFAULTS* out);
  long GetDataCommPathData(DataCommPathData* out);
  long GetResolutionGCF(Res_2d* out);
  long GetEventInfo(EVENT_TYPE type, EventInfo* out);
  long FillEscapeTable(EscStruct* out);
  long GetSupportedMedia(SupportedMedia* out);
  long GetPrinterDataStats(GPDPARAMS* p);
  long GetPrinterDataW(GPDPARAMS* p, void* buffer);

  long GetPrintMode(PrintMode* mode, const GetPrintModeParams& params);
  long GetGDIRes(Res_2d* out, GDIRESPARAMS* params);
  long OverridePQ(unsigned short* quality, unsigned short driverMedia);

  long GetPaperFormat(PAPERFORMAT* out, ULONG bits0, ULONG bits1, unsigned short xRes, unsigned short yRes,
                      unsigned short orientation, unsigned short customWidth, unsigned short customHeight);
  long GetCustomPaperRange(PAPERRANGE* out, unsigned short xRes, unsigned short yRes);

  uint16_t SubSampling() const { return subSampling_; }

 private:
  void VPCapInit(long* err);
  void TakeFileName(PerPrinter* printer, long* err);
  uint16_t Main16(uint32_t offset) const;
  uint32_t Main32(uint32_t offset) const;
  void GridResolution(uint32_t* gx, uint32_t* gy) const;
  void AdjustPF(PAPERFORMAT* f, uint16_t rotation, uint16_t xRes, uint16_t yRes) const;

  unsigned char* main_ = nullptr;
  WCHAR port_[128] = {};
  WCHAR printer_[64] = {};
  WCHAR capFile_[260] = {};
  CapDatabase* database_ = nullptr;
  uint16_t subSampling_ = 0;
};

// 0 and *out set, or the construction failure (out untouched); -4 when the
// object cannot be allocated.
VPCORE_CAPI int VPCapGetPtr2(VPCapabilities** out, PerPrinter* printer);
VPCORE_CAPI int VPCapGetPtr(VPCapabilities** out, const WCHAR* port, const WCHAR* printer);
VPCORE_CAPI int VPCapFreePtr(VPCapabilities* p);
VPCORE_CAPI int VPGetCapabilities(VPCapabilities* caps, unsigned query, const void* in, void* out);

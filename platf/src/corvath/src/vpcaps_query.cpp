// The flat query entry point: one number per getter.
#include "vpcaps.h"

#include "vp_log.h"

// The query number alone decides what in and out must point to, and the casts cannot detect a
// mismatch. caps must be a loaded object, since it is used without a null test.
int VPGetCapabilities(VPCapabilities* caps, unsigned query, const void* in, void* out) {
  switch (query) {
    case 0: return caps->GetVersion(static_cast<Version*>(out));
    case 1: return caps->GetPapersSupported(static_cast<PapersSupported*>(out));
    case 2: return caps->GetModelName(static_cast<WCHAR*>(out));
    case 3: {
      auto* r = static_cast<const PaperRequest*>(in);
      return caps->GetPaperFormat(static_cast<PAPERFORMAT*>(out), r->bits0, r->bits1, r->xRes, r->yRes, r->orientation,
                                  r->customWidth, r->customHeight);
    }
    case 4: return caps->GetPrintMode(static_cast<PrintMode*>(out), *static_cast<const GetPrintModeParams*>(in));
    case 5: return caps->GetEncapsulatorData(static_cast<EncapsulatorData*>(out));
    case 6: return caps->GetBasicInfo(static_cast<BASICINFO*>(out));
    case 7: return caps->GetDefaultPaperInfo(static_cast<PapersSupported*>(out));
    case 8: return caps->GetDefaults(static_cast<DEFAULTS*>(out));
    case 9: return caps->GetDataCommPathData(static_cast<DataCommPathData*>(out));
    case 10: return caps->GetPrinterIndex(static_cast<ULONG*>(out));
    case 11: {
      // Here in is a pair of 16-bit values, not a structure.
      auto* res = static_cast<const uint16_t*>(in);
      return caps->GetCustomPaperRange(static_cast<PAPERRANGE*>(out), res[0], res[1]);
    }
    case 12: return caps->GetHelpFileName(static_cast<WCHAR*>(out));
    case 13: {
      auto* p = static_cast<const OverridePQParams*>(in);
      // The answer goes through the pointer in p->quality, so the caller's quality changes
      // although in is const; out is not used.
      return caps->OverridePQ(p->quality, static_cast<unsigned short>(p->driverMedia));
    }
    case 14: return caps->GetQZCFileName(static_cast<WCHAR*>(out));
    case 15:
      // The cast only satisfies the getter's signature; GetGDIRes does not write to its
      // parameters.
      return caps->GetGDIRes(static_cast<Res_2d*>(out), static_cast<GDIRESPARAMS*>(const_cast<void*>(in)));
    case 16: return caps->GetSupportedMedia(static_cast<SupportedMedia*>(out));
    // Here in must be writable, because the getter sets present in it, while out receives the
    // record's bytes.
    case 17: return caps->GetPrinterDataW(static_cast<GPDPARAMS*>(const_cast<void*>(in)), out);
    // The results go back through in, which must be writable; out is ignored.
    case 18: return caps->GetPrinterDataStats(static_cast<GPDPARAMS*>(const_cast<void*>(in)));
    case 19: return caps->GetResolutionGCF(static_cast<Res_2d*>(out));
    // An unknown number is logged and leaves out untouched.
    default: return static_cast<int>(vpcore::LogCapFailure(kCapUnknownQuery, __LINE__));
  }
}

// Creating capabilities from a printer identity, for the device context and
// the virtual printer.
#include "vpcaps_create.h"

#include <new>

#include <perprinter.h>
#include <pqxerror.h>

#include "vpcaps.h"

int VPCapGetPtr2(VPCapabilities** out, PerPrinter* printer) {
  // Zeroed arrays make a name that GetStr does not fill read as empty.
  WCHAR port[128] = {}, model[64] = {}, file[260] = {};
  long err = 0;
  if (!printer) return -4;
  printer->GetStr(PerPrinterPort, port, 127);
  printer->GetStr(PerPrinterModelName, model, 64);
  const bool haveFile = printer->GetStr(PerPrinterQZCFileName, file, 260) == PerPrinterOK && file[0];
  auto* caps = new VPCapabilities(port, model, haveFile ? file : u"", &err);
  if (!caps) return -4;
  // The constructor reports failure through err and still yields an object, so it must be deleted
  // here. *out is written only on success.
  if (err < 0) {
    PqxLogInternalError(err, u"vp_cap", __LINE__);
    delete caps;
    return int(err);
  }
  *out = caps;
  return 0;
}

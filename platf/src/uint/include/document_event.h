// The document events of a printer device context: its creation and reset
// hand the graphics driver a merged DEVMODE of this driver, freed again by
// the matching post-event.
#pragma once

#include <nt/base.h>
#include <nt/driverui.h>

#include "drvui_api.h"
#include "ntdevmode.h"

class PerPrinter;

// DOCUMENTEVENT_SUCCESS or DOCUMENTEVENT_FAILURE.
DRVUI_API int WINAPI DrvDocumentEvent(HANDLE printer, HDC dc, int event, ULONG inSize, PVOID in, ULONG outSize,
                                      PVOID out);
// The printable area, margins and paper size in pixels of the record's
// resolution; 0 or the failing call's code. dmPaperSize is kept.
long SetPrivateDMPageFields(NTDEVMODE* dm, PerPrinter& printer);
// dmUserModeText from the settings store; 0.
long SetPrivateDMHackerFields(NTDEVMODE* dm);

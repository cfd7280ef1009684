// One print job of the graphics driver: the pages it registers, rendered in
// the order the options ask for, with copies and blank sheets, then the job
// closed or aborted.
#pragma once

#include <nt/base.h>

#include "virtual_printer.h"
#include "vp_results.h"
#include "vpcore_api.h"

class Document;
class Page;
struct DeviceContext;

inline constexpr USHORT kDocReverseRegistration = 0x01;
inline constexpr USHORT kDocManualDuplex = 0x08;
inline constexpr USHORT kDocCollate = 0x10;
inline constexpr USHORT kDocReverse = 0x20;
inline constexpr LONG kDocWarningOptions = 300;
inline constexpr LONG kDocWarningFlagDropped = 301;

VPCORE_CAPI LONG DocCreate(Document** out, DeviceContext* dc, USHORT presentation, USHORT flags);
VPCORE_CAPI LONG DocDestroy(Document* doc);
VPCORE_CAPI LONG DocSetCopyCount(Document* doc, USHORT copies);
VPCORE_CAPI LONG DocSetOutputOptions(Document* doc, USHORT flags);
VPCORE_CAPI LONG DocGetOutputOptions(Document* doc);
VPCORE_CAPI LONG DocSetPresentationOptions(Document* doc, USHORT presentation);
VPCORE_CAPI LONG DocGetPresentationOptions(Document* doc);
VPCORE_CAPI LONG DocRegisterPage(Document* doc, DeviceContext* dc, Page* page);
VPCORE_CAPI LONG DocRenderRegisteredPages(Document* doc, DeviceContext* dc);
VPCORE_CAPI LONG DocDocumentComplete(Document* doc, DeviceContext* dc);
VPCORE_CAPI LONG DocAbortDocument(Document* doc, DeviceContext* dc, CANCEL_STATE cancelState,
                                  DRIVER_MODE driverMode);
VPCORE_CAPI int DisplayDuplexDlg(void* unused, USHORT flags);

// The page number printed at position n (from 1) of a pass over count
// pages; a number above count is a blank sheet.
VPCORE_API USHORT DocPageAt(USHORT flags, USHORT count, USHORT n);

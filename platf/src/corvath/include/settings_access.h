// Per-printer access to the cross-instance settings store, and the small
// environment queries of the data paths, the device context and the
// printer-management binder.
//
// A call names a port and a printer, which select the printer's section
// (the port without a trailing ':', then ',' and the printer name unless it
// is empty or " ", every '\' turned into ','), and a key made of a digit
// prefix without its leading zeros ("02" becomes "2", "0" stays) and a name.
// Store results are mapped to the core's codes; -4 for a null store, port or
// prefix, -3 when the key cannot be built.
#pragma once

#include <nt/base.h>

#include "vpcore_api.h"

class CrossInstanceStore;
class VPCapabilities;

VPCORE_CAPI LONG CISStoreString(CrossInstanceStore* store, WCHAR* port, WCHAR* printer, WCHAR* prefix, WCHAR* name,
                                WCHAR* value);
VPCORE_CAPI LONG CISRetrieveString(CrossInstanceStore* store, WCHAR* port, WCHAR* printer, WCHAR* prefix,
                                   WCHAR* name, WCHAR* buffer, USHORT size);
VPCORE_CAPI LONG CISRetrieveOrStoreString(CrossInstanceStore* store, WCHAR* port, WCHAR* printer, WCHAR* prefix,
                                          WCHAR* name, WCHAR* defaultValue, WCHAR* buffer, USHORT size);
VPCORE_CAPI LONG CISRetrieveSizeString(CrossInstanceStore* store, WCHAR* port, WCHAR* printer, WCHAR* prefix,
                                       WCHAR* name, USHORT* size);
VPCORE_CAPI LONG CISDeleteString(CrossInstanceStore* store, WCHAR* port, WCHAR* printer, WCHAR* prefix, WCHAR* name);
VPCORE_CAPI LONG CISFindStringEnum(CrossInstanceStore* store, WCHAR* port, WCHAR* printer, WCHAR* prefix,
                                   WCHAR* name, USHORT n, WCHAR* buffer, USHORT size);
VPCORE_CAPI LONG CISStoreBytes(CrossInstanceStore* store, WCHAR* port, WCHAR* printer, WCHAR* prefix, WCHAR* name,
                               const void* data, USHORT length);
// *length: in the buffer's size, out the length read.
VPCORE_CAPI LONG CISRetrieveBytes(CrossInstanceStore* store, WCHAR* port, WCHAR* printer, WCHAR* prefix,
                                  WCHAR* name, void* buffer, USHORT* length);
VPCORE_CAPI LONG CISRetrieveOrStoreBytes(CrossInstanceStore* store, WCHAR* port, WCHAR* printer, WCHAR* prefix,
                                         WCHAR* name, const void* defaultData, USHORT defaultLength, void* buffer,
                                         USHORT* length);
VPCORE_CAPI LONG CISRetrieveSizeBytes(CrossInstanceStore* store, WCHAR* port, WCHAR* printer, WCHAR* prefix,
                                      WCHAR* name, USHORT* size);
VPCORE_CAPI LONG CISDeleteBytes(CrossInstanceStore* store, WCHAR* port, WCHAR* printer, WCHAR* prefix, WCHAR* name);
VPCORE_CAPI LONG CISDeletePort(CrossInstanceStore* store, WCHAR* port, WCHAR* printer);
VPCORE_CAPI LONG CISSwitchPorts(CrossInstanceStore* store, WCHAR* fromPort, WCHAR* toPort, WCHAR* printer);

// The process-wide store (section "Common" of statmon.INI, keys without
// object id), counted: every CISGetPtr is balanced by one CISFreePtr. Safe
// for several threads of one process.
VPCORE_CAPI LONG CISGetPtr(CrossInstanceStore** out);
VPCORE_CAPI LONG CISFreePtr(CrossInstanceStore* store);

VPCORE_CAPI LONG GetPathAttributes(WCHAR* port, int* oldSpooler, int* network, int* file);
VPCORE_CAPI LONG VPGetPathAttributes(WCHAR* port, int* oldSpooler, int* network, int* file);
VPCORE_CAPI int BidiEnabled(WCHAR* port, WCHAR* printer);
// -1 with *enabled = 0 when the store cannot be opened.
VPCORE_CAPI LONG PenQueriesEnabled(int* enabled);
VPCORE_CAPI LONG GetCCMPenCode(char penId1, char penId2, VPCapabilities* capabilities, USHORT* penCode);
// The parallel-port number from "LPTn", "LPTn:" or "LPTn.DOS" ('1' to '9'
// giving 0 to 8); -1101 for any other name.
VPCORE_CAPI LONG GetLptIndex(WCHAR* port, char* index);

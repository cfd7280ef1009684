// The print spooler: the machine's printers, printer drivers, ports and port
// monitors, and the printer data that drivers keep per printer.
//
// The spooler is a library, not a service: its database lives in the
// machine's registry (HKEY_LOCAL_MACHINE), so every process of the machine
// sees the same printers. The module names "spoolss" and "winspool.drv" both
// load these functions. A printer is local ("Name") or a connection
// ("\\HOST\Name"); names are case-insensitive and keep the case they were
// created with. Only administrators change the database: opening a printer
// for administration (PRINTER_ACCESS_ADMINISTER, DELETE and the other
// standard rights) and every Add and Delete call fail with
// ERROR_ACCESS_DENIED for an ordinary user, who may open printers for use
// and read them.
//
// Information calls follow the two-call pattern: a buffer too small (or
// null) fails with ERROR_INSUFFICIENT_BUFFER and *needed receives the size;
// the records come first in the buffer, their strings (and DEVMODEs) after
// them. Printer data calls return their error (a DWORD) instead of setting
// the last error.
#pragma once

#include <nt/base.h>
#include <nt/devmode.h>
#include <nt/security.h>
#include <nt/sync.h>

// Access rights of printer handles.
#define SERVER_ACCESS_ADMINISTER 0x00000001
#define SERVER_ACCESS_ENUMERATE 0x00000002
#define PRINTER_ACCESS_ADMINISTER 0x00000004
#define PRINTER_ACCESS_USE 0x00000008
#define PRINTER_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | PRINTER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE)
#define PRINTER_READ (READ_CONTROL | PRINTER_ACCESS_USE)
#define PRINTER_WRITE (READ_CONTROL | PRINTER_ACCESS_USE)
#define PRINTER_EXECUTE (READ_CONTROL | PRINTER_ACCESS_USE)
#define SERVER_READ (READ_CONTROL | SERVER_ACCESS_ENUMERATE)
#define SERVER_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SERVER_ACCESS_ADMINISTER | SERVER_ACCESS_ENUMERATE)

// EnumPrintersW flags.
#define PRINTER_ENUM_DEFAULT 0x00000001
#define PRINTER_ENUM_LOCAL 0x00000002
#define PRINTER_ENUM_CONNECTIONS 0x00000004
#define PRINTER_ENUM_FAVORITE 0x00000004
#define PRINTER_ENUM_NAME 0x00000008
#define PRINTER_ENUM_REMOTE 0x00000010
#define PRINTER_ENUM_SHARED 0x00000020
#define PRINTER_ENUM_NETWORK 0x00000040
#define PRINTER_ENUM_ICON8 0x00800000

// Printer attributes.
#define PRINTER_ATTRIBUTE_QUEUED 0x00000001
#define PRINTER_ATTRIBUTE_DIRECT 0x00000002
#define PRINTER_ATTRIBUTE_DEFAULT 0x00000004
#define PRINTER_ATTRIBUTE_SHARED 0x00000008
#define PRINTER_ATTRIBUTE_NETWORK 0x00000010
#define PRINTER_ATTRIBUTE_HIDDEN 0x00000020
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040
#define PRINTER_ATTRIBUTE_ENABLE_DEVQ 0x00000080
#define PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS 0x00000100
#define PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST 0x00000200
#define PRINTER_ATTRIBUTE_WORK_OFFLINE 0x00000400
#define PRINTER_ATTRIBUTE_ENABLE_BIDI 0x00000800

// Port types (PORT_INFO_2).
#define PORT_TYPE_WRITE 0x0001
#define PORT_TYPE_READ 0x0002
#define PORT_TYPE_REDIRECTED 0x0004
#define PORT_TYPE_NET_ATTACHED 0x0008

// Events of the driver's user-interface library (DrvPrinterEvent).
#define PRINTER_EVENT_INITIALIZE 3
typedef BOOL(WINAPI* PFN_DRVPRINTEREVENT)(LPWSTR printerName, INT event, DWORD flags, LPARAM lParam);

// Device-capability questions (DeviceCapabilitiesW, the driver's
// DrvDeviceCapabilities).
#define DC_FIELDS 1
#define DC_PAPERS 2
#define DC_PAPERSIZE 3
#define DC_MINEXTENT 4
#define DC_MAXEXTENT 5
#define DC_BINS 6
#define DC_DUPLEX 7
#define DC_SIZE 8
#define DC_EXTRA 9
#define DC_VERSION 10
#define DC_DRIVER 11
#define DC_BINNAMES 12
#define DC_ENUMRESOLUTIONS 13
#define DC_FILEDEPENDENCIES 14
#define DC_TRUETYPE 15
#define DC_PAPERNAMES 16
#define DC_ORIENTATION 17
#define DC_COPIES 18
#define DC_BINADJUST 19
#define DC_EMF_COMPLIANT 20

#define ERROR_SPL_NO_STARTDOC 3003L
#define ERROR_PRINT_MONITOR_IN_USE 3008L
#define ERROR_PRINTER_HAS_JOBS_QUEUED 3009L

// SetJobW commands.
#define JOB_CONTROL_PAUSE 1
#define JOB_CONTROL_RESUME 2
#define JOB_CONTROL_CANCEL 3
#define JOB_CONTROL_RESTART 4
#define JOB_CONTROL_DELETE 5

typedef struct _DOC_INFO_1W {
  LPWSTR pDocName;
  LPWSTR pOutputFile;  // must be null: documents go to the printer's port
  LPWSTR pDatatype;    // null: the handle's default, else the printer's ("RAW")
} DOC_INFO_1W, *PDOC_INFO_1W, *LPDOC_INFO_1W;

typedef struct _PRINTER_DEFAULTSW {
  LPWSTR pDatatype;
  LPDEVMODEW pDevMode;
  ACCESS_MASK DesiredAccess;
} PRINTER_DEFAULTSW, *PPRINTER_DEFAULTSW, *LPPRINTER_DEFAULTSW;

typedef struct _PRINTER_INFO_1W {
  DWORD Flags;
  LPWSTR pDescription;  // "name,driver,location"
  LPWSTR pName;
  LPWSTR pComment;
} PRINTER_INFO_1W, *PPRINTER_INFO_1W, *LPPRINTER_INFO_1W;

typedef struct _PRINTER_INFO_2W {
  LPWSTR pServerName;  // "\\HOST" for a connection, null for a local printer
  LPWSTR pPrinterName;
  LPWSTR pShareName;
  LPWSTR pPortName;  // one port, or a pool: "LPT1:,LPT2:"
  LPWSTR pDriverName;
  LPWSTR pComment;
  LPWSTR pLocation;
  LPDEVMODEW pDevMode;  // null when the printer has none stored
  LPWSTR pSepFile;
  LPWSTR pPrintProcessor;
  LPWSTR pDatatype;
  LPWSTR pParameters;
  PSECURITY_DESCRIPTOR pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
} PRINTER_INFO_2W, *PPRINTER_INFO_2W, *LPPRINTER_INFO_2W;

typedef struct _PRINTER_INFO_4W {
  LPWSTR pPrinterName;
  LPWSTR pServerName;
  DWORD Attributes;
} PRINTER_INFO_4W, *PPRINTER_INFO_4W, *LPPRINTER_INFO_4W;

typedef struct _DRIVER_INFO_1W {
  LPWSTR pName;
} DRIVER_INFO_1W, *PDRIVER_INFO_1W, *LPDRIVER_INFO_1W;

typedef struct _DRIVER_INFO_2W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
} DRIVER_INFO_2W, *PDRIVER_INFO_2W, *LPDRIVER_INFO_2W;

typedef struct _DRIVER_INFO_3W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  LPWSTR pHelpFile;
  LPWSTR pDependentFiles;  // a multi-string: each name ends with a NUL, the list with one more
  LPWSTR pMonitorName;
  LPWSTR pDefaultDataType;
} DRIVER_INFO_3W, *PDRIVER_INFO_3W, *LPDRIVER_INFO_3W;

typedef struct _PORT_INFO_1W {
  LPWSTR pName;
} PORT_INFO_1W, *PPORT_INFO_1W, *LPPORT_INFO_1W;

typedef struct _PORT_INFO_2W {
  LPWSTR pPortName;
  LPWSTR pMonitorName;
  LPWSTR pDescription;
  DWORD fPortType;
  DWORD Reserved;
} PORT_INFO_2W, *PPORT_INFO_2W, *LPPORT_INFO_2W;

typedef struct _MONITOR_INFO_1W {
  LPWSTR pName;
} MONITOR_INFO_1W, *PMONITOR_INFO_1W, *LPMONITOR_INFO_1W;

typedef struct _MONITOR_INFO_2W {
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDLLName;
} MONITOR_INFO_2W, *PMONITOR_INFO_2W, *LPMONITOR_INFO_2W;

// Server names: null, empty, or "\\" and this machine's name; any other
// server fails with ERROR_INVALID_NAME.

// Opens a printer by name; defaults may be null (PRINTER_ACCESS_USE). An
// unknown printer fails with ERROR_INVALID_PRINTER_NAME; rights an ordinary
// user does not hold, with ERROR_ACCESS_DENIED.
WINBASEAPI BOOL WINAPI OpenPrinterW(LPWSTR name, LPHANDLE printer, LPPRINTER_DEFAULTSW defaults);
// Ends a document left open, as EndDocPrinter does.
WINBASEAPI BOOL WINAPI ClosePrinter(HANDLE printer);
// Levels 1, 2 and 4.
WINBASEAPI BOOL WINAPI GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed);
// Level 2 with command 0, on a handle opened for administration. The name
// must stay the printer's own; the port(s) must exist (ERROR_UNKNOWN_PORT)
// and the driver be installed (ERROR_UNKNOWN_PRINTER_DRIVER). A null
// DEVMODE keeps the stored one. PRINTER_ATTRIBUTE_DEFAULT makes the printer
// the default printer.
WINBASEAPI BOOL WINAPI SetPrinterW(HANDLE printer, DWORD level, LPBYTE info, DWORD command);
// Local printers, connections, or both (in that order, each sorted by name
// without regard to case); PRINTER_ENUM_NAME with no name or this machine's
// name lists the local printers, PRINTER_ENUM_DEFAULT the default printer.
// Levels 1, 2 and 4.
WINBASEAPI BOOL WINAPI EnumPrintersW(DWORD flags, LPWSTR name, DWORD level, LPBYTE buffer, DWORD size,
                                     LPDWORD needed, LPDWORD returned);
// Level 2. Needs a name, a port list and an installed driver; a name that
// exists fails with ERROR_PRINTER_ALREADY_EXISTS. The new printer is handed
// to its driver's configuration library (DrvPrinterEvent with
// PRINTER_EVENT_INITIALIZE), when it loads and exports that entry; its
// answer does not undo the printer. Returns a handle with
// PRINTER_ALL_ACCESS, or null.
WINBASEAPI HANDLE WINAPI AddPrinterW(LPWSTR server, DWORD level, LPBYTE info);
// The handle needs DELETE access; it stays open until ClosePrinter but
// reaches nothing any more. Documents already started end normally.
WINBASEAPI BOOL WINAPI DeletePrinter(HANDLE printer);

// The value's bytes exactly as set, with its type. A null buffer or one
// smaller than the value: ERROR_MORE_DATA with *needed. A missing value:
// ERROR_FILE_NOT_FOUND.
WINBASEAPI DWORD WINAPI GetPrinterDataW(HANDLE printer, LPWSTR valueName, LPDWORD type, LPBYTE data, DWORD size,
                                        LPDWORD needed);
// Stores exactly the bytes given (a REG_SZ need not end with a NUL); the
// handle needs PRINTER_ACCESS_ADMINISTER.
WINBASEAPI DWORD WINAPI SetPrinterDataW(HANDLE printer, LPWSTR valueName, DWORD type, LPBYTE data, DWORD size);

// Levels 2 and 3; a driver of that name is replaced. One environment: the
// environment is kept but does not tell drivers apart.
WINBASEAPI BOOL WINAPI AddPrinterDriverW(LPWSTR server, DWORD level, LPBYTE info);
// ERROR_UNKNOWN_PRINTER_DRIVER for a driver that is not installed,
// ERROR_PRINTER_DRIVER_IN_USE while a printer uses it.
WINBASEAPI BOOL WINAPI DeletePrinterDriverW(LPWSTR server, LPWSTR environment, LPWSTR driverName);
// Levels 1, 2 and 3, sorted by name without regard to case.
WINBASEAPI BOOL WINAPI EnumPrinterDriversW(LPWSTR server, LPWSTR environment, DWORD level, LPBYTE buffer,
                                           DWORD size, LPDWORD needed, LPDWORD returned);

// Levels 1 and 2, in the order the ports were added. A new machine has
// LPT1: to LPT3:, COM1: to COM4: and FILE: on the monitor "Local Port".
WINBASEAPI BOOL WINAPI EnumPortsW(LPWSTR server, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                                  LPDWORD returned);
// Level 1: a port of an installed monitor (ERROR_UNKNOWN_PRINT_MONITOR);
// ERROR_ALREADY_EXISTS for a port that exists. Port names hold no ','.
WINBASEAPI BOOL WINAPI AddPortExW(LPWSTR server, DWORD level, LPBYTE info, LPWSTR monitorName);
// ERROR_UNKNOWN_PORT, or ERROR_BUSY while a printer uses the port. The
// window is not used: nothing is shown.
WINBASEAPI BOOL WINAPI DeletePortW(LPWSTR server, HWND window, LPWSTR portName);

// Level 2. ERROR_PRINT_MONITOR_ALREADY_INSTALLED for a name that exists.
// The monitor's library is recorded, not loaded.
WINBASEAPI BOOL WINAPI AddMonitorW(LPWSTR server, DWORD level, LPBYTE info);
// ERROR_UNKNOWN_PRINT_MONITOR, or ERROR_PRINT_MONITOR_IN_USE while a port
// belongs to it.
WINBASEAPI BOOL WINAPI DeleteMonitorW(LPWSTR server, LPWSTR environment, LPWSTR monitorName);

// Documents and jobs. A handle holds at most one document at a time. The
// document's bytes are spooled to a job in the machine's spool folder and
// reach the printer's port (the first of a pool) when the document ends,
// after every job that took the port before it; jobs to one port never
// interleave. The port decides where the bytes go: "FILE:" the file named
// by the printer's "Output File" setting, "LPTn:" the device "\\.\LPTn",
// a name with a '\' or a drive ("C:...") that file; each job is added at
// the end of the file.

// Level 1 on a handle with PRINTER_ACCESS_USE; returns the job's id, or 0.
// Only data type "RAW" (ERROR_INVALID_DATATYPE otherwise); an output file is
// not supported (ERROR_NOT_SUPPORTED); a handle with a document already
// fails with ERROR_INVALID_PRINTER_STATE; a FILE: printer without an output
// file, with ERROR_FILE_NOT_FOUND; a port without a backend (COM...), with
// ERROR_NOT_SUPPORTED.
WINBASEAPI DWORD WINAPI StartDocPrinterW(HANDLE printer, DWORD level, LPBYTE info);
// Pages only mark the stream; without a document they fail with
// ERROR_SPL_NO_STARTDOC, on a cancelled job with ERROR_CANCELLED.
WINBASEAPI BOOL WINAPI StartPagePrinter(HANDLE printer);
WINBASEAPI BOOL WINAPI EndPagePrinter(HANDLE printer);
// Adds the bytes to the job; *written receives the count taken (all of
// them, or 0 on failure). Once the job is cancelled: FALSE with
// ERROR_CANCELLED and nothing more of the job reaches the port.
WINBASEAPI BOOL WINAPI WritePrinter(HANDLE printer, LPVOID data, DWORD size, LPDWORD written);
// Sends the job to the port and ends the document; a cancelled job ends
// without output (TRUE). A port that cannot be opened or written fails with
// its error; the job is dropped.
WINBASEAPI BOOL WINAPI EndDocPrinter(HANDLE printer);
// Ends the document and drops its job: nothing reaches the port.
WINBASEAPI BOOL WINAPI AbortPrinter(HANDLE printer);

// Answered by the printer driver's user-interface library: document
// properties (-1 when it cannot be asked), device capabilities (-1 for a
// question it does not answer) and the job check (TRUE without one).
WINBASEAPI LONG WINAPI DocumentPropertiesW(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW out,
                                           PDEVMODEW in, DWORD mode);
WINBASEAPI int WINAPI DeviceCapabilitiesW(LPCWSTR device, LPCWSTR port, WORD capability, LPWSTR output,
                                          const DEVMODEW* devmode);
WINBASEAPI BOOL WINAPI DevQueryPrint(HANDLE printer, DEVMODEW* devmode, DWORD* errorId);
// A document event of a printer DC, passed to the driver's DrvDocumentEvent;
// DOCUMENTEVENT_UNSUPPORTED (0) when the driver has none.
WINBASEAPI int WINAPI DocumentEvent(HANDLE printer, HDC dc, int event, ULONG inSize, PVOID in, ULONG outSize,
                                    PVOID out);
// Level 0 with JOB_CONTROL_CANCEL or JOB_CONTROL_DELETE (the same here),
// from any handle of the job's printer in any process; the job's owner or
// an administrator. A job being sent to its port stops between blocks.
// ERROR_INVALID_PARAMETER for a job that is not (or no longer) the
// printer's, or another command; ERROR_INVALID_LEVEL for other levels.
WINBASEAPI BOOL WINAPI SetJobW(HANDLE printer, DWORD jobId, DWORD level, LPBYTE info, DWORD command);

// The parallel-port device ("\\.\LPTn", "\\.\QZMn", "\\.\NONSPOOLED_<port>")
// and the communication-port calls that work on it.
//
// The device is opened with CreateFileW and driven with ReadFile, WriteFile,
// DeviceIoControl and the comm time-out calls (<nt/file.h>). Reads return at
// once with what the printer has sent. A write waits for the printer while
// the total write time-out (multiplier times bytes plus constant, none when
// both are 0) has not passed; when it passes the write fails with CE_PTO and
// reports the bytes that went out.
#pragma once

#include <nt/base.h>
#include <nt/file.h>

// Control codes of the parallel-port device (device type 0x16, buffered).
#define PAR_IOCTL_SET_INPUT_MODE 0x001600C8   // in: 1 byte mode
#define PAR_IOCTL_SET_OUTPUT_MODE 0x001600CC  // in: 1 byte mode
#define PAR_IOCTL_SET_ECP_ADDRESS 0x001600D0  // in: 1 byte channel address
// out: the IEEE 1284 device ID, a two-byte big-endian length that counts
// itself, then the text. ERROR_INSUFFICIENT_BUFFER when it does not fit.
#define PAR_IOCTL_QUERY_DEVICE_ID 0x0016000C
#define PAR_IOCTL_GET_CAPABILITIES 0x001600D4   // out: 16-bit mode mask
#define PAR_IOCTL_GET_DEFAULT_MODES 0x001600D8  // out: 16-bit input mode, 16-bit output mode
#define PAR_IOCTL_GET_CURRENT_MODES 0x001600DC  // out: as the default modes
#define PAR_IOCTL_PING 0x001600E0               // no data

// Communication errors (ClearCommError, and the last error of a write
// whose time-out passed).
#define CE_PTO 0x0200

typedef struct _COMSTAT {
  DWORD fFlags;  // the status bits: always 0 here
  DWORD cbInQue;
  DWORD cbOutQue;
} COMSTAT, *LPCOMSTAT;

#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define MARKPARITY 3
#define SPACEPARITY 4
#define ONESTOPBIT 0
#define ONE5STOPBITS 1
#define TWOSTOPBITS 2

// The serial port state. The flag bits are kept as one word; the calls here
// use fBinary (bit 0) and fParity (bit 1).
typedef struct _DCB {
  DWORD DCBlength;
  DWORD BaudRate;
  DWORD fFlags;
  WORD wReserved;
  WORD XonLim;
  WORD XoffLim;
  BYTE ByteSize;
  BYTE Parity;
  BYTE StopBits;
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
  WORD wReserved1;
} DCB, *LPDCB;

#define DCB_FLAG_BINARY 0x0001
#define DCB_FLAG_PARITY 0x0002

// The state of a port device. A port that is not a serial line keeps the
// state it is given without acting on it.
WINBASEAPI BOOL WINAPI GetCommState(HANDLE device, LPDCB dcb);
WINBASEAPI BOOL WINAPI SetCommState(HANDLE device, LPDCB dcb);
// Fills baud rate, parity, data and stop bits from a mode string, in the
// short form "9600,n,8,1" or the keyword form "baud=9600 parity=N data=8
// stop=1"; other fields stay as they are. ERROR_INVALID_PARAMETER for a
// string that does not parse.
WINBASEAPI BOOL WINAPI BuildCommDCBW(LPCWSTR mode, LPDCB dcb);
WINBASEAPI BOOL WINAPI BuildCommDCBA(LPCSTR mode, LPDCB dcb);
// No errors are pending on these devices: *errors 0, the record zeroed.
WINBASEAPI BOOL WINAPI ClearCommError(HANDLE device, LPDWORD errors, LPCOMSTAT status);

// Printer data: the values drivers keep per printer, stored byte for byte.
#include <cstring>

#include <nt/registry.h>
#include <nt/spooler.h>
#include <plat/text.h>

#include "database.h"
#include "session.h"

using namespace plat;
using namespace plat::spool;

// Reading takes two calls when the size is unknown: needed and type are filled in before the size
// is checked. A 10-byte value read with size 4 returns ERROR_MORE_DATA with needed 10, and the
// second call passes a buffer of 10.
DWORD WINAPI GetPrinterDataW(HANDLE printer, LPWSTR valueName, LPDWORD type, LPBYTE data, DWORD size,
                             LPDWORD needed) {
  if (!needed || !valueName) return ERROR_INVALID_PARAMETER;
  Printer p;
  // No rights are asked for, so whoever holds an open handle can read.
  if (DWORD e = Resolve(printer, 0, nullptr, &p)) return e;
  uint32_t t = 0;
  std::vector<uint8_t> bytes;
  if (DWORD e = ReadPrinterData(p, WideView(valueName), &t, &bytes)) return e;
  *needed = DWORD(bytes.size());
  if (type) *type = t;
  if (size < bytes.size() || (!data && !bytes.empty())) return ERROR_MORE_DATA;
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  return ERROR_SUCCESS;
}

DWORD WINAPI SetPrinterDataW(HANDLE printer, LPWSTR valueName, DWORD type, LPBYTE data, DWORD size) {
  if (!valueName || (!data && size)) return ERROR_INVALID_PARAMETER;
  if (WideLength(valueName) > REG_MAX_VALUE_NAME) return ERROR_INVALID_PARAMETER;
  // Taken before Resolve, so the rights check, the lookup and the write happen under one lock.
  WriteLock lock;
  if (lock.error()) return lock.error();
  Printer p;
  if (DWORD e = Resolve(printer, PRINTER_ACCESS_ADMINISTER, nullptr, &p)) return e;
  return WritePrinterData(p, WideView(valueName), type, data, size);
}

// Printer drivers: recorded by name (their files are the installer's).
#include <cstring>

#include <nt/spooler.h>
#include <plat/text.h>

#include "database.h"
#include "pack.h"
#include "session.h"

using namespace plat;
using namespace plat::spool;

namespace {

// Zero stands for a level without a record; EnumPrinterDriversW tests for it before it multiplies
// the size by the number of drivers.
size_t RecordSize(DWORD level) {
  switch (level) {
    case 1: return sizeof(DRIVER_INFO_1W);
    case 2: return sizeof(DRIVER_INFO_2W);
    case 3: return sizeof(DRIVER_INFO_3W);
  }
  return 0;
}

// A multi-string's text with its final NULs (an empty list is one NUL).
std::u16string MultiString(const WCHAR* s) {
  if (!s || !*s) return std::u16string(1, u'\0');
  // Steps over one string and its NUL at a time until it meets an empty string. For "a\0b\0\0" p
  // stops at offset 4 and the result has 5 characters, both final NULs included.
  const WCHAR* p = s;
  while (*p) p += WideLength(p) + 1;
  return std::u16string(s, size_t(p - s) + 1);
}

// With a null `at` the strings still go through the packer and only the record itself is left out,
// so keep every pk call ahead of that return. The fields above the asked level are neither packed
// nor copied.
void FillDriver(Packer& pk, uint8_t* at, DWORD level, const Driver& d) {
  DRIVER_INFO_3W r{};
  r.cVersion = d.version;
  r.pName = pk.Text(d.name);
  if (level >= 2) {
    r.pEnvironment = pk.Text(d.environment);
    r.pDriverPath = pk.Text(d.driverPath);
    r.pDataFile = pk.Text(d.dataFile);
    r.pConfigFile = pk.Text(d.configFile);
  }
  if (level >= 3) {
    r.pHelpFile = pk.Text(d.helpFile);
    // The list has NULs between its names, so it is packed by its full length. A driver stored at
    // level 2 has no list, and the reader gets a single NUL for it.
    r.pDependentFiles = pk.Raw(d.dependentFiles.empty() ? std::u16string(1, u'\0') : d.dependentFiles);
    r.pMonitorName = pk.Text(d.monitor);
    r.pDefaultDataType = pk.Text(d.datatype);
  }
  if (!at) return;
  if (level == 1) {
    DRIVER_INFO_1W one{r.pName};
    std::memcpy(at, &one, sizeof(one));
  } else {
    std::memcpy(at, &r, RecordSize(level));  // level 2 is the head of level 3
  }
}

}  // namespace

BOOL WINAPI AddPrinterDriverW(LPWSTR server, DWORD level, LPBYTE info) {
  if (DWORD e = CheckServer(server)) return Result(e);
  if (level != 2 && level != 3) return Result(ERROR_INVALID_LEVEL);
  if (!info) return Result(ERROR_INVALID_PARAMETER);
  if (DWORD e = MayChangeDatabase()) return Result(e);
  DRIVER_INFO_3W in{};
  // Only the bytes of the given level are read, since a level 2 record ends before pHelpFile; the
  // fields after that stay null from the initialiser.
  std::memcpy(&in, info, RecordSize(level));
  if (!in.pName || !*in.pName || !in.pDriverPath || !in.pDataFile || !in.pConfigFile)
    return Result(ERROR_INVALID_PARAMETER);
  Driver d;
  d.version = in.cVersion;
  d.name = WideView(in.pName);
  d.environment = WideView(in.pEnvironment);
  d.driverPath = WideView(in.pDriverPath);
  d.dataFile = WideView(in.pDataFile);
  d.configFile = WideView(in.pConfigFile);
  if (level == 3) {
    d.helpFile = WideView(in.pHelpFile);
    d.dependentFiles = MultiString(in.pDependentFiles);
    d.monitor = WideView(in.pMonitorName);
    d.datatype = WideView(in.pDefaultDataType);
  }
  // Taken once the input is checked and copied, and held until the driver is stored.
  WriteLock lock;
  if (lock.error()) return Result(lock.error());
  return Result(StoreDriver(d));
}

BOOL WINAPI DeletePrinterDriverW(LPWSTR server, LPWSTR /*environment*/, LPWSTR driverName) {
  if (DWORD e = CheckServer(server)) return Result(e);
  if (!driverName) return Result(ERROR_INVALID_PARAMETER);
  if (DWORD e = MayChangeDatabase()) return Result(e);
  // Held from the lookup to the removal: otherwise another process could give a printer this
  // driver after the list was checked.
  WriteLock lock;
  if (lock.error()) return Result(lock.error());
  Driver d;
  if (DWORD e = FindDriver(WideView(driverName), &d)) return Result(e);
  std::vector<Printer> printers;
  if (DWORD e = ListPrinters(&printers)) return Result(e);
  // A single printer naming the driver, in whatever case, is enough to refuse. The list has
  // connections as well as local printers, so both kinds count.
  for (auto& p : printers)
    if (EqualNoCase(p.driver, d.name)) return Result(ERROR_PRINTER_DRIVER_IN_USE);
  return Result(RemoveDriver(d.name));
}

BOOL WINAPI EnumPrinterDriversW(LPWSTR server, LPWSTR /*environment*/, DWORD level, LPBYTE buffer, DWORD size,
                                LPDWORD needed, LPDWORD returned) {
  if (!needed || !returned) return Result(ERROR_INVALID_PARAMETER);
  *returned = 0;
  if (DWORD e = CheckServer(server)) return Result(e);
  if (!RecordSize(level)) return Result(ERROR_INVALID_LEVEL);
  std::vector<Driver> drivers;
  if (DWORD e = ListDrivers(&drivers)) return Result(e);
  const size_t record = RecordSize(level);
  // The records lie side by side at the front, so driver 2 starts at 2 * record. FillDriver gets
  // null for each driver when there is no place for records.
  BOOL ok = PackInto(buffer, size, record * drivers.size(), needed, [&](Packer& pk, uint8_t* at) {
    for (size_t i = 0; i < drivers.size(); ++i) FillDriver(pk, at ? at + i * record : nullptr, level, drivers[i]);
  });
  if (ok) *returned = DWORD(drivers.size());
  return ok;
}

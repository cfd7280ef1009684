// The spooler's database in the machine's registry.
//
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Print holds
//   Printers\<key>       one key per printer: its settings as values, its
//                        printer data in the subkey PrinterDriverData; the
//                        key is the name with each '\' turned into ','
//                        (",,HOST,Name" for "\\HOST\Name")
//   Drivers\<name>       one key per printer driver
//   Monitors\<name>      one key per port monitor ("Driver": its library)
//   Ports                one value per port: the port's monitor
// A machine whose Ports key is missing has the built-in ports and the
// monitor "Local Port"; the first change writes them down.
//
// Each key is read in one piece (a snapshot under the hive's lock) and
// written in one piece, so a reader never sees half a printer. Changes that
// check before they write (a name taken, a driver in use) run under the
// machine-wide database lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nt/base.h>

#include "named_lock.h"

namespace plat::spool {

struct Printer {
  std::u16string name;  // "Name" or "\\HOST\Name"
  std::u16string share, port, driver, comment, location, sepFile, printProcessor, datatype, parameters;
  uint32_t attributes = 0, priority = 1, defaultPriority = 0, startTime = 0, untilTime = 0, status = 0;
  std::u16string outputFile;     // "Output File": where FILE: prints; set in the registry, never by the calls
  std::vector<uint8_t> devmode;  // empty when none is stored
  uint64_t id = 0;               // tells a printer from a later one of the same name
  // "Initialising": the process whose driver sets the new printer up; no
  // other process sees the printer until it is published (0).
  uint32_t initialising = 0;

  bool IsConnection() const { return name.size() > 2 && name[0] == u'\\' && name[1] == u'\\'; }
  // "\\HOST" of a connection, empty for a local printer.
  std::u16string Server() const;
};

struct Driver {
  uint32_t version = 0;
  std::u16string name, environment, driverPath, dataFile, configFile, helpFile, monitor, datatype;
  std::u16string dependentFiles;  // the multi-string with its final NULs
};

struct Port {
  std::u16string name, monitor;
};

struct Monitor {
  std::u16string name, environment, dll;
};

inline constexpr std::u16string_view kLocalMonitor = u"Local Port";

// Names: a local printer "Name", a connection "\\HOST\Name"; the Name holds
// no '\' or ',' and no control character, at most kMaxPrinterName in all.
inline constexpr size_t kMaxPrinterName = 220;
bool ValidPrinterName(std::u16string_view name);
// Each name of a port list ("LPT1:,LPT2:"); empty names are dropped.
std::vector<std::u16string> SplitPorts(std::u16string_view list);

// Errors are Windows error codes (registry errors pass through).
DWORD FindPrinter(std::u16string_view name, Printer* out);  // ERROR_INVALID_PRINTER_NAME when missing
// Local printers then connections, each by name without regard to case.
DWORD ListPrinters(std::vector<Printer>* out);
// Creates the printer (ERROR_PRINTER_ALREADY_EXISTS) with a new id. Under
// the database lock, which every initialisation holds from its creation to
// its publishing, a printer still initialising is what an install that
// died left: it is replaced, with the printer data it had begun.
DWORD CreatePrinter(Printer* p);
// Makes a printer created initialising appear to every process.
DWORD PublishPrinter(const Printer& p);
// Rewrites the settings of the printer with p.id (ERROR_INVALID_PRINTER_NAME
// when it is gone).
DWORD UpdatePrinter(const Printer& p);
DWORD RemovePrinter(const Printer& p);

// Printer data of the printer with that key name.
DWORD ReadPrinterData(const Printer& p, std::u16string_view value, uint32_t* type, std::vector<uint8_t>* data);
DWORD WritePrinterData(const Printer& p, std::u16string_view value, uint32_t type, const uint8_t* data, size_t size);

DWORD FindDriver(std::u16string_view name, Driver* out);  // ERROR_UNKNOWN_PRINTER_DRIVER
DWORD ListDrivers(std::vector<Driver>* out);
DWORD StoreDriver(const Driver& d);
DWORD RemoveDriver(std::u16string_view name);

DWORD ListPorts(std::vector<Port>* out);
DWORD StorePort(const Port& p);
DWORD RemovePort(std::u16string_view name);

DWORD FindMonitor(std::u16string_view name, Monitor* out);  // ERROR_UNKNOWN_PRINT_MONITOR
DWORD ListMonitors(std::vector<Monitor>* out);
DWORD StoreMonitor(const Monitor& m);
DWORD RemoveMonitor(std::u16string_view name);

// The machine-wide lock of changes to the database (a named mutex).
class WriteLock : public NamedLock {
 public:
  WriteLock();
};

}  // namespace plat::spool

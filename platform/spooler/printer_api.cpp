// Printers: open, read, change, list, add and delete.
#include <cstring>

#include <nt/module.h>
#include <nt/process.h>
#include <nt/spooler.h>
#include <plat/text.h>

#include "database.h"
#include "pack.h"
#include "session.h"

using namespace plat;
using namespace plat::spool;

namespace {

// Attributes the database does not keep: the default printer lives in
// WIN.INI, local and network follow from the name.
constexpr DWORD kDerived = PRINTER_ATTRIBUTE_DEFAULT | PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_NETWORK;

// Rebuilds the derived bits instead of trusting the stored ones: exactly one of local and network
// is set, and the default bit follows isDefault alone.
DWORD ReportedAttributes(const Printer& p, bool isDefault) {
  DWORD a = p.attributes & ~kDerived;
  a |= p.IsConnection() ? PRINTER_ATTRIBUTE_NETWORK : PRINTER_ATTRIBUTE_LOCAL;
  if (isDefault) a |= PRINTER_ATTRIBUTE_DEFAULT;
  return a;
}

// As the zero result marks an unsupported level, callers test it before they reach FillPrinter,
// whose last branch takes whatever is not 1 or 2 as level 4.
size_t RecordSize(DWORD level) {
  switch (level) {
    case 1: return sizeof(PRINTER_INFO_1W);
    case 2: return sizeof(PRINTER_INFO_2W);
    case 4: return sizeof(PRINTER_INFO_4W);
  }
  return 0;
}

template <typename T>
void Store(uint8_t* at, const T& record) {
  // The byte copy works at an unaligned address, and a null `at` skips it while measuring.
  if (at) std::memcpy(at, &record, sizeof(T));
}

// One printer's record at `at` (null while measuring), its strings through pk.
void FillPrinter(Packer& pk, uint8_t* at, DWORD level, const Printer& p, bool isDefault) {
  const std::u16string server = p.Server();
  if (level == 1) {
    PRINTER_INFO_1W r{};
    r.Flags = PRINTER_ENUM_ICON8;
    // The description joins three fields with commas: a printer "Laser" with driver "PCL" in "Room
    // 2" gives "Laser,PCL,Room 2".
    r.pDescription = pk.Text(p.name + u"," + p.driver + u"," + p.location);
    r.pName = pk.Text(p.name);
    r.pComment = pk.Text(p.comment);
    Store(at, r);
  } else if (level == 2) {
    PRINTER_INFO_2W r{};
    // The offset of the DEVMODE is rounded up to 8, so the padding depends on what was packed
    // before it. Both passes must therefore keep this order of calls.
    r.pDevMode = static_cast<LPDEVMODEW>(pk.Bytes(p.devmode));
    // A printer without a server gets a null pointer here, while the other empty strings are
    // packed as a lone NUL.
    r.pServerName = server.empty() ? nullptr : pk.Text(server);
    r.pPrinterName = pk.Text(p.name);
    r.pShareName = pk.Text(p.share);
    r.pPortName = pk.Text(p.port);
    r.pDriverName = pk.Text(p.driver);
    r.pComment = pk.Text(p.comment);
    r.pLocation = pk.Text(p.location);
    r.pSepFile = pk.Text(p.sepFile);
    r.pPrintProcessor = pk.Text(p.printProcessor);
    r.pDatatype = pk.Text(p.datatype);
    r.pParameters = pk.Text(p.parameters);
    r.Attributes = ReportedAttributes(p, isDefault);
    r.Priority = p.priority;
    r.DefaultPriority = p.defaultPriority;
    r.StartTime = p.startTime;
    r.UntilTime = p.untilTime;
    r.Status = p.status;
    Store(at, r);
  } else {
    PRINTER_INFO_4W r{};
    r.pPrinterName = pk.Text(p.name);
    r.pServerName = server.empty() ? nullptr : pk.Text(server);
    r.Attributes = ReportedAttributes(p, isDefault);
    Store(at, r);
  }
}

// The ports of a local printer must all exist; a connection's port is the
// remote side's and is kept as given.
DWORD CheckPorts(const Printer& p) {
  std::vector<std::u16string> wanted = SplitPorts(p.port);
  // Tested before the connection case, so a connection also needs at least one port in its list.
  if (wanted.empty()) return ERROR_UNKNOWN_PORT;
  if (p.IsConnection()) return ERROR_SUCCESS;
  std::vector<Port> ports;
  if (DWORD e = ListPorts(&ports)) return e;
  for (auto& w : wanted) {
    bool found = false;
    // Every port of the list has to exist. With "LPT1:" known and "LPT7:" not, a printer that
    // lists both is refused.
    for (auto& port : ports) found = found || EqualNoCase(port.name, w);
    if (!found) return ERROR_UNKNOWN_PORT;
  }
  return ERROR_SUCCESS;
}

// The driver's user interface sets a new printer up (its printer data, a
// valid DEVMODE). A configuration library that is missing or has no entry
// leaves the printer as it is.
void InitialiseWithDriver(const Printer& p) {
  Driver d;
  // A nonzero result from FindDriver is an error; without a driver record or a configuration
  // library there is nothing to run.
  if (FindDriver(p.driver, &d) || d.configFile.empty()) return;
  // Loading the library and running its code can change the thread's last error, so it is put back
  // at the end.
  const DWORD saved = GetLastError();
  HMODULE ui = LoadLibraryW(d.configFile.c_str());
  if (ui) {
    auto event = reinterpret_cast<PFN_DRVPRINTEREVENT>(reinterpret_cast<void*>(GetProcAddress(ui, "DrvPrinterEvent")));
    // The entry point takes a writable string, so it gets a copy and cannot alter the printer's
    // own name.
    std::u16string name = p.name;
    if (event) event(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0);
    FreeLibrary(ui);
  }
  SetLastError(saved);
}

// For functions that return a handle: null is their failure value, with the reason in the last
// error.
HANDLE FailHandle(DWORD e) {
  SetLastError(e);
  return nullptr;
}

DWORD CheckDriver(const Printer& p) {
  Driver d;
  return FindDriver(p.driver, &d);
}

// Null means "not given" and keeps the field; an empty string is a given value and clears it.
void Assign(std::u16string& field, const WCHAR* given) {
  if (given) field = WideView(given);
}

// The settings of a level-2 record; a null string or DEVMODE keeps what the
// printer has.
DWORD TakeInfo(const PRINTER_INFO_2W& in, Printer* p) {
  // The printer's name is not taken from the record: SetPrinterW refuses a different one and
  // AddPrinterW sets it itself.
  Assign(p->share, in.pShareName);
  Assign(p->port, in.pPortName);
  Assign(p->driver, in.pDriverName);
  Assign(p->comment, in.pComment);
  Assign(p->location, in.pLocation);
  Assign(p->sepFile, in.pSepFile);
  Assign(p->printProcessor, in.pPrintProcessor);
  Assign(p->datatype, in.pDatatype);
  Assign(p->parameters, in.pParameters);
  if (in.pDevMode)
    if (DWORD e = CopyDevMode(in.pDevMode, &p->devmode)) return e;
  // Numbers have no "not given" value, so these fields are always overwritten: a Priority of 0 in
  // the record becomes the printer's priority.
  p->attributes = in.Attributes & ~kDerived;
  p->priority = in.Priority;
  p->defaultPriority = in.DefaultPriority;
  p->startTime = in.StartTime;
  p->untilTime = in.UntilTime;
  return ERROR_SUCCESS;
}

}  // namespace

BOOL WINAPI OpenPrinterW(LPWSTR name, LPHANDLE printer, LPPRINTER_DEFAULTSW defaults) {
  if (!printer) return Result(ERROR_INVALID_PARAMETER);
  *printer = nullptr;
  Printer p;
  if (DWORD e = FindPrinter(WideView(name), &p)) return Result(e);
  auto h = std::make_shared<OpenPrinter>();
  // Without defaults the caller asks for access 0, and GrantAccess decides what the handle gets.
  if (DWORD e = GrantAccess(defaults ? defaults->DesiredAccess : 0, &h->access)) return Result(e);
  if (defaults) {
    if (defaults->pDatatype) h->datatype = WideView(defaults->pDatatype);
    if (DWORD e = CopyDevMode(defaults->pDevMode, &h->devmode)) return Result(e);
  }
  // The handle carries the name found in the database, which may differ from the spelling the
  // caller passed.
  h->name = p.name;
  h->id = p.id;
  HANDLE v = AddHandle(std::move(h));
  if (!v) return Result(ERROR_NOT_ENOUGH_MEMORY);
  *printer = v;
  return TRUE;
}

// The handle is closed also when ending its document fails.
BOOL WINAPI ClosePrinter(HANDLE printer) {
  // The shared pointer keeps the object alive after its handle is gone, so EndDocument can still
  // use it.
  auto h = RemoveHandle(printer);
  if (!h) return Result(ERROR_INVALID_HANDLE);
  return Result(EndDocument(*h));
}

BOOL WINAPI GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed) {
  Printer p;
  if (DWORD e = Resolve(printer, 0, nullptr, &p)) return Result(e);
  if (!RecordSize(level)) return Result(ERROR_INVALID_LEVEL);
  if (!needed) return Result(ERROR_INVALID_PARAMETER);
  // Looked up once, so the measuring and the writing pass describe the same state.
  const bool isDefault = IsDefaultPrinter(p.name);
  return PackInto(buffer, size, RecordSize(level), needed,
                  [&](Packer& pk, uint8_t* at) { FillPrinter(pk, at, level, p, isDefault); });
}

// Changes a printer's settings as one read, change and write under the lock. Everything that can
// be refused is checked on a local copy before UpdatePrinter, so a refused call stores nothing.
BOOL WINAPI SetPrinterW(HANDLE printer, DWORD level, LPBYTE info, DWORD command) {
  if (command != 0) return Result(ERROR_INVALID_PRINTER_COMMAND);
  if (level != 2) return Result(ERROR_INVALID_LEVEL);
  if (!info) return Result(ERROR_INVALID_PARAMETER);
  PRINTER_INFO_2W in;
  std::memcpy(&in, info, sizeof(in));
  bool devicesChanged = false;
  {
    WriteLock lock;
    if (lock.error()) return Result(lock.error());
    Printer p;
    // Resolved after the lock is taken: a printer read earlier could be out of date, and writing
    // it back would undo another process's change.
    if (DWORD e = Resolve(printer, PRINTER_ACCESS_ADMINISTER, nullptr, &p)) return Result(e);
    // Renaming is not supported. A name that differs only in case passes, but the stored spelling
    // stays.
    if (in.pPrinterName && !EqualNoCase(WideView(in.pPrinterName), p.name)) return Result(ERROR_INVALID_PRINTER_NAME);
    // TakeInfo may replace the port, so the old one is kept for the comparisons below.
    const std::u16string oldPort = p.port;
    if (DWORD e = TakeInfo(in, &p)) return Result(e);
    if (DWORD e = CheckPorts(p)) return Result(e);
    if (DWORD e = CheckDriver(p)) return Result(e);
    if (DWORD e = UpdatePrinter(p)) return Result(e);
    const bool wasDefault = IsDefaultPrinter(p.name);
    // The default bit is acted on both ways: a record without it takes the default away from this
    // printer. A caller that sends back what GetPrinterW returned keeps it, since the bit is
    // reported there.
    if (in.Attributes & PRINTER_ATTRIBUTE_DEFAULT) {
      // A printer that is already the default is made so again only when its port has changed.
      if (!wasDefault || oldPort != p.port) MakeDefaultPrinter(p);
    } else if (wasDefault) {
      DropDefaultPrinter(p.name);
    }
    // This comparison is exact, so even a change of case in the port rewrites the entry.
    if (oldPort != p.port) {
      WriteDevicesEntry(p);
      devicesChanged = true;
    }
  }
  // The block above has ended by now, so the lock is not held during the broadcast.
  if (devicesChanged) BroadcastDevicesChanged();
  return TRUE;
}

BOOL WINAPI EnumPrintersW(DWORD flags, LPWSTR name, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                          LPDWORD returned) {
  if (!needed || !returned) return Result(ERROR_INVALID_PARAMETER);
  *returned = 0;
  if (!RecordSize(level)) return Result(ERROR_INVALID_LEVEL);
  bool local = flags & PRINTER_ENUM_LOCAL, connections = flags & PRINTER_ENUM_CONNECTIONS;
  const bool onlyDefault = flags & PRINTER_ENUM_DEFAULT;
  // Asking by name checks the server and then lists the local printers, whether or not the local
  // flag was given.
  if (flags & PRINTER_ENUM_NAME) {
    if (DWORD e = CheckServer(name)) return Result(e);
    local = true;
  }
  std::vector<Printer> all;
  if (DWORD e = ListPrinters(&all)) return Result(e);
  // Holds pointers into `all`, which must not grow or be reordered until PackInto has returned.
  std::vector<std::pair<const Printer*, bool>> chosen;
  for (auto& p : all) {
    const bool isDefault = IsDefaultPrinter(p.name);
    // The default flag overrides the other two: with it set, only the default printer is listed,
    // be it local or a connection.
    const bool wanted = onlyDefault ? isDefault : (p.IsConnection() ? connections : local);
    if (wanted) chosen.emplace_back(&p, isDefault);
  }
  const size_t record = RecordSize(level);
  BOOL ok = PackInto(buffer, size, record * chosen.size(), needed, [&](Packer& pk, uint8_t* at) {
    // Records lie at multiples of the record size and their strings after the last record, so `at`
    // has to stay null for each printer while measuring.
    for (size_t i = 0; i < chosen.size(); ++i)
      FillPrinter(pk, at ? at + i * record : nullptr, level, *chosen[i].first, chosen[i].second);
  });
  if (ok) *returned = DWORD(chosen.size());
  return ok;
}

HANDLE WINAPI AddPrinterW(LPWSTR server, DWORD level, LPBYTE info) {
  if (DWORD e = CheckServer(server)) return FailHandle(e);
  if (level != 2) return FailHandle(ERROR_INVALID_LEVEL);
  if (!info) return FailHandle(ERROR_INVALID_PARAMETER);
  if (DWORD e = MayChangeDatabase()) return FailHandle(e);
  PRINTER_INFO_2W in;
  std::memcpy(&in, info, sizeof(in));
  Printer p;
  p.name = WideView(in.pPrinterName);
  if (!ValidPrinterName(p.name)) return FailHandle(ERROR_INVALID_PRINTER_NAME);
  // Null normally means "keep what the printer has", but a new printer has no port or driver yet,
  // so both must be given.
  if (!in.pPortName || !in.pDriverName) return FailHandle(ERROR_INVALID_PARAMETER);
  // Set before TakeInfo, so a datatype in the record replaces it and a null one leaves RAW.
  p.datatype = u"RAW";
  if (DWORD e = TakeInfo(in, &p)) return FailHandle(e);
  {
    // The lock is held until the driver has set the printer up: another
    // process sees the printer only whole, and an install that dies on the
    // way leaves none (the next creation of the name replaces what is left).
    WriteLock lock;
    if (lock.error()) return FailHandle(lock.error());
    Printer existing;
    if (FindPrinter(p.name, &existing) == ERROR_SUCCESS) return FailHandle(ERROR_PRINTER_ALREADY_EXISTS);
    if (DWORD e = CheckPorts(p)) return FailHandle(e);
    if (DWORD e = CheckDriver(p)) return FailHandle(e);
    // The record is created with this process's id in it, which marks the printer as still being
    // set up. The local copy goes back to 0 only after PublishPrinter has succeeded.
    p.initialising = GetCurrentProcessId();
    if (DWORD e = CreatePrinter(&p)) return FailHandle(e);
    InitialiseWithDriver(p);
    if (DWORD e = PublishPrinter(p)) {
      // A printer that could not be published is taken away again, and the caller gets the
      // publishing error, not the result of the removal.
      RemovePrinter(p);
      return FailHandle(e);
    }
    p.initialising = 0;
    // The default and the devices entry come after publishing, so neither names a printer whose
    // creation failed.
    if (in.Attributes & PRINTER_ATTRIBUTE_DEFAULT) MakeDefaultPrinter(p);
    WriteDevicesEntry(p);
  }
  BroadcastDevicesChanged();
  auto h = std::make_shared<OpenPrinter>();
  h->name = p.name;
  h->id = p.id;
  // The creator's handle gets full access directly; MayChangeDatabase has already passed at the
  // top.
  h->access = PRINTER_ALL_ACCESS;
  HANDLE v = AddHandle(std::move(h));
  if (!v) return FailHandle(ERROR_NOT_ENOUGH_MEMORY);
  return v;
}

BOOL WINAPI DeletePrinter(HANDLE printer) {
  {
    WriteLock lock;
    if (lock.error()) return Result(lock.error());
    Printer p;
    // Needs a handle with the right to delete. The handle itself is not closed here, so the caller
    // still has to call ClosePrinter.
    if (DWORD e = Resolve(printer, DELETE, nullptr, &p)) return Result(e);
    if (DWORD e = RemovePrinter(p)) return Result(e);
    // The devices entry and the default are dropped only after the printer is removed; if the
    // removal fails, both stay as they were.
    RemoveDevicesEntry(p.name);
    DropDefaultPrinter(p.name);
  }
  BroadcastDevicesChanged();
  return TRUE;
}

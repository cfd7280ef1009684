// The spooler's database: records to registry values and back.
#include "database.h"

#include <algorithm>
#include <cstring>

#include <nt/process.h>
#include <nt/registry.h>
#include <nt/sync.h>
#include <plat/text.h>

#include "../registry/registry_internal.h"

namespace plat::spool {
namespace {

using reg::Snapshot;
using reg::Value;

// Stores printers, drivers, ports and monitors as registry values below one Print key and rebuilds
// the records from them. Readers take a snapshot of a key and convert its values; writers change
// the value list inside an EditKey callback. Until the Ports key exists, the built-in ports and
// monitor come from memory, and Seed writes them down before they can change. A printer gets an
// object id on creation, and later changes compare it so as not to hit a newer printer of the same
// name. The writers take no lock themselves: Seed relies on the caller holding WriteLock.
constexpr std::u16string_view kPrint = u"SYSTEM\\CurrentControlSet\\Control\\Print";
constexpr std::u16string_view kDataKey = u"PrinterDriverData";

std::u16string Path(std::u16string_view sub, std::u16string_view name = {}) {
  std::u16string p(kPrint);
  p += u'\\';
  p += sub;
  if (!name.empty()) {
    p += u'\\';
    p += name;
  }
  return p;
}

// A backslash would split the registry path into subkeys, so it becomes a comma: \\SRV\Laser is
// kept under ,,SRV,Laser. Two names can't meet in one key this way, because ValidPrinterName
// refuses commas. The real name is stored in the Name value.
std::u16string PrinterKey(std::u16string_view name) {
  std::u16string k(name);
  std::replace(k.begin(), k.end(), u'\\', u',');
  return k;
}

std::u16string PrinterPath(const Printer& p) { return Path(u"Printers", PrinterKey(p.name)); }

// ---- values ---------------------------------------------------------------

const Value* Find(const std::vector<Value>& values, std::u16string_view name) {
  // The result points into the vector, so it must not be used after Put has added a value.
  for (auto& v : values)
    if (EqualNoCase(v.name, name)) return &v;
  return nullptr;
}

void Put(std::vector<Value>& values, std::u16string_view name, uint32_t type, std::vector<uint8_t> data) {
  for (auto& v : values)
    if (EqualNoCase(v.name, name)) {
      // A value that exists keeps its place and the spelling of its name; just its type and data
      // change.
      v.type = type;
      v.data = std::move(data);
      return;
    }
  values.push_back(Value{std::u16string(name), type, std::move(data)});
}

// UTF-16LE bytes, with a terminating NUL unless `raw`.
std::vector<uint8_t> StringBytes(std::u16string_view s, bool raw = false) {
  std::vector<uint8_t> b;
  b.reserve((s.size() + 1) * 2);
  // The low byte goes first: U+20AC becomes AC 20.
  for (char16_t c : s) {
    b.push_back(uint8_t(c));
    b.push_back(uint8_t(c >> 8));
  }
  if (!raw) {
    b.push_back(0);
    b.push_back(0);
  }
  return b;
}

// The text of a string value, up to its first NUL.
std::u16string Text(const std::vector<Value>& values, std::u16string_view name) {
  const Value* v = Find(values, name);
  std::u16string s;
  if (!v) return s;
  // Testing i + 1 skips an odd last byte: five bytes give at most two characters.
  for (size_t i = 0; i + 1 < v->data.size(); i += 2) {
    char16_t c = char16_t(v->data[i] | (v->data[i + 1] << 8));
    if (!c) break;
    s.push_back(c);
  }
  return s;
}

// The whole wide text of a value (a multi-string keeps its NULs).
std::u16string RawText(const std::vector<Value>& values, std::u16string_view name) {
  const Value* v = Find(values, name);
  std::u16string s;
  if (!v) return s;
  // Terminators stay in the text as well, so writing it back with StringBytes in raw mode gives
  // the same bytes.
  for (size_t i = 0; i + 1 < v->data.size(); i += 2) s.push_back(char16_t(v->data[i] | (v->data[i + 1] << 8)));
  return s;
}

// Reads four to eight bytes, lowest first, so one function serves both DWORD and QWORD values: 01
// 02 00 00 gives 513. The default stands in for a value that is absent or shorter than four bytes.
uint64_t Number(const std::vector<Value>& values, std::u16string_view name, uint64_t def = 0) {
  const Value* v = Find(values, name);
  if (!v || v->data.size() < 4) return def;
  uint64_t n = 0;
  for (size_t i = 0; i < v->data.size() && i < 8; ++i) n |= uint64_t(v->data[i]) << (8 * i);
  return n;
}

std::vector<uint8_t> DwordBytes(uint32_t n) { return {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)}; }

std::vector<uint8_t> QwordBytes(uint64_t n) {
  std::vector<uint8_t> b(8);
  for (size_t i = 0; i < 8; ++i) b[i] = uint8_t(n >> (8 * i));
  return b;
}

void PutText(std::vector<Value>& v, std::u16string_view name, std::u16string_view s) { Put(v, name, REG_SZ, StringBytes(s)); }
void PutDword(std::vector<Value>& v, std::u16string_view name, uint32_t n) { Put(v, name, REG_DWORD, DwordBytes(n)); }

// ---- printers -------------------------------------------------------------

void ToValues(const Printer& p, std::vector<Value>& v) {
  // Values not named here stay in the list untouched. Output File is one of them: FromValues reads
  // it, but changing it in the record doesn't store it.
  PutText(v, u"Name", p.name);
  PutText(v, u"Share Name", p.share);
  PutText(v, u"Port", p.port);
  PutText(v, u"Printer Driver", p.driver);
  PutText(v, u"Description", p.comment);
  PutText(v, u"Location", p.location);
  PutText(v, u"Separator File", p.sepFile);
  PutText(v, u"Print Processor", p.printProcessor);
  PutText(v, u"Datatype", p.datatype);
  PutText(v, u"Parameters", p.parameters);
  PutDword(v, u"Attributes", p.attributes);
  PutDword(v, u"Priority", p.priority);
  PutDword(v, u"Default Priority", p.defaultPriority);
  PutDword(v, u"StartTime", p.startTime);
  PutDword(v, u"UntilTime", p.untilTime);
  PutDword(v, u"Status", p.status);
  Put(v, u"Default DevMode", REG_BINARY, p.devmode);
  Put(v, u"ObjectId", REG_QWORD, QwordBytes(p.id));
  // Zero is stored by removing the value, and FromValues reads a missing one as zero again.
  if (p.initialising) PutDword(v, u"Initialising", p.initialising);
  else std::erase_if(v, [](const Value& x) { return EqualNoCase(x.name, u"Initialising"); });
}

// Accepts an incomplete key: missing texts come out empty and missing numbers as zero, except
// Priority, which becomes 1. Callers tell a real printer from such a key by its name and id.
Printer FromValues(const std::vector<Value>& v) {
  Printer p;
  p.name = Text(v, u"Name");
  p.share = Text(v, u"Share Name");
  p.port = Text(v, u"Port");
  p.driver = Text(v, u"Printer Driver");
  p.comment = Text(v, u"Description");
  p.location = Text(v, u"Location");
  p.sepFile = Text(v, u"Separator File");
  p.printProcessor = Text(v, u"Print Processor");
  p.datatype = Text(v, u"Datatype");
  p.parameters = Text(v, u"Parameters");
  p.outputFile = Text(v, u"Output File");
  p.attributes = uint32_t(Number(v, u"Attributes"));
  p.priority = uint32_t(Number(v, u"Priority", 1));
  p.defaultPriority = uint32_t(Number(v, u"Default Priority"));
  p.startTime = uint32_t(Number(v, u"StartTime"));
  p.untilTime = uint32_t(Number(v, u"UntilTime"));
  p.status = uint32_t(Number(v, u"Status"));
  if (const Value* d = Find(v, u"Default DevMode")) p.devmode = d->data;
  p.id = Number(v, u"ObjectId");
  p.initialising = uint32_t(Number(v, u"Initialising"));
  return p;
}

// A printer of the key, as this process may see it: one still initialising
// only by the process that sets it up.
bool Visible(const Printer& p) {
  // An empty name or an id of zero means that the key holds no printer yet, just values put there
  // in advance. Initialising holds the id of the process doing the setup, hence the comparison
  // with the current one.
  return !p.name.empty() && p.id != 0 && (p.initialising == 0 || p.initialising == GetCurrentProcessId());
}

// Translates just the missing key into the caller's own code; other registry errors pass through
// unchanged.
DWORD NotFound(LONG e, DWORD missing) { return e == ERROR_FILE_NOT_FOUND ? missing : DWORD(e); }

// ---- built-in ports -------------------------------------------------------

const std::vector<Port>& BuiltInPorts() {
  // Built once, on first use, and shared by later calls.
  static const std::vector<Port> ports = [] {
    std::vector<Port> v;
    for (const char16_t* n : {u"LPT1:", u"LPT2:", u"LPT3:", u"COM1:", u"COM2:", u"COM3:", u"COM4:", u"FILE:"})
      v.push_back(Port{n, std::u16string(kLocalMonitor)});
    return v;
  }();
  return ports;
}

// Whether the database still stands as a new machine has it (no Ports key).
DWORD IsPristine(bool* pristine) {
  Snapshot s;
  LONG e = reg::ReadKey(HKEY_LOCAL_MACHINE, Path(u"Ports"), &s);
  *pristine = e == ERROR_FILE_NOT_FOUND;
  // A missing key is an answer and not a failure, so it gives success with pristine set.
  return e == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : DWORD(e);
}

// Writes down the built-in ports and monitor before the first change of
// either (the caller holds the write lock).
DWORD Seed() {
  bool pristine = false;
  if (DWORD e = IsPristine(&pristine)) return e;
  if (!pristine) return ERROR_SUCCESS;
  // The monitor goes first and Ports last, because the existence of Ports marks the seeding as
  // done. If the second edit fails, the database still counts as pristine and the next Seed starts
  // over; the check for Driver then leaves the monitor already written alone.
  LONG e = reg::EditKey(HKEY_LOCAL_MACHINE, Path(u"Monitors", kLocalMonitor), true, [](std::vector<Value>& v) {
    if (Find(v, u"Driver")) return false;
    PutText(v, u"Driver", u"");
    return true;
  });
  if (e) return DWORD(e);
  return DWORD(reg::EditKey(HKEY_LOCAL_MACHINE, Path(u"Ports"), true, [](std::vector<Value>& v) {
    // All the built-in ports must go in along with the key: once it exists, ListPorts reads
    // nothing but the registry, and a port left out here would disappear.
    for (auto& p : BuiltInPorts()) PutText(v, p.name, p.monitor);
    return true;
  }));
}

// Names become a single path component, so a backslash is refused, as it would address a deeper
// key.
bool ValidKeyName(std::u16string_view n) {
  if (n.empty() || n.size() > REG_MAX_KEY_NAME) return false;
  for (char16_t c : n)
    if (c == u'\\' || c < 32) return false;
  return true;
}

// The records of every subkey of Print\<sub>, read by `find`; a record
// that vanished meanwhile (`gone`) is skipped.
template <typename T, typename Find>
DWORD ListRecords(std::u16string_view sub, DWORD gone, Find&& find, std::vector<T>* out) {
  Snapshot all;
  LONG e = reg::ReadKey(HKEY_LOCAL_MACHINE, Path(sub), &all);
  // No parent key means that nothing has been stored yet, which is an empty list and not an error.
  if (e == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (e) return DWORD(e);
  for (auto& key : all.subkeys) {
    T record;
    DWORD r = find(key, &record);
    // The lookups use this same code for a name they reject, so such subkeys are skipped too.
    // Other errors end the listing, with the records read so far left in the output.
    if (r == gone) continue;
    if (r) return r;
    out->push_back(std::move(record));
  }
  return ERROR_SUCCESS;
}

}  // namespace

// Gives the part before the second separator: for \\SRV\Laser the search from index 2 finds 5, and
// the first five characters are \\SRV. A printer that isn't a connection gives an empty string.
std::u16string Printer::Server() const {
  if (!IsConnection()) return {};
  size_t end = name.find(u'\\', 2);
  return name.substr(0, end);
}

// Accepts a plain local name or the form \\server\printer, where neither part may be empty. In
// \\SRV\Laser the separator is at 5, so SRV and Laser are checked on their own. Commas are refused
// in both parts because PrinterKey uses them in place of backslashes.
bool ValidPrinterName(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxPrinterName) return false;
  std::u16string_view local = name;
  if (name.size() > 2 && name[0] == u'\\' && name[1] == u'\\') {
    size_t sep = name.find(u'\\', 2);
    if (sep == std::u16string_view::npos || sep == 2) return false;
    for (char16_t c : name.substr(2, sep - 2))
      if (c < 32 || c == u',') return false;
    local = name.substr(sep + 1);
  }
  if (local.empty()) return false;
  for (char16_t c : local)
    if (c < 32 || c == u'\\' || c == u',') return false;
  return true;
}

std::vector<std::u16string> SplitPorts(std::u16string_view list) {
  std::vector<std::u16string> out;
  size_t start = 0;
  // For "LPT1:, COM1:" the pieces are 0 to 5 and 6 to 12, and the second loses its leading space.
  // Start then becomes 13, past the size of 12, and the loop ends. Blank pieces are dropped, so an
  // empty list gives no ports.
  while (start <= list.size()) {
    size_t end = list.find(u',', start);
    if (end == std::u16string_view::npos) end = list.size();
    std::u16string_view one = list.substr(start, end - start);
    while (!one.empty() && one.front() == u' ') one.remove_prefix(1);
    while (!one.empty() && one.back() == u' ') one.remove_suffix(1);
    if (!one.empty()) out.emplace_back(one);
    start = end + 1;
  }
  return out;
}

// ---- printers -------------------------------------------------------------

DWORD FindPrinter(std::u16string_view name, Printer* out) {
  if (!ValidPrinterName(name)) return ERROR_INVALID_PRINTER_NAME;
  Snapshot s;
  LONG e = reg::ReadKey(HKEY_LOCAL_MACHINE, Path(u"Printers", PrinterKey(name)), &s);
  if (e) return NotFound(e, ERROR_INVALID_PRINTER_NAME);
  *out = FromValues(s.values);
  // A printer that another process is still setting up looks the same as a missing one. The output
  // has been filled by then, so callers must go by the return code.
  if (!Visible(*out)) return ERROR_INVALID_PRINTER_NAME;
  return ERROR_SUCCESS;
}

DWORD ListPrinters(std::vector<Printer>* out) {
  out->clear();
  Snapshot all;
  LONG e = reg::ReadKey(HKEY_LOCAL_MACHINE, Path(u"Printers"), &all);
  if (e == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (e) return DWORD(e);
  for (auto& key : all.subkeys) {
    Snapshot s;
    e = reg::ReadKey(HKEY_LOCAL_MACHINE, Path(u"Printers", key), &s);
    if (e == ERROR_FILE_NOT_FOUND) continue;  // deleted meanwhile
    if (e) return DWORD(e);
    Printer p = FromValues(s.values);
    if (Visible(p)) out->push_back(std::move(p));
  }
  // Local printers come before connections, and each group is ordered by name without regard to
  // case.
  std::stable_sort(out->begin(), out->end(), [](const Printer& a, const Printer& b) {
    if (a.IsConnection() != b.IsConnection()) return !a.IsConnection();
    return CompareNoCase(a.name, b.name) < 0;
  });
  return ERROR_SUCCESS;
}

// Gives the printer a new id and stores it under its name. An established printer of that name is
// an error, while one still initialising is replaced. The name isn't checked here, so the caller
// must have done so with ValidPrinterName.
DWORD CreatePrinter(Printer* p) {
  if (DWORD e = Seed()) return e;
  uint64_t id = 0;
  // The counter is raised before the printer is stored, so a later failure leaves a gap in the ids
  // instead of handing one out twice. The first printer gets 1 and leaves 2 behind. Zero is
  // skipped because it marks a key without a printer.
  LONG e = reg::EditKey(HKEY_LOCAL_MACHINE, Path(u"Printers"), true, [&](std::vector<Value>& v) {
    id = Number(v, u"NextObjectId", 1);
    if (id == 0) id = 1;
    Put(v, u"NextObjectId", REG_QWORD, QwordBytes(id + 1));
    return true;
  });
  if (e) return DWORD(e);
  p->id = id;
  // A key that holds no printer yet may hold what its installer put there
  // ahead of it ("Output File", printer data); the printer joins it.
  const std::u16string path = PrinterPath(*p);
  Snapshot before;
  e = reg::ReadKey(HKEY_LOCAL_MACHINE, path, &before);
  if (e && e != ERROR_FILE_NOT_FOUND) return DWORD(e);
  if (!e) {
    const Printer there = FromValues(before.values);
    if (!there.name.empty() && there.id != 0) {
      if (!there.initialising) return ERROR_PRINTER_ALREADY_EXISTS;
      // The record found was never published, so its driver data goes and the new printer doesn't
      // inherit it. Data in a key without any printer is kept, since it was put there for this
      // one.
      e = reg::DeleteTree(HKEY_LOCAL_MACHINE, path + u"\\" + std::u16string(kDataKey));
      if (e && e != ERROR_FILE_NOT_FOUND) return DWORD(e);
    }
  }
  bool exists = false;
  e = reg::EditKey(HKEY_LOCAL_MACHINE, path, true, [&](std::vector<Value>& v) {
    // The values being edited are checked again, as they were read separately from the snapshot
    // above.
    const Printer there = FromValues(v);
    if (!there.name.empty() && there.id != 0 && !there.initialising) {
      exists = true;
      return false;
    }
    ToValues(*p, v);
    return true;
  });
  if (e) return DWORD(e);
  return exists ? DWORD(ERROR_PRINTER_ALREADY_EXISTS) : DWORD(ERROR_SUCCESS);
}

// Makes a printer visible to other processes once its setup is done. It starts from the stored
// record and clears just the initialising mark, so changes stored since p was read aren't lost.
DWORD PublishPrinter(const Printer& p) {
  bool gone = false;
  LONG e = reg::EditKey(HKEY_LOCAL_MACHINE, PrinterPath(p), false, [&](std::vector<Value>& v) {
    Printer now = FromValues(v);
    // A different id means that the printer was deleted and another one created under its name;
    // that one must be left alone.
    if (now.id != p.id) {
      gone = true;
      return false;
    }
    now.initialising = 0;
    ToValues(now, v);
    return true;
  });
  if (e) return NotFound(e, ERROR_INVALID_PRINTER_NAME);
  return gone ? DWORD(ERROR_INVALID_PRINTER_NAME) : DWORD(ERROR_SUCCESS);
}

// Stores the whole of p, so the caller should start from a fresh copy: old fields in p overwrite
// newer ones in the registry. The key comes from p.name, which means that this can't rename a
// printer; a changed name leads to a key that is missing or has another id.
DWORD UpdatePrinter(const Printer& p) {
  bool gone = false;
  LONG e = reg::EditKey(HKEY_LOCAL_MACHINE, PrinterPath(p), false, [&](std::vector<Value>& v) {
    if (Number(v, u"ObjectId") != p.id) {
      gone = true;
      return false;
    }
    ToValues(p, v);
    return true;
  });
  if (e) return NotFound(e, ERROR_INVALID_PRINTER_NAME);
  return gone ? DWORD(ERROR_INVALID_PRINTER_NAME) : DWORD(ERROR_SUCCESS);
}

// Goes through FindPrinter, so a printer that another process is still setting up can't be
// removed. The tree includes the driver data kept below the printer's key.
DWORD RemovePrinter(const Printer& p) {
  Printer now;
  if (DWORD e = FindPrinter(p.name, &now)) return e;
  if (now.id != p.id) return ERROR_INVALID_PRINTER_NAME;
  return DWORD(reg::DeleteTree(HKEY_LOCAL_MACHINE, PrinterPath(p)));
}

// A missing data key and a missing value both give ERROR_FILE_NOT_FOUND. Type and data are written
// on success alone.
DWORD ReadPrinterData(const Printer& p, std::u16string_view value, uint32_t* type, std::vector<uint8_t>* data) {
  Snapshot s;
  std::u16string path = PrinterPath(p) + u"\\" + std::u16string(kDataKey);
  LONG e = reg::ReadKey(HKEY_LOCAL_MACHINE, path, &s);
  if (e) return DWORD(e);
  const Value* v = Find(s.values, value);
  if (!v) return ERROR_FILE_NOT_FOUND;
  *type = v->type;
  *data = v->data;
  return ERROR_SUCCESS;
}

DWORD WritePrinterData(const Printer& p, std::u16string_view value, uint32_t type, const uint8_t* data, size_t size) {
  Printer now;
  // Checked first because the edit below creates missing keys: for a deleted printer it would
  // leave a key with data and no printer.
  if (DWORD e = FindPrinter(p.name, &now)) return e;
  if (now.id != p.id) return ERROR_INVALID_PRINTER_NAME;
  std::u16string path = PrinterPath(p) + u"\\" + std::u16string(kDataKey);
  return DWORD(reg::EditKey(HKEY_LOCAL_MACHINE, path, true, [&](std::vector<Value>& v) {
    // With a size of zero the data pointer isn't touched, so it may be null.
    Put(v, value, type, size ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>());
    return true;
  }));
}

// ---- drivers --------------------------------------------------------------

namespace {

Driver DriverFrom(const std::vector<Value>& v, std::u16string_view key) {
  Driver d;
  d.name = Text(v, u"Name");
  // The key name stands in for a record stored without a Name value.
  if (d.name.empty()) d.name = std::u16string(key);
  d.version = uint32_t(Number(v, u"Version"));
  d.environment = Text(v, u"Environment");
  d.driverPath = Text(v, u"Driver");
  d.dataFile = Text(v, u"Data File");
  d.configFile = Text(v, u"Configuration File");
  d.helpFile = Text(v, u"Help File");
  // Read raw because this is a multi-string: Text would stop at the first NUL and return the first
  // file alone.
  d.dependentFiles = RawText(v, u"Dependent Files");
  d.monitor = Text(v, u"Monitor");
  d.datatype = Text(v, u"Datatype");
  return d;
}

}  // namespace

DWORD FindDriver(std::u16string_view name, Driver* out) {
  if (!ValidKeyName(name)) return ERROR_UNKNOWN_PRINTER_DRIVER;
  Snapshot s;
  LONG e = reg::ReadKey(HKEY_LOCAL_MACHINE, Path(u"Drivers", name), &s);
  if (e) return NotFound(e, ERROR_UNKNOWN_PRINTER_DRIVER);
  *out = DriverFrom(s.values, name);
  return ERROR_SUCCESS;
}

// FindDriver serves as the reader for each subkey, so a listed driver has the same contents as one
// looked up by name.
DWORD ListDrivers(std::vector<Driver>* out) {
  out->clear();
  return ListRecords(u"Drivers", ERROR_UNKNOWN_PRINTER_DRIVER, FindDriver, out);
}

DWORD StoreDriver(const Driver& d) {
  if (!ValidKeyName(d.name)) return ERROR_INVALID_PARAMETER;
  if (DWORD e = Seed()) return e;
  return DWORD(reg::EditKey(HKEY_LOCAL_MACHINE, Path(u"Drivers", d.name), true, [&](std::vector<Value>& v) {
    // Replaces the whole record, so values left from an earlier driver of that name don't survive.
    v.clear();
    PutText(v, u"Name", d.name);
    PutDword(v, u"Version", d.version);
    PutText(v, u"Environment", d.environment);
    PutText(v, u"Driver", d.driverPath);
    PutText(v, u"Data File", d.dataFile);
    PutText(v, u"Configuration File", d.configFile);
    PutText(v, u"Help File", d.helpFile);
    // Raw mode adds no terminator, so the text must already hold the NULs between and after the
    // names.
    Put(v, u"Dependent Files", REG_MULTI_SZ, StringBytes(d.dependentFiles, true));
    PutText(v, u"Monitor", d.monitor);
    PutText(v, u"Datatype", d.datatype);
    return true;
  }));
}

DWORD RemoveDriver(std::u16string_view name) {
  if (DWORD e = Seed()) return e;
  return DWORD(reg::DeleteTree(HKEY_LOCAL_MACHINE, Path(u"Drivers", name)));
}

// ---- ports ----------------------------------------------------------------

DWORD ListPorts(std::vector<Port>* out) {
  Snapshot s;
  LONG e = reg::ReadKey(HKEY_LOCAL_MACHINE, Path(u"Ports"), &s);
  if (e == ERROR_FILE_NOT_FOUND) {
    *out = BuiltInPorts();
    return ERROR_SUCCESS;
  }
  if (e) return DWORD(e);
  out->clear();
  // Each value is one port: its name is the port's name and its text the monitor that serves it.
  for (auto& v : s.values) out->push_back(Port{v.name, Text(s.values, v.name)});
  return ERROR_SUCCESS;
}

// Storing a port under a name that exists, in whatever case, changes its monitor and adds no
// second entry.
DWORD StorePort(const Port& p) {
  if (DWORD e = Seed()) return e;
  return DWORD(reg::EditKey(HKEY_LOCAL_MACHINE, Path(u"Ports"), true, [&](std::vector<Value>& v) {
    PutText(v, p.name, p.monitor);
    return true;
  }));
}

DWORD RemovePort(std::u16string_view name) {
  // Seeding first makes the built-in ports removable, as they may have existed in memory alone
  // until now.
  if (DWORD e = Seed()) return e;
  bool found = false;
  LONG e = reg::EditKey(HKEY_LOCAL_MACHINE, Path(u"Ports"), false, [&](std::vector<Value>& v) {
    auto it = std::find_if(v.begin(), v.end(), [&](const Value& x) { return EqualNoCase(x.name, name); });
    if (it == v.end()) return false;
    v.erase(it);
    found = true;
    return true;
  });
  if (e) return NotFound(e, ERROR_UNKNOWN_PORT);
  // The edit also succeeds when the port isn't in the list, so the flag tells the two cases apart.
  return found ? DWORD(ERROR_SUCCESS) : DWORD(ERROR_UNKNOWN_PORT);
}

// ---- monitors -------------------------------------------------------------

DWORD FindMonitor(std::u16string_view name, Monitor* out) {
  bool pristine = false;
  if (DWORD e = IsPristine(&pristine)) return e;
  // Before seeding, the built-in monitor needs no key of its own. The record made here equals the
  // one read after seeding: Seed stores just an empty Driver, so the name falls back to the key
  // name and the other two texts are empty.
  if (pristine && EqualNoCase(name, kLocalMonitor)) {
    *out = Monitor{std::u16string(kLocalMonitor), {}, {}};
    return ERROR_SUCCESS;
  }
  if (!ValidKeyName(name)) return ERROR_UNKNOWN_PRINT_MONITOR;
  Snapshot s;
  LONG e = reg::ReadKey(HKEY_LOCAL_MACHINE, Path(u"Monitors", name), &s);
  if (e) return NotFound(e, ERROR_UNKNOWN_PRINT_MONITOR);
  out->name = Text(s.values, u"Name");
  if (out->name.empty()) out->name = std::u16string(name);
  out->environment = Text(s.values, u"Environment");
  out->dll = Text(s.values, u"Driver");
  return ERROR_SUCCESS;
}

DWORD ListMonitors(std::vector<Monitor>* out) {
  out->clear();
  bool pristine = false;
  if (DWORD e = IsPristine(&pristine)) return e;
  // As long as the Ports key is missing, the built-in monitor is supplied from memory.
  if (pristine) out->push_back(Monitor{std::u16string(kLocalMonitor), {}, {}});
  return ListRecords(u"Monitors", ERROR_UNKNOWN_PRINT_MONITOR, FindMonitor, out);
}

// The old values aren't cleared as in StoreDriver, but the three written here are the ones
// FindMonitor reads, so no field of an earlier record shows through.
DWORD StoreMonitor(const Monitor& m) {
  if (!ValidKeyName(m.name)) return ERROR_INVALID_PARAMETER;
  if (DWORD e = Seed()) return e;
  return DWORD(reg::EditKey(HKEY_LOCAL_MACHINE, Path(u"Monitors", m.name), true, [&](std::vector<Value>& v) {
    PutText(v, u"Name", m.name);
    PutText(v, u"Environment", m.environment);
    PutText(v, u"Driver", m.dll);
    return true;
  }));
}

DWORD RemoveMonitor(std::u16string_view name) {
  // Seeding gives the built-in monitor a key that can be deleted and ends its supply from memory;
  // otherwise it would still be found after its removal.
  if (DWORD e = Seed()) return e;
  return DWORD(reg::DeleteTree(HKEY_LOCAL_MACHINE, Path(u"Monitors", name)));
}

// ---- the write lock -------------------------------------------------------

WriteLock::WriteLock() : NamedLock(u"Global\\BrevantSpoolerDatabase") {}

}  // namespace plat::spool

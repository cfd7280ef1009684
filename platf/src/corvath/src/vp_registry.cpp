// The process's table of virtual printers.
#include "vp_registry.h"

#include <memory>

#include <csmutex.h>
#include <csstring.h>
#include <pqxerror.h>

#include "virtual_printer.h"

namespace {

// One registered printer with the state that other callers share about it. Deleting an entry frees
// its key but not the printer, which VPDestroy deletes separately.
struct VPRegistryEntry {
  long creatorValue = 0;
  VirtualPrinter* printer = nullptr;
  std::unique_ptr<WCHAR[]> key;
  int32_t portBusy = 0;
  int32_t cancelState[2] = {0, 0};
  int32_t alignState = 0;
  // Device contexts bound to the printer; the last release deletes it.
  int32_t bindings = 0;
};

struct VPRegistry {
  // The slot after the tenth stays null and ends every search.
  VPRegistryEntry* slots[kVPRegistrySlots + 1] = {};
  CSMutex lock{u"ppi"};

  ~VPRegistry() {
    // The printers themselves belong to whoever still holds them.
    for (VPRegistryEntry*& e : slots) {
      delete e;
      e = nullptr;
    }
  }
};

// Built on first use, so that its lock is created in the machine the
// process runs in by then.
VPRegistry& Table() {
  static VPRegistry table;
  return table;
}

// Holds the table's lock for a scope. The scopes nest: VPGetPointer holds it while Lookup,
// VPCreate and Register take it again, so the lock must let the thread that owns it take it more
// than once.
class RegistryLock {
 public:
  RegistryLock() { Table().lock.Aquire(); }
  ~RegistryLock() { Table().lock.Release(); }
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;
};

// The port with its colon turned into (or followed by) '|', then the
// printer, upper-cased; null when either name is missing.
std::unique_ptr<WCHAR[]> MakeKey(const WCHAR* port, const WCHAR* printer) {
  if (!port || !printer) return nullptr;
  const int portLength = CSiStrlen(port);
  const int printerLength = CSiStrlen(printer);
  // The two extra places are for an added '|' and the terminator.
  std::unique_ptr<WCHAR[]> key(new (std::nothrow) WCHAR[size_t(portLength + printerLength) + 2]);
  if (!key) return nullptr;
  int n = portLength;
  for (int i = 0; i < portLength; ++i) key[i] = port[i];
  // "lpt1:" with "Office" becomes "LPT1|OFFICE", and "usb" with "Office" becomes "USB|OFFICE".
  // With or without its colon, a port gives the same key.
  if (n > 0 && key[n - 1] == u':')
    key[n - 1] = u'|';
  else
    key[n++] = u'|';
  for (int i = 0; i < printerLength; ++i) key[n++] = printer[i];
  key[n] = 0;
  for (int i = 0; i < n; ++i) key[i] = CSiToupper(key[i]);
  return key;
}

// The entry returned is protected only while the lock is held, and the lock taken here ends with
// this call. Callers must therefore hold their own RegistryLock for as long as they use it.
VPRegistryEntry* Lookup(const WCHAR* port, const WCHAR* printer) {
  RegistryLock lock;
  auto key = MakeKey(port, printer);
  if (!key) return nullptr;
  for (int i = 0; i < kVPRegistrySlots; ++i)
    if (Table().slots[i] && CSiStrcmp(Table().slots[i]->key.get(), key.get()) == 0) return Table().slots[i];
  return nullptr;
}

// Does not look for an equal key already in the table; VPGetPointer creates a printer only after
// Lookup has found none.
LONG Register(const WCHAR* port, const WCHAR* printer, VirtualPrinter* vp, long creatorValue) {
  RegistryLock lock;
  auto key = MakeKey(port, printer);
  if (!key) return -3;
  int slot = 0;
  while (Table().slots[slot]) ++slot;
  // The search stopped at the null slot that ends the table, so no real slot is free.
  if (slot == kVPRegistrySlots) return kVPTableFull;
  auto* entry = new (std::nothrow) VPRegistryEntry;
  if (!entry) return -3;
  entry->creatorValue = creatorValue;
  entry->printer = vp;
  entry->key = std::move(key);
  // The entry starts with no bindings; VPGetPointer adds one for each successful call.
  Table().slots[slot] = entry;
  return 0;
}

}  // namespace

LONG VPCreate(WCHAR* port, WCHAR* identityPort, WCHAR* shortPrinterName, WCHAR* fullPrinterName,
              VirtualPrinter** out, long creatorValue) {
  RegistryLock lock;
  long err = 0;
  *out = nullptr;
  auto* vp = new (std::nothrow) VirtualPrinter(port, identityPort, shortPrinterName, fullPrinterName, &err);
  if (!vp) err = -3;
  // Registers the printer only if its constructor succeeded. A failure of either step deletes the
  // printer below, so the caller never receives one that is not in the table.
  if (err >= 0) err = Register(port, shortPrinterName, vp, creatorValue);
  if (err < 0) {
    delete vp;
    PqxLogInternalError(err, u"vp", 1960);
    PqxHandleError(err, identityPort, -1);
    return err;
  }
  *out = vp;
  return 0;
}

// Finds the printer or creates it, then adds a binding that the caller must give back with
// VPDestroy. The lock spans the search and the creation, so two callers cannot both create the
// same printer.
LONG VPGetPointer(WCHAR* port, WCHAR* identityPort, WCHAR* shortPrinterName, WCHAR* fullPrinterName,
                  VirtualPrinter** out, long* creatorValue) {
  RegistryLock lock;
  VPRegistryEntry* entry = Lookup(port, shortPrinterName);
  if (!entry) {
    *creatorValue = 0;
    VirtualPrinter* created = nullptr;
    // The result is not needed: the second lookup shows whether creation worked, and VPCreate has
    // already logged and handled a failure. The caller sees kVPNotFound.
    VPCreate(port, identityPort, shortPrinterName, fullPrinterName, &created, 0);
    entry = Lookup(port, shortPrinterName);
  }
  *out = entry ? entry->printer : nullptr;
  *creatorValue = entry ? entry->creatorValue : 0;
  if (!entry) return kVPNotFound;
  ++entry->bindings;
  return 0;
}

// Adds no binding, so the pointer stays valid only while someone else's binding keeps the printer.
LONG VPFindPointer(WCHAR* port, WCHAR* shortPrinterName, VirtualPrinter** out) {
  RegistryLock lock;
  VPRegistryEntry* entry = Lookup(port, shortPrinterName);
  *out = entry ? entry->printer : nullptr;
  return entry ? 0 : kVPNotFound;
}

LONG VPDestroy(VirtualPrinter* printer) {
  RegistryLock lock;
  for (int i = 0; i < kVPRegistrySlots; ++i) {
    VPRegistryEntry* entry = Table().slots[i];
    if (!entry || entry->printer != printer) continue;
    // With two bindings the first call only counts down and the second deletes. A printer that
    // came straight from VPCreate has none, so the first call deletes it.
    if (--entry->bindings > 0) return 0;
    // The slot is emptied before anything is freed, so a lookup made while the printer is being
    // destroyed cannot find it.
    Table().slots[i] = nullptr;
    delete entry;
    delete printer;
    return 0;
  }
  // Also the result when the printer is not in the table.
  return kVPTableFull;
}

LONG IsVPPortBusy(WCHAR* port) {
  RegistryLock lock;
  if (!port) return kVPNotFound;
  // An empty printer name gives a key of just the port and '|'. The '|' ends the port part, so
  // "LPT1|" does not match a printer on LPT10.
  auto prefix = MakeKey(port, u"");
  if (!prefix) return kVPPortNotBusy;
  const int n = CSiStrlen(prefix.get());
  for (int i = 0; i < kVPRegistrySlots; ++i) {
    VPRegistryEntry* entry = Table().slots[i];
    if (entry && CSiStrncmp(entry->key.get(), prefix.get(), n) == 0)
      return entry->portBusy ? kVPPortBusy : kVPPortNotBusy;
  }
  return kVPPortNotBusy;
}

// An unknown printer is ignored and still reported as success; VPSetAlignState does the same.
LONG SetPortBusyStatus(WCHAR* port, WCHAR* shortPrinterName, int busy) {
  RegistryLock lock;
  if (VPRegistryEntry* entry = Lookup(port, shortPrinterName)) entry->portBusy = busy;
  return 0;
}

LONG SetVPPortBusy(WCHAR* port, WCHAR* shortPrinterName) { return SetPortBusyStatus(port, shortPrinterName, 1); }

LONG SetVPPortNotBusy(WCHAR* port, WCHAR* shortPrinterName) { return SetPortBusyStatus(port, shortPrinterName, 0); }

LONG PqxSetCancelState(WCHAR* port, WCHAR* shortPrinterName, int which, long value) {
  RegistryLock lock;
  VPRegistryEntry* entry = Lookup(port, shortPrinterName);
  if (!entry) return -4;
  // Two values are kept for each printer; any non-zero `which` selects the second.
  entry->cancelState[which ? 1 : 0] = int32_t(value);
  return 0;
}

LONG PqxGetCancelState(WCHAR* port, WCHAR* shortPrinterName, int which, long* out) {
  RegistryLock lock;
  *out = 0;
  VPRegistryEntry* entry = Lookup(port, shortPrinterName);
  if (!entry) return -4;
  *out = entry->cancelState[which ? 1 : 0];
  return 0;
}

LONG VPSetAlignState(WCHAR* port, WCHAR* shortPrinterName, long state) {
  RegistryLock lock;
  if (VPRegistryEntry* entry = Lookup(port, shortPrinterName)) entry->alignState = int32_t(state);
  return 0;
}

// For an unknown printer `*out` keeps its old value and the result is still 0, so the caller
// should set a default first. PqxGetCancelState instead clears its output and returns -4.
LONG VPGetAlignState(WCHAR* port, WCHAR* shortPrinterName, long* out) {
  RegistryLock lock;
  if (VPRegistryEntry* entry = Lookup(port, shortPrinterName)) *out = entry->alignState;
  return 0;
}

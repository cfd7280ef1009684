// The per-printer CIS functions over the process-wide settings store.
#include "settings_access.h"

#include <mutex>
#include <new>
#include <string>

#include <crossinstancestore.h>

#include "vp_results.h"

namespace {

// Two spooler threads may share the store: selecting a section and acting
// on it happen under one lock, as do the store's creation and count.
std::mutex& StoreLock() {
  // A function-local static is built on first use, so the lock is ready even for a caller that
  // runs during static initialisation.
  static std::mutex lock;
  return lock;
}

// One store serves all CISGetPtr callers. The pointer and count change only under StoreLock, and
// the pointer is null whenever the count is 0.
CrossInstanceStore* g_store = nullptr;
USHORT g_storeCount = 0;

// A store code not listed here is reported as kSettingsCut, so that result does not prove the data
// was truncated.
LONG MapResult(LONG r) {
  switch (r) {
    case CISErrOK: return 0;
    case CISErrNoMemory: return kVPNoMemory;
    case CISErrDeleteSection: return kSettingsSectionDeleted;
    case CISErrCut: return kSettingsCut;
    case CISErrNotFound: return kSettingsNotFound;
    case CISErrBadPointer: return kVPBadArgument;
    default: return kSettingsCut;
  }
}

// Port "LPT1:" with printer "\\srv\ps" gives "LPT1,,,srv,ps": one trailing colon goes, a comma
// joins the parts, and each backslash becomes a comma. A printer that is null, empty or a single
// space leaves the port alone. Changing this rule would make existing sections unreachable.
std::u16string SectionOf(const WCHAR* port, const WCHAR* printer) {
  std::u16string name(port);
  if (!name.empty() && name.back() == u':') name.pop_back();
  if (printer && printer[0] && !(printer[0] == u' ' && printer[1] == 0)) {
    name += u',';
    name += printer;
  }
  for (char16_t& c : name)
    if (c == u'\\') c = u',';
  return name;
}

// Strips leading zeros from the prefix only, so "003" and "x" give "3x". A prefix of all zeros
// keeps its last one: "000" gives "0". A null name adds nothing.
std::u16string KeyOf(const WCHAR* prefix, const WCHAR* name) {
  std::u16string key(prefix);
  size_t zeros = key.find_first_not_of(u'0');
  if (zeros == std::u16string::npos) zeros = key.empty() ? 0 : key.size() - 1;
  key.erase(0, zeros);
  if (name) key += name;
  return key;
}

// Checks the pointers, selects the printer's section and runs the store
// operation on the key, under the store lock.
template <typename Op>
LONG WithKey(CrossInstanceStore* store, const WCHAR* port, const WCHAR* printer, const WCHAR* prefix,
             const WCHAR* name, Op op) {
  // printer and name may be null, since SectionOf and KeyOf handle that; port and prefix may not.
  if (!store || !port || !prefix) return -4;
  std::u16string section, key;
  // Both strings are built before the lock is taken, so running out of memory returns -3 without
  // touching the store's selected section.
  try {
    section = SectionOf(port, printer);
    key = KeyOf(prefix, name);
  } catch (const std::bad_alloc&) {
    return -3;
  }
  // Held until op returns. The mutex is not recursive, so op must not call another function here
  // that takes it.
  std::lock_guard<std::mutex> hold(StoreLock());
  store->SelectSection(section.c_str());
  return MapResult(op(key.c_str()));
}

}  // namespace

LONG CISStoreString(CrossInstanceStore* store, WCHAR* port, WCHAR* printer, WCHAR* prefix, WCHAR* name,
                    WCHAR* value) {
  return WithKey(store, port, printer, prefix, name, [&](const WCHAR* key) { return store->StoreStr(key, value); });
}

LONG CISRetrieveString(CrossInstanceStore* store, WCHAR* port, WCHAR* printer, WCHAR* prefix, WCHAR* name,
                       WCHAR* buffer, USHORT size) {
  return WithKey(store, port, printer, prefix, name,
                 [&](const WCHAR* key) { return store->RetrieveStr(key, buffer, size); });
}

LONG CISRetrieveOrStoreString(CrossInstanceStore* store, WCHAR* port, WCHAR* printer, WCHAR* prefix, WCHAR* name,
                              WCHAR* defaultValue, WCHAR* buffer, USHORT size) {
  return WithKey(store, port, printer, prefix, name,
                 [&](const WCHAR* key) { return store->RetrieveOrStoreStr(key, buffer, size, defaultValue); });
}

LONG CISRetrieveSizeString(CrossInstanceStore* store, WCHAR* port, WCHAR* printer, WCHAR* prefix, WCHAR* name,
                           USHORT* size) {
  // WithKey knows nothing of the output pointer, so it is checked before the store is touched.
  if (!size) return -4;
  return WithKey(store, port, printer, prefix, name, [&](const WCHAR* key) {
    *size = store->RetrieveSizeStr(key);
    // The size call yields no error code, so success here means only that the size was written,
    // whatever its value.
    return CISErrOK;
  });
}

LONG CISDeleteString(CrossInstanceStore* store, WCHAR* port, WCHAR* printer, WCHAR* prefix, WCHAR* name) {
  return WithKey(store, port, printer, prefix, name, [&](const WCHAR* key) { return store->Delete(key); });
}

LONG CISFindStringEnum(CrossInstanceStore* store, WCHAR* port, WCHAR* printer, WCHAR* prefix, WCHAR* name,
                       USHORT n, WCHAR* buffer, USHORT size) {
  return WithKey(store, port, printer, prefix, name,
                 [&](const WCHAR* key) { return store->FindStringEnum(key, n, buffer, size); });
}

LONG CISStoreBytes(CrossInstanceStore* store, WCHAR* port, WCHAR* printer, WCHAR* prefix, WCHAR* name,
                   const void* data, USHORT length) {
  return WithKey(store, port, printer, prefix, name,
                 [&](const WCHAR* key) { return store->StoreGenericBytes(key, data, length); });
}

LONG CISRetrieveBytes(CrossInstanceStore* store, WCHAR* port, WCHAR* printer, WCHAR* prefix, WCHAR* name,
                      void* buffer, USHORT* length) {
  if (!length) return -4;
  // *length is the buffer's capacity on entry; it is passed by value, and the same variable is
  // handed over for the result.
  return WithKey(store, port, printer, prefix, name,
                 [&](const WCHAR* key) { return store->RetrieveGenericBytes(key, buffer, *length, length, nullptr); });
}

LONG CISRetrieveOrStoreBytes(CrossInstanceStore* store, WCHAR* port, WCHAR* printer, WCHAR* prefix, WCHAR* name,
                             const void* defaultData, USHORT defaultLength, void* buffer, USHORT* length) {
  if (!length) return -4;
  return WithKey(store, port, printer, prefix, name, [&](const WCHAR* key) {
    return store->RetrieveOrStoreBytesObsolete(key, buffer, *length, length, defaultData, defaultLength);
  });
}

LONG CISRetrieveSizeBytes(CrossInstanceStore* store, WCHAR* port, WCHAR* printer, WCHAR* prefix, WCHAR* name,
                          USHORT* size) {
  if (!size) return -4;
  return WithKey(store, port, printer, prefix, name, [&](const WCHAR* key) {
    *size = store->RetrieveSizeBytes(key);
    return CISErrOK;
  });
}

LONG CISDeleteBytes(CrossInstanceStore* store, WCHAR* port, WCHAR* printer, WCHAR* prefix, WCHAR* name) {
  return WithKey(store, port, printer, prefix, name, [&](const WCHAR* key) { return store->Delete(key); });
}

LONG CISDeletePort(CrossInstanceStore* store, WCHAR* port, WCHAR* printer) {
  // The "0" only satisfies WithKey's need for a prefix; the operation ignores the key and passes
  // the raw port and printer.
  return WithKey(store, port, printer, u"0", nullptr,
                 [&](const WCHAR*) { return store->DeleteSection(port, printer); });
}

LONG CISSwitchPorts(CrossInstanceStore* store, WCHAR* fromPort, WCHAR* toPort, WCHAR* printer) {
  // WithKey checks fromPort as its port argument, but never sees toPort.
  if (!toPort) return -4;
  return WithKey(store, fromPort, printer, u"0", nullptr,
                 [&](const WCHAR*) { return store->MoveSection(fromPort, toPort, printer); });
}

// Each successful call adds one to the count and must be matched by one CISFreePtr. On failure
// *out is left unwritten.
LONG CISGetPtr(CrossInstanceStore** out) {
  if (!out) return -4;
  std::lock_guard<std::mutex> hold(StoreLock());
  if (!g_store) {
    CISErr e = CISErrOK;
    g_store = new (std::nothrow) CrossInstanceStore(&e, u"Common", CISTypeStatmon, u"");
    if (!g_store) {
      g_storeCount = 0;
      return -3;
    }
    // The constructor reports failure through e, so the object exists but is unusable. Deleting it
    // and clearing the pointer lets the next call try again.
    if (e != CISErrOK) {
      delete g_store;
      g_store = nullptr;
      g_storeCount = 0;
      return MapResult(e);
    }
  }
  *out = g_store;
  ++g_storeCount;
  return 0;
}

LONG CISFreePtr(CrossInstanceStore* store) {
  if (!store) return -4;
  std::lock_guard<std::mutex> hold(StoreLock());
  // A surplus call is refused here, before the decrement could wrap the unsigned count.
  if (g_storeCount == 0) return -4;
  // After two gets, the first free leaves 1 and the second deletes. The argument itself is
  // deleted, so it must be the pointer CISGetPtr gave out.
  if (--g_storeCount == 0) {
    delete store;
    g_store = nullptr;
  }
  return 0;
}

// The registry calls: open keys, paths below them, and the checks of rights.
#include <algorithm>
#include <cstring>

#include <nt/registry.h>
#include <plat/handles.h>
#include <plat/root.h>
#include <plat/text.h>

#include "hive.h"
#include "registry_internal.h"
#include "security_model.h"

namespace plat::reg {
namespace {

// What an open key handle refers to. Id 0 is the HKEY_USERS root, which
// lists the user hives and holds nothing itself.
struct OpenKey {
  HiveName hive;
  // An id rather than a pointer, so each call looks the key up again and a key deleted since it
  // was opened shows up as ERROR_KEY_DELETED.
  uint64_t id = kRootId;
  // Rights fixed when the handle was opened. Later calls test this mask and do not read the key's
  // access list again.
  uint32_t access = 0;
  bool predefined = false;  // rights come from the root's access list
};

// The table is a function-local static, so it is built on the first call and shared by every
// caller after that.
HandleTable<OpenKey>& Table() {
  static HandleTable<OpenKey> table(0x00C00004, 4, 0x00FFFFFC);
  return table;
}

// Fills out with a copy of what the handle refers to, so callers go on working with it after the
// table lookup. The four predefined roots are built on the spot and have no table entry.
LONG Resolve(HKEY h, OpenKey* out) {
  if (h == HKEY_LOCAL_MACHINE) {
    *out = {MachineHive(), kRootId, 0, true};
  } else if (h == HKEY_CLASSES_ROOT) {
    *out = {ClassesHive(), kRootId, 0, true};
  } else if (h == HKEY_CURRENT_USER) {
    *out = {UserHive(ToUtf16(machine::CurrentUser())), kRootId, 0, true};
  } else if (h == HKEY_USERS) {
    *out = {{}, 0, KEY_READ, false};
  } else {
    uintptr_t v = reinterpret_cast<uintptr_t>(h);
    // The table is indexed by 32-bit values. Without the upper bound, the cast below would drop
    // the high bits and a wide handle could match some other entry.
    if (v == 0 || v > 0xFFFFFFFFu) return ERROR_INVALID_HANDLE;
    auto k = Table().Get(uint32_t(v));
    if (!k) return ERROR_INVALID_HANDLE;
    *out = *k;
  }
  return ERROR_SUCCESS;
}

// A path below an open key: the hive, the key it starts at, the names.
struct Target {
  HiveName hive;
  uint64_t start = kRootId;
  // Empty names mean the start key itself.
  std::vector<std::u16string> names;
  // Set when the path ends on the HKEY_USERS root. hive is not filled in then, so callers must
  // test this before they use it.
  bool usersRoot = false;
};

// Cuts a path into key names. One trailing backslash is dropped, so "A\B\" gives A and B, while
// "\A" or "A\\B" has an empty name and fails with ERROR_BAD_PATHNAME. An empty path, or a lone
// backslash, succeeds with no names.
LONG SplitPath(std::u16string_view path, std::vector<std::u16string>* names) {
  names->clear();
  if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
  if (path.empty()) return ERROR_SUCCESS;
  size_t i = 0;
  for (;;) {
    size_t j = path.find(u'\\', i);
    std::u16string_view n = path.substr(i, j == std::u16string_view::npos ? std::u16string_view::npos : j - i);
    if (n.empty()) return ERROR_BAD_PATHNAME;
    if (n.size() > REG_MAX_KEY_NAME) return ERROR_INVALID_PARAMETER;
    names->emplace_back(n);
    if (j == std::u16string_view::npos) return ERROR_SUCCESS;
    i = j + 1;
  }
}

// Works out which hive a path lands in and what is left to walk there. It does not check that the
// keys on the path exist; that happens later, inside the hive callback.
LONG Locate(const OpenKey& base, std::u16string_view path, Target* t) {
  LONG e = SplitPath(path, &t->names);
  if (e) return e;
  if (base.id != 0) {
    t->hive = base.hive;
    t->start = base.id;
    return ERROR_SUCCESS;
  }
  if (t->names.empty()) {
    t->usersRoot = true;
    return ERROR_SUCCESS;
  }
  // Below HKEY_USERS the first name picks the hive and is taken off the list. "bob\Software"
  // becomes bob's hive, its root key, and the single name Software.
  std::u16string user = t->names.front();
  t->names.erase(t->names.begin());
  t->hive = UserHive(user);
  t->start = kRootId;
  // The current user is let through even without a hive, which matches UsersList, where that user
  // is listed in any case. Any other unknown user is not found.
  if (!HiveExists(t->hive) && !EqualNoCase(user, ToUtf16(machine::CurrentUser()))) return ERROR_FILE_NOT_FOUND;
  return ERROR_SUCCESS;
}

// A predefined root has no stored rights, so they are computed from the root key's list for the
// current caller at each use. Other handles carry the rights they were opened with.
uint32_t HandleRights(const OpenKey& k, const Key& key, const sec::Caller& c) {
  return k.predefined ? sec::Granted(key.security, c) : k.access;
}

// Runs fn on the key behind an open handle once the handle's rights cover
// `need`. Handles on the HKEY_USERS root get ERROR_ACCESS_DENIED.
LONG ReadOpenKey(HKEY h, uint32_t need, const std::function<LONG(const Hive&, const Key&)>& fn) {
  OpenKey k;
  LONG e = Resolve(h, &k);
  if (e) return e;
  if (k.id == 0) return ERROR_ACCESS_DENIED;
  sec::Caller c = sec::CurrentCaller();
  // The id lookup, the rights check and fn all run inside one ReadHive callback, so fn works on
  // the same key that was checked.
  return ReadHive(k.hive, [&](const Hive& hive) -> LONG {
    Key* key = hive.Find(k.id);
    if (!key) return ERROR_KEY_DELETED;
    // Any needed bit missing from the handle's rights refuses the call: with need = 3 and rights =
    // 1, bit 2 is left over and access is denied.
    if (need & ~HandleRights(k, *key, c)) return ERROR_ACCESS_DENIED;
    return fn(hive, *key);
  });
}

// The writing twin of ReadOpenKey, with the same order of checks. fn has to set its bool itself
// once it has altered the hive; nothing here does it on its behalf.
LONG WriteOpenKey(HKEY h, uint32_t need, const std::function<LONG(Hive&, Key&, bool&)>& fn) {
  OpenKey k;
  LONG e = Resolve(h, &k);
  if (e) return e;
  if (k.id == 0) return ERROR_ACCESS_DENIED;
  sec::Caller c = sec::CurrentCaller();
  return WriteHive(k.hive, [&](Hive& hive, bool& changed) -> LONG {
    Key* key = hive.Find(k.id);
    if (!key) return ERROR_KEY_DELETED;
    if (need & ~HandleRights(k, *key, c)) return ERROR_ACCESS_DENIED;
    return fn(hive, *key, changed);
  });
}

// The key at the names below start, or null.
Key* Walk(const Hive& hive, uint64_t start, const std::vector<std::u16string>& names, LONG* error) {
  // The two failures are kept apart: a start key that is gone gives ERROR_KEY_DELETED, a missing
  // name below it ERROR_FILE_NOT_FOUND. DeleteTree relies on this to treat only the second as
  // already done.
  Key* k = hive.Find(start);
  if (!k) {
    *error = ERROR_KEY_DELETED;
    return nullptr;
  }
  for (auto& n : names) {
    k = k->Child(n);
    if (!k) {
      *error = ERROR_FILE_NOT_FOUND;
      return nullptr;
    }
  }
  return k;
}

// Returns null when the table hands out no value; callers turn that into
// ERROR_NO_SYSTEM_RESOURCES.
HKEY AddKey(OpenKey k) {
  uint32_t v = Table().Add(std::make_shared<OpenKey>(std::move(k)));
  return v ? HandleFrom32<HKEY>(v) : nullptr;
}

// This root has no key and so no stored access list; the rule is fixed here as read rights at
// most. MAXIMUM_ALLOWED is accepted and simply yields KEY_READ.
LONG OpenUsersRoot(uint32_t access, PHKEY result) {
  uint32_t want = sec::MapKeyAccess(access);
  // Any mapped right outside KEY_READ is refused, so a request that includes KEY_SET_VALUE fails.
  // A smaller request still gets a handle with the whole of KEY_READ.
  if (!(access & MAXIMUM_ALLOWED) && (want & ~uint32_t(KEY_READ))) return ERROR_ACCESS_DENIED;
  HKEY h = AddKey({{}, 0, KEY_READ, false});
  if (!h) return ERROR_NO_SYSTEM_RESOURCES;
  *result = h;
  return ERROR_SUCCESS;
}

// The names shown below HKEY_USERS. The current user is added if no hive is listed for it, with
// case ignored so that it does not appear twice.
std::vector<std::u16string> UsersList() {
  std::vector<std::u16string> users = UserHives();
  std::u16string me = ToUtf16(machine::CurrentUser());
  bool found = false;
  for (auto& u : users) found |= EqualNoCase(u, me);
  if (!found) users.push_back(me);
  // The list is rebuilt on each call, and RegEnumKeyExW picks from it by index. Sorting keeps an
  // index on the same user between calls as long as the set of users stays the same.
  std::sort(users.begin(), users.end(), [](auto& a, auto& b) { return CompareNoCase(a, b) < 0; });
  return users;
}

std::u16string WideName(LPCWSTR name) { return name ? std::u16string(WideView(name)) : std::u16string(); }

// Sizes count characters. On entry size must leave room for the terminator, on return it leaves it
// out: "abc" needs at least 4 and reports 3. When the name does not fit, buffer and size stay
// untouched.
LONG CopyName(std::u16string_view name, LPWSTR buffer, LPDWORD size) {
  if (!buffer || !size) return ERROR_INVALID_PARAMETER;
  if (name.size() + 1 > *size) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.data(), name.size() * sizeof(WCHAR));
  buffer[name.size()] = 0;
  *size = DWORD(name.size());
  return ERROR_SUCCESS;
}

// Sizes count bytes. With neither buffer nor size the call succeeds, which lets a caller ask for
// the type alone.
LONG CopyData(const std::vector<uint8_t>& data, LPBYTE buffer, LPDWORD size) {
  if (!size) return buffer ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  DWORD room = *size;
  *size = DWORD(data.size());
  // The size is already stored at this point, so a null buffer works as a size query and
  // ERROR_MORE_DATA also tells the caller how much room is needed.
  if (!buffer) return ERROR_SUCCESS;
  if (room < data.size()) return ERROR_MORE_DATA;
  if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
  return ERROR_SUCCESS;
}

// Copies the type and bytes out while the hive callback runs, so callers can convert or measure
// them afterwards without holding on to the key.
LONG QueryValue(HKEY h, std::u16string_view name, uint32_t* type, std::vector<uint8_t>* data) {
  return ReadOpenKey(h, KEY_QUERY_VALUE, [&](const Hive&, const Key& key) -> LONG {
    const Value* v = key.FindValue(name);
    if (!v) return ERROR_FILE_NOT_FOUND;
    *type = v->type;
    *data = v->data;
    return ERROR_SUCCESS;
  });
}

bool IsStringType(uint32_t type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

}  // namespace

// ---------------------------------------------------------------------------
LONG ReadKey(HKEY root, std::u16string_view path, Snapshot* out) {
  OpenKey base;
  LONG e = Resolve(root, &base);
  if (e) return e;
  Target t;
  // Rights on the base handle are not consulted in this function. The access list of the key found
  // at the end of the path decides.
  if ((e = Locate(base, path, &t))) return e;
  if (t.usersRoot) return ERROR_ACCESS_DENIED;
  return ReadHive(t.hive, [&](const Hive& hive) -> LONG {
    LONG err = ERROR_SUCCESS;
    Key* k = Walk(hive, t.start, t.names, &err);
    if (!k) return err;
    // Most keys let everyone read them: then who asks does not matter.
    const uint32_t need = KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS;
    // CheckAccess returns nonzero on refusal, so the current caller is looked up only when the
    // check for any caller has failed. out is not written until one of the two has passed.
    if (sec::CheckAccess(k->security, sec::AnyCaller(), need, nullptr) &&
        (err = sec::CheckAccess(k->security, sec::CurrentCaller(), need, nullptr)))
      return err;
    out->values = k->values;
    out->subkeys.clear();
    for (auto& ch : k->children) out->subkeys.push_back(ch->name);
    return ERROR_SUCCESS;
  });
}

// Lets fn edit the value list of a key, creating the missing part of the path if create is set. fn
// returns false to say that nothing is to be stored.
LONG EditKey(HKEY root, std::u16string_view path, bool create, const std::function<bool(std::vector<Value>&)>& fn) {
  OpenKey base;
  LONG e = Resolve(root, &base);
  if (e) return e;
  Target t;
  if ((e = Locate(base, path, &t))) return e;
  if (t.usersRoot) return ERROR_ACCESS_DENIED;
  sec::Caller c = sec::CurrentCaller();
  return WriteHive(t.hive, [&](Hive& hive, bool& changed) -> LONG {
    Key* k = hive.Find(t.start);
    if (!k) return ERROR_KEY_DELETED;
    size_t i = 0;
    // Stops at the deepest key that exists, with i at the first missing name. For A\B\C where only
    // A exists, k is A and i is 1, so B and C remain to be made.
    for (; i < t.names.size(); ++i) {
      Key* ch = k->Child(t.names[i]);
      if (!ch) break;
      k = ch;
    }
    if (i == t.names.size()) {
      if (sec::CheckAccess(k->security, c, KEY_SET_VALUE, nullptr)) return ERROR_ACCESS_DENIED;
      // fn gets a copy, so whatever it did to the list is dropped when it returns false.
      std::vector<Value> values = k->values;
      if (fn(values)) {
        k->values = std::move(values);
        changed = true;
      }
      return ERROR_SUCCESS;
    }
    if (!create) return ERROR_FILE_NOT_FOUND;
    std::vector<Value> values;
    // fn runs on an empty list before any key is added. If it has nothing to store, the call
    // succeeds and leaves no empty keys behind.
    if (!fn(values)) return ERROR_SUCCESS;
    if (!(sec::Granted(k->security, c) & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    // k moves down to each new key, so every level takes the access list of the one above and the
    // last one receives the values.
    for (; i < t.names.size(); ++i)
      k = hive.AddChild(k, t.names[i], {c.DefaultOwner(), k->security.hasDacl, k->security.dacl});
    k->values = std::move(values);
    changed = true;
    return ERROR_SUCCESS;
  });
}

// Removes a key with all that lies below it. A key or user hive that is not there counts as
// success, so the call can be repeated.
LONG DeleteTree(HKEY root, std::u16string_view path) {
  OpenKey base;
  LONG e = Resolve(root, &base);
  if (e) return e;
  Target t;
  if ((e = Locate(base, path, &t))) return e == ERROR_FILE_NOT_FOUND ? LONG(ERROR_SUCCESS) : e;
  // Without names the target would be the start key itself, which may be a hive's root, so an
  // empty path is refused.
  if (t.usersRoot || t.names.empty()) return ERROR_ACCESS_DENIED;
  sec::Caller c = sec::CurrentCaller();
  return WriteHive(t.hive, [&](Hive& hive, bool& changed) -> LONG {
    LONG err = ERROR_SUCCESS;
    Key* k = Walk(hive, t.start, t.names, &err);
    if (!k) return err == ERROR_FILE_NOT_FOUND ? LONG(ERROR_SUCCESS) : err;
    // Check the whole tree first: a refused key leaves everything in place.
    std::vector<Key*> order;  // parents before children
    order.push_back(k);
    // The list grows while it is walked, so it needs an index: push_back may move the elements and
    // would invalidate iterators.
    for (size_t i = 0; i < order.size(); ++i) {
      if (sec::CheckAccess(order[i]->security, c, DELETE, nullptr)) return ERROR_ACCESS_DENIED;
      for (auto& ch : order[i]->children) order.push_back(ch.get());
    }
    // Going backwards removes children before their parents. For P with children A and B, and C
    // below A, the order is P, A, B, C and removal runs C, B, A, P. Starting at P would leave the
    // later pointers to keys whose parent is gone.
    for (size_t i = order.size(); i-- > 0;) hive.Remove(order[i]);
    changed = true;
    return ERROR_SUCCESS;
  });
}

}  // namespace plat::reg

// ---------------------------------------------------------------------------
using namespace plat;
using namespace plat::reg;

// Opens an existing key in three steps: Locate picks the hive, the callback walks to the key and
// checks access, and a handle is added last. result is null on every failure after the first
// check.
LONG WINAPI RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  OpenKey base;
  LONG e = Resolve(key, &base);
  if (e) return e;
  Target t;
  if ((e = Locate(base, WideView(subKey), &t))) return e;
  if (t.usersRoot) return OpenUsersRoot(access, result);
  sec::Caller c = sec::CurrentCaller();
  OpenKey opened{t.hive, 0, 0, false};
  e = ReadHive(t.hive, [&](const Hive& hive) -> LONG {
    LONG err = ERROR_SUCCESS;
    Key* k = Walk(hive, t.start, t.names, &err);
    if (!k) return err;
    // The granted rights go into the new handle. From here on HandleRights uses them, whatever
    // happens to the key's list later.
    if ((err = sec::CheckAccess(k->security, c, access, &opened.access))) return err;
    opened.id = k->id;
    return ERROR_SUCCESS;
  });
  if (e) return e;
  HKEY h = AddKey(std::move(opened));
  if (!h) return ERROR_NO_SYSTEM_RESOURCES;
  *result = h;
  return ERROR_SUCCESS;
}

LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result) {
  // w has to outlive the call below, which gets a pointer into it. A null name is passed on as
  // null.
  std::u16string w = subKey ? AnsiToWide(subKey) : std::u16string();
  return RegOpenKeyExW(key, subKey ? w.c_str() : nullptr, options, access, result);
}

LONG WINAPI RegOpenKeyW(HKEY key, LPCWSTR subKey, PHKEY result) {
  // MAXIMUM_ALLOWED asks for whatever the key's list grants the caller, since this call has no
  // parameter for rights.
  return RegOpenKeyExW(key, subKey, 0, MAXIMUM_ALLOWED, result);
}

// Opens the key if the whole path exists, otherwise creates each missing level. The given security
// descriptor is parsed up front, so a malformed one fails before anything is touched, and it is
// applied only to a newly created last key.
LONG WINAPI RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access,
                            const SECURITY_ATTRIBUTES* security, PHKEY result, LPDWORD disposition) {
  if (!result || !subKey) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  sec::Parsed given;
  if (security && security->lpSecurityDescriptor) {
    LONG e = sec::ParseDescriptor(security->lpSecurityDescriptor, &given);
    if (e) return e;
  }
  OpenKey base;
  LONG e = Resolve(key, &base);
  if (e) return e;
  Target t;
  // A user without a hive below HKEY_USERS is reported as ERROR_ACCESS_DENIED, because this call
  // creates keys inside hives and not new users.
  if ((e = Locate(base, WideView(subKey), &t))) return e == ERROR_FILE_NOT_FOUND ? LONG(ERROR_ACCESS_DENIED) : e;
  if (t.usersRoot) {
    if ((e = OpenUsersRoot(access, result))) return e;
    if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  }
  sec::Caller c = sec::CurrentCaller();
  OpenKey opened{t.hive, 0, 0, false};
  DWORD how = REG_OPENED_EXISTING_KEY;
  e = WriteHive(t.hive, [&](Hive& hive, bool& changed) -> LONG {
    Key* k = hive.Find(t.start);
    if (!k) return ERROR_KEY_DELETED;
    size_t i = 0;
    for (; i < t.names.size(); ++i) {
      Key* ch = k->Child(t.names[i]);
      if (!ch) break;
      k = ch;
    }
    if (i == t.names.size()) {
      // For a key that already exists this is a plain open: the requested access is checked
      // against its list and the hive stays unchanged.
      LONG err = sec::CheckAccess(k->security, c, access, &opened.access);
      if (err) return err;
      opened.id = k->id;
      return ERROR_SUCCESS;
    }
    // Creating right below the open key takes the handle's right to; deeper
    // down, the right on the last key that exists.
    uint32_t rights = i == 0 ? HandleRights(base, *k, c) : sec::Granted(k->security, c);
    if (!(rights & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    // The owner must be one the caller has, unless the caller holds restore. This is tested before
    // the first AddChild, so a refusal leaves no half-built path.
    if (given.hasOwner && !c.Has(given.owner) && !c.restore) return ERROR_INVALID_OWNER;
    // New keys take their parent's access list; the creator gets the rights
    // it asked for whatever the list says.
    for (; i < t.names.size(); ++i)
      k = hive.AddChild(k, t.names[i], {c.DefaultOwner(), k->security.hasDacl, k->security.dacl});
    // k is now the last key created, so the levels in between keep the inherited list and the
    // default owner.
    if (given.hasOwner) k->security.owner = given.owner;
    if (given.daclPresent) {
      k->security.hasDacl = given.hasDacl;
      k->security.dacl = given.dacl;
    }
    opened.id = k->id;
    opened.access = (access & MAXIMUM_ALLOWED) ? uint32_t(KEY_ALL_ACCESS) : sec::MapKeyAccess(access);
    how = REG_CREATED_NEW_KEY;
    changed = true;
    return ERROR_SUCCESS;
  });
  if (e) return e;
  HKEY h = AddKey(std::move(opened));
  if (!h) return ERROR_NO_SYSTEM_RESOURCES;
  *result = h;
  if (disposition) *disposition = how;
  return ERROR_SUCCESS;
}

LONG WINAPI RegCreateKeyW(HKEY key, LPCWSTR subKey, PHKEY result) {
  // RegCreateKeyExW refuses a null name, so null becomes an empty path, which opens the key itself
  // again under a new handle.
  return RegCreateKeyExW(key, subKey ? subKey : u"", 0, nullptr, 0, MAXIMUM_ALLOWED, nullptr, result, nullptr);
}

LONG WINAPI RegCloseKey(HKEY key) {
  // The predefined roots have no table entry, so closing them does nothing and they stay usable.
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER || key == HKEY_CLASSES_ROOT || key == HKEY_USERS)
    return ERROR_SUCCESS;
  uintptr_t v = reinterpret_cast<uintptr_t>(key);
  if (v == 0 || v > 0xFFFFFFFFu || !Table().Remove(uint32_t(v))) return ERROR_INVALID_HANDLE;
  return ERROR_SUCCESS;
}

LONG WINAPI RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  // Null data is accepted with size 0 and stores an empty value. With any other size there would
  // be nothing to read from.
  if (!data && size) return ERROR_NOACCESS;
  std::u16string n = WideName(name);
  if (n.size() > REG_MAX_VALUE_NAME) return ERROR_INVALID_PARAMETER;
  std::vector<uint8_t> bytes(data, data + (data ? size : 0));
  return WriteOpenKey(key, KEY_SET_VALUE, [&](Hive&, Key& k, bool& changed) -> LONG {
    // An existing value is replaced in place and keeps its position and the spelling of its name.
    // A new one goes to the end, so the indexes RegEnumValueW uses for the others do not shift.
    if (Value* v = k.FindValue(n)) {
      v->type = type;
      v->data = std::move(bytes);
    } else {
      k.values.push_back({std::move(n), type, std::move(bytes)});
    }
    changed = true;
    return ERROR_SUCCESS;
  });
}

// Writes the unnamed value of a key, or of a subkey that is created if needed. The caller's size
// is ignored and the length is taken from the string.
LONG WINAPI RegSetValueW(HKEY key, LPCWSTR subKey, DWORD type, LPCWSTR data, DWORD) {
  if (type != REG_SZ || !data) return ERROR_INVALID_PARAMETER;
  HKEY target = key;
  bool opened = subKey && *subKey;
  if (opened) {
    LONG e = RegCreateKeyExW(key, subKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &target, nullptr);
    if (e) return e;
  }
  size_t n = WideLength(data);
  // The terminator is stored too: "ab" has n = 2 and is written as (2 + 1) * 2 = 6 bytes.
  LONG e =
      RegSetValueExW(target, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(data), DWORD((n + 1) * sizeof(WCHAR)));
  // Only the handle opened here is closed; without a subkey, target is the caller's own handle.
  if (opened) RegCloseKey(target);
  return e;
}

LONG WINAPI RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  uint32_t t = 0;
  std::vector<uint8_t> bytes;
  LONG e = QueryValue(key, WideView(name), &t, &bytes);
  if (e) return e;
  if (type) *type = t;
  return CopyData(bytes, data, size);
}

LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  uint32_t t = 0;
  std::vector<uint8_t> bytes;
  LONG e = QueryValue(key, AnsiToWide(name ? name : ""), &t, &bytes);
  if (e) return e;
  // Text is converted before the size is worked out, so the caller gets the size of the ANSI bytes
  // and not of the stored UTF-16. Other types are passed on unchanged.
  if (IsStringType(t)) {
    std::u16string w(bytes.size() / 2, u'\0');
    // Units are stored low byte first: 0x41, 0x00 becomes 0x0041. Dividing the size by two drops
    // an odd last byte, so 5 bytes give 2 units.
    for (size_t i = 0; i < w.size(); ++i) w[i] = char16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    std::string a = WideToAnsi(w);
    bytes.assign(a.begin(), a.end());
  }
  if (type) *type = t;
  return CopyData(bytes, data, size);
}

LONG WINAPI RegDeleteValueW(HKEY key, LPCWSTR name) {
  std::u16string n = WideName(name);
  return WriteOpenKey(key, KEY_SET_VALUE, [&](Hive&, Key& k, bool& changed) -> LONG {
    // Names match without regard to case. Erasing moves later values down by one, so a caller that
    // deletes while enumerating has to allow for the shifted indexes.
    auto it = std::find_if(k.values.begin(), k.values.end(), [&](const Value& v) { return EqualNoCase(v.name, n); });
    if (it == k.values.end()) return ERROR_FILE_NOT_FOUND;
    k.values.erase(it);
    changed = true;
    return ERROR_SUCCESS;
  });
}

LONG WINAPI RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPDWORD, LPWSTR keyClass,
                          LPDWORD classSize, PFILETIME lastWrite) {
  if (!name || !nameSize) return ERROR_INVALID_PARAMETER;
  // Shared by both branches below. The name is copied first, so if it does not fit the other
  // outputs are left alone. The class is reported as empty.
  auto finish = [&](std::u16string_view n, FILETIME when) -> LONG {
    LONG e = CopyName(n, name, nameSize);
    if (e) return e;
    if (keyClass && classSize && *classSize) keyClass[0] = 0;
    if (classSize) *classSize = 0;
    if (lastWrite) *lastWrite = when;
    return ERROR_SUCCESS;
  };
  OpenKey k;
  LONG e = Resolve(key, &k);
  if (e) return e;
  // The HKEY_USERS root has to be handled before ReadOpenKey, which refuses id 0. Its items are
  // user names and carry a zero time.
  if (k.id == 0) {
    auto users = UsersList();
    if (index >= users.size()) return ERROR_NO_MORE_ITEMS;
    return finish(users[index], FILETIME{});
  }
  return ReadOpenKey(key, KEY_ENUMERATE_SUB_KEYS, [&](const Hive& hive, const Key& kk) -> LONG {
    if (index >= kk.children.size()) return ERROR_NO_MORE_ITEMS;
    // The time reported is that of the hive, so all keys in one hive show the same one.
    return finish(kk.children[index]->name, hive.lastWrite);
  });
}

LONG WINAPI RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPDWORD, LPDWORD type, LPBYTE data,
                          LPDWORD dataSize) {
  if (!name || !nameSize || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
  OpenKey k;
  LONG e = Resolve(key, &k);
  if (e) return e;
  // The HKEY_USERS root holds no values, so enumeration ends at once rather than failing with the
  // access error ReadOpenKey would give.
  if (k.id == 0) return ERROR_NO_MORE_ITEMS;
  return ReadOpenKey(key, KEY_QUERY_VALUE, [&](const Hive&, const Key& kk) -> LONG {
    if (index >= kk.values.size()) return ERROR_NO_MORE_ITEMS;
    const Value& v = kk.values[index];
    LONG err = CopyName(v.name, name, nameSize);
    if (err) return err;
    if (type) *type = v.type;
    // Name and type are already filled in here, so a caller whose data buffer is too small still
    // gets them, together with the size it needs.
    return CopyData(v.data, data, dataSize);
  });
}

LONG WINAPI RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classSize, LPDWORD, LPDWORD subKeys,
                             LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                             LPDWORD maxValueNameLength, LPDWORD maxValueLength, LPDWORD securityDescriptorSize,
                             PFILETIME lastWrite) {
  if (keyClass && !classSize) return ERROR_INVALID_PARAMETER;
  // Fills the outputs that both kinds of key share; each pointer may be null. The value figures
  // are set by the two branches themselves.
  auto common = [&](DWORD nSub, DWORD maxSub, FILETIME when, DWORD sdSize) {
    if (keyClass && *classSize) keyClass[0] = 0;
    if (classSize) *classSize = 0;
    if (subKeys) *subKeys = nSub;
    if (maxSubKeyLength) *maxSubKeyLength = maxSub;
    if (maxClassLength) *maxClassLength = 0;
    if (securityDescriptorSize) *securityDescriptorSize = sdSize;
    if (lastWrite) *lastWrite = when;
  };
  OpenKey k;
  LONG e = Resolve(key, &k);
  if (e) return e;
  if (k.id == 0) {
    DWORD maxLen = 0;
    auto users = UsersList();
    for (auto& u : users) maxLen = std::max(maxLen, DWORD(u.size()));
    common(DWORD(users.size()), maxLen, FILETIME{}, 0);
    if (values) *values = 0;
    if (maxValueNameLength) *maxValueNameLength = 0;
    if (maxValueLength) *maxValueLength = 0;
    return ERROR_SUCCESS;
  }
  return ReadOpenKey(key, KEY_QUERY_VALUE, [&](const Hive& hive, const Key& kk) -> LONG {
    DWORD maxSub = 0, maxName = 0, maxData = 0;
    for (auto& c : kk.children) maxSub = std::max(maxSub, DWORD(c->name.size()));
    for (auto& v : kk.values) {
      // Name lengths count characters without the terminator, so a name buffer needs one more.
      // Data lengths count bytes.
      maxName = std::max(maxName, DWORD(v.name.size()));
      maxData = std::max(maxData, DWORD(v.data.size()));
    }
    // Built just to learn its size. It covers owner and access list, the two parts kept for a key.
    auto sd = sec::SelfRelative(kk.security, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION);
    common(DWORD(kk.children.size()), maxSub, hive.lastWrite, DWORD(sd.size()));
    if (values) *values = DWORD(kk.values.size());
    if (maxValueNameLength) *maxValueNameLength = maxName;
    if (maxValueLength) *maxValueLength = maxData;
    return ERROR_SUCCESS;
  });
}

LONG WINAPI RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  if (!subKey || !*subKey) return ERROR_INVALID_PARAMETER;
  OpenKey base;
  LONG e = Resolve(key, &base);
  if (e) return e;
  Target t;
  if ((e = Locate(base, WideView(subKey), &t))) return e;
  if (t.usersRoot || t.names.empty()) return ERROR_ACCESS_DENIED;  // a hive's root stays
  sec::Caller c = sec::CurrentCaller();
  return WriteHive(t.hive, [&](Hive& hive, bool& changed) -> LONG {
    LONG err = ERROR_SUCCESS;
    Key* k = Walk(hive, t.start, t.names, &err);
    if (!k) return err;
    // DELETE is checked on the key's own list; the rights of the base handle play no part.
    if ((err = sec::CheckAccess(k->security, c, DELETE, nullptr))) return err;
    // Unlike DeleteTree, this refuses a key that still has subkeys, so callers must delete from
    // the bottom up.
    if (!k->children.empty()) return ERROR_ACCESS_DENIED;
    hive.Remove(k);
    changed = true;
    return ERROR_SUCCESS;
  });
}

LONG WINAPI RegGetKeySecurity(HKEY key, SECURITY_INFORMATION what, PSECURITY_DESCRIPTOR descriptor, LPDWORD size) {
  if (!size) return ERROR_INVALID_PARAMETER;
  std::vector<uint8_t> bytes;
  OpenKey k;
  LONG e = Resolve(key, &k);
  if (e) return e;
  if (k.id == 0) {
    // The HKEY_USERS root has no stored security, so a fixed one is made up: owned by the system,
    // readable by everyone, full access for administrators.
    sec::Security s{sec::System(), true, {{KEY_READ, sec::Everyone()}, {KEY_ALL_ACCESS, sec::Administrators()}}};
    bytes = sec::SelfRelative(s, what);
  } else {
    e = ReadOpenKey(key, READ_CONTROL, [&](const Hive&, const Key& kk) -> LONG {
      bytes = sec::SelfRelative(kk.security, what);
      return ERROR_SUCCESS;
    });
    if (e) return e;
  }
  DWORD room = *size;
  *size = DWORD(bytes.size());
  // The needed size has been stored by now, so a caller can pass 0, get ERROR_INSUFFICIENT_BUFFER
  // and call again with enough room.
  if (room < bytes.size()) return ERROR_INSUFFICIENT_BUFFER;
  if (!descriptor) return ERROR_INVALID_PARAMETER;
  std::memcpy(descriptor, bytes.data(), bytes.size());
  return ERROR_SUCCESS;
}

LONG WINAPI RegSetKeySecurity(HKEY key, SECURITY_INFORMATION what, PSECURITY_DESCRIPTOR descriptor) {
  sec::Parsed given;
  LONG e = sec::ParseDescriptor(descriptor, &given);
  if (e) return e;
  bool owner = (what & OWNER_SECURITY_INFORMATION) != 0, dacl = (what & DACL_SECURITY_INFORMATION) != 0;
  if (!owner && !dacl) return ERROR_SUCCESS;  // groups and system lists are not kept
  if (owner && !given.hasOwner) return ERROR_INVALID_OWNER;
  sec::Caller c = sec::CurrentCaller();
  // The same owner rule as in RegCreateKeyExW. The right to write the owner on the handle is
  // checked separately through need.
  if (owner && !c.Has(given.owner) && !c.restore) return ERROR_INVALID_OWNER;
  // Each part asks for its own right, and changing both takes both. WriteOpenKey checks them
  // together before either is written, so a refusal changes nothing.
  uint32_t need = (owner ? WRITE_OWNER : 0) | (dacl ? WRITE_DAC : 0);
  return WriteOpenKey(key, need, [&](Hive&, Key& k, bool& changed) -> LONG {
    if (owner) k.security.owner = given.owner;
    if (dacl) {
      k.security.hasDacl = given.hasDacl;
      k.security.dacl = given.dacl;
    }
    changed = true;
    return ERROR_SUCCESS;
  });
}

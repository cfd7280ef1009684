/*
 * Decides what a caller may do with a registry key and converts security descriptors between their
 * byte forms and the model's own types. CurrentCaller turns the machine's account into a Caller by
 * way of AccountSid; CheckAccess then maps a request to key rights and compares it with what
 * Granted finds. ParseDescriptor checks and reads a descriptor, and SelfRelative writes one. The
 * switched-on privileges are one set for the process, guarded by gPrivMu. A Caller copies their
 * state when built, so a later switch needs a new Caller.
 */
#include "security_model.h"

#include <cstring>
#include <mutex>
#include <set>

#include <nt/registry.h>
#include <plat/root.h>
#include <plat/text.h>

namespace plat::sec {
namespace {

uint32_t Read32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes) out.push_back(b);
}
void Set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}

// Folds the string into h byte by byte, xor before multiply (FNV-1a). The start value is a
// parameter so one string can give two different hashes.
uint64_t Fnv(std::string_view s, uint64_t h) {
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

// The strict size test leaves a name that is nothing but the prefix alone, so a stripped name is
// never empty.
bool StripPrefix(std::u16string_view* name, std::u16string_view prefix) {
  if (name->size() > prefix.size() && EqualNoCase(name->substr(0, prefix.size()), prefix)) {
    name->remove_prefix(prefix.size());
    return true;
  }
  return false;
}

}  // namespace

// The authority is one byte at the end of a big-endian six-byte field, while the subauthorities
// are little-endian. One subauthority gives 8 + 4 = 12 bytes.
Sid WellKnown(uint8_t authority, std::initializer_list<uint32_t> subs) {
  Sid s = {SID_REVISION, uint8_t(subs.size()), 0, 0, 0, 0, 0, authority};
  for (uint32_t v : subs) Put32(s, v);
  return s;
}

Sid Administrators() { return WellKnown(5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}); }
Sid System() { return WellKnown(5, {SECURITY_LOCAL_SYSTEM_RID}); }
Sid Everyone() { return WellKnown(1, {SECURITY_WORLD_RID}); }
Sid AuthenticatedUsers() { return WellKnown(5, {SECURITY_AUTHENTICATED_USER_RID}); }

// The built-in names are tried before the user case, so a user of the same name gets the built-in
// identifier.
Sid AccountSid(std::u16string_view name) {
  std::u16string_view n = name;
  if (EqualNoCase(n, u"Administrators") || (StripPrefix(&n, u"BUILTIN\\") && EqualNoCase(n, u"Administrators")))
    return Administrators();
  // StripPrefix may have shortened n, so each try starts again from the full name.
  n = name;
  StripPrefix(&n, u"NT AUTHORITY\\");
  if (EqualNoCase(n, u"SYSTEM")) return System();
  if (EqualNoCase(n, u"Authenticated Users")) return AuthenticatedUsers();
  if (EqualNoCase(name, u"Everyone")) return Everyone();
  // A user of this machine: the same name always gives the same identifier,
  // in the shape of a local account (S-1-5-21-a-b-c-rid).
  n = name;
  // This computer's name is dropped, so PC\ann on machine PC and plain ann give the same
  // identifier. Another domain stays in the text that is hashed and gives a different one.
  if (n.find(u'\\') != std::u16string_view::npos)
    StripPrefix(&n, ToUtf16(plat::machine::Get("ComputerName", "BREVANT")) + u"\\");
  std::string key = ToUtf8(UpperCase(n));
  uint64_t h1 = Fnv(key, 0xcbf29ce484222325ull), h2 = Fnv(key, 0x84222325cbf29ce4ull);
  // The last part lies between 1000 and 0x7FFF03E7, so it stays below 2^31: an upper half of
  // 0x7FFF0001 leaves 1 and gives 1001. Changing this recipe would stop users from matching
  // identifiers made earlier.
  return WellKnown(5, {SECURITY_NT_NON_UNIQUE, uint32_t(h1), uint32_t(h1 >> 32), uint32_t(h2),
                       1000 + uint32_t(h2 >> 32) % 0x7FFF0000u});
}

// The 8-byte header must be available before the count in it is used: a count of 2 needs 16 bytes
// in all. A null out makes this a pure test.
bool ReadSid(const uint8_t* p, size_t avail, Sid* out) {
  if (!p || avail < 8 || p[0] != SID_REVISION || p[1] > SID_MAX_SUB_AUTHORITIES) return false;
  size_t n = 8 + 4 * size_t(p[1]);
  if (avail < n) return false;
  if (out) out->assign(p, p + n);
  return true;
}

namespace {
// These must equal the values of the matching rows in kPrivileges.
constexpr uint32_t kTakeOwnership = 9, kRestore = 18;
// Whether the process has switched the privilege on (held or not).
bool PrivilegeSwitchedOn(uint32_t luid);
}  // namespace

bool Caller::Has(const Sid& s) const {
  for (auto& m : sids)
    if (m == s) return true;
  return false;
}

// Administrators own their keys as a group, so any of them has the owner's rights; the system
// account and ordinary users own theirs themselves.
Sid Caller::DefaultOwner() const { return admin && user != System() ? Administrators() : user; }

Caller CurrentCaller() {
  Caller c;
  const plat::machine::Account account = plat::machine::CurrentAccount();
  c.user = AccountSid(ToUtf16(account.user));
  // The system account counts as an administrator whatever its account flag says.
  c.admin = c.user == System() || account.admin;
  c.sids = {c.user, Everyone(), AuthenticatedUsers()};
  if (c.admin) c.sids.push_back(Administrators());
  // Both privileges belong to administrators only.
  c.takeOwnership = c.admin && PrivilegeSwitchedOn(kTakeOwnership);
  c.restore = c.admin && PrivilegeSwitchedOn(kRestore);
  return c;
}

// Built once and shared. It has no admin flag, privileges or personal identifier, so Granted
// returns only rights that do not depend on the user.
const Caller& AnyCaller() {
  static const Caller anyone = [] {
    Caller c;
    c.user = Everyone();
    c.sids = {Everyone(), AuthenticatedUsers()};
    return c;
  }();
  return anyone;
}

// Generic bits are removed and replaced by the key rights they stand for; specific bits pass
// through. GENERIC_READ with KEY_SET_VALUE gives KEY_READ | KEY_SET_VALUE, and MAXIMUM_ALLOWED
// alone gives 0.
uint32_t MapKeyAccess(uint32_t access) {
  uint32_t out = access & ~uint32_t(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED |
                                    SYNCHRONIZE | KEY_WOW64_32KEY | KEY_WOW64_64KEY);
  if (access & GENERIC_READ) out |= KEY_READ;
  if (access & GENERIC_WRITE) out |= KEY_WRITE;
  if (access & GENERIC_EXECUTE) out |= KEY_EXECUTE;
  if (access & GENERIC_ALL) out |= KEY_ALL_ACCESS;
  return out;
}

// Rights add up over all matching entries, so their order does not matter. Owner and privilege
// rights come on top, even with an empty list, and the last mask drops bits that are not key
// rights.
uint32_t Granted(const Security& s, const Caller& c) {
  uint32_t g = 0;
  if (!s.hasDacl) {
    g = KEY_ALL_ACCESS;
  } else {
    for (auto& a : s.dacl)
      if (c.Has(a.sid)) g |= MapKeyAccess(a.mask);
  }
  if (c.Has(s.owner)) g |= READ_CONTROL | WRITE_DAC;
  if (c.takeOwnership) g |= WRITE_OWNER;
  return g & KEY_ALL_ACCESS;
}

// MAXIMUM_ALLOWED does not excuse a missing right: combined with KEY_SET_VALUE it still fails if
// that right is not held. On refusal *granted is not written.
DWORD CheckAccess(const Security& s, const Caller& c, uint32_t requested, uint32_t* granted) {
  uint32_t want = MapKeyAccess(requested);
  uint32_t have = Granted(s, c);
  if (want & ~have) return ERROR_ACCESS_DENIED;
  if (granted) *granted = (requested & MAXIMUM_ALLOWED) ? have : want;
  return ERROR_SUCCESS;
}

// Lays out a 20-byte header, then the owner, then the list, filling in offsets as each part is
// added. A 16-byte owner starts at 20 and puts the list at 36. Without a list the present flag is
// set but the offset stays 0, which reads back as a null list.
std::vector<uint8_t> SelfRelative(const Security& s, SECURITY_INFORMATION what) {
  bool dacl = (what & DACL_SECURITY_INFORMATION) != 0;
  uint16_t control = uint16_t(SE_SELF_RELATIVE | (dacl ? SE_DACL_PRESENT : 0));
  std::vector<uint8_t> out(20, 0);
  out[0] = SECURITY_DESCRIPTOR_REVISION;
  out[2] = uint8_t(control);
  out[3] = uint8_t(control >> 8);
  if (what & OWNER_SECURITY_INFORMATION) {
    Set32(out, 4, uint32_t(out.size()));
    Append(out, s.owner);
  }
  if (dacl && s.hasDacl) {
    size_t at = out.size();
    Set32(out, 16, uint32_t(at));
    out.push_back(ACL_REVISION);
    out.push_back(0);
    Put16(out, 0);  // size, set below
    Put16(out, uint16_t(s.dacl.size()));
    Put16(out, 0);
    for (auto& a : s.dacl) {
      out.push_back(ACCESS_ALLOWED_ACE_TYPE);
      out.push_back(0);
      Put16(out, uint16_t(8 + a.sid.size()));
      Put32(out, a.mask);
      Append(out, a.sid);
    }
    size_t size = out.size() - at;
    out[at + 2] = uint8_t(size);
    out[at + 3] = uint8_t(size >> 8);
  }
  return out;
}

namespace {

// Zero entries is success with an empty list, which grants nothing. After an error out may hold
// the entries read so far.
DWORD ReadAcl(const uint8_t* p, std::vector<Ace>* out) {
  if ((p[0] != ACL_REVISION && p[0] != ACL_REVISION_DS)) return ERROR_INVALID_ACL;
  size_t size = Read16(p + 2), count = Read16(p + 4);
  if (size < sizeof(ACL)) return ERROR_INVALID_ACL;
  size_t at = sizeof(ACL);
  out->clear();
  for (size_t i = 0; i < count; ++i) {
    if (at + 8 > size) return ERROR_INVALID_ACL;
    const uint8_t* ace = p + at;
    size_t aceSize = Read16(ace + 2);
    // The smallest entry is 8 bytes of header and mask plus an identifier without subauthorities,
    // 8 more.
    if (aceSize < 16 || at + aceSize > size) return ERROR_INVALID_ACL;
    // Only access-allowed entries exist in this model.
    if (ace[0] != ACCESS_ALLOWED_ACE_TYPE) return ERROR_INVALID_ACL;
    Ace a;
    a.mask = Read32(ace + 4);
    if (!ReadSid(ace + 8, aceSize - 8, &a.sid)) return ERROR_INVALID_ACL;
    out->push_back(std::move(a));
    at += aceSize;
  }
  return ERROR_SUCCESS;
}

}  // namespace

// Use *out only on ERROR_SUCCESS: a bad header leaves it as it was, and a later error leaves it
// partly filled.
DWORD ParseDescriptor(const void* descriptor, Parsed* out) {
  if (!descriptor) return ERROR_INVALID_SECURITY_DESCR;
  const uint8_t* p = static_cast<const uint8_t*>(descriptor);
  if (p[0] != SECURITY_DESCRIPTOR_REVISION) return ERROR_INVALID_SECURITY_DESCR;
  uint16_t control = Read16(p + 2);
  const uint8_t* owner = nullptr;
  const uint8_t* dacl = nullptr;
  if (control & SE_SELF_RELATIVE) {
    uint32_t o = Read32(p + 4), d = Read32(p + 16);
    if (o) owner = p + o;
    if (d) dacl = p + d;
  } else {
    SECURITY_DESCRIPTOR sd;
    std::memcpy(&sd, p, sizeof sd);
    owner = static_cast<const uint8_t*>(sd.Owner);
    dacl = reinterpret_cast<const uint8_t*>(sd.Dacl);
  }
  *out = Parsed();
  if (owner) {
    if (!ReadSid(owner, SIZE_MAX, &out->owner)) return ERROR_INVALID_SID;
    out->hasOwner = true;
  }
  // The list is read only if its flag is set, even when the descriptor carries a pointer or offset
  // to one.
  if (control & SE_DACL_PRESENT) {
    out->daclPresent = true;
    if (dacl) {
      DWORD e = ReadAcl(dacl, &out->dacl);
      if (e) return e;
      out->hasDacl = true;
    }
  }
  return ERROR_SUCCESS;
}

// ---------------------------------------------------------------------------
// Privileges, with their documented values.
namespace {

struct Privilege {
  const char16_t* name;
  uint32_t luid;
  bool user;  // held by ordinary users too
  bool byDefault;
};

// Values must be unique, since Find returns the first match. The order of rows is the order
// HeldPrivileges reports.
const Privilege kPrivileges[] = {
    {u"SeCreateTokenPrivilege", 2, false, false},
    {u"SeAssignPrimaryTokenPrivilege", 3, false, false},
    {u"SeLockMemoryPrivilege", 4, false, false},
    {u"SeIncreaseQuotaPrivilege", 5, false, false},
    {u"SeMachineAccountPrivilege", 6, false, false},
    {u"SeTcbPrivilege", 7, false, false},
    {u"SeSecurityPrivilege", 8, false, false},
    {u"SeTakeOwnershipPrivilege", 9, false, false},
    {u"SeLoadDriverPrivilege", 10, false, false},
    {u"SeSystemProfilePrivilege", 11, false, false},
    {u"SeSystemtimePrivilege", 12, false, false},
    {u"SeProfileSingleProcessPrivilege", 13, false, false},
    {u"SeIncreaseBasePriorityPrivilege", 14, false, false},
    {u"SeCreatePagefilePrivilege", 15, false, false},
    {u"SeCreatePermanentPrivilege", 16, false, false},
    {u"SeBackupPrivilege", 17, false, false},
    {u"SeRestorePrivilege", 18, false, false},
    {u"SeShutdownPrivilege", 19, true, false},
    {u"SeDebugPrivilege", 20, false, false},
    {u"SeAuditPrivilege", 21, false, false},
    {u"SeSystemEnvironmentPrivilege", 22, false, false},
    {u"SeChangeNotifyPrivilege", 23, true, true},
    {u"SeRemoteShutdownPrivilege", 24, false, false},
};

// Held only by the system account, never by a program's user.
bool SystemOnly(uint32_t luid) { return luid == 2 || luid == 3 || luid == 7; }

const Privilege* Find(uint32_t luid) {
  for (auto& p : kPrivileges)
    if (p.luid == luid) return &p;
  return nullptr;
}

std::mutex gPrivMu;

// The process's enabled privileges (its token is the process's own).
std::set<uint32_t>& EnabledLocked() {
  // Filled with the defaults on first use. The caller must hold gPrivMu for as long as it uses the
  // reference.
  static std::set<uint32_t> enabled = [] {
    std::set<uint32_t> s;
    for (auto& p : kPrivileges)
      if (p.byDefault) s.insert(p.luid);
    return s;
  }();
  return enabled;
}

}  // namespace

bool PrivilegeByName(std::u16string_view name, LUID* luid) {
  for (auto& p : kPrivileges)
    if (EqualNoCase(name, p.name)) {
      if (luid) *luid = LUID{p.luid, 0};
      return true;
    }
  return false;
}

// Asks for the current account on each call. An administrator holds 18 but not 7, which needs the
// system account; an unknown value is never held.
bool PrivilegeHeld(uint32_t luid) {
  const Privilege* p = Find(luid);
  if (!p) return false;
  if (p->user) return true;
  bool system = EqualNoCase(ToUtf16(plat::machine::CurrentUser()), u"SYSTEM");
  if (SystemOnly(luid)) return system;
  return system || plat::machine::IsAdministrator();
}

namespace {
// Takes gPrivMu, which is not recursive, so it must not be called with the lock held.
bool PrivilegeSwitchedOn(uint32_t luid) {
  std::lock_guard<std::mutex> lock(gPrivMu);
  return EnabledLocked().count(luid) != 0;
}
}  // namespace

bool PrivilegeEnabled(uint32_t luid) { return PrivilegeHeld(luid) && PrivilegeSwitchedOn(luid); }

// Does not check that the privilege is known or held; AdjustTokenPrivileges filters for that
// before calling.
bool SetPrivilegeEnabled(uint32_t luid, bool enabled) {
  std::lock_guard<std::mutex> lock(gPrivMu);
  auto& set = EnabledLocked();
  bool was = set.count(luid) != 0;
  if (enabled)
    set.insert(luid);
  else
    set.erase(luid);
  return was;
}

std::vector<uint32_t> HeldPrivileges() {
  std::vector<uint32_t> out;
  for (auto& p : kPrivileges)
    if (PrivilegeHeld(p.luid)) out.push_back(p.luid);
  return out;
}

}  // namespace plat::sec

// The security calls over the caller's memory. Descriptors, lists and
// identifiers may sit at any address, so fields are copied, never read
// through misaligned pointers.
#include <cstdlib>
#include <cstring>

#include <nt/security.h>
#include <plat/kobject.h>
#include <plat/root.h>
#include <plat/text.h>

#include "security_model.h"

namespace {

uint16_t Read16(const void* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void Write16(void* p, uint16_t v) { std::memcpy(p, &v, 2); }

BOOL Fail(DWORD e) {
  SetLastError(e);
  return FALSE;
}

// Copies the descriptor out so a setter can edit the copy and write it back whole. Each setter
// then tests SE_SELF_RELATIVE itself, because that form holds offsets, not pointers.
bool LoadAbsolute(PSECURITY_DESCRIPTOR d, SECURITY_DESCRIPTOR* sd) {
  if (!d) return false;
  std::memcpy(sd, d, sizeof *sd);
  return sd->Revision == SECURITY_DESCRIPTOR_REVISION;
}

// End of the entries of a valid list, or 0.
size_t AclEnd(const uint8_t* acl) {
  // Zero can mean failure because a valid list ends at 8 or later, behind its own header; with one
  // 20-byte entry it ends at 28.
  if (acl[0] != ACL_REVISION && acl[0] != ACL_REVISION_DS) return 0;
  size_t size = Read16(acl + 2), count = Read16(acl + 4), at = sizeof(ACL);
  for (size_t i = 0; i < count; ++i) {
    if (at + sizeof(ACE_HEADER) > size) return 0;
    size_t aceSize = Read16(acl + at + 2);
    // An entry of size zero would keep the walk in place, and one reaching past the list's size
    // would lead it outside.
    if (aceSize < sizeof(ACE_HEADER) || at + aceSize > size) return 0;
    at += aceSize;
  }
  return at;
}

}  // namespace

BOOL WINAPI InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision) {
  if (!descriptor) return Fail(ERROR_INVALID_PARAMETER);
  if (revision != SECURITY_DESCRIPTOR_REVISION) return Fail(ERROR_UNKNOWN_REVISION);
  SECURITY_DESCRIPTOR sd{};
  sd.Revision = SECURITY_DESCRIPTOR_REVISION;
  std::memcpy(descriptor, &sd, sizeof sd);
  return TRUE;
}

// Stores the pointer, not the entries, so the list must outlive the descriptor. A null list with
// `present` set stays present and null, which ParseDescriptor reports as daclPresent without
// hasDacl.
BOOL WINAPI SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL present, PACL dacl, BOOL defaulted) {
  SECURITY_DESCRIPTOR sd;
  if (!LoadAbsolute(descriptor, &sd)) return Fail(ERROR_INVALID_SECURITY_DESCR);
  if (sd.Control & SE_SELF_RELATIVE) return Fail(ERROR_INVALID_SECURITY_DESCR);
  // Both flags are cleared first so nothing from an earlier call survives; `defaulted` counts only
  // with a list.
  sd.Control &= ~(SE_DACL_PRESENT | SE_DACL_DEFAULTED);
  if (present) {
    sd.Control |= SE_DACL_PRESENT | (defaulted ? SE_DACL_DEFAULTED : 0);
    sd.Dacl = dacl;
  } else {
    sd.Dacl = nullptr;
  }
  std::memcpy(descriptor, &sd, sizeof sd);
  return TRUE;
}

BOOL WINAPI SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID owner, BOOL defaulted) {
  SECURITY_DESCRIPTOR sd;
  if (!LoadAbsolute(descriptor, &sd)) return Fail(ERROR_INVALID_SECURITY_DESCR);
  if (sd.Control & SE_SELF_RELATIVE) return Fail(ERROR_INVALID_SECURITY_DESCR);
  sd.Control &= ~SE_OWNER_DEFAULTED;
  if (defaulted) sd.Control |= SE_OWNER_DEFAULTED;
  sd.Owner = owner;
  std::memcpy(descriptor, &sd, sizeof sd);
  return TRUE;
}

BOOL WINAPI GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, LPBOOL present, PACL* dacl, LPBOOL defaulted) {
  if (!descriptor || !present || !dacl) return Fail(ERROR_INVALID_PARAMETER);
  auto* p = static_cast<uint8_t*>(descriptor);
  if (p[0] != SECURITY_DESCRIPTOR_REVISION) return Fail(ERROR_INVALID_SECURITY_DESCR);
  uint16_t control = Read16(p + 2);
  *present = (control & SE_DACL_PRESENT) ? TRUE : FALSE;
  // Without a list the call still succeeds but leaves *dacl and *defaulted untouched, so callers
  // must look at *present first.
  if (!*present) return TRUE;
  // The self-relative form keeps the list's offset at byte 16, counted from the descriptor's
  // start, with 0 for a null list. The result points into the descriptor.
  if (control & SE_SELF_RELATIVE) {
    DWORD off;
    std::memcpy(&off, p + 16, 4);
    *dacl = off ? reinterpret_cast<PACL>(p + off) : nullptr;
  } else {
    SECURITY_DESCRIPTOR sd;
    std::memcpy(&sd, p, sizeof sd);
    *dacl = sd.Dacl;
  }
  if (defaulted) *defaulted = (control & SE_DACL_DEFAULTED) ? TRUE : FALSE;
  return TRUE;
}

// A missing owner is success with *owner null. In the self-relative form its offset sits at byte
// 4.
BOOL WINAPI GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID* owner, LPBOOL defaulted) {
  if (!descriptor || !owner) return Fail(ERROR_INVALID_PARAMETER);
  auto* p = static_cast<uint8_t*>(descriptor);
  if (p[0] != SECURITY_DESCRIPTOR_REVISION) return Fail(ERROR_INVALID_SECURITY_DESCR);
  uint16_t control = Read16(p + 2);
  if (control & SE_SELF_RELATIVE) {
    DWORD off;
    std::memcpy(&off, p + 4, 4);
    *owner = off ? p + off : nullptr;
  } else {
    SECURITY_DESCRIPTOR sd;
    std::memcpy(&sd, p, sizeof sd);
    *owner = sd.Owner;
  }
  if (defaulted) *defaulted = (control & SE_OWNER_DEFAULTED) ? TRUE : FALSE;
  return TRUE;
}

BOOL WINAPI InitializeAcl(PACL acl, DWORD length, DWORD revision) {
  if (!acl) return Fail(ERROR_INVALID_PARAMETER);
  if (revision != ACL_REVISION && revision != ACL_REVISION_DS) return Fail(ERROR_INVALID_PARAMETER);
  if (length < sizeof(ACL)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  if (length > 0xFFFF) return Fail(ERROR_INVALID_PARAMETER);
  auto* p = reinterpret_cast<uint8_t*>(acl);
  std::memset(p, 0, sizeof(ACL));
  p[0] = uint8_t(revision);
  // The size is rounded down to a multiple of four, so a buffer of 31 bytes is recorded as 28.
  Write16(p + 2, uint16_t(length & ~3u));
  return TRUE;
}

// Appends behind the last entry, which AclEnd finds by walking the list. The room left is measured
// against the size InitializeAcl recorded, not the real buffer.
BOOL WINAPI AddAccessAllowedAce(PACL acl, DWORD revision, DWORD mask, PSID sid) {
  if (!acl || !IsValidSid(sid)) return Fail(ERROR_INVALID_PARAMETER);
  if (revision != ACL_REVISION && revision != ACL_REVISION_DS) return Fail(ERROR_REVISION_MISMATCH);
  auto* p = reinterpret_cast<uint8_t*>(acl);
  size_t end = AclEnd(p);
  if (!end) return Fail(ERROR_INVALID_ACL);
  // Type, flags, size and mask take 8 bytes. An identifier with one subauthority has 12, which
  // makes an entry of 20.
  size_t sidSize = GetLengthSid(sid), aceSize = 8 + sidSize;
  if (end + aceSize > Read16(p + 2)) return Fail(ERROR_ALLOTTED_SPACE_EXCEEDED);
  uint8_t* ace = p + end;
  ace[0] = ACCESS_ALLOWED_ACE_TYPE;
  ace[1] = 0;
  Write16(ace + 2, uint16_t(aceSize));
  std::memcpy(ace + 4, &mask, 4);
  std::memcpy(ace + 8, sid, sidSize);
  Write16(p + 4, uint16_t(Read16(p + 4) + 1));
  return TRUE;
}

BOOL WINAPI GetAce(PACL acl, DWORD index, LPVOID* ace) {
  if (!acl || !ace) return Fail(ERROR_INVALID_PARAMETER);
  auto* p = reinterpret_cast<uint8_t*>(acl);
  // Checking the whole list first lets the loop below follow the entry sizes without tests of its
  // own.
  if (!AclEnd(p)) return Fail(ERROR_INVALID_ACL);
  if (index >= Read16(p + 4)) return Fail(ERROR_INVALID_PARAMETER);
  size_t at = sizeof(ACL);
  for (DWORD i = 0; i < index; ++i) at += Read16(p + at + 2);
  *ace = p + at;
  return TRUE;
}

// Builds the binary form in one malloc block that the caller releases with FreeSid. With count 2
// it takes 8 + 4 * 2 = 16 bytes, and sub2 to sub7 are ignored.
BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD sub0, DWORD sub1,
                                     DWORD sub2, DWORD sub3, DWORD sub4, DWORD sub5, DWORD sub6, DWORD sub7,
                                     PSID* sid) {
  if (!authority || !sid || count > 8) return Fail(ERROR_INVALID_PARAMETER);
  const DWORD subs[8] = {sub0, sub1, sub2, sub3, sub4, sub5, sub6, sub7};
  auto* p = static_cast<uint8_t*>(std::malloc(8 + 4 * size_t(count)));
  if (!p) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  p[0] = SID_REVISION;
  p[1] = count;
  std::memcpy(p + 2, authority->Value, 6);
  for (BYTE i = 0; i < count; ++i) std::memcpy(p + 8 + 4 * i, &subs[i], 4);
  *sid = p;
  return TRUE;
}

// Uses std::free, so it suits only identifiers from AllocateAndInitializeSid; null is accepted and
// does nothing.
PVOID WINAPI FreeSid(PSID sid) {
  std::free(sid);
  return nullptr;
}

// The buffer's length is unknown here, so the test covers null, the revision and the subauthority
// count.
BOOL WINAPI IsValidSid(PSID sid) { return plat::sec::ReadSid(static_cast<const uint8_t*>(sid), SIZE_MAX, nullptr); }

DWORD WINAPI GetLengthSid(PSID sid) {
  if (!IsValidSid(sid)) return 0;
  return 8 + 4 * DWORD(static_cast<const uint8_t*>(sid)[1]);
}

BOOL WINAPI EqualSid(PSID a, PSID b) {
  if (!IsValidSid(a) || !IsValidSid(b)) return Fail(ERROR_INVALID_SID);
  // Clearing the last error lets callers tell FALSE for two different identifiers from FALSE for
  // an invalid one.
  SetLastError(ERROR_SUCCESS);
  DWORD n = GetLengthSid(a);
  return n == GetLengthSid(b) && std::memcmp(a, b, n) == 0;
}

// AccountSid resolves the name; the branches below recognise its result to choose domain and kind,
// and refuse names of other domains. A plain user name is not looked up in any list of accounts.
BOOL WINAPI LookupAccountNameW(LPCWSTR systemName, LPCWSTR accountName, PSID sid, LPDWORD sidSize, LPWSTR domain,
                               LPDWORD domainSize, PSID_NAME_USE use) {
  using namespace plat;
  if (!accountName || !sidSize || !domainSize || !use) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string computer = ToUtf16(machine::Get("ComputerName", "BREVANT"));
  std::u16string_view system = WideView(systemName);
  if (!system.empty() && system.substr(0, 2) == u"\\\\") system.remove_prefix(2);
  if (!system.empty() && !EqualNoCase(system, computer)) return Fail(ERROR_NONE_MAPPED);

  std::u16string_view name = WideView(accountName);
  sec::Sid s = sec::AccountSid(name);
  std::u16string dom;
  SID_NAME_USE kind;
  if (s == sec::Administrators()) {
    dom = u"BUILTIN";
    kind = SidTypeAlias;
  } else if (s == sec::System() || s == sec::AuthenticatedUsers()) {
    dom = u"NT AUTHORITY";
    kind = SidTypeWellKnownGroup;
  } else if (s == sec::Everyone()) {
    kind = SidTypeWellKnownGroup;
  } else {
    // A user, optionally behind this machine's name; no other domains exist.
    std::u16string_view user = name;
    size_t slash = user.find(u'\\');
    if (slash != std::u16string_view::npos) {
      if (!EqualNoCase(user.substr(0, slash), computer)) return Fail(ERROR_NONE_MAPPED);
      user.remove_prefix(slash + 1);
    }
    if (user.empty() || user.find(u'\\') != std::u16string_view::npos) return Fail(ERROR_NONE_MAPPED);
    dom = computer;
    kind = SidTypeUser;
  }
  // If either buffer is short or null, both needed sizes are reported, so one retry is enough. The
  // domain size includes the terminator on failure but not on success: BUILTIN needs 8 characters,
  // then reports 7.
  if (*sidSize < s.size() || !sid || *domainSize <= dom.size() || !domain) {
    *sidSize = DWORD(s.size());
    *domainSize = DWORD(dom.size() + 1);
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(sid, s.data(), s.size());
  std::memcpy(domain, dom.c_str(), (dom.size() + 1) * sizeof(WCHAR));
  *sidSize = DWORD(s.size());
  *domainSize = DWORD(dom.size());
  *use = kind;
  return TRUE;
}

// ---------------------------------------------------------------------------
namespace {

// Carries just the rights its handle was opened with. The privilege state belongs to the whole
// process and lives in the security model, so a change through one token shows through the others.
class Token : public plat::KObject {
 public:
  explicit Token(DWORD access) : access_(access) {}
  plat::KKind Kind() const override { return plat::KKind::Other; }
  DWORD access() const { return access_; }

 private:
  DWORD access_;
};

constexpr DWORD kTokenRights = TOKEN_ALL_ACCESS;

}  // namespace

// The dynamic cast is what identifies a token, since Kind only says Other. On false *access is
// unchanged.
bool plat::sec::TokenAccess(HANDLE token, DWORD* access) {
  auto tok = std::dynamic_pointer_cast<Token>(plat::LookupHandle(token));
  if (!tok) return false;
  *access = tok->access();
  return true;
}

BOOL WINAPI OpenProcessToken(HANDLE process, DWORD access, PHANDLE token) {
  if (!token) return Fail(ERROR_INVALID_PARAMETER);
  // The pseudo-handle -1 means the calling process, so it is settled without a handle lookup.
  bool self = reinterpret_cast<uintptr_t>(process) == uintptr_t(-1);
  if (!self) {
    auto obj = plat::LookupHandle(process);
    if (!obj) return FALSE;
    auto me = plat::CurrentProcessObject();
    if (!me || obj != me) return Fail(ERROR_ACCESS_DENIED);  // other processes' tokens are out of reach
  }
  // GENERIC_ALL and MAXIMUM_ALLOWED replace the request with the full set of token rights, while
  // the read and write bits add theirs to it.
  if (access & (GENERIC_ALL | MAXIMUM_ALLOWED)) access = kTokenRights;
  if (access & GENERIC_READ) access |= TOKEN_QUERY;
  if (access & GENERIC_WRITE) access |= TOKEN_ADJUST_PRIVILEGES | TOKEN_ADJUST_GROUPS | TOKEN_ADJUST_DEFAULT;
  HANDLE h = plat::AddHandle(std::make_shared<Token>(access));
  if (!h) return FALSE;
  *token = h;
  return TRUE;
}

// Works in two passes, first collecting the changes and then applying them, so a failure over
// access, parameters or buffer size returns before any privilege has moved.
BOOL WINAPI AdjustTokenPrivileges(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES newState, DWORD bufferLength,
                                  PTOKEN_PRIVILEGES previousState, LPDWORD returnLength) {
  namespace sec = plat::sec;
  auto obj = plat::LookupHandle(token);
  auto tok = std::dynamic_pointer_cast<Token>(obj);
  if (!tok) return Fail(ERROR_INVALID_HANDLE);
  if (!(tok->access() & TOKEN_ADJUST_PRIVILEGES)) return Fail(ERROR_ACCESS_DENIED);
  if (previousState && !(tok->access() & TOKEN_QUERY)) return Fail(ERROR_ACCESS_DENIED);
  if (!disableAll && !newState) return Fail(ERROR_INVALID_PARAMETER);

  // What changes: (privilege, enable).
  std::vector<std::pair<uint32_t, bool>> changes;
  bool notAll = false;
  if (disableAll) {
    for (uint32_t luid : sec::HeldPrivileges())
      if (sec::PrivilegeEnabled(luid)) changes.emplace_back(luid, false);
  } else {
    DWORD count;
    std::memcpy(&count, &newState->PrivilegeCount, 4);
    for (DWORD i = 0; i < count; ++i) {
      LUID_AND_ATTRIBUTES la;
      std::memcpy(&la, reinterpret_cast<const uint8_t*>(newState->Privileges) + i * sizeof la, sizeof la);
      // An unknown or unheld privilege is skipped; the others still apply, and the last error
      // tells of it.
      if (la.Luid.HighPart != 0 || !sec::PrivilegeHeld(la.Luid.LowPart)) {
        notAll = true;
        continue;
      }
      // SE_PRIVILEGE_REMOVED wins over SE_PRIVILEGE_ENABLED and merely switches the privilege off;
      // it stays held.
      bool enable = (la.Attributes & SE_PRIVILEGE_ENABLED) && !(la.Attributes & SE_PRIVILEGE_REMOVED);
      // Entries already in the wanted state are left out, so the previous state lists changes
      // only.
      if (sec::PrivilegeEnabled(la.Luid.LowPart) != enable) changes.emplace_back(la.Luid.LowPart, enable);
    }
  }
  // Two changes need 4 + 2 * 12 = 28 bytes.
  DWORD need = DWORD(sizeof(DWORD) + changes.size() * sizeof(LUID_AND_ATTRIBUTES));
  if (previousState) {
    if (returnLength) *returnLength = need;
    if (bufferLength < need) return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  auto* prev = reinterpret_cast<uint8_t*>(previousState);
  DWORD n = 0;
  for (auto& [luid, enable] : changes) {
    bool was = sec::SetPrivilegeEnabled(luid, enable);
    if (prev) {
      LUID_AND_ATTRIBUTES la{{luid, 0}, DWORD(was ? SE_PRIVILEGE_ENABLED : 0)};
      std::memcpy(prev + sizeof(DWORD) + n * sizeof la, &la, sizeof la);
    }
    ++n;
  }
  if (prev) std::memcpy(prev, &n, 4);
  // The result is TRUE even when privileges were skipped, so callers must read the last error to
  // learn of it.
  SetLastError(notAll ? ERROR_NOT_ALL_ASSIGNED : ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI LookupPrivilegeValueW(LPCWSTR systemName, LPCWSTR name, PLUID luid) {
  if (!name || !luid) return Fail(ERROR_INVALID_PARAMETER);
  // A system name must be this computer's, in any letter case, with or without the leading
  // backslashes.
  if (systemName && *systemName) {
    std::u16string computer = plat::ToUtf16(plat::machine::Get("ComputerName", "BREVANT"));
    std::u16string_view s = plat::WideView(systemName);
    if (s.substr(0, 2) == u"\\\\") s.remove_prefix(2);
    if (!plat::EqualNoCase(s, computer)) return Fail(ERROR_NO_SUCH_PRIVILEGE);
  }
  LUID v;
  if (!plat::sec::PrivilegeByName(plat::WideView(name), &v)) return Fail(ERROR_NO_SUCH_PRIVILEGE);
  std::memcpy(luid, &v, sizeof v);
  return TRUE;
}

// Only widens the strings; the wide call does the remaining checks, including the one for a null
// luid.
BOOL WINAPI LookupPrivilegeValueA(LPCSTR systemName, LPCSTR name, PLUID luid) {
  if (!name) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string s = systemName ? plat::AnsiToWide(systemName) : std::u16string();
  std::u16string n = plat::AnsiToWide(name);
  return LookupPrivilegeValueW(systemName ? s.c_str() : nullptr, n.c_str(), luid);
}

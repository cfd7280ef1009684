/*
 * Opens or creates a registry key from a path, a name or both, and reports the outcome as a code.
 * When a path refuses access and the caller asked for CISsamTakeAccess, the key's access list is
 * replaced for the lifetime of the RegKey. path_ and saved_ then carry what the destructor writes
 * back, and it goes through parent_ again, so the parent handle must stay open until then.
 * Ownership changes rely on a live PrivilegeScope, which is why both TakeAccess and the destructor
 * create one.
 */
#include <cisreg.h>

#include <cstring>
#include <new>
#include <vector>

#include <nt/process.h>
#include <nt/registry.h>
#include <nt/security.h>
#include <nt/sync.h>
#include <nt/sysinfo.h>

#include "cis_text.h"

namespace {

// Enables the take-ownership and restore privileges for its lifetime (the
// second lets the original owner be put back), then restores their states.
class PrivilegeScope {
 public:
  PrivilegeScope() {
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token_)) {
      token_ = nullptr;
      return;
    }
    takeOwnership_ = Enable(SE_TAKE_OWNERSHIP_NAME, &previous_[0]);
    Enable(SE_RESTORE_NAME, &previous_[1]);
  }
  ~PrivilegeScope() {
    if (!token_) return;
    // An entry counts 0 when its privilege was already enabled or could not be changed, so only
    // this scope's own changes are undone.
    for (auto& p : previous_)
      if (p.PrivilegeCount) AdjustTokenPrivileges(token_, FALSE, &p, 0, nullptr, nullptr);
    CloseHandle(token_);
  }
  PrivilegeScope(const PrivilegeScope&) = delete;
  PrivilegeScope& operator=(const PrivilegeScope&) = delete;

  bool CanTakeOwnership() const { return takeOwnership_; }

 private:
  bool Enable(const WCHAR* name, TOKEN_PRIVILEGES* previous) {
    TOKEN_PRIVILEGES tp{};
    if (!LookupPrivilegeValueW(nullptr, name, &tp.Privileges[0].Luid)) return false;
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    DWORD size = sizeof *previous;
    previous->PrivilegeCount = 0;
    if (!AdjustTokenPrivileges(token_, FALSE, &tp, sizeof *previous, previous, &size)) return false;
    // AdjustTokenPrivileges also returns nonzero when the token lacks the privilege; just the last
    // error, ERROR_NOT_ALL_ASSIGNED, tells.
    return GetLastError() == ERROR_SUCCESS;
  }

  HANDLE token_ = nullptr;
  bool takeOwnership_ = false;
  TOKEN_PRIVILEGES previous_[2]{};
};

// A security identifier from AllocateAndInitializeSid, freed on scope exit.
struct SidHolder {
  PSID sid = nullptr;
  ~SidHolder() {
    if (sid) FreeSid(sid);
  }
};

bool AdministratorsSid(SidHolder* out) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  return AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &out->sid) != FALSE;
}

bool CallerSid(std::vector<uint8_t>* out) {
  WCHAR name[257];
  DWORD n = 257;
  if (!GetUserNameW(name, &n)) return false;
  DWORD sidSize = SECURITY_MAX_SID_SIZE, domainSize = 256;
  WCHAR domain[256];
  SID_NAME_USE use;
  out->assign(sidSize, 0);
  if (!LookupAccountNameW(nullptr, name, out->data(), &sidSize, domain, &domainSize, &use)) return false;
  out->resize(sidSize);
  return true;
}

// The key's descriptor (self-relative), or an empty vector.
std::vector<uint8_t> ReadSecurity(HKEY parent, const WCHAR* path, SECURITY_INFORMATION what) {
  HKEY k;
  if (RegOpenKeyExW(parent, path, 0, READ_CONTROL, &k) != ERROR_SUCCESS) return {};
  std::vector<uint8_t> sd;
  DWORD size = 0;
  // The call without a buffer is expected to fail and yield the size; with any other result sd
  // stays empty, which TakeAccess treats as unreadable.
  if (RegGetKeySecurity(k, what, nullptr, &size) == ERROR_INSUFFICIENT_BUFFER) {
    sd.resize(size);
    if (RegGetKeySecurity(k, what, sd.data(), &size) != ERROR_SUCCESS) sd.clear();
  }
  RegCloseKey(k);
  return sd;
}

LONG WriteSecurity(HKEY parent, const WCHAR* path, SECURITY_INFORMATION what, PSECURITY_DESCRIPTOR sd) {
  HKEY k;
  // Only the rights for the parts being written are requested, so an owner change is not refused
  // because the list withholds WRITE_DAC.
  REGSAM access = ((what & OWNER_SECURITY_INFORMATION) ? WRITE_OWNER : 0) |
                  ((what & DACL_SECURITY_INFORMATION) ? WRITE_DAC : 0);
  LONG e = RegOpenKeyExW(parent, path, 0, access, &k);
  if (e != ERROR_SUCCESS) return e;
  e = RegSetKeySecurity(k, what, sd);
  RegCloseKey(k);
  return e;
}

// The take-ownership privilege grants WRITE_OWNER whatever the list says, so a PrivilegeScope must
// be alive. Members of the new owner group may then read and change the list, which TakeAccess
// does next.
LONG GiveToAdministrators(HKEY parent, const WCHAR* path, PSID admins) {
  SECURITY_DESCRIPTOR sd;
  InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorOwner(&sd, admins, FALSE);
  return WriteSecurity(parent, path, OWNER_SECURITY_INFORMATION, &sd);
}

// Full access for the Administrators and the calling user, nobody else.
LONG GrantAdministratorsAndCaller(HKEY parent, const WCHAR* path, PSID admins, PSID caller) {
  // Room for the header and two entries with SIDs of the largest size: 8 + 2 * (12 + 68) = 168
  // bytes. Smaller SIDs leave the tail unused.
  alignas(8) uint8_t aclBytes[sizeof(ACL) + 2 * (sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE)];
  PACL acl = reinterpret_cast<PACL>(aclBytes);
  if (!InitializeAcl(acl, sizeof aclBytes, ACL_REVISION) ||
      !AddAccessAllowedAce(acl, ACL_REVISION, KEY_ALL_ACCESS, admins) ||
      !AddAccessAllowedAce(acl, ACL_REVISION, KEY_ALL_ACCESS, caller))
    return ERROR_INVALID_ACL;
  SECURITY_DESCRIPTOR sd;
  InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE);
  return WriteSecurity(parent, path, DACL_SECURITY_INFORMATION, &sd);
}

// Copies the terminator too. s must not be null; the result is null when memory runs out and is
// released with delete[].
WCHAR* CopyText(const WCHAR* s) {
  size_t n = std::char_traits<char16_t>::length(s);
  WCHAR* out = new (std::nothrow) WCHAR[n + 1];
  if (out) std::memcpy(out, s, (n + 1) * sizeof(WCHAR));
  return out;
}

// What the key below the path needs of the path's handle.
REGSAM PathRights(REGattrib attrib) { return attrib == REGattribCreate ? KEY_CREATE_SUB_KEY : 0; }

}  // namespace

RegKey::RegKey(CISRegErr* error, HKEY parent, const WCHAR* path, CISsam sam, REGattrib attrib, const WCHAR* name)
    : key_(nullptr), parent_(parent), path_(nullptr), saved_(nullptr), ownerSaved_(false) {
  CISRegErr e;
  if (!path && !name) {
    e = CISRegBadPointer;
  } else if (path && name) {
    // The name is opened while pathKey holds its access. pathKey then goes out of scope and
    // restores any security it changed; key_ stays usable because rights are checked when a key is
    // opened.
    RegKey pathKey(&e, parent, path, sam, attrib, nullptr);
    if (e == CISRegOK) e = OpenName(pathKey.Key(), name, attrib);
  } else if (path) {
    e = OpenPath(parent, path, sam, attrib);
  } else {
    e = OpenName(parent, name, attrib);
  }
  if (error) *error = e;
}

RegKey::~RegKey() {
  if (key_) RegCloseKey(key_);
  if (saved_) {
    // The scope in TakeAccess has ended by now, and putting back an owner other than the caller
    // needs the restore privilege again.
    PrivilegeScope privileges;
    SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION | (ownerSaved_ ? OWNER_SECURITY_INFORMATION : 0);
    WriteSecurity(parent_, path_, what, saved_);
    delete[] saved_;
  }
  delete[] path_;
}

CISRegErr RegKey::OpenName(HKEY parent, const WCHAR* name, REGattrib attrib) {
  LONG e;
  if (attrib == REGattribCreate) {
    e = RegCreateKeyExW(parent, name, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, nullptr, &key_, nullptr);
    return e == ERROR_SUCCESS ? CISRegOK : CISRegFailed;
  }
  e = RegOpenKeyExW(parent, name, 0, KEY_READ, &key_);
  if (e == ERROR_SUCCESS) return CISRegOK;
  return e == ERROR_FILE_NOT_FOUND ? CISRegNotFound : CISRegFailed;
}

CISRegErr RegKey::OpenPath(HKEY parent, const WCHAR* path, CISsam sam, REGattrib attrib) {
  if (sam == CISsamTakeAccess) return TakeAccess(parent, path, PathRights(attrib));
  LONG e = RegOpenKeyExW(parent, path, 0, MAXIMUM_ALLOWED, &key_);
  if (e == ERROR_SUCCESS) return CISRegOK;
  // The path itself is never created: when it is missing under REGattribCreate, the result is
  // CISRegFailed, not CISRegNotFound.
  if (e == ERROR_FILE_NOT_FOUND && attrib == REGattribOpen) return CISRegNotFound;
  return CISRegFailed;
}

// The path key is used as it is when it grants what the write needs. Else an
// administrator saves its owner and access list, gives it a list granting
// full access to the Administrators and the caller (taking ownership first
// when the list may not be changed), and the destructor puts both back.
CISRegErr RegKey::TakeAccess(HKEY parent, const WCHAR* path, uint32_t rights) {
  // For a create the exact right is requested, since MAXIMUM_ALLOWED could succeed without it and
  // the refusal would surface only in OpenName.
  LONG e = RegOpenKeyExW(parent, path, 0, rights ? rights : MAXIMUM_ALLOWED, &key_);
  if (e == ERROR_SUCCESS) return CISRegOK;
  key_ = nullptr;
  // Only a refusal leads to changed security; every other error, a missing path included, ends
  // here.
  if (e != ERROR_ACCESS_DENIED) return CISRegFailed;

  PrivilegeScope privileges;
  if (!privileges.CanTakeOwnership()) return CISRegNoOwnership;
  SidHolder admins;
  std::vector<uint8_t> caller;
  if (!AdministratorsSid(&admins) || !CallerSid(&caller)) return CISRegNoMemory;

  bool owned = false;
  std::vector<uint8_t> sd = ReadSecurity(parent, path, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION);
  // Tells whether sd includes the original owner. After the takeover below it cannot, so just the
  // list is read.
  bool ownerKnown = !sd.empty();
  if (!ownerKnown) {
    // Not even the list can be read: only its new owner can read it.
    if (GiveToAdministrators(parent, path, admins.sid) != ERROR_SUCCESS) return CISRegNoOwnership;
    owned = true;
    sd = ReadSecurity(parent, path, DACL_SECURITY_INFORMATION);
    if (sd.empty()) return CISRegFailed;
  }
  // Saved before the list changes: a later failure is returned as a code, so the constructor still
  // completes and the destructor restores what was saved.
  path_ = CopyText(path);
  saved_ = new (std::nothrow) uint8_t[sd.size()];
  if (!path_ || !saved_) {
    delete[] path_;
    delete[] saved_;
    path_ = nullptr;
    saved_ = nullptr;
    return CISRegNoMemory;
  }
  std::memcpy(saved_, sd.data(), sd.size());
  ownerSaved_ = ownerKnown;

  // The first try leaves the owner alone and works if the caller may already change the list; only
  // a failure leads to taking ownership and a second try.
  if (GrantAdministratorsAndCaller(parent, path, admins.sid, caller.data()) != ERROR_SUCCESS) {
    if (!owned && GiveToAdministrators(parent, path, admins.sid) != ERROR_SUCCESS) return CISRegNoOwnership;
    if (GrantAdministratorsAndCaller(parent, path, admins.sid, caller.data()) != ERROR_SUCCESS) return CISRegFailed;
  }
  e = RegOpenKeyExW(parent, path, 0, rights ? rights : MAXIMUM_ALLOWED, &key_);
  if (e == ERROR_SUCCESS) return CISRegOK;
  key_ = nullptr;
  return CISRegFailed;
}

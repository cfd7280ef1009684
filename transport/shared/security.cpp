// The transport security module.
#include <transport/security.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kBoxText = 100;

// One access-list entry for a well-known identifier.
bool Grant(PACL acl, SID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD sub0, DWORD sub1, DWORD mask) {
  // The count says how many of sub0 and sub1 belong to the identifier. The entry holds its own
  // copy of it, so it can be freed whether or not the entry was added.
  PSID sid = nullptr;
  if (!AllocateAndInitializeSid(&authority, count, sub0, sub1, 0, 0, 0, 0, 0, 0, &sid)) return false;
  const bool ok = AddAccessAllowedAce(acl, ACL_REVISION, mask, sid);
  FreeSid(sid);
  return ok;
}

}  // namespace

BOOL SetSecurityAttributes(SECURITY_ATTRIBUTES* attributes, TransportDescriptor* d) {
  if (!InitializeSecurityDescriptor(&d->descriptor, SECURITY_DESCRIPTOR_REVISION)) {
    ShowLastError("InitializeSecurityDescriptor() failure");
    return FALSE;
  }
  auto* acl = reinterpret_cast<PACL>(d->acl);
  constexpr DWORD kUse = SYNCHRONIZE | MUTEX_MODIFY_STATE | FILE_MAP_READ | FILE_MAP_WRITE;
  // The list must be initialized before entries are added, and the chain stops at the first
  // failure. With allow entries alone, an account that matches none of them gets no access.
  const bool built = InitializeAcl(acl, sizeof d->acl, ACL_REVISION) &&
                     Grant(acl, SECURITY_NT_AUTHORITY, 1, SECURITY_LOCAL_SYSTEM_RID, 0, GENERIC_ALL | kUse) &&
                     Grant(acl, SECURITY_NT_AUTHORITY, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS,
                           GENERIC_ALL | kUse) &&
                     Grant(acl, SECURITY_NT_AUTHORITY, 1, SECURITY_AUTHENTICATED_USER_RID, 0, kUse);
  // The descriptor keeps a pointer to the list, not a copy, which is why both live in the same
  // record.
  if (!built || !SetSecurityDescriptorDacl(&d->descriptor, TRUE, acl, FALSE)) {
    ShowLastError("SetSecurityDescriptorDacl() failure");
    return FALSE;
  }
  // Reached only after every step succeeded; on failure the caller's attributes stay untouched.
  attributes->nLength = sizeof(SECURITY_ATTRIBUTES);
  attributes->bInheritHandle = TRUE;
  attributes->lpSecurityDescriptor = &d->descriptor;
  return TRUE;
}

HANDLE GetProcessToken() {
  HANDLE token = nullptr;
  return OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &token) ? token : nullptr;
}

BOOL TurnPrivilegeOn(const char* privilegeName, TOKEN_PRIVILEGES* previous) {
  HANDLE token = GetProcessToken();
  if (!token) return FALSE;
  TOKEN_PRIVILEGES tp{};
  if (!LookupPrivilegeValueA(nullptr, privilegeName, &tp.Privileges[0].Luid)) {
    ShowLastError("LookupPrivilegeValue() failure");
    CloseHandle(token);
    return FALSE;
  }
  tp.PrivilegeCount = 1;
  tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  DWORD size = 0;
  BOOL ok = AdjustTokenPrivileges(token, FALSE, &tp, sizeof(TOKEN_PRIVILEGES), previous, &size);
  // The call reports success even when the token lacks the privilege; only the last error tells,
  // and it must be read before CloseHandle can change it.
  ok = ok && GetLastError() == ERROR_SUCCESS;
  CloseHandle(token);
  return ok;
}

BOOL RestorePrivileges(TOKEN_PRIVILEGES* previous) {
  HANDLE token = GetProcessToken();
  if (!token) return FALSE;
  BOOL ok = AdjustTokenPrivileges(token, FALSE, previous, sizeof(TOKEN_PRIVILEGES), nullptr, nullptr);
  // Unlike TurnPrivilegeOn, this accepts a privilege that was not assigned as a successful
  // restore.
  if (!ok || (GetLastError() != ERROR_SUCCESS && GetLastError() != ERROR_NOT_ALL_ASSIGNED)) {
    ShowLastError("AdjustTokenPrivileges() failure");
    CloseHandle(token);
    return FALSE;
  }
  CloseHandle(token);
  return TRUE;
}

void LastErrorText(DWORD code, char* text, size_t size) {
  // Starts empty so that a code without a system text still shows its number.
  char message[256] = "";
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, message,
                 sizeof message, nullptr);
  std::snprintf(text, size, " error==%d \n message==%s", int(code), message);
}

void ShowLastError(const char* caption) {
  char text[kBoxText];
  // The last error is read before formatting, whose own calls could replace it.
  LastErrorText(GetLastError(), text, sizeof text);
  MessageBoxA(nullptr, text, caption, MB_ICONINFORMATION);
}

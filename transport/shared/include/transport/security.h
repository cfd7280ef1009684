// The security attributes of the transport's named objects, and the
// privilege switch the port-access library uses to duplicate a port handle
// out of another process.
#pragma once

#include <nt/kernel.h>

// The descriptor and its access list, in memory the caller keeps alive while
// the attributes are used (on its stack or in its own record).
struct TransportDescriptor {
  SECURITY_DESCRIPTOR descriptor;
  DWORD acl[64];  // room for the access list of three entries
};

// Grants the local system, the administrators (both full control) and the
// authenticated users (synchronize, modify state, read and write) the use of
// the objects, nobody else anything. Handle inheritance on. FALSE, after the
// error display, when a step fails.
BOOL SetSecurityAttributes(SECURITY_ATTRIBUTES* attributes, TransportDescriptor* descriptor);
// The calling process's token with full access, or null. The caller closes it.
HANDLE GetProcessToken();
// Enables one privilege by name ("SeDebugPrivilege"), keeping the former
// state in previous. TRUE when the system assigned it.
BOOL TurnPrivilegeOn(const char* privilegeName, TOKEN_PRIVILEGES* previous);
BOOL RestorePrivileges(TOKEN_PRIVILEGES* previous);
// A message box with the last error's code and text under caption.
void ShowLastError(const char* caption);
// The text ShowLastError shows for a code, cut to the box's 100 bytes.
void LastErrorText(DWORD code, char* text, size_t size);

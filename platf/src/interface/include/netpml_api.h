// The calls of the network printer-management library netpml, as the core
// binds them by name and as the library defines them. Results: negative on
// failure; NetReadTrap 1 when a trapped value was handed over, 0 when none
// is left; NetStatus 1 or 2 for a status level, anything else for none.
#pragma once

#include <nt/base.h>

// The client's notice: wParam 0; lParam high word the client handle, low
// word 0 for a trap and 1 for a lost link. Called on the thread that
// registered, from its message loop.
typedef void(WINAPI* NETPMLCALLBACK)(WPARAM wParam, LPARAM lParam);

#define NETPML_NOTICE_TRAP 0
#define NETPML_NOTICE_LINK_LOST 1

typedef LONG(WINAPI* NetRegisterFn)(NETPMLCALLBACK callback, WORD* handle, const WCHAR* port);
typedef LONG(WINAPI* NetUnRegisterFn)(WORD handle);
typedef LONG(WINAPI* NetReadTrapFn)(WORD handle, WORD* tag, BYTE* value, WORD size, WORD* length, BYTE* type);
typedef LONG(WINAPI* NetGetObjectValueFn)(WORD handle, WORD tag, BYTE* value, WORD size, BYTE* type, WORD* length);
typedef LONG(WINAPI* NetEnableNotificationFn)(WORD handle, WORD tag);
typedef LONG(WINAPI* NetDisableNotificationFn)(WORD handle, WORD tag);
typedef LONG(WINAPI* NetStatusFn)(const WCHAR* port);

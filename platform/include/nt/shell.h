// The shell, help and session calls the system makes. None of them acts on
// this machine: each call is recorded in the root's log/uihooks.log, one
// line per call ("name\targ\targ..." with backslash, tab and line breaks
// escaped as \\, \t, \n, \r), and answered from the root's script
// ui/hooks.answers ("name\tanswer" lines, the first line of that name taken
// and removed) or by default (success). ExitWindowsEx never ends the
// session of the machine it runs on.
#pragma once

#include <nt/user.h>

#define HELP_CONTEXT 0x0001L
#define HELP_QUIT 0x0002L
#define HELP_INDEX 0x0003L
#define HELP_CONTENTS 0x0003L
#define HELP_HELPONHELP 0x0004L
#define HELP_CONTEXTPOPUP 0x0008L
#define HELP_FINDER 0x000BL
#define HELP_WM_HELP 0x000CL

#define EWX_LOGOFF 0
#define EWX_SHUTDOWN 0x00000001
#define EWX_REBOOT 0x00000002
#define EWX_FORCE 0x00000004
#define EWX_POWEROFF 0x00000008

// Answers a value above 32 on success (default 42), as the original does.
WINBASEAPI HINSTANCE WINAPI ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                          LPCWSTR directory, INT show);
// Recorded as "WinHelpW\tfile\tcommand\tdata" (command and data in decimal;
// data is the context number for HELP_CONTEXT). Default answer TRUE.
WINBASEAPI BOOL WINAPI WinHelpW(HWND owner, LPCWSTR helpFile, UINT command, ULONG_PTR data);
// Recorded as "ExitWindowsEx\tflags"; default answer TRUE. A scripted 0
// fails with ERROR_PRIVILEGE_NOT_HELD.
WINBASEAPI BOOL WINAPI ExitWindowsEx(UINT flags, DWORD reserved);

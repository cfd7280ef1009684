// Processes and threads: starting programs, their exit codes, the start-up
// information and command line of this process.
//
// A started program's Linux argv is its command line split by the Windows
// rules; the exact line, the show command and the current directory reach it
// through the environment (see <plat/process.h>). No shell is ever involved.
// Handles are never inherited. Exit codes travel through the Linux exit
// status, so a child's code keeps its low 8 bits; a child killed by a signal
// ends with 128 + the signal, one ended by TerminateProcess with the code
// given there.
#pragma once

#include <nt/base.h>
#include <nt/sync.h>

#define STARTF_USESHOWWINDOW 0x00000001
#define STARTF_USESIZE 0x00000002
#define STARTF_USEPOSITION 0x00000004
#define STARTF_USESTDHANDLES 0x00000100

#define DEBUG_PROCESS 0x00000001
#define CREATE_SUSPENDED 0x00000004
#define DETACHED_PROCESS 0x00000008
#define CREATE_NEW_CONSOLE 0x00000010
#define NORMAL_PRIORITY_CLASS 0x00000020
#define IDLE_PRIORITY_CLASS 0x00000040
#define HIGH_PRIORITY_CLASS 0x00000080
#define CREATE_NEW_PROCESS_GROUP 0x00000200
#define CREATE_UNICODE_ENVIRONMENT 0x00000400
#define CREATE_SEPARATE_WOW_VDM 0x00000800
#define CREATE_DEFAULT_ERROR_MODE 0x04000000
#define CREATE_NO_WINDOW 0x08000000

#define STILL_ACTIVE 259

#define PROCESS_TERMINATE 0x0001
#define PROCESS_CREATE_THREAD 0x0002
#define PROCESS_VM_OPERATION 0x0008
#define PROCESS_VM_READ 0x0010
#define PROCESS_VM_WRITE 0x0020
#define PROCESS_DUP_HANDLE 0x0040
#define PROCESS_SET_INFORMATION 0x0200
#define PROCESS_QUERY_INFORMATION 0x0400
#define PROCESS_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0xFFF)

typedef struct _STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOW, *LPSTARTUPINFOW;

typedef struct _STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// The program is `applicationName`, else the first token of `commandLine`.
// A Windows path naming an executable file of the machine runs that file;
// otherwise the base name (".exe" optional, any case) is looked up among
// the built programs. ERROR_FILE_NOT_FOUND when neither exists,
// ERROR_DIRECTORY for a bad `currentDirectory`. `environment` (ANSI, or
// UTF-16 with CREATE_UNICODE_ENVIRONMENT) replaces the environment; the
// machine root is always passed on. Only STARTF_USESHOWWINDOW of the
// start-up record is used. Of the creation flags only
// CREATE_UNICODE_ENVIRONMENT has an effect; CREATE_SUSPENDED is refused
// with ERROR_NOT_SUPPORTED. The thread handle is waitable like the process.
WINBASEAPI BOOL WINAPI CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processSa,
                                      LPSECURITY_ATTRIBUTES threadSa, BOOL inheritHandles, DWORD flags,
                                      LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startup,
                                      LPPROCESS_INFORMATION info);
WINBASEAPI BOOL WINAPI CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES processSa,
                                      LPSECURITY_ATTRIBUTES threadSa, BOOL inheritHandles, DWORD flags,
                                      LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startup,
                                      LPPROCESS_INFORMATION info);
// Above 31 on success; else 0 (out of resources), ERROR_FILE_NOT_FOUND,
// ERROR_PATH_NOT_FOUND or ERROR_BAD_FORMAT.
WINBASEAPI UINT WINAPI WinExec(LPCSTR commandLine, UINT showCommand);

WINBASEAPI void WINAPI GetStartupInfoW(LPSTARTUPINFOW startup);
WINBASEAPI void WINAPI GetStartupInfoA(LPSTARTUPINFOA startup);
WINBASEAPI LPWSTR WINAPI GetCommandLineW(void);
WINBASEAPI LPSTR WINAPI GetCommandLineA(void);
// The arguments of a command line, in one block to free with LocalFree; an
// empty line gives the program's own file name.
WINBASEAPI LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR commandLine, int* count);

// STILL_ACTIVE while the process runs. A process this one did not start
// (opened by id) reports 0 once it has ended: Linux keeps the status for
// the parent only.
WINBASEAPI BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
// Runs the process detach of the loaded modules, then ends the process.
WINBASEAPI void WINAPI ExitProcess(UINT exitCode) __attribute__((noreturn));
// Ends the process at once (no module detach for this process).
// ERROR_ACCESS_DENIED when it has already ended.
WINBASEAPI BOOL WINAPI TerminateProcess(HANDLE process, UINT exitCode);
// Any live process id; ERROR_INVALID_PARAMETER for an unknown one.
WINBASEAPI HANDLE WINAPI OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId);

WINBASEAPI HANDLE WINAPI GetCurrentProcess(void);
WINBASEAPI HANDLE WINAPI GetCurrentThread(void);
WINBASEAPI DWORD WINAPI GetCurrentProcessId(void);
WINBASEAPI DWORD WINAPI GetCurrentThreadId(void);

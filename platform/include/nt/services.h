// The service control manager: the machine's kernel-driver services.
//
// The service database is the registry key
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services: one subkey per
// service with its configuration (Type, Start, ErrorControl, ImagePath,
// Group, DisplayName). Each service's current state lives in the root's
// services/ folder, so every process of the machine sees the same states.
// Only kernel drivers (SERVICE_KERNEL_DRIVER) are kept. A driver starts at
// once when its image file exists; a stop leaves it STOP_PENDING for
// kServiceStopPendingMs of the platform clock, then it is STOPPED.
//
// Names are case-insensitive, at most 256 characters, and hold neither '/'
// nor '\' (ERROR_INVALID_NAME). Only administrators open the manager for
// changes (SC_MANAGER_CREATE_SERVICE, SC_MANAGER_LOCK) or a service for
// anything but queries (ERROR_ACCESS_DENIED). A handle lacking the right a
// call needs fails with ERROR_ACCESS_DENIED.
#pragma once

#include <nt/base.h>
#include <nt/sync.h>

typedef HANDLE SC_HANDLE;
typedef SC_HANDLE* LPSC_HANDLE;
typedef LPVOID SC_LOCK;

#define SERVICES_ACTIVE_DATABASEW u"ServicesActive"
#define MAX_SERVICE_NAME_LEN 256

// Manager rights.
#define SC_MANAGER_CONNECT 0x0001
#define SC_MANAGER_CREATE_SERVICE 0x0002
#define SC_MANAGER_ENUMERATE_SERVICE 0x0004
#define SC_MANAGER_LOCK 0x0008
#define SC_MANAGER_QUERY_LOCK_STATUS 0x0010
#define SC_MANAGER_MODIFY_BOOT_CONFIG 0x0020
#define SC_MANAGER_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | 0x003F)

// Service rights.
#define SERVICE_QUERY_CONFIG 0x0001
#define SERVICE_CHANGE_CONFIG 0x0002
#define SERVICE_QUERY_STATUS 0x0004
#define SERVICE_ENUMERATE_DEPENDENTS 0x0008
#define SERVICE_START 0x0010
#define SERVICE_STOP 0x0020
#define SERVICE_PAUSE_CONTINUE 0x0040
#define SERVICE_INTERROGATE 0x0080
#define SERVICE_USER_DEFINED_CONTROL 0x0100
#define SERVICE_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | 0x01FF)

// Service types.
#define SERVICE_KERNEL_DRIVER 0x00000001
#define SERVICE_FILE_SYSTEM_DRIVER 0x00000002
#define SERVICE_WIN32_OWN_PROCESS 0x00000010
#define SERVICE_WIN32_SHARE_PROCESS 0x00000020

// Start types.
#define SERVICE_BOOT_START 0x00000000
#define SERVICE_SYSTEM_START 0x00000001
#define SERVICE_AUTO_START 0x00000002
#define SERVICE_DEMAND_START 0x00000003
#define SERVICE_DISABLED 0x00000004

// Error control.
#define SERVICE_ERROR_IGNORE 0x00000000
#define SERVICE_ERROR_NORMAL 0x00000001
#define SERVICE_ERROR_SEVERE 0x00000002
#define SERVICE_ERROR_CRITICAL 0x00000003

// ChangeServiceConfigW: keep the value.
#define SERVICE_NO_CHANGE 0xFFFFFFFF

// States.
#define SERVICE_STOPPED 0x00000001
#define SERVICE_START_PENDING 0x00000002
#define SERVICE_STOP_PENDING 0x00000003
#define SERVICE_RUNNING 0x00000004

// Controls; a kernel driver accepts only the stop control.
#define SERVICE_CONTROL_STOP 0x00000001
#define SERVICE_CONTROL_INTERROGATE 0x00000004
#define SERVICE_ACCEPT_STOP 0x00000001

#define ERROR_INVALID_SERVICE_CONTROL 1052L
#define ERROR_SERVICE_DATABASE_LOCKED 1055L
#define ERROR_SERVICE_ALREADY_RUNNING 1056L
#define ERROR_SERVICE_DISABLED 1058L
#define ERROR_SERVICE_CANNOT_ACCEPT_CTRL 1061L
#define ERROR_SERVICE_NOT_ACTIVE 1062L
#define ERROR_DATABASE_DOES_NOT_EXIST 1065L
#define ERROR_INVALID_SERVICE_LOCK 1071L
#define ERROR_SERVICE_EXISTS 1073L

// How long a stopped driver stays STOP_PENDING.
inline constexpr DWORD kServiceStopPendingMs = 1000;

// The key of a service's configuration under HKEY_LOCAL_MACHINE.
#define SERVICES_KEYW u"SYSTEM\\CurrentControlSet\\Services"

typedef struct _SERVICE_STATUS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;
} SERVICE_STATUS, *LPSERVICE_STATUS;

// machine: null, empty or this machine's name ("\\NAME" too); database: null
// or SERVICES_ACTIVE_DATABASEW (ERROR_DATABASE_DOES_NOT_EXIST otherwise).
WINBASEAPI SC_HANDLE WINAPI OpenSCManagerW(LPCWSTR machine, LPCWSTR database, DWORD access);
// ERROR_SERVICE_DOES_NOT_EXIST for a name the database lacks.
WINBASEAPI SC_HANDLE WINAPI OpenServiceW(SC_HANDLE manager, LPCWSTR name, DWORD access);
// Kernel drivers only (ERROR_INVALID_PARAMETER for another type, a start
// type above SERVICE_DISABLED or an error control above
// SERVICE_ERROR_CRITICAL; a driver has no account or password). The binary
// path is required; dependencies are a multi-string. A name that exists
// fails with ERROR_SERVICE_EXISTS. A tag asked for is 0: no load order
// within the group is kept.
WINBASEAPI SC_HANDLE WINAPI CreateServiceW(SC_HANDLE manager, LPCWSTR name, LPCWSTR displayName, DWORD access,
                                          DWORD serviceType, DWORD startType, DWORD errorControl,
                                          LPCWSTR binaryPath, LPCWSTR loadOrderGroup, LPDWORD tagId,
                                          LPCWSTR dependencies, LPCWSTR account, LPCWSTR password);
// Keeps every DWORD that is SERVICE_NO_CHANGE and every null text.
WINBASEAPI BOOL WINAPI ChangeServiceConfigW(SC_HANDLE service, DWORD serviceType, DWORD startType,
                                            DWORD errorControl, LPCWSTR binaryPath, LPCWSTR loadOrderGroup,
                                            LPDWORD tagId, LPCWSTR dependencies, LPCWSTR account,
                                            LPCWSTR password, LPCWSTR displayName);
WINBASEAPI BOOL WINAPI QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status);
// A driver runs when its image ("\SystemRoot\..." is the Windows directory)
// exists (ERROR_FILE_NOT_FOUND otherwise). ERROR_SERVICE_DISABLED for a
// disabled one, ERROR_SERVICE_ALREADY_RUNNING unless it is stopped.
// Arguments are not used by drivers.
WINBASEAPI BOOL WINAPI StartServiceW(SC_HANDLE service, DWORD argc, LPCWSTR* argv);
// SERVICE_CONTROL_STOP: a running driver becomes STOP_PENDING
// (ERROR_SERVICE_NOT_ACTIVE when stopped, ERROR_SERVICE_CANNOT_ACCEPT_CTRL
// while stopping); SERVICE_CONTROL_INTERROGATE only reports. Other controls:
// ERROR_INVALID_SERVICE_CONTROL. status receives the state after the control.
WINBASEAPI BOOL WINAPI ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status);
WINBASEAPI BOOL WINAPI CloseServiceHandle(SC_HANDLE handle);
// One lock for the machine: ERROR_SERVICE_DATABASE_LOCKED while any other
// lock (of this or another process) is held. A process that dies lets go.
WINBASEAPI SC_LOCK WINAPI LockServiceDatabase(SC_HANDLE manager);
WINBASEAPI BOOL WINAPI UnlockServiceDatabase(SC_LOCK lock);

// The port monitor and the parallel-port driver service: routines that an
// ExecuteAction's DLL step calls by name. They take no arguments, read
// symbols and answer nonzero for success.
#pragma once

#include "utility.h"

int AddPortMonitor();
int DeletePortMonitor();
// Nonzero when the driver has to be installed: it does not run, or its
// installed "Version" is not newer than QZECPVERSION.
int DoesQZECPNeedInstall();
int StopQZECP();
int StartQZECP();
// IODllName = NECIOName on NEC machines, else QZIOName.
int SetupIOInstallName();

// With parameters, so not callable from a script step. Each creates a
// missing service first.
int Start1284ByName(const WString& name, short startType);
int Stop1284ByName(const WString& name, short startType);
int Is1284ByNameLoaded(const WString& name);

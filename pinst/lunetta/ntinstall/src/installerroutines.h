// The installer's own routines that a DLL step calls by name: no arguments,
// nonzero for success.
#pragma once

#include "utility.h"

using InstallerRoutine = int (*)();

// The routine exported under exactly that name, or null.
InstallerRoutine FindInstallerRoutine(WView name);

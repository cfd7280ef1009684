// Taking a caller's DEVMODE into the driver's, and the resolution a record's
// quality and media ask for: both ask the printer's capabilities, so they
// live apart from the rest of the DEVMODE code, in a library that links the
// core library (common_merge).
#pragma once

#include <nt/base.h>
#include <nt/devmode.h>

#include "ntdevmode.h"

class PerPrinter;

// Merges what the printer supports of caller into dm, which is defaulted
// first when it is not valid. 1 on success, also when caller is not this
// driver's record and nothing is taken; 0 when a capability call failed
// (dm then partly merged).
int MergeDevMode(NTDEVMODE* dm, const DEVMODEW* caller, PerPrinter* printer);

// Print quality and Y resolution (public, and private 768 and 770) from the
// printer's resolution for the record's private quality and media; 300 by
// 300 and -1 when it cannot be looked up, else 0.
int SetResolution(NTDEVMODE* dm, const WCHAR* port);

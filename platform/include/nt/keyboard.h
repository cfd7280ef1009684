// The keyboard's type, from the emulated machine.
#pragma once

#include <nt/base.h>

// typeFlag 0: the keyboard type (machine.ini KeyboardType, default 4, the
// enhanced 101/102-key keyboard); 1: its OEM subtype (KeyboardSubtype,
// default 0); 2: the number of function keys (KeyboardFunctionKeys, default
// 12). Any other flag answers 0.
WINBASEAPI int WINAPI GetKeyboardType(int typeFlag);

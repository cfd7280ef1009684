// Routines of the program that install scripts name: script routines, the
// display classes' start routines and the display thread's starter. The
// program exports none of them, so a fixed table maps the names the scripts
// write to the routines; each kind of caller finds only its own kind.
#pragma once

#include <nt/module.h>

#include "utility.h"

enum class RoutineKind {
  kScript,         // int routine(void), called by an execute step
  kDisplay,        // a display class's start routine
  kThreadStarter,  // the display thread's starter
};

using ScriptRoutine = int (*)();

// In the program's own module the table, elsewhere the module's exports.
// The name is narrowed to the low byte of each character (names are
// ASCII). Not found: message 177 with the name, null.
void* GetProcByName(HMODULE module, WView name, RoutineKind kind);

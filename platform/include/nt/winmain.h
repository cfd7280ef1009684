// The entry of the system's programs; the platform's main() calls it with the
// program's command line (without the program name) and show command.
#pragma once

#include <nt/base.h>

extern "C" int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand);

// The system's message text for the calling thread's last error.
#pragma once

#include "utility.h"

// The text of GetLastError() in the user's default language, or empty (and
// false) when the system has none. Read it right after the failing call.
bool GetSystemErrorText(WString& text);

// Starting programs.
#include <new>

#include <nt/kernel.h>

#include "cssystem.h"
#include "csstring.h"

// Starts a program without waiting for it and reports only whether the start succeeded.
LONG CSCreateProcess(const WCHAR* commandLine, SHORT showWindow) {
  if (!commandLine) return CSSYS_PROCESS_NOT_STARTED;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = WORD(showWindow);
  PROCESS_INFORMATION info{};
  // The call may write into its command line.
  int length = CSiStrlen(commandLine);
  WCHAR* line = new (std::nothrow) WCHAR[size_t(length) + 1];
  if (!line) return CSSYS_PROCESS_NOT_STARTED;
  CSiStrcpy(line, commandLine);
  BOOL started = CreateProcessW(nullptr, line, nullptr, nullptr, FALSE,
                                CREATE_DEFAULT_ERROR_MODE | NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup, &info);
  // Read before delete[], because freeing memory may overwrite the thread's last error.
  DWORD error = GetLastError();
  delete[] line;
  if (!started) {
    char message[64];
    CSSprintf(message, "CSCreateProcess: call failed with error %d\n", int(error));
    OutputDebugStringA(message);
    return CSSYS_PROCESS_NOT_STARTED;
  }
  // Closing these handles does not end the new program; keeping them would leak two handles per
  // start and hold its process object after it exits.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return 0;
}

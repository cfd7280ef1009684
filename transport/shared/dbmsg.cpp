// The transport debug log.
#include <transport/dbmsg.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <nt/kernel.h>

uint16_t wDbWin = 0;
uint16_t wDbLog = 0;

namespace {

int bLogActive = FALSE;
char szDebugModuleName[32];
char szDebugLogFile[128];
char szDebugLogDataFile[128];
constexpr size_t kMsgSize = 512;
constexpr size_t kBuffSize = 280;
// A dump line stops listing bytes once it is longer than this, counted after
// the process and thread ids (so a line with the usual tag and value holds
// all 32 bytes, and a longer tag or value fewer).
constexpr size_t kDumpLineLimit = 146;
constexpr size_t kIdsPrefix = 19;  // "%08lX/%08lX  "

// Appends text to a file opened for reading and writing, made when missing.
void AppendTo(const char* file, const char* text, size_t size) {
  if (!file[0]) return;
  HANDLE h = CreateFileA(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  SetFilePointer(h, 0, nullptr, FILE_END);
  DWORD n = 0;
  WriteFile(h, text, DWORD(size), &n, nullptr);
  CloseHandle(h);
}

// Appends to a bounded buffer, cutting what does not fit.
void Append(char* buffer, size_t size, size_t* used, const char* text) {
  while (*text && *used + 1 < size) buffer[(*used)++] = *text++;
  buffer[*used] = '\0';
}

}  // namespace

uint16_t fstrtou(const char* text) {
  uint16_t v = 0;
  for (; text && *text >= '0' && *text <= '9'; ++text) v = uint16_t(v * 10 + (*text - '0'));
  return v;
}

uint16_t DbgLevelSum(const char* text) {
  uint16_t sum = 0;
  const char* p = text;
  while (p && *p) {
    while (*p && std::strchr(" +,", *p)) ++p;
    if (!*p) break;
    sum = uint16_t(sum + fstrtou(p));
    while (*p && !std::strchr(" +,", *p)) ++p;
  }
  return sum;
}

void DBMSG_INIT(const char* moduleName) {
  std::snprintf(szDebugModuleName, sizeof szDebugModuleName, "%s", moduleName ? moduleName : "");
  wDbWin = 0;
  wDbLog = 0;
  char value[kMsgSize];
  GetPrivateProfileStringA("DebugMsg", szDebugModuleName, "", value, sizeof value, "PRNSHARE.INI");
  wDbWin = DbgLevelSum(value);
  GetPrivateProfileStringA("DebugMsg", "LogDataLevel", "", value, sizeof value, "PRNSHARE.INI");
  wDbLog = DbgLevelSum(value);
  GetPrivateProfileStringA("DebugMsg", "LogFile", "", szDebugLogFile, sizeof szDebugLogFile, "PRNSHARE.INI");
  GetPrivateProfileStringA("DebugMsg", "LogDataFile", "", szDebugLogDataFile, sizeof szDebugLogDataFile,
                           "PRNSHARE.INI");
  bLogActive = szDebugLogFile[0] != '\0';
}

void DebugMsg(const char* format, ...) {
  char szDbgMsg[kMsgSize];
  char part[WSPRINTF_LIMIT];
  size_t used = 0;
  szDbgMsg[0] = '\0';
  if (wDbWin & DBG_PREFIX_PROCESS) {
    const DWORD tick = GetTickCount();
    wsprintfA(part, "%08lX/%08lX  %5lu.%03lu  ", GetCurrentProcessId(), GetCurrentThreadId(), tick / 1000,
              tick % 1000);
    Append(szDbgMsg, sizeof szDbgMsg, &used, part);
  }
  if (!(wDbWin & DBG_NO_MODULE)) {
    wsprintfA(part, "%s: ", szDebugModuleName);
    Append(szDbgMsg, sizeof szDbgMsg, &used, part);
  }
  va_list args;
  va_start(args, format);
  wvsprintfA(part, format, args);  // bounded by the formatter's own limit
  va_end(args);
  Append(szDbgMsg, sizeof szDbgMsg, &used, part);
  if (bLogActive)
    WriteLogFile(szDbgMsg);
  else
    OutputDebugStringA(szDbgMsg);
}

void WriteLogFile(const char* text) { AppendTo(szDebugLogFile, text, std::strlen(text)); }

void LogByteData(const char* tag, unsigned long value, const void* data, unsigned long count) {
  if (!szDebugLogDataFile[0]) return;
  char buff[kBuffSize];
  const DWORD tick = GetTickCount();
  // Room for the line end is kept whatever the tag.
  const size_t room = sizeof buff - 2;
  int n = std::snprintf(buff, room, "%08lX/%08lX  %5lu.%03lu %-10s %8lX %5lu:",
                        static_cast<unsigned long>(GetCurrentProcessId()),
                        static_cast<unsigned long>(GetCurrentThreadId()), static_cast<unsigned long>(tick / 1000),
                        static_cast<unsigned long>(tick % 1000), tag ? tag : "", value, count);
  size_t used = n < 0 ? 0 : std::min(size_t(n), room - 1);
  if (data && count) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (unsigned long i = 0; i < count && i < 32 && used - kIdsPrefix <= kDumpLineLimit; ++i) {
      char hex[4];
      std::snprintf(hex, sizeof hex, " %.2X", bytes[i]);
      Append(buff, room, &used, hex);
    }
  }
  Append(buff, sizeof buff, &used, "\r\n");
  AppendTo(szDebugLogDataFile, buff, used);
}

/*
 * Appends log text to one file per process, whose name comes from a symbol. GetLog hands out the
 * single CLog, and Write opens the file late, on the first text that finds LOG defined, then
 * converts each text to the ANSI code page and writes it. All three take the engine lock, as does
 * CloseLog, which deletes the object: a pointer from GetLog must not be used after that.
 */
#include "log.h"

#include <memory>
#include <new>

#include <nt/file.h>
#include <nt/kernel.h>
#include <nt/strings.h>
#include <nt/sync.h>

#include "engine_lock.h"
#include "symbol.h"

namespace {

std::unique_ptr<CLog>& TheLog() {
  static std::unique_ptr<CLog> log;
  return log;
}

// Opening expands $(LOG), and expansion may want to log: such a line is dropped.
thread_local bool tOpening = false;

}  // namespace

CLog::CLog() = default;

CLog::~CLog() {
  if (file_) CloseHandle(file_);
}

bool CLog::Open() {
  WString name = name_.Get(true);
  if (name.empty()) return false;
  HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER zero{};
  // OPEN_ALWAYS keeps an existing file's content and starts at offset 0, so without this seek new
  // lines would overwrite the old ones.
  SetFilePointerEx(h, zero, nullptr, FILE_END);
  file_ = h;
  open_ = true;
  return true;
}

int CLog::Write(WView text) {
  CEngineLock lock;
  if (!open_) {
    if (tOpening) return 1;
    if (!GetSymbolTable()) return 0;
    WString name;
    if (!GetRawSymbolValue(u"LOG", kSymbolString, name)) return 1;
    tOpening = true;
    bool ok = Open();
    tOpening = false;
    if (!ok) return 0;
  }
  WString lines;
  lines.reserve(text.size() + 8);
  for (char16_t c : text) {
    // "a\nb" becomes "a\r\nb": three characters in, four out.
    if (c == u'\n') lines += u'\r';
    lines += c;
  }
  std::string narrow;
  if (!lines.empty()) {
    int n = WideCharToMultiByte(CP_ACP, 0, lines.data(), int(lines.size()), nullptr, 0, nullptr, nullptr);
    narrow.resize(size_t(n > 0 ? n : 0));
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, lines.data(), int(lines.size()), narrow.data(), n, nullptr, nullptr);
  }
  DWORD written = 0;
  // Unbuffered: every line is on disk at once, so a crash loses none.
  return (narrow.empty() || WriteFile(file_, narrow.data(), DWORD(narrow.size()), &written, nullptr)) ? 1 : 0;
}

CLog* GetLog() {
  CEngineLock lock;
  auto& log = TheLog();
  if (!log) log.reset(new (std::nothrow) CLog);
  return log.get();
}

void CloseLog() {
  CEngineLock lock;
  TheLog().reset();
}

int LogText(CLog* log, WView text) { return log ? log->Write(text) : 0; }

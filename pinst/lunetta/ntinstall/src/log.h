// The install log: lines appended to the text file named by the symbol LOG.
#pragma once

#include <nt/base.h>

#include "expandable.h"
#include "format.h"

class CLog {
 public:
  CLog();
  ~CLog();
  CLog(const CLog&) = delete;
  CLog& operator=(const CLog&) = delete;

  // Writes an already formatted text: 1 written or dropped because LOG is
  // not defined yet, 0 without a symbol table or when the file cannot be
  // opened. The file stays open once opened; "\n" becomes a line end.
  int Write(WView text);
  bool IsOpen() const { return open_; }

 private:
  bool Open();

  CExpandableString name_{u"$(LOG)"};
  bool open_ = false;
  HANDLE file_ = nullptr;
};

// The process's log, made on first use (null only when memory runs out).
CLog* GetLog();
// Closes and deletes it; the next GetLog makes a new one.
void CloseLog();

int LogText(CLog* log, WView text);

template <typename... Args>
int LogLine(CLog* log, WView format, const Args&... args) {
  return LogText(log, FormatText(format, {FormatArg(args)...}));
}

#include "systemerror.h"

#include <nt/debug.h>
#include <nt/memory.h>

namespace {

// The user's default language, as the system table is asked for.
constexpr DWORD kLangUserDefault = 0x0400;

}  // namespace

bool GetSystemErrorText(WString& text) {
  const DWORD code = GetLastError();
  LPWSTR block = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, kLangUserDefault, reinterpret_cast<LPWSTR>(&block), 0, nullptr);
  text.clear();
  if (!block) return false;
  text.assign(block, n);
  LocalFree(block);
  SetLastError(code);
  return true;
}

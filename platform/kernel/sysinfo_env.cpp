// The process environment. It is the host process's own, so programs the
// platform starts inherit it; Windows names are case-insensitive, so lookups
// match any case and a change keeps the case of the existing entry.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <nt/sysinfo.h>
#include <plat/root.h>
#include <plat/text.h>

extern char** environ;

namespace {

// Held while environ is walked and while a getenv result is copied, because setenv and unsetenv
// may move the array or free the strings. It covers only access made through this file.
std::mutex gEnvMu;

// The name of the entry that matches, case-insensitively; empty when none.
std::string FindNameLocked(std::string_view name) {
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    // An entry without '=' has no name to compare and is skipped.
    if (!eq) continue;
    std::string_view key(*e, size_t(eq - *e));
    // Returns the entry's own spelling, since getenv, setenv and unsetenv match case exactly. It
    // is a copy, so it stays valid when the environment is changed afterwards.
    if (plat::EqualNoCaseUtf8(key, name)) return std::string(key);
  }
  return {};
}

bool Lookup(std::u16string_view name, std::u16string* value) {
  std::string n = plat::ToUtf8(name);
  {
    std::lock_guard<std::mutex> lock(gEnvMu);
    // The environment is asked first, so an existing SystemRoot or windir entry wins over the
    // built-in directory below.
    std::string key = FindNameLocked(n);
    if (!key.empty()) {
      *value = plat::ToUtf16(std::getenv(key.c_str()));
      return true;
    }
  }
  // Every Windows machine has these; a host environment does not.
  if (plat::EqualNoCase(name, u"SystemRoot") || plat::EqualNoCase(name, u"windir")) {
    *value = std::u16string(plat::path::kWindowsDir);
    return true;
  }
  return false;
}

// '=' separates name from value in an environment entry, so a name cannot contain it.
bool ValidName(std::u16string_view name) { return !name.empty() && name.find(u'=') == std::u16string_view::npos; }

template <typename Ch>
DWORD Deliver(const std::basic_string<Ch>& value, Ch* buffer, DWORD size) {
  // The two results count differently: "abc" with size 3 writes nothing and returns 4, terminator
  // included, while size 4 copies it and returns 3.
  if (!buffer || size < value.size() + 1) return DWORD(value.size() + 1);
  std::memcpy(buffer, value.c_str(), (value.size() + 1) * sizeof(Ch));
  // An empty value returns 0, just as a missing variable does. Clearing the last error lets the
  // caller tell them apart.
  SetLastError(ERROR_SUCCESS);
  return DWORD(value.size());
}

bool Get(LPCWSTR name, std::u16string* value) {
  if (!name || !Lookup(plat::WideView(name), value)) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return false;
  }
  return true;
}

BOOL Set(std::u16string_view name, const std::u16string* value) {
  if (!ValidName(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string n = plat::ToUtf8(name);
  std::lock_guard<std::mutex> lock(gEnvMu);
  if (!value) {
    // The host may hold several spellings, such as Path and PATH, so removal repeats until no
    // match is left. Removing a name that does not exist succeeds.
    for (std::string key = FindNameLocked(n); !key.empty(); key = FindNameLocked(n)) ::unsetenv(key.c_str());
    return TRUE;
  }
  std::string key = FindNameLocked(n);
  // Setting "PATH" while "Path" exists updates "Path" and adds no second entry; the caller's
  // spelling is used only for a new name.
  if (key.empty()) key = n;
  if (::setenv(key.c_str(), plat::ToUtf8(*value).c_str(), 1) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

// Makes a single pass, so percent signs inside an inserted value are not expanded again. With X
// set to 1, "a%X%b%" becomes "a1b%": the last sign has no partner and is copied with the tail.
std::u16string Expand(std::u16string_view s) {
  std::u16string out;
  size_t i = 0;
  while (i < s.size()) {
    size_t open = s.find(u'%', i);
    if (open == std::u16string_view::npos) break;
    size_t close = s.find(u'%', open + 1);
    if (close == std::u16string_view::npos) break;
    out.append(s.substr(i, open - i));
    std::u16string value;
    // An unknown name, or the empty one in "%%", is copied with both its percent signs.
    if (close > open + 1 && Lookup(s.substr(open + 1, close - open - 1), &value))
      out += value;
    else
      out.append(s.substr(open, close - open + 1));
    // The closing sign is used up even when the name was unknown, so in "%A%B%" it does not open a
    // new name B.
    i = close + 1;
  }
  out.append(s.substr(i < s.size() ? i : s.size()));
  return out;
}

}  // namespace

DWORD WINAPI GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
  std::u16string value;
  if (!Get(name, &value)) return 0;
  return Deliver(value, buffer, size);
}

DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
  std::u16string value;
  // The temporary wide string lives until the end of this full expression, so the pointer stays
  // valid throughout the Get call.
  if (!Get(name ? plat::AnsiToWide(name).c_str() : nullptr, &value)) return 0;
  // Converting before Deliver makes both the size check and the result count bytes of the narrow
  // text.
  return Deliver(plat::WideToAnsi(value), buffer, size);
}

BOOL WINAPI SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
  // A null value means remove and an empty string means set to empty. Both give an empty v, so the
  // pointer passed to Set carries the difference.
  std::u16string v = value ? std::u16string(plat::WideView(value)) : std::u16string();
  return Set(plat::WideView(name), value ? &v : nullptr);
}

BOOL WINAPI SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
  // A null name becomes an empty one, which Set rejects as an invalid parameter.
  std::u16string n = name ? plat::AnsiToWide(name) : std::u16string();
  std::u16string v = value ? plat::AnsiToWide(value) : std::u16string();
  return Set(n, value ? &v : nullptr);
}

DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR dest, DWORD size) {
  if (!source) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string out = Expand(plat::WideView(source));
  // A short buffer is left untouched and no error is set. The return value is the needed size with
  // terminator in either case, so the caller compares it with the size it passed.
  if (dest && size >= out.size() + 1) std::memcpy(dest, out.c_str(), (out.size() + 1) * sizeof(WCHAR));
  return DWORD(out.size() + 1);
}

DWORD WINAPI ExpandEnvironmentStringsA(LPCSTR source, LPSTR dest, DWORD size) {
  if (!source) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string out = plat::WideToAnsi(Expand(plat::AnsiToWide(source)));
  if (dest && size >= out.size() + 1) std::memcpy(dest, out.c_str(), out.size() + 1);
  return DWORD(out.size() + 1);
}

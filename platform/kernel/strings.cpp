// String and character routines of the kernel, and MulDiv.
#include <locale.h>
#include <wctype.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <nt/strings.h>
#include <plat/text.h>

namespace {

// The inverse of plat::UpperChar over the same scripts.
char16_t LowerChar(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  // Latin-1 capitals lie 32 below their small letters; 0xD7 is the multiplication sign in the
  // middle of them.
  if (c < 0x100) return (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? char16_t(c + 32) : c;
  if (c <= 0x17F) {
    // Exceptions to the pair rule below: the even rule would turn 0x130 into 0x131 and 0x138 into
    // 0x139, and the partner of 0x178 lies back in Latin-1.
    if (c == 0x130) return u'i';
    if (c == 0x178) return 0xFF;
    if (c == 0x138 || c == 0x149 || c == 0x17F) return c;
    // Here capital and small letter are neighbours, with the capital on the even code except in
    // these two stretches. So 0x100 gives 0x101, 0x139 gives 0x13A, and 0x101 stays as it is.
    bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    return (oddUpper ? c % 2 == 1 : c % 2 == 0) ? char16_t(c + 1) : c;
  }
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return char16_t(c + 32);
  if (c >= 0x410 && c <= 0x42F) return char16_t(c + 32);
  // This Cyrillic row sits 80 below its small letters, unlike the main alphabet above: 0x401 gives
  // 0x451.
  if (c >= 0x400 && c <= 0x40F) return char16_t(c + 80);
  if (c >= 0xFF21 && c <= 0xFF3A) return char16_t(c + 32);
  return c;
}

// One byte of the ANSI code page through a wide mapping; a result the code
// page cannot hold leaves the byte as it was.
char MapAnsi(char c, char16_t (*map)(char16_t)) {
  char16_t w = plat::AnsiToWide(std::string_view(&c, 1))[0];
  char16_t m = map(w);
  if (m == w) return c;
  std::string a = plat::WideToAnsi(std::u16string_view(&m, 1));
  // A '?' that the mapping did not ask for is the converter's substitute, so the original byte is
  // kept.
  return (a[0] == '?' && m != u'?') ? c : a[0];
}

// The CharUpper and CharLower calls take either a string or a single character passed as the
// pointer's value. Anything below 0x10000 counts as a character, so null is never dereferenced.
bool IsCharPointer(const void* p) { return (reinterpret_cast<uintptr_t>(p) >> 16) != 0; }

template <typename Ch>
size_t Length(const Ch* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Orders by the value of the 16-bit units, without any locale, and reduces the result to -1, 0 or
// 1. A prefix sorts first: "ab" against "abc" gives -1.
int CompareWide(std::u16string_view a, std::u16string_view b) {
  int r = a.compare(b);
  return Sign(r);
}

// Character classes of all of Unicode, from the host's C.UTF-8 locale; where
// the host lacks it, the cased letters that UpperChar knows.
locale_t ClassLocale() {
  // Created once, on first use, and kept for the life of the process. It is null if the host lacks
  // the locale, which sends the callers to their fallback.
  static locale_t loc = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  return loc;
}

bool IsUpper(char16_t c) {
  // Half of a surrogate pair is not a character by itself, so it belongs to no class.
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  if (locale_t l = ClassLocale()) return ::iswupper_l(wint_t(c), l);
  return LowerChar(c) != c;
}

bool IsLower(char16_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  if (locale_t l = ClassLocale()) return ::iswlower_l(wint_t(c), l);
  // 0xDF is a small letter without a single-character capital in Latin-1, so it is named
  // explicitly.
  return plat::UpperChar(c) != c || c == 0xDF;
}

bool IsAlpha(char16_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  if (locale_t l = ClassLocale()) return ::iswalpha_l(wint_t(c), l);
  return IsUpper(c) || IsLower(c);
}

}  // namespace

// Works on 64-bit magnitudes and puts the sign back at the end, so halves round away from zero: -7
// * 1 / 2 has quotient 3 and remainder 1, becomes 4 and returns -4. A zero divisor or an overflow
// returns -1, which can also be a genuine result.
int WINAPI MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  int64_t p = int64_t(a) * b;
  uint64_t num = p < 0 ? uint64_t(-p) : uint64_t(p);
  uint64_t den = c < 0 ? uint64_t(-int64_t(c)) : uint64_t(c);
  uint64_t q = num / den;
  if ((num % den) * 2 >= den) ++q;
  bool negative = (p < 0) != (c < 0);
  // The negative side reaches one further, since INT32_MIN has no positive counterpart.
  if (q > (negative ? uint64_t(INT32_MAX) + 1 : uint64_t(INT32_MAX))) return -1;
  return negative ? int(-int64_t(q)) : int(q);
}

int WINAPI lstrlenW(LPCWSTR s) { return s ? int(Length(s)) : 0; }
int WINAPI lstrlenA(LPCSTR s) { return s ? int(std::strlen(s)) : 0; }

LPWSTR WINAPI lstrcpyW(LPWSTR dest, LPCWSTR source) {
  if (!dest || !source) return nullptr;
  // The + 1 carries the terminator along. The caller must provide room for it, as no size is
  // passed.
  std::memmove(dest, source, (Length(source) + 1) * sizeof(WCHAR));
  return dest;
}

LPSTR WINAPI lstrcpyA(LPSTR dest, LPCSTR source) {
  if (!dest || !source) return nullptr;
  std::memmove(dest, source, std::strlen(source) + 1);
  return dest;
}

namespace {
template <typename Ch>
Ch* CopyN(Ch* dest, const Ch* source, int max) {
  if (!dest || !source) return nullptr;
  // max counts the terminator: 4 with "hello" stores "hel" and a zero. With max at 0 or below
  // nothing is written, not even the terminator.
  if (max <= 0) return dest;
  int i = 0;
  for (; i < max - 1 && source[i]; ++i) dest[i] = source[i];
  dest[i] = 0;
  return dest;
}
}  // namespace

LPWSTR WINAPI lstrcpynW(LPWSTR dest, LPCWSTR source, int max) { return CopyN(dest, source, max); }
LPSTR WINAPI lstrcpynA(LPSTR dest, LPCSTR source, int max) { return CopyN(dest, source, max); }

LPWSTR WINAPI lstrcatW(LPWSTR dest, LPCWSTR source) {
  if (!dest || !source) return nullptr;
  std::memmove(dest + Length(dest), source, (Length(source) + 1) * sizeof(WCHAR));
  return dest;
}

LPSTR WINAPI lstrcatA(LPSTR dest, LPCSTR source) {
  if (!dest || !source) return nullptr;
  std::memmove(dest + std::strlen(dest), source, std::strlen(source) + 1);
  return dest;
}

int WINAPI lstrcmpW(LPCWSTR a, LPCWSTR b) { return CompareWide(plat::WideView(a), plat::WideView(b)); }

// The narrow forms compare the characters the bytes stand for, so the order
// is the same as for the wide text.
int WINAPI lstrcmpA(LPCSTR a, LPCSTR b) {
  return CompareWide(plat::AnsiToWide(a ? a : ""), plat::AnsiToWide(b ? b : ""));
}

int WINAPI lstrcmpiW(LPCWSTR a, LPCWSTR b) { return plat::CompareNoCase(plat::WideView(a), plat::WideView(b)); }

int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b) {
  return plat::CompareNoCase(plat::AnsiToWide(a ? a : ""), plat::AnsiToWide(b ? b : ""));
}

LPWSTR WINAPI CharUpperW(LPWSTR s) {
  if (!IsCharPointer(s))
    return reinterpret_cast<LPWSTR>(uintptr_t(plat::UpperChar(char16_t(reinterpret_cast<uintptr_t>(s)))));
  for (WCHAR* p = s; *p; ++p) *p = plat::UpperChar(*p);
  return s;
}

LPSTR WINAPI CharUpperA(LPSTR s) {
  if (!IsCharPointer(s)) {
    char c = char(reinterpret_cast<uintptr_t>(s) & 0xFF);
    // The cast to uint8_t stops sign extension, which would turn a byte such as 0xE9 into a huge
    // pointer value.
    return reinterpret_cast<LPSTR>(uintptr_t(uint8_t(MapAnsi(c, plat::UpperChar))));
  }
  for (char* p = s; *p; ++p) *p = MapAnsi(*p, plat::UpperChar);
  return s;
}

LPWSTR WINAPI CharLowerW(LPWSTR s) {
  if (!IsCharPointer(s))
    return reinterpret_cast<LPWSTR>(uintptr_t(LowerChar(char16_t(reinterpret_cast<uintptr_t>(s)))));
  for (WCHAR* p = s; *p; ++p) *p = LowerChar(*p);
  return s;
}

DWORD WINAPI CharUpperBuffW(LPWSTR s, DWORD length) {
  if (!s) return 0;
  // Goes by the count alone; a zero character does not end the run.
  for (DWORD i = 0; i < length; ++i) s[i] = plat::UpperChar(s[i]);
  return length;
}

LPWSTR WINAPI CharNextW(LPCWSTR s) {
  if (!s) return nullptr;
  // Stays put on the terminator, so a loop cannot step past the end. It moves by one 16-bit unit,
  // so a surrogate pair takes two steps.
  return const_cast<LPWSTR>(*s ? s + 1 : s);
}

BOOL WINAPI IsCharAlphaW(WCHAR c) { return IsAlpha(c); }
BOOL WINAPI IsCharAlphaNumericW(WCHAR c) { return IsAlpha(c) || (c >= u'0' && c <= u'9'); }
BOOL WINAPI IsCharUpperW(WCHAR c) { return IsUpper(c); }
BOOL WINAPI IsCharLowerW(WCHAR c) { return IsLower(c); }

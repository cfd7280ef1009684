// Strings in three widths. The internal width is wide, so every CSi
// function is its CSw twin. Case mapping and classes know ASCII only.
#include "csstring.h"

#include <cstdarg>
#include <cstring>

#include <nt/kernel.h>

#include "csbytes.h"

namespace {

// Implements string conversion, search, copying, comparison, splitting and character classes for
// narrow and wide text. Most public functions only choose a character type and pass on to one
// shared template, so a change to a template reaches each width built on it. Formatting, plain
// copying and appending go to the platform's own routines instead. Tokenising is the one job that
// keeps state between calls, in a position held per thread.
template <typename Ch>
bool IsLower(Ch c) {
  return c >= 'a' && c <= 'z';
}
template <typename Ch>
bool IsUpper(Ch c) {
  return c >= 'A' && c <= 'Z';
}
template <typename Ch>
bool IsDigit(Ch c) {
  return c >= '0' && c <= '9';
}
template <typename Ch>
bool IsSpace(Ch c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
// Case folding on unsigned values, so bytes of 128 and above compare high.
inline unsigned Fold(unsigned c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
// Where char is signed, byte 0xE9 would otherwise widen to 0xFFFFFFE9 and no longer equal its own
// byte value.
inline unsigned Unsigned(char c) { return static_cast<unsigned char>(c); }
inline unsigned Unsigned(WCHAR c) { return c; }

template <typename Ch>
Ch* IntToText(int value, Ch* buffer) {
  // Ten digits are the most an int needs, and the sign goes straight to the output. The caller's
  // buffer needs up to 12 characters: sign, ten digits and terminator.
  Ch digits[12];
  int n = 0;
  // Widened first, because negating -2147483648 would overflow an int.
  int64_t v = value;
  uint64_t magnitude = v < 0 ? uint64_t(-v) : uint64_t(v);
  // The body runs at least once, so 0 gives "0". Digits come out lowest first and are copied back
  // in reverse: -305 collects 5, 0, 3 and is written as "-305".
  do {
    digits[n++] = Ch('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  Ch* out = buffer;
  if (value < 0) *out++ = Ch('-');
  while (n) *out++ = digits[--n];
  *out = 0;
  return buffer;
}

int TextToInt(const char* text) {
  if (!text) return 0;
  while (IsSpace(*text)) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  // Unsigned arithmetic makes an oversized number wrap instead of overflowing an int: "4294967297"
  // gives 1. Parsing ends at the first character that is no digit, so "-12a" gives -12 and a text
  // without digits gives 0.
  uint32_t v = 0;
  for (; IsDigit(*text); ++text) v = v * 10 + uint32_t(*text - '0');
  return int(negative ? 0u - v : v);
}

int WideTextToInt(const WCHAR* text) {
  if (!text) return 0;
  // The narrow copy of at most 19 characters, as through a 20-byte buffer.
  char narrow[20] = {};
  int n = lstrlenW(text);
  if (n > 19) n = 19;
  // The conversion of a counted text adds no terminator; the limit of 19 leaves the last zeroed
  // byte to serve as one. Leading spaces use up part of the 19.
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, text, n, narrow, 19, nullptr, nullptr);
  return TextToInt(narrow);
}

template <typename Ch>
Ch* FindChar(const Ch* text, Ch c) {
  for (;; ++text) {
    // The match is tested before the end, so a search for 0 returns the address of the terminator
    // rather than null.
    if (*text == c) return const_cast<Ch*>(text);
    if (!*text) return nullptr;
  }
}

template <typename Ch>
Ch* FindLastChar(const Ch* text, Ch c) {
  const Ch* found = nullptr;
  // One forward pass remembers the latest match; here too a search for 0 finds the terminator.
  for (;; ++text) {
    if (*text == c) found = text;
    if (!*text) return const_cast<Ch*>(found);
  }
}

template <typename Ch>
int Length(const Ch* text) {
  // Null counts as an empty text, which matches what lstrlenA does for CSStrlen.
  if (!text) return 0;
  int n = 0;
  while (text[n]) ++n;
  return n;
}

template <typename Ch>
Ch* CopyN(Ch* dest, const Ch* source, int n) {
  int i = 0;
  // Works as strncpy does: "ab" with n = 4 writes a, b, 0, 0, while a source of n or more
  // characters leaves dest without a terminator. Callers who need one must add it.
  for (; i < n && source[i]; ++i) dest[i] = source[i];
  for (; i < n; ++i) dest[i] = 0;
  return dest;
}

template <typename Ch>
int Compare(const Ch* a, const Ch* b, int n, bool fold) {
  // A negative n means no limit, and the comparison then runs until a difference or the common
  // end.
  for (int i = 0; n < 0 || i < n; ++i) {
    unsigned x = Unsigned(a[i]), y = Unsigned(b[i]);
    if (fold) {
      // Folding goes to lower case, which decides where the characters between 'Z' and 'a' sort:
      // '_' (95) comes before 'A', which is compared as 97.
      x = Fold(x);
      y = Fold(y);
    }
    if (x != y) return x < y ? -1 : 1;
    // Both characters are equal here, so a zero means both texts ended together.
    if (!x) return 0;
  }
  return 0;
}

template <typename Ch>
bool IsDelimiter(Ch c, const Ch* delimiters) {
  // The terminator never counts as a delimiter, so Tokenize must test for the end itself or its
  // scan for a token's end would run past the text.
  for (; *delimiters; ++delimiters)
    if (*delimiters == c) return true;
  return false;
}

// strtok over a position kept per thread.
template <typename Ch>
Ch* Tokenize(Ch* text, const Ch* delimiters, Ch** position) {
  // A text starts a new scan, and null continues the one at *position. With "," as delimiter,
  // "a,,b" gives "a", "b" and then null, as runs of delimiters are skipped. The text is cut in
  // place, so it must be writable and must outlive the scan.
  Ch* p = text ? text : *position;
  if (!p) return nullptr;
  while (*p && IsDelimiter(*p, delimiters)) ++p;
  if (!*p) {
    *position = nullptr;
    return nullptr;
  }
  Ch* token = p;
  while (*p && !IsDelimiter(*p, delimiters)) ++p;
  if (*p) {
    *p = 0;
    *position = p + 1;
  } else {
    *position = nullptr;
  }
  return token;
}

thread_local char* gNarrowToken = nullptr;
// Shared by CSiStrtok and CSwStrtok: on one thread, starting a scan with either ends the other's,
// while a narrow scan runs independently.
thread_local WCHAR* gWideToken = nullptr;

int WideFormat(WCHAR* buffer, const WCHAR* format, va_list args) { return wvsprintfW(buffer, format, args); }

}  // namespace

char* CSInttotext(int value, char* buffer) { return IntToText(value, buffer); }
WCHAR* CSiInttotext(int value, WCHAR* buffer) { return IntToText(value, buffer); }
WCHAR* CSwInttotext(int value, WCHAR* buffer) { return IntToText(value, buffer); }

int CSTexttoint(const char* text) { return TextToInt(text); }
int CSiTexttoint(const WCHAR* text) { return WideTextToInt(text); }
int CSwTexttoint(const WCHAR* text) { return WideTextToInt(text); }

int CSSprintf(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = wvsprintfA(buffer, format, args);
  va_end(args);
  return n;
}

int CSiSprintf(WCHAR* buffer, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  int n = WideFormat(buffer, format, args);
  va_end(args);
  return n;
}

int CSwSprintf(WCHAR* buffer, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  int n = WideFormat(buffer, format, args);
  va_end(args);
  return n;
}

int CSToupper(int c) { return IsLower(c) ? c - ('a' - 'A') : c; }
WCHAR CSiToupper(WCHAR c) { return IsLower(c) ? WCHAR(c - ('a' - 'A')) : c; }
WCHAR CSwToupper(WCHAR c) { return CSiToupper(c); }
int CSTolower(int c) { return IsUpper(c) ? c + ('a' - 'A') : c; }
WCHAR CSiTolower(WCHAR c) { return IsUpper(c) ? WCHAR(c + ('a' - 'A')) : c; }
WCHAR CSwTolower(WCHAR c) { return CSiTolower(c); }

char* CSStrtok(char* text, const char* delimiters) { return Tokenize(text, delimiters, &gNarrowToken); }
WCHAR* CSiStrtok(WCHAR* text, const WCHAR* delimiters) { return Tokenize(text, delimiters, &gWideToken); }
WCHAR* CSwStrtok(WCHAR* text, const WCHAR* delimiters) { return Tokenize(text, delimiters, &gWideToken); }

// Narrowing c to char lets a value such as 0xE9 match its byte even where char is signed.
char* CSStrchr(const char* text, int c) { return FindChar(text, char(c)); }
WCHAR* CSiStrchr(const WCHAR* text, WCHAR c) { return FindChar(text, c); }
WCHAR* CSwStrchr(const WCHAR* text, WCHAR c) { return FindChar(text, c); }
char* CSStrrchr(const char* text, int c) { return FindLastChar(text, char(c)); }
WCHAR* CSiStrrchr(const WCHAR* text, WCHAR c) { return FindLastChar(text, c); }
WCHAR* CSwStrrchr(const WCHAR* text, WCHAR c) { return FindLastChar(text, c); }

int CSStrlen(const char* text) { return lstrlenA(text); }
int CSiStrlen(const WCHAR* text) { return Length(text); }
int CSwStrlen(const WCHAR* text) { return Length(text); }

char* CSStrncpy(char* dest, const char* source, int n) { return CopyN(dest, source, n); }
WCHAR* CSiStrncpy(WCHAR* dest, const WCHAR* source, int n) { return CopyN(dest, source, n); }
WCHAR* CSwStrncpy(WCHAR* dest, const WCHAR* source, int n) { return CopyN(dest, source, n); }

char* CSStrcpy(char* dest, const char* source) { return lstrcpyA(dest, source); }
WCHAR* CSiStrcpy(WCHAR* dest, const WCHAR* source) { return lstrcpyW(dest, source); }
WCHAR* CSwStrcpy(WCHAR* dest, const WCHAR* source) { return lstrcpyW(dest, source); }

int CSStrcmpi(const char* a, const char* b) { return Compare(a, b, -1, true); }
int CSiStrcmpi(const WCHAR* a, const WCHAR* b) { return Compare(a, b, -1, true); }
int CSwStrcmpi(const WCHAR* a, const WCHAR* b) { return Compare(a, b, -1, true); }
// The count is checked here because Compare would take a negative one as no limit; comparing no
// characters counts as equal.
int CSStrncmpi(const char* a, const char* b, int n) { return n <= 0 ? 0 : Compare(a, b, n, true); }
int CSiStrncmpi(const WCHAR* a, const WCHAR* b, int n) { return n <= 0 ? 0 : Compare(a, b, n, true); }
int CSwStrncmpi(const WCHAR* a, const WCHAR* b, int n) { return n <= 0 ? 0 : Compare(a, b, n, true); }
int CSStrncmp(const char* a, const char* b, int n) { return n <= 0 ? 0 : Compare(a, b, n, false); }
int CSiStrncmp(const WCHAR* a, const WCHAR* b, int n) { return n <= 0 ? 0 : Compare(a, b, n, false); }
int CSwStrncmp(const WCHAR* a, const WCHAR* b, int n) { return n <= 0 ? 0 : Compare(a, b, n, false); }
int CSStrcmp(const char* a, const char* b) { return Compare(a, b, -1, false); }
int CSiStrcmp(const WCHAR* a, const WCHAR* b) { return Compare(a, b, -1, false); }
int CSwStrcmp(const WCHAR* a, const WCHAR* b) { return Compare(a, b, -1, false); }

char* CSStrcat(char* dest, const char* source) { return lstrcatA(dest, source); }
WCHAR* CSiStrcat(WCHAR* dest, const WCHAR* source) { return lstrcatW(dest, source); }
WCHAR* CSwStrcat(WCHAR* dest, const WCHAR* source) { return lstrcatW(dest, source); }

int CSIslower(int c) { return IsLower(c); }
int CSiIslower(WCHAR c) { return IsLower(c); }
int CSwIslower(WCHAR c) { return IsLower(c); }
int CSIsupper(int c) { return IsUpper(c); }
int CSiIsupper(WCHAR c) { return IsUpper(c); }
int CSwIsupper(WCHAR c) { return IsUpper(c); }
int CSIsalpha(int c) { return IsLower(c) || IsUpper(c); }
int CSiIsalpha(WCHAR c) { return IsLower(c) || IsUpper(c); }
int CSwIsalpha(WCHAR c) { return IsLower(c) || IsUpper(c); }
int CSIsalnum(int c) { return IsLower(c) || IsUpper(c) || IsDigit(c); }
int CSiIsalnum(WCHAR c) { return IsLower(c) || IsUpper(c) || IsDigit(c); }
int CSwIsalnum(WCHAR c) { return IsLower(c) || IsUpper(c) || IsDigit(c); }

// The result counts the terminator, so "abc" gives 4, whereas CSChar2iCharL gives 3 for the same
// text.
int CSChar2iChar(WCHAR* dest, const char* source) {
  if (!source) return 1;
  size_t n = std::strlen(source) + 1;
  if (!CSIsValidWritePtr(dest, ULONG(n * sizeof(WCHAR)))) return 1;
  // Each byte becomes the character of the same value, without a code page: 0xE9 gives U+00E9. The
  // cast stops a signed char from giving 0xFFE9.
  for (size_t i = 0; i < n; ++i) dest[i] = static_cast<unsigned char>(source[i]);
  return int(n);
}

int CSChar2iCharL(WCHAR* dest, const char* source, unsigned n) {
  if (!source) return 1;
  // The source need not be terminated within n characters; dest needs room for one more than are
  // copied.
  size_t count = strnlen(source, n);
  if (!CSIsValidWritePtr(dest, ULONG((count + 1) * sizeof(WCHAR)))) return 1;
  for (size_t i = 0; i < count; ++i) dest[i] = static_cast<unsigned char>(source[i]);
  dest[count] = 0;
  return int(count);
}

int CSiChar2Char(char* dest, const WCHAR* source) {
  for (int i = 0;; ++i) {
    // A character of 256 or more has no single-byte form. On -1 dest holds only the characters
    // before it, with no terminator, so it must not be used as a string.
    if (source[i] >= 256) return -1;
    dest[i] = static_cast<char>(source[i]);
    if (!source[i]) return i;
  }
}

// UTF-16 <-> UTF-8 and the simple case folding the platform uses for names
// (paths, object and module names, registry and INI names).
#pragma once

#include <string>
#include <string_view>

#include <nt/base.h>

namespace plat {

// Invalid sequences become U+FFFD; never fails.
PLATAPI std::string ToUtf8(std::u16string_view s);
PLATAPI std::u16string ToUtf16(std::string_view s);

// Length of a NUL-terminated wide string (0 for null).
PLATAPI size_t WideLength(const WCHAR* s);
inline std::u16string_view WideView(const WCHAR* s) { return s ? std::u16string_view(s, WideLength(s)) : std::u16string_view(); }

// Simple one-to-one upper-case mapping (ASCII, Latin-1, Latin Extended-A,
// Greek, Cyrillic); characters without a mapping stay as they are.
PLATAPI char16_t UpperChar(char16_t c);
PLATAPI std::u16string UpperCase(std::u16string_view s);
PLATAPI bool EqualNoCase(std::u16string_view a, std::u16string_view b);
// Ordinal comparison after upper-casing: <0, 0, >0.
PLATAPI int CompareNoCase(std::u16string_view a, std::u16string_view b);
// The same on UTF-8 text.
PLATAPI bool EqualNoCaseUtf8(std::string_view a, std::string_view b);

}  // namespace plat

namespace plat {

// The machine's ANSI code page (GetACP: 1252 unless the machine's
// ANSICodePage names another) and back; unmappable characters become '?'.
// Used by the narrow ("A") forms of the API.
PLATAPI std::u16string AnsiToWide(std::string_view s);
PLATAPI std::string WideToAnsi(std::u16string_view s);
// Code page 1252 whatever the machine's page.
PLATAPI std::u16string Ansi1252ToWide(std::string_view s);
PLATAPI std::string WideToAnsi1252(std::u16string_view s);

}  // namespace plat

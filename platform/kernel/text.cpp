/*
 * Converts text between UTF-8, UTF-16 and the machine's narrow code page, and compares it without
 * regard to case. The conversions do not report errors: malformed Unicode becomes U+FFFD, and a
 * character that page 1252 lacks becomes '?'. The case-insensitive comparisons fold one UTF-16
 * unit at a time through UpperChar, with a shortcut for plain ASCII in UTF-8. The narrow
 * conversions use the built-in 1252 table when that is the active page, and fall back to it when
 * the system conversion for another page yields nothing.
 */
#include <plat/text.h>

#include <nt/strings.h>

namespace plat {

std::string ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    // The bound on i + 1 keeps a high surrogate at the end from reading past the text. D83D DE00
    // combines to 0x1F600: 0x10000 + 0xF400 + 0x200.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A surrogate without its partner has no valid UTF-8 form.
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      // The lead byte carries the top bits and each following byte six more: 0xE9 becomes C3 A9.
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    // The high bits of the lead byte tell how many continuation bytes follow.
    uint8_t b = uint8_t(s[i]);
    uint32_t c;
    int extra;
    if (b < 0x80) {
      c = b;
      extra = 0;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      extra = 3;
    } else {
      // A continuation byte with no lead, or a byte from 0xF8 up, is replaced singly.
      out += char16_t(0xFFFD);
      ++i;
      continue;
    }
    // When the announced length runs past the end, one U+FFFD is written and the conversion stops,
    // so the loop below cannot read beyond s. A single byte cannot meet this condition.
    if (i + extra >= s.size() + (extra ? 0 : 1)) {
      out += char16_t(0xFFFD);
      break;
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      uint8_t cb = uint8_t(s[i + k]);
      if ((cb & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (cb & 0x3F);
    }
    // The smallest value that needs each length. It rejects overlong forms: C0 80 decodes to 0,
    // which is below 0x80.
    static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (!ok || c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out += char16_t(0xFFFD);
      // Only the lead byte is skipped, so what follows is examined afresh: C3 41 gives U+FFFD and
      // then "A".
      ++i;
      continue;
    }
    i += extra + 1;
    if (c >= 0x10000) {
      // The remaining 20 bits are split in halves: 0x1F600 leaves 0xF600, which gives D83D DE00.
      c -= 0x10000;
      out += char16_t(0xD800 + (c >> 10));
      out += char16_t(0xDC00 + (c & 0x3FF));
    } else {
      out += char16_t(c);
    }
  }
  return out;
}

size_t WideLength(const WCHAR* s) {
  if (!s) return 0;
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// Maps one unit to one unit, so text keeps its length, and a character whose capital form is
// longer, such as 0xDF, stays as it is. Units outside the ranges below, surrogates included, are
// returned unchanged.
char16_t UpperChar(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
  if (c < 0x100) {
    // The capitals of 0xB5 and 0xFF lie outside this block, so subtracting 32 would be wrong for
    // them. 0xF7 is the division sign and has no case.
    if (c == 0xB5) return 0x39C;
    if (c == 0xFF) return 0x178;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return char16_t(c - 32);
    return c;
  }
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x131) return u'I';
    if (c == 0x17F) return u'S';
    // Pairs: even upper, odd lower, except the run 0x139-0x148 and
    // 0x179-0x17E, which are odd upper, even lower.
    bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    // These two have no partner within the pairs.
    if (c == 0x138 || c == 0x149) return c;
    // In these runs 0x13A goes to 0x139; in the others 0x101 goes to 0x100.
    if (oddUpper) return (c % 2 == 0) ? char16_t(c - 1) : c;
    return (c % 2 == 1) ? char16_t(c - 1) : c;
  }
  if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return char16_t(c - 32);
  // Final sigma shares its capital with 0x3C3; subtracting 32 would give 0x3A2, which is
  // unassigned.
  if (c == 0x3C2) return 0x3A3;
  if (c >= 0x430 && c <= 0x44F) return char16_t(c - 32);
  if (c >= 0x450 && c <= 0x45F) return char16_t(c - 80);
  if (c >= 0xFF41 && c <= 0xFF5A) return char16_t(c - 32);
  return c;
}

std::u16string UpperCase(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = UpperChar(c);
  return out;
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  // Comparing lengths first is sound only because UpperChar keeps them.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  return true;
}

int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    char16_t x = UpperChar(a[i]), y = UpperChar(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // When one text is the start of the other, the shorter sorts first. The order is that of the
  // folded units, not of a language.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool EqualNoCaseUtf8(std::string_view a, std::string_view b) {
  bool ascii = true;
  for (char c : a) ascii &= (uint8_t(c) < 0x80);
  for (char c : b) ascii &= (uint8_t(c) < 0x80);
  // Byte lengths may be compared only for ASCII. Otherwise equal texts can differ in length:
  // U+017F takes two bytes and matches the one-byte "S".
  if (ascii) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      char x = a[i], y = b[i];
      if (x >= 'a' && x <= 'z') x -= 32;
      if (y >= 'a' && y <= 'z') y -= 32;
      if (x != y) return false;
    }
    return true;
  }
  return EqualNoCase(ToUtf16(a), ToUtf16(b));
}

}  // namespace plat

namespace plat {
namespace {

// Code page 1252 at 0x80-0x9F; 0 marks the five unused bytes, which map to
// the control characters of the same value.
const char16_t k1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

std::u16string Ansi1252ToWide(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    // Every byte has a result: 0x80 gives U+20AC, while the unused 0x81 gives U+0081.
    if (c >= 0x80 && c < 0xA0 && k1252[c - 0x80])
      out += k1252[c - 0x80];
    else
      out += char16_t(c);
  }
  return out;
}

std::string WideToAnsi1252(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char16_t c : s) {
    if (c < 0x80 || (c >= 0xA0 && c < 0x100)) {
      out += char(c);
      continue;
    }
    char mapped = '?';
    // The second half of the test mirrors the unused bytes, so U+0081 returns to 0x81. U+0080
    // finds no entry and stays '?', because byte 0x80 belongs to U+20AC.
    for (int i = 0; i < 32; ++i)
      if (k1252[i] == c || (!k1252[i] && c == 0x80 + i)) mapped = char(0x80 + i);
    out += mapped;
  }
  return out;
}

// Other pages (a machine configured for 932, say) go through the code-page
// conversion, so the narrow forms of the API speak the machine's page.
std::u16string AnsiToWide(std::string_view s) {
  // Empty text is settled here because the system conversion treats a length of 0 as an error.
  if (s.empty() || GetACP() == 1252) return Ansi1252ToWide(s);
  // The first call measures and the second fills. With an explicit length no terminator is
  // expected or counted, so n is exactly the size of the result.
  const int n = MultiByteToWideChar(CP_ACP, 0, s.data(), int(s.size()), nullptr, 0);
  if (n <= 0) return Ansi1252ToWide(s);
  std::u16string out(size_t(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, s.data(), int(s.size()), out.data(), n);
  return out;
}

std::string WideToAnsi(std::u16string_view s) {
  if (s.empty() || GetACP() == 1252) return WideToAnsi1252(s);
  const int n = WideCharToMultiByte(CP_ACP, 0, s.data(), int(s.size()), nullptr, 0, nullptr, nullptr);
  // A conversion that yields nothing falls back to page 1252 instead of returning an empty string.
  if (n <= 0) return WideToAnsi1252(s);
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, s.data(), int(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace plat

/*
 * Small text helpers that keep no state between calls. Split appends to the caller's list and the
 * trimming routines return fresh copies, so a result outlives the text it came from. The number
 * readers accept every text and have no way to signal a malformed one.
 */
#include "utility.h"

#include <plat/text.h>

bool EqualNoCase(WView a, WView b) { return plat::EqualNoCase(a, b); }

int CompareNoCase(WView a, WView b) { return plat::CompareNoCase(a, b); }

bool Contains(WView text, WView part) { return text.find(part) != WView::npos; }

// With "," the text "a,b,,c" gives "a", "b", "" and "c"; with limit 2 it gives "a", "b" and ",c".
// The list is not cleared first, and a separator at the end leaves an empty last piece.
void Split(WView text, WView separator, std::vector<WString>& list, int limit) {
  // An empty separator would be found at the same place forever, so it is handled before the loop.
  if (separator.empty()) {
    list.emplace_back(text);
    return;
  }
  int splits = 0;
  size_t from = 0;
  for (;;) {
    if (limit > 0 && splits >= limit) break;
    size_t at = text.find(separator, from);
    if (at == WView::npos) break;
    list.emplace_back(text.substr(from, at - from));
    from = at + separator.size();
    ++splits;
  }
  list.emplace_back(text.substr(from));
}

int32_t DecimalValue(WView text) {
  // Wrapping arithmetic: a long text overflows as a 32-bit sum would.
  uint32_t value = 0;
  uint32_t place = 1;
  for (size_t i = text.size(); i-- > 0;) {
    char16_t c = text[i];
    if (c >= u'0' && c <= u'9')
      value += uint32_t(c - u'0') * place;
    else
      value -= place;
    place *= 10;
  }
  return int32_t(value);
}

uint32_t HexValue(WView text) {
  if (text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) text.remove_prefix(2);
  uint32_t value = 0;
  uint32_t place = 1;
  // The place value wraps to 0 after eight digits, so only the last eight count: "123456789" gives
  // 0x23456789.
  for (size_t i = text.size(); i-- > 0;) {
    char16_t c = text[i];
    uint32_t digit;
    if (c >= u'0' && c <= u'9')
      digit = c - u'0';
    else if (c >= u'a' && c <= u'f')
      digit = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
      digit = c - u'A' + 10;
    else
      break;
    value += digit * place;
    place *= 16;
  }
  return value;
}

WString DecimalText(int32_t value) { return plat::ToUtf16(std::to_string(value)); }

char16_t ChooseSeparator(WView text) {
  char16_t c = u'!';
  while (text.find(c) != WView::npos) ++c;
  return c;
}

namespace {
bool Blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }
}  // namespace

WString TrimLeft(WView text) {
  size_t i = 0;
  while (i < text.size() && Blank(text[i])) ++i;
  return WString(text.substr(i));
}

WString TrimRight(WView text) {
  size_t n = text.size();
  while (n > 0 && Blank(text[n - 1])) --n;
  return WString(text.substr(0, n));
}

WString Trim(WView text) { return TrimLeft(TrimRight(text)); }

// Text routines of the installer: splitting, decimal and hexadecimal text,
// the separator of a symbol line, and comparisons without regard to case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using WString = std::u16string;
using WView = std::u16string_view;

bool EqualNoCase(WView a, WView b);
// <0, 0, >0 as a sorts before, with or after b, without regard to case.
int CompareNoCase(WView a, WView b);
bool Contains(WView text, WView part);

// Splits at every occurrence of separator (exact) from the left, at most
// limit times when limit > 0; the rest is always the last piece. An empty
// separator gives the whole text as one piece.
void Split(WView text, WView separator, std::vector<WString>& list, int limit = 0);

// Decimal text, taken from the right: a digit adds its value times the place
// value, any other character subtracts the place value ("-1" gives -9).
int32_t DecimalValue(WView text);
// Hexadecimal text without or with "0x": taken from the right until the
// first character that is no hexadecimal digit ("0x1G2" gives 2).
uint32_t HexValue(WView text);
// "%d" of a number.
WString DecimalText(int32_t value);

// The first character from '!' upward that does not occur in text.
char16_t ChooseSeparator(WView text);

WString TrimLeft(WView text);
WString TrimRight(WView text);
WString Trim(WView text);

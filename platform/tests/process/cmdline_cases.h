// Command lines and the arguments the Windows rules give, shared by the
// splitter test and the test through a real child.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testcases {

// One command line and the arguments it must split into. Two rows of the table pin the backslash
// rule: three backslashes and a quote (2*1+1) give one backslash and a literal quote, while four
// and a quote (2*2) give two backslashes and a quote that opens a group, so the blank after it
// stays inside the argument.
struct SplitCase {
  // A view, so the text must outlive the table; the string literals used here do.
  std::u16string_view line;
  // The program token is at index 0 and has its own rule: a backslash stays literal there even
  // before a quote.
  std::vector<std::u16string> argv;
  // Used as the trace message, so a failing row names the rule it breaks.
  std::string_view note;
};

// Every line starts with the program "prog"; the child test swaps in its own.
inline const SplitCase kSplitCases[] = {
    {u"prog a b c", {u"prog", u"a", u"b", u"c"}, "blanks separate"},
    {u"prog  a \t b\t\tc  ", {u"prog", u"a", u"b", u"c"}, "runs of spaces and tabs, trailing blanks"},
    {u"prog \"a b\" c", {u"prog", u"a b", u"c"}, "quotes group"},
    {u"prog \"abc\" d e", {u"prog", u"abc", u"d", u"e"}, "quotes vanish"},
    {u"prog a\\\\\\b d\"e f\"g h", {u"prog", u"a\\\\\\b", u"de fg", u"h"}, "backslashes not before a quote are literal"},
    {u"prog a\\\\\\\"b c d", {u"prog", u"a\\\"b", u"c", u"d"}, "2n+1 backslashes and a quote: n and a literal quote"},
    {u"prog a\\\\\\\\\"b c\" d e", {u"prog", u"a\\\\b c", u"d", u"e"}, "2n backslashes and a quote: n and a delimiter"},
    {u"prog a\"b\"\" c d", {u"prog", u"ab\" c d"}, "a doubled quote inside quotes is a literal quote"},
    {u"prog \"\"\"\"", {u"prog", u"\""}, "a doubled quote between quotes"},
    {u"prog \"\"", {u"prog", u""}, "an empty quoted argument"},
    {u"prog \\\"", {u"prog", u"\""}, "an escaped quote alone"},
    {u"prog \"a\\\"b\"", {u"prog", u"a\"b"}, "an escaped quote inside quotes"},
    {u"prog a\\\\", {u"prog", u"a\\\\"}, "trailing backslashes stay"},
    {u"prog \"open arg", {u"prog", u"open arg"}, "an unterminated quote runs to the end"},
    {u"prog C:\\dir\\\"x", {u"prog", u"C:\\dir\"x"}, "a path with an escaped quote"},
    {u"\"C:\\Program Files\\prog.exe\" x", {u"C:\\Program Files\\prog.exe", u"x"}, "a quoted program path"},
    {u"C:\\dir\\\"pro g\"\\prog.exe z", {u"C:\\dir\\pro g\\prog.exe", u"z"},
     "program token: backslashes literal, quotes only group"},
    {u"\"pro g\"x y", {u"pro gx", u"y"}, "program token runs on after its closing quote"},
    {u" prog a", {u"", u"prog", u"a"}, "a leading blank makes the program token empty"},
};

}  // namespace testcases

/*
 * Turns the installer's command line and the text of its font list into checked values, without
 * touching any file. Both parsers stop at the first bad item and answer false, and by then the
 * output may be partly filled, so callers use it only after true.
 */
#include "arguments.h"

#include <plat/text.h>

namespace {

bool ParseWindow(const std::u16string& text, HWND* window) {
  // Ten digits are enough for 4294967295 and keep the sum far below the 64-bit limit, so the range
  // check can wait until after the loop.
  if (text.empty() || text.size() > 10) return false;
  uint64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + uint64_t(c - u'0');
  }
  if (value == 0 || value > 0xFFFFFFFFu) return false;
  *window = reinterpret_cast<HWND>(uintptr_t(value));
  return true;
}

}  // namespace

bool ParseGlyfinstArguments(const std::vector<std::u16string>& args, GlyfinstArguments* out) {
  bool haveList = false, haveWindow = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::u16string& a = args[i];
    // A switch in last place has no value and falls through to the refusal, as does a repeated
    // one.
    const bool next = i + 1 < args.size();
    if ((a == u"/b" || a == u"/B") && next && !haveList) {
      out->list = args[++i];
      if (out->list.empty()) return false;
      haveList = true;
    } else if ((a == u"/h" || a == u"/H") && next && !haveWindow) {
      if (!ParseWindow(args[++i], &out->window)) return false;
      haveWindow = true;
    } else {
      return false;
    }
  }
  return haveList && haveWindow;
}

bool ParseFontList(std::string_view text, std::vector<std::u16string>* fonts) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty()) continue;
    std::u16string name = plat::ToUtf16(line);
    // Checked after trimming, so ".. " is caught as "..".
    if (name.find_first_of(u"\\/:") != std::u16string::npos || name == u"." || name == u"..") return false;
    fonts->push_back(std::move(name));
  }
  return true;
}

// INI files are edited by hand: any bytes parse, a parse written back gives
// the same bytes (a last line without its end gets one), and a value set
// through an edit reads back as set.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ini_document.h"

namespace {

// Splits the fuzzer's bytes: the first three bytes size a section name, a
// key and a value, taken from the bytes after them; the rest is the file.
struct Split {
  std::u16string section, key, value;
  std::string_view file;
};

std::u16string Take(std::string_view& bytes, size_t n) {
  n = std::min(n, bytes.size());
  std::u16string s(bytes.begin(), bytes.begin() + n);
  bytes.remove_prefix(n);
  return s;
}

Split SplitInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Split s;
  if (bytes.size() < 3) {
    s.file = bytes;
    return s;
  }
  const size_t a = uint8_t(bytes[0]) % 16, b = uint8_t(bytes[1]) % 16, c = uint8_t(bytes[2]) % 16;
  bytes.remove_prefix(3);
  s.section = Take(bytes, a);
  s.key = Take(bytes, b);
  s.value = Take(bytes, c);
  s.file = bytes;
  return s;
}

// A value reads back as set unless it holds what a line cannot: a line end,
// or blanks at its ends (reading trims them).
bool Storable(const std::u16string& v) {
  if (v.find_first_of(u"\r\n") != std::u16string::npos) return false;
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f'; };
  return v.empty() || (!blank(v.front()) && !blank(v.back()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Split in = SplitInput(data, size);
  plat::ini::Document doc = plat::ini::Document::Parse(in.file);
  const std::string out = doc.Serialize();
  const std::string_view text = in.file.substr(in.file.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0);
  const bool ended = text.empty() || text.back() == '\n';
  // An unended last line's own CR reads as the start of its line end.
  std::string_view kept = in.file;
  if (!ended && kept.back() == '\r') kept.remove_suffix(1);
  const std::string_view added = std::string_view(out).substr(std::min(out.size(), kept.size()));
  if (out.compare(0, kept.size(), kept) != 0 || (ended ? !added.empty() : added != "\n" && added != "\r\n"))
    std::abort();
  for (const std::u16string& section : doc.Sections())
    for (const plat::ini::Entry& e : doc.Entries(section)) {
      std::u16string value;
      if (!doc.Find(section, e.key, &value)) std::abort();
    }
  if (in.section.empty() || in.key.empty() || !Storable(in.value)) return 0;
  doc.Set(in.section, in.key, in.value);
  const plat::ini::Document again = plat::ini::Document::Parse(doc.Serialize());
  std::u16string value;
  if (!again.Find(in.section, in.key, &value) || value != in.value) std::abort();
  return 0;
}

/*
 * Parses INI text into a list of lines, answers lookups from that list, edits it and joins it back
 * into bytes. A line holds its raw text beside the decoded name and value: lookups use the decoded
 * fields while Serialize writes the raw text, so code that makes a line must fill both alike.
 * Section membership is not stored but worked out from line order on each call, so a section split
 * over several headers reads as one. Edits address lines by index, and indexes taken before an
 * insertion or a drop no longer hold after it.
 */
#include "ini_document.h"

#include <plat/text.h>

namespace plat::ini {
namespace {

constexpr size_t kNone = size_t(-1);

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
  return s;
}

// Characters that are always escaped in names.
bool Special(char16_t c) {
  return c < 0x20 || c == 0x7F || c == u'=' || c == u'[' || c == u']' || c == u';' || c == u'#';
}

// What "%XX" stands for, or -1 when it is no escape of ours.
int Escape(std::string_view s, size_t at) {
  if (at + 3 > s.size()) return -1;
  // Lower-case digits do not count, so "%3d" stays plain text while "%3D" reads as '='.
  auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
  int hi = hex(s[at + 1]), lo = hex(s[at + 2]);
  if (hi < 0 || lo < 0) return -1;
  char16_t c = char16_t(hi * 16 + lo);
  // "%41" is well formed but stays as it is, since 'A' is never written escaped. Accepted codes
  // are all below 0x80, so DecodeName can append each as a single UTF-8 byte.
  return (Special(c) || c == u' ' || c == u'%') ? int(c) : -1;
}

}  // namespace

std::string EncodeName(std::u16string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::u16string out;
  out.reserve(name.size());
  auto put = [&](char16_t c) {
    out += u'%';
    out += char16_t(kHex[c >> 4]);
    out += char16_t(kHex[c & 15]);
  };
  for (size_t i = 0; i < name.size(); ++i) {
    char16_t c = name[i];
    // Spaces inside a name stay; one at either end would be lost to Trim in Parse, so " a b"
    // becomes "%20a b".
    if (Special(c) || (c == u' ' && (i == 0 || i + 1 == name.size()))) {
      put(c);
    } else if (c == u'%') {
      // Only a '%' that would read as an escape needs one itself.
      std::string next = ToUtf8(name.substr(i, 3));
      // The name "50%3D" must become "50%253D", or it would read back as "50="; the '%' in "100%"
      // stays bare.
      if (Escape(next, 0) >= 0)
        put(c);
      else
        out += c;
    } else {
      out += c;
    }
  }
  return ToUtf8(out);
}

std::u16string DecodeName(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    int c = text[i] == '%' ? Escape(text, i) : -1;
    if (c >= 0) {
      out += char(c);
      // Together with the loop's own step this passes the whole escape. The decoded character is
      // not looked at again, so "%253D" gives "%3D" and not "=".
      i += 2;
    } else {
      out += text[i];
    }
  }
  return ToUtf16(out);
}

Document Document::Parse(std::string_view bytes) {
  Document d;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    d.bom_ = true;
    bytes.remove_prefix(3);
  }
  size_t at = 0;
  bool first = true;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    std::string_view raw = bytes.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? bytes.size() : end + 1;
    Line l;
    if (!raw.empty() && raw.back() == '\r') {
      l.cr = true;
      raw.remove_suffix(1);
    }
    // The first line alone sets the style for lines made later, even in a file of mixed line ends.
    if (first) d.crlf_ = l.cr;
    // A last line without its end gets the file's usual one when rewritten.
    if (end == std::string_view::npos) l.cr = d.crlf_;
    first = false;
    l.raw = std::string(raw);
    std::string_view t = Trim(raw);
    if (t.empty()) {
      l.kind = Kind::Blank;
    } else if (t[0] == ';') {
      l.kind = Kind::Comment;
    } else if (t[0] == '[') {
      l.kind = Kind::Section;
      size_t close = t.find(']');
      // For "[ab] x" the bracket is at 3, so two characters are taken and the name is "ab"; the
      // rest survives in raw only. Without a ']' the name runs to the end of the line.
      l.name = DecodeName(Trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
    } else {
      l.kind = Kind::Entry;
      size_t eq = t.find('=');
      if (eq == std::string_view::npos) {
        l.name = DecodeName(t);
      } else {
        l.name = DecodeName(Trim(t.substr(0, eq)));
        // Values are not decoded, and MakeEntry writes them unescaped: a "%3D" here stays three
        // characters.
        l.value = ToUtf16(Trim(t.substr(eq + 1)));
      }
    }
    d.lines_.push_back(std::move(l));
  }
  return d;
}

// The last line gets an end even if the file had none, so "a=1" comes out as "a=1\n". To see
// whether an edit changed anything, compare two serialized texts, not the text with the parsed
// bytes.
std::string Document::Serialize() const {
  std::string out;
  if (bom_) out = "\xEF\xBB\xBF";
  for (auto& l : lines_) {
    out += l.raw;
    out += l.cr ? "\r\n" : "\n";
  }
  return out;
}

Document::Line Document::MakeSection(std::u16string_view name) const {
  Line l;
  l.kind = Kind::Section;
  l.raw = '[';
  l.raw += EncodeName(name);
  l.raw += ']';
  l.cr = crlf_;
  l.name = std::u16string(name);
  return l;
}

Document::Line Document::MakeEntry(std::u16string_view key, std::u16string_view value) const {
  Line l;
  l.kind = Kind::Entry;
  std::string v = ToUtf8(value);
  l.raw = EncodeName(key);
  l.raw += '=';
  l.raw += v;
  l.cr = crlf_;
  l.name = std::u16string(key);
  // Trimmed so that Find answers what a fresh Parse of raw would: " x " is written with its blanks
  // but reads as "x".
  l.value = ToUtf16(Trim(v));
  return l;
}

bool Document::InSection(size_t header, std::u16string_view section) const {
  // The kNone test must come first, as it is no valid index. Lines above the first header thus
  // belong to no section, not even one with an empty name.
  return header != kNone && EqualNoCase(lines_[header].name, section);
}

std::vector<size_t> Document::Owners() const {
  std::vector<size_t> owner(lines_.size());
  size_t h = kNone;
  for (size_t i = 0; i < lines_.size(); ++i) {
    // A header owns itself, which lets DeleteSection drop it along with its lines.
    if (lines_[i].kind == Kind::Section) h = i;
    owner[i] = h;
  }
  return owner;
}

// The first match in file order wins, across all headers of that name. A null value pointer just
// asks whether the key is there.
bool Document::Find(std::u16string_view section, std::u16string_view key, std::u16string* value) const {
  auto owner = Owners();
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == Kind::Entry && InSection(owner[i], section) && EqualNoCase(lines_[i].name, key)) {
      if (value) *value = lines_[i].value;
      return true;
    }
  }
  return false;
}

namespace {

void AddOnce(std::vector<std::u16string>& list, const std::u16string& name) {
  for (auto& n : list)
    if (EqualNoCase(n, name)) return;
  list.push_back(name);
}

}  // namespace

std::vector<std::u16string> Document::Sections() const {
  std::vector<std::u16string> out;
  for (auto& l : lines_)
    if (l.kind == Kind::Section && !l.name.empty()) AddOnce(out, l.name);
  return out;
}

bool Document::HasSection(std::u16string_view section) const { return FirstSection(section) != kNone; }

std::vector<std::u16string> Document::Keys(std::u16string_view section) const {
  std::vector<std::u16string> out;
  auto owner = Owners();
  for (size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].kind == Kind::Entry && !lines_[i].name.empty() && InSection(owner[i], section))
      AddOnce(out, lines_[i].name);
  return out;
}

// Unlike Keys, this keeps repeated keys and entries with an empty name.
std::vector<Entry> Document::Entries(std::u16string_view section) const {
  std::vector<Entry> out;
  auto owner = Owners();
  for (size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].kind == Kind::Entry && InSection(owner[i], section)) out.push_back({lines_[i].name, lines_[i].value});
  return out;
}

size_t Document::FirstSection(std::u16string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].kind == Kind::Section && EqualNoCase(lines_[i].name, section)) return i;
  return kNone;
}

// Blank lines at the section's end stay below the new entry. With the header at 0, an entry at 1,
// a blank at 2 and the next header at 3, the answer is 2.
size_t Document::InsertionPoint(size_t header) const {
  size_t at = header + 1;
  for (size_t i = header + 1; i < lines_.size() && lines_[i].kind != Kind::Section; ++i)
    if (lines_[i].kind != Kind::Blank) at = i + 1;
  return at;
}

void Document::AppendSection(std::u16string_view section, const std::vector<Entry>& entries) {
  if (!lines_.empty() && lines_.back().kind != Kind::Blank) {
    Line blank;
    blank.cr = crlf_;
    lines_.push_back(blank);
  }
  lines_.push_back(MakeSection(section));
  for (auto& e : entries) lines_.push_back(MakeEntry(e.key, e.value));
}

// Changes the entry that Find would return; later duplicates of the key stay as they are.
void Document::Set(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  auto owner = Owners();
  for (size_t i = 0; i < lines_.size(); ++i) {
    Line& l = lines_[i];
    if (l.kind == Kind::Entry && InSection(owner[i], section) && EqualNoCase(l.name, key)) {
      bool cr = l.cr;
      l = MakeEntry(std::u16string(l.name), value);  // the key keeps its spelling
      l.cr = cr;
      return;
    }
  }
  size_t header = FirstSection(section);
  if (header == kNone) {
    AppendSection(section, {{std::u16string(key), std::u16string(value)}});
    return;
  }
  lines_.insert(lines_.begin() + ptrdiff_t(InsertionPoint(header)), MakeEntry(key, value));
}

void Document::Drop(const std::vector<bool>& drop) {
  std::vector<Line> kept;
  kept.reserve(lines_.size());
  for (size_t i = 0; i < lines_.size(); ++i)
    if (!drop[i]) kept.push_back(std::move(lines_[i]));
  lines_.swap(kept);
}

// Drops every duplicate under every header of that name; if one stayed, Find would return it next.
void Document::DeleteKey(std::u16string_view section, std::u16string_view key) {
  auto owner = Owners();
  std::vector<bool> drop(lines_.size());
  for (size_t i = 0; i < lines_.size(); ++i)
    drop[i] = lines_[i].kind == Kind::Entry && InSection(owner[i], section) && EqualNoCase(lines_[i].name, key);
  Drop(drop);
}

void Document::DeleteSection(std::u16string_view section) {
  auto owner = Owners();
  std::vector<bool> drop(lines_.size());
  for (size_t i = 0; i < lines_.size(); ++i) drop[i] = InSection(owner[i], section);
  Drop(drop);
}

void Document::ReplaceSection(std::u16string_view section, const std::vector<Entry>& entries) {
  size_t header = FirstSection(section);
  if (header == kNone) {
    AppendSection(section, entries);
    return;
  }
  // Every entry of the section goes; its comments stay, and the new entries
  // follow the last of them in the section's first occurrence.
  auto owner = Owners();
  std::vector<bool> drop(lines_.size());
  // insertAt counts kept lines, so it is an index into the list after Drop. For "[a]", "x=1",
  // ";c", "y=2" and a blank, the header sets it to 1 and the comment to 2; the blank leaves it, so
  // new entries land between ";c" and the blank.
  size_t insertAt = 0, kept = 0;
  for (size_t i = 0; i < lines_.size(); ++i) {
    drop[i] = lines_[i].kind == Kind::Entry && InSection(owner[i], section);
    if (drop[i]) continue;
    ++kept;
    if (i == header || (owner[i] == header && lines_[i].kind != Kind::Blank)) insertAt = kept;
  }
  Drop(drop);
  std::vector<Line> add;
  for (auto& e : entries) add.push_back(MakeEntry(e.key, e.value));
  lines_.insert(lines_.begin() + ptrdiff_t(insertAt), add.begin(), add.end());
}

}  // namespace plat::ini

// The text of one INI file, as lines that keep their bytes until an edit
// touches them, so comments, order and unknown lines survive a rewrite.
//
// Lines: "[section]", "key=value", comments starting with ';', blank lines.
// Names match case-insensitively; values are the text after the first '='
// trimmed of blanks. On disk, names are written so that no name can break the
// syntax: '=', '[', ']', ';', '#', control characters, a leading or trailing
// blank, and a '%' that would read as such an escape become %XX (upper-case
// hexadecimal of the character). Reading turns exactly those escapes back,
// so every other text, hand-written '%' included, reads as it stands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plat::ini {

struct Entry {
  std::u16string key;
  std::u16string value;
};

std::string EncodeName(std::u16string_view name);
std::u16string DecodeName(std::string_view text);

class Document {
 public:
  static Document Parse(std::string_view bytes);
  std::string Serialize() const;

  // Reads. Names as written in the file; each name once.
  bool Find(std::u16string_view section, std::u16string_view key, std::u16string* value) const;
  std::vector<std::u16string> Sections() const;
  bool HasSection(std::u16string_view section) const;
  std::vector<std::u16string> Keys(std::u16string_view section) const;
  std::vector<Entry> Entries(std::u16string_view section) const;

  // Edits.
  void Set(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  void DeleteKey(std::u16string_view section, std::u16string_view key);
  void DeleteSection(std::u16string_view section);
  void ReplaceSection(std::u16string_view section, const std::vector<Entry>& entries);

 private:
  enum class Kind { Blank, Comment, Section, Entry };
  struct Line {
    Kind kind = Kind::Blank;
    std::string raw;      // without its line end
    bool cr = false;      // ended by "\r\n"
    std::u16string name;  // section or key
    std::u16string value;
  };

  Line MakeSection(std::u16string_view name) const;
  Line MakeEntry(std::u16string_view key, std::u16string_view value) const;
  bool InSection(size_t header, std::u16string_view section) const;
  // The index of the header each line belongs to (none before the first).
  std::vector<size_t> Owners() const;
  // Where a new entry of the section that starts at `header` goes.
  size_t InsertionPoint(size_t header) const;
  size_t FirstSection(std::u16string_view section) const;
  void AppendSection(std::u16string_view section, const std::vector<Entry>& entries);
  void Drop(const std::vector<bool>& drop);

  std::vector<Line> lines_;
  bool bom_ = false;
  bool crlf_ = false;  // style for new lines
};

}  // namespace plat::ini

// Parsing resource source text (syntax in README.md).
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>

#include "dialog.h"
#include "picture.h"
#include "rescomp.h"
#include "source_tokens.h"

namespace rescomp {
namespace {

// Turns source text into a flat list of resources in one pass over its lines. Parse cuts the text
// into lines, Tokenize splits them, and a state variable decides whether a line opens a block or
// belongs to the open one. RESOURCE, DIALOG and BITMAP results are appended as they are met. Icons
// and strings are collected and appended after the last line, because icon images need ids that no
// explicit resource takes and several string tables can share a block. Helpers report a bare
// message, which Parse prefixes with the line number.
constexpr uint16_t kBitmapType = 2;
constexpr uint16_t kIconType = 3;
constexpr uint16_t kDialogType = 5;
constexpr uint16_t kStringType = 6;
constexpr uint16_t kIconGroupType = 14;
constexpr uint32_t kMaxIconSide = 256;
constexpr size_t kStringsPerBlock = 16;

// The keys are upper case because Tokenize upper-cases bare words before ParseKey looks them up.
const std::map<std::string, uint16_t> kTypeNames = {
    {"CURSOR", 1},   {"BITMAP", 2},        {"ICON", 3},        {"MENU", 4},
    {"DIALOG", 5},   {"STRING", 6},        {"RCDATA", 10},     {"GROUP_CURSOR", 12},
    {"GROUP_ICON", 14}, {"VERSION", 16},
};

// Code points past U+FFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600, which gives
// 0xD83D and 0xDE00.
void AppendUtf16(uint32_t cp, std::u16string* out) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out->push_back(char16_t(0xD800 + (cp >> 10)));
    out->push_back(char16_t(0xDC00 + (cp & 0x3FF)));
  } else {
    out->push_back(char16_t(cp));
  }
}

// Gives -1 for any other character, so callers can pass unchecked input. The cast matters because
// toupper is undefined for negative char values.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = char(std::toupper(static_cast<unsigned char>(c)));
  return (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
}

// One line's tokens; false with a message.
bool Tokenize(std::string_view line, std::vector<Token>* out, std::string* error) {
  // Commas and white space merely separate, so "1,,2" and "1 2" give the same tokens. A '#' ends
  // the line here but is an ordinary character inside a string, which is consumed whole by its own
  // branch.
  size_t i = 0;
  while (i < line.size()) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (std::isspace(c) || c == ',') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      Token t{Tok::String, {}, {}, 0};
      ++i;
      // Leaves at the closing quote or with an error. The line holds no newline, so a string
      // cannot run on into the next one.
      for (;;) {
        if (i >= line.size()) {
          *error = "unterminated string";
          return false;
        }
        unsigned char d = static_cast<unsigned char>(line[i]);
        if (d == '"') {
          ++i;
          break;
        }
        if (d == '\\') {
          if (++i >= line.size()) {
            *error = "unterminated string";
            return false;
          }
          char e = line[i++];
          switch (e) {
            case 'n': t.wide.push_back(u'\n'); break;
            case 'r': t.wide.push_back(u'\r'); break;
            case 't': t.wide.push_back(u'\t'); break;
            case '0': t.wide.push_back(u'\0'); break;
            case '\\': t.wide.push_back(u'\\'); break;
            case '"': t.wide.push_back(u'"'); break;
            case 'x':
            case 'u': {
              size_t digits = e == 'x' ? 2 : 4;
              uint32_t v = 0;
              for (size_t k = 0; k < digits; ++k) {
                // The end of the line counts as a bad digit, so a cut-off escape fails instead of
                // reading past the view.
                int h = i < line.size() ? HexValue(line[i]) : -1;
                if (h < 0) {
                  *error = "bad \\x or \\u escape";
                  return false;
                }
                v = v * 16 + uint32_t(h);
                ++i;
              }
              t.wide.push_back(char16_t(v));
              break;
            }
            default:
              *error = std::string("unknown escape \\") + e;
              return false;
          }
          continue;
        }
        // UTF-8 sequence.
        uint32_t cp;
        // The lead byte's high bits tell how many continuation bytes follow, and the mask keeps
        // its payload: 0xC3 0xA9 gives 3 << 6 | 0x29 = 0xE9.
        size_t extra;
        if (d < 0x80) {
          cp = d;
          extra = 0;
        } else if ((d & 0xE0) == 0xC0) {
          cp = d & 0x1F;
          extra = 1;
        } else if ((d & 0xF0) == 0xE0) {
          cp = d & 0x0F;
          extra = 2;
        } else if ((d & 0xF8) == 0xF0) {
          cp = d & 0x07;
          extra = 3;
        } else {
          *error = "text is not UTF-8";
          return false;
        }
        ++i;
        for (size_t k = 0; k < extra; ++k, ++i) {
          if (i >= line.size() || (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) {
            *error = "text is not UTF-8";
            return false;
          }
          cp = cp << 6 | (static_cast<unsigned char>(line[i]) & 0x3F);
        }
        AppendUtf16(cp, &t.wide);
      }
      out->push_back(std::move(t));
    } else {
      size_t start = i;
      // A quote also ends a word, so id"x" is a word and a string even without a space between
      // them.
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) && line[i] != ',' &&
             line[i] != '"' && line[i] != '#')
        ++i;
      std::string word(line.substr(start, i - start));
      Token t{Tok::Word, {}, {}, 0};
      for (char& ch : word) ch = char(std::toupper(static_cast<unsigned char>(ch)));
      t.text = word;
      // A word becomes a number when digits fill it to the end and its magnitude fits 32 bits. The
      // prefix test looks for 'X' because the word is already upper case. "12AB" and "4294967296"
      // stay words, and strtoull saturates on longer input, which also fails the limit. The
      // spelling is kept in text either way, and BYTES relies on that.
      const char* s = word.c_str();
      bool negative = *s == '-';
      if (negative) ++s;
      char* end = nullptr;
      if (std::isdigit(static_cast<unsigned char>(*s))) {
        uint64_t v = std::strtoull(s, &end, (s[0] == '0' && s[1] == 'X') ? 16 : 10);
        if (*end == 0 && v <= 0xFFFFFFFFull) {
          t.kind = Tok::Number;
          t.number = negative ? -int64_t(v) : int64_t(v);
        }
      }
      out->push_back(std::move(t));
    }
  }
  return true;
}

// A number from 0 to 65535 is an id and a non-empty quoted string is a name. A bare word is
// accepted for types alone: BITMAP becomes id 2 as a type but is an error as a name. Values such
// as -1 or 70000 fall through to the error.
bool ParseKey(const Token& t, bool isType, Key* out, std::string* error) {
  if (t.kind == Tok::Number && t.number >= 0 && t.number <= 0xFFFF) {
    *out = Key{true, uint16_t(t.number), {}};
    return true;
  }
  if (t.kind == Tok::String && !t.wide.empty() && t.wide.size() <= 0xFFFF) {
    Key k{false, 0, {}};
    // Folds ASCII letters only, so "picker" is stored as "PICKER" while an accented letter keeps
    // its case.
    for (char16_t c : t.wide) k.name.push_back((c >= u'a' && c <= u'z') ? char16_t(c - 32) : c);
    *out = std::move(k);
    return true;
  }
  if (isType && t.kind == Tok::Word) {
    auto it = kTypeNames.find(t.text);
    if (it != kTypeNames.end()) {
      *out = Key{true, it->second, {}};
      return true;
    }
  }
  *error = isType ? "bad resource type" : "bad resource name";
  return false;
}

// A file name of the source, relative to its folder.
bool HostPath(const Token& t, const std::string& baseDir, std::string* path, std::string* error) {
  path->clear();
  for (char16_t c : t.wide) {
    // The token holds UTF-16 units, and narrowing one to char below keeps its value only in the
    // ASCII range.
    if (c >= 0x80) {
      *error = "file paths must be ASCII";
      return false;
    }
    path->push_back(char(c));
  }
  // An absolute path is kept; "a.bin" with base "res" becomes "res/a.bin".
  if (path->empty() || (*path)[0] != '/') *path = baseDir + "/" + *path;
  return true;
}

void Put(std::vector<uint8_t>* data, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) data->push_back(uint8_t(v >> (8 * i)));
}

// One directive line of a RESOURCE block.
bool Directive(const std::vector<Token>& toks, const std::string& baseDir, std::vector<uint8_t>* data,
               std::string* error) {
  // The caller guarantees at least one token and that the first is a word. The branches append to
  // *data, so successive directive lines build one resource in source order.
  const std::string& d = toks[0].text;
  if (d == "BYTES") {
    for (size_t i = 1; i < toks.size(); ++i) {
      // Reads the spelling, not the number: the token 10 has the value ten but yields the byte
      // 0x10, just as the word FF yields 0xFF. The length test comes first so that both characters
      // exist when they are indexed.
      const std::string& s = toks[i].text;
      if (toks[i].kind == Tok::String || s.size() != 2 || HexValue(s[0]) < 0 || HexValue(s[1]) < 0) {
        *error = "BYTES takes two-digit hexadecimal bytes";
        return false;
      }
      data->push_back(uint8_t(HexValue(s[0]) * 16 + HexValue(s[1])));
    }
    return true;
  }
  if (d == "WORDS" || d == "DWORDS") {
    int bytes = d == "WORDS" ? 2 : 4;
    // The range admits signed and unsigned readings of a value: WORDS -1 and WORDS 65535 both
    // store FF FF, since Put takes the low bytes of the two's complement value.
    int64_t lo = bytes == 2 ? -0x8000 : -0x80000000ll, hi = bytes == 2 ? 0xFFFF : 0xFFFFFFFFll;
    for (size_t i = 1; i < toks.size(); ++i) {
      if (toks[i].kind != Tok::Number || toks[i].number < lo || toks[i].number > hi) {
        *error = d + " value out of range";
        return false;
      }
      Put(data, uint64_t(toks[i].number), bytes);
    }
    return true;
  }
  if (d == "TEXT" || d == "TEXTZ") {
    for (size_t i = 1; i < toks.size(); ++i) {
      if (toks[i].kind != Tok::String) {
        *error = d + " takes strings";
        return false;
      }
      // Strings are joined without separators. TEXTZ adds a single terminator after the last one,
      // so TEXTZ "a" "b" is six bytes.
      for (char16_t c : toks[i].wide) Put(data, c, 2);
    }
    if (d == "TEXTZ") Put(data, 0, 2);
    return true;
  }
  if (d == "FILE") {
    if (toks.size() != 2 || toks[1].kind != Tok::String) {
      *error = "FILE takes one path";
      return false;
    }
    std::string path;
    if (!HostPath(toks[1], baseDir, &path, error)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      *error = "cannot read " + path;
      return false;
    }
    data->insert(data->end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
  }
  *error = "unknown directive " + d;
  return false;
}

// String-table blocks: 16 strings each, a 16-bit length and the characters
// (no terminator), named id / 16 + 1.
void StringBlocks(const std::map<uint32_t, std::u16string>& strings, std::vector<Resource>* out) {
  std::map<uint32_t, std::vector<uint8_t>> blocks;
  for (auto it = strings.begin(); it != strings.end();) {
    // Id 17 falls in block 1, slot 1, and that block is named 2. The map is ordered, so the ids of
    // a block are adjacent and the loop at the end skips them together, giving one resource per
    // block.
    uint32_t block = it->first / kStringsPerBlock;
    std::vector<uint8_t> data;
    // Unused slots still write a zero length, since a slot's place is found by stepping over the
    // lengths before it. A block holding just a five-letter string takes 16 * 2 + 5 * 2 = 42
    // bytes.
    for (uint32_t k = 0; k < kStringsPerBlock; ++k) {
      auto s = strings.find(block * kStringsPerBlock + k);
      const std::u16string empty;
      const std::u16string& text = s == strings.end() ? empty : s->second;
      Put(&data, text.size(), 2);
      for (char16_t c : text) Put(&data, c, 2);
    }
    out->push_back(Resource{Key{true, kStringType, {}}, Key{true, uint16_t(block + 1), {}}, std::move(data)});
    while (it != strings.end() && it->first / kStringsPerBlock == block) ++it;
  }
}

// An icon group waiting for the ids of its images.
struct PendingIcon {
  Key name;
  std::vector<Rgba> images;
};

// Icon images take the lowest ids that no RESOURCE of type 3 uses, in the
// order of the source.
void AddIcons(std::vector<PendingIcon>& icons, std::vector<Resource>* out) {
  // *out must already hold the explicit resources, or an image could be given an id that one of
  // them uses. Icons with string names take no number and are ignored.
  std::vector<bool> used(0x10000, false);
  for (const Resource& r : *out)
    if (r.type.numeric && r.type.id == kIconType && r.name.numeric) used[r.name.id] = true;
  // Carries on across groups, so images of different groups never share an id; 0 is not handed
  // out.
  uint32_t next = 1;
  for (PendingIcon& icon : icons) {
    std::vector<IconMember> members;
    for (const Rgba& image : icon.images) {
      while (used[next]) ++next;
      used[next] = true;
      std::vector<uint8_t> data = IconImage(image);
      // Records the size before the next statement moves data away; in the other order the
      // directory would list empty images.
      members.push_back(IconMember{image.width, image.height, uint32_t(data.size()), uint16_t(next)});
      out->push_back(Resource{Key{true, kIconType, {}}, Key{true, uint16_t(next), {}}, std::move(data)});
    }
    out->push_back(Resource{Key{true, kIconGroupType, {}}, icon.name, IconGroup(members)});
  }
}

}  // namespace

// Appends to *out as it goes. On failure *out still holds whatever was finished before the bad
// line, so callers should discard it.
bool Parse(std::string_view source, const std::string& baseDir, std::vector<Resource>* out, std::string* error) {
  enum class In { Top, Strings, Resource, Dialog } in = In::Top;
  std::map<uint32_t, std::u16string> strings;
  Resource current;
  std::vector<std::vector<Token>> dialogLines;
  std::vector<size_t> dialogLineNumbers;
  std::vector<PendingIcon> icons;
  size_t lineNo = 0;
  // Captures lineNo by reference, so a message carries the line current at the time of the call,
  // and returns false so that callers can return it directly.
  auto fail = [&](const std::string& message) {
    *error = "line " + std::to_string(lineNo) + ": " + message;
    return false;
  };
  size_t pos = 0;
  while (pos <= source.size()) {
    size_t nl = source.find('\n', pos);
    if (nl == std::string_view::npos) nl = source.size();
    std::string_view line = source.substr(pos, nl - pos);
    pos = nl + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<Token> toks;
    std::string message;
    if (!Tokenize(line, &toks, &message)) return fail(message);
    if (toks.empty()) continue;
    // END closes a block only when it stands alone; with further tokens it is handled as an
    // ordinary line of that block.
    bool isEnd = toks[0].kind == Tok::Word && toks[0].text == "END" && toks.size() == 1;
    switch (in) {
      case In::Top:
        if (toks[0].kind == Tok::Word && toks[0].text == "STRINGTABLE" && toks.size() == 1) {
          in = In::Strings;
        } else if (toks[0].kind == Tok::Word && toks[0].text == "RESOURCE" && toks.size() == 3) {
          current = Resource{};
          if (!ParseKey(toks[1], true, &current.type, &message) || !ParseKey(toks[2], false, &current.name, &message))
            return fail(message);
          // StringBlocks chooses the names of type 6 itself, and a hand-written block could clash
          // with them. STRING and 6 give the same key, so both spellings are caught.
          if (current.type.numeric && current.type.id == kStringType)
            return fail("string tables are written as STRINGTABLE");
          in = In::Resource;
        } else if (toks[0].kind == Tok::Word && toks[0].text == "DIALOG" && toks.size() == 2) {
          current = Resource{Key{true, kDialogType, {}}, {}, {}};
          if (!ParseKey(toks[1], false, &current.name, &message)) return fail(message);
          dialogLines.clear();
          dialogLineNumbers.clear();
          in = In::Dialog;
        } else if (toks[0].kind == Tok::Word && (toks[0].text == "BITMAP" || toks[0].text == "ICON") &&
                   toks.size() >= 3) {
          bool icon = toks[0].text == "ICON";
          Key name;
          if (!ParseKey(toks[1], false, &name, &message)) return fail(message);
          if (!icon && toks.size() != 3) return fail("BITMAP takes one PNG file");
          PendingIcon pending{name, {}};
          for (size_t i = 2; i < toks.size(); ++i) {
            std::string path;
            Rgba image;
            if (toks[i].kind != Tok::String) return fail(toks[0].text + " takes PNG file names");
            if (!HostPath(toks[i], baseDir, &path, &message) || !ReadPng(path, &image, &message)) return fail(message);
            // A directory entry stores each side in one byte, with 0 for 256, so larger icons
            // cannot be described. Bitmaps have just the limit in ReadPng.
            if (icon && (image.width > kMaxIconSide || image.height > kMaxIconSide))
              return fail("icons are at most 256 by 256 pixels");
            if (!icon) out->push_back(Resource{Key{true, kBitmapType, {}}, name, BitmapResource(image)});
            else pending.images.push_back(std::move(image));
          }
          // Held back until the end because a RESOURCE further down may still claim an icon id.
          if (icon) icons.push_back(std::move(pending));
        } else {
          return fail("expected STRINGTABLE, RESOURCE, DIALOG, BITMAP or ICON");
        }
        break;
      case In::Strings:
        if (isEnd) {
          in = In::Top;
        } else if (toks.size() == 2 && toks[0].kind == Tok::Number && toks[1].kind == Tok::String) {
          if (toks[0].number < 0 || toks[0].number > 0xFFFF) return fail("string id out of range");
          // The length is stored in 16 bits.
          if (toks[1].wide.size() > 0xFFFF) return fail("string too long");
          // emplace refuses a key that is present, and the map outlives the block, so an id
          // repeated in a later STRINGTABLE is caught too.
          if (!strings.emplace(uint32_t(toks[0].number), toks[1].wide).second) return fail("string id used twice");
        } else {
          return fail("expected: id \"text\"");
        }
        break;
      case In::Resource:
        if (isEnd) {
          out->push_back(std::move(current));
          in = In::Top;
        } else if (toks[0].kind != Tok::Word || !Directive(toks, baseDir, &current.data, &message)) {
          // An empty message means that the first token was no word and Directive was not called,
          // since Directive sets one whenever it fails.
          return fail(message.empty() ? "expected a directive" : message);
        }
        break;
      case In::Dialog:
        if (isEnd) {
          size_t bad = 0;
          if (!CompileDialog(dialogLines, &current.data, &bad, &message)) {
            // Turns the index of the bad statement back into its source line. An index past the
            // end leaves lineNo at the END line, so a block with no statements is reported there.
            if (bad < dialogLineNumbers.size()) lineNo = dialogLineNumbers[bad];
            return fail(message);
          }
          out->push_back(std::move(current));
          in = In::Top;
        } else {
          dialogLines.push_back(std::move(toks));
          // Pushed together with the tokens: blank and comment lines are skipped, so an index into
          // dialogLines alone would not tell the source line.
          dialogLineNumbers.push_back(lineNo);
        }
        break;
    }
  }
  if (in != In::Top) return fail("missing END");
  // Runs after the whole source has been read, when the explicit icon ids are all known.
  AddIcons(icons, out);
  StringBlocks(strings, out);
  return true;
}

}  // namespace rescomp

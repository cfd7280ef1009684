/*
 * Turns the text of a capability source into a ModelSource, one statement per line.
 * ParseModelSource reads the lines, Tokens cuts each into words and quoted strings, and Statement
 * picks the fields to fill by the first word. The helpers convert single tokens and throw
 * ParseError on bad input. The first error ends the parse, and the half-filled model is dropped.
 */
#include "model_source.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace capdb {
namespace {

// Carries the reason alone; ParseModelSource catches it and puts the line number in front.
struct ParseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Splits a line into tokens; quoted strings stay one token (quotes kept).
std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    // A # starts a comment only where a token could start: "a#b" stays one token, while "a #b"
    // gives just "a".
    if (c == '#') break;
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    size_t start = i;
    if (c == '"') {
      // The character after a backslash is stepped over, so an escaped quote does not end the
      // string. A backslash as the last character of the line runs past the end and counts as
      // unterminated.
      for (++i; i < line.size() && line[i] != '"'; ++i)
        if (line[i] == '\\') ++i;
      if (i >= line.size()) throw ParseError("unterminated string");
      ++i;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    }
    out.push_back(line.substr(start, i - start));
  }
  return out;
}

// Base 0 lets the source mix notations: "29" and "0x1D" give the same value, and a leading 0 means
// octal, so "010" is 8. errno is cleared first because strtoll sets it on overflow but does not
// reset it on success.
int64_t Number(const std::string& t, int64_t low, int64_t high) {
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(t.c_str(), &end, 0);
  if (t.empty() || *end || errno) throw ParseError("not a number: " + t);
  if (v < low || v > high) throw ParseError("out of range: " + t);
  return v;
}

uint16_t U16(const std::string& t) { return static_cast<uint16_t>(Number(t, 0, 0xFFFF)); }
uint32_t U32(const std::string& t) { return static_cast<uint32_t>(Number(t, 0, 0xFFFFFFFFll)); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw ParseError("bad hex digit");
}

Bytes StringBytes(const std::string& t) {
  if (t.size() < 2 || t.front() != '"' || t.back() != '"') throw ParseError("expected a string: " + t);
  Bytes out;
  for (size_t i = 1; i + 1 < t.size(); ++i) {
    char c = t[i];
    if (c != '\\') {
      out.push_back(static_cast<uint8_t>(c));
      continue;
    }
    // This is not the closing quote: Tokens has already stepped over the character after each
    // backslash.
    char e = t[++i];
    switch (e) {
      case 'e': out.push_back(0x1B); break;
      case 'r': out.push_back('\r'); break;
      case 'n': out.push_back('\n'); break;
      case '\\': out.push_back('\\'); break;
      case '"': out.push_back('"'); break;
      case 'x':
        // Two digits must fit before the closing quote. In "\x1B" i is 2 and the size 6, so 5 > 5
        // is false and it passes; "\x1" has size 5 and is refused.
        if (i + 3 > t.size() - 1) throw ParseError("short \\x escape");
        out.push_back(static_cast<uint8_t>(HexDigit(t[i + 1]) * 16 + HexDigit(t[i + 2])));
        i += 2;
        break;
      default: throw ParseError(std::string("unknown escape \\") + e);
    }
  }
  return out;
}

std::string Text(const std::string& t) {
  Bytes b = StringBytes(t);
  return std::string(b.begin(), b.end());
}

// n counts the keyword too, so the message gives n - 1.
void Need(const std::vector<std::string>& t, size_t n) {
  if (t.size() != n) throw ParseError(t[0] + ": expected " + std::to_string(n - 1) + " values");
}

int Key(const std::string& t) { return t == "*" ? -1 : static_cast<int>(Number(t, 0, 1000)); }

// Splits each token from index from on at its first '=', so a value may itself contain one or be
// empty. A field given twice keeps the last value. Values stay text here, and neither names nor
// values are checked.
ModeFields Fields(const std::vector<std::string>& t, size_t from) {
  ModeFields f;
  for (size_t i = from; i < t.size(); ++i) {
    size_t eq = t[i].find('=');
    if (eq == std::string::npos || eq == 0) throw ParseError("expected field=value: " + t[i]);
    f.values[t[i].substr(0, eq)] = t[i].substr(eq + 1);
  }
  return f;
}

// A repeated single-value statement overwrites the earlier one, a repeated list statement appends,
// and the statements kept in a map refuse a second entry with the same key.
void Statement(ModelSource& m, const std::vector<std::string>& t) {
  const std::string& k = t[0];
  if (k == "version") {
    Need(t, 2);
    m.version = U32(t[1]);
  } else if (k == "model") {
    Need(t, 2);
    m.model = Text(t[1]);
  } else if (k == "help") {
    Need(t, 2);
    m.help = Text(t[1]);
  } else if (k == "basic") {
    Need(t, 8);
    m.duplex = U16(t[1]);
    m.word94 = U16(t[2]);
    m.penCheck = U32(t[3]);
    m.word100 = U32(t[4]);
    m.word104 = U32(t[5]);
    m.pens1 = Text(t[6]);
    m.pens2 = Text(t[7]);
  } else if (k == "defaults") {
    Need(t, 2);
    m.defaults = U32(t[1]);
  } else if (k == "encapsulator") {
    Need(t, 4);
    m.encapsulatorType = U32(t[1]);
    m.objectTable = U32(t[2]);
    m.printerIndex = U32(t[3]);
  } else if (k == "options") {
    Need(t, 7);
    for (int i = 0; i < 6; ++i) m.options[i] = U32(t[1 + i]);
  } else if (k == "datapath") {
    Need(t, 3);
    m.dataPath = {U32(t[1]), U32(t[2])};
  } else if (k == "override") {
    Need(t, 5);
    // The range check keeps the row inside the five rows of qualityOverride.
    auto row = Number(t[1], 0, 4);
    for (int q = 0; q < 3; ++q) m.qualityOverride[row][q] = static_cast<int16_t>(Number(t[2 + q], -32768, 32767));
  } else if (k == "papers" || k == "sources" || k == "media") {
    auto& list = k == "papers" ? m.papers : k == "sources" ? m.sources : m.media;
    for (size_t i = 1; i < t.size(); ++i) list.push_back(U16(t[i]));
  } else if (k == "default_paper") {
    Need(t, 2);
    m.defaultPaper = U16(t[1]);
  } else if (k == "default_source") {
    Need(t, 2);
    m.defaultSource = U16(t[1]);
  } else if (k == "paper") {
    Need(t, 14);
    PaperFormat f;
    for (int i = 0; i < 12; ++i) f.words[i] = U16(t[2 + i]);
    if (!m.paperFormats.emplace(U16(t[1]), f).second) throw ParseError("paper given twice: " + t[1]);
  } else if (k == "custom_range") {
    Need(t, 5);
    for (int i = 0; i < 4; ++i) m.customRange[i] = U16(t[1 + i]);
  } else if (k == "grid") {
    Need(t, 3);
    m.gridX = U16(t[1]);
    m.gridY = U16(t[2]);
  } else if (k == "event") {
    Need(t, 5);
    Event e{U32(t[1]), static_cast<int32_t>(Number(t[2], INT32_MIN, INT32_MAX)), U32(t[3]), U32(t[4])};
    if (!m.events.emplace(e.type, e).second) throw ParseError("event given twice: " + t[1]);
  } else if (k == "escape") {
    Need(t, 3);
    if (!m.escapes.emplace(U32(t[1]), StringBytes(t[2])).second) throw ParseError("escape given twice: " + t[1]);
  } else if (k == "gdires") {
    Need(t, 6);
    // The empty first token stands where a keyword would, and Fields starts after it.
    m.gdiRes.push_back({{Key(t[1]), Key(t[2]), Key(t[3])}, "", Fields({"", "x=" + t[4], "y=" + t[5]}, 1)});
  } else if (k == "template") {
    if (t.size() < 2) throw ParseError("template: expected a name");
    if (!m.templates.emplace(t[1], Fields(t, 2)).second) throw ParseError("template given twice: " + t[1]);
  } else if (k == "printmode") {
    if (t.size() < 6) throw ParseError("printmode: expected four keys and a template");
    // Templates are looked up at once, so a template line must come before the printmode lines
    // that use it.
    if (t[5] != "-" && !m.templates.count(t[5])) throw ParseError("unknown template: " + t[5]);
    m.printModes.push_back({{Key(t[1]), Key(t[2]), Key(t[3]), Key(t[4])}, t[5], Fields(t, 6)});
  } else {
    throw ParseError("unknown statement: " + k);
  }
}

}  // namespace

std::optional<ModelSource> ParseModelSource(const std::string& text, std::string& error) {
  ModelSource m;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines give no tokens but still count, so the number matches an editor's.
    ++number;
    try {
      auto t = Tokens(line);
      if (!t.empty()) Statement(m, t);
    } catch (const ParseError& e) {
      error = "line " + std::to_string(number) + ": " + e.what();
      return std::nullopt;
    }
  }
  return m;
}

}  // namespace capdb

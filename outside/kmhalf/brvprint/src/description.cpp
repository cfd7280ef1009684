/*
 * Parses a page description line by line into a Description. Each line is cut into tokens; the
 * first one names the command, and the rest become positional values and options that the
 * command's own function checks and turns into a record for the current page. Any fault is thrown
 * as a LineError and caught in one place, which adds the file and line, so the first bad line ends
 * the parse. The lookups at the end are shared with the command line and report an unknown name by
 * returning nullopt instead of throwing.
 */
#include "description.h"

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace brvprint {
namespace {

// The value has its quotes and escapes already removed; quoted remembers them, so that a quoted
// word cannot serve as a command.
struct Token {
  std::string key;  // empty for a positional token
  std::string value;
  bool quoted = false;
};

// Thrown inside the parser only, caught at the line; carries the message.
struct LineError {
  std::string message;
};

// Being noreturn, it lets a parsing function end in Fail without a return value, and lets code
// after a check use the optional directly.
[[noreturn]] void Fail(std::string message) { throw LineError{std::move(message)}; }

std::string Quote(std::string_view s) { return "'" + std::string(s) + "'"; }

// Carriage return counts as space, so files with CRLF line ends parse like the others.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool IsKeyChar(char c) { return (c >= 'a' && c <= 'z') || c == '_'; }

// A quoted run starting at s[i] == '"'; i ends after the closing quote.
std::string ReadQuoted(std::string_view s, size_t& i) {
  std::string out;
  for (++i; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      ++i;
      return out;
    }
    if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '"' || s[i + 1] == '\\')) c = s[++i];
    out += c;
  }
  Fail("unterminated quoted text");
}

// Expects a single line without its newline. A '#' starts a comment only where a token could
// start, so fill=#ff0000 keeps its colour.
std::vector<Token> Tokenize(std::string_view s) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (true) {
    while (i < s.size() && IsSpace(s[i])) ++i;
    if (i >= s.size() || s[i] == '#') return tokens;
    Token t;
    if (s[i] == '"') {
      t.value = ReadQuoted(s, i);
      t.quoted = true;
    } else {
      size_t start = i;
      while (i < s.size() && !IsSpace(s[i]) && s[i] != '"' && s[i] != '=') ++i;
      std::string word(s.substr(start, i - start));
      // A word is a key only if '=' follows directly and all its characters are lower-case letters
      // or underscores. Otherwise the '=' belongs to a positional value: A=3 stays one token.
      bool key = i < s.size() && s[i] == '=' && !word.empty();
      for (char c : word) key = key && IsKeyChar(c);
      if (key) {
        t.key = word;
        ++i;
        if (i < s.size() && s[i] == '"') {
          t.value = ReadQuoted(s, i);
          t.quoted = true;
        } else {
          // The value may hold further '=' signs: name=a=b gives "a=b". A space right after the
          // '=' leaves it empty, and the next word becomes a token of its own.
          start = i;
          while (i < s.size() && !IsSpace(s[i]) && s[i] != '"') ++i;
          t.value = std::string(s.substr(start, i - start));
        }
      } else {
        while (i < s.size() && !IsSpace(s[i]) && s[i] != '"') ++i;
        t.value = std::string(s.substr(start, i - start));
      }
    }
    // Catches a quote that touches a word, as in "a"b or a"b". A comment may follow a closing
    // quote directly.
    if (i < s.size() && !IsSpace(s[i]) && s[i] != '#') Fail("no space after " + Quote(t.value));
    tokens.push_back(std::move(t));
  }
}

// Reads a number at the start of s and sets *used to the characters it took, any plus sign
// included: "+2.5mm" gives 2.5 and 4. *used is not written on failure.
std::optional<double> Number(std::string_view s, size_t* used) {
  double v = 0;
  const char* begin = s.data();
  // from_chars accepts a minus but no plus, so a plus is stepped over here.
  if (!s.empty() && s[0] == '+') ++begin;
  auto [end, ec] = std::from_chars(begin, s.data() + s.size(), v);
  // from_chars also reads "inf" and "nan", which no length or size can use.
  if (ec != std::errc() || !std::isfinite(v)) return std::nullopt;
  *used = size_t(end - s.data());
  return v;
}

// What follows the number must be exactly a unit name; a bare number is in points.
Length ParseLength(std::string_view s) {
  size_t used = 0;
  auto v = Number(s, &used);
  if (!v) Fail("bad length " + Quote(s));
  std::string_view unit = s.substr(used);
  static constexpr std::pair<std::string_view, Length::Unit> kUnits[] = {
      {"", Length::Unit::Point},          {"pt", Length::Unit::Point},  {"in", Length::Unit::Inch},
      {"mm", Length::Unit::Millimetre},   {"px", Length::Unit::Pixel},  {"%", Length::Unit::Percent}};
  for (auto [name, u] : kUnits)
    if (unit == name) return Length{*v, u};
  // Length has no centimetre unit, so 2.5cm is stored as 25 millimetres.
  if (unit == "cm") return Length{*v * 10, Length::Unit::Millimetre};
  Fail("unknown unit in " + Quote(s) + " (pt, in, mm, cm, px or %)");
}

// For sizes and pen widths. Positions go through ParseLength alone and may be zero or negative.
Length PositiveLength(std::string_view s) {
  Length l = ParseLength(s);
  if (!(l.value > 0)) Fail("length " + Quote(s) + " must be more than 0");
  return l;
}

// Splits at the first comma, so in "1,2,3" the Y part is "2,3" and fails on its unit.
PointSpec ParsePoint(std::string_view s) {
  size_t comma = s.find(',');
  if (comma == std::string_view::npos) Fail("bad point " + Quote(s) + " (X,Y)");
  return PointSpec{ParseLength(s.substr(0, comma)), ParseLength(s.substr(comma + 1))};
}

uint32_t ParseColor(std::string_view s) {
  static constexpr std::pair<std::string_view, uint32_t> kNames[] = {
      {"black", 0x000000}, {"white", 0xFFFFFF}, {"red", 0xFF0000},     {"green", 0x00A000},
      {"blue", 0x0000FF},  {"cyan", 0x00FFFF},  {"magenta", 0xFF00FF}, {"yellow", 0xFFFF00},
      {"gray", 0x808080},  {"grey", 0x808080}};
  for (auto [name, rgb] : kNames)
    if (s == name) return rgb;
  if (s.size() == 7 && s[0] == '#') {
    uint32_t v = 0;
    auto [end, ec] = std::from_chars(s.data() + 1, s.data() + 7, v, 16);
    // All six digits must be used: "#12g456" stops at the g and is refused. "#ff8000" gives
    // 0xFF8000.
    if (ec == std::errc() && end == s.data() + 7) return v;
  }
  Fail("bad colour " + Quote(s) + " (#rrggbb or a name)");
}

// Both bounds are allowed values. Unlike a length, the text may have nothing after the number.
double ParseReal(std::string_view s, double low, double high) {
  size_t used = 0;
  auto v = Number(s, &used);
  if (!v || used != s.size() || *v < low || *v > high) Fail("bad number " + Quote(s));
  return *v;
}

// Both bounds are allowed values; a leading plus or space is refused.
long ParseInteger(std::string_view s, long low, long high) {
  long v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < low || v > high)
    Fail("bad number " + Quote(s) + " (" + std::to_string(low) + " to " + std::to_string(high) + ")");
  return v;
}

template <typename T>
T Named(std::optional<T> v, std::string_view what, std::string_view s) {
  if (!v) Fail("unknown " + std::string(what) + " " + Quote(s));
  return *v;
}

LineStyle ParseStyle(std::string_view s) {
  static constexpr std::pair<std::string_view, LineStyle> kStyles[] = {
      {"solid", LineStyle::Solid}, {"dash", LineStyle::Dash}, {"dot", LineStyle::Dot}, {"dashdot", LineStyle::DashDot}};
  for (auto [name, style] : kStyles)
    if (s == name) return style;
  Fail("unknown line style " + Quote(s) + " (solid, dash, dot or dashdot)");
}

// The position in the table is the style number kept in FillSpec, so "cross" gives 4 and the order
// must not change.
uint8_t ParseHatch(std::string_view s) {
  static constexpr std::string_view kHatches[] = {"horizontal", "vertical", "fdiagonal", "bdiagonal", "cross",
                                                  "diagcross"};
  for (uint8_t i = 0; i < 6; ++i)
    if (s == kHatches[i]) return i;
  Fail("unknown hatch " + Quote(s) + " (horizontal, vertical, fdiagonal, bdiagonal, cross or diagcross)");
}

// The tokens of one line after the command, split into positional values
// and options; each option is taken once by name, and any left over is an
// error.
class Args {
 public:
  Args(std::string command, std::vector<Token> tokens) : command_(std::move(command)) {
    for (Token& t : tokens) {
      if (t.key.empty()) {
        positional_.push_back(std::move(t));
        continue;
      }
      // A repeated option is an error here, whereas on the command line the last one wins.
      for (const Token& o : options_)
        if (o.key == t.key) Fail("option " + Quote(t.key) + " given twice");
      options_.push_back(std::move(t));
    }
  }

  const std::vector<Token>& Positional() const { return positional_; }

  // Removes the option it returns, so that what remains is what no one asked for. An option given
  // with an empty value returns an empty string, not nullopt.
  std::optional<std::string> Take(std::string_view key) {
    for (auto it = options_.begin(); it != options_.end(); ++it)
      if (it->key == key) {
        std::string v = std::move(it->value);
        options_.erase(it);
        return v;
      }
    return std::nullopt;
  }

  // Call after the last Take of a command, or options still to be read are reported as unknown.
  void Done() const {
    if (!options_.empty()) Fail("unknown option " + Quote(options_.front().key) + " for " + command_);
  }

 private:
  std::string command_;
  std::vector<Token> positional_;
  std::vector<Token> options_;
};

// Any one of the three options makes a pen and the others keep their defaults: width=2 alone is a
// solid black pen of 2 points. With always set there is a pen even without options.
std::optional<PenSpec> TakePen(Args& a, bool always) {
  auto color = a.Take("pen"), width = a.Take("width"), style = a.Take("style");
  if (!color && !width && !style && !always) return std::nullopt;
  PenSpec p;
  if (color) p.color = ParseColor(*color);
  if (width) p.width = PositiveLength(*width);
  if (style) p.style = ParseStyle(*style);
  return p;
}

// A hatch without a colour is black; a colour without a hatch is a plain fill.
std::optional<FillSpec> TakeFill(Args& a) {
  auto color = a.Take("fill"), hatch = a.Take("hatch");
  if (!color && !hatch) return std::nullopt;
  FillSpec f;
  if (color) f.color = ParseColor(*color);
  if (hatch) f.hatch = ParseHatch(*hatch);
  return f;
}

// Touches only the settings named on the line, so several job lines add up and a later one
// replaces an earlier value.
void TakeJobSetting(Args& a, JobSettings& j) {
  if (auto v = a.Take("copies")) j.copies = int16_t(ParseInteger(*v, 1, 99));
  if (auto v = a.Take("quality")) j.quality = Named(QualityByName(*v), "quality", *v);
  if (auto v = a.Take("media")) j.media = Named(MediaByName(*v), "media", *v);
  if (auto v = a.Take("paper")) j.paper = Named(PaperByName(*v), "paper", *v);
  if (auto v = a.Take("orientation")) j.orientation = Named(OrientationByName(*v), "orientation", *v);
  if (auto v = a.Take("name")) j.name = *v;
}

// Each token must be a whole point: "10, 20" with a space is two tokens and fails.
std::vector<PointSpec> Points(const std::vector<Token>& p, size_t least, const std::string& command) {
  if (p.size() < least) Fail(command + " needs at least " + std::to_string(least) + " points X,Y");
  std::vector<PointSpec> out;
  for (const Token& t : p) out.push_back(ParsePoint(t.value));
  return out;
}

Shape ParseImage(Args& a) {
  const auto& p = a.Positional();
  if (p.size() != 1 && p.size() != 5) Fail("image needs a file, alone or with X Y W H");
  ImageItem item;
  item.path = p[0].value;
  if (item.path.empty()) Fail("image needs a file name");
  if (p.size() == 5) {
    item.at = {ParseLength(p[1].value), ParseLength(p[2].value)};
    // "auto" leaves the side unset; the other side must then be given.
    if (p[3].value != "auto") item.width = PositiveLength(p[3].value);
    if (p[4].value != "auto") item.height = PositiveLength(p[4].value);
    // Both sides unset already means an image fitted to the printable area.
    if (!item.width && !item.height) Fail("image: W and H cannot both be auto");
  }
  a.Done();
  return item;
}

Shape ParseText(Args& a) {
  const auto& p = a.Positional();
  if (p.size() != 3) Fail("text needs X Y \"TEXT\"");
  TextItem item;
  item.at = {ParseLength(p[0].value), ParseLength(p[1].value)};
  // The quotes matter only for text with spaces or other special characters; a single plain word
  // works without them.
  item.text = p[2].value;
  if (auto v = a.Take("face")) item.face = *v;
  if (auto v = a.Take("size")) item.size = ParseReal(*v, 0.5, 1000);
  if (auto v = a.Take("color")) item.color = ParseColor(*v);
  if (auto v = a.Take("background")) item.background = ParseColor(*v);
  if (auto v = a.Take("angle")) item.angle = ParseReal(*v, -360, 360);
  a.Done();
  return item;
}

Shape ParseRect(Args& a) {
  const auto& p = a.Positional();
  if (p.size() != 4) Fail("rect needs X Y W H");
  RectItem item;
  item.at = {ParseLength(p[0].value), ParseLength(p[1].value)};
  item.width = PositiveLength(p[2].value);
  item.height = PositiveLength(p[3].value);
  item.fill = TakeFill(a);
  // With no fill a default pen is supplied, so a bare rect still gets an outline; with a fill, the
  // outline is drawn only if a pen option asks for it.
  item.pen = TakePen(a, !item.fill);
  a.Done();
  return item;
}

Shape ParsePolygon(Args& a) {
  PolygonItem item;
  item.points = Points(a.Positional(), 3, "polygon");
  item.fill = TakeFill(a);
  item.pen = TakePen(a, !item.fill);
  if (auto v = a.Take("fillrule")) {
    if (*v != "winding" && *v != "alternate") Fail("unknown fill rule " + Quote(*v) + " (winding or alternate)");
    // Without the option, winding stays false, the same as "alternate".
    item.winding = *v == "winding";
  }
  a.Done();
  return item;
}

Shape ParseLine(Args& a) {
  LineItem item;
  item.points = Points(a.Positional(), 2, "line");
  // Passing true guarantees a pen, so the dereference always has a value.
  item.pen = *TakePen(a, true);
  a.Done();
  return item;
}

// State carried from line to line. pageSeen records a page command, which differs from having a
// page, since a drawing can open one too.
struct Parser {
  Description d;
  bool pageSeen = false;

  // Opens page 1 for a drawing that comes before any page line. The reference holds only until
  // another page is added.
  Page& CurrentPage(const SourcePos& where) {
    if (d.pages.empty()) {
      d.pages.emplace_back();
      d.pages.back().where = where;
    }
    return d.pages.back();
  }

  void Line(std::string_view text, const SourcePos& where) {
    std::vector<Token> tokens = Tokenize(text);
    // Blank lines and lines with only a comment end here.
    if (tokens.empty()) return;
    Token head = std::move(tokens.front());
    tokens.erase(tokens.begin());
    if (head.quoted || !head.key.empty()) Fail("a line starts with a command");
    const std::string& command = head.value;
    Args a(command, std::move(tokens));
    if (command == "job") {
      if (pageSeen || !d.pages.empty()) Fail("job settings come before the first page");
      if (!a.Positional().empty()) Fail("job takes only options");
      TakeJobSetting(a, d.job);
      a.Done();
      return;
    }
    if (command == "page") {
      if (!a.Positional().empty()) Fail("page takes only options");
      // A drawing before the first page line opened page 1; that page
      // takes this line's settings.
      if (pageSeen || d.pages.empty()) {
        d.pages.emplace_back();
        d.pages.back().where = where;
      }
      // Set after the test above, so the next page line opens a new page: two page lines in a row
      // give an empty page and then a second one.
      pageSeen = true;
      Page& page = d.pages.back();
      if (auto v = a.Take("paper")) page.paper = Named(PaperByName(*v), "paper", *v);
      if (auto v = a.Take("orientation")) page.orientation = Named(OrientationByName(*v), "orientation", *v);
      a.Done();
      return;
    }
    static constexpr std::pair<std::string_view, Shape (*)(Args&)> kShapes[] = {
        {"image", ParseImage}, {"text", ParseText}, {"rect", ParseRect}, {"polygon", ParsePolygon}, {"line", ParseLine}};
    for (auto [name, parse] : kShapes)
      if (command == name) {
        Shape shape = parse(a);
        CurrentPage(where).items.push_back(Item{std::move(shape), where});
        return;
      }
    Fail("unknown command " + Quote(command));
  }
};

}  // namespace

std::string ParseError::Text() const { return where.file + ":" + std::to_string(where.line) + ": " + message; }

// The error pointer may be null. Exceptions other than LineError, such as a failed allocation,
// pass through to the caller.
std::optional<Description> ParseDescription(std::string_view text, const std::string& fileName, ParseError* error) {
  Parser parser;
  int number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line needs no newline; a newline at the very end does not add an empty line.
    if (end == std::string_view::npos) end = text.size();
    ++number;
    SourcePos where{fileName, number};
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    try {
      // NUL is not a space to Tokenize, so it would otherwise end up inside a value.
      if (line.find('\0') != std::string_view::npos) Fail("a NUL byte in the line");
      parser.Line(line, where);
    } catch (const LineError& e) {
      if (error) *error = ParseError{where, e.message};
      return std::nullopt;
    }
  }
  if (parser.d.pages.empty()) {
    if (error) *error = ParseError{SourcePos{fileName, number > 0 ? number : 1}, "no pages"};
    return std::nullopt;
  }
  // A member of a local object is not moved on return by itself; without std::move all pages would
  // be copied.
  return std::move(parser.d);
}

std::optional<int16_t> PaperByName(std::string_view name) {
  static constexpr std::pair<std::string_view, int16_t> kPapers[] = {
      {"letter", 1}, {"legal", 5}, {"executive", 7}, {"a4", 9}, {"a5", 11}, {"b5", 13}};
  for (auto [n, code] : kPapers)
    if (name == n) return code;
  // Other papers are given by decimal code, so "9" equals "a4". The upper limit 0x7FFF is the
  // largest int16_t, which keeps the cast exact.
  long code = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), code);
  if (ec == std::errc() && end == name.data() + name.size() && code >= 1 && code <= 0x7FFF) return int16_t(code);
  return std::nullopt;
}

// Takes names only; unlike paper and media, a number is refused.
std::optional<uint16_t> QualityByName(std::string_view name) {
  // The driver's quality index: 0 is the best, as the Setup page's
  // presentation button sets it.
  static constexpr std::pair<std::string_view, uint16_t> kQualities[] = {{"best", 0}, {"normal", 1}, {"draft", 2}};
  for (auto [n, code] : kQualities)
    if (name == n) return code;
  return std::nullopt;
}

std::optional<uint16_t> MediaByName(std::string_view name) {
  static constexpr std::pair<std::string_view, uint16_t> kMedia[] = {
      {"plain", 0}, {"premium", 1}, {"photo", 2}, {"coated", 4}, {"transparency", 6}};
  for (auto [n, code] : kMedia)
    if (name == n) return code;
  // Any code is taken here: whether the model has it is the printer's to say.
  unsigned code = 0;
  // The whole name must be digits: from_chars takes no minus for an unsigned type, and values
  // above 0xFFFF would not fit the result. "4" equals "coated", while 3 has no name but is
  // accepted.
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), code);
  if (ec == std::errc() && end == name.data() + name.size() && code <= 0xFFFF) return uint16_t(code);
  return std::nullopt;
}

std::optional<Orientation> OrientationByName(std::string_view name) {
  if (name == "portrait") return Orientation::Portrait;
  if (name == "landscape") return Orientation::Landscape;
  return std::nullopt;
}

}  // namespace brvprint

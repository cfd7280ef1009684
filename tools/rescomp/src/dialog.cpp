// DIALOG blocks to classic dialog templates: the header (style, extended
// style, item count, position and size in dialog units, menu, class, title,
// and the font when one is named), then each item on a 4-byte boundary
// (style, extended style, position, size, id, class, text, no creation data).
#include "dialog.h"

#include <map>

namespace rescomp {
namespace {

// Turns the tokenised lines of one DIALOG block into template bytes. CompileDialog first reads the
// lines into local variables and a list of Items, leaving lines that are not header statements to
// ParseItem, and only then writes through Writer. The two stages are needed because the header
// holds the item count and the font flag, which are known only after the last line. Header
// statements may thus stand anywhere in the block, and a later one replaces an earlier one of its
// kind. On an error the message and line index are set and the output is left untouched.
constexpr uint32_t kChild = 0x40000000, kVisible = 0x10000000, kTabStop = 0x00010000, kBorder = 0x00800000;
constexpr uint32_t kSetFont = 0x40;
constexpr uint16_t kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kListBox = 0x83, kComboBox = 0x85;
// Written in front of a class atom or resource id, it tells the reader that a number follows in
// place of a string.
constexpr uint16_t kOrdinal = 0xFFFF;

// Words any window style may name.
const std::map<std::string, uint32_t> kWindowStyles = {
    {"POPUP", 0x80000000},   {"CHILD", kChild},          {"VISIBLE", kVisible},    {"DISABLED", 0x08000000},
    {"CLIPSIBLINGS", 0x04000000}, {"CLIPCHILDREN", 0x02000000}, {"CAPTION", 0x00C00000}, {"BORDER", kBorder},
    {"DLGFRAME", 0x00400000}, {"VSCROLL", 0x00200000},   {"HSCROLL", 0x00100000},  {"SYSMENU", 0x00080000},
    {"THICKFRAME", 0x00040000}, {"GROUP", 0x00020000},   {"TABSTOP", kTabStop},    {"MINIMIZEBOX", 0x00020000},
};

// Words of the dialog's own styles.
const std::map<std::string, uint32_t> kDialogStyles = {
    {"MODALFRAME", 0x80}, {"SETFOREGROUND", 0x200}, {"3DLOOK", 0x4}, {"CONTROL", 0x400}, {"CENTER", 0x800},
};

// Words of the control classes' styles, per class atom.
const std::map<uint16_t, std::map<std::string, uint32_t>> kControlStyles = {
    {kButton, {{"OWNERDRAW", 0xB}, {"ICON", 0x40}, {"BITMAP", 0x80}, {"PUSHLIKE", 0x1000}, {"NOTIFY", 0x4000}}},
    {kStatic, {{"OWNERDRAW", 0xD}, {"BITMAP", 0xE}, {"ICON", 0x3}, {"NOTIFY", 0x100}, {"CENTERIMAGE", 0x200},
               {"SUNKEN", 0x1000}, {"ETCHEDFRAME", 0x12}}},
    {kEdit, {{"MULTILINE", 0x4}, {"NUMBER", 0x2000}, {"READONLY", 0x800}, {"AUTOHSCROLL", 0x80}, {"PASSWORD", 0x20}}},
    {kComboBox, {{"SIMPLE", 1}, {"DROPDOWN", 2}, {"DROPDOWNLIST", 3}, {"SORT", 0x100}, {"OWNERDRAW", 0x10}}},
    {kListBox, {{"NOTIFY", 1}, {"SORT", 2}, {"OWNERDRAW", 0x10}}},
};

struct Kind {
  uint16_t atom;
  uint32_t style;  // besides WS_CHILD | WS_VISIBLE
};

// Control statements: the class and its usual styles.
const std::map<std::string, Kind> kKinds = {
    {"PUSHBUTTON", {kButton, kTabStop | 0x0}}, {"DEFPUSHBUTTON", {kButton, kTabStop | 0x1}},
    {"CHECKBOX", {kButton, kTabStop | 0x3}},   {"RADIOBUTTON", {kButton, 0x9}},
    {"GROUPBOX", {kButton, 0x7}},              {"LTEXT", {kStatic, 0x0}},
    {"CTEXT", {kStatic, 0x1}},                 {"RTEXT", {kStatic, 0x2}},
    {"PICTURE", {kStatic, 0xE}},               {"EDITTEXT", {kEdit, kTabStop | kBorder | 0x80}},
    {"COMBOBOX", {kComboBox, kTabStop | 0x3}}, {"LISTBOX", {kListBox, kTabStop | kBorder | 0x1}},
};

const std::map<std::string, uint16_t> kClassNames = {
    {"BUTTON", kButton}, {"EDIT", kEdit}, {"STATIC", kStatic}, {"LISTBOX", kListBox}, {"SCROLLBAR", 0x84},
    {"COMBOBOX", kComboBox},
};

// Appends little-endian values to a growing buffer. Alignment is counted from the start of that
// buffer, so it must begin with the template itself.
class Writer {
 public:
  void U16(uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  // The terminator is written even for an empty string, which therefore takes one zero word.
  void Text(const std::u16string& s) {
    for (char16_t c : s) U16(c);
    U16(0);
  }
  void Align4() {
    while (out.size() % 4) out.push_back(0);
  }
  std::vector<uint8_t> out;
};

bool Coordinate(const Token& t, int16_t* v) {
  // The range check comes before the narrowing: 32768 is refused here, where the cast would turn
  // it into -32768.
  if (t.kind != Tok::Number || t.number < -32768 || t.number > 32767) return false;
  *v = int16_t(t.number);
  return true;
}

// Style words and numbers from toks[from]; false with a message.
bool Styles(const std::vector<Token>& toks, size_t from, const std::map<std::string, uint32_t>& own, uint32_t* style,
            std::string* error) {
  // Works from left to right on the value already in *style, so a NOT word removes only bits set
  // before it or present at the start.
  for (size_t i = from; i < toks.size(); ++i) {
    const Token& t = toks[i];
    if (t.kind == Tok::Number && t.number >= 0 && t.number <= 0xFFFFFFFFll) {
      *style |= uint32_t(t.number);
      continue;
    }
    // NOTTABSTOP clears the TABSTOP bit. NOTIFY also begins with NOT, but "IFY" is no window
    // style, so it falls through to the lookup of the class's own words.
    if (t.kind == Tok::Word && t.text.size() > 3 && t.text.rfind("NOT", 0) == 0) {
      auto w = kWindowStyles.find(t.text.substr(3));
      if (w != kWindowStyles.end()) {
        *style &= ~w->second;
        continue;
      }
    }
    if (t.kind == Tok::Word) {
      // The caller's own words are tried before the general window words and would win if a name
      // stood in both.
      auto o = own.find(t.text);
      if (o != own.end()) {
        *style |= o->second;
        continue;
      }
      auto w = kWindowStyles.find(t.text);
      if (w != kWindowStyles.end()) {
        *style |= w->second;
        continue;
      }
    }
    *error = "unknown style " + (t.kind == Tok::String ? std::string("string") : t.text);
    return false;
  }
  return true;
}

struct Item {
  // ParseItem sets no extended style, so items are written with 0 there.
  uint32_t style = 0, exStyle = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  uint16_t id = 0;
  uint16_t atom = 0;         // 0: class by name
  std::u16string className;
  bool textOrdinal = false;  // a picture's resource id
  uint16_t ordinal = 0;
  std::u16string text;
};

// KIND id text x y cx cy [styles], or CONTROL id class text x y cx cy [styles].
bool ParseItem(const std::vector<Token>& toks, Item* item, std::string* error) {
  const std::string& kind = toks[0].text;
  size_t at = 2;  // the text; position, size and styles follow
  const std::map<std::string, uint32_t>* own = nullptr;
  static const std::map<std::string, uint32_t> none;
  if (kind == "CONTROL") {
    // The eight tokens are the least that the fixed positions below need: with the text at index
    // 3, the height is toks[7]. The other kinds have no class token and need seven.
    if (toks.size() < 8) {
      *error = "CONTROL takes id, class, text, x, y, width and height";
      return false;
    }
    const Token& cls = toks[2];
    // A quoted class skips this lookup and is matched without regard to ASCII case below. An empty
    // quoted class matches neither branch and is refused.
    auto known = cls.kind == Tok::String ? kClassNames.end() : kClassNames.find(cls.text);
    if (cls.kind == Tok::String && !cls.wide.empty()) {
      std::string upper;
      // Characters outside ASCII become '?' for the comparison only; a class that is not built in
      // keeps its original spelling in className.
      for (char16_t c : cls.wide) upper.push_back(c < 0x80 ? char(std::toupper(int(c))) : '?');
      auto byName = kClassNames.find(upper);
      if (byName != kClassNames.end()) item->atom = byName->second;
      else item->className = cls.wide;
    } else if (known != kClassNames.end()) {
      item->atom = known->second;
    } else {
      *error = "bad control class";
      return false;
    }
    item->style = kChild | kVisible;
    at = 3;
  } else {
    auto k = kKinds.find(kind);
    if (k == kKinds.end()) {
      *error = "unknown dialog statement " + kind;
      return false;
    }
    if (toks.size() < 7) {
      *error = kind + " takes id, text, x, y, width and height";
      return false;
    }
    item->atom = k->second.atom;
    item->style = kChild | kVisible | k->second.style;
  }
  if (toks[1].kind != Tok::Number || toks[1].number < -1 || toks[1].number > 0xFFFF) {
    *error = "bad control id";
    return false;
  }
  item->id = uint16_t(toks[1].number);  // -1, the usual id of labels, is 0xFFFF
  const Token& text = toks[at];
  if (text.kind == Tok::String) {
    item->text = text.wide;
  } else if (text.kind == Tok::Number && text.number >= 0 && text.number <= 0xFFFF) {
    // The number goes into the template as an ordinal, not as digits: PICTURE with 101 refers to
    // resource 101.
    item->textOrdinal = true;
    item->ordinal = uint16_t(text.number);
  } else {
    *error = "control text must be a string or a resource id";
    return false;
  }
  if (!Coordinate(toks[at + 1], &item->x) || !Coordinate(toks[at + 2], &item->y) ||
      !Coordinate(toks[at + 3], &item->cx) || !Coordinate(toks[at + 4], &item->cy)) {
    *error = "bad control position or size";
    return false;
  }
  if (item->atom) {
    auto s = kControlStyles.find(item->atom);
    // A class without words of its own, such as SCROLLBAR, still accepts the window words and
    // numbers.
    own = s == kControlStyles.end() ? &none : &s->second;
  } else {
    own = &none;
  }
  // A style word that names a type of the class (owner-drawn, bitmap...)
  // replaces the kind's own type; flags add, and NOT words remove.
  uint32_t typed = 0;
  // This first pass starts from 0 to learn which bits the line itself names, before the kind's
  // defaults are mixed in.
  if (!Styles(toks, at + 5, *own, &typed, error)) return false;
  // The type of a button, static or combo box is a number in the low bits, not a set of flags, so
  // two types must not be or-ed. Edit and list box words are plain flags and need no mask.
  uint32_t typeMask = item->atom == kButton || item->atom == kStatic ? 0x1F : item->atom == kComboBox ? 0x3 : 0;
  // PICTURE starts as 0x5000000E. With ICON (0x3) the old type is cleared and the second pass
  // gives 0x50000003; without the clearing, 0xE | 0x3 would give type 0xF.
  if (typed & typeMask) item->style &= ~typeMask;
  // The second pass applies the same words to the full style, so NOT words can now remove
  // defaults: PUSHBUTTON with NOTTABSTOP goes from 0x50010000 to 0x50000000.
  return Styles(toks, at + 5, *own, &item->style, error);
}

}  // namespace

bool CompileDialog(const std::vector<std::vector<Token>>& lines, std::vector<uint8_t>* out, size_t* badLine,
                   std::string* error) {
  // The default, 0x80C80080, holds only while there is no STYLE statement. STYLE is built from 0
  // and replaces it whole, so it must name the caption or system menu again to keep them.
  uint32_t style = 0x80000000 | 0x00C00000 | 0x00080000 | 0x80;  // popup, caption, system menu, modal frame
  uint32_t exStyle = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  bool sized = false, fontGiven = false;
  uint16_t points = 0;
  std::u16string caption, font, className;
  std::vector<Item> items;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::vector<Token>& toks = lines[n];
    *badLine = n;
    // Reads the first token at once, so a line passed in must not be empty.
    const std::string& what = toks[0].text;
    if (toks[0].kind != Tok::Word) {
      *error = "expected a dialog statement";
      return false;
    }
    if (what == "SIZE") {
      if (toks.size() != 5 || !Coordinate(toks[1], &x) || !Coordinate(toks[2], &y) || !Coordinate(toks[3], &cx) ||
          !Coordinate(toks[4], &cy)) {
        *error = "SIZE takes x, y, width and height";
        return false;
      }
      sized = true;
    } else if (what == "STYLE" || what == "EXSTYLE") {
      uint32_t v = 0;
      if (!Styles(toks, 1, what == "STYLE" ? kDialogStyles : std::map<std::string, uint32_t>{}, &v, error))
        return false;
      (what == "STYLE" ? style : exStyle) = v;
    } else if (what == "CAPTION" || what == "CLASS") {
      if (toks.size() != 2 || toks[1].kind != Tok::String) {
        *error = what + " takes one string";
        return false;
      }
      (what == "CAPTION" ? caption : className) = toks[1].wide;
    } else if (what == "FONT") {
      if (toks.size() != 3 || toks[1].kind != Tok::Number || toks[1].number < 1 || toks[1].number > 0xFFFF ||
          toks[2].kind != Tok::String) {
        *error = "FONT takes a point size and a face name";
        return false;
      }
      points = uint16_t(toks[1].number);
      font = toks[2].wide;
      fontGiven = true;
    } else {
      Item item;
      if (!ParseItem(toks, &item, error)) return false;
      items.push_back(std::move(item));
    }
  }
  // No single line is at fault here, so the index points one past the last line.
  if (!sized) {
    *badLine = lines.size();
    *error = "dialog without SIZE";
    return false;
  }
  // The count is a 16-bit field in the header.
  if (items.size() > 0xFFFF) {
    *error = "too many controls";
    return false;
  }
  // The font fields follow the title only when this bit is set, so it must agree with what is
  // written below, whatever bits a number in STYLE gave.
  if (fontGiven) style |= kSetFont;
  else style &= ~kSetFont;
  Writer w;
  w.U32(style);
  w.U32(exStyle);
  w.U16(uint32_t(items.size()));
  for (int16_t v : {x, y, cx, cy}) w.U16(uint16_t(v));
  w.U16(0);  // no menu
  if (className.empty()) w.U16(0);
  else w.Text(className);
  w.Text(caption);
  if (fontGiven) {
    w.U16(points);
    w.Text(font);
  }
  for (const Item& item : items) {
    // The strings before an item have varying length. A header without class or font and with the
    // caption "A" takes 26 bytes, so the first item starts at 28.
    w.Align4();
    w.U32(item.style);
    w.U32(item.exStyle);
    for (int16_t v : {item.x, item.y, item.cx, item.cy}) w.U16(uint16_t(v));
    w.U16(item.id);
    // Atom 0 stands for a class given by name, so exactly one of the two forms is written.
    if (item.atom) {
      w.U16(kOrdinal);
      w.U16(item.atom);
    } else {
      w.Text(item.className);
    }
    if (item.textOrdinal) {
      w.U16(kOrdinal);
      w.U16(item.ordinal);
    } else {
      w.Text(item.text);
    }
    w.U16(0);  // no creation data
  }
  *out = std::move(w.out);
  return true;
}

}  // namespace rescomp

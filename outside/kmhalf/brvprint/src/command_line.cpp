/*
 * Reads the argument words in one pass into a CommandLine. A word that looks like an option is
 * found in a single table and its checked value goes into the overrides; other words are collected
 * in order, and only after the last argument are they split into the printer and the files. Value
 * names go through the same lookups the page descriptions use, so both accept the same spellings.
 * A failure carries a message, or none when the caller should show the usage.
 */
#include "command_line.h"

#include <cstdlib>
#include <optional>
#include <string_view>

namespace brvprint {

const char kUsage[] =
    "usage: brvprint [-c COPIES] [-o portrait|landscape] [-p PAPER] [-q draft|normal|best]\n"
    "                [-m MEDIA] [-n DOCUMENT] PRINTER FILE...\n";

// Kept by hand: kOptions and the ByName lookups decide what is accepted, so a change there needs
// one here and in kUsage.
const char kHelp[] =
    "usage: brvprint [OPTION]... PRINTER FILE...\n"
    "Prints page descriptions and PNG, PPM or PGM images (an image is one page,\n"
    "fitted to the printable area) as one job to PRINTER.\n"
    "\n"
    "  -c, --copies=N          copies, 1 to 99\n"
    "  -o, --orientation=O     portrait or landscape\n"
    "  -p, --paper=PAPER       letter, legal, executive, a4, a5, b5 or a paper code\n"
    "  -q, --quality=Q         draft, normal or best\n"
    "  -m, --media=MEDIA       plain, premium, photo, coated, transparency or a media code\n"
    "  -n, --name=DOCUMENT     the document's name in the queue\n"
    "  -h, --help              this text\n"
    "  --                      every later word is a file\n"
    "Options may come anywhere; they take the place of the descriptions' job settings.\n"
    "\n"
    "A page description is a text file, one command per line (# starts a comment):\n"
    "  job [copies=N] [quality=Q] [media=MEDIA] [paper=PAPER] [orientation=O] [name=\"..\"]\n"
    "  page [paper=PAPER] [orientation=O]\n"
    "  image FILE [X Y W H]              W or H may be auto\n"
    "  text X Y \"TEXT\" [face=\"NAME\"] [size=POINTS] [color=C] [background=C] [angle=DEG]\n"
    "  rect X Y W H [fill=C] [hatch=H] [pen=C] [width=L] [style=S]\n"
    "  polygon X,Y X,Y X,Y ... [fill=C] [hatch=H] [pen=C] [width=L] [style=S] [fillrule=R]\n"
    "  line X,Y X,Y ... [pen=C] [width=L] [style=S]\n"
    "Lengths take pt (default), in, mm, cm, px or %, measured from the top left of the\n"
    "printable area; colours are #rrggbb or a colour name. The whole format is in\n"
    "outside/kmhalf/README.md of the source tree.\n"
    "\n"
    "Exit codes: 0 printed, 1 the job failed, 2 a wrong command line, 3 bad input.\n";

namespace {

enum class Option { Copies, Orientation, Paper, Quality, Media, Name, Help };

struct Spelling {
  char brief;
  std::string_view name;
  Option option;
};

// Names must match in full, so --cop is unknown. The lookups keep the last match, so every letter
// and every name must stay unique.
constexpr Spelling kOptions[] = {
    {'c', "copies", Option::Copies}, {'o', "orientation", Option::Orientation}, {'p', "paper", Option::Paper},
    {'q', "quality", Option::Quality}, {'m', "media", Option::Media},             {'n', "name", Option::Name},
    {'h', "help", Option::Help},
};

// Field and lookup result must share the type T. A failed lookup leaves the field as it was.
template <typename T>
bool Set(std::optional<T>& field, std::optional<T> value, const char* what, const std::string& text,
         std::string* error) {
  if (!value) {
    *error = std::string("unknown ") + what + " '" + text + "'";
    return false;
  }
  field = value;
  return true;
}

// A repeated option overwrites the earlier one: -c 2 -c 3 asks for 3 copies.
bool Apply(Option option, const std::string& v, CommandLine* out, std::string* error) {
  JobSettings& o = out->overrides;
  switch (option) {
    case Option::Copies: {
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      // The end must be the terminating zero, so "2x" fails; a number too large for long is
      // clamped by strtol and then fails the range.
      if (v.empty() || *end != 0 || n < 1 || n > 99) {
        *error = "copies must be 1 to 99, not '" + v + "'";
        return false;
      }
      o.copies = int16_t(n);
      return true;
    }
    case Option::Orientation: return Set(o.orientation, OrientationByName(v), "orientation", v, error);
    case Option::Paper: return Set(o.paper, PaperByName(v), "paper", v, error);
    case Option::Quality: return Set(o.quality, QualityByName(v), "quality", v, error);
    case Option::Media: return Set(o.media, MediaByName(v), "media", v, error);
    case Option::Name: o.name = v; return true;
    case Option::Help: out->help = true; return true;
  }
  return false;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* out, std::string* error) {
  *out = CommandLine{};
  // Cleared first, because an empty message on failure means "show the usage".
  error->clear();
  std::vector<std::string> words;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      words.insert(words.end(), args.begin() + long(i) + 1, args.end());
      break;
    }
    // A lone "-" is a word, as it is for most commands.
    if (a.size() < 2 || a[0] != '-') {
      words.push_back(a);
      continue;
    }
    const Spelling* spelling = nullptr;
    // Unset differs from empty: --name= gives an empty value and does not take the next word.
    std::optional<std::string> value;
    if (a[1] == '-') {
      const size_t eq = a.find('=');
      // For --copies=2 the '=' is at index 8, so 8 - 2 = 6 characters give "copies".
      const std::string_view name = std::string_view(a).substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      for (const Spelling& s : kOptions)
        if (s.name == name) spelling = &s;
      if (eq != std::string::npos) value = a.substr(eq + 1);
    } else {
      for (const Spelling& s : kOptions)
        if (s.brief == a[1]) spelling = &s;
      // Everything after the letter is the value, so -c=2 yields "=2" and is refused.
      if (a.size() > 2) value = a.substr(2);  // -c2
    }
    if (!spelling) {
      *error = "unknown option '" + a + "'";
      return false;
    }
    if (spelling->option == Option::Help) {
      if (value) {
        *error = "unknown option '" + a + "'";
        return false;
      }
      // Parsing goes on, so a bad option after --help is still reported.
      out->help = true;
      continue;
    }
    if (!value) {
      if (i + 1 >= args.size()) {
        *error = "option '" + a + "' needs a value";
        return false;
      }
      // The next word is taken whatever it looks like, even one that starts with a dash.
      value = args[++i];
    }
    if (!Apply(spelling->option, *value, out, error)) return false;
  }
  if (out->help) return true;
  // At least one file is certain after this, which wWinMain relies on when it calls files.front().
  if (words.size() < 2) return false;  // the usage says what is missing
  out->printer = words.front();
  out->files.assign(words.begin() + 1, words.end());
  return true;
}

}  // namespace brvprint

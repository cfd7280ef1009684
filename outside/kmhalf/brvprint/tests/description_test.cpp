// The page description: lines to records, and refused lines with their
// numbers.
#include <gtest/gtest.h>

#include <utility>

#include "description.h"

namespace brvprint {
namespace {

using Unit = Length::Unit;

// Parses text that is expected to be good. A refusal is recorded with the parser's message, and
// the empty description returned lets the caller go on to its own checks.
Description Parse(const std::string& text) {
  ParseError e;
  auto d = ParseDescription(text, "t.brp", &e);
  EXPECT_TRUE(d) << e.Text();
  return d ? *d : Description{};
}

// Parses one line that should give one page with one item. The description is static so that the
// returned reference outlives the call. The next call replaces it, so each use below keeps its
// reference in a block of its own.
const Shape& OnlyShape(const std::string& line) {
  static Description d;
  d = Parse(line);
  EXPECT_EQ(d.pages.size(), 1u);
  EXPECT_EQ(d.pages[0].items.size(), 1u);
  return d.pages[0].items[0].shape;
}

// Compares with the small tolerance of EXPECT_DOUBLE_EQ, as a value may have been converted from
// another unit.
void ExpectLength(const Length& l, double value, Unit unit) {
  EXPECT_DOUBLE_EQ(l.value, value);
  EXPECT_EQ(l.unit, unit);
}

TEST(Description, JobAndPageSettings) {
  Description d = Parse(
      "# a comment\n"
      "job copies=3 quality=best media=photo paper=a4 orientation=landscape name=\"My \\\"job\\\"\"\n"
      "\n"
      "page\n"
      "rect 0 0 1in 1in   # trailing comment\n"
      "page paper=legal orientation=portrait\n"
      "page paper=270\n");
  EXPECT_EQ(d.job.copies, 3);
  EXPECT_EQ(d.job.quality, 0);  // best
  EXPECT_EQ(d.job.media, 2);
  EXPECT_EQ(d.job.paper, 9);
  EXPECT_EQ(d.job.orientation, Orientation::Landscape);
  // A backslash keeps a quote inside quoted text from ending it.
  EXPECT_EQ(d.job.name, "My \"job\"");
  ASSERT_EQ(d.pages.size(), 3u);
  EXPECT_EQ(d.pages[0].where.line, 4);
  // The page does not take over the job's paper 9; its own setting stays unset, so it can be told
  // from a page that names one.
  EXPECT_FALSE(d.pages[0].paper);
  EXPECT_EQ(d.pages[0].items[0].where.line, 5);
  EXPECT_EQ(d.pages[1].paper, 5);
  EXPECT_EQ(d.pages[1].orientation, Orientation::Portrait);
  // A page with nothing drawn on it still counts as a page.
  EXPECT_TRUE(d.pages[1].items.empty());
  // A number is accepted in place of a paper's name.
  EXPECT_EQ(d.pages[2].paper, 270);
}

// The page line that follows such drawing adds its settings to the page already open and starts no
// second one: the text and the line end up together on one landscape page.
TEST(Description, DrawingBeforeThePageLineOpensPageOne) {
  Description d = Parse("text 1 2 \"x\"\npage orientation=landscape\nline 0,0 1,1\n");
  ASSERT_EQ(d.pages.size(), 1u);
  EXPECT_EQ(d.pages[0].orientation, Orientation::Landscape);
  EXPECT_EQ(d.pages[0].items.size(), 2u);
}

TEST(Description, Shapes) {
  {
    const auto& s = std::get<ImageItem>(OnlyShape("image photos/a.png"));
    EXPECT_EQ(s.path, "photos/a.png");
    // Without a position and size both lengths are left unset, the same state that the word auto
    // gives below.
    EXPECT_FALSE(s.width);
    EXPECT_FALSE(s.height);
  }
  {
    const auto& s = std::get<ImageItem>(OnlyShape("image \"my photo.ppm\" 10mm 2cm 50% auto"));
    EXPECT_EQ(s.path, "my photo.ppm");
    ExpectLength(s.at.x, 10, Unit::Millimetre);
    // Centimetres are converted on reading, so 2cm is stored as 20 millimetres.
    ExpectLength(s.at.y, 20, Unit::Millimetre);
    ExpectLength(*s.width, 50, Unit::Percent);
    EXPECT_FALSE(s.height);
  }
  {
    const auto& s = std::get<TextItem>(
        OnlyShape("text 1in -2.5 \"Hello, world\" face=\"DejaVu Sans\" size=9.5 color=#102030 background=white angle=90"));
    ExpectLength(s.at.x, 1, Unit::Inch);
    // A number without a unit is in points. A position may be negative, while a width or height
    // has to be more than 0.
    ExpectLength(s.at.y, -2.5, Unit::Point);
    EXPECT_EQ(s.text, "Hello, world");
    EXPECT_EQ(s.face, "DejaVu Sans");
    EXPECT_DOUBLE_EQ(s.size, 9.5);
    // Colours are held as 0xRRGGBB, in the order in which they are written.
    EXPECT_EQ(s.color, 0x102030u);
    EXPECT_EQ(s.background, 0xFFFFFFu);
    EXPECT_DOUBLE_EQ(s.angle, 90);
  }
  {
    const auto& s = std::get<RectItem>(OnlyShape("rect 1 2 3px 4% fill=red hatch=cross"));
    ExpectLength(s.width, 3, Unit::Pixel);
    ExpectLength(s.height, 4, Unit::Percent);
    EXPECT_EQ(s.fill->color, 0xFF0000u);
    // The hatches are numbered from 0 in the order horizontal, vertical, fdiagonal, bdiagonal,
    // cross, diagcross, so cross is 4, as in GDI.
    EXPECT_EQ(s.fill->hatch, 4);
    // A fill alone draws no outline.
    EXPECT_FALSE(s.pen);
  }
  {
    // Without a fill, an outline with the default black pen.
    const auto& s = std::get<RectItem>(OnlyShape("rect 1 2 3 4"));
    EXPECT_FALSE(s.fill);
    ASSERT_TRUE(s.pen);
    EXPECT_EQ(s.pen->color, 0u);
    // The width stays unset, so a default can be told from a width that was asked for.
    EXPECT_FALSE(s.pen->width);
  }
  {
    const auto& s = std::get<PolygonItem>(
        OnlyShape("polygon 0,0 1in,0 1in,1in fill=blue pen=green width=2pt style=dashdot fillrule=winding"));
    ASSERT_EQ(s.points.size(), 3u);
    ExpectLength(s.points[2].y, 1, Unit::Inch);
    EXPECT_EQ(s.fill->color, 0x0000FFu);
    // The name green stands for a darker shade than the full 0x00FF00.
    EXPECT_EQ(s.pen->color, 0x00A000u);
    ExpectLength(*s.pen->width, 2, Unit::Point);
    EXPECT_EQ(s.pen->style, LineStyle::DashDot);
    EXPECT_TRUE(s.winding);
  }
  {
    const auto& s = std::get<LineItem>(OnlyShape("line 0,0 10,10 20,0 style=dot"));
    EXPECT_EQ(s.points.size(), 3u);
    // A line has a pen in any case, so it is no optional here; giving only the style leaves the
    // colour black.
    EXPECT_EQ(s.pen.style, LineStyle::Dot);
    EXPECT_EQ(s.pen.color, 0u);
  }
}

// Each text has one fault, and the parser must name it with the line it stands on. The case with
// the NUL byte gives its length, 27, because a plain literal would end at that byte.
TEST(Description, BadLinesAreRefusedWithTheirNumbers) {
  struct Case {
    std::string text;
    // Lines are counted from 1. A text without pages is reported at its last line: 2 for a comment
    // and a blank line, 1 for an empty text.
    int line;
    std::string message;
  } cases[] = {
      {"page\nfrobnicate 1 2\n", 2, "unknown command 'frobnicate'"},
      {"rect 1 2 3\n", 1, "rect needs X Y W H"},
      {"page\n\nrect 1 2 3 0\n", 3, "length '0' must be more than 0"},
      {"rect 1 2 3furlong 4\n", 1, "unknown unit in '3furlong' (pt, in, mm, cm, px or %)"},
      {"rect a 2 3 4\n", 1, "bad length 'a'"},
      {"rect 1 2 3 4 fill=#12345\n", 1, "bad colour '#12345' (#rrggbb or a name)"},
      {"rect 1 2 3 4 shade=1\n", 1, "unknown option 'shade' for rect"},
      {"rect 1 2 3 4 fill=red fill=blue\n", 1, "option 'fill' given twice"},
      {"text 1 2 \"open\n", 1, "unterminated quoted text"},
      {"text 1 2 \"a\"\"b\"\n", 1, "no space after 'a'"},
      {"text 1 2 \"x\" size=0\n", 1, "bad number '0'"},
      {"page\njob copies=2\n", 2, "job settings come before the first page"},
      {"job copies=100\n", 1, "bad number '100' (1 to 99)"},
      {"job quality=superb\n", 1, "unknown quality 'superb'"},
      {"job paper=tabloid\n", 1, "unknown paper 'tabloid'"},
      {"page orientation=sideways\n", 1, "unknown orientation 'sideways'"},
      {"polygon 0,0 1,1\n", 1, "polygon needs at least 3 points X,Y"},
      {"line 0,0 5\n", 1, "bad point '5' (X,Y)"},
      {"line 0,0 1,1 style=wavy\n", 1, "unknown line style 'wavy' (solid, dash, dot or dashdot)"},
      {"rect 0 0 1 1 fill=red hatch=plaid\n", 1,
       "unknown hatch 'plaid' (horizontal, vertical, fdiagonal, bdiagonal, cross or diagcross)"},
      {"image a.png 1 2\n", 1, "image needs a file, alone or with X Y W H"},
      {"image a.png 1 2 auto auto\n", 1, "image: W and H cannot both be auto"},
      {"\"rect\" 1 2 3 4\n", 1, "a line starts with a command"},
      {"# nothing\n\n", 2, "no pages"},
      {"", 1, "no pages"},
      {std::string("rect 1 2 3 4\nrect 1\0 2 3 4\n", 27), 2, "a NUL byte in the line"},
  };
  for (const Case& c : cases) {
    // A new error for each case, so no message can be left over from the one before.
    ParseError e;
    EXPECT_FALSE(ParseDescription(c.text, "jobs/t.brp", &e)) << c.text;
    // The text is the name passed in, the line and the message, joined as in "jobs/t.brp:2: no
    // pages".
    EXPECT_EQ(e.Text(), "jobs/t.brp:" + std::to_string(c.line) + ": " + c.message) << c.text;
  }
}

TEST(Description, NamesOfTheSettings) {
  EXPECT_EQ(PaperByName("letter"), 1);
  EXPECT_EQ(PaperByName("a4"), 9);
  // A paper's number has to be more than 0.
  EXPECT_EQ(PaperByName("0"), std::nullopt);
  EXPECT_EQ(PaperByName("A4"), std::nullopt);  // names are lower case
  // The driver's quality index: 0 is the best (the Setup page's presentation).
  for (auto [name, code] : {std::pair{"best", 0}, {"normal", 1}, {"draft", 2}}) EXPECT_EQ(QualityByName(name), code) << name;
  EXPECT_EQ(QualityByName("presentation"), std::nullopt);
  // A quality goes by its name only; unlike papers and media, its code is not accepted as a
  // number.
  EXPECT_EQ(QualityByName("0"), std::nullopt);
  EXPECT_EQ(MediaByName("transparency"), 6);
  EXPECT_EQ(MediaByName("8"), 8);
  // Any code: whether the model has it is the printer's to say.
  EXPECT_EQ(MediaByName("9"), 9);
  // A code still has an upper limit, and 70000 is past it.
  EXPECT_EQ(MediaByName("70000"), std::nullopt);
  // The whole word must be a number; the leading 9 is not taken on its own.
  EXPECT_EQ(MediaByName("9x"), std::nullopt);
}

}  // namespace
}  // namespace brvprint

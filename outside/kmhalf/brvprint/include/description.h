// The page description the print command reads: a small line-oriented text
// format (see outside/kmhalf/README.md) turned into plain records. Lengths
// keep their units until the page's geometry is known.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brvprint {

struct Length {
  enum class Unit : uint8_t { Point, Inch, Millimetre, Pixel, Percent };
  double value = 0;
  Unit unit = Unit::Point;
};

struct PointSpec {
  Length x, y;
};

// Where a record came from, for messages.
struct SourcePos {
  std::string file;
  int line = 0;
};

enum class Orientation : uint8_t { Portrait = 1, Landscape = 2 };

// Settings the job asks of the printer; an unset one keeps the printer's.
struct JobSettings {
  std::optional<int16_t> copies;
  std::optional<uint16_t> quality;  // 0 best, 1 normal, 2 draft
  std::optional<uint16_t> media;    // the driver's media code (0 plain)
  std::optional<int16_t> paper;     // DEVMODE paper code
  std::optional<Orientation> orientation;
  std::optional<std::string> name;  // the document's name
};

enum class LineStyle : uint8_t { Solid, Dash, Dot, DashDot };

// Colours are 0xRRGGBB as written; the packets carry 0x00BBGGRR.
struct PenSpec {
  uint32_t color = 0;
  std::optional<Length> width;  // unset: one device pixel
  LineStyle style = LineStyle::Solid;
};

struct FillSpec {
  uint32_t color = 0;
  std::optional<uint8_t> hatch;  // 0 to 5: a hatched brush of that style
};

struct ImageItem {
  std::string path;  // as written; relative to the description's folder
  PointSpec at;
  std::optional<Length> width, height;  // both unset: fit the printable area
};

struct TextItem {
  PointSpec at;  // left end of the baseline
  std::string text;  // UTF-8
  std::string face;  // empty: the default face
  double size = 12;  // points
  uint32_t color = 0;
  std::optional<uint32_t> background;  // set: an opaque background
  double angle = 0;  // degrees, counter-clockwise
};

struct RectItem {
  PointSpec at;
  Length width, height;
  std::optional<FillSpec> fill;
  std::optional<PenSpec> pen;
};

struct PolygonItem {
  std::vector<PointSpec> points;
  std::optional<FillSpec> fill;
  std::optional<PenSpec> pen;
  bool winding = false;
};

struct LineItem {
  std::vector<PointSpec> points;
  PenSpec pen;
};

using Shape = std::variant<ImageItem, TextItem, RectItem, PolygonItem, LineItem>;

struct Item {
  Shape shape;
  SourcePos where;
};

struct Page {
  std::optional<int16_t> paper;
  std::optional<Orientation> orientation;
  std::vector<Item> items;
  SourcePos where;
};

struct Description {
  JobSettings job;
  std::vector<Page> pages;
};

struct ParseError {
  SourcePos where;
  std::string message;
  // "file:line: message"
  std::string Text() const;
};

// Parses a whole description; nullopt with *error set on the first bad line.
std::optional<Description> ParseDescription(std::string_view text, const std::string& fileName, ParseError* error);

// Names of the settings' values, shared by the description and the command line.
std::optional<int16_t> PaperByName(std::string_view name);
std::optional<uint16_t> QualityByName(std::string_view name);
std::optional<uint16_t> MediaByName(std::string_view name);
std::optional<Orientation> OrientationByName(std::string_view name);

}  // namespace brvprint

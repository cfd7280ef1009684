// Renders a scene file through the band engine and writes the page: every
// physical line's plane rows one after another. Used by golden_test.py.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <plat/testing.h>

#include "fake_driver.h"

using namespace bandrast_test;

namespace {

uint32_t Hex(const std::string& s) { return uint32_t(std::strtoul(s.c_str(), nullptr, 16)); }

// Reads pairs until extraction fails, so an odd number at the end is dropped and a line without
// numbers gives no points.
std::vector<QZPOINT> Points(std::istringstream& in) {
  std::vector<QZPOINT> points;
  int x, y;
  while (in >> x >> y) points.push_back(QZPOINT{int16_t(x), int16_t(y)});
  return points;
}

}  // namespace

// The first scene line describes the page; each later one changes the mode, pen or brush, which
// stay in force until changed again, or draws with them. The exit code tells the step that failed:
// 2 arguments, 3 opening the recording, 4 a drawing call, 5 closing it, 6 opening the playback, 7
// the output file.
int main(int argc, char** argv) {
  if (argc != 3) return 2;
  plat::testing::TempRoot root;
  std::ifstream file(argv[1]);
  std::string line;
  std::getline(file, line);
  std::istringstream head(line);
  std::string word;
  int renderer, width, height, bandHeight, rotated, fx, fy;
  head >> word >> renderer >> width >> height >> bandHeight >> rotated >> fx >> fy;
  FakeDriver driver;
  const PAGESTUFFtag page = MakePage(FormatOf(uintptr_t(renderer)), width, height, bandHeight, rotated != 0, fx, fy);
  {
    Recording r(driver, page, uintptr_t(renderer));
    if (r.Open() != 0) return 3;
    DRAWMODE mode = MakeDrawMode();
    Object pen, brush;
    bool hasPen = false, hasBrush = false;
    std::vector<uint8_t> monoBits;
    _tagQZBITMAP mono{};
    while (std::getline(file, line)) {
      std::istringstream in(line);
      in >> word;
      if (word == "mode") {
        int rop2, bk;
        std::string background, text;
        in >> rop2 >> bk >> background >> text;
        mode = MakeDrawMode(rop2, bk, Hex(background), Hex(text));
      } else if (word == "pen") {
        std::string colour;
        in >> colour;
        // After "none" the old object stays in memory, but Output gets a null pen.
        hasPen = colour != "none";
        if (hasPen) pen = r.Pen(Hex(colour));
      } else if (word == "brush") {
        std::string kind, a, b, c;
        in >> kind;
        hasBrush = kind != "none";
        if (kind == "solid") {
          in >> a;
          brush = r.Solid(Hex(a));
        } else if (kind == "hatch") {
          in >> a >> b;
          // The hatch number is read as decimal, the colour as hexadecimal.
          brush = r.Brush(QZLOGBRUSH{2, Hex(b), uint16_t(std::atoi(a.c_str())), 0, nullptr});
        } else if (kind == "mono") {
          int w, h;
          in >> w >> h;
          const int rowBytes = 4;
          monoBits.assign(size_t(rowBytes) * h, 0);
          // Each row is one hexadecimal byte, put first in a 4-byte row, so a pattern carries at
          // most 8 columns of its own.
          for (int y = 0; y < h && in >> a; ++y) monoBits[size_t(y) * rowBytes] = uint8_t(Hex(a));
          mono = _tagQZBITMAP{};
          mono.width = uint16_t(w), mono.height = uint16_t(h), mono.widthBytes = rowBytes, mono.planes = 1;
          mono.bitsPerPixel = 1, mono.bits = monoBits.data();
          brush = r.Brush(QZLOGBRUSH{3, 0, 0, 0, &mono});
        }
      } else if (word == "rect" || word == "wind" || word == "alt" || word == "line" || word == "scan") {
        const int16_t style = word == "rect"   ? kOsRectangle
                              : word == "wind" ? kOsWindPolygon
                              : word == "alt"  ? kOsAltPolygon
                              : word == "line" ? kOsPolyline
                                               : kOsScanLines;
        if (r.Output(style, Points(in), hasPen ? &pen : nullptr, hasBrush ? &brush : nullptr, mode) != 1) return 4;
      }
    }
    // Closed by hand so that the answer can be checked; the destructor would drop it.
    if (r.Close() != 0) return 5;
  }
  // Entry 2 is the slot WriteSpool fills for plane code 2, which MakePage sets by default. The
  // recording has to be closed by now, since closing can still write to the spool.
  Playback p(driver, page, uintptr_t(renderer), driver.lastOffset[2]);
  if (p.Open() != 0) return 6;
  const std::vector<uint8_t> out = p.RenderPage();
  std::FILE* f = std::fopen(argv[2], "wb");
  if (!f) return 7;
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
  return 0;
}

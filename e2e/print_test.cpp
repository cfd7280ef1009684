// The system's main job end to end, through real processes: a fresh machine
// with one printer of the first model on a FILE: port (capdb and prnadmin
// set it up), the print command prints a page description, and the printer
// stream the port received is decoded into ink maps and compared with the
// description: each filled region's tone, black ink under text, no ink on
// white paper. A printer whose capability file is missing or corrupt fails
// the job with a clear message.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <plat/root.h>
#include <plat/testing.h>
#include <plat/text.h>

#include "page_inks.h"
#include "run_program.h"
#include "photo_synth.h"

#ifdef E2E_PRINT_COMMAND
#include <nt/dialog.h>
#include <nt/driverui.h>
#include <nt/spooler.h>

#include <plat/ui.h>

#include "flat_png.h"
#include "geometry.h"
#include "image_reader.h"
#include "job_player.h"
#include "print_job.h"
#include "print_run.h"
#include "sheet_ids.h"
#endif

namespace {

using pclpages::Ink;

constexpr const char* kPrinter = "Brevant 1400C";
constexpr const char* kStreamWin = "C:\\out\\brv1400.prn";

using e2e::Outcome;

// A program run as a process of its own; its standard error is kept.
Outcome RunProgram(const std::string& program, const std::vector<std::string>& args) {
  return e2e::RunProgram(program, args, "e2e-stderr.txt");
}

std::string Module(const char* name) { return plat::testing::ModuleDir() + "/" + name; }

std::string HostOf(const char* win) {
  std::string host;
  EXPECT_EQ(plat::path::ToHost(plat::ToUtf16(win), &host), 0u);
  return host;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The first model installed and a printer of it set up as the installer
// does, printing into kStreamWin.
void SetUpPrinter(const std::string& capfile = "BRV1400.QZC") {
  const Outcome install = RunProgram(E2E_CAPDB, {"install", E2E_MODEL_FILE, "BRV1400.QZC"});
  ASSERT_EQ(install.exit, 0) << install.err;
  const Outcome add = RunProgram(Module("prnadmin"), {"install-printer", "--name", kPrinter, "--model", kPrinter, "--port",
                                                  std::string("FILE:") + kStreamWin, "--capfile", capfile});
  ASSERT_EQ(add.exit, 0) << add.err;
}

#ifdef E2E_PRINT_COMMAND

// A rectangle in cells of the ink maps.
struct Cells {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  Cells Inset(double inches) const {
    const int d = int(std::lround(inches * e2e::kCellsPerInch));
    return {x0 + d, y0 + d, x1 - d, y1 - d};
  }
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
  bool Overlaps(const Cells& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
  bool Contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

Cells ToCells(double left, double top, double right, double bottom, const brvprint::PageGeometry& g) {
  auto cx = [&](double px) { return int(std::floor(px * e2e::kCellsPerInch / g.xDpi)); };
  auto cy = [&](double px) { return int(std::floor(px * e2e::kCellsPerInch / g.yDpi)); };
  return {cx(left), cy(top), cx(right), cy(bottom)};
}

// What one item of the description should leave on the page.
struct Region {
  enum Kind { Tone, Text, Other } kind = Other;
  Cells cells;
  double r = 1, g = 1, b = 1;  // the source's tone, 0 to 1
  std::string what;
};

double Channel(uint32_t rgb, int shift) { return double((rgb >> shift) & 0xFF) / 255.0; }

// The mean tone of an image file.
bool ImageTone(const std::string& path, Region* out) {
  std::string error;
  auto image = brvprint::OpenImage(path, &error);
  if (!image) return false;
  std::vector<uint8_t> row(size_t(image->Width()) * 3);
  double sum[3] = {0, 0, 0};
  for (int32_t y = 0; y < image->Height(); ++y) {
    if (!image->ReadRows(row.data(), 1, row.size())) return false;
    for (size_t i = 0; i < row.size(); ++i) sum[i % 3] += row[i];
  }
  const double n = double(image->Width()) * image->Height() * 255.0;
  out->b = sum[0] / n;
  out->g = sum[1] / n;
  out->r = sum[2] / n;
  return true;
}

std::vector<Region> Regions(const brvprint::Page& page, const brvprint::PageGeometry& g) {
  std::vector<Region> out;
  for (const brvprint::Item& item : page.items) {
    Region r;
    r.what = item.where.file + ":" + std::to_string(item.where.line);
    if (auto* rect = std::get_if<brvprint::RectItem>(&item.shape)) {
      const brvprint::PointF at = brvprint::ToPixels(rect->at, g);
      const double w = brvprint::ToPixels(rect->width, brvprint::Axis::X, g);
      const double h = brvprint::ToPixels(rect->height, brvprint::Axis::Y, g);
      const double pen = rect->pen ? brvprint::PenPixels(*rect->pen, g) : 0;
      r.cells = ToCells(at.x - pen, at.y - pen, at.x + w + pen, at.y + h + pen, g);
      if (!rect->fill) {
        // An outline covers its four sides only.
        const Cells c = r.cells;
        const int d = std::max(1, int(std::ceil(2 * pen * e2e::kCellsPerInch / g.xDpi)));
        for (Cells side : {Cells{c.x0, c.y0, c.x1, c.y0 + d}, Cells{c.x0, c.y1 - d, c.x1, c.y1},
                           Cells{c.x0, c.y0, c.x0 + d, c.y1}, Cells{c.x1 - d, c.y0, c.x1, c.y1}})
          out.push_back({Region::Other, side, 1, 1, 1, r.what});
        continue;
      }
      if (!rect->fill->hatch) {
        r.kind = Region::Tone;
        r.r = Channel(rect->fill->color, 16);
        r.g = Channel(rect->fill->color, 8);
        r.b = Channel(rect->fill->color, 0);
      }
    } else if (auto* image = std::get_if<brvprint::ImageItem>(&item.shape)) {
      std::string error;
      auto reader = brvprint::OpenImage(image->path, &error);
      if (!reader) continue;
      const brvprint::RectI t = brvprint::ImageTarget(*image, reader->Width(), reader->Height(), g);
      r.cells = ToCells(t.left, t.top, t.right, t.bottom, g);
      if (ImageTone(image->path, &r)) r.kind = Region::Tone;
    } else if (auto* text = std::get_if<brvprint::TextItem>(&item.shape)) {
      // A generous box around the glyphs: from the baseline's left end, the
      // size's height above it and a third below, an em per character,
      // turned by the text's angle.
      const brvprint::PointF at = brvprint::ToPixels(text->at, g);
      const double em = text->size * g.yDpi / 72.0;
      const double wide = em * double(plat::ToUtf16(text->text).size());
      const double a = text->angle * 3.14159265358979 / 180.0;
      double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
      for (auto [u, v] : {std::pair{0.0, -em}, std::pair{wide, -em}, std::pair{0.0, em / 3}, std::pair{wide, em / 3}}) {
        const double x = at.x + u * std::cos(a) + v * std::sin(a), y = at.y - u * std::sin(a) + v * std::cos(a);
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
      r.cells = ToCells(x0, y0, x1, y1, g);
      if (text->angle == 0 && !text->background && text->color == 0) r.kind = Region::Text;
    } else {
      const std::vector<brvprint::PointSpec>* points = nullptr;
      double pen = 0;
      if (auto* poly = std::get_if<brvprint::PolygonItem>(&item.shape)) {
        points = &poly->points;
        pen = poly->pen ? brvprint::PenPixels(*poly->pen, g) : 0;
      } else if (auto* line = std::get_if<brvprint::LineItem>(&item.shape)) {
        points = &line->points;
        pen = brvprint::PenPixels(line->pen, g);
      }
      if (!points || points->empty()) continue;
      double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
      for (const auto& p : *points) {
        const brvprint::PointF q = brvprint::ToPixels(p, g);
        x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
      }
      r.cells = ToCells(x0 - pen, y0 - pen, x1 + pen + 1, y1 + pen + 1, g);
    }
    out.push_back(r);
  }
  return out;
}

// The printed ink's estimated tone: each ink takes away its share of the
// light that its colour absorbs.
void PrintedTone(const e2e::InkPage& p, const Cells& c, double* r, double* g, double* b) {
  auto cov = [&](Ink ink) { return p.Coverage(ink, c.x0, c.y0, c.x1, c.y1); };
  const double k = cov(pclpages::kBlack);
  const double cyan = std::min(1.0, cov(pclpages::kCyan) + cov(pclpages::kLightCyan) / 2);
  const double magenta = std::min(1.0, cov(pclpages::kMagenta) + cov(pclpages::kLightMagenta) / 2);
  *r = (1 - cyan) * (1 - k);
  *g = (1 - magenta) * (1 - k);
  *b = (1 - cov(pclpages::kYellow)) * (1 - k);
}

// Tone within this of the source's, per channel: the core maps the
// source's colours into the inks' gamut (the photo's mean red comes out 0.09
// off), and the estimate knows no ink's real hue.
constexpr double kToneTolerance = 0.15;

void CheckPage(const e2e::InkPage& printed, const brvprint::Page& page, const brvprint::PageGeometry& g, int n) {
  SCOPED_TRACE("page " + std::to_string(n + 1));
  const std::vector<Region> regions = Regions(page, g);
  // The raster starts at the printable area's corner, as the description's
  // positions do.
  const Cells area = ToCells(0, 0, g.width, g.height, g);
  for (size_t i = 0; i < regions.size(); ++i) {
    const Region& r = regions[i];
    // What later shapes cover is theirs; text boxes are only loose bounds.
    const Cells inner = r.kind == Region::Text ? r.cells : r.cells.Inset(0.1);
    bool covered = false;
    for (size_t j = i + 1; j < regions.size(); ++j)
      covered = covered || (regions[j].kind != Region::Text && regions[j].cells.Overlaps(inner));
    if (covered || inner.Empty()) continue;
    if (r.kind == Region::Tone) {
      double red = 0, green = 0, blue = 0;
      PrintedTone(printed, inner, &red, &green, &blue);
      EXPECT_NEAR(red, r.r, kToneTolerance) << r.what;
      EXPECT_NEAR(green, r.g, kToneTolerance) << r.what;
      EXPECT_NEAR(blue, r.b, kToneTolerance) << r.what;
    } else if (r.kind == Region::Text) {
      EXPECT_GT(printed.Coverage(pclpages::kBlack, inner.x0, inner.y0, inner.x1, inner.y1), 0.01)
          << r.what << ": no black ink";
    }
  }
  // White paper: away from every item, no ink at all.
  int white = 0, inked = 0;
  for (int y = 0; y < area.y1; ++y)
    for (int x = 0; x < area.x1; ++x) {
      bool near = false;
      for (const Region& r : regions) near = near || r.cells.Inset(-0.15).Contains(x, y);
      if (near) continue;
      ++white;
      if (printed.Total(x, y) > 0) ++inked;
    }
  EXPECT_EQ(inked, 0) << "of " << white << " white cells";
}

// The printable area of a page as the print command lays it out.
bool PageGeometryOf(const brvprint::Description& d, const brvprint::Page& page, brvprint::PageGeometry* g,
                    std::string* error) {
  auto job = brvprint::PrinterJob::Open(plat::ToUtf16(kPrinter), error);
  NTDEVMODE dm;
  return job && job->DevMode(d.job, page.paper, page.orientation, &dm, error) && job->Geometry(dm, g, error);
}

// Prints the description (the sample by default) with the print command's
// options (and the same settings applied to the description) and compares
// every printed page.
void PrintAndCheck(const std::vector<std::string>& options, const brvprint::JobSettings& settings,
                   const std::string& description = E2E_SAMPLE, std::vector<uint8_t>* printed = nullptr) {
  ASSERT_NO_FATAL_FAILURE(SetUpPrinter());
  std::vector<std::string> args = options;
  args.insert(args.end(), {kPrinter, description});
  const Outcome print = RunProgram(E2E_PRINT_COMMAND, args);
  const std::vector<uint8_t> stream = ReadFile(HostOf(kStreamWin));
  if (printed) *printed = stream;
  ASSERT_EQ(print.exit, 0) << print.err;
  const e2e::DecodedPages decoded = e2e::DecodeInks(stream);
  ASSERT_FALSE(stream.empty() || decoded.pages.empty()) << "the port received no page: " << print.err;
  ASSERT_TRUE(decoded.result.ok()) << pclstream::StreamErrorName(decoded.result.error) << " at byte "
                                   << decoded.result.offset;

  std::string error;
  std::optional<brvprint::Description> d = brvprint::LoadInputs({description}, &error);
  ASSERT_TRUE(d) << error;
  brvprint::Override(d->job, settings);
  const size_t pages = d->pages.size(), copies = size_t(d->job.copies.value_or(1));
  ASSERT_TRUE(decoded.pages.size() == pages || decoded.pages.size() == pages * copies) << decoded.pages.size();
  // Copies the stream repeats come in the job's order: collated, the whole
  // document again; else each page again.
  bool collated = true;
  {
    auto job = brvprint::PrinterJob::Open(plat::ToUtf16(kPrinter), &error);
    NTDEVMODE dm;
    ASSERT_TRUE(job && job->DevMode(d->job, std::nullopt, std::nullopt, &dm, &error)) << error;
    collated = dm.dmPublic.dmCollate == 1;  // DMCOLLATE_TRUE
  }
  const size_t repeats = decoded.pages.size() / pages;
  for (size_t n = 0; n < decoded.pages.size(); ++n) {
    const brvprint::Page& page = d->pages[collated ? n % pages : n / repeats];
    brvprint::PageGeometry g;
    ASSERT_TRUE(PageGeometryOf(*d, page, &g, &error)) << error;
    const auto orientation = page.orientation ? page.orientation : d->job.orientation;
    if (orientation == brvprint::Orientation::Landscape) {
      // A turned page is laid out across the raster: it only has to be printed.
      const e2e::InkPage& p = decoded.pages[n];
      double ink = 0;
      for (size_t i = 0; i < e2e::kInks; ++i) ink += p.Coverage(pclpages::Ink(i), 0, 0, p.width, p.height);
      EXPECT_GT(ink, 0.0) << "page " << n + 1;
      continue;
    }
    CheckPage(decoded.pages[n], page, g, int(n));
  }
}

TEST(EndToEnd, SampleJobPrintsAndItsPagesMatchTheDescription) { PrintAndCheck({}, {}); }

// A photo the print command sends in many bands of rows (its rows are
// 3600 bytes, so 72 go in a band): each band an image of its own, more of
// them than the band engine keeps taps for.
TEST(EndToEnd, APhotoSentInManyBandsPrintsAsDescribed) {
  const std::string folder = plat::root::Path();
  std::string error;
  ASSERT_TRUE(samples::WritePhotoPng(folder + "/big.png", 1200, 800, 1, &error)) << error;
  const std::string description = folder + "/big.page";
  std::ofstream(description) << "job quality=normal paper=letter name=\"bands\"\n"
                                "page\n"
                                "image big.png 0.25in 0.25in 7.5in auto\n";
  static_assert(brvprint::JobPlayer::kBandBytes / 3600 * 4 < 800, "the photo takes at least four bands");
  PrintAndCheck({}, {}, description);
}

// Images as large as an application sends, far more pixels than their
// rectangle has: reduced as they are read, they print with the ink of their
// content (how little memory that takes the large-image benchmark reports).
void PrintFlatImage(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b, const std::string& rect) {
  const std::string folder = plat::root::Path();
  ASSERT_TRUE(brvprint_test::WriteFlatPng(folder + "/large.png", width, height, r, g, b));
  const std::string description = folder + "/large.page";
  std::ofstream(description) << "job quality=normal paper=letter\npage\nimage large.png" << rect << "\n";
  PrintAndCheck({}, {}, description);
}

TEST(EndToEnd, AnImageOf30000By30000PixelsPrintsFittedToThePage) { PrintFlatImage(30000, 30000, 128, 128, 128, ""); }

TEST(EndToEnd, AnImage60000PixelsWidePrintsInItsRectangle) {
  PrintFlatImage(60000, 1000, 200, 150, 90, " 0.5in 1in 7in auto");
}

// The preview draws what the printer prints: at best quality (black at
// 600 dpi, two levels, beside colour at 300 dpi, four levels) each grey
// square's drawn tone is the ink share the stream holds there, and the
// picture is the whole sheet.
TEST(EndToEnd, ThePreviewOfABestQualityPageShowsItsInkShare) {
  ASSERT_NO_FATAL_FAILURE(SetUpPrinter());
  const std::string folder = plat::root::Path();
  const std::string description = folder + "/greys.page";
  const struct {
    double x, y;  // inches from the printable area's corner; squares of 1.5 in
    const char* colour;
  } squares[] = {{0.5, 0.5, "#c0c0c0"}, {2.5, 0.5, "#808080"}, {4.5, 0.5, "#404040"}};
  {
    std::ofstream d(description);
    d << "job quality=best paper=letter\npage\n";
    for (const auto& q : squares) d << "rect " << q.x << "in " << q.y << "in 1.5in 1.5in fill=" << q.colour << "\n";
  }
  const Outcome print = RunProgram(E2E_PRINT_COMMAND, {kPrinter, description});
  ASSERT_EQ(print.exit, 0) << print.err;
  const std::string stream = HostOf(kStreamWin);
  const e2e::DecodedPages decoded = e2e::DecodeInks(ReadFile(stream));
  ASSERT_EQ(decoded.pages.size(), 1u);
  const Outcome preview = RunProgram(Module("pclpages"), {stream, folder + "/preview"});
  ASSERT_EQ(preview.exit, 0) << preview.err;
  std::string error;
  auto png = brvprint::OpenImage(folder + "/preview-001.png", &error);
  ASSERT_TRUE(png) << error;
  // Letter at 600 dpi; the printable area's corner 1/4 in from the left and
  // 1/10 in from the top of the sheet.
  ASSERT_EQ(png->Width(), 5100);
  ASSERT_EQ(png->Height(), 6600);
  std::vector<uint8_t> row(size_t(png->Width()) * 3);
  std::vector<double> drawn(std::size(squares), 0);
  std::vector<uint64_t> count(std::size(squares), 0);
  for (int32_t y = 0; y < png->Height(); ++y) {
    ASSERT_TRUE(png->ReadRows(row.data(), 1, row.size())) << png->Error();
    for (size_t i = 0; i < std::size(squares); ++i) {
      // The square less a tenth of an inch at each side, on the sheet.
      const double top = 0.1 + squares[i].y + 0.1, left = 0.25 + squares[i].x + 0.1;
      if (y < top * 600 || y >= (top + 1.3) * 600) continue;
      for (int32_t x = int32_t(left * 600); x < int32_t((left + 1.3) * 600); ++x, ++count[i])
        drawn[i] += (row[3 * size_t(x)] + row[3 * size_t(x) + 1] + row[3 * size_t(x) + 2]) / (3 * 255.0);
    }
  }
  for (size_t i = 0; i < std::size(squares); ++i) {
    const double x0 = squares[i].x + 0.1, y0 = squares[i].y + 0.1;
    const Cells inner{int(x0 * e2e::kCellsPerInch), int(y0 * e2e::kCellsPerInch), int((x0 + 1.3) * e2e::kCellsPerInch),
                      int((y0 + 1.3) * e2e::kCellsPerInch)};
    double r = 0, g = 0, b = 0;
    PrintedTone(decoded.pages[0], inner, &r, &g, &b);
    EXPECT_NEAR(drawn[i] / double(count[i]), (r + g + b) / 3, 0.05) << squares[i].colour;
  }
}

// What a stream says of each page's pick and of its black-only stretches:
// the colour entry of each page's pick (ESC*r#U) and, per row, how many
// raster components were configured when it came.
struct PageSwitches : pclstream::DecodeListener {
  struct Row {
    uint32_t page, y;
    size_t components;
  };
  void OnToken(const pclstream::Token& t) override {
    if (t.kind != pclstream::TokenKind::kCommand || t.parameterised != '*') return;
    if (t.group == 'r' && t.terminator == 'U') picks.push_back({pagesEnded, t.value});
    // The component count a configuration's second byte gives.
    if (t.group == 'g' && t.terminator == 'W' && t.data.size() >= 2) {
      configurations.resize(pagesEnded + 1);
      configurations[pagesEnded].push_back(t.data[1]);
    }
  }
  void OnRow(const pclstream::DecodedRow& row) override {
    rows.push_back({row.page, row.y, row.setup ? row.setup->components.size() : 0});
  }
  void OnPageEnd(uint32_t) override { ++pagesEnded; }
  uint32_t pagesEnded = 0;
  std::vector<std::pair<uint32_t, int32_t>> picks;
  std::vector<std::vector<int>> configurations;  // per page
  std::vector<Row> rows;
};

// A page of black text picks as a black-only page and keeps the one
// configuration it starts with; on a page of black text above a photo the pick names a
// colour page and the text's rows print with the black configuration alone,
// the photo's with every plane. The ink is what the description asks for.
TEST(EndToEnd, PagesPickAndSwitchToBlackAsTheirScansSay) {
  const std::string folder = plat::root::Path();
  std::string error;
  ASSERT_TRUE(samples::WritePhotoPng(folder + "/scan.png", 600, 400, 1, &error)) << error;
  const std::string description = folder + "/scan.page";
  std::ofstream(description) << "job quality=normal paper=letter name=\"scan\"\n"
                                "page\n"
                                "text 0.5in 1in \"Black text alone on its page\" face=\"DejaVu Sans\" size=24\n"
                                "text 0.5in 2in \"and a second line further down.\" face=\"DejaVu Sans\" size=11\n"
                                "page\n"
                                "text 0.5in 1in \"Black text above a photo\" face=\"DejaVu Sans\" size=24\n"
                                "image scan.png 0.5in 3in 6in auto\n";
  std::vector<uint8_t> stream;
  ASSERT_NO_FATAL_FAILURE(PrintAndCheck({}, {}, description, &stream));
  PageSwitches seen;
  ASSERT_TRUE(pclstream::DecodeStream(stream, seen).ok());
  const std::vector<std::pair<uint32_t, int32_t>> picks{{0, 1}, {1, -4}};
  EXPECT_EQ(seen.picks, picks);

  // Page 2 enters the text's black-only stretch once and leaves it again.
  const std::vector<std::vector<int>> configurations{{1}, {4, 1, 4}};
  EXPECT_EQ(seen.configurations, configurations);

  constexpr uint32_t kDpi = 300;
  uint32_t blackOnly = 0;
  for (const PageSwitches::Row& r : seen.rows) {
    if (r.page == 0) continue;
    if (r.components == 1) {
      ++blackOnly;
      EXPECT_LT(r.y, 3 * kDpi) << "a black-only row inside the photo";
    } else if (r.y >= 3 * kDpi) {
      EXPECT_EQ(r.components, 4u) << "page 2 row " << r.y;
    }
  }
  // The 24-point line: a third of an inch above its baseline at 1 inch.
  uint32_t textRows = 0;
  for (const PageSwitches::Row& r : seen.rows)
    if (r.page == 1 && r.components == 1 && r.y >= kDpi * 2 / 3 && r.y <= kDpi * 11 / 10) ++textRows;
  EXPECT_GT(textRows, kDpi / 5) << blackOnly << " black-only rows in all";
}

// Greys from white to black, each a square of 0.8 inch, once drawn as
// filled rectangles and once as an image, at every quality: each square's
// black ink is its tone and no colour ink lies under it, but for the
// underprint that best quality's black treatment asks for under the
// interior of solid black (cyan and magenta each on a quarter of the pixels
// at the lowest of their three levels).
class GreyRamp : public ::testing::TestWithParam<const char*> {};

TEST_P(GreyRamp, PrintsEachToneWithBlackAlone) {
  static constexpr double kTones[] = {0, 0.10, 0.25, 0.50, 0.75, 0.90, 1.0};
  constexpr int kSquares = int(std::size(kTones));
  auto grey = [](double tone) { return uint8_t(std::lround(255 * (1 - tone))); };
  const std::string folder = plat::root::Path();
  {
    // One 100-pixel square per tone, printed 0.8 inch wide each.
    constexpr int kSide = 100;
    std::ofstream pgm(folder + "/ramp.pgm", std::ios::binary);
    pgm << "P5\n" << kSide * kSquares << " " << kSide << "\n255\n";
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide * kSquares; ++x) pgm.put(char(grey(kTones[x / kSide])));
  }
  std::ostringstream page;
  page << "job quality=" << GetParam() << " paper=letter name=\"ramp\"\npage\n";
  for (int i = 0; i < kSquares; ++i) {
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%02X%02X%02X", grey(kTones[i]), grey(kTones[i]), grey(kTones[i]));
    page << "rect " << 0.25 + 1.0 * i << "in 1in 0.8in 0.8in fill=" << colour << "\n";
  }
  page << "image ramp.pgm 0.25in 3in " << 0.8 * kSquares << "in auto\n";
  const std::string description = folder + "/ramp.page";
  std::ofstream(description) << page.str();

  std::vector<uint8_t> stream;
  ASSERT_NO_FATAL_FAILURE(PrintAndCheck({}, {}, description, &stream));
  const e2e::DecodedPages decoded = e2e::DecodeInks(stream);
  ASSERT_EQ(decoded.pages.size(), 1u);
  const e2e::InkPage& p = decoded.pages[0];
  std::string error;
  std::optional<brvprint::Description> d = brvprint::LoadInputs({description}, &error);
  ASSERT_TRUE(d) << error;
  brvprint::PageGeometry g;
  ASSERT_TRUE(PageGeometryOf(*d, d->pages[0], &g, &error)) << error;
  for (const auto& [what, top, width] : {std::tuple{"shape", 1.0, 1.0}, std::tuple{"image", 3.0, 0.8}}) {
    for (int i = 0; i < kSquares; ++i) {
      const double left = 0.25 + width * i;
      const Cells c = ToCells(left * g.xDpi, top * g.yDpi, (left + 0.8) * g.xDpi, (top + 0.8) * g.yDpi, g).Inset(0.1);
      SCOPED_TRACE(std::string(what) + " tone " + std::to_string(kTones[i]));
      EXPECT_NEAR(p.Coverage(pclpages::kBlack, c.x0, c.y0, c.x1, c.y1), kTones[i], 0.02);
      const bool underprint = kTones[i] == 1.0 && std::string(GetParam()) == "best";
      for (Ink ink : {pclpages::kCyan, pclpages::kMagenta}) {
        const double cover = p.Coverage(ink, c.x0, c.y0, c.x1, c.y1);
        if (underprint) EXPECT_NEAR(cover, 1.0 / 12, 0.01) << "ink " << int(ink);
        else EXPECT_LT(cover, 0.005) << "ink " << int(ink);
      }
      for (Ink ink : {pclpages::kYellow, pclpages::kLightCyan, pclpages::kLightMagenta})
        EXPECT_LT(p.Coverage(ink, c.x0, c.y0, c.x1, c.y1), 0.005) << "ink " << int(ink);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Qualities, GreyRamp, ::testing::Values("draft", "normal", "best"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

struct JobVariant {
  const char* name;
  std::vector<std::string> options;
  brvprint::JobSettings settings;
};

void PrintTo(const JobVariant& v, std::ostream* os) { *os << v.name; }

class EndToEndSettings : public ::testing::TestWithParam<JobVariant> {};

TEST_P(EndToEndSettings, SampleJobPrints) { PrintAndCheck(GetParam().options, GetParam().settings); }

brvprint::JobSettings Copies(int16_t n) {
  brvprint::JobSettings s;
  s.copies = n;
  return s;
}
// The driver's quality index: 0 best, 1 normal, 2 draft.
brvprint::JobSettings Quality(uint16_t q) {
  brvprint::JobSettings s;
  s.quality = q;
  return s;
}
brvprint::JobSettings Landscape() {
  brvprint::JobSettings s;
  s.orientation = brvprint::Orientation::Landscape;
  return s;
}

std::string VariantName(const ::testing::TestParamInfo<JobVariant>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Variants, EndToEndSettings,
                         ::testing::Values(JobVariant{"TwoCopies", {"-c", "2"}, Copies(2)},
                                           JobVariant{"Landscape", {"-o", "landscape"}, Landscape()}),
                         VariantName);
// Draft: the colour band is drawn at one bit per plane and printed as drawn.
INSTANTIATE_TEST_SUITE_P(Draft, EndToEndSettings,
                         ::testing::Values(JobVariant{"Draft", {"-q", "draft"}, Quality(2)}), VariantName);

// Colour planes at four levels and 300 dpi beside black at 600 dpi.
INSTANTIATE_TEST_SUITE_P(BestQuality, EndToEndSettings,
                         ::testing::Values(JobVariant{"Best", {"-q", "best"}, Quality(0)}), VariantName);

// What a printed stream says of its print quality: the value of every
// ESC*o#M, and the black component's resolution and the unit of measure of
// the last raster set-up.
struct QualitySeen : pclstream::DecodeListener {
  std::vector<int32_t> qualities;
  uint16_t blackDpi = 0;
  int32_t unit = 0;
  void OnToken(const pclstream::Token& t) override {
    if (t.kind == pclstream::TokenKind::kCommand && t.parameterised == '*' && t.group == 'o' && t.terminator == 'M')
      qualities.push_back(t.sign == '-' ? -std::abs(t.value) : t.value);
  }
  void OnRow(const pclstream::DecodedRow& row) override {
    if (!row.setup->components.empty()) blackDpi = row.setup->components.front().xResolution;
    unit = row.setup->unitOfMeasure;
  }
};

// The quality chosen on the driver's Setup page, kept as the printer's
// record, is the quality the printer is told: presentation (quality index
// 0) prints the best mode, black at 600 dpi; normal (1) the normal mode.
// Draft (2) prints the printer's draft: the Setup page offers it on plain
// paper only, which this model's media list does not hold, so the record
// asks for it as an application would.
TEST(EndToEnd, TheQualityOfThePrintersRecordIsTheQualityPrinted) {
  ASSERT_NO_FATAL_FAILURE(SetUpPrinter());
  const std::string description = plat::root::Path() + "/quality.page";
  std::ofstream(description) << "job paper=letter\npage\nrect 1in 1in 2in 2in fill=#606060\n"
                                "text 1in 4in \"Quality\" size=24\n";
  const struct {
    const char* name;
    int icon;  // on the Setup page; 0: set in the record
    uint16_t index;
    int32_t escape;  // ESC*o#M
    uint16_t blackDpi;
  } cases[] = {
      {"presentation", sheetid::kPresentationIcon, 0, 1, 600},
      {"normal", sheetid::kNormalIcon, 1, 0, 300},
      {"draft", 0, 2, -1, 300},
  };
  std::u16string name = plat::ToUtf16(kPrinter);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, &all)) << GetLastError();
    NTDEVMODE chosen{};
    if (c.icon) {
      bool clicked = false;
      plat::ui::ScopedModalHook hook([&](HWND sheet) {
        if (!clicked) clicked = plat::ui::Click(plat::ui::FindControl(sheet, c.icon));
        return plat::ui::Click(GetDlgItem(sheet, clicked ? IDOK : IDCANCEL));
      });
      EXPECT_EQ(DocumentPropertiesW(nullptr, printer, name.data(), &chosen.dmPublic, nullptr, DM_PROMPT | DM_OUT_BUFFER),
                IDOK);
    } else {
      EXPECT_EQ(DocumentPropertiesW(nullptr, printer, name.data(), &chosen.dmPublic, nullptr, DM_OUT_BUFFER), IDOK);
      chosen.dmQualityIndex = c.index;
    }
    EXPECT_EQ(chosen.dmQualityIndex, c.index);
    // Kept as the printer's own record, which the print command starts from.
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<uint8_t> info(needed);
    ASSERT_TRUE(GetPrinterW(printer, 2, info.data(), needed, &needed)) << GetLastError();
    reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pDevMode = &chosen.dmPublic;
    ASSERT_TRUE(SetPrinterW(printer, 2, info.data(), 0)) << GetLastError();
    ClosePrinter(printer);

    std::remove(HostOf(kStreamWin).c_str());
    const Outcome print = RunProgram(E2E_PRINT_COMMAND, {kPrinter, description});
    ASSERT_EQ(print.exit, 0) << print.err;
    QualitySeen seen;
    const std::vector<uint8_t> stream = ReadFile(HostOf(kStreamWin));
    const pclstream::DecodeResult decoded = pclstream::DecodeStream(stream, seen);
    ASSERT_TRUE(decoded.ok()) << pclstream::StreamErrorName(decoded.error) << " at byte " << decoded.offset;
    EXPECT_EQ(decoded.pages, 1u);
    EXPECT_EQ(seen.qualities, std::vector<int32_t>{c.escape});
    EXPECT_EQ(seen.blackDpi, c.blackDpi);
    EXPECT_EQ(seen.unit, c.blackDpi);
  }
}

// A job that ends with AbortPrinter after a whole page was drawn, before
// the page ended, played here as the print command plays it.
TEST(EndToEnd, JobAbortedMidPageLeavesThePortToTheNextJob) {
  ASSERT_NO_FATAL_FAILURE(SetUpPrinter());
  std::string error;
  std::optional<brvprint::Description> d = brvprint::LoadInputs({E2E_SAMPLE}, &error);
  ASSERT_TRUE(d) << error;
  {
    auto job = brvprint::PrinterJob::Open(plat::ToUtf16(kPrinter), &error);
    ASSERT_TRUE(job) << error;
    NTDEVMODE dm;
    brvprint::PageGeometry g;
    ASSERT_TRUE(job->DevMode(d->job, std::nullopt, std::nullopt, &dm, &error) && job->Geometry(dm, &g, &error))
        << error;
    ASSERT_TRUE(job->StartDoc(u"aborted", &error)) << error;
    brvprint::JobPlayer player(job->Sink());
    if (!player.StartDoc(brvprint::DevModeBytes(dm), false)) {
      job->Abort();
      FAIL() << "the driver refused the job: " << player.Error();
    }
    ASSERT_TRUE(job->StartPage(&error)) << error;
    EXPECT_TRUE(player.PlayPage(d->pages.front(), g)) << player.Error();
    job->Abort();
  }
  EXPECT_TRUE(ReadFile(HostOf(kStreamWin)).empty());
  const Outcome print = RunProgram(E2E_PRINT_COMMAND, {kPrinter, E2E_SAMPLE});
  ASSERT_EQ(print.exit, 0) << print.err;
  const std::vector<uint8_t> stream = ReadFile(HostOf(kStreamWin));
  const e2e::DecodedPages decoded = e2e::DecodeInks(stream);
  ASSERT_FALSE(decoded.pages.empty()) << "the port received no page: " << print.err;
  EXPECT_TRUE(decoded.result.ok()) << pclstream::StreamErrorName(decoded.result.error) << " at byte "
                                   << decoded.result.offset;
  EXPECT_EQ(decoded.pages.size(), d->pages.size());
}

TEST(EndToEnd, MissingOrCorruptCapabilityFileFailsTheJobClearly) {
  // The printer is set up with a sound file of that name, which then goes.
  {
    std::ifstream model(E2E_MODEL_FILE, std::ios::binary);
    std::ofstream(HostOf("C:\\WINNT\\NOSUCH.QZC"), std::ios::binary) << model.rdbuf();
  }
  ASSERT_NO_FATAL_FAILURE(SetUpPrinter("NOSUCH.QZC"));
  ASSERT_EQ(std::remove(HostOf("C:\\WINNT\\NOSUCH.QZC").c_str()), 0);
  Outcome missing = RunProgram(E2E_PRINT_COMMAND, {kPrinter, E2E_SAMPLE});
  EXPECT_EQ(missing.exit, 1) << missing.err;
  EXPECT_NE(missing.err.find("capability file is missing or corrupt"), std::string::npos) << missing.err;
  // A file of the right name with damaged contents.
  {
    std::string host;
    ASSERT_EQ(plat::path::ToHost(u"C:\\WINNT\\NOSUCH.QZC", &host), 0u);
    std::vector<uint8_t> bytes = ReadFile(HostOf("C:\\WINNT\\BRV1400.QZC"));
    ASSERT_GT(bytes.size(), 64u);
    std::fill(bytes.begin() + 16, bytes.end(), 0xFF);  // the header, then no sound index
    std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  Outcome corrupt = RunProgram(E2E_PRINT_COMMAND, {kPrinter, E2E_SAMPLE});
  EXPECT_EQ(corrupt.exit, 1) << corrupt.err;
  EXPECT_NE(corrupt.err.find("capability file is missing or corrupt"), std::string::npos) << corrupt.err;
  EXPECT_TRUE(ReadFile(HostOf(kStreamWin)).empty());
  // The whole file cut in half: a sound index whose later records are gone.
  {
    std::string host;
    ASSERT_EQ(plat::path::ToHost(u"C:\\WINNT\\NOSUCH.QZC", &host), 0u);
    std::vector<uint8_t> bytes = ReadFile(HostOf("C:\\WINNT\\BRV1400.QZC"));
    ASSERT_GT(bytes.size(), 64u);
    bytes.resize(bytes.size() / 2);
    std::ofstream(host, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  Outcome cut = RunProgram(E2E_PRINT_COMMAND, {kPrinter, E2E_SAMPLE});
  EXPECT_EQ(cut.exit, 1) << cut.err;
  EXPECT_NE(cut.err.find("capability file is missing or corrupt"), std::string::npos) << cut.err;
  EXPECT_TRUE(ReadFile(HostOf(kStreamWin)).empty());
}

// Shapes far beyond the page print exactly their part on it, whatever the
// 16-bit coordinates and counts of the device layer below: a rectangle 219
// inches wide, outlined (its top and left sides on the page) and filled, a
// rectangle that covers the page, and a polygon of 50,000 points (more than
// a 16-bit count holds) tracing a rectangle whose corner lies off the page,
// and a triangle round the page whose long side passes far beyond the
// 16-bit square's corner.
TEST(EndToEnd, ShapesOfAnySizePrintTheirPartOnThePage) {
  ASSERT_NO_FATAL_FAILURE(SetUpPrinter());
  const std::string description = plat::root::Path() + "/big.page";
  {
    std::ofstream out(description);
    out << "job quality=normal paper=letter\n"
           "page\nrect 1in 1in 219in 219in\n"
           "page\nrect 1in 1in 219in 219in fill=yellow\n"
           "page\nrect 0 0 200in 200in fill=red\n"
           "page\npolygon";
    // 12,500 points a side, clockwise from (2in, 2in) to a corner at
    // (40in, 9in), far right of the page.
    constexpr int kSide = 12500;
    auto at = [&](double x, double y) { out << ' ' << x << "in," << y << "in"; };
    for (int i = 0; i < kSide; ++i) at(2 + 38.0 * i / kSide, 2);
    for (int i = 0; i < kSide; ++i) at(40, 2 + 7.0 * i / kSide);
    for (int i = 0; i < kSide; ++i) at(40 - 38.0 * i / kSide, 9);
    for (int i = 0; i < kSide; ++i) at(2, 9 - 7.0 * i / kSide);
    out << " fill=blue\n";
    out << "page\npolygon -134in,-134in 3400in,-134in -134in,3400in fill=yellow\n";
  }
  const Outcome print = RunProgram(E2E_PRINT_COMMAND, {kPrinter, description});
  ASSERT_EQ(print.exit, 0) << print.err;
  EXPECT_EQ(print.err.find("refused"), std::string::npos) << print.err;
  const e2e::DecodedPages decoded = e2e::DecodeInks(ReadFile(HostOf(kStreamWin)));
  ASSERT_TRUE(decoded.result.ok()) << pclstream::StreamErrorName(decoded.result.error) << " at byte "
                                   << decoded.result.offset;
  ASSERT_EQ(decoded.pages.size(), 5u);

  std::string error;
  std::optional<brvprint::Description> d = brvprint::LoadInputs({description}, &error);
  ASSERT_TRUE(d) << error;
  brvprint::PageGeometry g;
  ASSERT_TRUE(PageGeometryOf(*d, d->pages[0], &g, &error)) << error;
  const Cells area = ToCells(0, 0, g.width, g.height, g);
  const int inch = e2e::kCellsPerInch;
  auto ink = [](const e2e::InkPage& p, const Cells& c) {
    double sum = 0;
    for (size_t i = 0; i < e2e::kInks; ++i) sum += p.Coverage(Ink(i), c.x0, c.y0, c.x1, c.y1);
    return sum;
  };
  auto noInkOutside = [&](const e2e::InkPage& p, const std::vector<Cells>& inked) {
    int stray = 0;
    for (int y = 0; y < area.y1; ++y)
      for (int x = 0; x < area.x1; ++x) {
        bool near = false;
        for (const Cells& c : inked) near = near || c.Inset(-0.05).Contains(x, y);
        if (!near && p.Total(x, y) > 0) ++stray;
      }
    return stray;
  };
  auto tone = [&](const e2e::InkPage& p, const Cells& c, double r, double gr, double b) {
    double red = 0, green = 0, blue = 0;
    PrintedTone(p, c, &red, &green, &blue);
    EXPECT_NEAR(red, r, kToneTolerance);
    EXPECT_NEAR(green, gr, kToneTolerance);
    EXPECT_NEAR(blue, b, kToneTolerance);
  };
  {
    SCOPED_TRACE("the outline");
    const e2e::InkPage& p = decoded.pages[0];
    // A one-pixel black line in each cell along the top and the left side,
    // out to the page's edges.
    const Cells top{inch, inch, area.x1, inch + 1}, left{inch, inch, inch + 1, area.y1};
    EXPECT_GT(p.Coverage(pclpages::kBlack, top.x0, top.y0, top.x1, top.y1), 0.05);
    EXPECT_GT(p.Coverage(pclpages::kBlack, left.x0, left.y0, left.x1, left.y1), 0.05);
    EXPECT_GT(p.Coverage(pclpages::kBlack, area.x1 - 10, top.y0, area.x1, top.y1), 0.05) << "at the right edge";
    EXPECT_GT(p.Coverage(pclpages::kBlack, left.x0, area.y1 - 10, left.x1, area.y1), 0.05) << "at the bottom";
    EXPECT_EQ(noInkOutside(p, {top, left}), 0);
  }
  {
    SCOPED_TRACE("the filled rectangle");
    const e2e::InkPage& p = decoded.pages[1];
    const Cells visible{inch, inch, area.x1, area.y1};
    tone(p, visible.Inset(0.05), 1, 1, 0);
    EXPECT_EQ(noInkOutside(p, {visible}), 0);
  }
  {
    SCOPED_TRACE("the page-filling rectangle");
    const e2e::InkPage& p = decoded.pages[2];
    tone(p, area.Inset(0.02), 1, 0, 0);
  }
  {
    SCOPED_TRACE("the polygon");
    const e2e::InkPage& p = decoded.pages[3];
    const Cells inside{2 * inch, 2 * inch, area.x1, 9 * inch};
    tone(p, inside.Inset(0.05), 0, 0, 1);
    EXPECT_EQ(noInkOutside(p, {inside}), 0);
    EXPECT_EQ(ink(p, Cells{0, 0, area.x1, 2 * inch - 3}), 0.0);
  }
  {
    SCOPED_TRACE("the triangle round the page");
    tone(decoded.pages[4], area.Inset(0.02), 1, 1, 0);
  }
}

// Images far beyond the page print exactly their part on it: one half off
// the page to the left, and one 400 inches wide whose target passes beyond
// 16 bits, starting 200 inches left of the page. Both are grey stripes half
// an inch wide (two source pixels each) in four tones that repeat, so each
// visible stripe's black ink tells which stripe landed there.
TEST(EndToEnd, ImagesOfAnySizePrintTheirPartOnThePage) {
  ASSERT_NO_FATAL_FAILURE(SetUpPrinter());
  static constexpr double kTones[] = {0.25, 0.5, 0.75, 1.0};
  const std::string folder = plat::root::Path();
  auto stripes = [&](const std::string& name, int count, int rows) {
    std::ofstream pgm(folder + "/" + name, std::ios::binary);
    pgm << "P5\n" << 2 * count << " " << rows << "\n255\n";
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < 2 * count; ++x) pgm.put(char(std::lround(255 * (1 - kTones[(x / 2) % 4]))));
  };
  stripes("half.pgm", 8, 4);      // 4 by 1 inches
  stripes("wide.pgm", 800, 16);   // 400 by 4 inches
  const std::string description = folder + "/far.page";
  std::ofstream(description) << "job quality=normal paper=letter\n"
                                "page\nimage half.pgm -2in 1in 4in auto\n"
                                "page\nimage wide.pgm -200in 1in 400in auto\n";
  const Outcome print = RunProgram(E2E_PRINT_COMMAND, {kPrinter, description});
  ASSERT_EQ(print.exit, 0) << print.err;
  const e2e::DecodedPages decoded = e2e::DecodeInks(ReadFile(HostOf(kStreamWin)));
  ASSERT_TRUE(decoded.result.ok()) << pclstream::StreamErrorName(decoded.result.error) << " at byte "
                                   << decoded.result.offset;
  ASSERT_EQ(decoded.pages.size(), 2u);
  std::string error;
  std::optional<brvprint::Description> d = brvprint::LoadInputs({description}, &error);
  ASSERT_TRUE(d) << error;
  brvprint::PageGeometry g;
  ASSERT_TRUE(PageGeometryOf(*d, d->pages[0], &g, &error)) << error;
  const Cells area = ToCells(0, 0, g.width, g.height, g);
  const struct {
    const char* what;
    double left, height;  // inches
    int stripes;
  } images[] = {{"half off to the left", -2, 1, 8}, {"400 inches wide", -200, 4, 800}};
  for (size_t i = 0; i < std::size(images); ++i) {
    SCOPED_TRACE(images[i].what);
    const e2e::InkPage& p = decoded.pages[i];
    const double bottom = 1 + images[i].height;
    int checked = 0;
    for (int k = 0; k < images[i].stripes; ++k) {
      // The flat middle of stripe k, between its two pixels' centres.
      const double left = images[i].left + 0.5 * k;
      if (left < 0) continue;
      const Cells c = ToCells((left + 0.15) * g.xDpi, 1.1 * g.yDpi, (left + 0.35) * g.xDpi, (bottom - 0.1) * g.yDpi, g);
      if (c.x1 > area.x1) break;
      SCOPED_TRACE("stripe " + std::to_string(k));
      EXPECT_NEAR(p.Coverage(pclpages::kBlack, c.x0, c.y0, c.x1, c.y1), kTones[k % 4], 0.03);
      ++checked;
    }
    EXPECT_GE(checked, i == 0 ? 4 : 16);
    // Nothing above or below the image.
    const Cells above{0, 0, area.x1, int(0.95 * e2e::kCellsPerInch)};
    const Cells below{0, int((bottom + 0.05) * e2e::kCellsPerInch), area.x1, area.y1};
    for (const Cells& c : {above, below})
      for (size_t ink = 0; ink < e2e::kInks; ++ink) EXPECT_EQ(p.Coverage(Ink(ink), c.x0, c.y0, c.x1, c.y1), 0.0);
    if (i == 0) {
      const Cells right = ToCells(2.05 * g.xDpi, 0, g.width, g.height, g);
      for (size_t ink = 0; ink < e2e::kInks; ++ink)
        EXPECT_EQ(p.Coverage(Ink(ink), right.x0, right.y0, right.x1, right.y1), 0.0) << "right of the image";
    }
  }
}

#else

TEST(EndToEnd, SampleJobPrintsAndItsPagesMatchTheDescription) {
  ASSERT_NO_FATAL_FAILURE(SetUpPrinter());
  EXPECT_TRUE(ReadFile(HostOf(kStreamWin)).empty());
  GTEST_SKIP() << "the print command (outside/kmhalf) or the sample page description (data/) is not in this tree";
}

#endif

}  // namespace

/*
 * Prepares a machine on which the standard pages can be printed, and prints them. Set-up runs in a
 * fixed order: the model and driver are installed, a second capability file is derived from the
 * model, two printers are added, the page geometry is asked of the first, and the page
 * descriptions are written to that size and loaded. Each step returns false on failure and the
 * reason ends up in error_. Printing afterwards only picks a loaded page and one of the two
 * printers, so the costs of set-up stay out of it.
 */
#include "bench_pages.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include <nt/registry.h>
#include <nt/spooler.h>
#include <plat/root.h>

#include "cap_database.h"
#include "cap_format.h"
#include "cap_image.h"
#include "model_install.h"
#include "photo_synth.h"
#include "print_job.h"

namespace benchpages {
namespace {

constexpr const char16_t* kDriver = u"Brevant 1400C";
constexpr const char16_t* kBenchPrinter = u"Bench";
constexpr const char16_t* kMethod2Printer = u"Method2";
constexpr const char16_t* kBenchPort = u"C:\\bench.prn";
// The bit for compression method 2, written over the option byte of the second printer's
// capability file.
constexpr uint8_t kMethod2Only = 0x04;

// The spooler structures take non-const strings. The cast is for arguments that the callee only
// reads, since many of them are literals.
WCHAR* W(const char16_t* s) { return const_cast<WCHAR*>(s); }

bool SetText(const char16_t* printer, const char16_t* value, const std::u16string& text) {
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(W(printer), &h, &d)) return false;
  const DWORD r = SetPrinterDataW(h, W(value), REG_SZ, reinterpret_cast<LPBYTE>(const_cast<char16_t*>(text.data())),
                                  DWORD(text.size() * 2));
  // Closed before the result is looked at, so a failed write does not leak the handle.
  ClosePrinter(h);
  return r == ERROR_SUCCESS;
}

// The records of a capability file image, in index order.
std::vector<std::pair<uint32_t, captest::Bytes>> Records(const captest::Bytes& f) {
  // Little-endian read. The top byte is widened to unsigned first, because shifting an int of 128
  // or more by 24 would run into the sign bit.
  auto u32 = [&](size_t at) { return uint32_t(f[at] | f[at + 1] << 8 | f[at + 2] << 16 | uint32_t(f[at + 3]) << 24); };
  std::vector<std::pair<uint32_t, captest::Bytes>> out;
  // The count is at byte 12 and the 12-byte index entries follow from 16, each holding offset,
  // size and type: entry 1 has them at 28, 32 and 36. Offsets count from byte 12, not from the
  // file's start. Ranges are not checked, so the image must be well formed.
  for (uint32_t i = 0, n = u32(12); i < n; ++i) {
    const uint32_t off = u32(16 + 12 * i), size = u32(20 + 12 * i), type = u32(24 + 12 * i);
    out.emplace_back(type, captest::Bytes(f.begin() + 12 + off, f.begin() + 12 + off + size));
  }
  return out;
}

// The standard page: the photo over the whole printable area and 30 lines
// of text over it.
std::string PhotoPage(const char* quality, const char* photo) {
  // The photo is given by bare name, and WritePages puts it in the same folder as the page file.
  // The image line comes first so that the text lies over it.
  std::string text = std::string("job quality=") + quality + " paper=letter\npage\nimage " + photo +
                     " 0 0 100% 100%\n";
  // The lines stand 0.2 inch apart, from 1.0 inch down to 6.8.
  for (int line = 0; line < 30; ++line)
    text += "text 0.5in " + std::to_string(1.0 + 0.2 * line) +
            "in \"The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor jugs.\" "
            "face=\"DejaVu Sans\" size=10\n";
  return text;
}

// Small filled rectangles, filled triangles and thin lines in a few colours,
// strewn over the page by a fixed sequence: a page of many drawing calls
// with little to draw in each.
std::string ShapesPage(int32_t width, int32_t height) {
  static const char* const kColours[] = {"black", "red", "#2060C0", "green", "#808080", "magenta", "#E0A000"};
  uint32_t state = 12345;
  // The generator wraps modulo 2^32, whose low bits repeat with short periods; the shift drops the
  // lowest eight before the remainder is taken. n must not be zero.
  auto next = [&](uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  };
  std::string text = "job quality=normal paper=letter\npage\n";
  // Keeps shapes on the page: a corner lies at most at width - 65 and a side is at most 43, so the
  // right edge stays within width - 22. Width and height must both be above 64.
  const uint32_t w = uint32_t(width - 64), h = uint32_t(height - 64);
  for (int i = 0; i < kShapeCount; ++i) {
    // Declarators are initialised from left to right, so the draws happen in the order x, y, a, b,
    // then the colour. Changing that order, or adding a draw, changes every later shape and so the
    // whole page.
    const uint32_t x = next(w), y = next(h), a = 4 + next(40), b = 4 + next(40);
    const char* colour = kColours[next(7)];
    auto at = [](uint32_t px, uint32_t py) { return std::to_string(px) + "px," + std::to_string(py) + "px"; };
    // Of every four shapes two are rectangles, one is a triangle and one a line.
    switch (i % 4) {
      case 0:
      case 1:
        text += "rect " + std::to_string(x) + "px " + std::to_string(y) + "px " + std::to_string(a) + "px " +
                std::to_string(b) + "px fill=" + colour + "\n";
        break;
      case 2:
        text += "polygon " + at(x, y) + " " + at(x + a, y + b / 2) + " " + at(x, y + b) + " fill=" + colour + "\n";
        break;
      default:
        text += "line " + at(x, y) + " " + at(x + a, y + b) + " pen=" + colour + "\n";
        break;
    }
  }
  return text;
}

}  // namespace

const std::vector<PageCase>& Pages() {
  static const std::vector<PageCase> pages = {
      {PageKind::kPhotoPng, "photo-png"}, {PageKind::kPhotoPpm, "photo-ppm"}, {PageKind::kDraft, "draft"},
      {PageKind::kBest, "best"},          {PageKind::kShapes, "shapes"},
  };
  return pages;
}

// An empty list means every page. Failure does not throw: it is left in error_, with a general
// text if the failed step gave none.
Machine::Machine(std::vector<PageKind> kinds) {
  plat::machine::Set("Country", "1");
  if (kinds.empty())
    for (const PageCase& page : Pages()) kinds.push_back(page.kind);
  if (!SetUp(kinds) && error_.empty()) error_ = "set-up failed";
}

bool InstallModelAndDriver(std::string* error) {
  std::ifstream in(BENCH_MODEL_FILE, std::ios::binary);
  const captest::Bytes model{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // An unreadable file yields an empty vector and is caught here before the installer is called.
  if (model.empty() || !capdb::InstallModel(model, "BRV1400.QZC", *error)) {
    *error = "model file: " + *error;
    return false;
  }
  DRIVER_INFO_3W d{};
  d.cVersion = 2;
  d.pName = W(kDriver);
  d.pDriverPath = W(u"ddipers.DLL");
  d.pDataFile = W(u"BRV1400.QZC");
  d.pConfigFile = W(u"drvui.DLL");  // the job takes its DEVMODE through it
  if (AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d))) return true;
  *error = "driver set-up failed, error " + std::to_string(GetLastError());
  return false;
}

// The port is added before the printer that names it. The two printers share driver and print
// processor and differ in port and capability file, so a difference between their streams comes
// from the capability file.
bool AddBenchPrinter(const char16_t* name, const char16_t* port, const char16_t* capabilityFile) {
  PORT_INFO_1W p{W(port)};
  if (!AddPortExW(nullptr, 1, reinterpret_cast<LPBYTE>(&p), W(u"Local Port"))) return false;
  PRINTER_INFO_2W info{};
  info.pPrinterName = W(name);
  info.pPortName = W(port);
  info.pDriverName = W(kDriver);
  info.pPrintProcessor = W(u"BrvPrint");
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  if (!h) return false;
  // SetText opens the printer by name for itself, so this handle is not needed any longer.
  ClosePrinter(h);
  return SetText(name, u"Printer Model Name", u"Brevant 1400C") &&
         SetText(name, u"Install Time", u"Wed Jan 02 02:03:55 1980") &&
         SetText(name, u"SPLUserModePrinterDriver", u"ddipers.DLL") &&
         SetText(name, u"QZCFileName", capabilityFile);
}

// Returns false so that a failing step can store its reason and leave in one statement.
bool Machine::Fail(const std::string& what) {
  error_ = what;
  return false;
}

bool Machine::SetUp(const std::vector<PageKind>& kinds) {
  std::string error;
  if (!InstallModelAndDriver(&error)) return Fail(error);
  std::ifstream in(BENCH_MODEL_FILE, std::ios::binary);
  const captest::Bytes model{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto records = Records(model);
  // Changes one byte of the main record and leaves the other records as they are, so the second
  // printer is the same model restricted to method 2.
  for (auto& [type, bytes] : records)
    if (type == kCapMainRecord) bytes[capfmt::kOption2] = kMethod2Only;
  captest::WriteFile("C:\\WINNT\\BRVM2.QZC", captest::Image(records));

  if (!AddBenchPrinter(kBenchPrinter, kBenchPort) || !AddBenchPrinter(kMethod2Printer, u"C:\\method2.prn", u"BRVM2.QZC"))
    return Fail("printer set-up failed, error " + std::to_string(GetLastError()));

  // The page's own geometry gives the photo's size.
  auto job = brvprint::PrinterJob::Open(kBenchPrinter, &error);
  NTDEVMODE dm;
  brvprint::JobSettings settings;
  settings.quality = 1;
  settings.paper = 1;
  // The order counts: the job must be open before it can fill dm, and Geometry reads dm. The
  // result sizes both the photos and the shapes page.
  if (!job || !job->DevMode(settings, std::nullopt, std::nullopt, &dm, &error) ||
      !job->Geometry(dm, &geometry_, &error))
    return Fail("page geometry: " + error);
  job.reset();
  if (plat::testing::ModuleDir().empty()) return Fail("no module folder");
  return WritePages(root_.path() + "/bench", kinds);
}

bool Machine::WritePages(const std::string& folder, const std::vector<PageKind>& kinds) {
  std::filesystem::create_directories(folder);
  auto wanted = [&](PageKind kind) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); };
  std::string error;
  if (wanted(PageKind::kPhotoPng) &&
      !samples::WritePhotoPng(folder + "/photo.png", geometry_.width, geometry_.height, 6, &error))
    return Fail(error);
  // Three kinds print the same PPM and differ only in the quality they ask for, so one file serves
  // them all.
  if (wanted(PageKind::kPhotoPpm) || wanted(PageKind::kDraft) || wanted(PageKind::kBest)) {
    std::ofstream ppm(folder + "/photo.ppm", std::ios::binary);
    // Binary PPM: a text header with the size and the maximum value, then 3 raw bytes a pixel.
    // Writing row by row keeps one row in memory.
    ppm << "P6\n" << geometry_.width << " " << geometry_.height << "\n255\n";
    std::vector<uint8_t> row(size_t(geometry_.width) * 3);
    for (int32_t y = 0; y < geometry_.height; ++y) {
      samples::PhotoRow(geometry_.width, geometry_.height, y, row.data());
      ppm.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
    }
  }
  const std::pair<PageKind, std::string> texts[] = {
      {PageKind::kPhotoPng, PhotoPage("normal", "photo.png")},
      {PageKind::kPhotoPpm, PhotoPage("normal", "photo.ppm")},
      {PageKind::kDraft, PhotoPage("draft", "photo.ppm")},
      {PageKind::kBest, PhotoPage("best", "photo.ppm")},
      {PageKind::kShapes, ShapesPage(geometry_.width, geometry_.height)},
  };
  // pages_ is indexed by the kind's numeric value but sized by this table, so a new kind needs an
  // entry here. Kinds that were not wanted keep an empty place.
  pages_.resize(std::size(texts));
  for (const auto& [kind, text] : texts) {
    if (!wanted(kind)) continue;
    const std::string file = folder + "/page" + std::to_string(static_cast<int>(kind)) + ".page";
    // The temporary stream closes at the end of the statement, so the file is complete before
    // LoadInputs reads it.
    std::ofstream(file) << text;
    auto page = brvprint::LoadInputs({file}, &error);
    if (!page) return Fail(error);
    pages_[static_cast<int>(kind)] = std::move(*page);
  }
  return true;
}

// The page was parsed during set-up, so a call here covers printing alone. The kind must be one
// the machine was built with.
brvprint::RunResult Machine::Print(PageKind kind, bool method2Printer) const {
  brvprint::RunOptions options;
  options.printer = method2Printer ? kMethod2Printer : kBenchPrinter;
  return brvprint::PrintDescription(Page(kind), options);
}

// Gives the host path behind the first printer's port; the output of the method 2 printer goes to
// another file.
std::string Machine::PortFile() const {
  std::string host;
  plat::path::ToHost(kBenchPort, &host);
  return host;
}

std::string StreamHash(const std::vector<uint8_t>& bytes) {
  // 64-bit FNV-1a: each byte is XORed in before the multiplication, which wraps modulo 2^64. It
  // serves to compare streams and is not a cryptographic digest. No input at all gives
  // cbf29ce484222325.
  uint64_t h = 0xCBF29CE484222325ull;
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ull;
  // 16 hex digits and the terminator; the zero padding keeps the length fixed.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

}  // namespace benchpages

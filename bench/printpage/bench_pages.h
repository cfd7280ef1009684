// The pages the print-path benchmarks print, and the machine they print on:
// a fresh machine root with the first model installed, one printer on a
// file port and one whose capability file allows compression method 2 alone.
// The stream-hash test prints the same pages, so a change to any stream shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <plat/testing.h>

#include "description.h"
#include "geometry.h"
#include "print_run.h"

namespace benchpages {

enum class PageKind {
  kPhotoPng,   // the standard page: photo from a PNG, 30 lines of text, normal
  kPhotoPpm,   // the same photo from a PPM, with no inflate to pay
  kDraft,      // the PPM page in draft
  kBest,       // the PPM page in best
  kShapes,     // 50,000 small shapes over the page, normal
};

struct PageCase {
  PageKind kind;
  const char* name;  // as the stream-hash file knows it
};
// Every page a benchmark prints.
const std::vector<PageCase>& Pages();

constexpr int kShapeCount = 50000;

// On the current machine root: the first model's capability file as
// BRV1400.QZC and its driver, set up as the installer leaves them.
bool InstallModelAndDriver(std::string* error);
// A printer of the first model printing into a file of the machine
// (`port`, for example C:\\bench.prn), with the printer data the installer
// writes.
bool AddBenchPrinter(const char16_t* name, const char16_t* port, const char16_t* capabilityFile = u"BRV1400.QZC");

class Machine {
 public:
  // Makes ready the pages given, every page when none are.
  explicit Machine(std::vector<PageKind> kinds = {});
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Empty once the machine is ready.
  const std::string& Error() const { return error_; }
  const brvprint::Description& Page(PageKind kind) const { return pages_[static_cast<int>(kind)]; }
  const brvprint::PageGeometry& Geometry() const { return geometry_; }

  // Prints a page made ready on the benchmark printer ("Bench") or the method-2 one.
  brvprint::RunResult Print(PageKind kind, bool method2Printer = false) const;
  // The benchmark printer's port file, where each job's stream goes after
  // the streams of the jobs before it.
  std::string PortFile() const;

 private:
  bool Fail(const std::string& what);
  bool SetUp(const std::vector<PageKind>& kinds);
  bool WritePages(const std::string& folder, const std::vector<PageKind>& kinds);

  plat::testing::TempRoot root_;
  std::string error_;
  brvprint::PageGeometry geometry_;
  std::vector<brvprint::Description> pages_;
};

// 64-bit FNV-1a, as 16 hexadecimal digits: enough to tell two streams apart.
std::string StreamHash(const std::vector<uint8_t>& bytes);

}  // namespace benchpages

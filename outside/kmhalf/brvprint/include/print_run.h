// The print command's work, apart from its command line: the input files
// read into one description, and the description printed as one job.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "description.h"

namespace brvprint {

// Page descriptions and plain images (one page each, fitted to the
// printable area), in order. Image paths of a description are taken
// relative to its folder; every image's header is checked here, so a
// missing or unreadable image is refused before the job starts.
std::optional<Description> LoadInputs(const std::vector<std::string>& files, std::string* error);

// A warning for each face the description names that the machine lacks
// ("FILE:LINE: no font face ..."): the band engine draws such text in its
// default face.
std::vector<std::string> FaceWarnings(const Description& description, const std::u16string& printer);

// Settings given on the command line take the place of the description's.
void Override(JobSettings& job, const JobSettings& overrides);

// The band engine names a page's spooled pieces in one locator of at most
// 64 KiB, some 8000 pieces of about 32 KiB: a page whose images alone need
// more than this is refused before the job starts.
inline constexpr uint64_t kMaxPageImageBytes = 192ull << 20;

struct RunOptions {
  std::u16string printer;
  std::u16string document;  // the document's name unless the job names it
  FILE* log = nullptr;      // progress and the summary; none when null
  bool terminal = false;    // progress redrawn on one line
};

struct RunResult {
  bool ok = false;
  std::string error;
  bool badInput = false;  // the job failed on an image whose pixels are corrupt
  int pages = 0;
  uint64_t packetBytes = 0;            // drawing packets sent to the driver
  std::optional<uint64_t> portBytes;   // the printer stream, when the port is a file
  uint64_t refusedDrawings = 0;
};

RunResult PrintDescription(const Description& description, const RunOptions& options);

}  // namespace brvprint

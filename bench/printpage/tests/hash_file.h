// A recorded-hash file shared by the page tests: one "name hash" line a
// page, '#' for comments; a record replaces the page's line.
#pragma once

#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_pages.h"

namespace benchpages {

inline std::map<std::string, std::string> RecordedHashes(const std::string& path) {
  std::map<std::string, std::string> hashes;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name, hash;
    if (line.empty() || line[0] == '#' || !(words >> name >> hash)) continue;
    hashes[name] = hash;
  }
  return hashes;
}

inline void RecordHash(const std::string& path, const std::string& name, const std::string& hash) {
  std::vector<std::string> lines;
  {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
      if (line.rfind(name + " ", 0) != 0) lines.push_back(line);
  }
  lines.push_back(name + " " + hash);
  std::ofstream out(path, std::ios::trunc);
  for (const std::string& line : lines) out << line << "\n";
}

// Test names and failure messages show the page by its name.
inline void PrintTo(const PageCase& page, std::ostream* out) { *out << page.name; }

}  // namespace benchpages

// What the helper programs of the multi-process tests share: a one-line
// answer to the parent through a file that appears whole, and the words of
// their command line.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <plat/text.h>

namespace plat::testing {

// Writes the line to file.tmp and renames it, so the parent never reads a
// half-written answer.
inline void Say(const std::string& file, const std::string& line) {
  std::string tmp = file + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) return;
  std::fprintf(f, "%s\n", line.c_str());
  std::fclose(f);
  std::rename(tmp.c_str(), file.c_str());
}

// Returns once the file exists: the parent's go-ahead.
inline void WaitFor(const std::string& file) {
  while (::access(file.c_str(), F_OK) != 0) ::usleep(1000);
}

// The command line's words, split at blanks.
inline std::vector<std::string> Split(const std::u16string& cmd) {
  std::vector<std::string> out;
  std::string s = plat::ToUtf8(cmd), cur;
  for (char c : s) {
    if (c == ' ') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

}  // namespace plat::testing

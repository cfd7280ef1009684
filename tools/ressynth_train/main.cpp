// ressynth_train: trains the resolution-synthesis tables and writes them as the
// library's source (--out FILE), or checks that FILE holds exactly what
// training gives (--check FILE). Either way the tables must keep to their
// stated value ranges.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "emit.h"
#include "training.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "--out") != 0 && std::strcmp(argv[1], "--check") != 0)) {
    std::fprintf(stderr, "usage: ressynth_train --out FILE | --check FILE\n");
    return 2;
  }
  const bool check = std::strcmp(argv[1], "--check") == 0;
  const auto tables = train::Train(stderr);
  const auto violations = train::RangeViolations(*tables);
  for (const auto& v : violations) std::fprintf(stderr, "out of range: %s\n", v.c_str());
  if (!violations.empty()) return 1;
  const std::string source = train::EmitSource(*tables);

  if (!check) {
    std::ofstream out(argv[2], std::ios::binary);
    out << source;
    if (!out.flush()) {
      std::fprintf(stderr, "cannot write %s\n", argv[2]);
      return 1;
    }
    return 0;
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::stringstream committed;
  committed << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 1;
  }
  if (committed.str() == source) return 0;
  std::istringstream a(committed.str()), b(source);
  std::string la, lb;
  for (int line = 1;; ++line) {
    const bool more = static_cast<bool>(std::getline(a, la)), wanted = static_cast<bool>(std::getline(b, lb));
    if (!more && !wanted) break;
    if (more != wanted || la != lb) {
      std::fprintf(stderr, "%s differs from training at line %d:\n  has   %s\n  wants %s\n", argv[2], line,
                   more ? la.c_str() : "(end)", wanted ? lb.c_str() : "(end)");
      break;
    }
  }
  return 1;
}

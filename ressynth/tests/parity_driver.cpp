// Runs the synthesis on the cases parity_test.py writes and writes back what
// it gave. Input, per case: u8 kind (0: the tables follow, 1: the built-in
// ones through DoResSyn), u16 rows, u16 columns, for kind 0 the centres,
// biases and means and coefficients as little-endian floats in table order,
// then the three planes' samples line by line. Output, per case: i32 result,
// for kind 1 the built-in tables as above, then the destination's three planes
// of 2 (rows - 4) lines of 2 (columns - 4) samples.
#include <cstdio>
#include <fstream>
#include <memory>

#include <synth.h>

#include "test_image.h"

static_assert(sizeof(ressyn::Tables) ==
              sizeof(float) * ressyn::kClasses * (ressyn::kFeatures + ressyn::kBiasMeans + ressyn::kTaps * ressyn::kOutputs));

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ressynth_parity_driver CASES RESULTS\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ofstream out(argv[2], std::ios::binary);
  auto tables = std::make_unique<ressyn::Tables>();
  // Tables and samples go in and out as the host's bytes: this runs on
  // little-endian machines only, as does the test.
  auto bytes = [](auto* p) { return reinterpret_cast<char*>(p); };
  auto constBytes = [](const auto* p) { return reinterpret_cast<const char*>(p); };
  for (;;) {
    uint8_t kind;
    uint16_t size[2];
    if (!in.read(bytes(&kind), 1)) break;
    if (!in.read(bytes(size), sizeof size) || kind > 1) return 1;
    if (kind == 0 && !in.read(bytes(tables.get()), sizeof(ressyn::Tables))) return 1;
    const int rows = size[0], columns = size[1];
    ressyn::testing::PlaneImage source(rows, columns);
    for (int p = 0; p < 3; ++p)
      for (int r = 0; r < rows; ++r)
        if (columns > 0 && !in.read(bytes(&source.at(p, r, 0)), columns)) return 1;
    const bool writes = rows > 4 && columns > 4;
    ressyn::testing::PlaneImage destination(writes ? 2 * (rows - 4) : 0, writes ? 2 * (columns - 4) : 0);
    const int32_t result = kind == 0 ? ressyn::ResSyn(*tables, &source.descriptor(), &destination.descriptor())
                                     : DoResSyn(&source.descriptor(), &destination.descriptor());
    out.write(constBytes(&result), sizeof result);
    if (kind == 1) out.write(constBytes(&ressyn::kBuiltinTables), sizeof(ressyn::Tables));
    for (int p = 0; p < 3; ++p)
      for (int r = 0; r < destination.rows(); ++r) out.write(bytes(&destination.at(p, r, 0)), destination.columns());
  }
  return out.flush() ? 0 : 1;
}

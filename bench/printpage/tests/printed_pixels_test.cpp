// The printed pixels of every benchmark page, decoded from its stream as the
// printer reads it and hashed, compared with page_pixel_hashes.txt. A change
// to how rows are compressed or moved may change a stream's bytes, never what
// the sheet shows: rows that print nothing and the zeros after a plane's last
// mark are left out of the hash, so a blank row sent as a row or as a move,
// and a row in any method, hash the same.
//
// Only a change meant to change what is printed records new hashes, with
//   BREVANT_UPDATE_PIXEL_HASHES=1 build-test/tests/page_pixel_tests
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <pclstream/decoder.h>

#include "bench_pages.h"
#include "hash_file.h"

namespace {

using benchpages::PageCase;

// FNV-1a over page, row number, plane index and the plane's bytes up to its
// last non-zero one, for every row that prints something.
class PixelHash : public pclstream::DecodeListener {
 public:
  void OnRow(const pclstream::DecodedRow& row) override {
    bool marked = false;
    for (const auto& plane : row.planes)
      for (uint8_t b : plane) marked |= b != 0;
    if (!marked) return;
    ++markedRows_;
    Word(row.page);
    Word(row.y);
    for (size_t p = 0; p < row.planes.size(); ++p) {
      const auto& plane = row.planes[p];
      size_t end = plane.size();
      while (end > 0 && plane[end - 1] == 0) --end;
      Word(uint32_t(p));
      Word(uint32_t(end));
      for (size_t i = 0; i < end; ++i) Byte(plane[i]);
    }
  }

  std::string Text() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h_));
    return text;
  }
  uint64_t markedRows() const { return markedRows_; }

 private:
  void Byte(uint8_t b) { h_ = (h_ ^ b) * 0x100000001B3ull; }
  void Word(uint32_t w) {
    for (int shift = 0; shift < 32; shift += 8) Byte(uint8_t(w >> shift));
  }
  uint64_t h_ = 0xCBF29CE484222325ull;
  uint64_t markedRows_ = 0;
};

class PrintedPixels : public ::testing::TestWithParam<PageCase> {};

TEST_P(PrintedPixels, StayWhatTheyWere) {
  const PageCase& page = GetParam();
  benchpages::Machine machine({page.kind});
  ASSERT_EQ(machine.Error(), "");
  std::filesystem::remove(machine.PortFile());
  const brvprint::RunResult r = machine.Print(page.kind);
  ASSERT_TRUE(r.ok) << r.error;
  std::ifstream in(machine.PortFile(), std::ios::binary);
  const std::vector<uint8_t> stream{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(stream.empty());

  PixelHash pixels;
  const pclstream::DecodeResult decoded = pclstream::DecodeStream(stream, pixels);
  ASSERT_TRUE(decoded.ok()) << page.name << ": decoding stopped at offset " << decoded.offset;
  EXPECT_EQ(decoded.pages, 1u);
  ASSERT_GT(pixels.markedRows(), 0u);
  if (std::getenv("BREVANT_UPDATE_PIXEL_HASHES")) {
    benchpages::RecordHash(PIXEL_HASH_FILE, page.name, pixels.Text());
    return;
  }
  const auto recorded = benchpages::RecordedHashes(PIXEL_HASH_FILE);
  const auto it = recorded.find(page.name);
  ASSERT_NE(it, recorded.end()) << "no pixel hash recorded for " << page.name;
  EXPECT_EQ(pixels.Text(), it->second) << page.name << ": the printed pixels changed";
}

INSTANTIATE_TEST_SUITE_P(BenchmarkPages, PrintedPixels, ::testing::ValuesIn(benchpages::Pages()),
                         [](const ::testing::TestParamInfo<PageCase>& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace

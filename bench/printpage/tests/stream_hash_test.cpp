// The printer stream of every benchmark page, hashed and compared with the
// hashes recorded in stream_hashes.txt: work that is meant to make a page
// faster must leave its bytes alone.
//
// A change that is meant to change a stream records the new hashes with
//   BREVANT_UPDATE_STREAM_HASHES=1 build-test/tests/page_stream_tests
// (the tests run one after another there, each rewriting its own line).
#include <gtest/gtest.h>

#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_pages.h"
#include "hash_file.h"

namespace {

using benchpages::PageCase;

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The page printed on a fresh machine: its whole printer stream.
std::vector<uint8_t> PrintedStream(const PageCase& page) {
  benchpages::Machine machine({page.kind});
  EXPECT_EQ(machine.Error(), "");
  if (!machine.Error().empty()) return {};
  std::filesystem::remove(machine.PortFile());
  const brvprint::RunResult r = machine.Print(page.kind);
  EXPECT_TRUE(r.ok) << r.error;
  std::vector<uint8_t> stream = ReadFile(machine.PortFile());
  EXPECT_EQ(r.portBytes.value_or(0), stream.size());
  return stream;
}

class StreamHash : public ::testing::TestWithParam<PageCase> {};

TEST_P(StreamHash, PageStreamKeepsItsBytes) {
  const PageCase& page = GetParam();
  const std::vector<uint8_t> stream = PrintedStream(page);
  ASSERT_FALSE(stream.empty());
  const std::string hash = benchpages::StreamHash(stream);
  if (std::getenv("BREVANT_UPDATE_STREAM_HASHES")) {
    benchpages::RecordHash(STREAM_HASH_FILE, page.name, hash);
    return;
  }
  const auto recorded = benchpages::RecordedHashes(STREAM_HASH_FILE);
  const auto it = recorded.find(page.name);
  ASSERT_NE(it, recorded.end()) << "no hash recorded for " << page.name;
  EXPECT_EQ(hash, it->second) << page.name << ": the stream (" << stream.size() << " bytes) changed";
}

INSTANTIATE_TEST_SUITE_P(BenchmarkPages, StreamHash, ::testing::ValuesIn(benchpages::Pages()),
                         [](const ::testing::TestParamInfo<PageCase>& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// With a single processor the engines work alone, and the bytes stay the
// same; the photo in normal and in best takes every diffusion layout of the
// model.
TEST(StreamOnOneProcessor, GivesTheSameBytes) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  for (const PageCase& page : benchpages::Pages()) {
    if (page.kind != benchpages::PageKind::kPhotoPpm && page.kind != benchpages::PageKind::kBest) continue;
    const std::vector<uint8_t> many = PrintedStream(page);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const std::vector<uint8_t> alone = PrintedStream(page);
    sched_setaffinity(0, sizeof all, &all);
    ASSERT_FALSE(many.empty());
    EXPECT_TRUE(many == alone) << page.name;
  }
}

}  // namespace

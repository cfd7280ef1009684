// Random rows through the encoders and back through the stream decoder, with
// the seed rows each side keeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pcl/raster_compression.h"
#include "pclstream/capture.h"
#include "pclstream/row_decoders.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Rows of the kinds that stress the encoders: noise, long runs, sparse edits
// of the previous row, rows ending in zeros, alternating bytes.
Bytes RandomRow(std::mt19937& random, const Bytes& previous) {
  // A row as long as previous, which must not be empty: the sparse-edit case draws a column modulo
  // n, and a modulus of zero is undefined.
  const size_t n = previous.size();
  Bytes row(n, 0);
  auto pick = [&](uint32_t bound) { return static_cast<uint32_t>(random() % bound); };
  switch (pick(6)) {
    case 0:
      for (uint8_t& b : row) b = static_cast<uint8_t>(random());
      break;
    case 1:
      for (size_t i = 0; i < n;) {
        // Runs reach either 4 or 400 bytes with equal odds, and the check on i cuts a run at the
        // row's end.
        const size_t run = 1 + pick(pick(2) ? 4 : 400);
        const uint8_t b = pick(3) == 0 ? 0 : static_cast<uint8_t>(random());
        for (size_t k = 0; k < run && i < n; ++k) row[i++] = b;
      }
      break;
    case 2:
      row = previous;
      for (uint32_t k = pick(12); k > 0; --k) row[pick(static_cast<uint32_t>(n))] = static_cast<uint8_t>(random());
      break;
    case 3:
      // The second half keeps its zeros from construction. The first half holds values 0 to 2, so
      // zeros also turn up among the data.
      for (size_t i = 0; i < n / 2; ++i) row[i] = static_cast<uint8_t>(random() % 3);
      break;
    case 4:
      // Even columns repeat the previous row and odd ones are 0xAA, so a delta encoder meets
      // unchanged and changed bytes in turn.
      for (size_t i = 0; i < n; ++i) row[i] = (i % 2) ? 0xAA : previous[i];
      break;
    default:
      break;  // blank
  }
  return row;
}

// Encodes one row into out, which must already be sized since the encoders get a bare pointer, and
// answers the length for the caller to trim to. The seed becomes this row only after encoding, and
// only for methods 3 and 9; method 2 leaves it alone.
uint16_t Encode(uint32_t method, const Bytes& row, Bytes& seed, Bytes& out) {
  Bytes scratch(row.size());
  const auto n = static_cast<int16_t>(row.size());
  uint16_t length = 0;
  if (method == pcl::kCompressionMethod2) length = pcl::EncodePackBits(n, row.data(), scratch.data(), out.data());
  if (method == pcl::kCompressionMethod3) length = pcl::EncodeDeltaRow(n, row.data(), scratch.data(), seed.data(), out.data());
  if (method == pcl::kCompressionMethod9) length = pcl::EncodeReplacementDelta(n, row.data(), scratch.data(), seed.data(), out.data());
  if (method != pcl::kCompressionMethod2) seed = row;
  return length;
}

struct Method {
  uint32_t member;
  int number;
};
constexpr Method kMethods[] = {{pcl::kCompressionMethod2, 2}, {pcl::kCompressionMethod3, 3}, {pcl::kCompressionMethod9, 9}};

TEST(RoundTrip, RowDecodersRebuildRowsAgainstRandomSeeds) {
  std::mt19937 random(12);
  for (const Method& method : kMethods) {
    for (int trial = 0; trial < 3000; ++trial) {
      // Every tenth trial may reach 2000 bytes, the others 40. The added 1 keeps n above zero, as
      // RandomRow requires.
      const size_t n = 1 + random() % (trial % 10 == 0 ? 2000 : 40);
      Bytes seed(n);
      // Values 0 to 3 overlap the 0 to 2 of RandomRow's half-blank rows, so those rows often match
      // the seed in places.
      for (uint8_t& b : seed) b = static_cast<uint8_t>(random() % 4);
      const Bytes row = RandomRow(random, seed);
      Bytes out(2 * n), encoderSeed = seed;
      // Encode runs while out still has its full 2 * n bytes; the resize then cuts it to the
      // encoded length, which is what the decoder is given.
      out.resize(Encode(method.member, row, encoderSeed, out));
      ASSERT_LE(out.size(), 2 * n);

      // The delta methods must start from the seed the encoder started from. Encode overwrites
      // encoderSeed with the row, so the untouched seed is used here.
      Bytes decoded = method.number == 2 ? Bytes(n, 0) : seed;
      size_t extent = 0;
      pclstream::StreamError e = pclstream::StreamError::kNone;
      if (method.number == 2) e = pclstream::DecodePackBitsRow(out, decoded, &extent);
      if (method.number == 3) e = pclstream::DecodeDeltaRow(out, decoded, &extent);
      if (method.number == 9) e = pclstream::DecodeReplacementDeltaRow(out, decoded, &extent);
      ASSERT_EQ(e, pclstream::StreamError::kNone);
      ASSERT_LE(extent, n);
      ASSERT_EQ(decoded, row) << "method " << method.number << " trial " << trial;
    }
  }
}

std::string Number(size_t v) { return std::to_string(v); }

// Three planes a row, in both framings: separate ESC*b#V / ESC*b#W commands
// and one combined group closed by 0Y; vertical moves between some rows.
TEST(RoundTrip, StreamDecoderRebuildsEveryPlaneRow) {
  constexpr size_t kPlanes = 3, kBytes = 75, kRows = 400;
  for (const Method& method : kMethods) {
    for (bool combined : {false, true}) {
      // Each pairing of method and framing gets its own sequence: 4 and 5 for method 2, 6 and 7
      // for method 3, 18 and 19 for method 9.
      std::mt19937 random(method.number * 2 + combined);
      std::string stream = "\x1b*r" + Number(kBytes * 8) + "S\x1b*b" + Number(method.number) + "M\x1b*r1A";
      // seeds is what the encoder compares with, while previous feeds RandomRow. They differ for
      // method 2, whose seeds stay zero.
      std::vector<Bytes> seeds(kPlanes, Bytes(kBytes, 0)), previous = seeds;
      struct Expected { uint32_t y; std::vector<Bytes> planes; };
      std::vector<Expected> expected;
      uint32_t y = 0;
      bool groupOpen = false;
      for (size_t r = 0; r < kRows; ++r) {
        if (random() % 25 == 0) {
          const size_t skip = 1 + random() % 30;
          // Inside an open group the move is a lower-case parameter without a prefix, and the
          // group stays open.
          stream += groupOpen ? Number(skip) + "y" : "\x1b*b" + Number(skip) + "Y";
          y += static_cast<uint32_t>(skip);
          // A vertical move restarts both sides from zero seeds. Without this the next delta row
          // would be encoded against bytes the decoder no longer holds.
          for (Bytes& s : seeds) s.assign(kBytes, 0);
          for (Bytes& p : previous) p.assign(kBytes, 0);
        }
        Expected e{y++, {}};
        for (size_t p = 0; p < kPlanes; ++p) {
          const Bytes row = RandomRow(random, previous[p]);
          previous[p] = row;
          Bytes out(2 * kBytes);
          out.resize(Encode(method.member, row, seeds[p], out));
          const bool last = p + 1 == kPlanes;
          if (!groupOpen) stream += "\x1b*b";
          // In the combined framing the prefix is written once and the group stays open across
          // rows. Otherwise the flag stays false and each plane gets its own prefix.
          groupOpen = combined;
          stream += Number(out.size()) + (combined ? (last ? "w" : "v") : (last ? "W" : "V"));
          stream.append(out.begin(), out.end());
          e.planes.push_back(row);
        }
        expected.push_back(std::move(e));
      }
      if (groupOpen) stream += "0Y";
      stream += "\x1b*rC\x0c";

      pclstream::StreamCapture capture;
      const auto result = pclstream::DecodeStream(
          {reinterpret_cast<const uint8_t*>(stream.data()), stream.size()}, capture);
      ASSERT_TRUE(result.ok()) << pclstream::StreamErrorName(result.error) << " at " << result.offset;
      ASSERT_EQ(result.pages, 1u);
      ASSERT_EQ(capture.pages.size(), 1u);
      const auto& rows = capture.pages[0].rows;
      ASSERT_EQ(rows.size(), expected.size());
      for (size_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].y, expected[r].y) << r;
        ASSERT_EQ(rows[r].planes, expected[r].planes) << "method " << method.number << " row " << r;
      }
    }
  }
}

}  // namespace

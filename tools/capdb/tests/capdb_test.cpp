/*
 * Compiles the model source named by CAPDB_MODEL_SOURCE and checks what the parser, the image
 * writer and the validator make of it. The unchanged model must pass without a problem. The rule
 * tests then damage one thing at a time, either in the text before compiling or in the bytes
 * afterwards, and look for the matching message. The last test covers errors that stop the work
 * before any image exists.
 */
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "cap_format.h"
#include "image_writer.h"
#include "model_source.h"
#include "validator.h"

using namespace capdb;

namespace {

std::string ModelText() {
  std::ifstream in(CAPDB_MODEL_SOURCE);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Does not validate, so a rule test can compile a model that breaks a rule and still get an image.
// On failure it records the error and returns an empty image instead of ending the test.
Bytes Compile(const std::string& text) {
  std::string error;
  auto model = ParseModelSource(text, error);
  EXPECT_TRUE(model) << error;
  if (!model) return {};
  auto image = BuildImage(*model, error);
  EXPECT_TRUE(image) << error;
  return image ? *image : Bytes{};
}

// Changes the first match only. A pattern that is not found fails the test, so a case cannot
// quietly run on the unchanged model after the model file is edited.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Looks for part of a message, so a case need not name the mode or paper, and further problems
// caused by the same change do no harm.
bool Reports(const Bytes& image, const std::string& message) {
  for (auto& p : Validate(image))
    if (p.find(message) != std::string::npos) return true;
  return false;
}

// Offset of the main record in the compiled file (first record).
size_t MainAt(const Bytes& b) { return 12 + (b[16] | b[17] << 8); }

TEST(Capdb, ModelCompilesClean) {
  Bytes image = Compile(ModelText());
  ASSERT_FALSE(image.empty());
  EXPECT_LE(image.size(), 65534u);
  for (auto& p : Validate(image)) ADD_FAILURE() << p;
}

TEST(Capdb, SourceRulesBreakTheCheck) {
  const std::string model = ModelText();
  struct Case {
    const char* from;
    const char* to;
    const char* message;
  } cases[] = {
      {"grid 300 300", "grid 0 300", "grid resolution is zero"},
      {"planes=0:600x600:1\n", "planes=0:600x450:1\n", "not a multiple of the grid"},
      {"template black300  gdi=300x300 band=1 res2=0x0 src=0 bands=4", "template black300  gdi=300x300 band=1 res2=0x0 src=0 bands=0", "band count below 1"},
      {"template black300  gdi=300x300 band=1 res2=0x0 src=0 bands=4", "template black300  gdi=300x300 band=1 res2=0x0 src=0 bands=9000", "more bands than lines"},
      {"src=1 bands=4 treat=1", "src=3 bands=4 treat=1", "source raster code"},
      {"treat=5", "treat=6", "black treatment above 5"},
      {"planes=0:300x300:1,2:300x300:1,4:300x300:1,6:300x300:1", "planes=0:300x300:1,2:300x300:1", "plane count not 1, 3, 4 or 6"},
      {"planes=0:300x300:1,2:300x300:1,4:300x300:1,6:300x300:1", "planes=0:300x300:1,2:300x300:3,4:300x300:3,6:300x300:3", "bit depth"},
      {"printmode 4 * * * - mediacmd=5", "printmode 4 * * * - mediacmd=40", "media-command index"},
      {"default_paper 1", "default_paper 0", "default paper"},
      {"paper   1 20400 26400  600 600 240 1608  600 600 240 1608", "paper   1 20400 26400  600 600 240 1608  500 600 240 1608", "below its minimum"},
      {"options 0x08 0x00 0x1D 0x37", "options 0x08 0x00 0x00 0x37", "no compression method"},
      {"escape 67 \"\\e*r1A\"", "escape 73 \"\\e*r1A\"", "escape entry 67 is empty"},
      {"media 1 2 3 4 5 6 7 8", "media 1 2 3 4 5 6 7 9", "media code 9"},
      {"options 0x08 0x00 0x1D 0x37", "options 0x08 0x00 0x1D 0x17", "no short raster configuration"},
  };
  for (const Case& c : cases) {
    Bytes image = Compile(Replace(model, c.from, c.to));
    EXPECT_TRUE(Reports(image, c.message)) << c.message;
  }
}

TEST(Capdb, BinaryRulesBreakTheCheck) {
  const Bytes good = Compile(ModelText());
  // MainAt reads bytes 16 and 17, so an empty image must stop the test here.
  ASSERT_FALSE(good.empty());
  const size_t main = MainAt(good);
  struct Case {
    size_t at;
    uint8_t value;
    const char* message;
  } cases[] = {
      {main + capfmt::kGuard2, 0, "guard words"},
      {main + capfmt::kEventTable + 16 * 5, 4, "event entry 5 not of type 5"},
      {16 + 8, 9, "appears twice"},  // main record's type becomes 9; type 2 then missing
  };
  for (const Case& c : cases) {
    Bytes b = good;
    b[c.at] = c.value;
    // Two bytes must change for this case. The types of the first two index entries sit at 16 + 8
    // = 24 and 28 + 8 = 36, and both end up as 2; the 9 written from the table is replaced.
    if (std::string(c.message) == "appears twice") {
      b[16 + 12 + 8] = 2;  // escape table claims type 2 as well
      b[c.at] = 2;
    }
    EXPECT_TRUE(Reports(b, c.message)) << c.message;
  }
  Bytes name = good;
  // With the whole field filled, no zero byte is left to end the name.
  for (size_t i = 0; i < capfmt::kModelNameSize; ++i) name[main + capfmt::kModelName + i] = 'A';
  EXPECT_TRUE(Reports(name, "model name not terminated"));
  Bytes big = good;
  // One byte more than the largest size allowed, 65534.
  big.resize(65535);
  EXPECT_TRUE(Reports(big, "file size"));
  Bytes past = good;
  // Byte 15 is the top byte of the little-endian count at 12, so the count becomes at least
  // 0x10000000.
  past[15] = 0x10;  // record count far beyond the file
  EXPECT_TRUE(Reports(past, "record index lies outside"));
}

TEST(Capdb, ParseErrorsNameTheLine) {
  std::string error;
  EXPECT_FALSE(ParseModelSource("version 1\nbogus 3\n", error));
  EXPECT_EQ(error, "line 2: unknown statement: bogus");
  EXPECT_FALSE(ParseModelSource("model \"open\n", error));
  EXPECT_EQ(error, "line 1: unterminated string");
  // Field values are kept as text by the parser, so seven planes parse without error and only
  // BuildImage refuses them. The same holds for the 40-byte escape below, two bytes over the
  // limit.
  auto m = ParseModelSource("template t planes=0:300x300:1,0:300x300:1,0:300x300:1,0:300x300:1,0:300x300:1,0:300x300:1,0:300x300:1\nprintmode * * * * t\n", error);
  ASSERT_TRUE(m);
  EXPECT_FALSE(BuildImage(*m, error));
  EXPECT_EQ(error, "more than 6 planes");
  m = ParseModelSource("escape 3 \"0123456789012345678901234567890123456789\"\n", error);
  ASSERT_TRUE(m);
  EXPECT_FALSE(BuildImage(*m, error));
  EXPECT_EQ(error, "escape entry 3 longer than 38 bytes");
}

}  // namespace

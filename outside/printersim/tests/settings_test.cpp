/*
 * Checks the simulated printer's settings as plain values, with no port or device involved. Text
 * keys and values go in through ApplySetting, FormatSettings turns the result into the settings
 * file's text, and ParseSettings reads that text back. The last two tests follow values round that
 * loop, so a setting lost on either leg shows up. The first checks how the settings shape the raw
 * device ID bytes.
 */
#include <gtest/gtest.h>

#include <printersim/settings.h>

namespace {

using printersim::IdAnswer;
using printersim::Settings;

TEST(SimSettings, DeviceIdBytesForEachAnswer) {
  struct Case {
    IdAnswer answer;
    // The lengths are passed explicitly because the leading zero byte would end a C string. The
    // first two bytes count themselves: 6 characters give 8, which Overlong raises by 16 to 0x18
    // and Underlong lowers by 4, while the text stays whole.
    std::string bytes;
  } cases[] = {
      {IdAnswer::Normal, std::string("\x00\x08MFG:X;", 8)},
      {IdAnswer::Empty, std::string("\x00\x02", 2)},
      {IdAnswer::Overlong, std::string("\x00\x18MFG:X;", 8)},
      {IdAnswer::Underlong, std::string("\x00\x04MFG:X;", 8)},
  };
  for (const Case& c : cases) {
    Settings s;
    s.deviceId = "MFG:X;";
    s.idAnswer = c.answer;
    EXPECT_EQ(printersim::DeviceIdBytes(s), c.bytes);
  }
  Settings big;
  big.deviceId = std::string(300, 'a');
  // The length is stored high byte first: 1 * 256 + 46.
  EXPECT_EQ(printersim::DeviceIdBytes(big).substr(0, 2), std::string("\x01\x2E", 2));  // 302
}

TEST(SimSettings, ApplyAcceptsKnownKeysOnly) {
  struct Case {
    const char* key;
    const char* value;
    bool ok;
  } cases[] = {
      {"plugged", "0", true},       {"plugged", "yes", false},   {"idanswer", "overlong", true},
      {"idanswer", "maybe", false}, {"refusemodes", "in,out:2", true}, {"refusemodes", "out:256", false},
      {"refusemodes", "sideways", false}, {"limit", "100", true}, {"limit", "", true},
      {"limit", "-1", false},       {"colour", "red", false},     {"mlcfaults", "stall, refuseopen", true},
      {"mlcfaults", "", true},      {"mlcfaults", "stall,sneeze", false},
  };
  for (const Case& c : cases) {
    // Fresh settings per row keep one row's result from affecting the next.
    Settings s;
    std::string error;
    EXPECT_EQ(printersim::ApplySetting(&s, c.key, c.value, &error), c.ok) << c.key << "=" << c.value;
    // An error text must come with a refusal and stay empty on success.
    EXPECT_EQ(error.empty(), c.ok) << c.key;
  }
}

TEST(SimSettings, FormatParsesBack) {
  Settings s;
  std::string error;
  ASSERT_TRUE(printersim::ApplySetting(&s, "plugged", "0", &error));
  ASSERT_TRUE(printersim::ApplySetting(&s, "deviceid", "MFG:Y;CMD:MLC;", &error));
  ASSERT_TRUE(printersim::ApplySetting(&s, "idanswer", "refuse", &error));
  ASSERT_TRUE(printersim::ApplySetting(&s, "refusemodes", "in, out:8", &error));
  ASSERT_TRUE(printersim::ApplySetting(&s, "limit", "1234", &error));
  const std::string text = printersim::FormatSettings(s);
  Settings back = printersim::ParseSettings(text);
  EXPECT_EQ(printersim::FormatSettings(back), text);
  EXPECT_FALSE(back.plugged);
  EXPECT_EQ(back.limit, 1234u);
  // The flag picks the direction: false is input, where a bare "in" also covers mode 3. Output
  // refuses the named mode 8 and still takes 2.
  EXPECT_TRUE(printersim::RefusesMode(back, false, 3));
  EXPECT_TRUE(printersim::RefusesMode(back, true, 8));
  EXPECT_FALSE(printersim::RefusesMode(back, true, 2));
  // A new printer, from an empty file.
  EXPECT_TRUE(printersim::ParseSettings("").plugged);
}

TEST(SimSettings, MlcFaultsSurviveTheSettingsFile) {
  Settings s;
  std::string error;
  ASSERT_TRUE(printersim::ApplySetting(&s, "mlcfaults", "cutreply,oversized", &error));
  const Settings back = printersim::ParseSettings(printersim::FormatSettings(s));
  EXPECT_TRUE(printersim::HasMlcFault(back, "cutreply"));
  EXPECT_TRUE(printersim::HasMlcFault(back, "oversized"));
  EXPECT_FALSE(printersim::HasMlcFault(back, "stall"));
  EXPECT_EQ(printersim::FormatSettings(Settings{}).find("mlcfaults"), std::string::npos);
}

}  // namespace

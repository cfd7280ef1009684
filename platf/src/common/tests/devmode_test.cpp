// The driver DEVMODE: the default record byte by byte, validity, versions
// and the conversion entry.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <plat/root.h>

#include "ntdevmode.h"

namespace {

// One little-endian number of width bytes at a byte offset in the record. Raw offsets check the
// layout itself, which comparing members could not do.
struct Field {
  size_t offset, width;
  uint32_t value;
};

// The default record as bytes, from a table of fields (everything else 0).
std::vector<uint8_t> Expected(const std::u16string& name, const std::vector<Field>& countryFields) {
  // 1312 bytes are the 220 public ones and the 1092 private ones behind them.
  std::vector<uint8_t> b(1312, 0);
  // Writes the low byte first: 0x4002 at offset 66 gives 02 at 66 and 40 at 67.
  auto put = [&](size_t at, size_t width, uint32_t v) {
    for (size_t i = 0; i < width; ++i) b[at + i] = uint8_t(v >> (8 * i));
  };
  // The public name holds 31 characters, and the zero fill ends it. The next line puts the longer
  // copy at 224, right behind the head signature at 220.
  for (size_t i = 0; i < name.size() && i < 31; ++i) put(2 * i, 2, name[i]);
  for (size_t i = 0; i < name.size() && i < 256; ++i) put(224 + 2 * i, 2, name[i]);
  // The signature stands in the first and last four bytes of the private part, at 220 and at 1312
  // - 4 = 1308. The sizes 220 and 1092 at offsets 68 and 70 are what the validity checks go by.
  const std::vector<Field> common = {
      {64, 2, 0x401}, {66, 2, 0x4002}, {68, 2, 220}, {70, 2, 1092}, {72, 4, 0x1E006E0F}, {76, 2, 1},
      {84, 2, 100},   {86, 2, 1},      {88, 2, 15},  {90, 2, 300},  {92, 2, 2},          {94, 2, 1},
      {96, 2, 300},   {98, 2, 3},      {188, 4, 1},  {192, 4, 3},   {196, 4, 1},         {200, 4, 1},
      {220, 4, 0x44565242}, {740, 2, 1}, {746, 2, 1}, {750, 2, 2},  {752, 4, 2},         {768, 2, 300},
      {770, 2, 300},  {772, 2, 203},   {776, 2, 2400}, {786, 2, 12}, {792, 4, 1},        {1308, 4, 0x44565242},
  };
  for (auto& f : common) put(f.offset, f.width, f.value);
  for (auto& f : countryFields) put(f.offset, f.width, f.value);
  return b;
}

void SetCountry(const char* code) { ASSERT_TRUE(plat::machine::Set("Country", code)); }

TEST(DefaultDevMode, ByteForByteInAMetricAndANonMetricCountry) {
  // 41 characters, more than the public name can hold, so the two stored copies differ in length.
  const std::u16string name = u"An Office Printer With A Rather Long Name";
  struct Case {
    const char* country;
    int metric;
    // Paper length and width are in tenths of a millimetre, the custom size in dots at 300 dpi: 11
    // inches are 2794 and 3300.
    std::vector<Field> fields;
  } cases[] = {
      {"49", 1, {{78, 2, 9}, {80, 2, 2969}, {82, 2, 2099}, {738, 2, 0}, {774, 2, 281}, {778, 2, 3321},
                 {780, 2, 2480}, {782, 2, 3507}, {784, 2, 39}, {788, 2, 2478}, {790, 2, 3507}}},
      {"1", 0, {{78, 2, 1}, {80, 2, 2794}, {82, 2, 2159}, {738, 2, 1}, {774, 2, 265}, {778, 2, 3138},
                {780, 2, 2550}, {782, 2, 3300}, {784, 2, 75}, {788, 2, 2550}, {790, 2, 3300}}},
  };
  for (auto& c : cases) {
    SetCountry(c.country);
    EXPECT_EQ(IsMetricCountry(), c.metric);
    // Filled with 0xCC so that a byte the function leaves unwritten differs from the expected
    // value, zeros included.
    std::vector<uint8_t> got(1312, 0xCC);
    SetDefaultDevMode(reinterpret_cast<NTDEVMODE*>(got.data()), name.c_str(), 1);
    std::vector<uint8_t> want = Expected(name, c.fields);
    // Stops at the first wrong byte, whose offset leads back to the field table.
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "country " << c.country << " byte " << i;
    EXPECT_TRUE(ValidDevMode(reinterpret_cast<NTDEVMODE*>(got.data())));
  }
  SetDefaultDevMode(nullptr, name.c_str(), 0);  // ignored
}

TEST(DefaultDevMode, MetricCountryCodes) {
  struct Case {
    const char* code;
    int metric;
  } cases[] = {{"1", 0}, {"2", 0}, {"49", 1}, {"50", 0}, {"59", 0}, {"60", 1},
               {"499", 1}, {"500", 0}, {"599", 0}, {"600", 1}, {"44", 1}};
  for (auto& c : cases) {
    SetCountry(c.code);
    EXPECT_EQ(IsMetricCountry(), c.metric) << c.code;
  }
}

TEST(DevModeValidity, EachMarkMatters) {
  NTDEVMODE dm;
  SetDefaultDevMode(&dm, u"P", 0);
  ASSERT_TRUE(ValidDevMode(&dm));
  struct Case {
    const char* what;
    // Damages one mark. A lambda without captures converts to this plain function pointer.
    void (*spoil)(NTDEVMODE&);
    // Version and public size count for the public check, private size and signatures for the
    // private one. ValidDevMode needs both, so it fails in each row.
    int pub, priv;
  } cases[] = {
      {"driver version", [](NTDEVMODE& d) { d.dmPublic.dmDriverVersion = 0x4001; }, 0, 1},
      {"public size", [](NTDEVMODE& d) { d.dmPublic.dmSize = 212; }, 0, 1},
      {"private size", [](NTDEVMODE& d) { d.dmPublic.dmDriverExtra = 1000; }, 1, 0},
      {"head signature", [](NTDEVMODE& d) { d.dmHeadSignature ^= 1; }, 1, 0},
      {"tail signature", [](NTDEVMODE& d) { d.dmTailSignature = 0; }, 1, 0},
  };
  for (auto& c : cases) {
    NTDEVMODE bad = dm;
    c.spoil(bad);
    EXPECT_EQ(ValidPublicDevMode(&bad), c.pub) << c.what;
    // A wrong public size leaves this at 1, so the private part is looked for at its fixed place
    // and not at dmSize.
    EXPECT_EQ(ValidPrivateDevMode(&bad), c.priv) << c.what;
    EXPECT_FALSE(ValidDevMode(&bad)) << c.what;
  }
  EXPECT_FALSE(ValidPublicDevMode(nullptr));
  EXPECT_FALSE(ValidPrivateDevMode(nullptr));
}

TEST(DevModeVersion, FromTheSizeElseTheRecord) {
  DEVMODEW dm{};
  // A version that none of the known sizes stands for, so finding it in the result proves that the
  // record's own value was used.
  dm.dmSpecVersion = 0x123;
  struct Case {
    WORD size;
    unsigned short version;
  } cases[] = {{188, 0x320}, {212, 0x400}, {220, 0x401}, {200, 0x123}, {0, 0x123}};
  for (auto& c : cases) {
    dm.dmSize = c.size;
    EXPECT_EQ(DevModeVersion(&dm), c.version) << c.size;
  }
  EXPECT_EQ(DevModeVersion(nullptr), 0);
}

TEST(ConvertDevMode, CopiesThePartsUpToTheSmallerSizes) {
  NTDEVMODE src;
  SetDefaultDevMode(&src, u"Source", 0);
  // Copies lie at offset 86, inside the 188 public bytes of the short target.
  src.dmPublic.dmCopies = 7;
  src.dmColorLevel = 4;
  // An older, shorter target: 188 public bytes and a 20-byte private part.
  std::vector<uint8_t> buf(188 + 20, 0xEE);
  auto* small = reinterpret_cast<DEVMODEW*>(buf.data());
  // The target has to state its sizes beforehand: they limit what is copied and must survive the
  // conversion.
  small->dmSize = 188;
  small->dmDriverExtra = 20;
  small->dmDriverVersion = 0x0100;
  ASSERT_EQ(ConvertDevMode(small, &src.dmPublic), 1);
  // The version follows the target's size, 0x320 for 188 bytes, while the driver version stays the
  // target's own.
  EXPECT_EQ(small->dmSpecVersion, 0x320);
  EXPECT_EQ(small->dmDriverVersion, 0x0100);
  EXPECT_EQ(small->dmSize, 188);
  EXPECT_EQ(small->dmDriverExtra, 20);
  EXPECT_EQ(small->dmCopies, 7);
  // The private part begins behind the public one in each record, so the bytes move from offset
  // 220 to offset 188.
  EXPECT_EQ(std::memcmp(buf.data() + 188, reinterpret_cast<uint8_t*>(&src) + 220, 20), 0);

  // And back into a full record: only what the small one holds comes over.
  NTDEVMODE full;
  SetDefaultDevMode(&full, u"Target", 0);
  // Neither the default 2 nor the source's 4, so an unwanted copy or a reset would both show.
  full.dmColorLevel = 1;
  ASSERT_EQ(ConvertDevMode(&full.dmPublic, small), 1);
  EXPECT_EQ(full.dmPublic.dmCopies, 7);
  EXPECT_EQ(full.dmPublic.dmSize, 220);
  EXPECT_EQ(full.dmPublic.dmSpecVersion, 0x401);
  EXPECT_EQ(full.dmColorLevel, 1);  // beyond the 20 private bytes
  EXPECT_EQ(full.dmHeadSignature, NTDEVMODE_SIGNATURE);
  EXPECT_EQ(ConvertDevMode(nullptr, small), 0);
  EXPECT_EQ(ConvertDevMode(&full.dmPublic, nullptr), 0);
}

TEST(CommonDrvConvertDevmode, ModesSizesAndErrors) {
  const DRIVER_VERSION_INFO ver = {0x4002, 1092, 0x4002, 1092};
  NTDEVMODE in, out;
  SetDefaultDevMode(&in, u"P", 0);
  in.dmPublic.dmCopies = 3;
  SetDefaultDevMode(&out, u"P", 0);
  LONG size = 100;
  // size goes in as the room available and may come back as the room needed: 1312, or 188 + 1092 =
  // 1280 for the 3.51 form. Plain conversion leaves it alone and reports a bad parameter, and mode
  // 8 touches nothing and returns 2.
  struct Case {
    DWORD mode;
    LONG size;
    bool withOut;
    int result;
    LONG sizeAfter;
    DWORD error;
  } cases[] = {
      {CDM_CONVERT, 1312, true, 1, 1312, 0},
      {CDM_CONVERT, 1311, true, 0, 1311, ERROR_INVALID_PARAMETER},
      {CDM_CONVERT, 1312, false, 0, 1312, ERROR_INVALID_PARAMETER},
      {CDM_CONVERT351, 100, true, 0, 1280, ERROR_INSUFFICIENT_BUFFER},
      {CDM_CONVERT351, 1280, false, 0, 1280, ERROR_INSUFFICIENT_BUFFER},
      {CDM_DRIVER_DEFAULT, 1311, true, 0, 1312, ERROR_INSUFFICIENT_BUFFER},
      {CDM_DRIVER_DEFAULT, 2000, true, 2, 1312, 0},
      {8, 5, true, 2, 5, 0},
  };
  for (auto& c : cases) {
    SetDefaultDevMode(&out, u"P", 0);
    size = c.size;
    // Clears what an earlier row left, so an expected error must come from this call.
    SetLastError(0);
    EXPECT_EQ(CommonDrvConvertDevmode(u"P", &in.dmPublic, c.withOut ? &out.dmPublic : nullptr, &size, c.mode, &ver),
              c.result)
        << "mode " << c.mode << " size " << c.size;
    EXPECT_EQ(size, c.sizeAfter) << "mode " << c.mode << " size " << c.size;
    if (c.error) {
      EXPECT_EQ(GetLastError(), c.error) << "mode " << c.mode;
    }
  }
  // Convert: the copies come over. To the 3.51 form: the header is the old one.
  SetDefaultDevMode(&out, u"P", 0);
  // The loop left the size of its last row here, and each call reads it as input.
  size = 1312;
  ASSERT_EQ(CommonDrvConvertDevmode(u"P", &in.dmPublic, &out.dmPublic, &size, CDM_CONVERT, &ver), 1);
  EXPECT_EQ(out.dmPublic.dmCopies, 3);
  std::vector<uint8_t> old(1280, 0);
  size = 1280;
  auto* o = reinterpret_cast<DEVMODEW*>(old.data());
  ASSERT_EQ(CommonDrvConvertDevmode(u"P", &in.dmPublic, o, &size, CDM_CONVERT351, &ver), 1);
  EXPECT_EQ(o->dmSize, 188);
  EXPECT_EQ(o->dmSpecVersion, 0x320);
  EXPECT_EQ(o->dmDriverExtra, 1092);
  EXPECT_EQ(o->dmCopies, 3);
  // In the old form the private part starts at byte 188. It is copied out of the byte buffer
  // before it is compared.
  uint32_t head = 0;
  std::memcpy(&head, old.data() + 188, 4);
  EXPECT_EQ(head, NTDEVMODE_SIGNATURE);
  EXPECT_EQ(CommonDrvConvertDevmode(u"P", &in.dmPublic, &out.dmPublic, nullptr, CDM_CONVERT, &ver), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

}  // namespace

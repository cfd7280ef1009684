/*
 * Checks what a capabilities object reads from a model file and how it refuses a damaged one. Most
 * values are fetched through VPGetCapabilities, where a query number selects the answer and the
 * caller supplies the output; events, escapes and names also have methods of their own. The
 * failure and limit tests split a good file with Records, change or drop a record, join the rest
 * with Image and construct the object again through Open. Output buffers are often filled
 * beforehand, so that a value written can be told from one left alone.
 */
#include <string>

#include <gtest/gtest.h>

#include "caps_fixture.h"

using namespace captest;
using namespace capfmt;

namespace {

std::u16string Wide(const WCHAR* s) { return std::u16string(s); }

TEST_F(ModelCaps, RecordGetters) {
  Version v{};
  EXPECT_EQ(VPGetCapabilities(caps.get(), 0, nullptr, &v), 0);
  EXPECT_EQ(v.version, 0x00010000u);
  WCHAR name[64];
  EXPECT_EQ(VPGetCapabilities(caps.get(), 2, nullptr, name), 0);
  EXPECT_EQ(Wide(name), u"Brevant 1400C");
  WCHAR help[20];
  VPGetCapabilities(caps.get(), 12, nullptr, help);
  EXPECT_EQ(Wide(help), u"brv1400.hlp");
  WCHAR file[260], printer[64], port[128];
  VPGetCapabilities(caps.get(), 14, nullptr, file);
  EXPECT_EQ(Wide(file), u"BRV1400.QZC");
  caps->GetPrinterName(printer);
  caps->GetPortName(port);
  EXPECT_EQ(Wide(printer), u"Brevant 1400C");
  EXPECT_EQ(Wide(port), u"LPT1:");
  ULONG index = 0;
  VPGetCapabilities(caps.get(), 10, nullptr, &index);
  EXPECT_EQ(index, 14u);

  PapersSupported papers;
  VPGetCapabilities(caps.get(), 1, nullptr, &papers);
  EXPECT_EQ(papers.words[0], 0xFFFFC001u);  // bits 31..14 and the custom bit 0
  EXPECT_EQ(papers.words[7], 0xF0000000u);
  // papers was declared without initial values, so these zeros show that the query writes the
  // middle words too and not just those with bits set.
  for (int i = 1; i < 7; ++i) EXPECT_EQ(papers.words[i], 0u);
  VPGetCapabilities(caps.get(), 7, nullptr, &papers);
  EXPECT_EQ(papers.words[0], 0x80000000u);
  EXPECT_EQ(papers.words[7], 0x80000000u);

  EncapsulatorData enc;
  enc.words[6] = 0xABCD;  // reserved: the caller's value stays
  VPGetCapabilities(caps.get(), 5, nullptr, &enc);
  const uint32_t want[10] = {0x08, 0x00, 0x1D, 0x37, 0x41, 0x00, 0xABCD, 1, 1, 14};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(enc.words[i], want[i]) << i;

  BASICINFO basic;
  VPGetCapabilities(caps.get(), 6, nullptr, &basic);
  EXPECT_EQ(basic.duplex, 1);
  EXPECT_EQ(basic.penCheck, 2u);
  EXPECT_STREQ(basic.pens1, "KC");
  DEFAULTS defaults;
  VPGetCapabilities(caps.get(), 8, nullptr, &defaults);
  EXPECT_EQ(defaults.defaults, 22u);
  Res_2d grid;
  VPGetCapabilities(caps.get(), 19, nullptr, &grid);
  EXPECT_EQ(grid.x, 300);
  EXPECT_EQ(grid.y, 300);
  // Starting from 7 shows that the 0 below is written by the query.
  DataCommPathData path{{7, 7}};
  EXPECT_EQ(VPGetCapabilities(caps.get(), 9, nullptr, &path), 0);
  EXPECT_EQ(path.flags[0], 0u);
}

// An unknown number is refused before the output is touched; both ends of the buffer are checked.
TEST_F(ModelCaps, UnknownQueryTouchesNothing) {
  uint8_t out[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(VPGetCapabilities(caps.get(), 20, nullptr, out), -800);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[7], 8);
}

TEST_F(ModelCaps, EventsAndEscapes) {
  EventInfo e;
  EXPECT_EQ(caps->GetEventInfo(6, &e), 0);
  EXPECT_EQ(e.type, 6u);
  EXPECT_EQ(e.persistence, 2u);
  EXPECT_EQ(caps->GetEventInfo(54, &e), 0);
  EXPECT_EQ(e.type, 54u);
  e.priority = 99;
  // An unknown event clears the record instead of leaving the last answer in it: type still held
  // 54 from the call before, and priority was set to 99 by hand.
  EXPECT_EQ(caps->GetEventInfo(55, &e), -803);
  EXPECT_EQ(e.type, 0u);
  EXPECT_EQ(e.priority, 0);

  EscStruct esc;
  EXPECT_EQ(caps->FillEscapeTable(&esc), 0);
  // The table has 4 leading bytes and then entries of 40 bytes, so entry 58 starts at byte 4 + 40
  // * 58 = 2324. In an entry byte 0 is the length and the text starts at byte 2; the escape
  // character and "*t300R" make 7.
  const uint8_t* entry58 = esc.bytes + 4 + 40 * 58;  // resolution 300
  ASSERT_EQ(entry58[0], 7);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry58 + 2), 7), "\x1b*t300R");

  SupportedMedia media{};
  EXPECT_EQ(VPGetCapabilities(caps.get(), 16, nullptr, &media), 0);
  EXPECT_EQ(media.bytes[0], 8);
  EXPECT_EQ(media.bytes[2], 1);
  EXPECT_EQ(media.bytes[16], 8);
}

TEST_F(ModelCaps, PrinterDataQueries) {
  // Query 18 copies no data, hence the null output; it answers through p with the presence and
  // size of the item.
  GPDPARAMS p{1, 0, 0, 0};
  EXPECT_EQ(VPGetCapabilities(caps.get(), 18, &p, nullptr), 0);
  EXPECT_EQ(p.present, 1u);
  EXPECT_EQ(p.size, 3168u);
  uint8_t head[6];
  // Query 17 copies 6 bytes from offset 4 of the item, just what head can hold. That skips the
  // leading bytes and lands on entry 0: length 2, then its text from byte 2.
  p = {1, 4, 6, 0};
  EXPECT_EQ(VPGetCapabilities(caps.get(), 17, &p, head), 0);
  EXPECT_EQ(head[0], 2);  // entry 0: "\eE"
  EXPECT_EQ(head[2], 0x1b);
  // An absent item is no error: the call returns 0 and only present drops from 1 to 0. Callers
  // must test present, because size keeps whatever it held before.
  p = {6, 0, 1234, 1};
  EXPECT_EQ(VPGetCapabilities(caps.get(), 18, &p, nullptr), 0);
  EXPECT_EQ(p.present, 0u);
  EXPECT_EQ(p.size, 1234u);  // left as it was
}

TEST(VPCapabilities, ConstructionFailures) {
  const Bytes model = ModelFile();
  ASSERT_FALSE(model.empty());
  auto recs = Records(model);
  const size_t mainIndex = 0;
  ASSERT_EQ(recs[mainIndex].first, 2u);
  // Works on a copy of the records, so each case differs from the good file in one change only.
  auto withMain = [&](auto change) {
    auto r = recs;
    change(r[mainIndex].second);
    return Image(r);
  };
  // The two name cases fill the whole field with one letter, which leaves no terminating null, and
  // are refused with -805 like a wrong guard or a missing main record. A main record of only 1000
  // bytes at the end of the file gives -4 instead.
  struct Case {
    const char* what;
    Bytes image;
    long error;
  } cases[] = {
      {"guard", withMain([](Bytes& m) { m[kGuard2] ^= 1; }), -805},
      {"zero grid", withMain([](Bytes& m) { m[kGrid + 2] = m[kGrid + 3] = 0; }), -805},
      {"model name", withMain([](Bytes& m) { std::memset(&m[kModelName], 'A', kModelNameSize); }), -805},
      {"help name", withMain([](Bytes& m) { std::memset(&m[kHelpFile], 'h', kHelpFileSize); }), -805},
      {"no main record", Image({recs[1]}), -805},
      // The size field is not consulted; a main record cut by the end of the file is.
      {"main record cut by the file end", Image({recs[1], {2, Bytes(1000, 0)}}), -4},
  };
  for (auto& c : cases) {
    long err = 0;
    auto caps = Open(c.image, &err);
    EXPECT_EQ(err, c.error) << c.what;
  }
  long err = 0;
  // Constructors report through err, and a file that does not exist has its own code, apart from
  // those for damaged contents.
  VPCapabilities missing(u"LPT1:", u"x", u"NOFILE.QZC", &err);
  EXPECT_EQ(err, -11);
  err = 0;
  VPCapabilities unnamed(u"LPT1:", u"x", u"", &err);
  EXPECT_EQ(err, -804);
  // Freeing null is accepted and counts as success.
  EXPECT_EQ(VPCapFreePtr(nullptr), 0);
}

TEST(VPCapabilities, MediaListLimits) {
  auto recs = Records(ModelFile());
  long err = 0;
  // No media record: nothing copied, no error.
  std::vector<std::pair<uint32_t, Bytes>> without;
  for (auto& r : recs)
    if (r.first != 4) without.push_back(r);
  auto caps = Open(Image(without), &err);
  ASSERT_EQ(err, 0);
  SupportedMedia media;
  // The filler must survive the call, since a model without the record returns 0 and leaves the
  // caller's buffer as it was.
  std::memset(media.bytes, 0xEE, sizeof media.bytes);
  EXPECT_EQ(caps->GetSupportedMedia(&media), 0);
  EXPECT_EQ(media.bytes[0], 0xEE);
  // A 200-byte record: the first 130 bytes only.
  Bytes big(200, 0);
  // Each byte holds its own index, so the last one copied, at index 129, must read 129.
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i);
  RecordOf(recs, 4) = big;
  caps = Open(Image(recs), &err);
  ASSERT_EQ(err, 0);
  // The guard lies right behind the 130 bytes of the list and takes the other 70 of the 200-byte
  // record, so an overlong copy would show in guard[0] as 130 instead of 0xEE.
  struct {
    SupportedMedia m;
    uint8_t guard[70];
  } out;
  std::memset(&out, 0xEE, sizeof out);
  EXPECT_EQ(caps->GetSupportedMedia(&out.m), 0);
  EXPECT_EQ(out.m.bytes[129], 129);
  EXPECT_EQ(out.guard[0], 0xEE);
}

TEST(VPCapabilities, InstallNamesTheFileInTheModelSection) {
  std::string error;
  ASSERT_TRUE(capdb::InstallModel(ModelFile(), "BRV1400.QZC", error)) << error;
  CISErr e = CISErrOK;
  // The store is opened under the model name, not a printer name, so every printer of that model
  // finds the same file entry.
  CrossInstanceStore store(&e, u"Brevant 1400C", CISTypeStatmon, u"");
  WCHAR name[64] = {};
  EXPECT_EQ(store.RetrieveStr(u"1QZCFileName", name, 64), CISErrOK);
  EXPECT_EQ(std::u16string(name), u"BRV1400.QZC");
  long err = 0;
  VPCapabilities caps(u"LPT1:", u"Brevant 1400C", name, &err);
  EXPECT_EQ(err, 0);
}

// Constructing the object creates the missing word with value 0. The first check needs a store in
// which no earlier construction has left it.
TEST(VPCapabilities, SubSamplingWordIsCreated) {
  EXPECT_FALSE(StoreHas(u"SubSampling"));
  long err = 0;
  auto caps = Open(ModelFile(), &err);
  ASSERT_EQ(err, 0);
  EXPECT_TRUE(StoreHas(u"SubSampling"));
  EXPECT_EQ(caps->SubSampling(), 0);
}

}  // namespace

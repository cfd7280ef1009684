// The resource compiler's container, byte for byte, and the platform's
// resource calls reading it back from a built resource library.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nt/kernel.h>

#include "../../../platform/kernel/resource_container.h"
#include "rescomp.h"

namespace {

// Runs source text through Parse and Write and checks the resulting bytes, the error messages and
// what the platform's Container view finds in them. Compile is the shared entry; DataOf and Slice
// then pick out one resource or a byte range. Compile gives an empty vector on failure, so tests
// that expect success check a size, an open or the bytes. The ResourceLibrary tests use no
// compiled text of their own: they load rcsample.dll and read it through the Windows resource
// calls.
std::vector<uint8_t> Compile(const std::string& text, std::string* error = nullptr) {
  std::vector<rescomp::Resource> resources;
  std::vector<uint8_t> out;
  std::string e;
  if (!rescomp::Parse(text, RESCOMP_TEST_DIR, &resources, &e) || !rescomp::Write(std::move(resources), &out, &e)) {
    if (error) *error = e;
    return {};
  }
  return out;
}

std::string ReadSample() {
  std::ifstream in(RESCOMP_TEST_DIR "/sample.rc", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Does no bounds check, and iterators past the end are undefined, so callers assert the size
// first.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t at, size_t n) {
  return std::vector<uint8_t>(v.begin() + long(at), v.begin() + long(at + n));
}

TEST(ResourceContainer, SampleBytes) {
  std::vector<uint8_t> c = Compile(ReadSample());
  ASSERT_EQ(c.size(), 248u);
  // Sixteen header bytes and four entries of 20 put the name pool at 96, and its 16 bytes end at
  // 112, where the data begins. Data starts are rounded up to 8: 112 + 42 = 154 becomes 160 and
  // 160 + 60 = 220 becomes 224. The last data ends at 242, which is padded to the 248 (0xF8) in
  // the header.
  const std::vector<uint8_t> head = {
      'B', 'R', 'V', 'R', 'E', 'S', '0', '1', 0xF8, 0, 0, 0, 4, 0, 0, 0,
      // string block 0 (ids 0 to 15): type 6, name 1, at 112, 42 bytes
      6, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 112, 0, 0, 0, 42, 0, 0, 0,
      // string block 1 (ids 16 to 31): at 160, 60 bytes
      6, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 160, 0, 0, 0, 60, 0, 0, 0,
      // type 275, name 1: at 224, 8 bytes
      0x13, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 224, 0, 0, 0, 8, 0, 0, 0,
      // type 300, name "TABLE" at pool offset 96: at 232, 10 bytes
      0x2C, 1, 0, 0, 96, 0, 0, 0x80, 0, 0, 0, 0, 232, 0, 0, 0, 10, 0, 0, 0,
      // the name pool, padded to 8
      5, 0, 'T', 0, 'A', 0, 'B', 0, 'L', 0, 'E', 0, 0, 0, 0, 0};
  EXPECT_EQ(Slice(c, 0, head.size()), head);
  // Slot 0 is an empty string of two bytes, so "Ready" with its length starts at offset 2. The
  // other 14 slots are zero lengths: 2 + 12 + 28 = 42.
  std::vector<uint8_t> block0(42, 0);
  const uint8_t ready[] = {5, 0, 'R', 0, 'e', 0, 'a', 0, 'd', 0, 'y', 0};
  std::copy(std::begin(ready), std::end(ready), block0.begin() + 2);
  EXPECT_EQ(Slice(c, 112, 42), block0);
  // Id 16 is unused and gives the zero length; id 17 follows with 14 characters.
  EXPECT_EQ(Slice(c, 160, 6), (std::vector<uint8_t>{0, 0, 14, 0, 'C', 0}));
  EXPECT_EQ(Slice(c, 166, 6), (std::vector<uint8_t>{'a', 0, 'f', 0, 0xE9, 0}));
  EXPECT_EQ(Slice(c, 224, 8), (std::vector<uint8_t>{0x01, 0x02, 0x0A, 0xFF, 0x34, 0x12, 0xFF, 0xFF}));
  EXPECT_EQ(Slice(c, 232, 10), (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12, 'H', 0, 'i', 0, 0, 0}));
}

TEST(ResourceContainer, SourceErrors) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"STRINGTABLE\n 1 \"a\"\n", "line 3: missing END"},
      {"STRINGTABLE\n 1 \"a\"\n 1 \"b\"\nEND\n", "line 3: string id used twice"},
      {"RESOURCE 10 1\n BYTES 1\nEND\n", "line 2: BYTES takes two-digit hexadecimal bytes"},
      {"RESOURCE 10 1\n WORDS 65536\nEND\n", "line 2: WORDS value out of range"},
      {"RESOURCE 10 1\n TEXT \"a\nEND\n", "line 2: unterminated string"},
      {"RESOURCE 10 1\n FILE \"missing.bin\"\nEND\n", "line 2: cannot read " RESCOMP_TEST_DIR "/missing.bin"},
      {"RESOURCE STRING 1\nEND\n", "line 1: string tables are written as STRINGTABLE"},
      {"RESOURCE BLOB 1\nEND\n", "line 1: bad resource type"},
      {"RESOURCE 10 70000\nEND\n", "line 1: bad resource name"},
      {"RESOURCE 10 1\nEND\nRESOURCE RCDATA 1\nEND\n", "two resources of the same type and name"},
      {"BEGIN\n", "line 1: expected STRINGTABLE, RESOURCE, DIALOG, BITMAP or ICON"},
  };
  // Messages are compared whole, line number included. The case of two equal resources has no line
  // number because its message comes from Write, which sees the finished list, while Parse
  // prefixes its own messages.
  for (const Case& c : cases) {
    std::string error;
    EXPECT_TRUE(Compile(c.text, &error).empty()) << c.text;
    EXPECT_EQ(error, c.message) << c.text;
  }
}

TEST(ResourceContainer, FileAndNamedType) {
  std::vector<uint8_t> c = Compile("RESOURCE \"blob\" \"x\"\n FILE \"sample.rc\"\nEND\n");
  ASSERT_FALSE(c.empty());
  plat::resource::Container view;
  ASSERT_TRUE(view.Open(c.data(), c.size()));
  // The source spells the names in lower case and the compiler stores "BLOB" and "X", so finding
  // "x" shows that the lookup ignores case.
  int64_t i = view.Find({false, 0, u"BLOB"}, {false, 0, u"x"}, 0, false);
  ASSERT_EQ(i, 0);
  // The sample source serves here as a file of known length, embedded unchanged.
  EXPECT_EQ(view.At(0).size, ReadSample().size());
}

// A container that is not sound counts as none: every offset is checked.
TEST(ResourceContainer, DamagedContainersAreRefused) {
  const std::vector<uint8_t> good = Compile(ReadSample());
  ASSERT_EQ(good.size(), 248u);
  // A case overwrites the byte at offset "at" with value and hands Open the first size bytes. An
  // entry keeps its type at +0, name at +4, data offset at +12 and data size at +16. For the last
  // entry, size 0x11 ends at 232 + 17 = 249, and offset 0xF0 ends at 240 + 10 = 250, both past
  // 248. The truncated case writes the 'B' that is already there, so the length alone differs.
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
    size_t size;
  } cases[] = {
      {"magic", 0, 'X', 248},
      {"file size beyond the bytes", 8, 0xF9, 248},
      {"file size below the header", 8, 0x0F, 248},
      {"directory beyond the file", 12, 0x0D, 248},
      {"entry data beyond the file", 16 + 3 * 20 + 16, 0x11, 248},
      {"entry offset beyond the file", 16 + 3 * 20 + 12, 0xF0, 248},
      {"name offset beyond the file", 16 + 3 * 20 + 4, 0xF7, 248},
      {"numeric key above 65535", 16 + 2 * 20 + 2, 0x01, 248},
      {"truncated", 0, 'B', 200},
  };
  plat::resource::Container view;
  // The view is open on the sound container before the first case, so the zero count after it
  // shows that a refused Open keeps no entries of the former one.
  EXPECT_TRUE(view.Open(good.data(), good.size()));
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    bad[c.at] = c.value;
    EXPECT_FALSE(view.Open(bad.data(), c.size)) << c.what;
    EXPECT_EQ(view.count(), 0u) << c.what;
  }
}

// The data of the resource of that type and name in a compiled container.
std::vector<uint8_t> DataOf(const std::vector<uint8_t>& c, uint16_t type, uint16_t name) {
  // An unreadable container or an absent resource gives an empty vector, so the caller's
  // comparison fails instead of the helper crashing. The bytes are copied out, which lets callers
  // pass a temporary container.
  plat::resource::Container view;
  if (!view.Open(c.data(), c.size())) return {};
  int64_t i = view.Find({true, type, {}}, {true, name, {}}, 0, false);
  if (i < 0) return {};
  plat::resource::Entry e = view.At(uint32_t(i));
  return std::vector<uint8_t>(e.data, e.data + e.size);
}

TEST(DialogTemplates, HeaderFontAndItemBytes) {
  std::vector<uint8_t> c = Compile(
      "DIALOG 102\n"
      "  SIZE 0 0 200 80\n"
      "  STYLE POPUP CAPTION\n"
      "  CAPTION \"Hi\"\n"
      "  FONT 8 \"Sans\"\n"
      "  PUSHBUTTON 1 \"OK\" 10 20 50 14\n"
      "END\n");
  // The style is 0x80C00040: popup 0x80000000, caption 0x00C00000 and 0x40 because of the FONT
  // line. The header takes 18 bytes, menu and class 4, the caption 6 and the font 12, so the item
  // starts at 40 without padding.
  const std::vector<uint8_t> expected = {
      0x40, 0x00, 0xC0, 0x80, 0, 0, 0, 0,  // popup, caption, the font flag; no extended style
      1, 0, 0, 0, 0, 0, 200, 0, 80, 0,     // one item; x, y, width, height
      0, 0, 0, 0,                          // no menu, the dialog class
      'H', 0, 'i', 0, 0, 0,                // caption
      8, 0, 'S', 0, 'a', 0, 'n', 0, 's', 0, 0, 0,  // points and face; item at 40
      0x00, 0x00, 0x01, 0x50, 0, 0, 0, 0,  // child, visible, tab stop, push button
      10, 0, 20, 0, 50, 0, 14, 0, 1, 0,    // position, size, id
      0xFF, 0xFF, 0x80, 0,                 // the button class by atom
      'O', 0, 'K', 0, 0, 0, 0, 0};         // text, no creation data
  EXPECT_EQ(DataOf(c, 5, 102), expected);
}

// Items start on 4-byte boundaries; classes by name or atom, pictures name
// their resource by ordinal, and style words of a class replace its type.
TEST(DialogTemplates, ItemKindsAndAlignment) {
  std::vector<uint8_t> c = Compile(
      "DIALOG \"picker\"\n"
      "  SIZE 1 2 3 4\n"
      "  STYLE 0x10\n"
      "  LTEXT -1 \"A\" 0 0 5 5\n"
      "  PICTURE 577 340 0 0 5 5\n"
      "  RADIOBUTTON 254 \"r\" 0 0 5 5 GROUP OWNERDRAW\n"
      "  CONTROL 313 \"UpDown\" \"\" 0 0 5 5 0x26 NOTVISIBLE\n"
      "END\n");
  plat::resource::Container view;
  ASSERT_TRUE(view.Open(c.data(), c.size()));
  // The name was written as "picker" and is stored in upper case.
  int64_t i = view.Find({true, 5, {}}, {false, 0, u"PICKER"}, 0, false);
  ASSERT_GE(i, 0);
  plat::resource::Entry e = view.At(uint32_t(i));
  std::vector<uint8_t> t(e.data, e.data + e.size);
  // Header: 18 bytes, menu, class, empty caption: 24, no font.
  ASSERT_GE(t.size(), 24u);
  // Style 0x10, no extended style and a count of four items. The font flag is absent because the
  // source has no FONT line.
  EXPECT_EQ(Slice(t, 0, 10), (std::vector<uint8_t>{0x10, 0, 0, 0, 0, 0, 0, 0, 4, 0}));
  // LTEXT at 24: id 0xFFFF, static atom, "A".
  EXPECT_EQ(Slice(t, 24, 4), (std::vector<uint8_t>{0, 0, 0, 0x50}));
  // The id lies 16 bytes into an item, hence 40. After it come 4 bytes of class, 4 of text and 2
  // for no creation data, which end at 52, already a multiple of 4.
  EXPECT_EQ(Slice(t, 40, 12), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0, 'A', 0, 0, 0, 0, 0}));
  // PICTURE at 52: a bitmap static whose text is resource 340.
  EXPECT_EQ(Slice(t, 52, 4), (std::vector<uint8_t>{0x0E, 0, 0, 0x50}));
  // The id 577 is 0x0241. In place of text stand the 0xFFFF marker and 340, which is 0x0154.
  EXPECT_EQ(Slice(t, 68, 12), (std::vector<uint8_t>{0x41, 0x02, 0xFF, 0xFF, 0x82, 0, 0xFF, 0xFF, 0x54, 0x01, 0, 0}));
  // RADIOBUTTON at 80: group, owner-drawn instead of the auto radio type.
  EXPECT_EQ(Slice(t, 80, 4), (std::vector<uint8_t>{0x0B, 0, 0x02, 0x50}));
  // CONTROL at 108: class by name, not visible.
  EXPECT_EQ(Slice(t, 108, 4), (std::vector<uint8_t>{0x26, 0, 0, 0x40}));
  // The id 313 is 0x0139, followed directly by the class name where the other items have 0xFFFF
  // and an atom.
  EXPECT_EQ(Slice(t, 124, 4), (std::vector<uint8_t>{0x39, 0x01, 'U', 0}));
  // From 124 on: the id, "UpDown" with its terminator in 14 bytes, an empty text and no creation
  // data, 144 in all. The end of the last item is not padded.
  EXPECT_EQ(t.size(), 124u + 2 + 14 + 2 + 2);
}

TEST(DialogTemplates, SourceErrors) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"DIALOG 1\nEND\n", "line 2: dialog without SIZE"},
      {"DIALOG 1\n SIZE 0 0 10\nEND\n", "line 2: SIZE takes x, y, width and height"},
      {"DIALOG 1\n SIZE 0 0 10 10\n\n BUTTONS 1 \"a\" 0 0 1 1\nEND\n", "line 4: unknown dialog statement BUTTONS"},
      {"DIALOG 1\n SIZE 0 0 10 10\n PUSHBUTTON 1 \"a\" 0 0 1\nEND\n",
       "line 3: PUSHBUTTON takes id, text, x, y, width and height"},
      {"DIALOG 1\n SIZE 0 0 10 10\n PUSHBUTTON 70000 \"a\" 0 0 1 1\nEND\n", "line 3: bad control id"},
      {"DIALOG 1\n SIZE 0 0 10 10\n PUSHBUTTON 1 \"a\" 0 0 40000 1\nEND\n", "line 3: bad control position or size"},
      {"DIALOG 1\n SIZE 0 0 10 10\n CHECKBOX 1 \"a\" 0 0 1 1 SHINY\nEND\n", "line 3: unknown style SHINY"},
      {"DIALOG 1\n SIZE 0 0 10 10\n FONT \"Sans\"\nEND\n", "line 3: FONT takes a point size and a face name"},
      {"DIALOG 1\n SIZE 0 0 10 10\n", "line 3: missing END"},
      {"BITMAP 1 \"missing.png\"\n", "line 1: cannot read PNG " RESCOMP_TEST_DIR "/missing.png"},
      {"BITMAP 1 \"sample.rc\"\n", "line 1: cannot read PNG " RESCOMP_TEST_DIR "/sample.rc"},
      {"BITMAP 1 \"tiny.png\" \"tiny.png\"\n", "line 1: BITMAP takes one PNG file"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_TRUE(Compile(c.text, &error).empty()) << c.text;
    // Compares just the start of the message, because the PNG errors go on with libpng's own
    // wording.
    EXPECT_EQ(error.substr(0, std::string(c.message).size()), c.message) << c.text;
  }
}

// tiny.png is 3 by 2: red, green, transparent blue; (10,20,30), (40,50,60)
// at half alpha, white.
TEST(Pictures, BitmapFromPng) {
  // The pixel data is two rows of 12 bytes after the 40-byte header.
  std::vector<uint8_t> b = DataOf(Compile("BITMAP 5 \"tiny.png\"\n"), 2, 5);
  ASSERT_EQ(b.size(), 40u + 24u);
  // Header size 40, width 3, height 2, one plane and 24 bits.
  EXPECT_EQ(Slice(b, 0, 16), (std::vector<uint8_t>{40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0}));
  EXPECT_EQ(Slice(b, 20, 4), (std::vector<uint8_t>{24, 0, 0, 0}));
  // Bottom row first, blue-green-red, each row padded to 12 bytes.
  EXPECT_EQ(Slice(b, 40, 24), (std::vector<uint8_t>{30, 20, 10, 60, 50, 40, 255, 255, 255, 0, 0, 0,  //
                                                    0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0}));
}

TEST(Pictures, IconGroupAndImage) {
  // An explicit icon image 1 makes the compiled image take id 2.
  std::vector<uint8_t> c = Compile("RESOURCE ICON 1\n BYTES 00\nEND\nICON \"IDQZICON\" \"tiny.png\"\n");
  plat::resource::Container view;
  ASSERT_TRUE(view.Open(c.data(), c.size()));
  // The source spells the name in upper case, so this lookup in lower case must ignore case as
  // well.
  int64_t g = view.Find({true, 14, {}}, {false, 0, u"idqzicon"}, 0, false);
  ASSERT_GE(g, 0);
  plat::resource::Entry group = view.At(uint32_t(g));
  // One member of 3 by 2 pixels, one plane and 32 bits, with 72 bytes under id 2. The 72 are the
  // header's 40 and two rows of 12 colour and 4 mask bytes.
  EXPECT_EQ(std::vector<uint8_t>(group.data, group.data + group.size),
            (std::vector<uint8_t>{0, 0, 1, 0, 1, 0, 3, 2, 0, 0, 1, 0, 32, 0, 72, 0, 0, 0, 2, 0}));
  std::vector<uint8_t> image = DataOf(c, 3, 2);
  ASSERT_EQ(image.size(), 72u);
  // Twice the height: colour rows, then the mask.
  EXPECT_EQ(Slice(image, 8, 8), (std::vector<uint8_t>{4, 0, 0, 0, 1, 0, 32, 0}));
  EXPECT_EQ(Slice(image, 40, 24), (std::vector<uint8_t>{30, 20, 10, 255, 60, 50, 40, 128, 255, 255, 255, 255,  //
                                                        0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 0}));
  // The bottom row comes first and has no bit set, since half alpha (128) is not 0. In the top row
  // the third pixel is fully transparent, which is bit 0x20.
  EXPECT_EQ(Slice(image, 64, 8), (std::vector<uint8_t>{0, 0, 0, 0, 0x20, 0, 0, 0}));
}

// Loads the library anew for each test. A fatal failure in SetUp skips the test body but not
// TearDown, which is why TearDown checks the handle for null.
class ResourceLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryW(u"rcsample.dll");
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  HMODULE module_ = nullptr;
};

TEST_F(ResourceLibrary, BinaryResourcesByIdAndName) {
  HRSRC r = FindResourceW(module_, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(275));
  ASSERT_NE(r, nullptr);
  // The upper half of a resource handle equals the module's handle, which leaves the lower 16 bits
  // to tell resources apart.
  EXPECT_EQ(HandleToUlong(r) & 0xFFFF0000u, HandleToUlong(module_));
  EXPECT_EQ(SizeofResource(module_, r), 8u);
  HGLOBAL loaded = LoadResource(module_, r);
  ASSERT_NE(loaded, nullptr);
  auto* p = static_cast<const uint8_t*>(LockResource(loaded));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 8), (std::vector<uint8_t>{1, 2, 0x0A, 0xFF, 0x34, 0x12, 0xFF, 0xFF}));
  // FALSE is the success result of FreeResource.
  EXPECT_EQ(FreeResource(loaded), FALSE);

  HRSRC named = FindResourceW(module_, u"table", MAKEINTRESOURCEW(300));
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(SizeofResource(module_, named), 10u);
  // Wide and narrow lookups in different letter case must arrive at the same handle.
  EXPECT_EQ(FindResourceA(module_, "TaBlE", MAKEINTRESOURCEA(300)), named);
  // The Ex call takes the type before the name, the reverse of FindResourceW.
  EXPECT_EQ(FindResourceExW(module_, MAKEINTRESOURCEW(300), u"TABLE", MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)),
            named);
  // Only the neutral language is compiled.
  EXPECT_EQ(FindResourceExW(module_, MAKEINTRESOURCEW(300), u"TABLE", 0x0409), nullptr);
  // Type and name exist here, so the language is what is reported as not found. The error is read
  // straight after the failed call, before another call can replace it.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_LANG_NOT_FOUND));

  EXPECT_EQ(FindResourceW(module_, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(275)), nullptr);
  // Type 275 exists, so the error names the resource name and not the type.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
  // A handle of another module, or of no entry, names nothing.
  EXPECT_EQ(SizeofResource(module_, HandleFrom32<HRSRC>(HandleToUlong(module_) + 0x40)), 0u);
  EXPECT_EQ(LockResource(UlongToHandle(HandleToUlong(module_) + 0x40)), nullptr);
}

TEST_F(ResourceLibrary, StringTable) {
  WCHAR buffer[64];
  // The result counts characters without the terminator.
  EXPECT_EQ(LoadStringW(module_, 1, buffer, 64), 5);
  EXPECT_EQ(std::u16string(buffer), u"Ready");
  EXPECT_EQ(LoadStringW(module_, 17, buffer, 64), 14);
  EXPECT_EQ(std::u16string(buffer), u"Caf\u00e9 \"quoted\"\n");
  // Cut to the buffer, always with a terminator.
  EXPECT_EQ(LoadStringW(module_, 1, buffer, 3), 2);
  EXPECT_EQ(std::u16string(buffer), u"Re");
  // Id 2 is an empty slot in a block that exists, while id 40 belongs to block 40 / 16 = 2, which
  // the sample lacks. Both give 0, and the buffer is still terminated for the empty slot.
  EXPECT_EQ(LoadStringW(module_, 2, buffer, 64), 0);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(LoadStringW(module_, 40, buffer, 64), 0);
  EXPECT_EQ(LoadStringW(module_, 1, nullptr, 64), 0);
  char narrow[64];
  // The accented letter becomes the single byte 0xE9, so the narrow count is the same 14 as the
  // wide one.
  EXPECT_EQ(LoadStringA(module_, 17, narrow, 64), 14);
  EXPECT_EQ(std::string(narrow), "Caf\xe9 \"quoted\"\n");
}

TEST_F(ResourceLibrary, ModuleWithoutResources) {
  HMODULE platform = GetModuleHandleW(u"kernel32");
  EXPECT_EQ(FindResourceW(platform, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(275)), nullptr);
  // A module with no resources at all reports this error, distinct from the name and language
  // errors above, and its strings load as length 0.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_DATA_NOT_FOUND));
  WCHAR buffer[8];
  EXPECT_EQ(LoadStringW(platform, 1, buffer, 8), 0);
}

}  // namespace

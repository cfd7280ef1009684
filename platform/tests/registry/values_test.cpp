// Keys and values: types and sizes, names, enumeration, deletion, paths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <nt/registry.h>

namespace {

// A key of HKLM made fresh for the test, closed at the end.
class Key {
 public:
  // Opens the key if it already exists, else creates it; how is not looked at. The check is an
  // EXPECT because a gtest ASSERT cannot be used in a constructor, so after a failure the test
  // still runs on.
  explicit Key(const char16_t* path, HKEY root = HKEY_LOCAL_MACHINE) {
    DWORD how = 0;
    EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h_, &how), ERROR_SUCCESS);
  }
  ~Key() { RegCloseKey(h_); }
  // Lets a Key be passed straight to the Reg calls. Ownership stays here: a test must not close
  // the handle it gets this way, as the destructor does that.
  operator HKEY() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

// Copies n bytes, not characters. A wide literal counts two bytes a character plus its terminator,
// so u"%TEMP%" is (6 + 1) * 2 = 14.
std::vector<uint8_t> Bytes(const void* p, size_t n) {
  auto* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}

TEST(RegistryValues, TypesAndTrueSizesByteForByte) {
  Key k(u"SOFTWARE\\Values");
  // Six bytes with the terminator. The second case below stores just the first 4, to show that no
  // terminator is added to a string stored without one.
  const char16_t sz[] = u"ab";
  const char16_t multi[] = u"a\0bc\0";  // with the literal's own NUL: a, bc, end
  const DWORD dword = 0x12345678;
  // The zero in the middle catches a store that treats binary data as text and cuts it there.
  const uint8_t five[] = {1, 2, 3, 0, 5};
  struct Case {
    const char16_t* name;
    DWORD type;
    std::vector<uint8_t> data;
  } cases[] = {
      {u"sz", REG_SZ, Bytes(sz, sizeof sz)},
      {u"sz without terminator", REG_SZ, Bytes(sz, 4)},
      {u"expand", REG_EXPAND_SZ, Bytes(u"%TEMP%", 14)},
      {u"multi", REG_MULTI_SZ, Bytes(multi, sizeof multi)},
      {u"dword", REG_DWORD, Bytes(&dword, 4)},
      {u"binary", REG_BINARY, Bytes(five, 5)},
      {u"empty binary", REG_BINARY, {}},
      {u"", REG_SZ, Bytes(u"default", 16)},
  };
  // Every value is stored before the first is read back, so a write that disturbed an earlier
  // value shows in the next loop.
  for (auto& c : cases)
    ASSERT_EQ(RegSetValueExW(k, c.name, 0, c.type, c.data.data(), DWORD(c.data.size())), ERROR_SUCCESS);
  for (auto& c : cases) {
    // Narrows the name one unit at a time, which works because the names in the table are plain
    // ASCII.
    SCOPED_TRACE(std::string(c.name, c.name + std::u16string_view(c.name).size()));
    DWORD type = 0, size = 0;
    // Size only.
    ASSERT_EQ(RegQueryValueExW(k, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, c.data.size());
    // Exactly the bytes stored, nothing added.
    uint8_t buf[64];
    // The fill makes an overrun visible: buf[size] must still be 0xEE. The longest case has 16
    // bytes, so that index stays inside the 64, and for the empty value it is buf[0].
    std::memset(buf, 0xEE, sizeof buf);
    size = sizeof buf;
    ASSERT_EQ(RegQueryValueExW(k, c.name, nullptr, &type, buf, &size), ERROR_SUCCESS);
    EXPECT_EQ(Bytes(buf, size), c.data);
    EXPECT_EQ(buf[size], 0xEE);
    // A short buffer: the type and the true size.
    if (!c.data.empty()) {
      // Cleared so that the check below proves the failing call itself wrote the type.
      type = 0;
      // One byte too few: "sz" goes in with 5 and comes back with 6. The empty value is left out,
      // since 0 - 1 would wrap to a huge size.
      size = DWORD(c.data.size() - 1);
      EXPECT_EQ(RegQueryValueExW(k, c.name, nullptr, &type, buf, &size), ERROR_MORE_DATA);
      EXPECT_EQ(type, c.type);
      EXPECT_EQ(size, c.data.size());
    }
  }
  // The default value under a null name too.
  DWORD size = 0;
  // Null and u"" name the same value, so this finds the 16 bytes of u"default": 8 characters with
  // the terminator.
  EXPECT_EQ(RegQueryValueExW(k, nullptr, nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(RegQueryValueExW(k, u"missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // A data buffer without a size pointer is refused. The address of size serves here just as some
  // non-null buffer.
  EXPECT_EQ(RegQueryValueExW(k, u"sz", nullptr, nullptr, reinterpret_cast<BYTE*>(&size), nullptr),
            ERROR_INVALID_PARAMETER);
  // A value is replaced whole, type included.
  ASSERT_EQ(RegSetValueExW(k, u"DWORD", 0, REG_BINARY, five, 2), ERROR_SUCCESS);
  DWORD type = 0;
  size = 0;
  // Written as "DWORD" and read as "dword": the name matches without regard to case, so the old
  // four-byte REG_DWORD is now a two-byte REG_BINARY.
  EXPECT_EQ(RegQueryValueExW(k, u"dword", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_BINARY));
  EXPECT_EQ(size, 2u);
}

TEST(RegistryValues, NarrowQueriesGiveStringsInTheAnsiCodePage) {
  Key k(u"SOFTWARE\\Narrow");
  // Three characters and a terminator, 8 bytes as stored. In Windows-1252 each becomes one byte,
  // C4 80 21 00, so the narrow query answers 4.
  const char16_t text[] = u"\u00c4\u20ac!";
  // Five units with the literal's own terminator: x, NUL, U+00E9, NUL, NUL. The narrow form is
  // five bytes and keeps both closing NULs.
  const char16_t multi[] = u"x\0\u00e9\0";
  const DWORD one = 1;
  ASSERT_EQ(RegSetValueExW(k, u"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(k, u"Multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), sizeof multi),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(k, u"One", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
  BYTE buf[16];
  DWORD type, size = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(k, "text", nullptr, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  // The explicit length 4 brings the terminator into the comparison; without it the expected
  // string would end before the NUL.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size), std::string("\xC4\x80!\0", 4));
  // Too short for the text. The size reported back is that of the converted string, 4, not the 8
  // bytes in the store, so a caller can allocate from it.
  size = 2;
  EXPECT_EQ(RegQueryValueExA(k, "Text", nullptr, &type, buf, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(k, "Multi", nullptr, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size), std::string("x\0\xE9\0\0", 5));
  // Numbers pass through the narrow query unconverted: same four bytes, same type. The size is set
  // again because each query overwrites it.
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(k, "One", nullptr, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(type, DWORD(REG_DWORD));
  HKEY again;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\NARROW", 0, KEY_READ, &again), ERROR_SUCCESS);
  RegCloseKey(again);
}

TEST(RegistryKeys, NamesAreCaseInsensitiveAndKeepTheirCase) {
  Key k(u"SOFTWARE\\Brevant\\Mixed Case");
  DWORD how = 0;
  HKEY again;
  // k is still open, so this second spelling must lead to the same key instead of making a
  // sibling. The disposition tells which happened.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"software\\BREVANT\\mixed case", 0, nullptr, 0, KEY_READ, nullptr,
                            &again, &how),
            ERROR_SUCCESS);
  EXPECT_EQ(how, DWORD(REG_OPENED_EXISTING_KEY));
  const DWORD v = 7;
  // Punctuation such as =, ; and brackets is an ordinary part of a value name. The value is
  // written through k and read through again, so both handles must reach one key.
  ASSERT_EQ(RegSetValueExW(k, u"Value=Name;[1]", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
  DWORD got = 0, size = 4;
  EXPECT_EQ(RegQueryValueExW(again, u"VALUE=name;[1]", nullptr, nullptr, reinterpret_cast<BYTE*>(&got), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(got, 7u);
  HKEY brevant;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\brevant", 0, KEY_READ, &brevant), ERROR_SUCCESS);
  WCHAR name[32];
  // The length counts the terminator on the way in and leaves it out on the way back: 32 goes in,
  // 10 comes out for "Mixed Case".
  DWORD len = 32;
  EXPECT_EQ(RegEnumKeyExW(brevant, 0, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Mixed Case");
  EXPECT_EQ(len, 10u);
  // The previous call left 10 here, too little for the 14 characters of the value name and its
  // terminator.
  len = 32;
  EXPECT_EQ(RegEnumValueW(again, 0, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Value=Name;[1]");
  RegCloseKey(brevant);
  RegCloseKey(again);
}

TEST(RegistryKeys, EnumerationOrderSizesAndInfo) {
  Key k(u"SOFTWARE\\Enum");
  // Made out of order on purpose, so that the sorted listing below cannot be the order of creation
  // by chance.
  for (const char16_t* n : {u"charlie", u"Alpha", u"bravo"}) {
    HKEY sub;
    ASSERT_EQ(RegCreateKeyExW(k, n, 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), ERROR_SUCCESS);
    RegCloseKey(sub);
  }
  const uint8_t data[] = {1, 2, 3, 4, 5, 6};
  // "zeta" goes in before "a": listing values by name would swap them and fail the checks below.
  ASSERT_EQ(RegSetValueExW(k, u"zeta", 0, REG_BINARY, data, 6), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(k, u"a", 0, REG_BINARY, data, 2), ERROR_SUCCESS);

  // Subkeys in name order, values in the order they were made.
  const char16_t* keys[] = {u"Alpha", u"bravo", u"charlie"};
  for (DWORD i = 0; i < 3; ++i) {
    WCHAR name[16];
    DWORD len = 16;
    ASSERT_EQ(RegEnumKeyExW(k, i, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), keys[i]);
  }
  WCHAR name[16];
  DWORD len = 16;
  EXPECT_EQ(RegEnumKeyExW(k, 3, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  len = 7;  // "charlie" needs 8 with its terminator
  EXPECT_EQ(RegEnumKeyExW(k, 2, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  len = 8;
  EXPECT_EQ(RegEnumKeyExW(k, 2, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(len, 7u);

  // Four bytes of room for a six-byte value. The call reports ERROR_MORE_DATA, yet still gives the
  // name and the true data size.
  DWORD type = 0, dataSize = 4;
  BYTE buf[8];
  len = 16;
  EXPECT_EQ(RegEnumValueW(k, 0, name, &len, nullptr, &type, buf, &dataSize), ERROR_MORE_DATA);
  EXPECT_EQ(std::u16string(name), u"zeta");
  EXPECT_EQ(dataSize, 6u);
  // Both sizes were overwritten by the last call and have to be set before the next.
  len = 16;
  dataSize = 8;
  EXPECT_EQ(RegEnumValueW(k, 1, name, &len, nullptr, &type, buf, &dataSize), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"a");
  EXPECT_EQ(dataSize, 2u);
  len = 16;
  EXPECT_EQ(RegEnumValueW(k, 2, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  // The maxima come from different entries and leave out terminators: 7 from "charlie", 4 from
  // "zeta", and 6 from the data of "zeta".
  DWORD subKeys, maxSub, values, maxName, maxData, sd;
  ASSERT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values, &maxName, &maxData, &sd,
                             nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 3u);
  EXPECT_EQ(maxSub, 7u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(maxName, 4u);
  EXPECT_EQ(maxData, 6u);
  EXPECT_GT(sd, 20u);
}

TEST(RegistryKeys, CreateDispositionsAndDeletionRules) {
  DWORD how = 0;
  HKEY a;
  // One call makes the whole path, Del and Child included; the disposition speaks of the last key,
  // Leaf.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Del\\Child\\Leaf", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &a, &how),
            ERROR_SUCCESS);
  EXPECT_EQ(how, DWORD(REG_CREATED_NEW_KEY));
  HKEY b;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Del\\Child\\Leaf", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &b, &how),
            ERROR_SUCCESS);
  EXPECT_EQ(how, DWORD(REG_OPENED_EXISTING_KEY));
  // Two opens of one key give two handles, and each needs its own close.
  EXPECT_NE(a, b);

  // A key with subkeys stays.
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Del\\Child"), ERROR_ACCESS_DENIED);
  // Proves that the refused deletion left the subtree in place.
  HKEY check;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Del\\Child\\Leaf", 0, KEY_READ, &check), ERROR_SUCCESS);
  RegCloseKey(check);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Del\\Nothing"), ERROR_FILE_NOT_FOUND);
  // The leaf goes; open handles on it see it gone.
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"software\\del\\child\\LEAF"), ERROR_SUCCESS);
  DWORD size = 0;
  // The default value was not set, so a live key would answer ERROR_FILE_NOT_FOUND;
  // ERROR_KEY_DELETED shows that the key itself is checked first.
  EXPECT_EQ(RegQueryValueExW(a, nullptr, nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  const DWORD v = 1;
  EXPECT_EQ(RegSetValueExW(b, u"x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_KEY_DELETED);
  // A key made again under the same name is another key.
  Key again(u"SOFTWARE\\Del\\Child\\Leaf");
  // The old handle stays bound to the deleted key and does not find the new one by its path.
  EXPECT_EQ(RegQueryValueExW(a, nullptr, nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  // A handle to a deleted key must still be closed, and closing works once: the second close of a
  // is refused.
  EXPECT_EQ(RegCloseKey(a), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(b), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(a), ERROR_INVALID_HANDLE);

  // Values.
  ASSERT_EQ(RegSetValueExW(again, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(again, u"V"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(again, u"v"), ERROR_FILE_NOT_FOUND);
  // Null means the default value, which was not set on this key.
  EXPECT_EQ(RegDeleteValueW(again, nullptr), ERROR_FILE_NOT_FOUND);
  // A hive's root never goes.
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""), ERROR_INVALID_PARAMETER);
}

TEST(RegistryKeys, PathRulesAndBadHandles) {
  HKEY k;
  struct Case {
    const char16_t* path;
    LONG create;
  } cases[] = {
      {u"\\SOFTWARE\\Lead", ERROR_BAD_PATHNAME},
      {u"SOFTWARE\\\\Double", ERROR_BAD_PATHNAME},
      {u"SOFTWARE\\Trail\\", ERROR_SUCCESS},
      {u"SOFTWARE\\Any chars: ,;=[]%*?\"<>|", ERROR_SUCCESS},
  };
  for (auto& c : cases) {
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, c.path, 0, nullptr, 0, KEY_READ, nullptr, &k, nullptr), c.create);
    // k holds a handle just after a successful create, so the refused paths have nothing to close.
    if (c.create == ERROR_SUCCESS) RegCloseKey(k);
  }
  // The key made as "Trail\" opens without the backslash, so one trailing separator is dropped and
  // not kept in the name.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Trail", 0, KEY_READ, &k), ERROR_SUCCESS);
  RegCloseKey(k);
  // The limit on a key name, from both sides: 256 characters are refused, and after pop_back 255
  // are accepted.
  std::u16string longName(256, u'n');
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, longName.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &k, nullptr),
            ERROR_INVALID_PARAMETER);
  longName.pop_back();
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, longName.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(k);

  EXPECT_EQ(RegOpenKeyExW(HandleFrom32<HKEY>(0x1234), u"x", 0, KEY_READ, &k), ERROR_INVALID_HANDLE);
  // Having the high bit set, as the roots do, does not make a value a root.
  EXPECT_EQ(RegOpenKeyExW(HandleFrom32<HKEY>(0x80000004u), u"x", 0, KEY_READ, &k), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"x", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
  // Closing a root succeeds and has no effect on it: the open through it below still works.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  // Handles are 32-bit values; the roots sign-extended.
  EXPECT_EQ(reinterpret_cast<intptr_t>(HKEY_LOCAL_MACHINE), intptr_t(int32_t(0x80000002u)));
  // A null path gives a new handle to the root itself, which is closed like others.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_READ, &k), ERROR_SUCCESS);
  // The round trip through 32 bits must give back the same handle, or one kept in a 32-bit field
  // would be lost.
  EXPECT_EQ(HandleFrom32<HKEY>(HandleToUlong(k)), k);
  RegCloseKey(k);
}

TEST(RegistryKeys, ShortFormsAndTheDefaultValue) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Printers", &k), ERROR_SUCCESS);
  // Makes the subkey and sets its default value in one call. The length 0 is not used: all of
  // "hello" is stored, (5 + 1) * 2 = 12 bytes.
  ASSERT_EQ(RegSetValueW(k, u"Sub", REG_SZ, u"hello", 0), ERROR_SUCCESS);
  HKEY sub;
  ASSERT_EQ(RegOpenKeyW(k, u"SUB", &sub), ERROR_SUCCESS);
  BYTE buf[32];
  DWORD type, size = sizeof buf;
  ASSERT_EQ(RegQueryValueExW(sub, u"", nullptr, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_SZ));
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buf)), u"hello");
  // This short form takes text alone, so a type other than REG_SZ is refused.
  EXPECT_EQ(RegSetValueW(k, u"Sub", REG_DWORD, u"x", 0), ERROR_INVALID_PARAMETER);
  RegCloseKey(sub);
  RegCloseKey(k);
}

}  // namespace

/*
 * Checks reading and writing of INI files through CCfgFile: long values, numbered lists, whole
 * sections, and writes made before the file's name can be expanded. A reading test writes the
 * file, stores the symbol that names it and opens it by the unexpanded name. Expansion goes
 * through the one shared symbol table, so whether a symbol is stored before or after a write
 * decides where that write goes.
 */
#include <gtest/gtest.h>

#include "cfgfile.h"
#include "engine_fixture.h"
#include "symbol.h"

namespace {

class SetupCfgFile : public EngineTest {};

TEST_F(SetupCfgFile, LongValueIsReadWhole) {
  const std::string value(600, 'v');
  WriteFile(u"C:\\setup\\a.ini", "[S]\nlong=" + value + "\nexact=" + std::string(254, 'e') + "\n");
  ASSERT_TRUE(StoreSymbol(u"INIFILE", u"C:\\setup\\a.ini", u"string", false));
  CCfgFile* f = OpenCfgFile(u"$(INIFILE)");
  WString out;
  EXPECT_EQ(f->ReadKey(u"S", u"long", out, u"d"), 600u);
  EXPECT_EQ(Narrow(out), value);
  // Section and key names match whatever their case. The result is the number of characters, so a
  // value cut short would show in it.
  EXPECT_EQ(f->ReadKey(u"s", u"EXACT", out, u"d"), 254u);
  // A missing key gives the default, and its length: 4 for dflt.
  EXPECT_EQ(f->ReadKey(u"S", u"missing", out, u"dflt"), 4u);
  EXPECT_EQ(out, u"dflt");
  CExpandableString keep(u"kept");
  // ReadKeyInto takes no default: for a missing key it returns 0 and leaves the target as it was.
  EXPECT_EQ(f->ReadKeyInto(u"S", u"missing", keep), 0u);
  EXPECT_EQ(keep.Raw(), u"kept");
}

TEST_F(SetupCfgFile, IndexAndSectionsFollowTheNumberedListRules) {
  WriteFile(u"C:\\setup\\a.ini",
            "[List]\n0=a\n1=b\n[Neg]\nIndex=-1\n[Values]\nk1=one\nk2=two\nempty=\nk3=three\n");
  ASSERT_TRUE(StoreSymbol(u"INIFILE", u"C:\\setup\\a.ini", u"string", false));
  CCfgFile* f = OpenCfgFile(u"$(INIFILE)");
  EXPECT_EQ(f->GetIndex(u"List"), -1);
  EXPECT_EQ(f->GetIndex(u"Neg"), -1);
  // The next number comes from the Index key, not from the entries present. List has no Index,
  // which counts as -1, so the first append gives 0 although 0=a is already there.
  EXPECT_EQ(f->AppendIndex(u"List"), 0);
  EXPECT_EQ(f->AppendIndex(u"List"), 1);
  EXPECT_EQ(f->GetIndex(u"List"), 1);
  EXPECT_TRUE(f->SectionExists(u"list"));
  EXPECT_FALSE(f->SectionExists(u"Nothing"));

  // A key with an empty value ends the copy.
  CMultiString values;
  EXPECT_EQ(f->ReadSection(u"Values", values), 15u);  // two strings with their zeros, and the closing one
  EXPECT_EQ(values.Strings(), (std::vector<WString>{u"k1=one", u"k2=two"}));
  CMultiString none;
  // A missing section gives 2, not 0, so a caller cannot take a result above zero as proof that
  // the section exists.
  EXPECT_EQ(f->ReadSection(u"Nothing", none), 2u);
}

TEST_F(SetupCfgFile, KeyListLongerThanTheFirstBufferIsReadWhole) {
  std::string text = "[Many]\n";
  for (int i = 0; i < 60; ++i) text += "key" + std::to_string(i) + "=v\n";  // about 360 characters of names
  WriteFile(u"C:\\setup\\a.ini", text);
  ASSERT_TRUE(StoreSymbol(u"INIFILE", u"C:\\setup\\a.ini", u"string", false));
  CMultiString values;
  OpenCfgFile(u"$(INIFILE)")->ReadSection(u"Many", values);
  ASSERT_EQ(values.Count(), 60u);
  EXPECT_EQ(values.Strings().back(), u"key59=v");
}

TEST_F(SetupCfgFile, WritesWaitUntilTheNameExpands) {
  CCfgFile* un = OpenCfgFile(u"$(UNINSTALLFILE)");
  ASSERT_NE(un, nullptr);
  // Before the symbol exists, the same unexpanded name already leads to the same object.
  EXPECT_EQ(OpenCfgFile(u"$(UNINSTALLFILE)"), un);
  CMultiString entries;
  entries.Add(u"k=v");
  // Skipped, and reported as success.
  EXPECT_TRUE(un->WriteKey(u"S", u"early", u"1"));
  EXPECT_TRUE(un->WriteSection(u"Alert", entries));

  ASSERT_TRUE(StoreSymbol(u"UNINSTALLFILE", u"C:\\setup\\$(INSTALLKEY).ini", u"string", false));
  EXPECT_TRUE(un->WriteKey(u"S", u"stillEarly", u"1"));  // $(INSTALLKEY) is not there yet
  // The whole-section write only asks whether the symbol exists.
  EXPECT_TRUE(un->WriteSection(u"Alert", entries));
  // The file is really created with $(INSTALLKEY) in its name.
  EXPECT_EQ(ReadFile(u"C:\\setup\\$(INSTALLKEY).ini"), "[Alert]\nk=v\n");

  ASSERT_TRUE(StoreSymbol(u"INSTALLKEY", u"Mon Jan 01 10-00-00 2027", u"string", false));
  EXPECT_TRUE(un->WriteKey(u"S", u"late", u"2"));
  // The early keys are missing here: a skipped write is dropped, not kept for later.
  EXPECT_EQ(ReadFile(u"C:\\setup\\Mon Jan 01 10-00-00 2027.ini"), "[S]\nlate=2\n");
  // Another name opened later that expands to the same file is the same object.
  EXPECT_EQ(OpenCfgFile(u"C:\\setup\\$(INSTALLKEY).ini"), un);
}

TEST_F(SetupCfgFile, WriteWithoutSymbolTableFails) {
  CCfgFile* f = OpenCfgFile(u"C:\\setup\\plain.ini");
  // A missing table differs from a missing symbol: both writes now fail instead of being skipped
  // as successes, even for a name without symbols.
  DeleteSymbolTable();
  CMultiString entries;
  entries.Add(u"k=v");
  EXPECT_FALSE(f->WriteKey(u"S", u"k", u"v"));
  EXPECT_FALSE(f->WriteSection(u"S", entries));
}

}  // namespace

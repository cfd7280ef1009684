/*
 * Checks the symbol table and what is built on it: storing and parsing symbols, expanding $(NAME)
 * references, typed reads, uninstall lines, the table trace and path names. Each test fills the
 * table through StoreSymbol, ParseSymbolLine or a section of a script file, then reads it back by
 * lookup or expansion. Failures are checked through the fixture's error list, and log text through
 * the file that the LOG symbol names, which has to be closed before it is read. Many expectations
 * depend on the order of definitions, because the first one stays unless overwrite is asked for.
 */
#include <gtest/gtest.h>

#include "cfgfile.h"
#include "engine_fixture.h"
#include "errors.h"
#include "expandable.h"
#include "log.h"
#include "multistring.h"
#include "pathname.h"
#include "symbol.h"

namespace {

class SetupSymbols : public EngineTest {};

// ExpandText changes its argument in place, so the helper works on a copy and hands that back.
WString Expanded(WView text) {
  WString t(text);
  ExpandText(t);
  return t;
}

TEST_F(SetupSymbols, ExpansionNestsAndLeavesUnknownReferences) {
  // B refers to A, so $(B) gives "xy". The row $(a)$(b) gives "x" and "xy" joined, which also
  // shows that names are found whatever their case.
  ASSERT_TRUE(StoreSymbol(u"A", u"x", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"B", u"$(A)y", u"string", false));
  // Serves the nested row: in $($(AB)B) the inner $(AB) becomes A, which leaves $(AB), and that
  // becomes A again.
  ASSERT_TRUE(StoreSymbol(u"AB", u"A", u"string", false));
  struct Row {
    const char16_t* text;
    const char16_t* expanded;
  } rows[] = {
      {u"$(B)$(C)", u"xy$(C)"},
      {u"abc$(X", u"abc$(X"},
      {u"$( A)", u"$( A)"},  // names are not trimmed
      {u"$(a)$(b)", u"xxy"},
      {u"$($(AB)B)", u"A"},  // the inner reference forms an outer one, expanded next
      {u"", u""},
      {u"no references", u"no references"},
  };
  for (auto& r : rows) EXPECT_EQ(Expanded(r.text), WString(r.expanded)) << Narrow(r.text);
}

TEST_F(SetupSymbols, AValueWithAnUnresolvedReferenceIsExpandedAgainAtEachUse) {
  // DIR is not defined yet, so the first expansion below can only get as far as $(DIR)\file.
  ASSERT_TRUE(StoreSymbol(u"PATH", u"$(DIR)\\file", u"string", false));
  CExpandableString s(u"$(PATH)");
  EXPECT_EQ(s.Get(true), u"$(DIR)\\file");
  ASSERT_TRUE(StoreSymbol(u"DIR", u"C:\\x", u"string", false));
  EXPECT_EQ(s.Get(true), u"C:\\x\\file");
  // A complete expansion is kept.
  ASSERT_TRUE(StoreSymbol(u"DIR", u"D:\\y", u"string", true));
  EXPECT_EQ(s.Get(true), u"C:\\x\\file");
  // The unexpanded text is still there after an expansion has been kept.
  EXPECT_EQ(s.Get(false), u"$(PATH)");
}

TEST_F(SetupSymbols, SelfReferenceStopsAtTheBoundWithOneLogLine) {
  // The log file is named by this symbol; without it there would be no file to compare below.
  ASSERT_TRUE(StoreSymbol(u"LOG", u"C:\\setup\\install.log", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"SELF", u"x$(SELF)", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"PING", u"$(PONG)", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"PONG", u"$(PING)", u"string", false));
  WString self = Expanded(u"$(SELF)");
  EXPECT_NE(self.find(u"$(SELF)"), WString::npos);
  EXPECT_EQ(self.rfind(u"xx", 0), 0u);
  // Each level puts one more x in front of the reference: 32 levels give 32 letters and the 7 of
  // $(SELF), 39 in all, within the limit plus 8.
  EXPECT_LE(self.size(), size_t(kExpansionDepthLimit) + 8);
  // PING and PONG replace each other without growing, so only the bound ends the loop. The text
  // around the reference has to survive it.
  WString loop = Expanded(u"a$(PING)b");
  EXPECT_EQ(loop.front(), u'a');
  EXPECT_EQ(loop.back(), u'b');
  CloseLog();
  const std::string log = ReadFile(u"C:\\setup\\install.log");
  // There is one line for each text given to ExpandText, not one for each level, and it quotes the
  // text as it was before expansion.
  EXPECT_EQ(log,
            "Expansion stopped after 32 levels: $(SELF)\r\n"
            "Expansion stopped after 32 levels: a$(PING)b\r\n");
}

TEST_F(SetupSymbols, FirstDefinitionWinsAndAnotherTypeIsReported) {
  WriteFile(u"C:\\setup\\a.ini", "[Group]\n0=!P!1!number\n1=!p!2!number\n2=!P!x!string\n3=!Q!q\n");
  CCfgFile* f = OpenCfgFile(u"C:\\setup\\a.ini");
  std::vector<CSymbol*> list;
  EXPECT_FALSE(LoadSymbolSection(u"Group", *f, list));
  // One entry for each line that succeeded, even though both lines name the same symbol.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], list[1]);  // the second line found the first's symbol
  uint32_t p = 0;
  EXPECT_TRUE(GetNumberSymbol(u"P", p, u"number"));
  EXPECT_EQ(p, 1u);
  EXPECT_EQ(Value(u"Q"), u"<none>");  // the failing line ended the section
  EXPECT_EQ(Errors(), (std::vector<std::string>{"The symbol P is defined again, as string."}));
  // With overwrite the same type takes the value; case never matters.
  EXPECT_TRUE(StoreSymbol(u"p", u"7", u"NUMBER", true));
  EXPECT_EQ(Value(u"P"), u"7");
}

TEST_F(SetupSymbols, BatchAndBATCHAreOneSymbol) {
  ASSERT_TRUE(StoreSymbol(u"BATCH", u"TRUE", u"bool", true));
  bool batch = false;
  EXPECT_TRUE(GetBoolSymbol(u"Batch", batch));
  EXPECT_TRUE(batch);
  // "f" reads as false, and the type name "Bool" matches the stored "bool" without regard to case.
  ASSERT_TRUE(StoreSymbol(u"batch", u"f", u"Bool", true));
  EXPECT_TRUE(GetBoolSymbol(u"BATCH", batch));
  EXPECT_FALSE(batch);
  // Asked as another type, the lookup fails without a message.
  WString text = u"Batch";
  EXPECT_FALSE(GetSymbolValue(text, u"string", true));
  EXPECT_EQ(ErrorCount(), 0u);
}

// A line starts with its own separator, followed by name, value, type and, for a resource only, a
// library. Missing parts give an empty value and the type string. Name and type are trimmed but
// the value is not: "#  Spaced#v v #hex  " keeps "v v " with its last blank. A library on a string
// line is refused, and so is "*current value*" for a name that does not exist yet.
TEST_F(SetupSymbols, SymbolLinesOfEveryForm) {
  struct Row {
    const char16_t* line;
    bool ok;
    const char16_t* name;
    const char16_t* value;
    const char16_t* type;
  } rows[] = {
      {u"!Empty", true, u"Empty", u"", u"string"},
      {u"#  Spaced#v v #hex  ", true, u"Spaced", u"v v ", u"hex"},
      {u"|M|;a;b|multistring", true, u"M", u";a;b", u"multistring"},
      {u"!R!1001!resource!uires", true, u"R", u"1001", u"resource"},
      {u"!L!1!string!lib", false, nullptr, nullptr, nullptr},
      {u"!F!1!string!lib!more", false, nullptr, nullptr, nullptr},
      {u"!New!*current value*", false, nullptr, nullptr, nullptr},
  };
  for (auto& r : rows) {
    EXPECT_EQ(ParseSymbolLine(r.line), r.ok) << Narrow(r.line);
    // The failing rows carry null for the name and the rest, so they must not reach the lookup.
    if (!r.ok) continue;
    CSymbol* s = nullptr;
    ASSERT_TRUE(LookupSymbol(r.name, &s)) << Narrow(r.line);
    // Compared raw, so that no expansion hides what the parser stored.
    EXPECT_EQ(s->Value().Raw(), WString(r.value));
    EXPECT_EQ(SymbolType(s), WString(r.type));
  }
  EXPECT_EQ(ErrorCount(), 3u);
  EXPECT_EQ(Errors()[2], "The symbol line or name New is not valid.");
  // An existing name keeps its value for "*current value*", with no type check.
  EXPECT_TRUE(ParseSymbolLine(u"!Spaced!*Current Value*!bool"));
  EXPECT_EQ(Value(u"Spaced"), u"v v ");
  EXPECT_EQ(ErrorCount(), 3u);
}

TEST_F(SetupSymbols, TypedAccessors) {
  // The reference is resolved when the number is read, not when it is stored: D comes later and is
  // a string, yet "4" and "2" make 42.
  ASSERT_TRUE(StoreSymbol(u"N", u"4$(D)", u"number", false));
  ASSERT_TRUE(StoreSymbol(u"D", u"2", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"H", u"0x1F", u"hex", false));
  ASSERT_TRUE(StoreSymbol(u"M", u";a;;b", u"multistring", false));
  uint32_t v = 0;
  EXPECT_TRUE(GetNumberSymbol(u"N", v, u"number"));
  EXPECT_EQ(v, 42u);
  EXPECT_TRUE(GetNumberSymbol(u"H", v, u"hex"));
  EXPECT_EQ(v, 31u);
  // A number type that differs from the stored one fails silently; the "bool" below is not a
  // number type at all, and only that is reported.
  EXPECT_FALSE(GetNumberSymbol(u"H", v, u"number"));
  EXPECT_EQ(ErrorCount(), 0u);
  EXPECT_FALSE(GetNumberSymbol(u"H", v, u"bool"));
  EXPECT_EQ(Errors().back(), "The symbol H is requested as the number type bool, which is no number type.");
  CMultiString list;
  EXPECT_TRUE(GetMultiStringSymbol(u"M", list));
  // The first character is the separator, so ";a;;b" holds a, an empty item and b. The empty item
  // is reported and dropped, and the call still succeeds.
  EXPECT_EQ(list.Strings(), (std::vector<WString>{u"a", u"b"}));
  EXPECT_EQ(Errors().back(), "An empty text cannot be added to a list.");
  // An empty value is one empty item: reported, and nothing added.
  ASSERT_TRUE(StoreSymbol(u"E", u"", u"multistring", false));
  CMultiString none;
  EXPECT_TRUE(GetMultiStringSymbol(u"E", none));
  EXPECT_EQ(none.Count(), 0u);
  // One report for the type bool, one for the empty item in M and one for E.
  EXPECT_EQ(ErrorCount(), 3u);
  WString raw;
  // The type "any" matches a symbol of whatever type, and the value comes back without expansion.
  EXPECT_TRUE(GetRawSymbolValue(u"N", u"any", raw));
  EXPECT_EQ(raw, u"4$(D)");
}

// The library name of a resource symbol is expanded at use, so MSGLIB may be defined after the
// line that refers to it. Once the text is loaded the symbol turns into a plain string.
TEST_F(SetupSymbols, ResourceSymbolLoadsOnceAndAMissingLibraryKeepsIt) {
  ASSERT_TRUE(ParseSymbolLine(u"!Title!107!resource!$(MSGLIB)"));
  ASSERT_TRUE(ParseSymbolLine(u"!Gone!1!resource!nolib"));
  ASSERT_TRUE(StoreSymbol(u"MSGLIB", u"setupmsg", u"string", false));
  EXPECT_EQ(Expanded(u"[$(Title)]"), u"[A step of the installation has no section in the install script.]");
  CSymbol* title = nullptr;
  ASSERT_TRUE(LookupSymbol(u"Title", &title));
  EXPECT_EQ(SymbolType(title), u"string");

  EXPECT_EQ(Expanded(u"$(Gone)"), u"$(Gone)");
  EXPECT_EQ(Expanded(u"$(Gone)"), u"$(Gone)");
  CSymbol* gone = nullptr;
  ASSERT_TRUE(LookupSymbol(u"Gone", &gone));
  EXPECT_EQ(SymbolType(gone), u"resource");
  // Two expansions give two reports: after a failed load the symbol stays a resource, and each use
  // tries the library again.
  EXPECT_EQ(Errors(), (std::vector<std::string>(2, "The library nolib could not be loaded.")));
}

TEST_F(SetupSymbols, UninstallLineUsesTheFirstFreeSeparator) {
  ASSERT_TRUE(StoreSymbol(u"V", u"v", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"Bang", u"a!b$(V)", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"Plain", u"x", u"number", false));
  ASSERT_TRUE(ParseSymbolLine(u"!Res!12!resource!$(V)lib"));
  ASSERT_TRUE(StoreSymbol(u"UNINSTALLFILE", u"C:\\setup\\u.ini", u"string", false));
  CCfgFile* un = OpenCfgFile(u"$(UNINSTALLFILE)");
  // The parent's name becomes the section that the lines are written to.
  CInstallAction parent(u"Group", u"Symbols", false);
  for (const char16_t* n : {u"Bang", u"Plain", u"Res"}) {
    CSymbol* s = nullptr;
    ASSERT_TRUE(LookupSymbol(n, &s));
    EXPECT_TRUE(s->WriteUninstall(*un, &parent));
  }
  EXPECT_EQ(ReadFile(u"C:\\setup\\u.ini"),
            "[Group]\nIndex=2\n0=\"Bang\"a!bv\"string\n1=!Plain!x!number\n2=!Res!12!resource!vlib\n");
}

// The order ignores case, since beta comes before CErrorObjectResourceDLL. The symbols not stored
// here come from the fixture, so a symbol added there has to be added to this list too.
TEST_F(SetupSymbols, TableTraceListsEverySymbolOnceInNameOrder) {
  ASSERT_TRUE(StoreSymbol(u"LOG", u"C:\\setup\\t.log", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"beta", u"$(LOG)", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"Alpha", u"1", u"number", false));
  CTraceVisitor trace(kVisitBetween);
  EXPECT_EQ(WalkSymbolTable(trace), 1);
  CloseLog();
  // Raw values; no expansion while tracing.
  EXPECT_EQ(ReadFile(u"C:\\setup\\t.log"),
            "Symbol Alpha = 1 number\r\n"
            "Symbol beta = $(LOG) string\r\n"
            "Symbol CErrorObjectResourceDLL = setupmsg string\r\n"
            "Symbol EXEPATH = C:\\setup\\ string\r\n"
            "Symbol LOG = C:\\setup\\t.log string\r\n"
            "Symbol OWNNAME = setupeng string\r\n");
}

// The parts are taken from the expanded path, while GetPath(false) gives the text as written. SYS
// ends in a backslash because the file name is joined to it directly.
TEST_F(SetupSymbols, PathNameParts) {
  ASSERT_TRUE(StoreSymbol(u"SYS", u"C:\\WINNT\\system32\\", u"string", false));
  CPathName p(u"$(SYS)kernel32.dll");
  EXPECT_EQ(p.GetPath(false), u"$(SYS)kernel32.dll");
  EXPECT_EQ(p.GetDrive(), u"C:");
  EXPECT_EQ(p.GetDirectory(), u"\\WINNT\\system32\\");
  EXPECT_EQ(p.GetFileName(), u"kernel32.dll");
  EXPECT_EQ(p.GetDriveAndDirectory(), u"C:\\WINNT\\system32\\");
  // Only the file name is replaced; drive and directory stay.
  p.SetFileName(u"user32.dll");
  EXPECT_EQ(p.GetPath(true), u"C:\\WINNT\\system32\\user32.dll");
  CPathName bare(u"file.txt");
  EXPECT_EQ(bare.GetDrive(), u"");
  EXPECT_EQ(bare.GetDirectory(), u"");
  EXPECT_EQ(bare.GetFileName(), u"file.txt");
}

// Without a table even a text that has no references expands to nothing, so callers cannot count
// on getting the raw text back.
TEST_F(SetupSymbols, NoTableMeansNoStoreAndEmptyExpansions) {
  DeleteSymbolTable();
  EXPECT_FALSE(StoreSymbol(u"A", u"x", u"string", false));
  CExpandableString s(u"text");
  EXPECT_EQ(s.Get(true), u"");
  WriteFile(u"C:\\setup\\a.ini", "[G]\n0=!A!x\n");
  std::vector<CSymbol*> list;
  // The report itself finds no table either, so no error object is kept.
  EXPECT_FALSE(LoadSymbolSection(u"G", *OpenCfgFile(u"C:\\setup\\a.ini"), list));
  EXPECT_TRUE(list.empty());
}

}  // namespace

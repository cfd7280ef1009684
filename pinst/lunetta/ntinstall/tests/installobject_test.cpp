/*
 * Exercises the tree of install objects from script text to result: reading sections into features
 * and conditions, running them through a visitor, and writing the uninstall script. RunStep
 * carries a step along that whole path and then frees the tree, collecting statuses in between
 * from the registry of live objects. Other tests stop after the read, or call Do on a single
 * condition, to check parsing and comparison apart from a run. The symbol table, the registry and
 * the switch between install and uninstall runs are shared state, so the order of set-up, run,
 * lookup and freeing matters.
 */
#include <gtest/gtest.h>

#include "cfgfile.h"
#include "conditional.h"
#include "engine_fixture.h"
#include "errors.h"
#include "feature.h"
#include "log.h"
#include "objecttypes.h"
#include "symbol.h"

namespace {

// INIFILE locates the script that Script opens, LOG the file that Log reads back, and OS gives the
// conditions a known value to compare.
class SetupObjects : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(StoreSymbol(u"INIFILE", u"C:\\setup\\install.ini", u"string", false));
    ASSERT_TRUE(StoreSymbol(u"LOG", u"C:\\setup\\install.log", u"string", false));
    ASSERT_TRUE(StoreSymbol(u"OS", u"WinNT4.0", u"string", false));
  }
  void TearDown() override {
    // One test switches to an uninstall run. The switch outlasts that test, so it is set back
    // here, which happens even when the test stopped at a failed ASSERT.
    SetInstallRun(true);
    EngineTest::TearDown();
  }

  // The path comes from the symbol, so a test writes install.ini at that place before it calls
  // this.
  CCfgFile& Script() { return *OpenCfgFile(u"$(INIFILE)"); }

  // Reads and runs one step as the run does; the statuses of the named
  // objects are collected before the tree is freed.
  int RunStep(WView step, CCfgFile* uninstall, std::vector<std::pair<WString, int32_t>>* statuses = nullptr) {
    // Made with new because the delete visitor below frees the root along with its children. Tests
    // that keep a product on the stack free the children alone.
    CFeature* product = new CFeature(step, u"Product", false);
    int r = product->ReadFromCfg(Script());
    // A failed read skips the run but not the clean-up below, since part of the tree may exist by
    // then.
    if (r) {
      CInstallObjectDoVisitor run(uninstall);
      r = product->Accept(run);
    }
    // The registry finds live objects only, so the lookup has to come before the tree is freed.
    // The numbers passed in are overwritten.
    if (statuses)
      for (auto& [section, status] : *statuses) status = StatusOf(section);
    CDeleteVisitor freeAll(kVisitLeave);
    product->Accept(freeAll);
    return r;
  }

  // The status of the first registered object of that section, any type.
  static int32_t StatusOf(const WString& section) {
    // The type is part of the lookup, so the three types are tried in turn; a section that has
    // objects of two of them reports the one that comes first here.
    for (const char16_t* type : {u"Feature", u"ConditionalAction", u"Product"})
      if (CInstallObject* o = FindInstallObject(section, type)) return o->Status();
    return -9;
  }

  std::string Log() {
    // The log is closed first so that what was written to it is in the file when it is read.
    CloseLog();
    return ReadFile(u"C:\\setup\\install.log");
  }
};

// The failing first child of an optional feature: the feature's other
// children do not run, the failure stops at the feature, and the step goes on.
constexpr char kClimbScript[] = R"([Step]
0=F,optional
1=After
2=Skip
3=Later,uninstall
[F]
Type=Feature
Symbols=FSyms
0=False
1=NotReached
[FSyms]
Type=Symbols
0=!FS!fs
[False]
Type=ConditionalAction
evaluate=1==0
[NotReached]
Type=ConditionalAction
evaluate=a==A
UninstallOperator=!=
[After]
Type=ConditionalAction
evaluate=$(OS)==WinNT4.0
UninstallOperator===
[Skip]
Type=ConditionalAction
Uninstallable=Not
evaluate=1==1
UninstallOperator===
[Later]
Type=ConditionalAction
evaluate=1==0
)";

// UninstallOperator=== is the key, an equals sign and the operator ==. In F, False fails at 1==0,
// so NotReached is not run; F is optional and ends as succeeded, and After goes on to compare
// $(OS) with WinNT4.0.
TEST_F(SetupObjects, FailureClimbsToTheOptionalFeatureInAnInstallRun) {
  WriteFile(u"C:\\setup\\install.ini", kClimbScript);
  // F is recorded with its symbols but without children, as one failed and the other did not run.
  // FS comes out with the type string, which the script left off.
  CCfgFile* un = OpenCfgFile(u"C:\\setup\\u.ini");
  std::vector<std::pair<WString, int32_t>> statuses = {
      {u"F", 0}, {u"False", 0}, {u"NotReached", 0}, {u"After", 0}, {u"Skip", 0}, {u"Later", 0}};
  EXPECT_EQ(RunStep(u"Step", un, &statuses), 1);
  // NotReached was read and is registered, so it has a status to look up although its turn did not
  // come.
  EXPECT_EQ(statuses, (std::vector<std::pair<WString, int32_t>>{{u"F", kStatusSucceeded},
                                                                {u"False", kStatusFailed},
                                                                {u"NotReached", kStatusNotRun},
                                                                {u"After", kStatusSucceeded},
                                                                {u"Skip", kStatusSucceeded},
                                                                {u"Later", kStatusSucceeded}}));
  // Records as the children finished, then reversed; Skip keeps out; Later
  // was not run but writes its comparison with the install operator.
  EXPECT_EQ(ReadFile(u"C:\\setup\\u.ini"),
            "[F]\nType=Feature\nSymbols=FSyms\n\n"
            "[Step]\nIndex=2\n0=Later,optional\n1=After,optional\n2=F,optional\nType=Product\n\n"
            "[FSyms]\nIndex=0\n0=!FS!fs!string\nType=Symbols\n\n"
            "[After]\nevaluate=$(OS)==WinNT4.0\nType=ConditionalAction\n\n"
            "[Later]\nevaluate=1==0\nType=ConditionalAction\n");
  const std::string log = Log();
  EXPECT_NE(log.find("\r\nEnd Feature F successful\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\r\nEnd ConditionalAction False failed\r\n"), std::string::npos);
  // A child whose turn does not come leaves no line in the log.
  EXPECT_EQ(log.find("NotReached"), std::string::npos);
  EXPECT_NE(log.find("ConditionalAction Later required (uninstall only) uninstall: Follows Parent\r\n"), std::string::npos);
}

// Same script, different outcome for F: in an uninstall run it keeps the status failed, where an
// install run ends it as succeeded. In both the step goes on to After and returns 1, because F is
// optional.
TEST_F(SetupObjects, FailureClimbsToTheOptionalFeatureInAnUninstallRun) {
  WriteFile(u"C:\\setup\\install.ini", kClimbScript);
  // Must be set before the step runs, since it decides which status F ends with.
  SetInstallRun(false);
  std::vector<std::pair<WString, int32_t>> statuses = {{u"F", 0}, {u"After", 0}};
  EXPECT_EQ(RunStep(u"Step", nullptr, &statuses), 1);
  EXPECT_EQ(statuses[0].second, kStatusFailed);
  EXPECT_EQ(statuses[1].second, kStatusSucceeded);
  const std::string log = Log();
  EXPECT_NE(log.find("\r\nEnd Feature F failed but optional\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Begin... Feature F optional\r\n"), std::string::npos);
}

// Strings compare without regard to case, so x!=X is false. F has no optional mark, and the
// failure passes from False through F to the step, which leaves the uninstall script empty.
TEST_F(SetupObjects, NonOptionalFailureFailsTheStepAndWritesNothing) {
  WriteFile(u"C:\\setup\\install.ini", "[Step]\n0=F\n[F]\nType=Feature\n0=False\n[False]\nType=ConditionalAction\n"
                                       "evaluate=x!=X\nUninstallOperator===\n");
  CCfgFile* un = OpenCfgFile(u"C:\\setup\\u.ini");
  EXPECT_EQ(RunStep(u"Step", un), 0);
  EXPECT_EQ(ReadFile(u"C:\\setup\\u.ini"), "");
}

// The empty value of key 1 ends the list, so B is not read. From "Fonts,optional,uninstall" just
// the last mark is taken off, which leaves a section named "Fonts,optional" that is not itself
// optional. The mark in "NoType,Optional" counts in spite of its capital.
TEST_F(SetupObjects, ChildListsEndAtAGapAndMarksStripAtTheLastComma) {
  WriteFile(u"C:\\setup\\install.ini",
            "[Step]\n0=A\n1=\n2=B\n"
            "[A]\nType=Feature\n0=Fonts,optional,uninstall\n1=NoType,Optional\n"
            "[Fonts,optional]\nType=Feature\n"
            "[B]\nType=Feature\n");
  CFeature product(u"Step", u"Product", false);
  ASSERT_TRUE(product.ReadFromCfg(Script()));
  ASSERT_EQ(product.Children().size(), 1u);
  auto* a = dynamic_cast<CFeature*>(product.Children()[0]);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->Children().size(), 1u);  // the optional child without Type is skipped
  auto* fonts = dynamic_cast<CInstallObject*>(a->Children()[0]);
  EXPECT_EQ(fonts->Section(), u"Fonts,optional");
  EXPECT_TRUE(fonts->IsUninstallOnly());
  EXPECT_FALSE(fonts->IsOptional());
  // Without an Uninstallable key the product is optional and a feature follows its parent.
  EXPECT_EQ(product.UninstallModeValue(), kUninstallOptional);
  EXPECT_EQ(a->UninstallModeValue(), kUninstallFollowsParent);
  // The visitor frees what it starts from. product lives on the stack, so the visit starts at its
  // child a.
  CDeleteVisitor freeChildren(kVisitLeave);
  a->Accept(freeChildren);
}

TEST_F(SetupObjects, MalformedChildrenReportAndFailTheRead) {
  // A chain of 300 features, each the only child of the one before.
  std::string deep = "[Step]\n0=F0\n";
  // F0 to F254 are accepted and F255, the 256th feature, is refused, well before the chain ends at
  // F299.
  for (int i = 0; i < 300; ++i)
    deep += "[F" + std::to_string(i) + "]\nType=Feature\n0=F" + std::to_string(i + 1) + "\n";
  // A message names the section that was refused; the sections above it fail without adding
  // messages of their own. The loop through B is caught although it writes step for Step, so this
  // comparison ignores case.
  struct Row {
    std::string script;
    std::vector<std::string> errors;
  } rows[] = {
      {"[Step]\n0=NoType\n", {"The install script has no Type for section NoType."}},
      {"[Step]\n0=Odd\n[Odd]\nType=Widget\n",
       {"The type Widget of section Odd is not known.", "The section Odd could not be set up."}},
      {"[Step]\nSymbols=G\n", {"The symbol section G has no Type."}},
      {"[Step]\nSymbols=$(OS)\n[WinNT4.0]\nType=Feature\n",
       {"The section WinNT4.0 is of type Feature, not a symbol section."}},
      // Child lists that loop back, or nest without end, are refused.
      {"[Step]\n0=A\n[A]\nType=Feature\n0=A\n", {"The section A could not be set up."}},
      {"[Step]\nType=Product\n0=A\n[A]\nType=Feature\n0=B\n[B]\nType=Feature\n0=step\n",
       {"The section step could not be set up."}},
      {deep, {"The section F255 could not be set up."}},
  };
  for (auto& r : rows) {
    WriteFile(u"C:\\setup\\install.ini", r.script);
    CFeature product(u"Step", u"Product", false);
    EXPECT_FALSE(product.ReadFromCfg(Script())) << r.script;
    EXPECT_EQ(Errors(), r.errors) << r.script;
    // Leaves the next row with its own messages to compare.
    DeleteErrorObjects();
    CDeleteVisitor freeChildren(kVisitLeave);
    // Children read before the failure may still hang on the product. It is on the stack itself,
    // so they are freed one by one.
    for (CSElement* child : product.Children()) child->Accept(freeChildren);
  }
}

TEST_F(SetupObjects, UninstallableKeyChoosesTheMode) {
  // The words are matched without regard to case, and an unknown one such as sometimes gives
  // optional. Without the key the type decides, again in whatever case, as PRODUCT shows. A key
  // that is present beats the product's default: Not keeps a product out just as it does a
  // feature.
  struct Row {
    const char* value;  // nullptr: no key
    const char16_t* type;
    int32_t mode;
  } rows[] = {
      {"Not", u"Feature", kUninstallNo},         {"false", u"Feature", kUninstallNo},
      {"REQUIRED", u"Feature", kUninstallRequired}, {"True", u"Feature", kUninstallRequired},
      {"sometimes", u"Feature", kUninstallOptional}, {nullptr, u"Feature", kUninstallFollowsParent},
      {nullptr, u"PRODUCT", kUninstallOptional},   {"Not", u"Product", kUninstallNo},
  };
  for (auto& r : rows) {
    WriteFile(u"C:\\setup\\install.ini", r.value ? std::string("[S]\nUninstallable=") + r.value + "\n" : "[S]\n");
    CFeature f(u"S", r.type, false);
    ASSERT_TRUE(f.ReadFromCfg(Script()));
    EXPECT_EQ(f.UninstallModeValue(), r.mode) << (r.value ? r.value : "none");
  }
  // The two are not linked in a tree; the parent is passed in. A child without a mode of its own
  // takes the parent's, and with no parent the result is optional.
  CFeature child(u"C", u"Feature", false), parent(u"P", u"Feature", false);
  parent.SetUninstallMode(kUninstallRequired);
  EXPECT_EQ(child.ResolveInheritance(&parent), kUninstallRequired);
  CFeature top(u"T", u"Feature", false);
  EXPECT_EQ(top.ResolveInheritance(nullptr), kUninstallOptional);
}

TEST_F(SetupObjects, ReverseOrderUnlessTheScriptSaysOtherwise) {
  // The three conditions hold, so A, B and C are recorded in each row and the order is what
  // differs.
  const std::string children =
      "0=A\n1=B\n2=C\n[A]\nType=ConditionalAction\nevaluate=1==1\nUninstallOperator===\n"
      "[B]\nType=ConditionalAction\nevaluate=2==2\nUninstallOperator===\n"
      "[C]\nType=ConditionalAction\nevaluate=3==3\nUninstallOperator===\n";
  struct Row {
    const char* key;
    const char* list;
  } rows[] = {
      {"", "Index=2\n0=C,optional\n1=B,optional\n2=A,optional\n"},
      {"ReverseOrderForUninstall=true\n", "Index=2\n0=C,optional\n1=B,optional\n2=A,optional\n"},
      {"ReverseOrderForUninstall=FALSE\n", "Index=2\n0=A,optional\n1=B,optional\n2=C,optional\n"},
  };
  int k = 0;
  for (auto& r : rows) {
    WriteFile(u"C:\\setup\\install.ini", std::string("[Step]\n") + r.key + children);
    // A file for each row, u0.ini to u2.ini, keeps one row's records out of the next one's text.
    const std::u16string file = u"C:\\setup\\u" + std::u16string(1, char16_t(u'0' + k++)) + u".ini";
    EXPECT_EQ(RunStep(u"Step", OpenCfgFile(file)), 1);
    const std::string text = ReadFile(file);
    // Searches for the step's section alone, because the file also holds those of A, B and C.
    EXPECT_NE(text.find(std::string("[Step]\n") + r.list + "Type=Product\n"), std::string::npos) << text;
  }
}

TEST_F(SetupObjects, ConditionsCompareByInferredType) {
  // The type is inferred from the text: 007==7 compares numbers, 0x1F==0X1f hex values, TRUE==t
  // booleans, and abc==ABC strings without regard to case. 1==0x1 sets a number against a hex
  // value and is not equal. An empty side counts as the number 0, and 0x without digits equals
  // 0x0.
  struct Row {
    const char* evaluate;
    int result;
  } rows[] = {
      {"$(OS)==WinNT4.0", 1}, {"$(OS)==winnt4.0", 1}, {"1==0x1", 0},   {"==0", 1},     {"0x1F==0X1f", 1},
      {"TRUE==t", 1},         {"T!=F", 1},            {"abc==ABC", 1}, {"007==7", 1},  {"1==0", 0},
      {"a!=b", 1},            {"a!=A", 0},            {"f==FALSE", 1}, {"0x==0x0", 1},
  };
  for (auto& r : rows) {
    WriteFile(u"C:\\setup\\install.ini", std::string("[C]\nevaluate=") + r.evaluate + "\n");
    CConditionalAction c(u"C", u"ConditionalAction", false);
    ASSERT_TRUE(c.ReadFromCfg(Script())) << r.evaluate;
    // Do is called directly and returns the outcome of the comparison, with no parent or visitor
    // to act on a failure.
    EXPECT_EQ(c.Do(), r.result) << r.evaluate;
  }
  // A minus sign is not part of a number here, so -1 is a string, while the empty text is a
  // number.
  struct Type {
    const char16_t* text;
    const char16_t* type;
  } types[] = {{u"0x1g", u"string"}, {u"0xx", u"hex"}, {u"", u"number"}, {u"F", u"bool"}, {u"-1", u"string"}};
  for (auto& t : types) EXPECT_EQ(InferValueType(t.text), WString(t.type)) << Narrow(t.text);
}

TEST_F(SetupObjects, MalformedConditionsFailTheReadWithoutAMessage) {
  // In turn: no known operator, two operators, an unknown uninstall operator, and no evaluate key
  // at all.
  for (const char* body : {"evaluate=a=b\n", "evaluate=a==b==c\n", "evaluate=1==1\nUninstallOperator=<>\n", ""}) {
    WriteFile(u"C:\\setup\\install.ini", std::string("[C]\n") + body);
    CConditionalAction c(u"C", u"ConditionalAction", false);
    EXPECT_FALSE(c.ReadFromCfg(Script())) << body;
  }
  // Checked once after the loop, so it covers the four reads together.
  EXPECT_EQ(ErrorCount(), 0u);
}

TEST_F(SetupObjects, RegistryFindsOnlyLiveObjectsWithExactlyThatSectionAndType) {
  {
    // first takes the pair Sec and Feature. sec in lower case is a pair of its own, because the
    // registry compares exactly. A status set by section and type therefore reaches first and not
    // twin.
    CFeature first(u"Sec", u"Feature", false);
    CFeature twin(u"Sec", u"Feature", false);  // not registered: the pair is taken
    CFeature other(u"sec", u"Feature", false);
    EXPECT_EQ(FindInstallObject(u"Sec", u"Feature"), &first);
    EXPECT_EQ(FindInstallObject(u"sec", u"Feature"), &other);
    EXPECT_EQ(FindInstallObject(u"Sec", u"feature"), nullptr);
    EXPECT_TRUE(SetInstallObjectStatus(u"Sec", u"Feature", kStatusFailed));
    EXPECT_EQ(first.Status(), kStatusFailed);
  }
  // The closing brace destroyed the three objects, and their entries went with them.
  EXPECT_EQ(FindInstallObject(u"Sec", u"Feature"), nullptr);
  EXPECT_FALSE(SetInstallObjectStatus(u"Sec", u"Feature", kStatusFailed));
  // A type change is refused when another registered object has the pair.
  ASSERT_TRUE(StoreSymbol(u"Dup", u"1", u"resource", false));
  // Symbols share the registry with features, by name and type. This feature occupies Dup with the
  // type string, which blocks the symbol's change to that type.
  CFeature holder(u"Dup", u"string", false);
  CSymbol* dup = nullptr;
  ASSERT_TRUE(LookupSymbol(u"Dup", &dup));
  EXPECT_FALSE(dup->SetType(u"string"));
  // The refused change leaves the old type in place.
  EXPECT_EQ(SymbolType(dup), u"resource");
}

TEST_F(SetupObjects, AttachedCopyListIsReadFromItsSection) {
  // The section has no Type key: the attaching call supplies the type. The list is read and not
  // run, so C:\a.dll need not exist.
  WriteFile(u"C:\\setup\\install.ini", "[Files]\n0=|C:\\a.dll|Disk|C:\\T\\|1\n");
  CFeature f(u"F", u"Feature", false);
  EXPECT_TRUE(f.AttachCopyFilesAction(Script(), u"Files"));
  ASSERT_NE(f.CopyAction(), nullptr);
  EXPECT_EQ(f.CopyAction()->Type(), kTypeCopyFilesAction);
  EXPECT_EQ(f.CopyAction()->Section(), u"Files");
  EXPECT_TRUE(IsInstallObjectType(kTypeCopyFilesAction));
  // The lower-case name is accepted here, whereas FindInstallObject wants the exact spelling.
  EXPECT_TRUE(IsInstallObjectType(u"product"));
}

}  // namespace

/*
 * Follows a report from its message id to the places it ends up in. The text comes from the
 * library a symbol names, its placeholders and symbol references are filled in, and the result is
 * listed as an error object and written to the log. The tests also pin down what happens when a
 * stage is missing: no message library, no project library, no alert display, no LOG symbol or a
 * log that cannot be opened.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <cssystem.h>
#include <nt/msgbox.h>
#include <plat/prompts.h>

#include "engine_fixture.h"
#include "errors.h"
#include "log.h"
#include "message.h"
#include "messageids.h"
#include "symbol.h"

namespace {

class SetupErrors : public EngineTest {};

// The placeholders of a message text, as the formatter reads them.
std::string Placeholders(WView text) {
  std::string out;
  // Stopping one short keeps the read after a final percent sign in bounds. The inner step
  // consumes the character after the sign, so "%s of %s" gives "ss" and "%%" gives a single "%".
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == u'%') out += char(text[++i]);
  return out;
}

TEST_F(SetupErrors, EveryMessageTakesExactlyTheTextsItsReportPasses) {
  ULONG module = 0;
  ASSERT_EQ(CSLoadLibrary(u"setupmsg", &module), 0);
  std::set<uint32_t> seen;
  for (const MessageSignature& m : kAllMessages) {
    // insert reports false for an id already in the set, which catches two signatures sharing one
    // id.
    EXPECT_TRUE(seen.insert(m.id).second) << m.id;
    EXPECT_GE(m.id, kFirstMessageId);
    EXPECT_LE(m.id, kLastMessageId);
  }
  for (uint32_t id = kFirstMessageId; id <= kLastMessageId; ++id) {
    const WString text = LoadWholeString(module, id);
    EXPECT_FALSE(text.empty()) << id;
    // An id in the range that has no signature counts as taking no texts, so its message must have
    // no placeholders.
    uint32_t args = 0;
    for (const MessageSignature& m : kAllMessages)
      if (m.id == id) args = m.args;
    // A message with two texts must give exactly "ss"; a placeholder of another kind fails here as
    // well as a wrong count.
    EXPECT_EQ(Placeholders(text), std::string(args, 's')) << id << ": " << Narrow(text);
  }
  CSFreeLibrary(module);
}

TEST_F(SetupErrors, ReportListsLogsAndFailsTheCaller) {
  // LOG has to be defined before the first report, because lines written earlier are dropped and
  // not kept for later.
  ASSERT_TRUE(StoreSymbol(u"LOG", u"C:\\setup\\install.log", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"CurrentType", u"Widget", u"string", true));
  ASSERT_TRUE(StoreSymbol(u"CurrentName", u"Odd", u"string", true));
  // No texts are passed: the type and the section in the message come from CurrentType and
  // CurrentName. The result is 0, the value that callers use for failure.
  EXPECT_EQ(ReportError(0, 42, u"feature", kMsgUnknownType), 0);
  // Texts from outside are not escaped: a reference in them is expanded too.
  EXPECT_EQ(ReportError(0, 7, u"symbol", kMsgLibraryNotLoaded, u"$(CurrentName).DLL"), 0);
  EXPECT_EQ(Errors(), (std::vector<std::string>{"The type Widget of section Odd is not known.",
                                                "The library Odd.DLL could not be loaded."}));
  CErrorObject* last = GetLastErrorObject();
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->Severity(), kSeverityFatal);
  EXPECT_TRUE(last->GenericAlertText());
  CloseLog();
  EXPECT_EQ(ReadFile(u"C:\\setup\\install.log"),
            "\r\n42: feature \r\n   mask: 0, severity: FATAL, display: Display \r\n"
            "   The type Widget of section Odd is not known. \r\n"
            "\r\n7: symbol \r\n   mask: 0, severity: FATAL, display: Display \r\n"
            "   The library Odd.DLL could not be loaded. \r\n");
  DeleteErrorObjects();
  EXPECT_EQ(GetLastErrorObject(), nullptr);
}

TEST_F(SetupErrors, MissingRunLibraryShowsTheFallbackInABox) {
  std::vector<std::string> boxes;
  // Answers each message box with IDOK and keeps its text, so the test needs no user.
  plat::prompts::ScopedMessageBoxHook hook([&](std::u16string_view, std::u16string_view text, UINT) {
    boxes.push_back(Narrow(text));
    return IDOK;
  });
  ASSERT_TRUE(StoreSymbol(u"LOG", u"C:\\setup\\install.log", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"CErrorObjectResourceDLL", u"nomsg", u"string", true));
  EXPECT_EQ(ReportError(0, 1, u"execute", kMsgNotStarted, u"C:\\x.exe -a"), 0);
  // Listed, shown in a box, not logged.
  EXPECT_EQ(Errors(), (std::vector<std::string>{"C:\\x.exe -a could not be started."}));
  // With the install path wrong too, the second report is reduced to one fixed sentence. It is
  // shown in a box but not listed, so the error count stays at 1.
  ASSERT_TRUE(StoreSymbol(u"EXEPATH", u"C:\\elsewhere\\no", u"string", true));
  EXPECT_EQ(ReportError(0, 2, u"feature", kMsgChildWithoutType, u"S"), 0);
  EXPECT_EQ(boxes, (std::vector<std::string>{"C:\\x.exe -a could not be started.", "Unable to find necessary files"}));
  EXPECT_EQ(ErrorCount(), 1u);
  CloseLog();
  EXPECT_EQ(ReadFile(u"C:\\setup\\install.log"), "");
}

TEST_F(SetupErrors, ProjectReportsUseTheirOwnLibraryAndText) {
  EXPECT_EQ(ReportProjectError(0, 3, u"licensedialog", 24, u"licence"), 0);
  EXPECT_EQ(ErrorCount(), 0u);  // no library named: nothing shown, nothing listed
  ASSERT_TRUE(StoreSymbol(u"CPrjErrorObjectResourceDLL", u"setupeng_testmsg", u"string", false));
  EXPECT_EQ(ReportProjectError(0, 3, u"licensedialog", 24, u"licence"), 0);
  EXPECT_EQ(Errors(), (std::vector<std::string>{"The dialog licence could not be shown."}));
  EXPECT_FALSE(GetLastErrorObject()->GenericAlertText());
  WString text;
  ASSERT_TRUE(LoadMessage(u"setupeng_testmsg", 300, nullptr, 0, text));
  EXPECT_EQ(text.size(), 300u);
  // Loading succeeds with an empty text here, so a true result does not promise that there is
  // something to show.
  ASSERT_TRUE(LoadMessage(u"setupeng_testmsg", 301, nullptr, 0, text));
  EXPECT_EQ(text, u"");
}

TEST_F(SetupErrors, BatchOrAMissingBatchSymbolMeansNoAlertDisplay) {
  ASSERT_TRUE(StoreSymbol(u"AlertDisplay", u"Alert", u"string", false));
  ASSERT_NE(GetAlertDispatcher(), nullptr);
  EXPECT_EQ(GetAlertDispatcher()->Holder().Display(), nullptr);
  // Each case starts with a new dispatcher, so that its display is decided under the Batch value
  // then in force.
  DeleteAlertDispatcher();
  ASSERT_TRUE(StoreSymbol(u"BATCH", u"TRUE", u"bool", true));
  EXPECT_EQ(GetAlertDispatcher()->Holder().Display(), nullptr);
  DeleteAlertDispatcher();
  // Not batch: the alert needs a display action, which the dialogs bring.
  ASSERT_TRUE(StoreSymbol(u"Batch", u"FALSE", u"bool", true));
  EXPECT_EQ(GetAlertDispatcher()->Holder().Display(), nullptr);
}

TEST_F(SetupErrors, LogStartsWhenLogIsDefined) {
  // A line written before LOG exists is dropped but still counts as success. Without a symbol
  // table, or with a log that cannot be opened, the result is 0.
  EXPECT_EQ(LogLine(GetLog(), u"dropped %s\n", u"early"), 1);
  EXPECT_FALSE(GetLog()->IsOpen());
  ASSERT_TRUE(StoreSymbol(u"LOGDIR", u"C:\\setup", u"string", false));
  // The path holds a symbol reference, so it must be expanded before the file is opened.
  ASSERT_TRUE(StoreSymbol(u"LOG", u"$(LOGDIR)\\install.log", u"string", false));
  EXPECT_EQ(LogLine(GetLog(), u"%s %d\n", u"line", 1), 1);
  EXPECT_EQ(LogLine(GetLog(), u"caf\u00e9\n"), 1);
  // Closed before reading, so that the lines are in the file. Each "\n" of a line arrives there as
  // CR LF.
  CloseLog();
  // The system's narrow code page: one byte for the accented letter.
  EXPECT_EQ(ReadFile(u"C:\\setup\\install.log"), "line 1\r\ncaf\xe9\r\n");
  ASSERT_TRUE(StoreSymbol(u"LOG", u"Q:\\nowhere\\x.log", u"string", true));
  ASSERT_TRUE(StoreSymbol(u"LOGDIR", u"Q:\\nowhere", u"string", true));
  DeleteSymbolTable();
  EXPECT_EQ(LogLine(GetLog(), u"no table\n"), 0);
}

TEST_F(SetupErrors, UnopenableLogDropsTheLine) {
  ASSERT_TRUE(StoreSymbol(u"LOG", u"Q:\\nowhere\\x.log", u"string", false));
  EXPECT_EQ(LogLine(GetLog(), u"lost\n"), 0);
}

}  // namespace

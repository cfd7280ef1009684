/*
 * Checks message boxes that are answered without a user. An answer can come from a hook, from a
 * line of a script file that is used up by it, or from the box's default button, and the boxes are
 * recorded in a log. ReadLines and WriteScript handle those files, and the last tests start
 * sysinfo_child processes to show that script and log are shared between processes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nt/kernel.h>
#include <plat/prompts.h>
#include <plat/root.h>
#include <plat/testing.h>

namespace {

// A file that does not exist gives an empty list, the same as an empty file.
std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream f(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  return lines;
}

// An ofstream cannot create a missing folder, so the ui folder is asked for first. The temporary
// stream closes at the end of the statement, so the script is on disk before a box is shown.
void WriteScript(const std::string& text) {
  plat::root::Folder("ui");
  std::ofstream(plat::prompts::MessageBoxScriptPath()) << text;
}

// The default-button flag picks a button by position, and a position past the last button falls
// back to the first. MB_HELP adds a button at the end that counts as well: with MB_OK the second
// is Help, with MB_YESNOCANCEL the fourth. Icon and modality flags do not change the answer.
TEST(MessageBox, DefaultButtonOfEachKind) {
  struct Row {
    UINT type;
    int answer;
  } rows[] = {
      {MB_OK, IDOK},
      {MB_OK | MB_DEFBUTTON2, IDOK},  // past the last button: the first
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_ABORTRETRYIGNORE, IDABORT},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
      {MB_YESNOCANCEL, IDYES},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_YESNOCANCEL | MB_DEFBUTTON4, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNO | MB_DEFBUTTON3, IDYES},
      {MB_RETRYCANCEL, IDRETRY},
      {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
      {MB_OK | MB_HELP | MB_DEFBUTTON2, IDHELP},
      {MB_YESNOCANCEL | MB_HELP | MB_DEFBUTTON4, IDHELP},
      {MB_YESNO | MB_ICONERROR | MB_TASKMODAL | MB_DEFBUTTON2, IDNO},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(plat::prompts::DefaultAnswer(r.type), r.answer) << std::hex << r.type;
    EXPECT_EQ(MessageBoxW(nullptr, u"text", u"caption", r.type), r.answer) << std::hex << r.type;
  }
  // One log line for each MessageBoxW call; asking DefaultAnswer adds none.
  EXPECT_EQ(ReadLines(plat::prompts::MessageBoxLogPath()).size(), std::size(rows));
}

// A log line holds caption, text, type in hex and the answer's name, separated by tabs. Newlines,
// tabs and backslashes inside the strings are escaped, so that one box stays one line and its
// fields can be split again. A null caption becomes Error, while an empty one stays empty.
TEST(MessageBox, LogsEachBoxOnOneLine) {
  EXPECT_EQ(MessageBoxW(nullptr, u"Obsolete Brevant file C:\\WINNT\\PRNSHARE.INI was detected.\nPlease remove or rename it.",
                        u"CrossInstanceStore ERROR", MB_ICONERROR | MB_OK),
            IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, "Turn Paper around", "Duplex \xE9", MB_OKCANCEL | MB_TASKMODAL), IDOK);
  EXPECT_EQ(MessageBoxW(nullptr, nullptr, nullptr, MB_YESNO), IDYES);
  EXPECT_EQ(MessageBoxExW(nullptr, u"tab\there", u"", MB_OK, 0), IDOK);
  EXPECT_EQ(ReadLines(plat::prompts::MessageBoxLogPath()),
            (std::vector<std::string>{
                "CrossInstanceStore ERROR\tObsolete Brevant file C:\\\\WINNT\\\\PRNSHARE.INI was detected.\\nPlease "
                "remove or rename it.\t0x00000010\tIDOK",
                "Duplex \xC3\xA9\tTurn Paper around\t0x00002001\tIDOK",
                "Error\t\t0x00000004\tIDYES",
                "\ttab\\there\t0x00000000\tIDOK",
            }));
}

TEST(MessageBox, UnknownKindFails) {
  // Clears the last error, so that a stale code cannot satisfy the check below.
  SetLastError(0);
  // Kind 7 comes just after MB_CANCELTRYCONTINUE, which is 6, the last defined kind.
  EXPECT_EQ(MessageBoxW(nullptr, u"text", u"caption", 7), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_MSGBOX_STYLE));
  EXPECT_EQ(plat::prompts::DefaultAnswer(0x0F), 0);
  EXPECT_TRUE(MessageBeep(MB_ICONERROR));
}

TEST(MessageBox, HookAnswersAndIsRestored) {
  std::u16string seenCaption, seenText;
  UINT seenType = 0;
  {
    plat::prompts::ScopedMessageBoxHook hook([&](std::u16string_view c, std::u16string_view t, UINT type) {
      // The views are copied into strings because they are looked at after the call has returned.
      seenCaption = c;
      seenText = t;
      seenType = type;
      return IDCANCEL;
    });
    EXPECT_EQ(MessageBoxW(nullptr, u"Turn Paper around", u"Duplex Testing", MB_OKCANCEL | MB_TASKMODAL), IDCANCEL);
    EXPECT_EQ(seenCaption, u"Duplex Testing");
    EXPECT_EQ(seenText, u"Turn Paper around");
    EXPECT_EQ(seenType, UINT(MB_OKCANCEL | MB_TASKMODAL));
    // The hook's answer is returned as it is, even IDCANCEL for a box that has just an OK button.
    // Null strings reach the hook as Error and an empty text.
    EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_OK), IDCANCEL);
    EXPECT_EQ(seenCaption, u"Error");
    EXPECT_EQ(seenText, u"");
  }
  // The hook went away with its scope, so the default button answers again.
  EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", MB_OKCANCEL), IDOK);
  auto log = ReadLines(plat::prompts::MessageBoxLogPath());
  // Hooked boxes are logged too: two from inside the scope and one after it.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "Duplex Testing\tTurn Paper around\t0x00002001\tIDCANCEL");
}

// A script line is a piece of the box's text, a tab and an answer. The first usable line that
// matches answers the box and is removed. The second box skips the line with not-an-answer and the
// restart line, which does not match, and takes 7 despite the spaces and carriage return around
// it; the third takes the last line, which has no newline.
TEST(MessageBox, ScriptLinesAnswerInOrderOnce) {
  WriteScript(
      "# answers for the duplex prompt\n"
      "Turn Paper\tIDCANCEL\n"
      "\n"
      "no tab on this line\n"
      "Turn\tnot-an-answer\n"
      "restart\tidno\n"
      "Turn\t 7 \r\n"
      "Turn\tIDOK");
  EXPECT_EQ(MessageBoxW(nullptr, u"Turn Paper around", u"", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBoxW(nullptr, u"Turn Paper around", u"", MB_OKCANCEL), 7);
  EXPECT_EQ(MessageBoxW(nullptr, u"Turn Paper around", u"", MB_OKCANCEL), IDOK);
  // With the Turn lines used up, the default button answers, here the second one.
  EXPECT_EQ(MessageBoxW(nullptr, u"Turn Paper around", u"", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
  // The piece may stand anywhere in the text, and the answer's name may be in lower case.
  EXPECT_EQ(MessageBoxW(nullptr, u"Windows did not allow an automatic restart.", u"", MB_YESNO), IDNO);
  // Comments, blank lines and lines that cannot be used stay in the file; the four that answered
  // are gone.
  EXPECT_EQ(ReadLines(plat::prompts::MessageBoxScriptPath()),
            (std::vector<std::string>{"# answers for the duplex prompt", "", "no tab on this line",
                                      "Turn\tnot-an-answer"}));
}

TEST(MessageBox, AnswerNames) {
  // ParseAnswer takes a name in either case or a positive number, and gives 0 for what it cannot
  // use, including a number too large for an int.
  EXPECT_EQ(plat::prompts::ParseAnswer("IDRETRY"), IDRETRY);
  EXPECT_EQ(plat::prompts::ParseAnswer("idcontinue"), IDCONTINUE);
  EXPECT_EQ(plat::prompts::ParseAnswer("12"), 12);
  EXPECT_EQ(plat::prompts::ParseAnswer("-1"), 0);
  EXPECT_EQ(plat::prompts::ParseAnswer("99999999999"), 0);
  EXPECT_EQ(plat::prompts::ParseAnswer(""), 0);
  EXPECT_EQ(plat::prompts::AnswerName(IDTRYAGAIN), "IDTRYAGAIN");
  EXPECT_EQ(plat::prompts::AnswerName(42), "42");
}

TEST(MessageBox, OtherProcessesConsumeTheScript) {
  WriteScript("Turn\tIDYES\nTurn\tIDNO\nelse\tIDABORT\n");
  // Shows a box in a new process and returns its answer, which the child passes back as its exit
  // code.
  auto box = [](const char* type) {
    plat::testing::Child child("sysinfo_child", {"msgbox", type, "Turn", "Paper", "around"});
    EXPECT_TRUE(child.started());
    return child.Wait();
  };
  // 3 | 0x200 is 0x203, handed over in decimal as 515; the child reads it with base 0, which
  // accepts decimal and hex.
  const std::string type = std::to_string(MB_YESNOCANCEL | MB_DEFBUTTON3);
  EXPECT_EQ(box(type.c_str()), IDYES);
  EXPECT_EQ(box(type.c_str()), IDNO);
  EXPECT_EQ(box(type.c_str()), IDCANCEL);  // the script has no line left for it
  EXPECT_EQ(ReadLines(plat::prompts::MessageBoxScriptPath()), std::vector<std::string>{"else\tIDABORT"});
  EXPECT_EQ(ReadLines(plat::prompts::MessageBoxLogPath()),
            (std::vector<std::string>{"Child\tTurn Paper around\t0x00000203\tIDYES",
                                      "Child\tTurn Paper around\t0x00000203\tIDNO",
                                      "Child\tTurn Paper around\t0x00000203\tIDCANCEL"}));
}

TEST(MessageBox, ConcurrentProcessesNeverShareALine) {
  constexpr int kBoxes = 8;
  std::string script;
  // The answers are 21 to 28, so none can be mistaken for IDOK, which is 1 and the default of
  // these boxes.
  for (int i = 1; i <= kBoxes; ++i) script += "prompt\t" + std::to_string(20 + i) + "\n";
  WriteScript(script);
  std::vector<std::unique_ptr<plat::testing::Child>> children;
  // The processes are all started before the first wait, so that they can compete for the script.
  for (int i = 0; i < kBoxes; ++i)
    children.push_back(std::make_unique<plat::testing::Child>(
        "sysinfo_child", std::vector<std::string>{"msgbox", "0", "prompt", std::to_string(i)}));
  std::vector<int> answers;
  for (auto& c : children) answers.push_back(c->Wait());
  // Which process gets which line is not fixed, so the answers are sorted. A line used twice would
  // show as a repeated number, and a box without a line as a 1.
  std::sort(answers.begin(), answers.end());
  for (int i = 0; i < kBoxes; ++i) EXPECT_EQ(answers[size_t(i)], 21 + i);
  EXPECT_TRUE(ReadLines(plat::prompts::MessageBoxScriptPath()).empty());
  EXPECT_EQ(ReadLines(plat::prompts::MessageBoxLogPath()).size(), size_t(kBoxes));
}

}  // namespace

/*
 * Runs copy and delete lists written as small install scripts and checks what they leave behind:
 * target files, the uninstall script, the log and the error objects. The fixture lays out the
 * sources and the target folder; a test then writes install.ini, opens u.ini where records matter,
 * and hands the step to RunStep. The uninstall text shows how a finished copy turns into a delete,
 * while a skipped one leaves no record. The last test needs no files and calls
 * QueueNotificationText directly with hand-made notification arguments.
 */
#include <gtest/gtest.h>
#include <nt/msgbox.h>
#include <plat/prompts.h>
#include <plat/root.h>

#include "action_fixture.h"
#include "cfgfile.h"
#include "controller.h"
#include "copyfilesaction.h"
#include "engine_fixture.h"
#include "errors.h"
#include "feature.h"
#include "log.h"
#include "queuecallback.h"
#include "symbol.h"

namespace {

// The scripts reach the sources through $(SRC), so the symbol must be stored before a step is
// read. The target folder gets no files here, which lets a test tell a copied file from one it put
// there itself.
class FileActions : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    ASSERT_TRUE(StoreSymbol(u"SRC", u"C:\\setup\\files", u"string", false));
    MakeDir(u"C:\\setup\\files");
    MakeDir(u"C:\\Target");
    // Different contents show which source a target came from: second.dll holding "a" came from
    // a.dll, not from b.dll or c.dll.
    WriteFile(u"C:\\setup\\files\\a.dll", "a");
    WriteFile(u"C:\\setup\\files\\b.dll", "b");
    WriteFile(u"C:\\setup\\files\\c.dll", "c");
  }
};

// A line's first character is its separator, so | and ! both serve. After it come source, media,
// target, size, style and the uninstall flag; a target ending in a backslash keeps the source's
// file name. Keys 0 to 3 are copied, and key 5 is out of reach because key 4 is missing.
TEST_F(FileActions, CopyRecordsADeleteOfWhatItCopied) {
  WriteFile(u"C:\\setup\\install.ini",
            "[Step]\n0=Copy\n"
            "[Copy]\nType=CopyFilesAction\n"
            "0=|$(SRC)\\a.dll|Disk 1|C:\\Target\\|0\n"
            "1=!$(SRC)\\b.dll!Disk 1!C:\\Target\\bee.dll!10!!FALSE\n"
            "2=|$(SRC)\\c.dll|Disk 1|C:\\Target\\|0||t\n"
            "3=|$(SRC)\\a.dll|Disk 1|C:\\Target\\second.dll|0|\n"
            "5=|$(SRC)\\a.dll|Disk 1|C:\\Target\\notread.dll|0\n");
  CCfgFile* un = OpenCfgFile(u"C:\\setup\\u.ini");
  // Four files are copied but three are recorded, and the records get numbers of their own: c.dll
  // stands under key 2 in the install script and under key 1 in the uninstall script. Index holds
  // the last key, here 2.
  ASSERT_EQ(RunStep(u"Step", un), 1) << ::testing::PrintToString(Errors());
  EXPECT_EQ(ReadFile(u"C:\\Target\\a.dll"), "a");
  EXPECT_EQ(ReadFile(u"C:\\Target\\bee.dll"), "b");
  EXPECT_EQ(ReadFile(u"C:\\Target\\second.dll"), "a");
  EXPECT_FALSE(Exists(u"C:\\Target\\notread.dll")) << "the list ends at the gap";
  // FALSE keeps bee.dll out of the uninstall run; T and no sixth field record.
  EXPECT_EQ(ReadFile(u"C:\\setup\\u.ini"),
            "[Copy]\nIndex=2\n0=C:\\Target\\a.dll\n1=C:\\Target\\c.dll\n2=C:\\Target\\second.dll\n"
            "Type=DeleteFilesAction\n\n"
            "[Step]\nIndex=0\n0=Copy,optional\nType=Product\n");
  const std::string log = Log();
  EXPECT_NE(log.find("Start Copy C:\\setup\\files\\b.dll to C:\\Target\\bee.dll\r\nEnd Copy\r\n"), std::string::npos)
      << log;
  // This part of the log keeps $(SRC) as the script wrote it, whereas the Start Copy line has the
  // full path. Size 10 is the fourth field; the empty fifth field gives style 0.
  EXPECT_NE(log.find("Copy File Source $(SRC)\\b.dll\r\nDestination C:\\Target\\bee.dll\r\n"
                     "Style [0] Media [Disk 1] Size [10]\r\n"),
            std::string::npos);
}

// The leading separator does not count as a field: the first line has three fields and fails, the
// one ending in |x has seven and fails. The lines are read but not run, so C:\a need not exist.
TEST_F(FileActions, CopyLinesNeedFourToSixFields) {
  struct Row {
    const char* line;
    bool ok;
  } rows[] = {
      {"|C:\\a|m|C:\\T\\", false},      {"|C:\\a|m|C:\\T\\|1", true},        {"|C:\\a|m|C:\\T\\|1|8", true},
      {"|C:\\a|m|C:\\T\\|1|8|T", true}, {"|C:\\a|m|C:\\T\\|1|8|T|x", false}, {"|", false},
  };
  for (const Row& r : rows) {
    WriteFile(u"C:\\setup\\install.ini", std::string("[Copy]\nType=CopyFilesAction\n0=") + r.line + "\n");
    CCopyFilesAction action(u"Copy", u"CopyFilesAction", false);
    EXPECT_EQ(action.ReadFromCfg(Script()), int(r.ok)) << r.line;
    EXPECT_EQ(action.Entries().size(), 1u) << "a failed line is still listed";
    std::vector<std::string> expected;
    // The message quotes the line with its separator but without the key.
    if (!r.ok)
      expected.push_back(std::string("The file line ") + r.line + " does not have the right number of fields.");
    EXPECT_EQ(Errors(), expected);
    DeleteErrorObjects();
  }
  // Two separators in a row make an empty field and are not merged; otherwise "no" would slide
  // into the style's place and the uninstall flag would be missing.
  WriteFile(u"C:\\setup\\install.ini", "[Copy]\n0=|C:\\a|m|C:\\T\\|1||no\n");
  CCopyFilesAction action(u"Copy", u"CopyFilesAction", false);
  ASSERT_TRUE(action.ReadFromCfg(Script()));
  // The cast is needed to reach the copy style from the list's entry type. The action keeps
  // ownership, so entry must not outlive it.
  auto* entry = dynamic_cast<CCopyFile*>(action.Entries()[0].get());
  EXPECT_EQ(entry->CopyStyle(), 0u) << "an empty fifth field keeps 0";
  EXPECT_EQ(entry->UninstallModeValue(), kUninstallNo);
}

// A copy the commit skipped leaves another's file: it must not be deleted
// by the uninstall run.
TEST_F(FileActions, SkippedCopyWritesNoUninstallLine) {
  // This text differs from the source's "a", so an overwrite would show.
  WriteFile(u"C:\\Target\\a.dll", "theirs");
  WriteFile(u"C:\\setup\\install.ini",
            "[Step]\n0=Copy\n"
            "[Copy]\nType=CopyFilesAction\n"
            "0=|$(SRC)\\a.dll|Disk 1|C:\\Target\\|0|4096\n"  // keeps an existing target
            "1=|$(SRC)\\gone.dll|Disk 2|C:\\Target\\|0\n"    // the user skips the missing file
            "2=|$(SRC)\\b.dll|Disk 1|C:\\Target\\|0\n");
  // IDIGNORE answers the prompt for the missing file with a skip. Other boxes get IDABORT, so an
  // unexpected prompt does not pass for that skip.
  plat::prompts::ScopedMessageBoxHook hook([](std::u16string_view caption, std::u16string_view, UINT) {
    return caption == u"Files Needed" ? IDIGNORE : IDABORT;
  });
  CCfgFile* un = OpenCfgFile(u"C:\\setup\\u.ini");
  // Two of the three copies are skipped and the step still succeeds. b.dll, third in the script,
  // becomes key 0 of the records.
  ASSERT_EQ(RunStep(u"Step", un), 1);
  EXPECT_EQ(ReadFile(u"C:\\Target\\a.dll"), "theirs");
  EXPECT_EQ(ReadFile(u"C:\\setup\\u.ini"),
            "[Copy]\nIndex=0\n0=C:\\Target\\b.dll\nType=DeleteFilesAction\n\n"
            "[Step]\nIndex=0\n0=Copy,optional\nType=Product\n");
  // Nothing follows the arrow because no new path was entered.
  EXPECT_NE(Log().find("Need Media (Disk 2) for gone.dll -> \r\n (Return Status = Skip the operation)\r\n"),
            std::string::npos);
}

TEST_F(FileActions, BusyTargetSetsTheRebootFlagAndCountsAsWritten) {
  WriteFile(u"C:\\Target\\a.dll", "old");
  WriteFile(u"C:\\setup\\install.ini",
            "[Step]\n0=Copy\n[Copy]\nType=CopyFilesAction\n0=|$(SRC)\\a.dll|D|C:\\Target\\|0\n");
  CCfgFile* un = OpenCfgFile(u"C:\\setup\\u.ini");
  {
    // The target is held for the length of the run and released at the brace, before its content
    // is read. The new file is due at the reboot, so the old text is still there.
    InUse held(u"C:\\Target\\a.dll");
    ASSERT_EQ(RunStep(u"Step", un), 1);
  }
  EXPECT_TRUE(GetController()->IsRebootNeeded());
  EXPECT_EQ(ReadFile(u"C:\\Target\\a.dll"), "old");
  // The delete is recorded although a.dll is not yet replaced, since the uninstall script is
  // written during this run and not after the reboot.
  EXPECT_NE(ReadFile(u"C:\\setup\\u.ini").find("0=C:\\Target\\a.dll\n"), std::string::npos);
  EXPECT_NE(Log().find("C:\\setup\\files\\a.dll copied to C:\\Target\\a.dll upon reboot\r\n"), std::string::npos);
}

TEST_F(FileActions, EmptyListsAndARefusedEntryFail) {
  struct Row {
    const char* script;
    std::vector<std::string> errors;
  } rows[] = {
      {"[Step]\n0=C\n[C]\nType=CopyFilesAction\n", {"The copy list C names no files."}},
      {"[Step]\n0=D\n[D]\nType=DeleteFilesAction\n", {"The delete list D names no files."}},
      // A source without a file name is refused: nothing of the list is copied.
      {"[Step]\n0=C\n[C]\nType=CopyFilesAction\n0=|$(SRC)\\a.dll|D|C:\\Target\\|0\n1=|C:\\|D|C:\\Target\\|0\n",
       {"A file could not be queued for copying or deleting."}},
  };
  for (const Row& r : rows) {
    WriteFile(u"C:\\setup\\install.ini", r.script);
    // No uninstall script is passed, as the failure is judged by the result and the messages
    // alone.
    EXPECT_EQ(RunStep(u"Step", nullptr), 0) << r.script;
    EXPECT_EQ(Errors(), r.errors);
    // Clears the messages so that the next row compares its own.
    DeleteErrorObjects();
  }
  // The third script's first entry was valid by itself; its target is missing because one refused
  // entry fails the list before copying starts.
  EXPECT_FALSE(Exists(u"C:\\Target\\a.dll"));
}

TEST_F(FileActions, LockedFileIsSkippedByTheDeleteAction) {
  WriteFile(u"C:\\Target\\x.dll", "x");
  WriteFile(u"C:\\Target\\y.dll", "y");
  // The second path climbs from C:\setup\files to the root of the drive and comes out at
  // C:\Target\y.dll.
  WriteFile(u"C:\\setup\\install.ini",
            "[Step]\n0=Del\n[Del]\nType=DeleteFilesAction\n0=C:\\Target\\x.dll\n1=$(SRC)\\..\\..\\Target\\y.dll\n");
  CCfgFile* un = OpenCfgFile(u"C:\\setup\\u.ini");
  {
    // The lock makes one delete fail while the next goes through. The failure is answered with a
    // skip, so the step returns 1 and y.dll is gone.
    InUse held(u"C:\\Target\\x.dll");
    EXPECT_EQ(RunStep(u"Step", un), 1);
  }
  EXPECT_TRUE(Exists(u"C:\\Target\\x.dll"));
  EXPECT_FALSE(Exists(u"C:\\Target\\y.dll"));
  EXPECT_EQ(ReadFile(u"C:\\setup\\u.ini"), "") << "a delete that ran leaves nothing to undo";
  EXPECT_NE(Log().find("Start Delete C:\\Target\\x.dll\r\nDelete Error\r\n (Return Status = Skip the operation)\r\n"),
            std::string::npos);
}

// Lists marked ",uninstall" do not run; they record their lines and type.
TEST_F(FileActions, UninstallOnlyListsRecordTheirLines) {
  WriteFile(u"C:\\setup\\install.ini",
            "[Step]\n0=Later,uninstall\n1=Gone,uninstall\n"
            "[Later]\nType=CopyFilesAction\n0=|$(SRC)\\a.dll|D|C:\\Target\\|0\n"
            "[Gone]\nType=DeleteFilesAction\n0=$(SRC)\\b.dll\n");
  CCfgFile* un = OpenCfgFile(u"C:\\setup\\u.ini");
  ASSERT_EQ(RunStep(u"Step", un), 1);
  EXPECT_FALSE(Exists(u"C:\\Target\\a.dll"));
  EXPECT_TRUE(Exists(u"C:\\setup\\files\\b.dll"));
  // These lines keep their own type and the unexpanded $(SRC), unlike a copy that ran, which is
  // recorded as a delete of the full target path. Gone comes first because the step's records are
  // reversed.
  EXPECT_EQ(ReadFile(u"C:\\setup\\u.ini"),
            "[Later]\nIndex=0\n0=|$(SRC)\\a.dll|D|C:\\Target\\|0\nType=CopyFilesAction\n\n"
            "[Step]\nIndex=1\n0=Gone,optional\n1=Later,optional\nType=Product\n\n"
            "[Gone]\nIndex=0\n0=$(SRC)\\b.dll\nType=DeleteFilesAction\n");
}

TEST(QueueNotificationTexts, EachNotificationAndAnswer) {
  // The target is the first member and the source the second, the reverse of their order in the
  // texts. A delete has no source, hence the null in the next variable.
  FILEPATHS_W paths{u"C:\\T\\a", u"C:\\S\\a", 0, 0};
  FILEPATHS_W deleted{u"C:\\T\\a", nullptr, 0, 2};
  SOURCE_MEDIA_W media{nullptr, nullptr, u"Disk 1", u"A:\\", u"a", 0};
  char16_t newPath[] = u"B:\\";
  // The meaning of p1 and p2 depends on the notification. p1 points to paths, to media or, for 15,
  // straight to a file name; p2 is a new path for 13 and 14 and a flag for 15, where 0 gives an
  // empty text. The result is put into words for errors and questions, but not for a plain start
  // or end.
  struct Row {
    UINT notification;
    const void* p1;
    UINT_PTR p2;
    UINT result;
    const char16_t* text;
  } rows[] = {
      {5, &paths, 0, 1, u"Start Delete C:\\T\\a\n"},
      {6, &paths, 0, 0, u"End Delete\n"},
      {7, &paths, 0, 0, u"Delete Error\n (Return Status = Abort the operation)\n"},
      {8, &paths, 0, 1, u"Start Rename C:\\S\\a to C:\\T\\a\n"},
      {10, &paths, 0, 1, u"Rename Error\n (Return Status = Perform or retry the file operation)\n"},
      {11, &paths, 0, 1, u"Start Copy C:\\S\\a to C:\\T\\a\n"},
      {12, &paths, 0, 0, u"End Copy\n"},
      {13, &paths, UINT_PTR(newPath), 4,
       u"Copy Error user input -> B:\\\n (Return Status = A new path was provided)\n"},
      {14, &media, UINT_PTR(newPath), 2, u"Need Media (Disk 1) for a -> B:\\\n (Return Status = Skip the operation)\n"},
      {15, u"C:\\T\\a", 1, 0, u"C:\\T\\a will be handled upon reboot\n"},
      {15, u"C:\\T\\a", 0, 0, u""},
      {20, &paths, 0, 0, u"C:\\S\\a copied to C:\\T\\a upon reboot\n"},
      {20, &deleted, 0, 0, u"C:\\T\\a deleted upon reboot\n"},
      {0x10000, &paths, 0, 7, u"Language Mismatch\n (Return Status = unknown status 7)\n"},
      {0x20000, &paths, 0, 1,
       u"Target Exists C:\\S\\a to C:\\T\\a\n (Return Status = Perform or retry the file operation)\n"},
      {0x40000, &paths, 0, 0, u"Target Newer C:\\S\\a to C:\\T\\a\n (Return Status = Abort the operation)\n"},
      {1, nullptr, 0, 1, u""},
  };
  // Lines end in \n here, while the log read by the other tests has \r\n. The number printed on
  // failure does not tell the two rows for 15 apart, nor those for 20.
  for (const Row& r : rows)
    EXPECT_EQ(QueueNotificationText(r.notification, UINT_PTR(r.p1), r.p2, r.result), r.text) << r.notification;
}

}  // namespace

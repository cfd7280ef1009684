/*
 * Runs copies and deletions through a setup file queue and checks both the disk and the
 * notifications sent on the way. The FileQueue fixture makes a source file and an open queue; a
 * test adds entries, may prepare answers in a Recorder, and then commits with that Recorder as the
 * callback's context. Nothing is copied before the commit, and a queue can be committed once.
 * Targets in use are replaced at the simulated restart. The last two tests call the default
 * callback and the reboot prompt directly, with scripted message boxes.
 */
#include <gtest/gtest.h>
#include <nt/msgbox.h>
#include <nt/setup.h>
#include <plat/prompts.h>
#include <plat/setup.h>
#include <plat/text.h>
#include <sys/stat.h>
#include <time.h>

#include <string>
#include <vector>

#include "setup_host.h"

using namespace setuptest;

namespace {

// One notification as the callback saw it.
struct Seen {
  UINT notification;
  // Paths for a file notification. For a media request, target is the disk's description and
  // source is "path|file". Both stay empty for the queue-level notifications.
  std::string target, source;
  UINT error;
};

// Records every notification and answers from a list per kind, else as the
// default callback would without asking anybody.
struct Recorder {
  std::vector<Seen> seen;
  // Matched by kind, not by position: the first entry for the notification is taken, whatever
  // stands before it.
  std::vector<std::pair<UINT, UINT>> answers;  // (notification, answer), used once each
  // Handed over when an answer is FILEOP_NEWPATH; it must fit the buffer the queue provides.
  std::u16string newPath;

  // Static because the queue takes a plain function pointer; the context argument brings the
  // Recorder back. The notification is stored before an answer is chosen, so seen holds it
  // whatever the reply.
  static UINT CALLBACK Callback(PVOID context, UINT n, UINT_PTR p1, UINT_PTR p2) {
    auto* self = static_cast<Recorder*>(context);
    Seen s{n, {}, {}, 0};
    // What p1 points to depends on the notification, so each cast has to match n. The strings are
    // copied, as the structures belong to the queue and the tests read seen after the commit.
    if (n == SPFILENOTIFY_NEEDMEDIA) {
      auto* m = reinterpret_cast<const SOURCE_MEDIA_W*>(p1);
      s.source = plat::ToUtf8(plat::WideView(m->SourcePath)) + "|" + plat::ToUtf8(plat::WideView(m->SourceFile));
      s.target = plat::ToUtf8(plat::WideView(m->Description));
    } else if (n >= SPFILENOTIFY_STARTDELETE && n != SPFILENOTIFY_QUEUESCAN && p1) {
      auto* f = reinterpret_cast<const FILEPATHS_W*>(p1);
      s.target = plat::ToUtf8(plat::WideView(f->Target));
      s.source = plat::ToUtf8(plat::WideView(f->Source));
      s.error = f->Win32Error;
    }
    self->seen.push_back(s);
    for (auto it = self->answers.begin(); it != self->answers.end(); ++it) {
      if (it->first != n) continue;
      // Taken out before the erase, which makes the iterator invalid; the loop is then left by
      // returning.
      UINT a = it->second;
      self->answers.erase(it);
      if (a == FILEOP_NEWPATH) {
        auto* buffer = reinterpret_cast<WCHAR*>(p2);
        std::copy(self->newPath.begin(), self->newPath.end(), buffer);
        buffer[self->newPath.size()] = 0;
      }
      return a;
    }
    // Without a prepared answer the work goes ahead and errors are skipped. The 0 for the rest
    // counts as FALSE for an existing or newer target, so that target is kept.
    switch (n) {
      case SPFILENOTIFY_STARTCOPY:
      case SPFILENOTIFY_STARTDELETE:
      case SPFILENOTIFY_STARTQUEUE:
      case SPFILENOTIFY_STARTSUBQUEUE:
        return FILEOP_DOIT;
      case SPFILENOTIFY_COPYERROR:
      case SPFILENOTIFY_DELETEERROR:
      case SPFILENOTIFY_NEEDMEDIA:
        return FILEOP_SKIP;
      default:
        return 0;
    }
  }

  // By default leaves out the queue and subqueue notifications, whose codes lie below
  // SPFILENOTIFY_STARTDELETE. Two of them open a commit with one kind of work, so entry 1 of this
  // list is seen[3] there.
  std::vector<UINT> Kinds(bool fileOnly = true) const {
    std::vector<UINT> out;
    for (const Seen& s : seen)
      if (!fileOnly || s.notification >= SPFILENOTIFY_STARTDELETE) out.push_back(s.notification);
    return out;
  }
};

// Takes a host path, not a C: path, and sets access and write time to the same whole second.
void SetWriteTime(const std::string& host, time_t t) {
  struct timespec times[2] = {{t, 0}, {t, 0}};
  ::utimensat(AT_FDCWD, host.c_str(), times, 0);
}

class FileQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDir(OnC("src"));
    MakeDir(OnC("dst"));
    Put(OnC("src/a.dll"), "new");
    queue_ = SetupOpenFileQueue();
    ASSERT_NE(queue_, INVALID_HANDLE_VALUE);
  }
  void TearDown() override { SetupCloseFileQueue(queue_); }

  // Root, path and file name are joined to C:\src\a.dll, and the null target name keeps a.dll. A
  // failed ASSERT here leaves this helper, not the test that called it.
  void QueueA(DWORD style) {
    ASSERT_TRUE(SetupQueueCopyW(queue_, u"C:", u"\\src\\", u"a.dll", u"Disk 1", nullptr, u"C:\\dst", nullptr, style));
  }
  // Returns the result unchecked, since some tests expect a failure. rec_ keeps collecting if it
  // is called again.
  BOOL Commit() { return SetupCommitFileQueueW(nullptr, queue_, &Recorder::Callback, &rec_); }

  HSPFILEQ queue_ = nullptr;
  Recorder rec_;
};

TEST_F(FileQueue, CopiesAtCommitWithStartAndEnd) {
  QueueA(0);
  EXPECT_FALSE(Exists(OnC("dst/a.dll")));  // nothing moves before the commit
  ASSERT_TRUE(Commit());
  EXPECT_EQ(Get(OnC("dst/a.dll")), "new");
  EXPECT_EQ(rec_.Kinds(false),
            (std::vector<UINT>{SPFILENOTIFY_STARTQUEUE, SPFILENOTIFY_STARTSUBQUEUE, SPFILENOTIFY_STARTCOPY,
                               SPFILENOTIFY_ENDCOPY, SPFILENOTIFY_ENDSUBQUEUE, SPFILENOTIFY_ENDQUEUE}));
  EXPECT_EQ(rec_.seen[2].source, "C:\\src\\a.dll");
  EXPECT_EQ(rec_.seen[2].target, "C:\\dst\\a.dll");
  // No target was in use, so the queue asks for no restart.
  EXPECT_EQ(SetupPromptReboot(queue_, nullptr, TRUE), 0);
  EXPECT_FALSE(Commit()) << "a queue is committed once";
}

// Copy styles against an existing target: older (t=100) or newer (t=300)
// than the source (t=200), and the callback's answer to a notification.
struct StyleCase {
  const char* name;
  DWORD style;
  bool targetExists;
  time_t targetTime;
  UINT answer;    // to TARGETEXISTS / TARGETNEWER, when sent
  UINT notified;  // 0 when none
  bool copied;
};

TEST_F(FileQueue, CopyStylesDecideOverTheTarget) {
  // The plain flags ask when the target stands in the way, and the FORCE forms keep it without
  // asking. SP_COPY_NEWER_ONLY also leaves a target of the same age: 200 against 200 is not
  // copied.
  const StyleCase cases[] = {
      {"plain over newer", 0, true, 300, 0, 0, true},
      {"replace only, missing", SP_COPY_REPLACEONLY, false, 0, 0, 0, false},
      {"replace only, present", SP_COPY_REPLACEONLY, true, 100, 0, 0, true},
      {"no overwrite, kept", SP_COPY_NOOVERWRITE, true, 100, FALSE, SPFILENOTIFY_TARGETEXISTS, false},
      {"no overwrite, replaced", SP_COPY_NOOVERWRITE, true, 100, TRUE, SPFILENOTIFY_TARGETEXISTS, true},
      {"no overwrite, missing", SP_COPY_NOOVERWRITE, false, 0, 0, 0, true},
      {"force no overwrite", SP_COPY_FORCE_NOOVERWRITE, true, 100, 0, 0, false},
      {"newer, target older", SP_COPY_NEWER, true, 100, 0, 0, true},
      {"newer, target newer kept", SP_COPY_NEWER, true, 300, FALSE, SPFILENOTIFY_TARGETNEWER, false},
      {"newer, target newer replaced", SP_COPY_NEWER, true, 300, TRUE, SPFILENOTIFY_TARGETNEWER, true},
      {"force newer", SP_COPY_FORCE_NEWER, true, 300, 0, 0, false},
      {"newer only, same", SP_COPY_NEWER_ONLY, true, 200, 0, 0, false},
      {"newer only, older", SP_COPY_NEWER_ONLY, true, 100, 0, 0, true},
  };
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(OnC("dst/a.dll").c_str());
    // Set again in each round, so that the target's 100, 200 or 300 is always older, equal or
    // newer than the source.
    SetWriteTime(OnC("src/a.dll"), 200);
    if (c.targetExists) {
      Put(OnC("dst/a.dll"), "old");
      SetWriteTime(OnC("dst/a.dll"), c.targetTime);
    }
    // Each row needs its own queue, as a committed one cannot be used again.
    HSPFILEQ q = SetupOpenFileQueue();
    // Gives the folder whole in the root argument, and a target folder with a trailing backslash;
    // both forms lead to the same paths as QueueA.
    ASSERT_TRUE(SetupQueueCopyW(q, u"C:\\src", nullptr, u"a.dll", u"", nullptr, u"C:\\dst\\", u"a.dll", c.style));
    Recorder rec;
    if (c.notified) rec.answers.push_back({c.notified, c.answer});
    ASSERT_TRUE(SetupCommitFileQueueW(nullptr, q, &Recorder::Callback, &rec));
    SetupCloseFileQueue(q);
    bool notified = false;
    for (const Seen& s : rec.seen) notified |= s.notification == c.notified;
    EXPECT_EQ(notified, c.notified != 0);
    // Three outcomes: "new" after a copy, "old" for a kept target, and an empty string when there
    // is no file. For "newer, target newer kept", 300 is later than 200, the answer is FALSE, and
    // "old" stays.
    EXPECT_EQ(Get(OnC("dst/a.dll")), c.copied ? "new" : (c.targetExists ? "old" : ""));
  }
}

TEST_F(FileQueue, BusyTargetIsReplacedAtTheReboot) {
  Put(OnC("dst/a.dll"), "old");
  QueueA(0);
  {
    // Keeps the target in use just for the commit. The block must end before the restart below,
    // which needs the file free.
    InUse held(OnC("dst/a.dll"));
    ASSERT_TRUE(Commit());
  }
  EXPECT_EQ(Get(OnC("dst/a.dll")), "old");
  // SPFILENOTIFY_FILEOPDELAYED takes the place of SPFILENOTIFY_ENDCOPY, while the commit as a
  // whole still succeeds.
  EXPECT_EQ(rec_.Kinds(), (std::vector<UINT>{SPFILENOTIFY_STARTCOPY, SPFILENOTIFY_FILEOPDELAYED}));
  EXPECT_EQ(SetupPromptReboot(queue_, nullptr, TRUE), SPFILEQ_REBOOT_RECOMMENDED);
  auto pending = plat::setup::PendingReplacements();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].second, OnC("dst/a.dll"));
  // The simulated restart carries out the pending replacement and empties the list.
  ASSERT_TRUE(plat::setup::Reboot());
  EXPECT_EQ(Get(OnC("dst/a.dll")), "new");
  EXPECT_TRUE(plat::setup::PendingReplacements().empty());
}

TEST_F(FileQueue, MissingSourceAsksForMediaAndTakesANewPath) {
  ::unlink(OnC("src/a.dll").c_str());
  MakeDir(OnC("disk2"));
  Put(OnC("disk2/a.dll"), "disk2");
  QueueA(0);
  // The source is gone, so the queue asks for the disk; this answer sends it on to newPath for the
  // same file name.
  rec_.answers.push_back({SPFILENOTIFY_NEEDMEDIA, FILEOP_NEWPATH});
  rec_.newPath = u"C:\\disk2";
  ASSERT_TRUE(Commit());
  EXPECT_EQ(Get(OnC("dst/a.dll")), "disk2");
  ASSERT_EQ(rec_.Kinds(), (std::vector<UINT>{SPFILENOTIFY_STARTCOPY, SPFILENOTIFY_NEEDMEDIA, SPFILENOTIFY_ENDCOPY}));
  EXPECT_EQ(rec_.seen[3].target, "Disk 1");
  // The request names the folder without the trailing backslash that QueueA passed.
  EXPECT_EQ(rec_.seen[3].source, "C:\\src|a.dll");
  // The end notification reports where the file really came from, not the path that was queued.
  EXPECT_EQ(rec_.seen[4].source, "C:\\disk2\\a.dll");
}

TEST_F(FileQueue, AnswersToAFailedCopy) {
  struct Case {
    UINT answer;
    BOOL committed;
    DWORD error;
  } cases[] = {{FILEOP_SKIP, TRUE, 0}, {FILEOP_ABORT, FALSE, ERROR_CANCELLED}};
  for (const Case& c : cases) {
    HSPFILEQ q = SetupOpenFileQueue();
    // This folder does not exist, so the first copy fails with ERROR_PATH_NOT_FOUND. The second
    // entry is sound, and whether b.dll appears tells if the queue went on.
    ASSERT_TRUE(SetupQueueCopyW(q, u"C:\\src", nullptr, u"a.dll", u"", nullptr, u"C:\\nofolder", nullptr, 0));
    ASSERT_TRUE(SetupQueueCopyW(q, u"C:\\src", nullptr, u"a.dll", u"", nullptr, u"C:\\dst", u"b.dll", 0));
    Recorder rec;
    rec.answers.push_back({SPFILENOTIFY_COPYERROR, c.answer});
    SetLastError(0);
    EXPECT_EQ(SetupCommitFileQueueW(nullptr, q, &Recorder::Callback, &rec), c.committed);
    if (!c.committed) {
      EXPECT_EQ(GetLastError(), c.error);
    }
    // A skip goes on with the next file; an abort stops the queue.
    EXPECT_EQ(Exists(OnC("dst/b.dll")), bool(c.committed));
    // Index 3 follows the starts of the queue, the subqueue and the copy.
    EXPECT_EQ(rec.seen[3].notification, UINT(SPFILENOTIFY_COPYERROR));
    EXPECT_EQ(rec.seen[3].error, UINT(ERROR_PATH_NOT_FOUND));
    SetupCloseFileQueue(q);
    ::unlink(OnC("dst/b.dll").c_str());
  }
}

TEST_F(FileQueue, DeletesAndALockedFileIsADeleteError) {
  Put(OnC("dst/x.dll"), "x");
  Put(OnC("dst/y.dll"), "y");
  ASSERT_TRUE(SetupQueueDeleteW(queue_, u"C:\\dst\\x.dll", nullptr));
  ASSERT_TRUE(SetupQueueDeleteW(queue_, u"C:\\dst", u"y.dll"));
  // Deleting a file that is not there is no error: it gets the same start and end as a real
  // deletion.
  ASSERT_TRUE(SetupQueueDeleteW(queue_, u"C:\\dst\\missing.dll", nullptr));
  {
    InUse held(OnC("dst/y.dll"));
    ASSERT_TRUE(Commit());
  }
  EXPECT_FALSE(Exists(OnC("dst/x.dll")));
  // A deletion of a file in use is not put off to the restart as a copy is; it is reported, and
  // the Recorder's skip leaves the file.
  EXPECT_TRUE(Exists(OnC("dst/y.dll")));
  EXPECT_EQ(rec_.Kinds(),
            (std::vector<UINT>{SPFILENOTIFY_STARTDELETE, SPFILENOTIFY_ENDDELETE, SPFILENOTIFY_STARTDELETE,
                               SPFILENOTIFY_DELETEERROR, SPFILENOTIFY_STARTDELETE, SPFILENOTIFY_ENDDELETE}));
  EXPECT_EQ(rec_.seen[5].target, "C:\\dst\\y.dll");
  EXPECT_EQ(rec_.seen[5].error, UINT(ERROR_SHARING_VIOLATION));
}

TEST_F(FileQueue, RefusesBadEntries) {
  EXPECT_FALSE(SetupQueueCopyW(queue_, u"C:", u"\\src", nullptr, u"", nullptr, u"C:\\dst", nullptr, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(SetupQueueCopyW(queue_, u"C:", u"\\src", u"a.dll", u"", nullptr, u"", nullptr, 0));
  EXPECT_FALSE(SetupQueueDeleteW(queue_, u"", nullptr));
  // The address of an int stands for a pointer that is no queue. The calls must recognise this and
  // refuse it.
  int other = 0;
  EXPECT_FALSE(SetupQueueDeleteW(&other, u"C:\\x", nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(SetupPromptReboot(&other, nullptr, TRUE), -1);
}

// The default callback's questions go to the responder; unanswered, each
// takes its box's default.
TEST(DefaultQueueCallback, AsksTheResponder) {
  std::vector<std::u16string> captions;
  // Used from the front, one for each box shown. Once they run out, the hook gives the default of
  // the box's type.
  std::vector<int> replies = {IDIGNORE, IDRETRY, IDYES};
  plat::prompts::ScopedMessageBoxHook hook([&](std::u16string_view caption, std::u16string_view, UINT type) {
    captions.emplace_back(caption);
    if (replies.empty()) return plat::prompts::DefaultAnswer(type);
    int r = replies.front();
    replies.erase(replies.begin());
    return r;
  });
  PVOID ctx = SetupInitDefaultQueueCallback(nullptr);
  ASSERT_NE(ctx, nullptr);
  FILEPATHS_W paths{u"C:\\t", u"C:\\s", ERROR_ACCESS_DENIED, 0};
  SOURCE_MEDIA_W media{nullptr, nullptr, u"Disk 2", u"A:\\", u"a.dll", 0};
  auto call = [&](UINT n, const void* p) { return SetupDefaultQueueCallbackW(ctx, n, UINT_PTR(p), 0); };
  // Raises no box and so uses up no reply; otherwise the replies would shift and the next checks
  // fail.
  EXPECT_EQ(call(SPFILENOTIFY_STARTCOPY, &paths), UINT(FILEOP_DOIT));
  EXPECT_EQ(call(SPFILENOTIFY_COPYERROR, &paths), UINT(FILEOP_SKIP));
  EXPECT_EQ(call(SPFILENOTIFY_NEEDMEDIA, &media), UINT(FILEOP_RETRY));
  EXPECT_EQ(call(SPFILENOTIFY_TARGETNEWER, &paths), UINT(TRUE));
  // From here the defaults: abort an error, keep an existing target.
  EXPECT_EQ(call(SPFILENOTIFY_DELETEERROR, &paths), UINT(FILEOP_ABORT));
  EXPECT_EQ(call(SPFILENOTIFY_TARGETEXISTS, &paths), UINT(FALSE));
  EXPECT_EQ(call(SPFILENOTIFY_ENDCOPY, &paths), UINT(NO_ERROR));
  // Five boxes for seven calls: starting and ending a copy ask nothing.
  EXPECT_EQ(captions, (std::vector<std::u16string>{u"Copy Error", u"Files Needed", u"Confirm File Replace",
                                                   u"Delete Error", u"Confirm File Replace"}));
  SetupTermDefaultQueueCallback(ctx);
}

TEST(RebootPrompt, YesRecordsARequestInTheRoot) {
  // The row that answers no comes first because requests add up in the root: 0 after it, then 1
  // after the yes.
  struct Case {
    int reply;
    INT result;
    int requests;
  } cases[] = {{IDNO, SPFILEQ_REBOOT_RECOMMENDED, 0},
               {IDYES, SPFILEQ_REBOOT_RECOMMENDED | SPFILEQ_REBOOT_IN_PROGRESS, 1}};
  for (const Case& c : cases) {
    plat::prompts::ScopedMessageBoxHook hook([&](std::u16string_view, std::u16string_view, UINT) { return c.reply; });
    // The last argument FALSE lets the prompt ask; the queue tests pass TRUE to read the result
    // without a box. With no queue given, a restart counts as recommended even when the answer is
    // no.
    EXPECT_EQ(SetupPromptReboot(nullptr, nullptr, FALSE), c.result);
    EXPECT_EQ(plat::setup::RebootRequests(), c.requests);
  }
  // The restart clears the requests.
  ASSERT_TRUE(plat::setup::Reboot());
  EXPECT_EQ(plat::setup::RebootRequests(), 0);
}

}  // namespace

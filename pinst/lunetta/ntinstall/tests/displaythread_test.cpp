#include <cxxabi.h>
#include <gtest/gtest.h>
#include <cstring>
#include <nt/module.h>
#include <nt/process.h>
#include <nt/sync.h>

#include <atomic>
#include <cstdlib>
#include <memory>

#include "display_fixture.h"
#include "errors.h"
#include "installobject.h"
#include "routines.h"
#include "symbol.h"

namespace {

// What the test displays saw, and a gate that holds one open.
struct Seen {
  // The display's thread writes these values and the test's thread reads them, hence the atomics.
  std::atomic<DWORD> thread{0};
  // Neither wait value in use, 0 or 1, equals -1, so a display that never ran can be told from one
  // that did.
  std::atomic<int> wait{-1};
  std::atomic<bool> returned{false};
  HANDLE gate = nullptr;
  HANDLE done = nullptr;  // set as the display's last act
};
// A display is a plain function pointer and has no way to receive the fixture, so it finds its
// Seen object here. The fixture sets it before a test body runs.
Seen* gSeen = nullptr;

int Succeeds(int& keepThread, CDisplayActionThread* thread) {
  gSeen->thread = GetCurrentThreadId();
  gSeen->wait = thread->GetWait();
  // Thread and wait value are noted before the gate, so a test can read them while the display is
  // held. With no gate the display runs straight through.
  if (gSeen->gate) WaitForSingleObject(gSeen->gate, INFINITE);
  keepThread = 0;
  gSeen->returned = true;
  // Comes after returned is set, so a test woken by this event finds the flag true, and nothing in
  // Seen is touched afterwards.
  if (gSeen->done) SetEvent(gSeen->done);
  return 1;
}

// Returns 1 like a display that went well; the refusal travels only through
// SetDisplaySucceeded(0).
int Declines(int& keepThread, CDisplayActionThread* thread) {
  thread->SetDisplaySucceeded(0);
  keepThread = 0;
  gSeen->returned = true;
  return 1;
}

// A dialog that ended with IDABORT: the start routine answers 0.
int Aborts(int& keepThread, CDisplayActionThread*) {
  keepThread = 0;
  gSeen->returned = true;
  return 0;
}

class DisplayThread : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    seen_ = std::make_unique<Seen>();
    gSeen = seen_.get();
  }
  // No display may still be running here, since it would use gSeen and the handles. A test that
  // starts one without waiting has to wait for done before it ends.
  void TearDown() override {
    if (seen_->gate) CloseHandle(seen_->gate);
    if (seen_->done) CloseHandle(seen_->done);
    gSeen = nullptr;
    DisplayTest::TearDown();
  }
  std::unique_ptr<Seen> seen_;
};

TEST_F(DisplayThread, WaitingStartReturnsAfterTheThreadEndedAndSetsTheCompletion) {
  std::unique_ptr<CDisplayAction> action(MakeAction("Show"));
  EXPECT_EQ(CDisplayActionThread::StartAsThread(&Succeeds, 1, section_), 1);
  EXPECT_TRUE(seen_->returned);
  EXPECT_NE(seen_->thread.load(), GetCurrentThreadId());
  EXPECT_EQ(seen_->wait.load(), 1);
  EXPECT_TRUE(EventSet(kInitCompleteEvent));
  EXPECT_TRUE(EventSet(kThreadCompleteEvent));
  // The action was only made and never run through Do(), and a display that succeeds leaves its
  // status alone.
  EXPECT_EQ(action->Status(), kStatusNotRun);
  EXPECT_EQ(ErrorCount(), 0u);
}

TEST_F(DisplayThread, StartWithoutWaitReturnsWhileTheDisplayRuns) {
  std::unique_ptr<CDisplayAction> action(MakeAction("Show"));
  // The gate is manual-reset: once set it stays open, so the second start below passes through it.
  // The done event is auto-reset, and the wait on it uses up the first display's signal.
  seen_->gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  seen_->done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // The completion of an earlier display is reset by this start.
  HANDLE complete = CreateEventW(nullptr, TRUE, TRUE, kThreadCompleteEvent);
  EXPECT_EQ(CDisplayActionThread::StartAsThread(&Succeeds, 0, section_), 1);
  EXPECT_FALSE(seen_->returned);
  EXPECT_EQ(seen_->wait.load(), 0);
  EXPECT_TRUE(EventSet(kInitCompleteEvent));
  // The handle in complete keeps the named event alive, so false means that it was reset and not
  // that it is missing.
  EXPECT_FALSE(EventSet(kThreadCompleteEvent));
  SetEvent(seen_->gate);
  EXPECT_EQ(WaitForSingleObject(seen_->done, INFINITE), WAIT_OBJECT_0);
  // The second start waits, and sets the completion at its end.
  EXPECT_EQ(CDisplayActionThread::StartAsThread(&Succeeds, 1, section_), 1);
  EXPECT_TRUE(EventSet(kThreadCompleteEvent));
  CloseHandle(complete);
}

// StartAsThread gives 1 in both rows, because the thread did start; how the display ended shows
// only in the action's status and the error list.
TEST_F(DisplayThread, DeclinedDisplayFailsItsActionAndAnAbortOnlyReports) {
  struct Row {
    const char* name;
    DisplayFunction display;
    int32_t status;
    size_t errors;
  } rows[] = {
      {"declined", &Declines, kStatusFailed, 0},
      {"aborted", &Aborts, kStatusNotRun, 1},  // message 104, the status untouched
  };
  for (const Row& row : rows) {
    // The action is made under the row's name, and the same name is passed as the section, which
    // is how the thread finds the action to mark as failed.
    std::unique_ptr<CDisplayAction> action(MakeAction(row.name));
    WString section(row.name, row.name + strlen(row.name));
    // Errors are not cleared between rows, so the difference is what counts. The ASSERT on it also
    // keeps back() from being called on an empty list.
    const size_t before = ErrorCount();
    EXPECT_EQ(CDisplayActionThread::StartAsThread(row.display, 1, section), 1) << row.name;
    EXPECT_EQ(action->Status(), row.status) << row.name;
    ASSERT_EQ(ErrorCount() - before, row.errors) << row.name;
    if (row.errors) {
      EXPECT_EQ(Errors().back(), "The setup display failed.");
    }
  }
}

// No action is made for Show here, so the refusal has nowhere to go and becomes an error, while
// the start itself still gives 1.
TEST_F(DisplayThread, DeclinedDisplayWithoutItsActionIsReported) {
  EXPECT_EQ(CDisplayActionThread::StartAsThread(&Declines, 1, section_), 1);
  ASSERT_EQ(ErrorCount(), 1u);
  EXPECT_EQ(Errors()[0], "The display section Show is not known to the installer.");
}

TEST_F(DisplayThread, NoDisplayRoutineIsRefused) {
  EXPECT_EQ(CDisplayActionThread::StartAsThread(nullptr, 1, section_), 0);
  ASSERT_EQ(ErrorCount(), 1u);
  EXPECT_EQ(Errors()[0], "The setup display has no display routine.");
}

// A thread that cannot set its event ends at once: the starter learns of it
// from the thread's end instead of waiting for ever, whether it waits for
// the display or not.
TEST_F(DisplayThread, ThreadThatEndsBeforeItsEventReleasesTheStarter) {
  for (int wait : {0, 1}) {
    HANDLE gone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(CloseHandle(gone));  // SetEvent on it fails
    HANDLE complete = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(CDisplayActionThread::StartWithEvents(&Succeeds, wait, section_, gone, complete), 0) << wait;
    EXPECT_FALSE(seen_->returned) << "the display never ran";
    // The zero timeout reads the state without blocking. With wait 1 the completion is set even
    // though no display ran; with wait 0 it stays unset.
    EXPECT_EQ(WaitForSingleObject(complete, 0), wait ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    CloseHandle(complete);
  }
}

// The names scripts write are the ones the compiler gives the routines.
TEST_F(DisplayThread, RoutineNamesAreTheCompilersNamesOfTheMembers) {
  // A null name gives the module of the running program, so the lookups below search the test
  // program itself.
  HMODULE program = GetModuleHandleW(nullptr);
  auto demangled = [](const std::string& name) {
    int status = 0;
    char* text = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    // On failure __cxa_demangle returns null, from which no string may be built, so the status is
    // tested first. On success the buffer comes from malloc and is released with free.
    std::string out = status == 0 ? text : "";
    std::free(text);
    return out;
  };
  WString starter(kStartAsThreadName, kStartAsThreadName + strlen(kStartAsThreadName));
  EXPECT_EQ(GetProcByName(program, starter, RoutineKind::kThreadStarter),
            reinterpret_cast<void*>(&CDisplayActionThread::StartAsThread));
  EXPECT_EQ(demangled(kStartAsThreadName),
            "CDisplayActionThread::StartAsThread(int (*)(int&, CDisplayActionThread*), int, "
            "std::__cxx11::basic_string<char16_t, std::char_traits<char16_t>, std::allocator<char16_t> >&)");
  for (const char* cls : {"CAlertDialog", "CBackgroundWnd", "CCableTestStatus", "CEnvCheck", "CGlyforaInstall",
                          "CGlyforaLimitedInstall", "CGlyforaWait", "CInsertDisk", "CInstallCompleteDialog",
                          "CLicenseDialog", "CUninstAreYouSure", "CUninstallCompleteDialog"}) {
    const std::string name = StartDisplayName(cls);
    EXPECT_EQ(demangled(name), std::string(cls) + "::StartDisplay(int&, CDisplayActionThread*)");
    EXPECT_NE(GetProcByName(program, WString(name.begin(), name.end()), RoutineKind::kDisplay), nullptr) << cls;
    // Each kind of caller finds only its own kind.
    EXPECT_EQ(GetProcByName(program, WString(name.begin(), name.end()), RoutineKind::kScript), nullptr) << cls;
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <nt/user.h>
#include <plat/clock.h>
#include <plat/root.h>
#include <plat/testing.h>

#include <crossinstancestore.h>
#include <devstate.h>

#include "encapsulator_fixture.h"
#include "monitor_settings.h"

namespace {

using pcltest::EncapsulatorTest;
using pcltest::FakeBinder;
using pcltest::TestEncapsulator;

constexpr uint32_t kPageDoneCode = 0x30000000;  // event 6 of the model: a finished page
constexpr uint32_t kCancelledCode = 0x16040008;  // event 1 of the model

void StoreMonitorWindow(const char16_t* key, HWND window) {
  CISErr e = CISErrOK;
  CrossInstanceStore store(&e, u"MsuiWndHandles", CISTypeNamed, u"statmon.INI");
  ASSERT_EQ(e, CISErrOK);
  uint32_t v = HandleToUlong(window);
  const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  ASSERT_EQ(store.StoreGenericBytes(key, bytes, 4), CISErrOK);
}

HWND MakeWindow() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"MonitorHere";
  RegisterClassW(&wc);
  return CreateWindowExW(0, u"MonitorHere", u"monitor", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

// The page-begin notices waiting for the window, as their wParams.
std::vector<WPARAM> PageBegins(HWND window) {
  std::vector<WPARAM> out;
  MSG msg;
  while (PeekMessageW(&msg, window, kMonitorPageBegin, kMonitorPageBegin, PM_REMOVE)) out.push_back(msg.wParam);
  return out;
}

_devstate Fresh() {
  _devstate s{};
  s.jobOpen = 1;
  s.clearedWord = 9;
  s.eventType = 99;
  s.eventCode = 99;
  return s;
}

TEST_F(EncapsulatorTest, WindowLookupWaitsOnTheFirstPageOnly) {
  plat::clock::SetVirtual(true, 0);
  auto e = Make();
  FakeBinder binder;
  e->SetBinder(&binder);
  ASSERT_EQ(BeginJob(*e), 0);
  // No window stored: 30 tries 2 seconds apart, then on without posting.
  uint64_t start = plat::clock::NowMs();
  EXPECT_EQ(e->BeginPage(&page, 1, &dc), 0);
  EXPECT_EQ(plat::clock::NowMs() - start, 30u * 2000u);
  EXPECT_EQ(e->StatusWindow(), nullptr);
  // A later page looks once without waiting, and finds the window now stored.
  HWND window = MakeWindow();
  ASSERT_NE(window, nullptr);
  StoreMonitorWindow(u"Brevant 1400C,LPT1", window);
  start = plat::clock::NowMs();
  EXPECT_EQ(e->BeginPage(&page, 2, &dc), 0);
  EXPECT_EQ(plat::clock::NowMs(), start);
  EXPECT_EQ(e->StatusWindow(), window);
  EXPECT_EQ(PageBegins(window), std::vector<WPARAM>{2});
  // The live handle is used again without the store.
  StoreMonitorWindow(u"Brevant 1400C,LPT1", nullptr);
  EXPECT_EQ(e->BeginPage(&page, 3, &dc), 0);
  EXPECT_EQ(PageBegins(window), std::vector<WPARAM>{3});
  // A window that went away is looked up again.
  DestroyWindow(window);
  EXPECT_EQ(e->BeginPage(&page, 4, &dc), 0);
  EXPECT_EQ(e->StatusWindow(), nullptr);
  EXPECT_EQ(plat::clock::NowMs(), start);
  e->EndJob(0);
}

TEST_F(EncapsulatorTest, WindowFoundOnTheFirstPage) {
  plat::clock::SetVirtual(true, 0);
  HWND window = MakeWindow();
  StoreMonitorWindow(u"Brevant 1400C,LPT1", window);
  auto e = Make();
  FakeBinder binder;
  e->SetBinder(&binder);
  ASSERT_EQ(BeginJob(*e), 0);
  EXPECT_EQ(e->BeginPage(&page, 1, &dc), 0);
  EXPECT_EQ(plat::clock::NowMs(), 0u);
  EXPECT_EQ(PageBegins(window), std::vector<WPARAM>{1});
  e->EndJob(0);
}

TEST_F(EncapsulatorTest, NoStatusLevelNoLookup) {
  plat::clock::SetVirtual(true, 0);
  HWND window = MakeWindow();
  StoreMonitorWindow(u"Brevant 1400C,NET1", window);
  auto e = Make(u"NET1");
  ASSERT_EQ(e->BeginJob(&dc, 0, nullptr, const_cast<WCHAR*>(u"Brevant 1400C"), 0, const_cast<WCHAR*>(u"NET1"), 0), 0);
  EXPECT_EQ(e->BeginPage(&page, 1, &dc), 0);
  EXPECT_EQ(e->EndJob(0), 0);
  EXPECT_EQ(plat::clock::NowMs(), 0u);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, window, 0, 0, PM_REMOVE));
}

// The monitor's window in a process of its own gets the page count with each
// page and the job-end notice.
TEST_F(EncapsulatorTest, NoticesReachTheMonitorOfAnotherProcess) {
  std::string file = plat::root::Path() + "/monitor";
  plat::testing::Child monitor("monitor_window_child", {"Brevant 1400C,NET1", file});
  ASSERT_TRUE(monitor.started());
  ASSERT_EQ(plat::testing::WaitForFileLine(file), "ready");
  std::remove(file.c_str());
  auto e = Make(u"NET1");
  FakeBinder binder;
  e->SetBinder(&binder);
  ASSERT_EQ(e->BeginJob(&dc, 0, nullptr, const_cast<WCHAR*>(u"Brevant 1400C"), 0, const_cast<WCHAR*>(u"NET1"), 0), 0);
  EXPECT_EQ(e->BeginPage(&page, 1, &dc), 0);
  EXPECT_EQ(e->FinishPage(), 0);
  EXPECT_EQ(e->BeginPage(&page, 2, &dc), 0);
  EXPECT_EQ(e->FinishPage(), 0);
  EXPECT_EQ(e->EndJob(0), 0);
  EXPECT_EQ(plat::testing::WaitForFileLine(file), "20:1 20:2 7:0");
  EXPECT_EQ(monitor.Wait(), 0);
}

TEST_F(EncapsulatorTest, FindStateReadsEvents) {
  auto e = Make();
  // 11 on an empty list.
  _devstate s = Fresh();
  EXPECT_EQ(e->FindState(&s, nullptr, 11), 0);
  EXPECT_EQ(s.clearedWord, 0u);
  EXPECT_EQ(s.setWord, 1u);
  EXPECT_EQ(s.eventCode, 0u);
  EXPECT_EQ(s.eventType, 0u);

  // 2 is ignored while events are suppressed.
  ASSERT_EQ(e->Events().AddEvent(1), 0);
  e->SuppressEvents();
  s = Fresh();
  EXPECT_EQ(e->FindState(&s, nullptr, 2), 0);
  EXPECT_EQ(s.eventType, 99u);
  e->EnableEvents();
  EXPECT_EQ(e->FindState(&s, nullptr, 2), 0);
  EXPECT_EQ(s.eventType, 1u);
  EXPECT_EQ(s.eventCode, kCancelledCode);

  // 16: event 1 goes, and the job is no longer open.
  s = Fresh();
  EXPECT_EQ(e->FindState(&s, nullptr, 16), 0);
  EXPECT_EQ(s.jobOpen, 0);
  int present = 1;
  e->Events().IsEventPresent(1, &present);
  EXPECT_EQ(present, 0);
}

TEST_F(EncapsulatorTest, FindStateCountsPagesDone) {
  auto e = Make();
  ASSERT_EQ(BeginJob(*e), 0);
  EXPECT_EQ(e->BeginPage(&page, 1, &dc), 0);  // one page-done pending
  EXPECT_EQ(e->FinishPage(), 0);              // event 6
  EXPECT_EQ(e->ControlPrinter(111, 0, nullptr), 0);  // another, with nothing pending for it
  e->EndJob(0);
  _devstate s = Fresh();
  EXPECT_EQ(e->FindState(&s, nullptr, 11), 0);
  EXPECT_EQ(s.eventType, 6u);
  EXPECT_EQ(s.eventCode, kPageDoneCode);
  EXPECT_EQ(s.jobOpen, 0);  // the last pending page of a closed job
  // The unawaited page-done is passed over (it is deleted as it is read).
  s = Fresh();
  EXPECT_EQ(e->FindState(&s, nullptr, 11), 0);
  EXPECT_EQ(s.eventType, 0u);
  EXPECT_EQ(s.jobOpen, 1);
}

TEST_F(EncapsulatorTest, FindStateAnswersAndDefaults) {
  auto e = Make();
  FakeBinder binder;
  e->SetBinder(&binder);
  // 7 to 9: the event the answer is about goes when it lasts until answered.
  ASSERT_EQ(e->Events().AddEvent(45), 0);
  for (USHORT request : {8, 7}) {
    _devstate s = Fresh();
    s.eventType = 45;
    EXPECT_EQ(e->FindState(&s, nullptr, request), 0);
    EXPECT_EQ(s.jobOpen, request == 7 ? 0 : 1);
  }
  int present = 1;
  e->Events().IsEventPresent(45, &present);
  EXPECT_EQ(present, 0);
  EXPECT_EQ(binder.responses, (std::vector<std::pair<USHORT, EVENT_TYPE>>{{8, 45}, {7, 45}}));

  // Status level 1 on a local port: the encapsulator's own defaults.
  e->SetRasterFlag(4);
  _devstate s = Fresh();
  s.request3Value = s.request6Value = 5;
  s.request4Text[0] = s.request5Text[0] = 'x';
  for (USHORT request : {1, 3, 4, 5, 6}) EXPECT_EQ(e->FindState(&s, nullptr, request), 0);
  EXPECT_EQ(s.progress, 1200u);
  EXPECT_EQ(s.request3Value, 0u);
  EXPECT_EQ(s.request4Text[0], 0);
  EXPECT_EQ(s.request5Text[0], 0);
  EXPECT_EQ(s.request6Value, 0u);
  EXPECT_TRUE(binder.findStates.empty());
  // Level 2: the binder fills the record.
  binder.level = 2;
  EXPECT_EQ(e->FindState(&s, nullptr, 3), 0);
  EXPECT_EQ(binder.findStates, std::vector<USHORT>{3});
  // A network port: the status level only.
  auto net = Make(u"NET1");
  net->SetBinder(&binder);
  s = Fresh();
  EXPECT_EQ(net->FindState(&s, nullptr, 1), 0);
  EXPECT_EQ(s.statusLevel, 2u);
  EXPECT_EQ(s.progress, 0u);
  // Without a binder nothing is filled in.
  auto none = Make();
  s = Fresh();
  none->SetRasterFlag(4);
  EXPECT_EQ(none->FindState(&s, nullptr, 1), 0);
  EXPECT_EQ(s.progress, 0u);
  EXPECT_EQ(none->FindState(nullptr, nullptr, 1), -4);
}

// The key and bytes the status monitor itself writes are what the lookup
// reads: the model name, a comma and the port without its colon.
TEST_F(EncapsulatorTest, FindsTheWindowTheStatusMonitorStores) {
  plat::clock::SetVirtual(true, 0);
  HWND window = MakeWindow();
  statmon::StoreWindowHandle(window, u"Brevant 1400C", u"LPT1:");
  auto e = Make();
  FakeBinder binder;
  e->SetBinder(&binder);
  ASSERT_EQ(BeginJob(*e), 0);
  EXPECT_EQ(e->BeginPage(&page, 1, &dc), 0);
  EXPECT_EQ(plat::clock::NowMs(), 0u);
  EXPECT_EQ(e->StatusWindow(), window);
  EXPECT_EQ(PageBegins(window), std::vector<WPARAM>{1});
  e->EndJob(0);
}

}  // namespace

/*
 * Drives an EventList and watches the status messages it posts to a real window. Events are
 * ordered by priority, and a change of the head is announced by a message whose wParam is 11 or
 * 16. After a post the list stays silent until MessageAcknowledge is called, so the tests place
 * that call with care between their adds and deletes. Posted reads the announcements from the
 * message queue, while Drain empties the list itself to show its order.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

#include <nt/user.h>

#include "core_caps.h"
#include "event_list.h"

namespace {

constexpr UINT kStatusMessage = WM_USER + 6;

struct EventListTest : ::testing::Test {
  void SetUp() override {
    caps = coretest::StandardCaps(&err);
    ASSERT_EQ(err, 0);
    // Classes stay registered for the process when the tests share one.
    static const bool registered = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = DefWindowProcW;
      wc.lpszClassName = u"StatusTarget";
      return RegisterClassW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    MSG stale;  // left by an earlier test of this process
    // The null window handle makes this take messages for every window of the thread, so that
    // nothing queued earlier reaches this test's window checks.
    while (PeekMessageW(&stale, nullptr, 0, 0, PM_REMOVE)) {
    }
    window = CreateWindowExW(0, u"StatusTarget", u"status", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    events = std::make_unique<EventList>(caps.get());
    // The window has to exist by now, since its handle is what the list posts to.
    events->RegisterStatusMonitor(window, kStatusMessage);
  }

  // The wParams of the status messages waiting for the window.
  std::vector<WPARAM> Posted() {
    std::vector<WPARAM> out;
    MSG msg;
    // This empties the window's queue, so each call to Posted returns only what arrived since the
    // call before it.
    while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE))
      if (msg.message == kStatusMessage) out.push_back(msg.wParam);
    return out;
  }

  std::vector<EVENT_TYPE> Drain() {
    std::vector<EVENT_TYPE> order;
    for (;;) {
      EVENT_TYPE t = 0;
      EVENT_PERSISTENCE_TYPE p = 0;
      ULONG detail = 0;
      events->GetDetailsFirstEvent(&t, &p, &detail);
      // A detail of 0 marks the empty list; the described types answer with nonzero values such as
      // 103 for type 3.
      if (detail == 0) return order;
      order.push_back(t);
      // Deleting by type takes away one entry at a time, so a type 6 listed twice shows up twice
      // in the order.
      events->DeleteEvent(t);
    }
  }

  long err = 0;
  std::unique_ptr<VPCapabilities> caps;
  HWND window = nullptr;
  std::unique_ptr<EventList> events;
};

using Wp = std::vector<WPARAM>;

TEST_F(EventListTest, EqualPrioritiesKeepArrivalOrderAndOneMessageWaitsForItsAcknowledgement) {
  EXPECT_EQ(events->AddEvent(3), 0);  // priority 3
  EXPECT_EQ(events->AddEvent(4), 0);  // 7, new head: no message while one is pending
  EXPECT_EQ(events->AddEvent(5), 0);  // 7, behind the first 7
  EXPECT_EQ(Posted(), Wp{11});
  events->MessageAcknowledge();
  // Type 3 now stands behind 4 and 5, so the head stays the same although the message has been
  // acknowledged.
  EXPECT_EQ(events->DeleteEvent(3), 0);  // not the head: no message
  EXPECT_EQ(Posted(), Wp{});
  EXPECT_EQ(events->AddEvent(3), 0);
  EXPECT_EQ(Drain(), (std::vector<EVENT_TYPE>{4, 5, 3}));
}

TEST_F(EventListTest, AnAcknowledgedMessageLetsTheNextHeadChangePost) {
  events->AddEvent(3);
  events->MessageAcknowledge();
  events->AddEvent(4);
  events->AddEvent(5);
  // The first 11 is for type 3 and the second for type 4 taking the head. Type 5 adds none, as it
  // queues behind 4 at equal priority.
  EXPECT_EQ(Posted(), (Wp{11, 11}));
}

TEST_F(EventListTest, TypeOneAtTheHeadIsAnnouncedWith16) {
  events->AddEvent(3);
  events->MessageAcknowledge();
  events->AddEvent(1);
  events->MessageAcknowledge();
  events->DeleteEvent(1);
  // One message for each head: type 3, then type 1 with 16, then type 3 again once type 1 is
  // deleted.
  EXPECT_EQ(Posted(), (Wp{11, 16, 11}));
}

TEST_F(EventListTest, OnlyTypeSixRepeats) {
  events->AddEvent(5);
  events->AddEvent(5);
  events->AddEvent(6);
  events->AddEvent(6);
  EXPECT_EQ(Drain(), (std::vector<EVENT_TYPE>{5, 6, 6}));
}

TEST_F(EventListTest, DetailsOfTheFirstAndOfASpecificEvent) {
  EVENT_TYPE t = 9;
  EVENT_PERSISTENCE_TYPE p = 9;
  ULONG detail = 9;
  EXPECT_EQ(events->GetDetailsFirstEvent(&t, &p, &detail), 0);
  EXPECT_EQ(std::make_tuple(t, p, detail), std::make_tuple(0u, 0u, 0u));
  events->AddEvent(3);
  events->AddEvent(4);
  t = 3;
  events->GetDetailsSpecificEvent(&t, &p, &detail);
  EXPECT_EQ(std::make_tuple(t, p, detail), std::make_tuple(3u, 0u, 103u));
  events->GetDetailsFirstEvent(&t, &p, &detail);
  EXPECT_EQ(std::make_tuple(t, p, detail), std::make_tuple(4u, 2u, 104u));
  int present = 0;
  events->IsEventPresent(5, &present);
  EXPECT_EQ(present, 0);
  // Starts at 7, so reading 0 proves that the call wrote its answer; equal priorities do not count
  // as higher.
  int higher = 7;
  EXPECT_EQ(events->CompareEventPriorities(4, 5, &higher), 0);
  EXPECT_EQ(higher, 0);
  EXPECT_EQ(events->CompareEventPriorities(4, 3, &higher), 0);
  EXPECT_EQ(higher, 1);
}

TEST_F(EventListTest, AnUndescribedTypeChangesNothing) {
  EXPECT_EQ(events->AddEvent(55), -803);
  int higher = 1;
  EXPECT_EQ(events->CompareEventPriorities(55, 3, &higher), -803);
  // The failing comparison still overwrites the 1 with 0.
  EXPECT_EQ(higher, 0);
  EXPECT_EQ(Drain(), std::vector<EVENT_TYPE>{});
  EXPECT_EQ(Posted(), Wp{});
}

TEST_F(EventListTest, SuppressedNotificationPostsOnceEnabledAgain) {
  events->EnableEventNotification();  // empty: nothing
  events->SuppressEventNotification();
  events->AddEvent(3);
  EXPECT_EQ(Posted(), Wp{});
  // The head that arrived during suppression is announced now, not lost.
  events->EnableEventNotification();
  EXPECT_EQ(Posted(), Wp{11});
}

TEST_F(EventListTest, ADestroyedWindowGetsNothing) {
  ASSERT_TRUE(DestroyWindow(window));
  EXPECT_EQ(events->AddEvent(3), 0);
  EXPECT_EQ(events->DeleteEvent(3), 0);
  EXPECT_EQ(Posted(), Wp{});
}

}  // namespace

/*
 * Keeps printer events sorted by falling priority and tells a monitor window when the most
 * important one changes. AddEvent fills an entry from the capabilities and inserts it, DeleteEvent
 * removes it, and both post through Notify only if the head was affected. One message may be
 * outstanding until MessageAcknowledge, after which the monitor reads the current head.
 */
#include "event_list.h"

#include <new>

#include <nt/user.h>

#include "vpcaps.h"

EventList::EventList(VPCapabilities* capabilities)
    : window_(nullptr), message_(0), pending_(0), notificationEnabled_(1), capabilities_(capabilities) {}

EventList::~EventList() {
  while (!events_.Empty()) delete static_cast<EventInfo*>(events_.GetHead());
}

LONG EventList::RegisterStatusMonitor(void* window, UINT message) {
  window_ = static_cast<HWND>(window);
  message_ = static_cast<USHORT>(message);
  // A new monitor owes no acknowledgement for messages sent to the old one.
  pending_ = 0;
  return 0;
}

LONG EventList::MessageAcknowledge() {
  pending_ = 0;
  return 0;
}

// At most one message until the monitor acknowledges it; a window that is
// gone gets nothing and leaves nothing pending.
void EventList::Notify(WPARAM wParam) {
  if (!notificationEnabled_ || pending_ || !window_ || !IsWindow(window_)) return;
  // Pending is set only if the post succeeded; otherwise no acknowledgement would come and later
  // messages would be blocked.
  if (PostMessageW(window_, message_, wParam, 0)) pending_ = 1;
}

// A type already listed is left alone and counts as success, except kEventRepeatable. The list
// owns the entry once it is inserted; on failure it is freed here.
LONG EventList::AddEvent(EVENT_TYPE type) {
  if (type != kEventRepeatable && FindEventEntry(type)) return 0;
  auto* info = new (std::nothrow) EventInfo{};
  if (!info) return -3;
  LONG r = capabilities_ ? capabilities_->GetEventInfo(type, info) : -4;
  if (r == 0) {
    // Equal priorities keep their order of arrival: adding 3 to 5, 3, 1 puts it between 3 and 1.
    EventInfo* lower = FindEventWithLowerPriority(info->priority);
    r = lower ? events_.AddBefore(lower, info) : events_.AddTail(info);
  }
  if (r != 0) {
    delete info;
    return r;
  }
  if (events_.IsHead(info)) Notify(type == kEventAnnouncedApart ? kNotifyFirstEventType1 : kNotifyHeadChanged);
  return 0;
}

LONG EventList::DeleteEvent(EVENT_TYPE type) {
  EventInfo* info = FindEventEntry(type);
  if (!info) return 0;
  const bool wasHead = events_.IsHead(info);
  // Unlinks the entry, which must happen before it is deleted.
  events_.GetEntry(info);
  delete info;
  if (wasHead) Notify(kNotifyHeadChanged);
  return 0;
}

LONG EventList::IsEventPresent(EVENT_TYPE type, int* present) {
  *present = FindEventEntry(type) ? 1 : 0;
  return 0;
}

LONG EventList::GetDetailsFirstEvent(EVENT_TYPE* type, EVENT_PERSISTENCE_TYPE* persistence, ULONG* detail) {
  auto* info = static_cast<EventInfo*>(events_.PeekHead());
  *type = info ? info->type : 0;
  *persistence = info ? info->persistence : 0;
  *detail = info ? info->detail : 0;
  return 0;
}

// type is both input and output: it names the event sought and becomes 0 when that is not listed.
LONG EventList::GetDetailsSpecificEvent(EVENT_TYPE* type, EVENT_PERSISTENCE_TYPE* persistence, ULONG* detail) {
  EventInfo* info = FindEventEntry(*type);
  *type = info ? info->type : 0;
  *persistence = info ? info->persistence : 0;
  *detail = info ? info->detail : 0;
  return 0;
}

LONG EventList::CompareEventPriorities(EVENT_TYPE a, EVENT_TYPE b, int* aIsHigher) {
  *aIsHigher = 0;
  if (!capabilities_) return -4;
  EventInfo ia{}, ib{};
  LONG r = capabilities_->GetEventInfo(a, &ia);
  if (r == 0) r = capabilities_->GetEventInfo(b, &ib);
  if (r != 0) return r;
  *aIsHigher = ia.priority > ib.priority ? 1 : 0;
  return 0;
}

LONG EventList::SuppressEventNotification() {
  notificationEnabled_ = 0;
  return 0;
}

LONG EventList::EnableEventNotification() {
  notificationEnabled_ = 1;
  // Changes made while suppressed posted nothing, so the monitor is told to look again.
  if (!events_.Empty()) Notify(kNotifyHeadChanged);
  return 0;
}

LONG EventList::WalkList() { return 0; }

EventInfo* EventList::FindEventWithLowerPriority(EVENT_PRIORITY priority) {
  for (void* e = events_.PeekHead(); e; e = events_.PeekNext(e))
    if (static_cast<EventInfo*>(e)->priority < priority) return static_cast<EventInfo*>(e);
  return nullptr;
}

EventInfo* EventList::FindEventEntry(EVENT_TYPE type) {
  for (void* e = events_.PeekHead(); e; e = events_.PeekNext(e))
    if (static_cast<EventInfo*>(e)->type == type) return static_cast<EventInfo*>(e);
  return nullptr;
}

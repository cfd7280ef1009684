// The printer status events of one encapsulator, most urgent first, and the
// one-at-a-time notification of the status monitor's window.
#pragma once

#include <cstdint>

#include <nt/base.h>

#include "vp_list.h"
#include "vpcaps_records.h"
#include "vpcore_api.h"

class VPCapabilities;

// EVENT_TYPE (0 to 54, described by the capability data) and EventInfo come
// with the capability records.
using EVENT_PRIORITY = int32_t;
using EVENT_PERSISTENCE_TYPE = uint32_t;

inline constexpr EVENT_TYPE kEventRepeatable = 6;       // may be listed more than once
inline constexpr EVENT_TYPE kEventAnnouncedApart = 1;   // announced with wParam 16
inline constexpr EVENT_TYPE kEventPathFailure = 26;
inline constexpr EVENT_TYPE kEventPathFailure1106 = 27;
inline constexpr EVENT_TYPE kEventSpoolerWriteFailure = 31;
inline constexpr EVENT_TYPE kEventAllTypes = 55;

inline constexpr WPARAM kNotifyFirstEventType1 = 16;
inline constexpr WPARAM kNotifyHeadChanged = 11;

class VPCORE_API EventList {
 public:
  explicit EventList(VPCapabilities* capabilities);
  ~EventList();
  EventList(const EventList&) = delete;
  EventList& operator=(const EventList&) = delete;

  LONG RegisterStatusMonitor(void* window, UINT message);
  LONG MessageAcknowledge();
  // -3 without memory; the capability query's code for an undescribed type.
  LONG AddEvent(EVENT_TYPE type);
  LONG DeleteEvent(EVENT_TYPE type);
  LONG IsEventPresent(EVENT_TYPE type, int* present);
  LONG GetDetailsFirstEvent(EVENT_TYPE* type, EVENT_PERSISTENCE_TYPE* persistence, ULONG* detail);
  // *type names the type asked for on entry.
  LONG GetDetailsSpecificEvent(EVENT_TYPE* type, EVENT_PERSISTENCE_TYPE* persistence, ULONG* detail);
  LONG CompareEventPriorities(EVENT_TYPE a, EVENT_TYPE b, int* aIsHigher);
  LONG SuppressEventNotification();
  LONG EnableEventNotification();
  LONG WalkList();

 protected:
  EventInfo* FindEventWithLowerPriority(EVENT_PRIORITY priority);
  EventInfo* FindEventEntry(EVENT_TYPE type);

 private:
  void Notify(WPARAM wParam);

  List events_;
  HWND window_;
  USHORT message_;
  int32_t pending_;
  int32_t notificationEnabled_;
  VPCapabilities* capabilities_;
};

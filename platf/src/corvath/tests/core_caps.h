// The first model's capabilities with the fields the core-service tests
// vary set to known values: event descriptions, data-path flags, pen lists.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "caps_fixture.h"

namespace coretest {

struct EventRow {
  uint32_t type;
  int32_t priority;
  uint32_t persistence;
  uint32_t detail;
};

struct CapsChanges {
  std::vector<EventRow> events;
  uint32_t pathFlags1 = 0;
  const char* pens1 = "AB";
  const char* pens2 = "C";
};

inline void Put32(captest::Bytes& b, uint32_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

inline std::unique_ptr<VPCapabilities> OpenCaps(const CapsChanges& c, long* err) {
  auto records = captest::Records(captest::ModelFile());
  captest::Bytes& main = captest::RecordOf(records, kCapMainRecord);
  for (const EventRow& e : c.events) {
    const uint32_t at = capfmt::kEventTable + capfmt::kEventSize * e.type;
    Put32(main, at, e.type);
    Put32(main, at + 4, uint32_t(e.priority));
    Put32(main, at + 8, e.persistence);
    Put32(main, at + 12, e.detail);
  }
  Put32(main, capfmt::kDataPath + 4, c.pathFlags1);
  std::memset(&main[capfmt::kPens1], 0, 16);
  std::memcpy(&main[capfmt::kPens1], c.pens1, std::strlen(c.pens1));
  std::memcpy(&main[capfmt::kPens2], c.pens2, std::strlen(c.pens2));
  return captest::Open(captest::Image(records), err);
}

// Priorities the event tests rely on: type 0 lowest, then the path events.
inline std::vector<EventRow> StandardEvents() {
  return {{0, 0, 0, 0},   {1, 9, 1, 101}, {3, 3, 0, 103}, {4, 7, 2, 104}, {5, 7, 0, 105},
          {6, 2, 0, 106}, {26, 5, 0, 126}, {27, 6, 0, 127}, {31, 8, 0, 131}};
}

inline std::unique_ptr<VPCapabilities> StandardCaps(long* err) {
  CapsChanges changes;
  changes.events = StandardEvents();
  return OpenCaps(changes, err);
}

}  // namespace coretest

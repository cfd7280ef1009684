// The printer-management object tables: the objects a binder watches, the
// PML type of their values and the status events the values raise. The
// model's capability record names the table by its selector.
#pragma once

#include <array>
#include <cstdint>

#include <nt/base.h>

#include <pml_row_objects.h>

#include "vpcaps_records.h"
#include "vpcore_api.h"

// How an event row tests an object's value v.
enum PMLEventTest : uint8_t {
  kTestMasked = 1,  // (v AND mask) = value
  kTestEqual = 2,   // v = value
  kTestOnTrap = 3,  // a trap of the object is being evaluated
};

struct PMLEventRow {
  EVENT_TYPE event;
  uint8_t test;
  uint32_t mask;
  uint32_t value;
};

// An empty row has no item.
struct PMLTableRow {
  const BYTE* item;  // PML item: header (type 0, identifier length), then the identifier
  uint16_t itemLength;
  uint8_t type;
  uint16_t flags;
  const PMLEventRow* events;
  uint16_t eventCount;
};

inline constexpr int kPMLTableRows = kPMLRowCount;
inline constexpr uint16_t kPMLItemHeader = 2;
inline constexpr uint16_t kPMLTrapObject = 0x4;  // traps are asked for and evaluated

using PMLObjectTable = std::array<PMLTableRow, kPMLTableRows>;

// Rows with a fixed role in the binder.
enum PMLRow : int {
  kRowReadBeforeControl = 0,
  kRowContinue = 1,
  kRowRequest6 = 3,
  kRowRequest4Text = 4,
  kRowRequest5Text = 5,
  kRowCancel = 6,
  kRowDeviceStatus = 10,
  kRowRequest3 = 11,
  kRowRequest1 = 13,
  kRowPowerDown = 17,
  kRowControlCode = 20,
  kRowPenInit = 21,
  kRowPenIdentification = 29,
  kRowControl112 = 30,
  kRowControl103 = 32,
  kRowControl104 = 33,
};

// The table of selector 1, 2, 4, 16, 32, 64 or 128; null for any other.
VPCORE_API const PMLObjectTable* PMLTableFor(uint32_t selector);

// Truth of an event row's test for a value; a trap test holds only while a
// trap is being evaluated.
inline bool EventTestHolds(const PMLEventRow& row, uint32_t value, bool trap) {
  switch (row.test) {
    case kTestMasked:
      return (value & row.mask) == row.value;
    case kTestEqual:
      return value == row.value;
    case kTestOnTrap:
      return trap;
    default:
      return false;
  }
}

// Status events that printer management raises outside the tables' rows.
inline constexpr EVENT_TYPE kEventLinkLost = 32;
inline constexpr EVENT_TYPE kEventPortUnusable = 33;
inline constexpr EVENT_TYPE kEventPowerDownAsked = 44;   // row 17 reads 2
inline constexpr EVENT_TYPE kEventPenAlignment1 = 22;    // answered by initialising the pens
inline constexpr EVENT_TYPE kEventPenAlignment2 = 23;
inline constexpr uint32_t kPowerDownAskedValue = 2;

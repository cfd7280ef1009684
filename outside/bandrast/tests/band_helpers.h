// Helpers shared by the text and 24-bit tests and the benchmark: a text
// packet's fixed part as the producer sends it, and a DeviceContext as the
// engine's ctx whose memory and spool callbacks are a fake driver's.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "bandrast.h"
#include "device_context.h"
#include "fake_driver.h"
#include "kmhalf.h"
#include "kmhalf_text.h"

namespace bandrast_test {

std::vector<uint8_t> TextPacket(const kmhalf::TextRun& run, uint32_t opaque, kmhalf::Rect rect, uint32_t fore,
                                uint32_t back);

// Lives on the process heap, as the driver's records do: the plug-in's
// pointer probes answer those from the heap's table.
struct DcHost {
  DeviceContext dc;  // first: the ctx is the host's address
  FakeDriver* fake;
  static std::unique_ptr<DcHost, void (*)(DcHost*)> Make(FakeDriver& fake);
};

// The fake driver's callbacks for a DcHost ctx.
RBPACALLBACKS HostCallbacks();

}  // namespace bandrast_test

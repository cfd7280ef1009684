/*
 * Base state and default behaviour of a data encapsulator: it keeps copies of the port and printer
 * names, an event list built on the capabilities, and a block pool released on destruction. The
 * transfer methods here do nothing and report success.
 */
#include "encapsulator.h"

#include "core_heap.h"

namespace {

// Copies at most size - 1 characters and terminates; a null name is empty.
void CopyName(WCHAR* out, size_t size, const WCHAR* name) {
  // Stopping at n + 1 < size leaves room for the terminator: a size of 4 copies at most three
  // characters.
  size_t n = 0;
  if (name)
    for (; n + 1 < size && name[n]; ++n) out[n] = name[n];
  out[n] = 0;
}

}  // namespace

// Being noexcept, a null from here makes the new expression yield null without running the
// constructor.
void* VPDataEncapsulator::operator new(size_t size) noexcept { return vpcore::HeapNew(size); }

void VPDataEncapsulator::operator delete(void* p) noexcept { vpcore::HeapDelete(p); }

VPDataEncapsulator::VPDataEncapsulator(VPCapabilities* capabilities, WCHAR* port, WCHAR* printerName, long* err)
    : dataPath_(nullptr),
      pool_(),
      eventList_(capabilities),
      statusWindow_(nullptr),
      statusMessage_(0),
      rasterWord_(0),
      optionWord_(255) {
  CopyName(portName_, kEncapsulatorPortChars, port);
  CopyName(printerName_, kEncapsulatorPrinterChars, printerName);
  if (err) *err = 0;
}

VPDataEncapsulator::~VPDataEncapsulator() { pool_.DeleteAllBlocks(); }

// A refused value leaves the earlier options in force.
LONG VPDataEncapsulator::SetOptions(ULONG options) {
  if (options >= kEncapsulatorOptionLimit) return kEncapsulatorBadOption;
  optionWord_ = options;
  return 0;
}

LONG VPDataEncapsulator::PickAndKick(DeviceContext*) { return 0; }
int VPDataEncapsulator::UseIO(int, DeviceContext*) { return 0; }
void VPDataEncapsulator::FreeIO() {}
// Leaves the caller's buffer unwritten despite the 0.
LONG VPDataEncapsulator::GetFwVersion(char*) { return 0; }
void VPDataEncapsulator::GetBufferSize(ULONG*) {}
LONG VPDataEncapsulator::SendData(void*, ULONG) { return 0; }
LONG VPDataEncapsulator::EchoData(void*, ULONG) { return 0; }
LONG VPDataEncapsulator::EncapsulatePick(PUBLICPAGEDATA*, DeviceContext*) { return 0; }

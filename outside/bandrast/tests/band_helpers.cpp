/*
 * Builds text packets and a DeviceContext host for tests that need more than the plain fake
 * driver. The engine hands its ctx back to each callback; the memory and spool callbacks recover
 * the DcHost from it and forward to the fake driver with the driver itself as ctx. The fake driver
 * is only borrowed, so it must outlive the host.
 */
#include "band_helpers.h"

#include <nt/memory.h>

namespace bandrast_test {

namespace {

FakeDriver& Fake(void* ctx) { return *static_cast<DcHost*>(ctx)->fake; }

}  // namespace

std::vector<uint8_t> TextPacket(const kmhalf::TextRun& run, uint32_t opaque, kmhalf::Rect rect, uint32_t fore,
                                uint32_t back) {
  kmhalf::TextOutCall call;
  call.opaque = opaque;
  call.textRect = rect;
  call.foreground = fore;
  call.background = back;
  call.bandEngineBytes = kmhalf::EncodeTextRun(run);
  // Only the first piece is returned, the fixed part that the tests pass to RBNTTextOut.
  return kmhalf::TextOutPacket(call).Pieces()[0];
}

std::unique_ptr<DcHost, void (*)(DcHost*)> DcHost::Make(FakeDriver& fake) {
  // No constructor runs here, so the zeroed memory is what gives dc its initial state.
  auto* host = static_cast<DcHost*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(DcHost)));
  if (host) host->fake = &fake;
  // Heap memory must go back through HeapFree, so the pointer carries its own deleter; a failed
  // allocation gives a null pointer.
  return {host, [](DcHost* p) {
            if (p) HeapFree(GetProcessHeap(), 0, p);
          }};
}

RBPACALLBACKS HostCallbacks() {
  RBPACALLBACKS c{};
  c.RBPAGlobalAlloc = [](void* ctx, void* owner, uint16_t flags, uint32_t size) {
    return Fake(ctx).callbacks.RBPAGlobalAlloc(&Fake(ctx), owner, flags, size);
  };
  c.RBPAGlobalLock = [](void* ctx, RBPAHANDLE h) { return Fake(ctx).callbacks.RBPAGlobalLock(&Fake(ctx), h); };
  c.RBPAGlobalFree = [](void* ctx, RBPAHANDLE h, void* u) {
    return Fake(ctx).callbacks.RBPAGlobalFree(&Fake(ctx), h, u);
  };
  c.RBPAGlobalReAlloc = [](void* ctx, void* u, RBPAHANDLE h, uint32_t size, uint32_t flags) {
    return Fake(ctx).callbacks.RBPAGlobalReAlloc(&Fake(ctx), u, h, size, flags);
  };
  c.RBPAGlobalUnLock = [](void* ctx, RBPAHANDLE h) { return Fake(ctx).callbacks.RBPAGlobalUnLock(&Fake(ctx), h); };
  // The plane passes through unchanged; only ctx is exchanged.
  c.RBPAWriteSpool = [](void* plane, void* ctx, char* b, uint16_t n, uint32_t* offset) {
    return Fake(ctx).callbacks.RBPAWriteSpool(plane, &Fake(ctx), b, n, offset);
  };
  c.RBPAYieldCallback = [](void*) {};
  c.RBPARLCompactAll = [](void*, void*, uint32_t) { return uint32_t(0); };
  return c;
}

}  // namespace bandrast_test

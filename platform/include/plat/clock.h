// The platform clock: monotonic milliseconds, or a virtual clock that tests
// advance by hand. With the virtual clock Sleep() advances time at once and
// a timed wait ends when virtual time passes its deadline, so time-outs are
// tested without real sleeps. Machine setting Clock=virtual starts every
// process of the root on the virtual clock at 0.
#pragma once

#include <cstdint>

#include <nt/base.h>

namespace plat::clock {

PLATAPI uint64_t NowMs();
// 100-nanosecond units since an arbitrary start (the performance counter).
PLATAPI uint64_t Now100ns();
PLATAPI bool IsVirtual();
PLATAPI void SetVirtual(bool on, uint64_t startMs = 0);
PLATAPI void Advance(uint64_t ms);
// A real sleep, or an advance of the virtual clock.
PLATAPI void SleepMs(uint32_t ms);
// Sleep a short real interval between polls of a waiting loop.
PLATAPI void PollPause();

}  // namespace plat::clock

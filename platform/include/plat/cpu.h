// Processor probes: what the common services learn with CPUID and from the
// x87 unit. Each answer comes from the processor itself, or from the root's
// machine.ini when a test sets it (CpuidEdx, FpuStatus, FpuControl), so the
// callers' decisions can be tested for any processor class.
#pragma once

#include <cstdint>

#include <nt/base.h>

namespace plat::cpu {

inline constexpr uint32_t kFeatureFpu = 1u << 0;
inline constexpr uint32_t kFeatureMmx = 1u << 23;

// EDX of CPUID function 1: the feature flags.
PLATAPI uint32_t CpuidEdx();

// The x87 unit right after FNINIT: the status word (FNSTSW) and the control
// word (FNSTCW), each stored into a word preset to 0x5A5A, so a unit that
// does not answer leaves the preset. A working unit gives status 0 and a
// control word whose bits 0x103F are 0x3F. The caller's x87 control word is
// restored afterwards.
struct FpuWords {
  uint16_t status;
  uint16_t control;
};
PLATAPI FpuWords ProbeFpu();

}  // namespace plat::cpu

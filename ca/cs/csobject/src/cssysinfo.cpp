// The OS family and the processor class.
#include <nt/kernel.h>
#include <plat/cpu.h>

#include "cssystem.h"

// Classifies the operating system and the processor afresh on each call, with CSHaveFloatingPoint
// ruling out other architectures through CSSystemArchitecture before it probes the FPU.
CSOSVersion CSGetOSVersion() {
  OSVERSIONINFOW info{};
  // GetVersionExW fails unless the structure's size is filled in first.
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExW(&info)) return CSOSUnknown;
  switch (info.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
      return CSOSWin32s;
    case VER_PLATFORM_WIN32_WINDOWS:
      return CSOSWin95;
    case VER_PLATFORM_WIN32_NT:
      return CSOSWinNT;
    default:
      return CSOSUnknown;
  }
}

TQZSysArch CSSystemArchitecture() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  if (info.wProcessorArchitecture != PROCESSOR_ARCHITECTURE_INTEL) return TQZArchNotIntel;
  if (info.dwProcessorType == PROCESSOR_INTEL_386) return TQZArch386;
  if (info.dwProcessorType == PROCESSOR_INTEL_486) return TQZArch486;
  // CPUID is asked last because a 386 or an early 486 lacks the instruction.
  return (plat::cpu::CpuidEdx() & plat::cpu::kFeatureMmx) ? TQZArchPentiumMMX : TQZArchPentium;
}

BOOL CSHaveFloatingPoint() {
  if (CSSystemArchitecture() == TQZArchNotIntel) return FALSE;
  plat::cpu::FpuWords words = plat::cpu::ProbeFpu();
  // A freshly initialised x87 has control word 0x037F, and 0x037F & 0x103F is 0x3F.
  return (words.status & 0xFF) == 0 && (words.control & 0x103F) == 0x3F;
}

/*
 * Answers two questions about the processor: its CPUID feature word and the state of a freshly
 * reset x87 unit. Each answer comes from the machine's settings where the matching key exists,
 * otherwise from the hardware, or from fixed values on a host that isn't x86.
 */
#include <plat/cpu.h>
#include <plat/root.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace plat::cpu {
namespace {

uint32_t HardwareCpuidEdx() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
  return d;
#else
  // No x86 processor under us: answer as a Pentium-class part with an x87
  // unit and MMX, the class the emulated machine reports.
  return kFeatureFpu | kFeatureMmx;
#endif
}

FpuWords HardwareFpuWords() {
  // The seed shows whether a unit answered: an x87 overwrites both words, while without one they
  // stay 0x5A5A.
  FpuWords w{0x5A5A, 0x5A5A};
#if defined(__x86_64__) || defined(__i386__)
  uint16_t saved = 0;
  __asm__ volatile("fnstcw %0" : "=m"(saved));
  // fninit resets rounding and exception masks, so the thread's control word is saved before and
  // reloaded after.
  __asm__ volatile("fninit\n\tfnstsw %0\n\tfnstcw %1" : "+m"(w.status), "+m"(w.control));
  __asm__ volatile("fldcw %0" : : "m"(saved));
#else
  w = {0x0000, 0x037F};
#endif
  return w;
}

uint16_t Word(std::string_view key, uint16_t hardware) {
  return uint16_t(machine::GetInt(key, hardware));
}

}  // namespace

uint32_t CpuidEdx() {
  if (machine::Has("CpuidEdx")) return uint32_t(machine::GetInt("CpuidEdx", long(HardwareCpuidEdx())));
  return HardwareCpuidEdx();
}

FpuWords ProbeFpu() {
  bool status = machine::Has("FpuStatus"), control = machine::Has("FpuControl");
  FpuWords w = (status && control) ? FpuWords{0, 0} : HardwareFpuWords();
  if (status) w.status = Word("FpuStatus", w.status);
  if (control) w.control = Word("FpuControl", w.control);
  return w;
}

}  // namespace plat::cpu

/*
 * Checks the processor queries: the feature bits from CpuidEdx and the status and control words
 * from ProbeFpu. The x86-only tests ask the real processor, while the later ones write machine
 * settings that answer in its place. WorkingUnit gives the verdict on a probe for both kinds.
 */
#include <gtest/gtest.h>

#include <plat/cpu.h>
#include <plat/root.h>

namespace {

// Needs a clear low status byte, control bits 0-5 set and bit 12 clear; FNINIT's 0x037F passes,
// since 0x037F & 0x103F is 0x3F.
bool WorkingUnit(plat::cpu::FpuWords w) { return (w.status & 0xFF) == 0 && (w.control & 0x103F) == 0x3F; }

#if defined(__x86_64__) || defined(__i386__)
uint16_t ControlWord() {
  uint16_t cw = 0;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  return cw;
}
void SetControlWord(uint16_t cw) { __asm__ volatile("fldcw %0" : : "m"(cw)); }

TEST(Cpu, AsksTheProcessor) {
  uint32_t edx = plat::cpu::CpuidEdx();
  EXPECT_TRUE(edx & plat::cpu::kFeatureFpu);
  EXPECT_TRUE(edx & plat::cpu::kFeatureMmx);  // every x86-64 processor has MMX
  EXPECT_TRUE(WorkingUnit(plat::cpu::ProbeFpu()));
}

TEST(Cpu, ProbeKeepsTheCallersControlWord) {
  uint16_t before = ControlWord();
  SetControlWord(0x0F7F);  // round toward zero
  plat::cpu::FpuWords w = plat::cpu::ProbeFpu();
  EXPECT_EQ(w.control & 0x0F00, 0x0300);  // FNINIT's own rounding and precision
  EXPECT_EQ(ControlWord(), 0x0F7F);
  SetControlWord(before);
}
#endif

TEST(Cpu, MachineSettingsAnswerInstead) {
  plat::machine::Set("CpuidEdx", "0x00000001");
  EXPECT_EQ(plat::cpu::CpuidEdx(), 1u);
  plat::machine::Set("CpuidEdx", "0xFFFFFFFF");
  EXPECT_EQ(plat::cpu::CpuidEdx(), 0xFFFFFFFFu);

  // A unit that does not answer leaves the preset words.
  plat::machine::Set("FpuStatus", "0x5A5A");
  plat::cpu::FpuWords w = plat::cpu::ProbeFpu();
  EXPECT_EQ(w.status, 0x5A5A);
  EXPECT_FALSE(WorkingUnit(w));
  // Here the status is good and the control word alone fails the check: 0x1040 & 0x103F is 0x1000.
  plat::machine::Set("FpuControl", "0x1040");
  plat::machine::Set("FpuStatus", "0");
  w = plat::cpu::ProbeFpu();
  EXPECT_EQ(w.status, 0);
  EXPECT_EQ(w.control, 0x1040);
  EXPECT_FALSE(WorkingUnit(w));
}

TEST(Cpu, MalformedSettingFallsBackToTheProcessor) {
  // Read before the setting is written, to have the processor's own answer for comparison.
  uint32_t real = plat::cpu::CpuidEdx();
  plat::machine::Set("CpuidEdx", "lots");
  EXPECT_EQ(plat::cpu::CpuidEdx(), real);
}

}  // namespace

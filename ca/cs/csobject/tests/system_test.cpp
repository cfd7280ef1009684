// Process, library and resource wrappers, OS family and processor class.
#include <gtest/gtest.h>

#include <string>

#include <nt/kernel.h>
#include <plat/root.h>
#include <plat/testing.h>
#include <plat/text.h>

#include "cssystem.h"

namespace {

// Gives the entry-point test a known non-null address, so that clearing the pointer on failure can
// be seen.
INT_PTR WINAPI Placeholder() { return 0; }

TEST(CSCreateProcess, PassesTheShowValue) {
  // The casts give the list one element type, which the loop needs to deduce it. Each value has
  // its own report file, so no run can read another's answer.
  for (SHORT show : {SHORT(7), SHORT(1), SHORT(8)}) {
    const std::string report = plat::root::Path() + "/show" + std::to_string(show);
    std::u16string line = u"cs_child report-show " + plat::ToUtf16(report);
    ASSERT_EQ(CSCreateProcess(line.c_str(), show), 0);
    // The new process runs on its own after CSCreateProcess returns, so the test has to wait for
    // its report.
    EXPECT_EQ(plat::testing::WaitForFileLine(report), std::to_string(show));
  }
  EXPECT_EQ(CSCreateProcess(u"no_such_program_here", 1), CSSYS_PROCESS_NOT_STARTED);
  EXPECT_EQ(CSCreateProcess(nullptr, 1), CSSYS_PROCESS_NOT_STARTED);
}

TEST(CSLibrary, LoadBindAndFree) {
  // A failed load leaves the caller's module value untouched. CSGetProcAddress differs: on failure
  // it sets the pointer to null.
  ULONG module = 0xDEAD;
  EXPECT_EQ(CSLoadLibrary(u"no_such_library.dll", &module), CSSYS_LIBRARY_NOT_LOADED);
  EXPECT_EQ(module, 0xDEADu);
  // The upper-case name here and the lower-case one in the resource test both load, so the case of
  // the name does not matter.
  ASSERT_EQ(CSLoadLibrary(u"CSTESTRES.DLL", &module), 0);
  FARPROC fn = nullptr;
  ASSERT_EQ(CSGetProcAddress(module, "cstestres_value", &fn), 0);
  ASSERT_NE(fn, nullptr);
  // The cast goes through void (*)(), which GCC accepts as a generic function type without a
  // mismatch warning. The call itself uses the function's real signature.
  EXPECT_EQ(reinterpret_cast<int (*)()>(reinterpret_cast<void (*)()>(fn))(), 42);
  fn = &Placeholder;
  EXPECT_EQ(CSGetProcAddress(module, "missing_entry", &fn), CSSYS_NO_ENTRY_POINT);
  EXPECT_EQ(fn, nullptr);
  EXPECT_EQ(CSFreeLibrary(module), 0);
  EXPECT_EQ(CSFreeLibrary(0x12345678), CSSYS_LIBRARY_NOT_FREED);
}

TEST(CSResources, StringsAndBinaryResources) {
  ULONG module = 0;
  ASSERT_EQ(CSLoadLibrary(u"cstestres.dll", &module), 0);
  WCHAR buffer[64];
  // The count leaves out the terminator, but the size passed in includes it: with room for 8, 7
  // characters are copied and the text is cut to "Printer".
  EXPECT_EQ(CSLoadString(module, 300, buffer, 64), 23);
  EXPECT_EQ(std::u16string(buffer), u"Printer needs attention");
  EXPECT_EQ(CSLoadString(module, 300, buffer, 8), 7);
  EXPECT_EQ(std::u16string(buffer), u"Printer");
  EXPECT_EQ(CSLoadString(module, 301, buffer, 64), 0);

  // Both ids have to match. Changing either one, as at the end of this test, gives 0.
  ULONG r = CSFindResource(module, MAKEINTRESOURCEW(7), MAKEINTRESOURCEW(275));
  ASSERT_NE(r, 0u);
  EXPECT_EQ(CSSizeofResource(module, r), 3u);
  // The steps build on each other: the found resource is loaded, and the loaded one is locked to
  // get at its bytes.
  ULONG loaded = CSLoadResource(module, r);
  ASSERT_NE(loaded, 0u);
  auto* p = static_cast<const uint8_t*>(CSLockResource(loaded));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0x10);
  EXPECT_EQ(p[2], 0x30);
  EXPECT_EQ(CSUnlockResource(loaded), 0);
  // FALSE is the success result here, as with the Win32 FreeResource.
  EXPECT_EQ(CSFreeResource(loaded), FALSE);
  EXPECT_EQ(CSFindResource(module, MAKEINTRESOURCEW(8), MAKEINTRESOURCEW(275)), 0u);
  EXPECT_EQ(CSFindResource(module, MAKEINTRESOURCEW(7), MAKEINTRESOURCEW(300)), 0u);
  // Freed last, because the locked pointer refers to data inside the module.
  EXPECT_EQ(CSFreeLibrary(module), 0);
}

TEST(CSSysInfo, OSVersionFollowsThePlatform) {
  // Checked before the loop replaces the platform setting. An id outside 0 to 2, such as 5, gives
  // CSOSUnknown.
  EXPECT_EQ(CSGetOSVersion(), CSOSWinNT);
  struct Case {
    const char* platform;
    CSOSVersion want;
  } cases[] = {{"0", CSOSWin32s}, {"1", CSOSWin95}, {"2", CSOSWinNT}, {"5", CSOSUnknown}};
  for (const Case& c : cases) {
    plat::machine::Set("OSPlatform", c.platform);
    EXPECT_EQ(CSGetOSVersion(), c.want) << c.platform;
  }
}

TEST(CSSysInfo, ProcessorClass) {
  // Bit 23 of the CPUID EDX word, 0x00800000, reports MMX and separates the two 586 rows. The 386
  // and 486 rows have it set too but keep their class, and architecture 2 overrides the processor
  // type.
  struct Case {
    const char* arch;
    const char* type;
    const char* edx;
    TQZSysArch want;
  } cases[] = {
      {"0", "386", "0x00800001", TQZArch386},   {"0", "486", "0x00800001", TQZArch486},
      {"0", "586", "0x00000001", TQZArchPentium}, {"0", "586", "0x00800001", TQZArchPentiumMMX},
      {"2", "586", "0x00800001", TQZArchNotIntel},
  };
  for (const Case& c : cases) {
    plat::machine::Set("ProcessorArchitecture", c.arch);
    plat::machine::Set("ProcessorType", c.type);
    plat::machine::Set("CpuidEdx", c.edx);
    EXPECT_EQ(CSSystemArchitecture(), c.want) << c.arch << " " << c.type << " " << c.edx;
  }
}

TEST(CSSysInfo, FloatingPoint) {
  plat::machine::Set("ProcessorArchitecture", "0");
  EXPECT_TRUE(CSHaveFloatingPoint());
  plat::machine::Set("FpuStatus", "0x5A5A");
  EXPECT_FALSE(CSHaveFloatingPoint());
  // The status goes back to 0 so that the next FALSE can only be due to the control word.
  plat::machine::Set("FpuStatus", "0");
  plat::machine::Set("FpuControl", "0x1040");
  EXPECT_FALSE(CSHaveFloatingPoint());
  plat::machine::Set("FpuControl", "0x037F");
  EXPECT_TRUE(CSHaveFloatingPoint());
  // Both FPU words still hold the values that just gave TRUE, so the architecture alone turns the
  // answer to FALSE.
  plat::machine::Set("ProcessorArchitecture", "2");
  EXPECT_FALSE(CSHaveFloatingPoint());
}

}  // namespace

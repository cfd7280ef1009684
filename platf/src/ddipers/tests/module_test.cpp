// The driver module as the spooler loads it: the hooks are its exports.
#include <gtest/gtest.h>

#include <nt/module.h>

#include "ddi_hooks.h"

namespace {

// Through void(*)(), as a module's entry points are cast.
template <typename Fn>
Fn Entry(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

TEST(DriverModule, ExportsTheHooks) {
  HMODULE module = LoadLibraryW(u"ddipers.dll");
  ASSERT_NE(module, nullptr);
  for (const char* name : {"DrvSplStartDoc", "DrvSplStartPage", "DrvSplWritePrinter", "DrvSplEndPage",
                           "DrvSplEndDoc", "DrvSplAbort", "DrvSplClose"})
    EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
  auto startDoc = Entry<decltype(&DrvSplStartDoc)>(module, "DrvSplStartDoc");
  auto write = Entry<decltype(&DrvSplWritePrinter)>(module, "DrvSplWritePrinter");
  auto close = Entry<decltype(&DrvSplClose)>(module, "DrvSplClose");
  HANDLE job = startDoc(nullptr, 3);
  ASSERT_NE(job, nullptr);
  uint8_t discarded[4] = {0x00, 0x80, 0x10, 0x80};  // StartPage, discarded
  DWORD written = 0;
  EXPECT_TRUE(write(job, discarded, 4, &written));
  EXPECT_EQ(written, 4u);
  close(job);
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace

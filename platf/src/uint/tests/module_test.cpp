// The module as the spooler and the print client load it: its entries are
// exports, and its start-up keeps the module handle.
#include <gtest/gtest.h>

#include <nt/module.h>

namespace {

TEST(DrvuiModule, ExportsTheEntryPoints) {
  HMODULE module = LoadLibraryW(u"drvui.dll");
  ASSERT_NE(module, nullptr);
  for (const char* name : {"DrvDocumentProperties", "DrvAdvancedDocumentProperties", "DrvDocumentEvent",
                           "DrvConvertDevMode", "DevQueryPrintEx", "DevQueryPrint", "DrvUpgradePrinter",
                           "PrinterProperties", "DllInitialize", "DrvPrinterEvent", "DrvDeviceCapabilities"})
    EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
  EXPECT_EQ(GetProcAddress(module, "SimpleDocumentProperties"), nullptr);
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace

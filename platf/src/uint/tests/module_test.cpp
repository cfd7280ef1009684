// The module as the spooler and the print client load it: its entries are
// exports, and its start-up keeps the module handle.
#include <gtest/gtest.h>

#include <nt/module.h>
#include <nt/resource.h>

namespace {

TEST(DrvuiModule, ExportsTheEntryPoints) {
  HMODULE module = LoadLibraryW(u"drvui.dll");
  ASSERT_NE(module, nullptr);
  for (const char* name : {"DrvDocumentProperties", "DrvAdvancedDocumentProperties", "DrvDocumentEvent",
                           "DrvConvertDevMode", "DevQueryPrintEx", "DevQueryPrint", "DrvUpgradePrinter",
                           "PrinterProperties", "DllInitialize", "DrvPrinterEvent", "DrvDeviceCapabilities",
                           "DrvDocumentPropertySheets", "DrvDevicePropertySheets"})
    EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
  EXPECT_EQ(GetProcAddress(module, "SimpleDocumentProperties"), nullptr);
  EXPECT_TRUE(FreeLibrary(module));
}

// The sheets' headers name the module itself for their icon.
TEST(DrvuiModule, CarriesTheSheetIcon) {
  HMODULE module = LoadLibraryW(u"drvui.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(64082), RT_GROUP_ICON), nullptr);
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace

// Every process of the machine sees one database; both module names reach
// the spooler.
#include <memory>

#include <nt/module.h>
#include <plat/testing.h>
#include <plat/text.h>

#include "spooler_fixture.h"

using namespace spooltest;
using plat::testing::Child;

namespace {

int Tool(const std::vector<std::string>& args) {
  Child c("prnadmin", args);
  return c.Wait();
}

TEST(SpoolerProcesses, ToolChangesAreSeenHere) {
  ASSERT_EQ(Tool({"add-driver", "Brevant 990 Series", "ddipers.DLL", "brv990.qzc", "brvnoui.DLL"}), 0);
  ASSERT_EQ(Tool({"add-port", "LPT4:"}), 0);
  ASSERT_EQ(Tool({"add-printer", "Office", "LPT1:,LPT4:", "Brevant 990 Series", "800"}), 0);
  HANDLE h = Open(u"Office", PRINTER_ACCESS_USE);
  auto buf = GetInfo(h, 2);
  auto* p = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  EXPECT_EQ(Str(p->pPortName), u"LPT1:,LPT4:");
  EXPECT_EQ(p->Attributes, DWORD(PRINTER_ATTRIBUTE_ENABLE_BIDI | PRINTER_ATTRIBUTE_LOCAL));
  ClosePrinter(h);
  EXPECT_EQ(Tool({"delete-port", "LPT4:"}), 1);  // in use
  EXPECT_EQ(Tool({"delete-printer", "Office"}), 0);
  EXPECT_EQ(Tool({"delete-printer", "Office"}), 1);
  EXPECT_EQ(Tool({"delete-driver", "Brevant 990 Series"}), 0);
  EXPECT_EQ(Tool({"bogus"}), 2);
}

TEST(SpoolerProcesses, ConcurrentAddsOfOneNameLeaveOnePrinter) {
  AddDriver();
  std::vector<std::unique_ptr<Child>> children;
  for (int i = 0; i < 4; ++i)
    children.push_back(std::make_unique<Child>(
        "prnadmin", std::vector<std::string>{"add-printer", "Same", i % 2 ? "LPT1:" : "LPT2:", "Brevant 990 Series"}));
  int succeeded = 0;
  for (auto& c : children) succeeded += c->Wait() == 0;
  EXPECT_EQ(succeeded, 1);
  DWORD n = 0;
  Enumerate<void>(PRINTER_ENUM_LOCAL, 4, &n);
  EXPECT_EQ(n, 1u);
}

TEST(SpoolerProcesses, BothModuleNamesReachTheSpooler) {
  for (const char16_t* name : {u"winspool.drv", u"SPOOLSS.DLL"}) {
    HMODULE m = LoadLibraryW(name);
    ASSERT_NE(m, nullptr) << plat::ToUtf8(name);
    for (const char* fn : {"OpenPrinterW", "GetPrinterW", "SetPrinterW", "GetPrinterDataW", "SetPrinterDataW",
                           "EnumPrintersW", "ClosePrinter", "AddPrinterW", "DeletePrinter", "AddPrinterDriverW",
                           "DeletePrinterDriverW", "EnumPortsW", "AddMonitorW", "DeleteMonitorW"})
      EXPECT_NE(GetProcAddress(m, fn), nullptr) << fn;
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(m, "OpenPrinterW")), reinterpret_cast<void*>(&OpenPrinterW));
    FreeLibrary(m);
  }
}

}  // namespace

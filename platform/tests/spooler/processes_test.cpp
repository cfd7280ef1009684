// Every process of the machine sees one database; both module names reach
// the spooler.
#include <fstream>
#include <iterator>
#include <memory>

#include <nt/file.h>
#include <nt/module.h>
#include <plat/root.h>
#include <plat/testing.h>
#include <plat/text.h>

#include "spooler_fixture.h"

using namespace spooltest;
using plat::testing::Child;

namespace {

// Runs the tool in a child process and waits for it to end, so whatever it changed is in place
// when this returns. The result is the exit code: these tests expect 0 for success, 1 for an
// operation that was refused and 2 for a usage error.
int Tool(const std::vector<std::string>& args) {
  Child c("prnadmin", args);
  return c.Wait();
}

TEST(SpoolerProcesses, ToolChangesAreSeenHere) {
  ASSERT_EQ(Tool({"add-driver", "Brevant 990 Series", "ddipers.DLL", "brv990.qzc", "brvnoui.DLL"}), 0);
  ASSERT_EQ(Tool({"add-port", "LPT4:"}), 0);
  ASSERT_EQ(Tool({"add-printer", "Office", "LPT1:,LPT4:", "Brevant 990 Series", "800"}), 0);
  // Three separate processes have written driver, port and printer by now; opening the printer
  // here works only if this process reads what they stored.
  HANDLE h = Open(u"Office", PRINTER_ACCESS_USE);
  auto buf = GetInfo(h, 2);
  auto* p = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  EXPECT_EQ(Str(p->pPortName), u"LPT1:,LPT4:");
  // The tool reads its last argument as hexadecimal: "800" becomes 0x800, the bidirectional flag.
  // The local flag was not asked for, so it must be added on the way into the database.
  EXPECT_EQ(p->Attributes, DWORD(PRINTER_ATTRIBUTE_ENABLE_BIDI | PRINTER_ATTRIBUTE_LOCAL));
  ClosePrinter(h);
  EXPECT_EQ(Tool({"delete-port", "LPT4:"}), 1);  // in use
  // The printer has to go before its driver. Deleting the same name again gives 1, because the
  // first deletion is already visible to the next process.
  EXPECT_EQ(Tool({"delete-printer", "Office"}), 0);
  EXPECT_EQ(Tool({"delete-printer", "Office"}), 1);
  EXPECT_EQ(Tool({"delete-driver", "Brevant 990 Series"}), 0);
  EXPECT_EQ(Tool({"bogus"}), 2);
}

TEST(SpoolerProcesses, ConcurrentAddsOfOneNameLeaveOnePrinter) {
  AddDriver();
  std::vector<std::unique_ptr<Child>> children;
  // The port alternates, so children 0 and 2 ask for LPT2: and children 1 and 3 for LPT1:. The
  // requests differ in their port and clash in the name alone.
  for (int i = 0; i < 4; ++i)
    children.push_back(std::make_unique<Child>(
        "prnadmin", std::vector<std::string>{"add-printer", "Same", i % 2 ? "LPT1:" : "LPT2:", "Brevant 990 Series"}));
  int succeeded = 0;
  // The children were all started before the first wait, so their calls can overlap. Waiting for
  // the last one also ensures that the enumeration below sees the final state.
  for (auto& c : children) succeeded += c->Wait() == 0;
  EXPECT_EQ(succeeded, 1);
  DWORD n = 0;
  // The count is all that matters here, so the returned buffer is dropped. It must be 1 even
  // though the losing children named another port or came later.
  Enumerate<void>(PRINTER_ENUM_LOCAL, 4, &n);
  EXPECT_EQ(n, 1u);
}

TEST(SpoolerProcesses, BothModuleNamesReachTheSpooler) {
  for (const char16_t* name : {u"winspool.drv", u"SPOOLSS.DLL"}) {
    HMODULE m = LoadLibraryW(name);
    ASSERT_NE(m, nullptr) << plat::ToUtf8(name);
    for (const char* fn : {"OpenPrinterW", "GetPrinterW", "SetPrinterW", "GetPrinterDataW", "SetPrinterDataW",
                           "EnumPrintersW", "ClosePrinter", "AddPrinterW", "DeletePrinter", "AddPrinterDriverW",
                           "DeletePrinterDriverW", "EnumPortsW", "AddMonitorW", "DeleteMonitorW",
                           "StartDocPrinterW", "StartPagePrinter", "WritePrinter", "EndPagePrinter", "EndDocPrinter",
                           "AbortPrinter", "SetJobW"})
      EXPECT_NE(GetProcAddress(m, fn), nullptr) << fn;
    // Equal addresses show that both names lead to the implementation this test is linked with,
    // not to a second copy with state of its own.
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(m, "OpenPrinterW")), reinterpret_cast<void*>(&OpenPrinterW));
    FreeLibrary(m);
  }
}

TEST(SpoolerProcesses, JobsOfTwoProcessesToOnePortNeverInterleave) {
  AddDriver();
  ASSERT_TRUE(CreateDirectoryW(u"C:\\out", nullptr));
  ASSERT_EQ(AddPrinter(u"Shared", u"FILE:"), 0u);
  SetOutputFile(u"Shared", u"C:\\out\\shared.prn");
  // Two processes with two jobs of 4,000,000 bytes each give 16,000,000 bytes in the output file.
  // A lost or truncated job therefore shows in the size check before the contents are looked at.
  constexpr size_t kJobs = 2, kBytes = 4000000;
  {
    // Both start at once, so their jobs meet at the port.
    const std::string go = plat::root::Path() + "/go";
    Child a("spool_child", {"print", "Shared", "a", std::to_string(kJobs), std::to_string(kBytes), go});
    Child b("spool_child", {"print", "Shared", "b", std::to_string(kJobs), std::to_string(kBytes), go});
    // Both children exist before this file is created, and both were given its path as their last
    // argument.
    std::ofstream(go).put('1');
    ASSERT_EQ(a.Wait(), 0);
    ASSERT_EQ(b.Wait(), 0);
  }
  std::string host;
  ASSERT_EQ(plat::path::ToHost(u"C:\\out\\shared.prn", &host), 0u);
  std::ifstream f(host, std::ios::binary);
  const std::string out((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_EQ(out.size(), 2 * kJobs * kBytes);
  // Each job is one unbroken run of its process's byte.
  size_t runs[2] = {0, 0};
  for (size_t at = 0; at < out.size(); at += kBytes) {
    const char tag = out[at];
    ASSERT_TRUE(tag == 'a' || tag == 'b') << at;
    // Two jobs of one process may follow each other, so a run can be longer than one job: for the
    // order a, a, b, b the search from 0 stops at 8,000,000, which passes. For the last job
    // nothing else is found and npos, the largest size_t, passes too.
    ASSERT_GE(out.find_first_not_of(tag, at), at + kBytes) << at;
    // The assertion on the tag above keeps this index at 0 or 1.
    ++runs[tag - 'a'];
  }
  EXPECT_EQ(runs[0], kJobs);
  EXPECT_EQ(runs[1], kJobs);
}

// The printer data value as it is stored.
std::u16string DataText(HANDLE h, const char16_t* name, DWORD* size) {
  WCHAR buf[300] = {};
  DWORD type = 0;
  *size = 0;
  EXPECT_EQ(GetPrinterDataW(h, W(name), &type, reinterpret_cast<LPBYTE>(buf), sizeof(buf) - 2, size), 0u)
      << plat::ToUtf8(name);
  EXPECT_EQ(type, DWORD(REG_SZ));
  // The size is in bytes, so half of it is the number of characters. Building the string from that
  // count, not up to a NUL, keeps a stored terminator visible to the caller.
  return std::u16string(buf, *size / 2);
}

TEST(SpoolerProcesses, ToolSetsAPrinterUpAsTheInstallerDoes) {
  {
    std::string windows;
    ASSERT_EQ(plat::path::ToHost(u"C:\\WINNT\\BRV1400.QZC", &windows), 0u);
    std::ifstream model(SPOOLTEST_MODEL_FILE, std::ios::binary);
    ASSERT_TRUE(model) << SPOOLTEST_MODEL_FILE;
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the tool is told its bare name.
    std::ofstream(windows, std::ios::binary) << model.rdbuf();
  }
  ASSERT_EQ(Tool({"install-printer", "--name", "Desk", "--model", "Brevant 1400C", "--port", "FILE:C:\\out\\desk.prn",
                  "--capfile", "BRV1400.QZC"}),
            0);
  HANDLE h = Open(u"Desk", PRINTER_ACCESS_USE);
  auto buf = GetInfo(h, 2);
  auto* p = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  // The tool was given a port with a path behind it; the printer's port is the plain FILE: and the
  // path is kept apart, as the job below shows by printing into it.
  EXPECT_EQ(Str(p->pPortName), u"FILE:");
  EXPECT_EQ(Str(p->pDriverName), u"Brevant 1400C");
  EXPECT_EQ(Str(p->pDatatype), u"RAW");
  DWORD size = 0;
  // The literal has 11 letters and its own NUL, and the explicit length of 12 keeps that NUL in
  // the comparison. The two values after it are stored without one.
  EXPECT_EQ(DataText(h, u"SPLUserModePrinterDriver", &size), std::u16string(u"ddipers.DLL", 12));
  EXPECT_EQ(size, 24u);  // with its terminator, as the driver's user interface writes it
  EXPECT_EQ(DataText(h, u"Printer Model Name", &size), u"Brevant 1400C");
  EXPECT_EQ(DataText(h, u"QZCFileName", &size), u"BRV1400.QZC");
  const std::u16string when = DataText(h, u"Install Time", &size);
  // The sample has 24 characters, so 48 bytes means no terminator is stored. The assertion also
  // guards the indexing below, which checks the layout alone because the time differs between
  // runs.
  ASSERT_EQ(size, 48u);  // "Wed Jan 02 02:03:55 1980"
  EXPECT_EQ(when[3], u' ');
  EXPECT_EQ(when[13], u':');
  EXPECT_EQ(when[19], u' ');
  EXPECT_NE(when[8], u' ');  // two-digit day
  ClosePrinter(h);
  // The FILE: port prints into the file named, whose folder was made.
  h = Open(u"Desk", PRINTER_ACCESS_USE);
  DOC_INFO_1W doc{W(u"Pen Services"), nullptr, W(u"RAW")};
  ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
  DWORD written = 0;
  // The length is in bytes: two UTF-16 units, low byte first, without the terminator. RAW data
  // passes unchanged, so the file must hold a, 0, b, 0, and the expected string needs its explicit
  // length to get past the zeros.
  ASSERT_TRUE(WritePrinter(h, W(u"ab"), 4, &written));
  ASSERT_TRUE(EndDocPrinter(h));
  ClosePrinter(h);
  std::string host;
  ASSERT_EQ(plat::path::ToHost(u"C:\\out\\desk.prn", &host), 0u);
  std::ifstream f(host, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()),
            std::string("a\0b\0", 4));
  // A FILE: port needs its file; a missing option is a usage error.
  EXPECT_EQ(Tool({"install-printer", "--name", "X", "--model", "M", "--port", "FILE:"}), 2);
  EXPECT_EQ(Tool({"install-printer", "--name", "X", "--model", "M"}), 2);
  EXPECT_EQ(Tool({"install-printer", "--name", "X", "--model", "M", "--port", "LPT1:", "--colour", "1"}), 2);
}

}  // namespace

// The data paths over the platform spooler itself: a "Pen Services" RAW
// document of the path's own, and a job that the driver started. Skipped
// while the platform spooler has no documents.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include <nt/file.h>
#include <nt/kernel.h>
#include <nt/module.h>
#include <nt/spooler.h>
#include <plat/root.h>

#include "comm_path.h"
#include "core_caps.h"
#include "device_context.h"

namespace {

using Bytes = std::vector<uint8_t>;

WCHAR* W(const char16_t* s) { return const_cast<WCHAR*>(s); }

constexpr char16_t kPrinter[] = u"Pen Path Printer";
constexpr char16_t kPort[] = u"C:\\out\\pen.prn";

// Must match the level 1 document structure of the spooler, three string pointers in this order,
// because it is passed as raw bytes.
struct DocInfo1 {
  LPWSTR documentName;
  LPWSTR outputFile;
  LPWSTR dataType;
};
using StartDocFn = DWORD(WINAPI*)(HANDLE, DWORD, LPBYTE);
using EndDocFn = BOOL(WINAPI*)(HANDLE);

// The 13-step alone repeats every 256 bytes; adding one per 512 bytes makes lost or swapped blocks
// visible. With seed 1, byte 0 is 1, byte 1 is 14 and byte 512 is 2.
Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 13 + (i >> 9));
  return b;
}

struct SpoolerPathTest : ::testing::Test {
  void SetUp() override {
    HMODULE spooler = LoadLibraryW(u"winspool.drv");
    ASSERT_NE(spooler, nullptr);
    startDoc = reinterpret_cast<StartDocFn>(reinterpret_cast<void (*)()>(GetProcAddress(spooler, "StartDocPrinterW")));
    endDoc = reinterpret_cast<EndDocFn>(reinterpret_cast<void (*)()>(GetProcAddress(spooler, "EndDocPrinter")));
    // The exports are looked up at run time, so a spooler without them skips the test before any
    // driver, port or printer is added.
    if (!startDoc || !endDoc || !GetProcAddress(spooler, "WritePrinter")) GTEST_SKIP() << "no spooler documents";
    DRIVER_INFO_3W d{};
    d.cVersion = 2;
    d.pName = W(u"Brevant 1400C");
    d.pDriverPath = W(u"ddipers.DLL");
    d.pDataFile = W(u"BRV1400.QZC");
    d.pConfigFile = W(u"brvnoui.DLL");
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d))) << GetLastError();
    // The port is a file in this directory, so the directory has to exist before anything is
    // printed.
    ASSERT_TRUE(CreateDirectoryW(u"C:\\out", nullptr));
    PORT_INFO_1W port{W(kPort)};
    ASSERT_TRUE(AddPortExW(nullptr, 1, reinterpret_cast<LPBYTE>(&port), W(u"Local Port"))) << GetLastError();
    PRINTER_INFO_2W p{};
    p.pPrinterName = W(kPrinter);
    p.pPortName = W(kPort);
    p.pDriverName = W(u"Brevant 1400C");
    p.pPrintProcessor = W(u"BrvPrint");
    // The printer refers to its driver and port by name, so both have to be registered first.
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
    ASSERT_NE(h, nullptr) << GetLastError();
    // Closing the handle keeps the printer; the tests reach it again by name.
    ClosePrinter(h);
    caps = coretest::StandardCaps(&err);
    ASSERT_EQ(err, 0);
  }

  // A file that does not exist yet reads as empty, which lets the tests check that nothing has
  // arrived so far.
  Bytes PortBytes() {
    std::string host;
    plat::path::ToHost(kPort, &host);
    std::ifstream f(host, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }

  // Three writes of 6000 and one of 20000; what the port must receive.
  Bytes WriteJob(DataCommPath* path, DeviceContext* dc) {
    Bytes all;
    // The writes add up to 38000 bytes, each with its own seed, so a change in their order would
    // show in the comparison.
    for (auto [n, seed] : {std::pair{6000, 1}, {6000, 2}, {6000, 3}, {20000, 4}}) {
      Bytes b = Pattern(size_t(n), uint8_t(seed));
      ULONG written = 0;
      EXPECT_EQ(path->Write(dc, b.data(), USHORT(n), &written), 0);
      EXPECT_EQ(written, ULONG(n));
      all.insert(all.end(), b.begin(), b.end());
    }
    return all;
  }

  StartDocFn startDoc = nullptr;
  EndDocFn endDoc = nullptr;
  long err = 0;
  std::unique_ptr<VPCapabilities> caps;
};

TEST_F(SpoolerPathTest, OwnPenServicesDocumentReachesThePortAtDeletion) {
  DataCommPath* path = nullptr;
  // The null context offers no job, so the path has to start a document itself. It is opened on
  // LPT1:, yet the bytes are expected at the named printer's own port, the file.
  ASSERT_EQ(CreateAndOpenStreamPath(nullptr, &path, W(u"LPT1:"), caps.get(), nullptr, W(kPrinter)), 0);
  ASSERT_NE(path, nullptr);
  const Bytes expected = WriteJob(path, nullptr);
  EXPECT_EQ(path->Close(nullptr), 0);
  EXPECT_TRUE(PortBytes().empty());  // the document ends with the path
  delete path;
  EXPECT_EQ(PortBytes(), expected);
}

TEST_F(SpoolerPathTest, AJobPathWritesIntoTheDriversJob) {
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(W(kPrinter), &printer, nullptr));
  DocInfo1 doc{W(u"Job"), nullptr, W(u"RAW")};
  // The job has to be started before the path is created, because the path is to write into it
  // through this handle.
  ASSERT_NE(startDoc(printer, 1, reinterpret_cast<LPBYTE>(&doc)), 0u) << GetLastError();
  // The driver's job record starts with the job's printer handle.
  int32_t jobRecord[2] = {int32_t(reinterpret_cast<intptr_t>(printer)), 0};
  auto dc = std::make_unique<DeviceContext>();
  // The record holds the handle as a 32-bit word, so its value must fit into one.
  dc->jobRecord = jobRecord;
  DataCommPath* path = nullptr;
  ASSERT_EQ(CreateAndOpenStreamPath(dc.get(), &path, W(u"LPT1:"), caps.get(), nullptr, W(kPrinter)), 0);
  const Bytes expected = WriteJob(path, dc.get());
  EXPECT_EQ(path->Close(dc.get()), 0);
  // Neither closing nor deleting the path may end the document, or the port would already hold
  // data at the next check.
  delete path;
  EXPECT_TRUE(PortBytes().empty());  // the job is the driver's to end
  // Ending the document delivers the data, so the port is compared only after this, and the handle
  // has to stay open until then.
  ASSERT_TRUE(endDoc(printer)) << GetLastError();
  ClosePrinter(printer);
  EXPECT_EQ(PortBytes(), expected);
}

}  // namespace

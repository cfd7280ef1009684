// Documents and jobs: spooling, delivery to each kind of port, cancels,
// aborts, the end of a document at close and after deletion, and the
// errors of bad handles and states.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include <nt/file.h>
#include <plat/device.h>
#include <plat/root.h>
#include <plat/testing.h>
#include <plat/text.h>

#include "spooler_fixture.h"

using namespace spooltest;

namespace {

using Bytes = std::vector<uint8_t>;

// Fills byte i with seed + 7*i + i/256, cut to 8 bits. The 7*i part repeats every 256 bytes, so i
// >> 8 makes neighbouring runs differ: with seed 1, byte 0 is 1 and byte 256 is 1 + 1792 + 1 =
// 1794, which wraps to 2. A lost or swapped 256-byte run within 64K therefore shows in a
// comparison. Different seeds keep the output of different jobs apart.
Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7 + (i >> 8));
  return b;
}

// Names in the spool folder besides the id counter.
std::vector<std::string> SpoolFiles() {
  std::vector<std::string> out;
  std::string dir = plat::root::Folder("spool");
  for (const char* ext : {".job", ".spl"}) {
    for (uint32_t id = 1; id < 64; ++id)
      if (HostExists(dir + "/" + std::to_string(id) + ext)) out.push_back(std::to_string(id) + ext);
  }
  return out;
}

// Returns the job id, or 0 on failure with the reason in GetLastError. A null datatype takes the
// printer's own, and a null output leaves the document to the printer's port. The casts are needed
// because DOC_INFO_1W has non-const string fields.
DWORD StartDoc(HANDLE h, const char16_t* datatype = u"RAW", const char16_t* output = nullptr) {
  DOC_INFO_1W d{W(u"Pen Services"), const_cast<WCHAR*>(output), const_cast<WCHAR*>(datatype)};
  return StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&d));
}

// Writes the bytes in writes of the given sizes (the last one repeats).
void WriteIn(HANDLE h, const Bytes& data, std::vector<DWORD> sizes) {
  size_t at = 0, i = 0;
  while (at < data.size()) {
    // The index stops at the last size, and the remaining length caps the write. written starts at
    // 7 so that a call that never sets it is noticed.
    DWORD n = std::min<DWORD>(sizes[std::min(i++, sizes.size() - 1)], DWORD(data.size() - at)), written = 7;
    ASSERT_TRUE(WritePrinter(h, const_cast<uint8_t*>(data.data() + at), n, &written)) << GetLastError();
    ASSERT_EQ(written, n);
    at += n;
  }
}

// Gives each test a driver, an output folder and a printer "Pens" on the FILE: port with a fixed
// output file, so that a job prints without asking for a name.
class Jobs : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running. The folder comes before the first job
  // because the output file is created inside it.
  void SetUp() override {
    AddDriver();
    ASSERT_TRUE(CreateDirectoryW(u"C:\\out", nullptr));
    ASSERT_EQ(AddPrinter(u"Pens", u"FILE:"), 0u);
    SetOutputFile(u"Pens", u"C:\\out\\pens.prn");
    // The same file as the printer's output, but as a host path, so that the tests read it without
    // going through the file API under test.
    out_ = Host(u"C:\\out\\pens.prn");
  }
  std::string out_;
};

TEST_F(Jobs, RawDocumentReachesTheFilePortByteForByteByItsPages) {
  HANDLE h = Open(u"Pens", PRINTER_ACCESS_USE);
  const DWORD job = StartDoc(h);
  ASSERT_NE(job, 0u) << GetLastError();
  ASSERT_TRUE(StartPagePrinter(h));
  const Bytes data = Pattern(300000, 1);
  // Small writes, the largest block the data paths hand over, odd sizes.
  WriteIn(h, data, {1, 65535, 3, 16384, 20000, 6000, 65535});
  DWORD written = 9;
  // A write of no bytes succeeds and must still set the count, hence the 9 it starts from.
  EXPECT_TRUE(WritePrinter(h, const_cast<uint8_t*>(data.data()), 0, &written));
  EXPECT_EQ(written, 0u);
  ASSERT_TRUE(EndPagePrinter(h));
  EXPECT_EQ(ReadHost(out_), data);  // an ended page is at the port before the end
  ASSERT_TRUE(EndDocPrinter(h)) << GetLastError();
  EXPECT_EQ(ReadHost(out_), data);
  // The next job follows the first one; ids are new.
  const Bytes more = Pattern(70000, 9);
  const DWORD second = StartDoc(h);
  EXPECT_GT(second, job);
  // The whole 70000 bytes go in one call, larger than a 64K block, and without page calls: a
  // document may be written with no page started.
  WriteIn(h, more, {100000});
  ASSERT_TRUE(EndDocPrinter(h));
  Bytes both = data;
  both.insert(both.end(), more.begin(), more.end());
  // The port appends, so the file now holds 300000 + 70000 bytes in job order.
  EXPECT_EQ(ReadHost(out_), both);
  EXPECT_TRUE(ClosePrinter(h));
  EXPECT_TRUE(SpoolFiles().empty());
}

// The holder of a port for a job's pages is the one thread a recursive
// port lock would let in again: a second job of it waits, whole, for the
// first one's end, and a cancel while the pages go out takes them back.
TEST_F(Jobs, PagesHoldThePortUntilTheJobEnds) {
  // Both handles are used from this one thread on purpose, so the lock cannot tell the two jobs
  // apart by thread.
  HANDLE first = Open(u"Pens", PRINTER_ACCESS_USE);
  HANDLE second = Open(u"Pens", PRINTER_ACCESS_USE);
  const DWORD held = StartDoc(first);
  ASSERT_NE(held, 0u);
  ASSERT_TRUE(StartPagePrinter(first));
  const Bytes page1 = Pattern(70000, 1), page2 = Pattern(5000, 2), other = Pattern(3000, 3);
  WriteIn(first, page1, {65535});
  // Ending the page takes the port and sends out what was spooled so far; until the job ends the
  // port stays with it.
  ASSERT_TRUE(EndPagePrinter(first));
  EXPECT_EQ(ReadHost(out_), page1);
  ASSERT_NE(StartDoc(second), 0u);
  ASSERT_TRUE(StartPagePrinter(second));
  WriteIn(second, other, {1000});
  ASSERT_TRUE(EndPagePrinter(second));
  // The end of the second document succeeds although its bytes cannot go out yet; the job stays in
  // the spool folder.
  ASSERT_TRUE(EndDocPrinter(second)) << GetLastError();
  EXPECT_EQ(ReadHost(out_), page1);  // it waits for the first job's end
  ASSERT_TRUE(StartPagePrinter(first));
  WriteIn(first, page2, {4000});
  // Once the job holds a file port its bytes go there as they are written,
  // with no copy in the spool file.
  Bytes sofar = page1;
  sofar.insert(sofar.end(), page2.begin(), page2.end());
  EXPECT_EQ(ReadHost(out_), sofar);
  // The spool file keeps the 70000 bytes written before the port was taken; the 5000 of page2 went
  // past it.
  EXPECT_EQ(ReadHost(plat::root::Folder("spool") + "/" + std::to_string(held) + ".spl").size(), page1.size());
  ASSERT_TRUE(EndPagePrinter(first));
  // Ending the first job frees the port, and by the time the call returns the waiting job is out
  // as well: 70000 + 5000 + 3000 bytes.
  ASSERT_TRUE(EndDocPrinter(first)) << GetLastError();
  Bytes all = page1;
  all.insert(all.end(), page2.begin(), page2.end());
  all.insert(all.end(), other.begin(), other.end());
  EXPECT_EQ(ReadHost(out_), all);
  EXPECT_TRUE(SpoolFiles().empty());

  // A cancel after the first page went out: the file is cut back.
  const DWORD job = StartDoc(first);
  ASSERT_TRUE(StartPagePrinter(first));
  WriteIn(first, page2, {4000});
  ASSERT_TRUE(EndPagePrinter(first));
  // The page is really in the file before the cancel, 78000 + 5000 bytes, so the later check
  // proves a cut back to 78000 and not merely output that never started.
  EXPECT_EQ(ReadHost(out_).size(), all.size() + page2.size());
  ASSERT_TRUE(SetJobW(second, job, 0, nullptr, JOB_CONTROL_CANCEL)) << GetLastError();
  EXPECT_FALSE(StartPagePrinter(first));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CANCELLED));
  // A cancel from elsewhere leaves the handle with its document, and ending that still succeeds;
  // this is how the writer gets the handle out of the cancelled state.
  EXPECT_TRUE(EndDocPrinter(first));
  EXPECT_EQ(ReadHost(out_), all);
  EXPECT_TRUE(SpoolFiles().empty());
  EXPECT_FALSE(HostExists(plat::root::Folder("spool") + "/" + std::to_string(job) + ".jnl"));
  ClosePrinter(second);
  ClosePrinter(first);
}

// A job whose page took the port on one thread and that ends on another
// gives the port back: the next job, from another process, prints.
TEST_F(Jobs, JobEndedOnAnotherThreadThanItsPagesGivesThePortBack) {
  HANDLE h = Open(u"Pens", PRINTER_ACCESS_USE);
  const Bytes page = Pattern(1000, 5);
  // paged tells the main thread that the page is out; ended keeps the page thread alive until the
  // other process has printed, so the thread's exit cannot be what frees the port.
  std::promise<void> paged, ended;
  std::thread pages([&] {
    ASSERT_NE(StartDoc(h), 0u);
    ASSERT_TRUE(StartPagePrinter(h));
    WriteIn(h, page, {1000});
    ASSERT_TRUE(EndPagePrinter(h));
    paged.set_value();
    ended.get_future().wait();  // the thread lives on after the job's end
  });
  paged.get_future().wait();
  EXPECT_EQ(ReadHost(out_), page);
  EXPECT_TRUE(EndDocPrinter(h)) << GetLastError();
  // The child prints ten 'n' bytes. Being another process, it cannot slip through a lock that lets
  // its own holder in again, so it finishes only if the port was really given back.
  plat::testing::Child next("spool_child", {"print", "Pens", "n", "1", "10"});
  EXPECT_EQ(next.Wait(), 0);
  ended.set_value();
  pages.join();
  Bytes both = page;
  both.insert(both.end(), 10, 'n');
  EXPECT_EQ(ReadHost(out_), both);
  EXPECT_TRUE(SpoolFiles().empty());
  ClosePrinter(h);
}

TEST_F(Jobs, SpooledJobRecordBytes) {
  ::setenv("BREVANT_USER", "Ann", 1);
  HANDLE h = Open(u"Pens", PRINTER_ACCESS_USE);
  const DWORD job = StartDoc(h);
  ASSERT_NE(job, 0u);
  // The record and the spooled bytes share the job id as their name and differ in the extension.
  const std::string base = plat::root::Folder("spool") + "/" + std::to_string(job);
  // The record is complete as soon as StartDoc returns, before any data is written.
  Bytes rec = ReadHost(base + ".job");
  // The owner's length sits at offset 16 and counts characters, not bytes: 16 + 2 + 3 * 2 = 24 for
  // "Ann".
  ASSERT_EQ(rec.size(), 24u);
  // Tag, state 1 (spooling), the printer's id (a new machine's first), owner.
  const Bytes head = {'B', 'J', 'O', 'B', 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 'A', 0, 'n', 0, 'n', 0};
  EXPECT_EQ(rec, head);
  const Bytes data = Pattern(5000, 3);
  WriteIn(h, data, {5000});
  // Bytes reach the spool file with each write, without a page or the end of the document.
  EXPECT_EQ(ReadHost(base + ".spl"), data);
  // Closing the handle ends the open document, so the job prints and its record goes away.
  ClosePrinter(h);
  EXPECT_FALSE(HostExists(base + ".job"));
  EXPECT_EQ(ReadHost(out_), data);
  ::unsetenv("BREVANT_USER");
}

// Each case changes one thing in a good record, and a cancel of that id must then fail as if there
// were no such job. The good record at the end shows that the refusals come from the changes.
TEST_F(Jobs, DamagedRecordsAreNoJobs) {
  HANDLE h = Open(u"Pens");
  const std::string dir = plat::root::Folder("spool");
  // A 20-byte record: 16 bytes of header, the length 1 and the one character 'A'. The 17-byte case
  // ends inside the length, and a length of 2 would need 22 bytes.
  const Bytes good = {'B', 'J', 'O', 'B', 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 'A', 0};
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"short", Bytes(good.begin(), good.begin() + 17)},
      {"tag", [&] { Bytes b = good; b[0] = 'X'; return b; }()},
      {"state 0", [&] { Bytes b = good; b[4] = 0; return b; }()},
      {"state 6", [&] { Bytes b = good; b[4] = 6; return b; }()},
      {"owner past the end", [&] { Bytes b = good; b[16] = 2; return b; }()},
      {"ended job", [&] { Bytes b = good; b[4] = 4; return b; }()},
      {"another printer", [&] { Bytes b = good; b[8] = 2; return b; }()},
  };
  // Each case gets a file of its own, 40 to 46, so no result depends on what an earlier case left
  // behind; the good record is 47.
  uint32_t id = 40;
  for (auto& c : cases) {
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before SetJobW reads it.
    std::ofstream(dir + "/" + std::to_string(id) + ".job", std::ios::binary)
        .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
    EXPECT_FALSE(SetJobW(h, id, 0, nullptr, JOB_CONTROL_CANCEL)) << c.what;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << c.what;
    ++id;
  }
  std::ofstream(dir + "/" + std::to_string(id) + ".job", std::ios::binary)
      .write(reinterpret_cast<const char*>(good.data()), std::streamsize(good.size()));
  EXPECT_TRUE(SetJobW(h, id, 0, nullptr, JOB_CONTROL_DELETE)) << GetLastError();  // the well-formed one
  ClosePrinter(h);
}

TEST_F(Jobs, CancelFromAnotherHandleStopsTheJobBeforeAnyOutput) {
  // Cancel and delete must behave alike here, so both go through the same steps with a new job.
  for (DWORD command : {DWORD(JOB_CONTROL_CANCEL), DWORD(JOB_CONTROL_DELETE)}) {
    HANDLE writer = Open(u"Pens", PRINTER_ACCESS_USE);
    const DWORD job = StartDoc(writer);
    ASSERT_NE(job, 0u);
    WriteIn(writer, Pattern(10000, 5), {4000});
    HANDLE other = Open(u"Pens", PRINTER_ACCESS_USE);
    ASSERT_TRUE(SetJobW(other, job, 0, nullptr, command)) << GetLastError();
    // The job's files are gone when SetJobW returns, although the writer still has its document
    // open.
    EXPECT_TRUE(SpoolFiles().empty());
    uint8_t byte = 1;
    DWORD written = 5;
    // The writer learns of the cancel at its next call. The count is set to 0 on this failure too,
    // which the starting 5 proves.
    EXPECT_FALSE(WritePrinter(writer, &byte, 1, &written));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CANCELLED));
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(StartPagePrinter(writer));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CANCELLED));
    // A job that is gone cannot be cancelled again.
    EXPECT_FALSE(SetJobW(other, job, 0, nullptr, JOB_CONTROL_CANCEL));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(EndDocPrinter(writer));
    // No page was ended, so the port was never opened and its file does not even exist.
    EXPECT_FALSE(HostExists(out_));
    ClosePrinter(other);
    ClosePrinter(writer);
  }
}

TEST_F(Jobs, CancelFromAnotherProcess) {
  HANDLE h = Open(u"Pens", PRINTER_ACCESS_USE);
  const DWORD job = StartDoc(h);
  ASSERT_NE(job, 0u);
  WriteIn(h, Pattern(1000, 5), {1000});
  // The exit code 0 means the cancel went through in the child; this process shares nothing with
  // it but the spool folder and must still notice.
  plat::testing::Child c("spool_child", {"cancel", "Pens", std::to_string(job)});
  ASSERT_EQ(c.Wait(), 0);
  uint8_t byte = 1;
  DWORD written = 0;
  EXPECT_FALSE(WritePrinter(h, &byte, 1, &written));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CANCELLED));
  // Closing a handle whose job was cancelled succeeds and must not print what was spooled.
  EXPECT_TRUE(ClosePrinter(h));
  EXPECT_FALSE(HostExists(out_));
}

// The job belongs to Ann, the user at StartDoc. The test then gives up administrator rights for
// the inner block, since an administrator may cancel any job.
TEST_F(Jobs, OnlyTheOwnerOrAnAdministratorCancels) {
  ::setenv("BREVANT_USER", "Ann", 1);
  HANDLE h = Open(u"Pens", PRINTER_ACCESS_USE);
  const DWORD job = StartDoc(h);
  ASSERT_NE(job, 0u);
  {
    AsOrdinaryUser user;
    ::setenv("BREVANT_USER", "Bob", 1);
    HANDLE bob = Open(u"Pens", PRINTER_ACCESS_USE);
    EXPECT_FALSE(SetJobW(bob, job, 0, nullptr, JOB_CONTROL_CANCEL));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    ::setenv("BREVANT_USER", "ann", 1);  // user names ignore case
    // The same handle that was refused a moment ago now works, so the user is looked up at the
    // call and not remembered from the open.
    EXPECT_TRUE(SetJobW(bob, job, 0, nullptr, JOB_CONTROL_CANCEL)) << GetLastError();
    ClosePrinter(bob);
  }
  ::unsetenv("BREVANT_USER");
  ClosePrinter(h);
}

TEST_F(Jobs, AbortDropsTheJob) {
  HANDLE h = Open(u"Pens", PRINTER_ACCESS_USE);
  ASSERT_NE(StartDoc(h), 0u);
  WriteIn(h, Pattern(20000, 5), {20000});
  EXPECT_TRUE(AbortPrinter(h));
  EXPECT_TRUE(SpoolFiles().empty());
  // Unlike a cancel from another handle, an abort takes the document off this handle, so a second
  // one finds none.
  EXPECT_FALSE(AbortPrinter(h));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SPL_NO_STARTDOC));
  // The handle can start again.
  const Bytes data = Pattern(10, 1);
  ASSERT_NE(StartDoc(h), 0u);
  WriteIn(h, data, {10});
  ASSERT_TRUE(EndDocPrinter(h));
  // Exactly the ten new bytes: nothing of the 20000 aborted ones may reach the port.
  EXPECT_EQ(ReadHost(out_), data);
  ClosePrinter(h);
}

TEST_F(Jobs, CloseEndsTheDocumentAlsoAfterThePrinterWasDeleted) {
  const Bytes data = Pattern(40000, 2);
  HANDLE h = Open(u"Pens", PRINTER_ACCESS_USE);
  ASSERT_NE(StartDoc(h), 0u);
  WriteIn(h, data, {16384});
  // A second handle, because the writer's was opened with the right to print only.
  HANDLE admin = Open(u"Pens");
  ASSERT_TRUE(DeletePrinter(admin)) << GetLastError();
  ClosePrinter(admin);
  WriteIn(h, data, {16384});  // the document goes on
  // Neither write ended a page, so all 80000 bytes are still in the spool when the handle is
  // closed.
  EXPECT_FALSE(HostExists(out_));
  // The close must still find the deleted printer's port and output file to deliver the job.
  EXPECT_TRUE(ClosePrinter(h)) << GetLastError();
  Bytes twice = data;
  twice.insert(twice.end(), data.begin(), data.end());
  EXPECT_EQ(ReadHost(out_), twice);
  EXPECT_TRUE(SpoolFiles().empty());
  // A deleted printer takes no new document.
  HANDLE none = nullptr;
  EXPECT_FALSE(OpenPrinterW(W(u"Pens"), &none, nullptr));
}

// A parallel-port device that keeps what it is given.
struct Captured {
  std::mutex mu;
  Bytes bytes;
  int opens = 0;
  std::function<void()> afterFirstWrite;
};

class CaptureDevice : public plat::Device {
 public:
  explicit CaptureDevice(std::shared_ptr<Captured> c) : c_(std::move(c)) {}
  DWORD Write(const void* data, DWORD bytes, DWORD* done) override {
    // Takes at most 1000 bytes a call: the spooler writes what is left.
    DWORD n = std::min<DWORD>(bytes, 1000);
    std::lock_guard<std::mutex> lock(c_->mu);
    c_->bytes.insert(c_->bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
    *done = n;
    // The hook is emptied before it is called, so it runs once, inside the first write, while the
    // rest of the job is still to come.
    if (c_->afterFirstWrite) std::exchange(c_->afterFirstWrite, nullptr)();
    return ERROR_SUCCESS;
  }

 private:
  std::shared_ptr<Captured> c_;
};

// LPT2 keeps its bytes; the other parallel ports do not open.
std::shared_ptr<Captured> CaptureLpt2() {
  auto lpt2 = std::make_shared<Captured>();
  plat::device::Register(u"LPT", [lpt2](std::u16string_view name, const plat::device::OpenRequest&,
                                        std::shared_ptr<plat::Device>* out) -> DWORD {
    if (name != u"LPT2") return ERROR_FILE_NOT_FOUND;
    // Every open makes a new device on the same record, so bytes add up over opens and the counter
    // tells how many there were.
    ++lpt2->opens;
    *out = std::make_shared<CaptureDevice>(lpt2);
    return ERROR_SUCCESS;
  });
  return lpt2;
}

TEST_F(Jobs, PortBackendsByName) {
  auto lpt2 = CaptureLpt2();
  PORT_INFO_1W port{W(u"C:\\out\\direct.prn")};
  ASSERT_TRUE(AddPortExW(nullptr, 1, reinterpret_cast<LPBYTE>(&port), W(u"Local Port"))) << GetLastError();
  ASSERT_EQ(AddPrinter(u"Direct", u"C:\\out\\direct.prn"), 0u);
  ASSERT_EQ(AddPrinter(u"Parallel", u"LPT2:,LPT1:"), 0u);  // a pool prints to its first port
  ASSERT_EQ(AddPrinter(u"Missing", u"LPT3:"), 0u);
  struct Case {
    const char16_t* printer;
    // Reads back what the port received, called after the document has ended.
    std::function<Bytes()> output;
  } cases[] = {
      {u"Direct", [] { return ReadHost(Host(u"C:\\out\\direct.prn")); }},
      {u"Parallel",
       [&] {
         std::lock_guard<std::mutex> lock(lpt2->mu);
         return lpt2->bytes;
       }},
  };
  uint8_t seed = 1;
  for (auto& c : cases) {
    const Bytes data = Pattern(5000, seed++);
    HANDLE h = Open(c.printer, PRINTER_ACCESS_USE);
    ASSERT_NE(StartDoc(h), 0u) << plat::ToUtf8(c.printer);
    WriteIn(h, data, {5000});
    ASSERT_TRUE(EndDocPrinter(h)) << GetLastError();
    EXPECT_EQ(c.output(), data) << plat::ToUtf8(c.printer);
    ClosePrinter(h);
  }
  // The 5000 bytes took at least five device writes but one open: the device stays open for the
  // whole job.
  EXPECT_EQ(lpt2->opens, 1);
  // A device that does not open fails the end of the document with its error.
  HANDLE h = Open(u"Missing", PRINTER_ACCESS_USE);
  ASSERT_NE(StartDoc(h), 0u);
  WriteIn(h, Pattern(10, 1), {10});
  // The missing device shows up here and not at StartDoc, since the port is opened when the job
  // goes out. The job is dropped, not kept for another try.
  EXPECT_FALSE(EndDocPrinter(h));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(SpoolFiles().empty());
  ClosePrinter(h);
  plat::device::Unregister(u"LPT");
}

TEST_F(Jobs, ParallelPortDeviceReceivesTheJobs) {
  plat::root::Folder("out");
  // With no device registered in code, the port is found through its configuration file, which
  // sends it to a file below the root.
  std::ofstream(plat::root::Folder("ports") + "/LPT1.conf") << "Backend=file\nPath=out/LPT1.prn\n";
  ASSERT_EQ(AddPrinter(u"Parallel", u"LPT1:"), 0u);
  ASSERT_EQ(AddPrinter(u"Unplugged", u"LPT3:"), 0u);  // no configuration: no such device
  const Bytes data = Pattern(150000, 6);
  HANDLE h = Open(u"Parallel", PRINTER_ACCESS_USE);
  // Two documents on one handle, each larger than two 64K blocks; the second must follow the first
  // in the file, 300000 bytes in all.
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(StartDoc(h), 0u);
    WriteIn(h, data, {65535});
    ASSERT_TRUE(EndDocPrinter(h)) << GetLastError();
  }
  ClosePrinter(h);
  Bytes twice = data;
  twice.insert(twice.end(), data.begin(), data.end());
  EXPECT_EQ(ReadHost(plat::root::Path() + "/out/LPT1.prn"), twice);
  h = Open(u"Unplugged", PRINTER_ACCESS_USE);
  ASSERT_NE(StartDoc(h), 0u);
  // Nothing was written, yet the end fails: an empty document opens its port as well.
  EXPECT_FALSE(EndDocPrinter(h));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(SpoolFiles().empty());
  ClosePrinter(h);
}

TEST_F(Jobs, CancelWhileTheJobGoesOutStopsBeforeTheNextBlock) {
  auto lpt2 = CaptureLpt2();
  ASSERT_EQ(AddPrinter(u"Parallel", u"LPT2:"), 0u);
  HANDLE h = Open(u"Parallel", PRINTER_ACCESS_USE);
  HANDLE other = Open(u"Parallel", PRINTER_ACCESS_USE);
  const DWORD job = StartDoc(h);
  ASSERT_NE(job, 0u);
  const Bytes data = Pattern(200000, 4);
  WriteIn(h, data, {65535});
  DWORD cancelled = 0;
  // Set after the writes and before the end, because the device gets its first bytes inside
  // EndDocPrinter. The cancel thus arrives in the middle of the first block; the result is 1 on
  // success or else the error.
  lpt2->afterFirstWrite = [&] { cancelled = SetJobW(other, job, 0, nullptr, JOB_CONTROL_CANCEL) ? 1 : GetLastError(); };
  // The writer's end of the document succeeds although the job was cancelled under it.
  EXPECT_TRUE(EndDocPrinter(h)) << GetLastError();
  EXPECT_EQ(cancelled, 1u);
  // The block that was going out is finished; nothing after it.
  EXPECT_EQ(lpt2->bytes, Bytes(data.begin(), data.begin() + 65536));
  EXPECT_TRUE(SpoolFiles().empty());
  ClosePrinter(other);
  ClosePrinter(h);
  plat::device::Unregister(u"LPT");
}

TEST_F(Jobs, BadHandlesAndStates) {
  HANDLE h = Open(u"Pens", PRINTER_ACCESS_USE);
  HANDLE bad = reinterpret_cast<HANDLE>(uintptr_t(0x0200FFF0));
  uint8_t byte = 0;
  DWORD written = 0;
  struct Case {
    const char* what;
    std::function<BOOL()> call;
    DWORD error;
  } noDocument[] = {
      {"write, bad handle", [&] { return WritePrinter(bad, &byte, 1, &written); }, ERROR_INVALID_HANDLE},
      {"end, bad handle", [&] { return EndDocPrinter(bad); }, ERROR_INVALID_HANDLE},
      {"start doc, bad handle", [&] { return BOOL(StartDoc(bad)); }, ERROR_INVALID_HANDLE},
      {"set job, bad handle", [&] { return SetJobW(bad, 1, 0, nullptr, JOB_CONTROL_CANCEL); }, ERROR_INVALID_HANDLE},
      {"write", [&] { return WritePrinter(h, &byte, 1, &written); }, ERROR_SPL_NO_STARTDOC},
      {"start page", [&] { return StartPagePrinter(h); }, ERROR_SPL_NO_STARTDOC},
      {"end page", [&] { return EndPagePrinter(h); }, ERROR_SPL_NO_STARTDOC},
      {"end doc", [&] { return EndDocPrinter(h); }, ERROR_SPL_NO_STARTDOC},
      {"abort", [&] { return AbortPrinter(h); }, ERROR_SPL_NO_STARTDOC},
      {"level 2", [&] { return BOOL(StartDocPrinterW(h, 2, nullptr)); }, ERROR_INVALID_LEVEL},
      {"no info", [&] { return BOOL(StartDocPrinterW(h, 1, nullptr)); }, ERROR_INVALID_PARAMETER},
      {"packet data type", [&] { return BOOL(StartDoc(h, u"NT EMF 1.008")); }, ERROR_INVALID_DATATYPE},
      {"output file", [&] { return BOOL(StartDoc(h, u"RAW", u"C:\\out\\x.prn")); }, ERROR_NOT_SUPPORTED},
      {"set job level 1", [&] { return SetJobW(h, 1, 1, nullptr, JOB_CONTROL_CANCEL); }, ERROR_INVALID_LEVEL},
      {"pause", [&] { return SetJobW(h, 1, 0, nullptr, JOB_CONTROL_PAUSE); }, ERROR_INVALID_PARAMETER},
      {"unknown job", [&] { return SetJobW(h, 77, 0, nullptr, JOB_CONTROL_CANCEL); }, ERROR_INVALID_PARAMETER},
      {"job 0", [&] { return SetJobW(h, 0, 0, nullptr, JOB_CONTROL_CANCEL); }, ERROR_INVALID_PARAMETER},
  };
  // These cases rely on h having no document yet, so they must run before the StartDoc further
  // down.
  for (auto& c : noDocument) {
    // Clears the error so that a value left by the case before cannot pass for this one's.
    SetLastError(0);
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  // A handle that may not print, and printers whose port has no backend.
  HANDLE reader = Open(u"Pens", READ_CONTROL);
  EXPECT_EQ(StartDoc(reader), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  ClosePrinter(reader);
  ASSERT_EQ(AddPrinter(u"Serial", u"COM1:"), 0u);
  ASSERT_EQ(AddPrinter(u"No File", u"FILE:"), 0u);
  // Both fail at StartDoc, unlike a parallel port without a device, which fails at the end. "No
  // File" is on FILE: like "Pens" but was given no output file.
  const std::pair<const char16_t*, DWORD> noBackend[] = {{u"Serial", ERROR_NOT_SUPPORTED},
                                                          {u"No File", ERROR_FILE_NOT_FOUND}};
  for (auto [name, error] : noBackend) {
    HANDLE p = Open(name, PRINTER_ACCESS_USE);
    EXPECT_EQ(StartDoc(p), 0u);
    EXPECT_EQ(GetLastError(), error) << plat::ToUtf8(name);
    ClosePrinter(p);
  }
  // With a document: a second one, bad write arguments, another printer's job.
  const DWORD job = StartDoc(h, nullptr);  // the printer's data type, RAW
  ASSERT_NE(job, 0u) << GetLastError();
  // The refusal must leave the first document as it was; the write checks below and the close
  // still use it.
  EXPECT_EQ(StartDoc(h), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_STATE));
  EXPECT_FALSE(WritePrinter(h, &byte, 1, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(WritePrinter(h, nullptr, 1, &written));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  HANDLE serial = Open(u"Serial", PRINTER_ACCESS_USE);
  // The job exists, but under "Pens": an id counts only through a handle of the printer it belongs
  // to.
  EXPECT_FALSE(SetJobW(serial, job, 0, nullptr, JOB_CONTROL_CANCEL));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  ClosePrinter(serial);
  EXPECT_TRUE(ClosePrinter(h));
  // The first close ended the document and made the handle invalid, so the second is refused like
  // any bad handle.
  EXPECT_FALSE(ClosePrinter(h));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(HostExists(out_));  // an empty document is a job too
  EXPECT_TRUE(ReadHost(out_).empty());
}

}  // namespace

// Packet jobs: documents of a printer whose printer data names a graphics
// driver are handed to its hooks; what the driver writes on its own handle
// is the printer stream that reaches the port.
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include <nt/file.h>
#include <plat/root.h>
#include <plat/testing.h>
#include <plat/text.h>

#include "spooler_fixture.h"

using namespace spooltest;
using plat::testing::Child;

namespace {

// Runs documents through the spooler's print calls and compares two files afterwards: what reached
// the port and which driver hooks were called. The fixture sets up a printer "Brv" on a file port
// and names the test driver in its printer data, so that a document without a datatype goes to the
// hooks. The output file shows the stream and the driver's log shows the order of calls, refused
// pieces included. Both are read by one helper that gives an empty string for a file that cannot
// be opened, so "" stands for no file as well as for no bytes.
std::string ReadHost(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string Host(const char16_t* win) {
  std::string host;
  // EXPECT and not ASSERT, as a fatal assertion can only stand in a function returning void.
  EXPECT_EQ(plat::path::ToHost(win, &host), 0u);
  return host;
}

void SetString(const char16_t* printer, const char16_t* value, std::u16string_view text) {
  HANDLE h = Open(printer);
  // The size is in bytes and leaves out the NUL: "Brevant 1400C" has 13 units and is stored as 26
  // bytes, from which the driver reads back 26 / 2 = 13 characters.
  ASSERT_EQ(SetPrinterDataW(h, W(value), REG_SZ, reinterpret_cast<LPBYTE>(const_cast<char16_t*>(text.data())),
                            DWORD(2 * text.size())),
            0u);
  ClosePrinter(h);
}

// The hooks the driver saw, one per line.
std::string DriverLog() { return ReadHost(plat::root::Path() + "/spooltestdrv.log"); }

// Returns the job id, or 0 on failure. A null datatype leaves the choice to the handle and the
// printer, which is how a document gets to the driver here.
DWORD StartDoc(HANDLE h, const char16_t* datatype = nullptr) {
  DOC_INFO_1W d{W(u"Page"), nullptr, const_cast<WCHAR*>(datatype)};
  return StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&d));
}

// Writes the piece; the written count (the driver's answer) or -1 when the
// call failed.
long Write(HANDLE h, std::string_view piece) {
  // No piece in these tests is 77 bytes long, so the zero expected after a failure must have been
  // stored by the call itself.
  DWORD written = 77;
  if (!WritePrinter(h, const_cast<char*>(piece.data()), DWORD(piece.size()), &written)) {
    EXPECT_EQ(written, 0u);
    return -1;
  }
  return long(written);
}

bool SpoolFolderEmpty() {
  const std::string dir = plat::root::Folder("spool");
  struct stat st;
  // Looks only at the names 1.job and 1.spl up to 31.job and 31.spl, so the check covers a test
  // whose job ids stay below 32.
  for (uint32_t id = 1; id < 32; ++id)
    for (const char* ext : {".job", ".spl"})
      if (::stat((dir + "/" + std::to_string(id) + ext).c_str(), &st) == 0) return false;
  return true;
}

class PacketJobs : public ::testing::Test {
 protected:
  // The order matters: the printer needs its driver installed, and the output file and the data
  // values belong to a printer that exists.
  void SetUp() override {
    AddDriver();
    ASSERT_TRUE(CreateDirectoryW(u"C:\\out", nullptr));
    ASSERT_EQ(AddPrinter(u"Brv", u"FILE:"), 0u);
    SetOutputFile(u"Brv", u"C:\\out\\brv.prn");
    SetString(u"Brv", u"SPLUserModePrinterDriver", u"spooltestdrv.DLL");
    // The driver reads this value through its own handle and logs it at "startdoc"; without it the
    // log would show "-".
    SetString(u"Brv", u"Printer Model Name", u"Brevant 1400C");
    out_ = Host(u"C:\\out\\brv.prn");
  }
  // Host path of the printer's output file, to which the jobs of a test append one after another.
  std::string out_;
};

TEST_F(PacketJobs, EveryPieceGoesToTheDriverAndItsStreamToThePort) {
  HANDLE h = Open(u"Brv", PRINTER_ACCESS_USE);
  const DWORD job = StartDoc(h);
  ASSERT_NE(job, 0u) << GetLastError();
  ASSERT_TRUE(StartPagePrinter(h)) << GetLastError();
  EXPECT_EQ(Write(h, "abc"), 3);
  // The driver passes on all five bytes but answers 5 / 2 = 2, so the count and the output differ:
  // "H1234" is found whole below.
  EXPECT_EQ(Write(h, "H1234"), 2);  // the driver's answer is the count
  // The driver emits nothing for this piece, and its refusal fails the call without ending the
  // job.
  EXPECT_EQ(Write(h, "Nope"), -1);  // a "no"
  EXPECT_EQ(GetLastError(), DWORD(ERROR_GEN_FAILURE));
  ASSERT_TRUE(EndPagePrinter(h));
  const std::string j = std::to_string(job);
  // The document is still open here, so the page must reach the port at its end and not wait for
  // the document's.
  EXPECT_EQ(ReadHost(out_), "<JOB " + j + "><PAGE>abcH1234</PAGE>");  // each page once it ended
  ASSERT_TRUE(StartPagePrinter(h));
  ASSERT_TRUE(EndPagePrinter(h));
  ASSERT_TRUE(EndDocPrinter(h)) << GetLastError();
  // The sizes are those handed in, 3, 5 and 4: the hook logs before it decides, so the refused
  // piece has a line too.
  EXPECT_EQ(DriverLog(), "startdoc " + j +
                             " Brevant 1400C\nstartpage\nwrite 3\nwrite 5\nwrite 4\nendpage\nstartpage\nendpage\n"
                             "enddoc\nclose\n");
  EXPECT_EQ(ReadHost(out_), "<JOB " + j + "><PAGE>abcH1234</PAGE><PAGE></PAGE></JOB>");
  // Closing the handle ends a document left open in the same way.
  const DWORD second = StartDoc(h);
  ASSERT_NE(second, 0u);
  // A piece outside any page is taken as well, and its text stands directly after the job header.
  EXPECT_EQ(Write(h, "xy"), 2);
  EXPECT_TRUE(ClosePrinter(h));
  EXPECT_EQ(ReadHost(out_), "<JOB " + j + "><PAGE>abcH1234</PAGE><PAGE></PAGE></JOB><JOB " +
                                std::to_string(second) + ">xy</JOB>");
  EXPECT_TRUE(SpoolFolderEmpty());
}

TEST_F(PacketJobs, DocumentsThatAskForRawGoToThePortAsTheyAre) {
  // The system's own documents carry the printer's language already.
  HANDLE h = Open(u"Brv", PRINTER_ACCESS_USE);
  ASSERT_NE(StartDoc(h, u"RAW"), 0u);
  // The driver would refuse a piece starting with 'N', so the full count of 4 shows that it was
  // not asked.
  EXPECT_EQ(Write(h, "Nraw"), 4);
  ASSERT_TRUE(EndDocPrinter(h));
  EXPECT_EQ(ReadHost(out_), "Nraw");
  EXPECT_EQ(DriverLog(), "");
  ClosePrinter(h);
  // Here the datatype comes from the handle's defaults, and the document itself names none.
  PRINTER_DEFAULTSW raw{W(u"RAW"), nullptr, PRINTER_ACCESS_USE};
  HANDLE r = nullptr;
  ASSERT_TRUE(OpenPrinterW(W(u"Brv"), &r, &raw));
  ASSERT_NE(StartDoc(r), 0u);
  EXPECT_EQ(Write(r, "+"), 1);
  ClosePrinter(r);
  EXPECT_EQ(ReadHost(out_), "Nraw+");
  EXPECT_EQ(DriverLog(), "");
}

TEST_F(PacketJobs, AbortMidPageDropsTheJobAndTheNextOnePrints) {
  HANDLE h = Open(u"Brv", PRINTER_ACCESS_USE);
  const DWORD first = StartDoc(h);
  ASSERT_TRUE(StartPagePrinter(h));
  EXPECT_EQ(Write(h, "half a page"), 11);
  ASSERT_TRUE(AbortPrinter(h));
  // An abort calls neither "endpage" nor "enddoc". There is no "emit failed" line, so the
  // "<ABORTED>" written during the close was accepted, yet the empty output shows it was dropped
  // with the job.
  EXPECT_EQ(DriverLog(), "startdoc " + std::to_string(first) + " Brevant 1400C\nstartpage\nwrite 11\nabort\nclose\n");
  EXPECT_EQ(ReadHost(out_), "");
  EXPECT_TRUE(SpoolFolderEmpty());
  // The handle outlives the aborted document but has no document until the next start.
  EXPECT_FALSE(StartPagePrinter(h));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SPL_NO_STARTDOC));
  const DWORD next = StartDoc(h);
  ASSERT_TRUE(StartPagePrinter(h));
  EXPECT_EQ(Write(h, "page"), 4);
  ASSERT_TRUE(EndPagePrinter(h));
  ASSERT_TRUE(EndDocPrinter(h));
  EXPECT_EQ(ReadHost(out_), "<JOB " + std::to_string(next) + "><PAGE>page</PAGE></JOB>");
  ClosePrinter(h);
}

TEST_F(PacketJobs, CancelledJobIsAbortedAndNothingReachesTheDriverOrPort) {
  HANDLE h = Open(u"Brv", PRINTER_ACCESS_USE);
  const DWORD job = StartDoc(h);
  EXPECT_EQ(Write(h, "abc"), 3);
  HANDLE other = Open(u"Brv", PRINTER_ACCESS_USE);
  // The cancel comes through a second handle with use rights only, while the first one still has
  // the document open.
  ASSERT_TRUE(SetJobW(other, job, 0, nullptr, JOB_CONTROL_CANCEL)) << GetLastError();
  // The log below has no "write" line for this piece: the spooler refuses it before the hook is
  // reached.
  EXPECT_EQ(Write(h, "def"), -1);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CANCELLED));
  EXPECT_FALSE(StartPagePrinter(h));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CANCELLED));
  EXPECT_TRUE(EndDocPrinter(h));
  // The driver's own writes fail as cancelled too.
  EXPECT_EQ(DriverLog(), "startdoc " + std::to_string(job) + " Brevant 1400C\nwrite 3\nabort\nclose\nemit failed " +
                             std::to_string(ERROR_CANCELLED) + "\n");
  EXPECT_EQ(ReadHost(out_), "");
  EXPECT_TRUE(SpoolFolderEmpty());
  ClosePrinter(other);
  ClosePrinter(h);
}

TEST_F(PacketJobs, DriverThatCannotBeHostedFailsTheDocument) {
  struct Case {
    const char16_t* module;
    DWORD error;
  } cases[] = {
      {u"nosuchdrv.DLL", ERROR_MOD_NOT_FOUND},
      {u"spooltestui.DLL", ERROR_PROC_NOT_FOUND},  // a library without the hooks
  };
  for (const Case& c : cases) {
    // Replaces the fixture's value before the printer is opened, so that each round's document
    // meets the module under test.
    SetString(u"Brv", u"SPLUserModePrinterDriver", c.module);
    HANDLE h = Open(u"Brv", PRINTER_ACCESS_USE);
    // The failure shows at the start of the document, and no job is left behind for the later
    // calls or in the spool folder.
    EXPECT_EQ(StartDoc(h), 0u);
    EXPECT_EQ(GetLastError(), c.error) << plat::ToUtf8(c.module);
    EXPECT_FALSE(WritePrinter(h, W(u"x"), 2, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SPL_NO_STARTDOC));
    EXPECT_TRUE(SpoolFolderEmpty());
    ClosePrinter(h);
  }
  EXPECT_EQ(ReadHost(out_), "");
}

TEST_F(PacketJobs, JobsOfTwoProcessesReachThePortWhole) {
  constexpr int kJobs = 4, kPieces = 30;
  {
    const std::string go = plat::root::Path() + "/go";
    Child a("spool_child", {"packet", "Brv", "a", std::to_string(kJobs), std::to_string(kPieces), go});
    Child b("spool_child", {"packet", "Brv", "b", std::to_string(kJobs), std::to_string(kPieces), go});
    // Created only after both children have been started with its path, so that their jobs can
    // overlap.
    std::ofstream(go).put('1');
    ASSERT_EQ(a.Wait(), 0);
    ASSERT_EQ(b.Wait(), 0);
  }
  // Each job is its header, one page of its process's bytes, its end.
  const std::string out = ReadHost(out_);
  int jobs[2] = {0, 0};
  // Walks job by job; a mixed or torn job fails one of the checks. With id 1 at offset 0, head is
  // 6, body is 13, the page holds 100 * 30 = 3000 bytes, and the next job starts at 13 + 3000 + 13
  // = 3026.
  for (size_t at = 0; at < out.size();) {
    const size_t head = out.find("><PAGE>", at);
    ASSERT_NE(head, std::string::npos) << at;
    ASSERT_EQ(out.compare(at, 5, "<JOB "), 0) << at;
    const size_t body = head + 7;
    const char tag = out[body];
    ASSERT_TRUE(tag == 'a' || tag == 'b') << at;
    ASSERT_EQ(out.substr(body, 100 * kPieces), std::string(100 * kPieces, tag)) << at;
    ASSERT_EQ(out.compare(body + 100 * kPieces, 13, "</PAGE></JOB>"), 0) << at;
    ++jobs[tag - 'a'];
    at = body + 100 * kPieces + 13;
  }
  EXPECT_EQ(jobs[0], kJobs);
  EXPECT_EQ(jobs[1], kJobs);
}

TEST_F(PacketJobs, WriterThatDiesMidPageLeavesThePortToTheNextJob) {
  const std::string ready = plat::root::Path() + "/ready";
  Child c("spool_child", {"hang", "Brv", ready});
  // The kill must wait for this line, or the child might die before it has a job open.
  ASSERT_EQ(plat::testing::WaitForFileLine(ready), "ready");
  c.Kill();
  c.Wait();
  Child next("spool_child", {"packet", "Brv", "n", "1", "1"});
  ASSERT_EQ(next.Wait(), 0);
  const std::string out = ReadHost(out_);
  EXPECT_EQ(out.find("hhh"), std::string::npos);
  // Nothing may stand ahead of a job header, and the next job's page of 100 bytes must be
  // complete; its id is left open.
  ASSERT_EQ(out.rfind("<JOB ", 0), 0u);
  EXPECT_NE(out.find("><PAGE>" + std::string(100, 'n') + "</PAGE></JOB>"), std::string::npos);
}

}  // namespace

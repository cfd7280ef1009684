// A job reaches its port whole or not at all when its writer dies; the jobs
// of dead writers are reaped; names in the spool folder that someone else
// holds are never written through.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <nt/file.h>
#include <nt/sync.h>
#include <plat/root.h>
#include <plat/testing.h>
#include <plat/text.h>

#include <pclstream/decoder.h>

#include "spooler_fixture.h"

using namespace spooltest;
using plat::testing::Child;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kPagesPerJob = 8;  // what a "pcl" job of spool_child prints

// One letter per decoded page: the byte all its rows hold, '?' for a page
// whose rows differ. Fails the test when the stream does not decode.
std::string PageTags(const Bytes& stream) {
  struct Listener : pclstream::DecodeListener {
    std::string tags;
    std::set<uint8_t> seen;
    void OnRow(const pclstream::DecodedRow& row) override {
      for (auto plane : row.planes)
        for (uint8_t b : plane) seen.insert(b);
    }
    void OnPageEnd(uint32_t) override {
      tags.push_back(seen.size() == 1 ? char(*seen.begin()) : '?');
      seen.clear();
    }
  } listener;
  const pclstream::DecodeResult r = pclstream::DecodeStream(stream, listener);
  EXPECT_TRUE(r.ok()) << "stream error " << int(r.error) << " at " << r.offset;
  return listener.tags;
}

uint64_t HostSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

// Waits until the file's size is no longer `from`: the port's output began.
bool WaitForOutput(const std::string& path, uint64_t from, Child& writer) {
  for (int waited = 0; waited < 30000; ++waited) {
    if (HostSize(path) != from) return true;
    if (writer.Wait(0) >= 0) return false;  // ended (or failed) before we saw it
    ::usleep(1000);
  }
  return false;
}

// The names the spool folder holds besides its id counter.
std::vector<std::string> SpoolLeft() {
  std::vector<std::string> out;
  const std::string dir = plat::root::Folder("spool");
  for (const char* ext : {".job", ".spl", ".jnl"})
    for (uint32_t id = 1; id < 2000; ++id)
      if (HostExists(dir + "/" + std::to_string(id) + ext)) out.push_back(std::to_string(id) + ext);
  return out;
}

void WriteHost(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class Delivery : public ::testing::Test {
 protected:
  void SetUp() override {
    AddDriver();
    ASSERT_TRUE(CreateDirectoryW(u"C:\\out", nullptr));
    ASSERT_EQ(AddPrinter(u"Pages", u"FILE:"), 0u);
    SetOutputFile(u"Pages", u"C:\\out\\pages.prn");
    out_ = Host(u"C:\\out\\pages.prn");
    // Each 64 KB block waits a little, so a kill lands during the output.
    ASSERT_TRUE(plat::machine::Set("PortWriteDelay", "2"));
  }
  std::string out_;
};

TEST_F(Delivery, WriterKilledDuringItsOutputLeavesOnlyWholeJobsInTheFile) {
  std::mt19937 random(27);
  std::string expected;
  for (char tag = 'A'; tag < 'A' + 8; ++tag) {
    const uint64_t before = HostSize(out_);
    Child writer("spool_child", {"pcl", "Pages", std::string(1, tag), std::to_string(kPagesPerJob)});
    const bool began = WaitForOutput(out_, before, writer);
    // Somewhere in the first 45 ms of the output (the job, or the dead one
    // before it, takes about 40 ms to go out).
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 45000)(random));
    writer.Kill();
    writer.Wait();
    EXPECT_TRUE(began || writer.Wait() == 0) << tag;
    expected += std::string(kPagesPerJob, tag);
  }
  // The next job finishes what the dead ones left, before its own.
  Child last("spool_child", {"pcl", "Pages", "Z", "1"});
  ASSERT_EQ(last.Wait(), 0);
  expected += "Z";
  EXPECT_EQ(PageTags(ReadHost(out_)), expected);
  EXPECT_TRUE(SpoolLeft().empty());
}

TEST_F(Delivery, DeviceThatGotPartOfADeadJobIsResetBeforeTheJobGoesAgain) {
  plat::root::Folder("out");
  std::ofstream(plat::root::Folder("ports") + "/LPT1.conf") << "Backend=file\nPath=out/LPT1.prn\n";
  ASSERT_EQ(AddPrinter(u"Parallel", u"LPT1:"), 0u);
  const std::string port = plat::root::Path() + "/out/LPT1.prn";
  constexpr size_t kJob = 40 * 65535;
  Child writer("spool_child", {"print", "Parallel", "d", "1", std::to_string(kJob)});
  ASSERT_TRUE(WaitForOutput(port, 0, writer));
  writer.Kill();
  writer.Wait();
  Child next("spool_child", {"print", "Parallel", "n", "1", "1000"});
  ASSERT_EQ(next.Wait(), 0);
  const Bytes got = ReadHost(port);
  const Bytes reset = {0x1B, '%', '-', '1', '2', '3', '4', '5', 'X', 0x1B, 'E'};
  Bytes tail = reset;
  tail.insert(tail.end(), kJob, 'd');
  tail.insert(tail.end(), 1000, 'n');
  ASSERT_GT(got.size(), tail.size());
  const size_t fragment = got.size() - tail.size();
  EXPECT_LT(fragment, kJob);
  EXPECT_TRUE(std::all_of(got.begin(), got.begin() + ptrdiff_t(fragment), [](uint8_t b) { return b == 'd'; }));
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), got.begin() + ptrdiff_t(fragment)));
  EXPECT_TRUE(SpoolLeft().empty());
}

// Pages go out while the document is open; a writer killed then had its
// document never end, so its output is taken back: a file is cut back to
// the job's start, a device gets the reset before the next job.
TEST_F(Delivery, WriterKilledAfterItsFirstPagesReachedThePortLeavesThePortWhole) {
  plat::root::Folder("out");
  std::ofstream(plat::root::Folder("ports") + "/LPT1.conf") << "Backend=file\nPath=out/LPT1.prn\n";
  ASSERT_EQ(AddPrinter(u"Parallel", u"LPT1:"), 0u);
  const Bytes reset = {0x1B, '%', '-', '1', '2', '3', '4', '5', 'X', 0x1B, 'E'};
  constexpr size_t kHead = 11, kPage = 5 + 128 * 1008 + 5;  // the job's head, one page of spool_child
  struct Case {
    const char* printer;
    std::string port;
    bool device;
  } cases[] = {{"Pages", out_, false}, {"Parallel", plat::root::Path() + "/out/LPT1.prn", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    Child earlier("spool_child", {"pcl", c.printer, "E", "1"});
    ASSERT_EQ(earlier.Wait(), 0);
    const uint64_t before = HostSize(c.port);
    const std::string ready = plat::root::Path() + "/ready-" + c.printer;
    Child writer("spool_child", {"pages", c.printer, "K", "3", ready});
    ASSERT_EQ(plat::testing::WaitForFileLine(ready), "ready");
    // Every ended page is at the port while the document is still open.
    EXPECT_EQ(HostSize(c.port), before + kHead + 3 * kPage);
    // Its journal has the start and no size yet; its record says spooling.
    std::string journal;
    for (const std::string& name : SpoolLeft())
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".jnl") == 0) journal = name;
    ASSERT_FALSE(journal.empty());
    const std::string dir = plat::root::Folder("spool") + "/";
    const Bytes j = ReadHost(dir + journal), record = ReadHost(dir + journal.substr(0, journal.size() - 4) + ".job");
    ASSERT_GE(j.size(), 21u);
    Bytes head = {'B', 'J', 'N', 'L', 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) head.push_back(c.device ? 0 : uint8_t(before >> (8 * i)));
    head.push_back(c.device ? 1 : 0);
    EXPECT_EQ(Bytes(j.begin(), j.begin() + 21), head);
    ASSERT_GE(record.size(), 8u);
    EXPECT_EQ(Bytes(record.begin() + 4, record.begin() + 8), Bytes({1, 0, 0, 0}));
    writer.Kill();
    writer.Wait();
    Child next("spool_child", {"pcl", c.printer, "N", "1"});
    ASSERT_EQ(next.Wait(), 0);
    const Bytes got = ReadHost(c.port);
    if (!c.device) {
      EXPECT_EQ(PageTags(got), "EN");
    } else {
      ASSERT_GT(got.size(), before + kHead + 3 * kPage + reset.size());
      const auto after = got.begin() + ptrdiff_t(before + kHead + 3 * kPage);
      EXPECT_TRUE(std::equal(reset.begin(), reset.end(), after));
      EXPECT_EQ(PageTags(Bytes(got.begin(), got.begin() + ptrdiff_t(before))), "E");
      EXPECT_EQ(PageTags(Bytes(after + ptrdiff_t(reset.size()), got.end())), "N");
    }
    EXPECT_TRUE(SpoolLeft().empty());
  }
}

TEST_F(Delivery, WriterKilledBeforeItsDocumentEndedNeverReachesThePort) {
  Child writer("spool_child", {"hang", "Pages", plat::root::Path() + "/ready"});
  ASSERT_EQ(plat::testing::WaitForFileLine(plat::root::Path() + "/ready"), "ready");
  EXPECT_FALSE(SpoolLeft().empty());
  writer.Kill();
  writer.Wait();
  Child next("spool_child", {"pcl", "Pages", "N", "1"});
  ASSERT_EQ(next.Wait(), 0);
  EXPECT_EQ(PageTags(ReadHost(out_)), "N");
  EXPECT_TRUE(SpoolLeft().empty());
}

// A job whose document ended waits for its port with its journal written
// and its record saying so.
TEST_F(Delivery, JournalOfAJobWaitingForItsPort) {
  HANDLE port = CreateMutexW(nullptr, TRUE, u"Global\\BrevantSpoolerPort_FILE:");
  ASSERT_NE(port, nullptr);
  Child writer("spool_child", {"print", "Pages", "w", "1", "5"});
  Bytes expected = {'B', 'J', 'N', 'L', 5, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
  expected.insert(expected.end(), {5, 0, 'F', 0, 'I', 0, 'L', 0, 'E', 0, ':', 0, 16, 0});
  for (char c : std::string("C:\\out\\pages.prn")) expected.insert(expected.end(), {uint8_t(c), 0});
  const std::string journal = plat::root::Folder("spool") + "/1.jnl";
  const std::string record = plat::root::Folder("spool") + "/1.job";
  // The journal is written first, then the record's state: waiting for its port.
  auto waiting = [&] {
    const Bytes r = ReadHost(record);
    return r.size() >= 8 && Bytes(r.begin() + 4, r.begin() + 8) == Bytes({5, 0, 0, 0});
  };
  for (int waited = 0; waited < 30000 && !waiting(); ++waited) ::usleep(1000);
  EXPECT_TRUE(waiting());
  EXPECT_EQ(ReadHost(journal), expected);
  EXPECT_FALSE(HostExists(out_));
  ReleaseMutex(port);
  CloseHandle(port);
  ASSERT_EQ(writer.Wait(), 0);
  EXPECT_EQ(ReadHost(out_), Bytes(5, 'w'));
  EXPECT_TRUE(SpoolLeft().empty());
}

// Records as dead writers leave them: spool files nobody holds a lock on.
class StaleJobs : public Delivery {
 protected:
  void Plant(uint32_t id, uint32_t state, const Bytes& spooled) {
    const std::string dir = plat::root::Folder("spool");
    Bytes record = {'B', 'J', 'O', 'B', uint8_t(state), 0, 0, 0};
    record.insert(record.end(), 8, 0);  // a printer id no printer has
    record.insert(record.end(), {0, 0});
    WriteHost(dir + "/" + std::to_string(id) + ".job", record);
    WriteHost(dir + "/" + std::to_string(id) + ".spl", spooled);
  }
  // A journal of a job whose document ended, for the port FILE: and its file.
  void PlantJournal(uint32_t id, uint64_t size, uint64_t start) {
    Bytes j = {'B', 'J', 'N', 'L'};
    for (int i = 0; i < 8; ++i) j.push_back(uint8_t(size >> (8 * i)));
    for (int i = 0; i < 8; ++i) j.push_back(uint8_t(start >> (8 * i)));
    j.push_back(0);
    for (std::u16string_view s : {std::u16string_view(u"FILE:"), std::u16string_view(u"C:\\out\\pages.prn")}) {
      j.push_back(uint8_t(s.size()));
      j.push_back(0);
      for (char16_t c : s) j.insert(j.end(), {uint8_t(c), 0});
    }
    WriteHost(plat::root::Folder("spool") + "/" + std::to_string(id) + ".jnl", j);
  }
};

TEST_F(StaleJobs, AThousandDeadRecordsAheadOfTheCounterAreReapedAndTheJobPrints) {
  for (uint32_t id = 1; id <= 1000; ++id) Plant(id, 1, Bytes(10, 's'));
  Child job("spool_child", {"pcl", "Pages", "J", "1"});
  ASSERT_EQ(job.Wait(), 0);
  EXPECT_EQ(PageTags(ReadHost(out_)), "J");
  EXPECT_TRUE(SpoolLeft().empty());
}

TEST_F(StaleJobs, CounterAtTheLastIdWrapsPastTakenIds) {
  const std::string dir = plat::root::Folder("spool");
  WriteHost(dir + "/jobs.id", {0xFF, 0xFF, 0xFF, 0x7F});
  HANDLE live = Open(u"Pages", PRINTER_ACCESS_USE);
  DOC_INFO_1W doc{W(u"Live"), nullptr, W(u"RAW")};
  const DWORD first = StartDocPrinterW(live, 1, reinterpret_cast<LPBYTE>(&doc));
  EXPECT_EQ(first, 0x7FFFFFFFu);
  HANDLE other = Open(u"Pages", PRINTER_ACCESS_USE);
  EXPECT_EQ(StartDocPrinterW(other, 1, reinterpret_cast<LPBYTE>(&doc)), 1u);  // wrapped
  EXPECT_TRUE(AbortPrinter(other));
  EXPECT_TRUE(AbortPrinter(live));
  ClosePrinter(other);
  ClosePrinter(live);
}

TEST_F(StaleJobs, EachDeadRecordIsRemovedOrDeliveredByWhatItHolds) {
  // The document of job 3 ended (its journal and spool file agree); job 4's
  // spool file lost bytes; job 5 had only begun.
  const Bytes whole = [] {
    Bytes b = {0x1B, '%', '-', '1', '2', '3', '4', '5', 'X', 0x1B, 'E', 0x1B, '*', 'r', '1', 'A'};
    for (const char* s : {"\x1B*b4W", "DDDD", "\x1B*rC\f", "\x1B" "E"}) b.insert(b.end(), s, s + std::strlen(s));
    return b;
  }();
  Plant(3, 5, whole);
  PlantJournal(3, whole.size(), ~uint64_t(0));
  Plant(4, 2, Bytes(whole.begin(), whole.begin() + 5));
  PlantJournal(4, whole.size(), 0);
  Plant(5, 1, Bytes(7, 'x'));
  // A job of another writer that lives is left alone.
  Child writer("spool_child", {"hang", "Pages", plat::root::Path() + "/ready"});
  ASSERT_EQ(plat::testing::WaitForFileLine(plat::root::Path() + "/ready"), "ready");
  Child job("spool_child", {"pcl", "Pages", "J", "1"});
  ASSERT_EQ(job.Wait(), 0);
  EXPECT_EQ(PageTags(ReadHost(out_)), "DJ");
  const std::vector<std::string> left = SpoolLeft();
  EXPECT_EQ(left.size(), 2u);  // the living writer's record and spool file
  for (const std::string& name : left) EXPECT_EQ(name.rfind("1.", 0), 0u) << name;
  writer.Kill();
}

// Names of the spool folder and the registry that someone planted a link at
// are never written through: the job takes the next id, the hive another
// temporary name.
TEST_F(Delivery, LinkPlantedAtTheNextSpoolFileIsLeftUntouched) {
  ASSERT_TRUE(plat::machine::Set("PortWriteDelay", "0"));
  const std::string victim = plat::root::Path() + "/victim";
  WriteHost(victim, {'k', 'e', 'e', 'p'});
  const std::string dir = plat::root::Folder("spool");
  ASSERT_EQ(::symlink(victim.c_str(), (dir + "/1.spl").c_str()), 0);
  ASSERT_EQ(::symlink(victim.c_str(), (dir + "/2.jnl").c_str()), 0);
  Child job("spool_child", {"pcl", "Pages", "L", "1"});
  ASSERT_EQ(job.Wait(), 0);
  EXPECT_EQ(PageTags(ReadHost(out_)), "L");
  EXPECT_EQ(ReadHost(victim), Bytes({'k', 'e', 'e', 'p'}));
  struct stat st;
  EXPECT_EQ(::lstat((dir + "/1.spl").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // A link at the id counter refuses the job rather than follow it.
  ::unlink((dir + "/jobs.id").c_str());
  ASSERT_EQ(::symlink(victim.c_str(), (dir + "/jobs.id").c_str()), 0);
  Child refused("spool_child", {"pcl", "Pages", "R", "1"});
  EXPECT_EQ(refused.Wait(), 1);
  EXPECT_EQ(ReadHost(victim), Bytes({'k', 'e', 'e', 'p'}));
  EXPECT_EQ(PageTags(ReadHost(out_)), "L");
}

}  // namespace

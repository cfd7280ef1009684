/*
 * Runs the buffered and framed spooler paths against a fake spooler module and checks what reaches
 * it. The fixture fetches the module's state record; a test presets its chunk limit, scripted
 * results or refusals, drives a path through open, write and close, and then compares the sizes
 * asked for, the bytes taken and the document calls. Because that record is shared, loops reset it
 * before each new case. Further tests cover result codes turned into events and calls made in the
 * wrong state.
 */
#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include <nt/kernel.h>
#include <nt/module.h>

#include "comm_path.h"
#include "core_caps.h"
#include "fake_spooler.h"

namespace {

HANDLE const kJob = reinterpret_cast<HANDLE>(intptr_t(0x44));

// The i * 7 term repeats after 256 bytes, and i / 251 shifts each later stretch, so a block moved
// or lost by 256 bytes still shows.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7 + i / 251);
  return v;
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& from) { to.insert(to.end(), from.begin(), from.end()); }

// Keeps the fake module loaded for a whole test, since spool points to state the module hands out.
// Paths are locals of the test body and are gone before TearDown drops the module.
struct PathTest : ::testing::Test {
  void SetUp() override {
    module = LoadLibraryW(kFakeSpoolModule);  // kept loaded so its record outlives the paths
    ASSERT_NE(module, nullptr);
    auto get = reinterpret_cast<FakeSpoolStateFn>(reinterpret_cast<void (*)()>(GetProcAddress(module, "FakeSpoolGetState")));
    ASSERT_NE(get, nullptr);
    spool = get();
    *spool = FakeSpoolState{};
  }
  void TearDown() override { FreeLibrary(module); }

  // Opens a path over the job handle. err starts at 1 so a constructor that leaves it unset is
  // noticed, and EXPECT is used because ASSERT cannot return from a non-void function.
  std::unique_ptr<BufferedCommPath> JobPath(EventList* events = nullptr) {
    LONG err = 1;
    std::unique_ptr<BufferedCommPath> p(new BufferedCommPath(kJob, events, &err, nullptr, kFakeSpoolModule));
    EXPECT_EQ(err, 0);
    EXPECT_EQ(p->Open(), 0);
    return p;
  }

  HMODULE module = nullptr;
  FakeSpoolState* spool = nullptr;
};

// chunk caps what the fake takes in one call, 0 meaning no cap; asked lists the sizes the path
// should request, retries included.
struct Shape {
  DWORD chunk;
  std::vector<DWORD> asked;
};

// Three writes of 6000 and one of 20000: two are gathered, the third
// flushes 12000 first, the large one drains the buffer before it goes
// straight to the spooler. Short spooler writes change the calls, never the
// bytes or their order.
TEST_F(PathTest, WritesArriveInOrderAlsoWithShortSpoolerWrites) {
  // With a cap of 5000, the 12000 flush is asked as 12000, 7000, 2000, the 6000 as 6000, 1000, and
  // the large block as 20000, 15000, 10000, 5000: a retry asks for the remainder.
  const Shape shapes[] = {
      {0, {12000, 6000, 20000}},
      {5000, {12000, 7000, 2000, 6000, 1000, 20000, 15000, 10000, 5000}},
  };
  for (const Shape& shape : shapes) {
    *spool = FakeSpoolState{};
    spool->chunk = shape.chunk;
    auto path = JobPath();
    std::vector<uint8_t> expected;
    for (uint8_t seed : {1, 2, 3}) {
      auto block = Pattern(6000, seed);
      ULONG written = 0;
      ASSERT_EQ(path->Write(nullptr, block.data(), USHORT(block.size()), &written), 0);
      EXPECT_EQ(written, 6000u);
      Append(expected, block);
    }
    auto large = Pattern(20000, 9);
    ULONG written = 0;
    ASSERT_EQ(path->Write(nullptr, large.data(), USHORT(large.size()), &written), 0);
    EXPECT_EQ(written, 20000u);
    Append(expected, large);
    // The large write already emptied the buffer, so closing adds no call to asked.
    EXPECT_EQ(path->Close(nullptr), 0);
    EXPECT_EQ(spool->asked, shape.asked) << "chunk " << shape.chunk;
    EXPECT_EQ(spool->bytes, expected) << "chunk " << shape.chunk;
    EXPECT_EQ(spool->lastWriteHandle, kJob);
  }
}

TEST_F(PathTest, ALargeWriteIntoAnEmptyBufferGoesStraightThrough) {
  auto path = JobPath();
  auto large = Pattern(20000, 4);
  ASSERT_EQ(path->Write(nullptr, large.data(), 20000, nullptr), 0);
  EXPECT_EQ(spool->asked, std::vector<DWORD>{20000});
  EXPECT_EQ(path->Close(nullptr), 0);
  EXPECT_EQ(spool->asked, std::vector<DWORD>{20000});
  EXPECT_EQ(spool->bytes, large);
}

// With 100 bytes taken per call, draining 1000 needs ten calls; a flush that wrote once would
// leave 900 behind.
TEST_F(PathTest, FlushAndCloseDrainTheWholeBuffer) {
  spool->chunk = 100;
  auto path = JobPath();
  auto small = Pattern(1000, 5);
  ASSERT_EQ(path->Write(nullptr, small.data(), 1000, nullptr), 0);
  EXPECT_TRUE(spool->bytes.empty());
  ASSERT_EQ(path->Flush(nullptr), 0);
  EXPECT_EQ(spool->bytes, small);
  ASSERT_EQ(path->Write(nullptr, small.data(), 1000, nullptr), 0);
  ASSERT_EQ(path->Close(nullptr), 0);
  EXPECT_EQ(spool->bytes.size(), 2000u);
  EXPECT_EQ(path->Write(nullptr, small.data(), 1000, nullptr), kPathDeviceNotOpen);
  EXPECT_EQ(path->Flush(nullptr), kPathDeviceNotOpen);
}

// A cancelled job (995, 1223) takes the bytes as written.
TEST_F(PathTest, CancelledJobCountsAsWritten) {
  for (DWORD error : {995u, 1223u}) {
    *spool = FakeSpoolState{};
    // One scripted failure per spooler call: the direct 20000 and the 500 that Close drains. Both
    // report nothing taken, yet asked shows no retry.
    spool->script = {{FALSE, 0, error}, {FALSE, 0, error}};
    auto path = JobPath();
    auto large = Pattern(20000, 6);
    ULONG written = 0;
    EXPECT_EQ(path->Write(nullptr, large.data(), 20000, &written), 0) << error;
    EXPECT_EQ(written, 20000u);
    ASSERT_EQ(path->Write(nullptr, large.data(), 500, nullptr), 0);
    EXPECT_EQ(path->Close(nullptr), 0) << error;
    EXPECT_EQ(spool->asked, (std::vector<DWORD>{20000, 500}));
  }
}

TEST_F(PathTest, OtherSpoolerErrorsGive1107AndEvent31) {
  long err = 0;
  auto caps = coretest::StandardCaps(&err);
  ASSERT_EQ(err, 0);
  EventList events(caps.get());
  auto path = JobPath(&events);
  spool->script = {{FALSE, 0, ERROR_ACCESS_DENIED}};
  auto large = Pattern(20000, 7);
  // Marks the count so that Write can be seen to leave it alone on failure, whereas DeviceWrite
  // below sets its count to 0.
  ULONG written = 77;
  EXPECT_EQ(path->Write(nullptr, large.data(), 20000, &written), kPathSpoolerWriteFailed);
  EXPECT_EQ(written, 77u);
  int present = 0;
  events.IsEventPresent(kEventSpoolerWriteFailure, &present);
  EXPECT_EQ(present, 1);
  USHORT taken = 9;
  spool->script = {{FALSE, 0, ERROR_ACCESS_DENIED}};
  EXPECT_EQ(path->DeviceWrite(nullptr, large.data(), 10, &taken), kPathSpoolerWriteFailed);
  EXPECT_EQ(taken, 0);
}

// A spooler that reports success but takes nothing cannot make a path spin.
TEST_F(PathTest, ASuccessThatTakesNothingIsAFailure) {
  auto path = JobPath();
  // Retrying for the remainder would ask for 20000 again without end, so one call must settle it.
  spool->script = {{TRUE, 0, 0}};
  auto large = Pattern(20000, 8);
  EXPECT_EQ(path->Write(nullptr, large.data(), 20000, nullptr), kPathSpoolerWriteFailed);
  EXPECT_EQ(spool->asked, std::vector<DWORD>{20000});
}

// header is the four bytes expected before the record: 0x24, 0 or 1 for a zero or nonzero kind,
// then the length high byte first, so 300 gives 0x01 0x2C and kind 7 is sent as 1.
struct FramedCase {
  BYTE kind;
  USHORT length;
  std::vector<uint8_t> header;
};

TEST_F(PathTest, FramedRecordsCarryTheirHeader) {
  const FramedCase cases[] = {
      {1, 300, {0x24, 0x01, 0x01, 0x2C}},
      {0, 5, {0x24, 0x00, 0x00, 0x05}},
      {7, 0x1234, {0x24, 0x01, 0x12, 0x34}},
  };
  for (const FramedCase& c : cases) {
    *spool = FakeSpoolState{};
    LONG err = 1;
    FramedCommPath path(kJob, nullptr, &err, nullptr, 2, kFakeSpoolModule);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(path.Open(), 0);
    auto record = Pattern(c.length, 3);
    ULONG written = 0;
    ASSERT_EQ(path.FramedWrite(nullptr, record.data(), c.length, &written, c.kind), 0);
    // The count covers the caller's record, without the four header bytes.
    EXPECT_EQ(written, c.length);
    ASSERT_EQ(path.Close(nullptr), 0);
    std::vector<uint8_t> expected = c.header;
    Append(expected, record);
    EXPECT_EQ(spool->bytes, expected) << int(c.kind);
  }
}

TEST_F(PathTest, FramedDeviceOpensOnceAndClosesOnce) {
  LONG err = 1;
  FramedCommPath path(kJob, nullptr, &err, nullptr, 3, kFakeSpoolModule);
  ASSERT_EQ(err, 0);
  uint8_t byte = 0;
  EXPECT_EQ(path.FramedWrite(nullptr, &byte, 1, nullptr, 0), kPathDeviceNotOpen);
  EXPECT_EQ(path.DeviceClose(), kPathCloseWithoutOpen);
  EXPECT_EQ(path.Open(), 0);
  EXPECT_EQ(path.IsPathOpen(), 1);
  // Open has already opened the device, so a direct second open is refused.
  EXPECT_EQ(path.DeviceOpen(), kPathDeviceAlreadyOpen);
  EXPECT_EQ(path.Read(nullptr, nullptr, nullptr), kPathNotSupported);
  EXPECT_EQ(std::make_tuple(path.IsMode1(), path.IsMode2(), path.IsMode3()), std::make_tuple(0, 0, 1));
  EXPECT_EQ(path.Close(nullptr), 0);
  EXPECT_EQ(path.IsPathOpen(), 0);
}

// Without a job handle the path opens the printer and writes a RAW document
// "Pen Services" of its own, which it ends at deletion.
TEST_F(PathTest, OwnDocumentReachesTheSpoolerAndEndsAtDeletion) {
  LONG err = 1;
  // Held by a raw pointer so the test decides when deletion happens and can look at the spooler on
  // both sides of it.
  auto* path = new BufferedCommPath(nullptr, nullptr, &err, kFakePrinter, kFakeSpoolModule);
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(spool->docLevel, 1u);
  EXPECT_EQ(spool->docName, u"Pen Services");
  EXPECT_EQ(spool->dataType, u"RAW");
  EXPECT_TRUE(spool->outputFileNull);
  ASSERT_EQ(path->Open(), 0);
  auto bytes = Pattern(3000, 2);
  ASSERT_EQ(path->Write(nullptr, bytes.data(), 3000, nullptr), 0);
  ASSERT_EQ(path->Close(nullptr), 0);
  EXPECT_EQ(spool->bytes, bytes);
  // Close ends only the path's session; the document stays open for the destructor.
  EXPECT_EQ(spool->endDocs, 0);
  delete path;
  EXPECT_EQ(spool->endDocs, 1);
  EXPECT_EQ(spool->closes, 1);
}

TEST_F(PathTest, UnavailablePrinterOrSpoolerGives1105AndNoWrites) {
  LONG err = 0;
  {
    BufferedCommPath unknown(nullptr, nullptr, &err, u"Nobody", kFakeSpoolModule);
    EXPECT_EQ(err, kPathSpoolerUnavailable);
  }
  // No printer was opened, so there is none to close.
  EXPECT_EQ(spool->closes, 0);
  spool->failStartDoc = true;
  {
    BufferedCommPath refused(nullptr, nullptr, &err, kFakePrinter, kFakeSpoolModule);
    EXPECT_EQ(err, kPathSpoolerUnavailable);
  }
  // Here the printer did open and only the document was refused: the handle is closed, but a
  // document that never started is not ended.
  EXPECT_EQ(spool->closes, 1);
  EXPECT_EQ(spool->endDocs, 0);
  BufferedCommPath missing(kJob, nullptr, &err, nullptr, u"no_such_spooler");
  EXPECT_EQ(err, kPathSpoolerUnavailable);
  // Open succeeds even without a spooler; the failure returns with the first write.
  ASSERT_EQ(missing.Open(), 0);
  uint8_t byte = 1;
  EXPECT_EQ(missing.Write(nullptr, &byte, 1, nullptr), kPathSpoolerUnavailable);
}

TEST_F(PathTest, ResultCodesBecomePathEvents) {
  long err = 0;
  auto caps = coretest::StandardCaps(&err);
  ASSERT_EQ(err, 0);
  EventList events(caps.get());
  auto path = JobPath(&events);
  auto present = [&](EVENT_TYPE t) {
    int p = 0;
    events.IsEventPresent(t, &p);
    return p;
  };
  path->ProcessGRV(0, -1101);
  EXPECT_EQ(present(26), 1);
  path->ProcessGRV(0, -1106);  // rated above 26: replaces it
  EXPECT_EQ(std::make_pair(present(26), present(27)), std::make_pair(0, 1));
  path->ProcessGRV(0, -1108);  // rated below 27: nothing changes
  EXPECT_EQ(std::make_pair(present(26), present(27)), std::make_pair(0, 1));
  path->ProcessGRV(0, -1103);
  EXPECT_EQ(present(27), 1);
  // A zero result takes back the event left by the earlier failures.
  path->ProcessGRV(0, 0);
  EXPECT_EQ(std::make_pair(present(26), present(27)), std::make_pair(0, 0));
}

TEST_F(PathTest, BufferedPathBasics) {
  LONG err = 1;
  BufferedCommPath path(kJob, nullptr, &err, nullptr, kFakeSpoolModule);
  uint8_t byte = 0;
  EXPECT_EQ(path.Write(nullptr, &byte, 1, nullptr), kPathDeviceNotOpen);
  // Zero bytes succeed even on a path that is not open.
  EXPECT_EQ(path.Write(nullptr, &byte, 0, nullptr), 0);
  // Starts at 5 so that Read's reset to 0 is visible.
  ULONG count = 5;
  EXPECT_EQ(path.Read(nullptr, nullptr, &count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(std::make_tuple(path.IsMode1(), path.IsMode2(), path.IsMode3()), std::make_tuple(0, 0, 1));
  EXPECT_EQ(path.RegisterStatusWindow(nullptr), kPathSpoolerUnavailable);
  USHORT type = 0;
  EXPECT_EQ(path.QueryPenType(nullptr, 0, &type), kPathNotSupported);
  ASSERT_EQ(path.Open(), 0);
  ASSERT_EQ(path.Write(nullptr, &byte, 1, nullptr), 0);
  path.AbortPath();  // drops what is buffered
  EXPECT_EQ(path.Close(nullptr), 0);
  EXPECT_TRUE(spool->asked.empty());
}

}  // namespace

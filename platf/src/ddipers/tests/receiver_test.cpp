/*
 * Feeds hand-built pieces to the write hook and checks how they gather into a packet. A piece
 * waits in the job's table until one whose first word has bit 31 set closes the packet; then the
 * handler runs inside that same write, and its result becomes the answer. Fragmented surfaces are
 * joined before they count as a piece. Pieces mostly travel through Job::SendPieces, while the
 * closing tests call the page, abort and cursor functions directly on the job's state.
 */
#include <gtest/gtest.h>

#include <thread>

#include <nt/kernel.h>
#include <nt/memory.h>
#include <nt/sync.h>

#include "ddi_incbufptr.h"
#include "ddi_packet_format.h"
#include "recording.h"

using kmhalf::Bytes;
using ddi_test::Job;

namespace {

// Little-endian word, zero-padded to size, which must be at least 4. Word(0x80000010, 6) gives 10
// 00 00 80 00 00, so bit 31 sits in byte 3.
Bytes Word(uint32_t w, size_t size = 4) {
  Bytes b(size, 0);
  ddi::Put32(b.data(), w);
  return b;
}

// A fragmented header piece announcing total bytes in count fragments.
Bytes FragHeader(uint32_t word, uint32_t total, uint32_t count) {
  Bytes b(48, 0);
  ddi::Put32(&b[0], word);
  ddi::Put32(&b[12], total);
  ddi::Put32(&b[36], count);
  return b;
}

TEST(Receiver, NullBufferAnswersYesAndStoresNothing) {
  Job job;
  DWORD written = 1;
  EXPECT_TRUE(DrvSplWritePrinter(job.dc(), nullptr, 9, &written));
  EXPECT_EQ(written, 9u);
  EXPECT_EQ(job.jb()->pieceCount, 0);
}

// The handler must see all three pieces, yet the table is empty once the write returns. Its 0
// turns the answer of the third write into no; the first two were already accepted.
TEST(Receiver, ThreePiecePacketAnswersYesThenTheHandlersAnswer) {
  Job job;
  job.seams.onNextBand = [](DeviceContext* dc) -> uint16_t {
    EXPECT_EQ(JobOf(dc)->pieceCount, 3);
    return 0;
  };
  auto answers = job.SendPieces({Word(0x10000, 8), Word(0x10, 20), Word(0x80000010, 6)});
  EXPECT_EQ(answers, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(job.seams.calls, std::vector<std::string>{"NextBand"});
  EXPECT_EQ(job.jb()->pieceCount, 0);
}

// The error packet is taken out of the stream: the open 0x20000 packet keeps its one piece and can
// still be finished by the next write.
TEST(Receiver, ErrorPacketMidPacketIsReportedAndLeavesThePacket) {
  Job job;
  // Hand-checked: id 0x40000, code -5, marker 0x19283746.
  Bytes error = {0x00, 0x00, 0x04, 0x00, 0xFB, 0xFF, 0xFF, 0xFF, 0x46, 0x37, 0x28, 0x19};
  EXPECT_EQ(kmhalf::ErrorPacket(-5), error);
  auto answers = job.SendPieces({Word(0x20000, 8), error});
  EXPECT_EQ(answers, (std::vector<bool>{true, true}));
  EXPECT_EQ(job.seams.errors, std::vector<LONG>{-5});
  EXPECT_EQ(job.jb()->pieceCount, 1);
  EXPECT_TRUE(job.SendPieces({Word(0x80000010, 4)})[0]);
  EXPECT_EQ(job.seams.calls, std::vector<std::string>{"NextBand"});
  // A 12-byte piece with another marker is an ordinary piece.
  Bytes notError = error;
  // The marker becomes 0x19283700, and byte 3 sets bit 31, so the piece forms a complete packet
  // and leaves nothing open.
  notError[8] = 0;
  notError[3] = 0x80;
  EXPECT_TRUE(job.SendPieces({notError})[0]);
  EXPECT_EQ(job.seams.errors.size(), 1u);
}

// Bit 20 in the closing piece (0x80100010) drops a packet that would otherwise reach NextBand.
// Both dropped and unknown packets still answer yes.
TEST(Receiver, DiscardBitAndUnknownIdCallNoHandler) {
  Job job;
  EXPECT_TRUE(job.SendPieces({Word(0x10000), Word(0x80100010)})[1]);
  EXPECT_TRUE(job.SendPieces({Word(0x80000040)})[0]);  // unknown id
  EXPECT_TRUE(job.seams.calls.empty());
  EXPECT_EQ(job.jb()->pieceCount, 0);
}

// The header carries bit 31 although its bits are still to come, so the packet may not end there.
// The fragments of 3, 2 and 2 bytes add up to the announced 7 and become one piece, making three
// in the table. By the time the handler runs, the header word must read 0x80000080 again.
TEST(Receiver, FragmentedSurfaceEndingThePacketGetsBit31Back) {
  Job job;
  Bytes bits = {1, 2, 3, 4, 5, 6, 7};
  job.seams.onNextBand = [&](DeviceContext* dc) -> uint16_t {
    JOBBLOCK* jb = JobOf(dc);
    EXPECT_EQ(jb->pieceCount, 3);
    EXPECT_EQ(ddi::Le32(jb->pieces[1]), 0x80000080u);
    EXPECT_EQ(jb->pieceSizes[2], 7u);
    EXPECT_EQ(Bytes(jb->pieces[2], jb->pieces[2] + 7), bits);
    return 1;
  };
  auto answers = job.SendPieces({Word(0x10000), FragHeader(0x80000080, 7, 3), Bytes(bits.begin(), bits.begin() + 3),
                                 Bytes(bits.begin() + 3, bits.begin() + 5), Bytes(bits.begin() + 5, bits.end())});
  EXPECT_EQ(answers, std::vector<bool>(5, true));
  EXPECT_EQ(job.seams.calls, std::vector<std::string>{"NextBand"});
  EXPECT_EQ(job.jb()->fragmentsLeft, 0u);
  EXPECT_EQ(job.jb()->lastPieceRestore, 0u);
}

// Another thread's wait on the machine-wide mutex, without blocking.
DWORD TryFromAnotherThread() {
  DWORD result = 0;
  // A Win32 mutex can be taken again by the thread that owns it, so a wait on the handler's own
  // thread would succeed and prove nothing.
  std::thread other([&] {
    HANDLE m = OpenMutexW(SYNCHRONIZE, FALSE, u"SHRMUT_WritePrinter");
    if (!m) return;
    // The zero timeout matters: the handler joins this thread while the mutex is held, so a
    // blocking wait would deadlock.
    result = WaitForSingleObject(m, 0);
    // A thread that ended while owning the mutex would leave it abandoned for the next waiter.
    if (result == WAIT_OBJECT_0) ReleaseMutex(m);
    CloseHandle(m);
  });
  other.join();
  return result;
}

TEST(Receiver, TheHandlerRunsUnderTheWritePrinterMutex) {
  Job job;
  DWORD during = 0;
  job.seams.onNextBand = [&](DeviceContext*) -> uint16_t {
    during = TryFromAnotherThread();
    return 1;
  };
  EXPECT_TRUE(job.SendPieces({Word(0x80010000)})[0]);
  EXPECT_EQ(during, DWORD(WAIT_TIMEOUT));
}

// The exception must stop at the hook: it turns into a no and error -16, and the table is emptied
// as after a normal packet.
TEST(Receiver, HandlerExceptionAnswersNoAndEmptiesTheTable) {
  Job job;
  job.seams.onNextBand = [](DeviceContext*) -> uint16_t { throw 1; };
  EXPECT_FALSE(job.SendPieces({Word(0x10000), Word(0x80000010)})[1]);
  EXPECT_EQ(job.seams.errors, std::vector<LONG>{-16});
  EXPECT_EQ(job.jb()->pieceCount, 0);
}

// Each malformed sequence answers no on its last piece and leaves the table
// clean for the next packet.
struct Malformed {
  const char* name;
  std::vector<Bytes> pieces;
};

class ReceiverRefuses : public testing::TestWithParam<Malformed> {};

// The follow-up is a complete one-piece packet. Finding StartPage as the sole call shows both that
// the broken packet reached no handler and that none of its pieces leaked into the next one.
TEST_P(ReceiverRefuses, AndTheNextPacketStartsClean) {
  Job job;
  auto answers = job.SendPieces(GetParam().pieces);
  EXPECT_FALSE(answers.back()) << GetParam().name;
  EXPECT_EQ(job.jb()->pieceCount, 0);
  EXPECT_EQ(job.jb()->fragmentsLeft, 0u);
  EXPECT_TRUE(job.SendPieces({Word(0x80008000)})[0]);
  EXPECT_EQ(job.seams.calls, std::vector<std::string>{"StartPage"});
}

// The fragments carry 3 + 2 = 5 bytes against totals of 4 and 6. A count of zero is refused at the
// header itself, a surface header of 6 bytes is too short, and a 2-byte piece cannot hold the
// leading word.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiverRefuses,
    testing::Values(Malformed{"beyond total", {Word(0x10000), FragHeader(0x80000080, 4, 2), Bytes(3, 9), Bytes(2, 9)}},
                    Malformed{"short of total", {Word(0x10000), FragHeader(0x80000080, 6, 2), Bytes(3, 9), Bytes(2, 9)}},
                    Malformed{"zero fragments", {Word(0x10000), FragHeader(0x80000080, 4, 0)}},
                    Malformed{"short header", {Word(0x10000), Bytes{0x80, 0, 0, 0, 0, 0}}},
                    Malformed{"short piece", {Word(0x10000), Bytes{0x10, 0}}}),
    [](const auto& info) {
      // Test names accept letters, digits and underscores, so "beyond total" becomes
      // "beyond_total".
      std::string n = info.param.name;
      for (char& c : n)
        if (c == ' ') c = '_';
      return n;
    });

// None of the first kMaxPieces pieces has bit 31, so they fill the table. The next is refused even
// though it would close the packet, and the whole packet is dropped.
TEST(Receiver, A501stPieceIsRefused) {
  Job job;
  for (int i = 0; i < kMaxPieces; ++i) ASSERT_TRUE(job.SendPieces({Word(0x10000)})[0]);
  EXPECT_FALSE(job.SendPieces({Word(0x80000010)})[0]);
  EXPECT_EQ(job.jb()->pieceCount, 0);
  EXPECT_TRUE(job.seams.calls.empty());
}

// The one-fragment sub-block is complete but leaves the packet open. The closing piece then comes
// from LocalAlloc, so a hook that freed it along with the joined fragments would make the final
// LocalFree a double free.
TEST(Receiver, SpoolerBufferAfterAFragmentedSubBlockIsNeverFreed) {
  Job job;
  EXPECT_TRUE(job.SendPieces({Word(0x10000), FragHeader(0x80, 2, 1), Bytes(2, 5)})[2]);
  auto* last = static_cast<uint8_t*>(LocalAlloc(LMEM_FIXED, 4));
  ddi::Put32(last, 0x80000010);
  DWORD written = 0;
  EXPECT_TRUE(DrvSplWritePrinter(job.dc(), last, 4, &written));
  EXPECT_EQ(written, 4u);
  EXPECT_EQ(job.seams.calls, std::vector<std::string>{"NextBand"});
  EXPECT_EQ(LocalFree(last), nullptr);  // still ours to free
}

// With a null handle the page hooks answer no and the other hooks simply return. Ending a page
// clears the in-page bit and keeps the started bit.
TEST(Hooks, PageStateAndNullHandles) {
  EXPECT_FALSE(DrvSplStartPage(nullptr));
  EXPECT_FALSE(DrvSplEndPage(nullptr));
  DrvSplEndDoc(nullptr);
  DrvSplAbort(nullptr);
  DrvSplClose(nullptr);
  Job job;
  EXPECT_EQ(job.jb()->printerHandle, 0x1234u);
  EXPECT_EQ(job.jb()->jobId, 7u);
  EXPECT_TRUE(DrvSplStartPage(job.dc()));
  EXPECT_EQ(job.jb()->jobState, kJobStarted | kJobInPage);
  EXPECT_TRUE(DrvSplEndPage(job.dc()));
  EXPECT_EQ(job.jb()->jobState, kJobStarted);
}

// The saved value 3 goes back during the abort. Closing afterwards adds Disable but no second
// RestoreBidi.
TEST(Hooks, AbortRestoresTheBidiSwitchAndMarksTheJob) {
  Job job;
  job.jb()->bidiTurnedOff = 1;
  job.jb()->savedBidi = 3;
  DrvSplAbort(job.dc());
  EXPECT_EQ(job.jb()->jobState & kJobAborted, kJobAborted);
  EXPECT_EQ(job.seams.restoredBidi, 3);
  job.Close();
  EXPECT_EQ(job.seams.calls, (std::vector<std::string>{"RestoreBidi", "Disable"}));
}

// 0 means the cursor moved, 2 that the last piece is used up, -3 that the step was refused. After
// 3 of 8 bytes, 5 remain: a step of 6 fails, a step of 5 lands on piece 1. Once the end is
// reached, even a step of 0 is refused.
TEST(IncBufPtr, Boundaries) {
  Job job;
  JOBBLOCK* jb = job.jb();
  uint8_t a[8] = {}, b[4] = {};
  jb->pieces[0] = a;
  jb->pieceSizes[0] = 8;
  jb->pieces[1] = b;
  jb->pieceSizes[1] = 4;
  jb->pieceCount = 2;
  ResetReadCursor(jb);
  EXPECT_EQ(IncBufPtr(job.dc(), 3), 0);
  EXPECT_EQ(BytesLeftInPiece(jb), 5u);
  EXPECT_EQ(IncBufPtr(job.dc(), 6), -3);  // past the piece end: the cursor stays
  EXPECT_EQ(jb->readCursor, a + 3);
  EXPECT_EQ(IncBufPtr(job.dc(), 5), 0);  // exactly on the end: next piece
  EXPECT_EQ(jb->readPiece, 1);
  EXPECT_EQ(jb->readCursor, b);
  EXPECT_EQ(IncBufPtr(job.dc(), 4), 2);  // end of the last piece
  EXPECT_EQ(BytesLeftInPiece(jb), 0u);
  EXPECT_EQ(IncBufPtr(job.dc(), 0), -3);
  jb->pieceCount = 0;  // the pieces are the test's own
}

}  // namespace

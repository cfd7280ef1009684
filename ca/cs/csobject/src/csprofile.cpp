// The process-wide event watch and profile log, handed out while the
// settings store switches profiling on.
#include <csprof.h>

#include <cstring>

#include <crossinstancestore.h>
#include <csstring.h>
#include <nt/file.h>
#include <nt/sync.h>

namespace {

// CSSprintf writes at most this much, terminator included.
constexpr size_t kFormatRoom = 1024;

// One of each per process, from library load to unload.
CSQZAWatch gWatch;
CSProfLog gLog;

// Appends one line when the log file exists; never creates it.
void AppendLine(const char* line) {
  // OPEN_EXISTING makes a missing file fail here, so lines are dropped until someone creates the
  // file. The share flags let other writers and readers keep it open meanwhile.
  HANDLE f = CreateFileW(u"c:\\csproflg.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  // A newly opened handle stands at offset 0, so without this move each line would overwrite the
  // start of the log.
  if (SetFilePointer(f, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER)
    WriteFile(f, line, DWORD(std::strlen(line)), &written, nullptr);
  CloseHandle(f);
}

// A formatted line longer than its buffer is cut, keeping its line end.
void FitLine(char* line, size_t room) {
  // With a room of 352, a text of 351 characters passes unchanged; a longer one keeps its first
  // 349, then gets the line end at 349 and 350 and the terminator at 351.
  size_t n = std::strlen(line);
  if (n < room) return;
  line[room - 3] = '\r';
  line[room - 2] = '\n';
  line[room - 1] = 0;
}

}  // namespace

// ---------------------------------------------------------------------------

CSQZAWatch::CSQZAWatch() : watch_(CSWatchPerfCounter) {
  for (ULONG i = 0; i < kSlots; ++i) AverageReset(i);
}

CSQZAWatch::~CSQZAWatch() = default;

// Ticks to milliseconds in floating point, truncated.
ULONG CSQZAWatch::NowMs() {
  if (!watch_.timer_) return 0;
  ULONG freq = watch_.timer_->TicksPerSecond();
  if (freq == 0) return 0;
  // For example, 5000 ticks at 2000 per second give 2500 ms. The product is formed as a double
  // because tick * 1000 would soon overflow 32 bits.
  return ULONG(uint64_t(double(watch_.timer_->CurrentTick()) * 1000.0 / double(freq)));
}

void CSQZAWatch::AverageReset(ULONG index) {
  if (index >= kSlots) return;
  count_[index] = 0;
  start_[index] = 0;
  total_[index] = 0;
  // Starts at the largest value so that the first shorter duration replaces it; a slot without
  // events reports 0xFFFFFFFF.
  shortest_[index] = 0xFFFFFFFFu;
  longest_[index] = 0;
}

void CSQZAWatch::AverageEventStart(ULONG index) {
  // Each slot has one start time, so a second start replaces the first and events within a slot
  // cannot nest.
  if (index < kSlots) start_[index] = NowMs();
}

void CSQZAWatch::AverageEventStop(ULONG index) {
  if (index >= kSlots) return;
  // Durations of 30 and 10 ms leave count 2, total 40, shortest 10 and longest 30; the average
  // itself is left to the caller.
  ULONG d = NowMs() - start_[index];
  ++count_[index];
  total_[index] += d;
  if (d < shortest_[index]) shortest_[index] = d;
  if (d > longest_[index]) longest_[index] = d;
}

ULONG CSQZAWatch::GetAvgN(ULONG index) { return index < kSlots ? count_[index] : 0; }
ULONG CSQZAWatch::GetAvgTotalTime(ULONG index) { return index < kSlots ? total_[index] : 0; }
ULONG CSQZAWatch::GetAvgShortest(ULONG index) { return index < kSlots ? shortest_[index] : 0; }
ULONG CSQZAWatch::GetAvgLongest(ULONG index) { return index < kSlots ? longest_[index] : 0; }

// ---------------------------------------------------------------------------

CSProfLog::CSProfLog() = default;
CSProfLog::~CSProfLog() = default;

// Opening and closing have nothing to do, since AppendLine opens and closes the file for each
// line.
LONG CSProfLog::OpenLog(char*, int) { return 0; }
LONG CSProfLog::CloseLog() { return 0; }

void CSProfLog::WriteEvent(ULONG a, ULONG b, ULONG c, ULONG d, const char* text) {
  char scratch[kFormatRoom];
  CSSprintf(scratch, "QZ%ldE%ldS%ld, %lu, %s\r\n", a, b, c, d, text);
  FitLine(scratch, 352);
  AppendLine(scratch);
}

void CSProfLog::WriteAvgEvent(ULONG a, ULONG b, ULONG c, const char* name, ULONG count, ULONG total, ULONG shortest,
                              ULONG longest) {
  char scratch[kFormatRoom];
  // The values are printed in the order the label names them, not in parameter order. The name
  // comes last, so a cut at 152 costs only its end.
  CSSprintf(scratch, "QZAVG%ldE%ldS%ld, %lu, %lu, %lu, %lu,  (shortest longest total NEvents), %s\r\n", a, b, c,
            shortest, longest, total, count, name);
  FitLine(scratch, 152);
  AppendLine(scratch);
}

// ---------------------------------------------------------------------------

BOOL CSQZAPerfEnabled() {
  CISErr e;
  CrossInstanceStore store(&e, u"Common", 10, CISTypeStatmon, u"");
  // A store that cannot be opened counts as profiling switched off.
  if (e != CISErrOK) return FALSE;
  return store.RetrieveWord(u"CSQZATest") == 1;
}

// Callers must expect null and must not delete the result, which points to the process-wide
// object. The setting is asked for again on each call.
CSProfLog* CSQZAGetLog() { return CSQZAPerfEnabled() ? &gLog : nullptr; }

CSQZAWatch* CSQZAGetWatch() { return CSQZAPerfEnabled() ? &gWatch : nullptr; }

// Stopwatches and a developer profiling facility: a process-wide event watch
// of fifty slots (count, total, shortest and longest duration in ms) and a
// log writer that appends lines to c:\csproflg.txt when that file exists.
// Profiling is on while the word "CSQZATest" of the settings store is 1; the
// accessors hand out nothing otherwise, so instrumented code does nothing.
#pragma once

#include <cstdint>

#include <nt/base.h>

#include "comsvc_api.h"

// The timer source of a watch: 0 the performance counter, 2 a null source
// (tick 0 at frequency 1); other values have none.
enum CSWatchMode : int32_t {
  CSWatchPerfCounter = 0,
  CSWatchNullTimer = 2,
};

class COMSVC_API CSTimer {
 public:
  virtual ~CSTimer();
  virtual void ReleaseTimer() = 0;
  virtual ULONG CurrentTick() = 0;
  virtual ULONG TicksPerSecond() = 0;
};

class COMSVC_API CSWatch {
 public:
  enum State : ULONG { kReset = 0, kRunning = 1, kStopped = 2, kUnusable = 3 };

  explicit CSWatch(CSWatchMode mode = CSWatchPerfCounter);
  ~CSWatch();
  CSWatch(const CSWatch&) = delete;
  CSWatch& operator=(const CSWatch&) = delete;

  void Reset();
  // From reset or stopped: runs, timing from now.
  void Start();
  // Adds the running time to the total (32-bit wrap-around ticks).
  void Stop();
  // Ticks: the total, plus the running time while running.
  ULONG Elapsed();
  ULONG ResolutionFreq();
  CSWatchMode WatchMode();
  // 0 for mode 0, -5 for any other; changes nothing.
  LONG WatchModeSet(CSWatchMode mode);
  ULONG GetState() const { return state_; }

 private:
  friend class CSQZAWatch;  // reads the current time from the source
  static CSTimer* GetSysTimer(CSWatchMode mode);

  ULONG start_;
  ULONG stop_;
  ULONG total_;
  ULONG state_;
  CSTimer* timer_;
};

class COMSVC_API CSQZAWatch {
 public:
  static constexpr ULONG kSlots = 50;

  CSQZAWatch();
  ~CSQZAWatch();
  CSQZAWatch(const CSQZAWatch&) = delete;
  CSQZAWatch& operator=(const CSQZAWatch&) = delete;

  // Slots 0 to 49; other indexes are ignored (and read as 0).
  void AverageReset(ULONG index);
  void AverageEventStart(ULONG index);
  void AverageEventStop(ULONG index);
  ULONG GetAvgN(ULONG index);
  ULONG GetAvgTotalTime(ULONG index);
  ULONG GetAvgShortest(ULONG index);
  ULONG GetAvgLongest(ULONG index);

 private:
  ULONG NowMs();

  CSWatch watch_;
  ULONG count_[kSlots];
  ULONG start_[kSlots];
  ULONG total_[kSlots];
  ULONG shortest_[kSlots];
  ULONG longest_[kSlots];
};

class COMSVC_API CSProfLog {
 public:
  CSProfLog();
  ~CSProfLog();
  // "QZ<a>E<b>S<c>, <d>, <text>"
  void WriteEvent(ULONG a, ULONG b, ULONG c, ULONG d, const char* text);
  // "QZAVG<a>E<b>S<c>, <shortest>, <longest>, <total>, <count>,  (shortest longest total NEvents), <name>"
  void WriteAvgEvent(ULONG a, ULONG b, ULONG c, const char* name, ULONG count, ULONG total, ULONG shortest,
                     ULONG longest);

 private:
  LONG OpenLog(char*, int);
  LONG CloseLog();
};

// TRUE when the word "CSQZATest" (section "Common", object id 10, store type 0)
// is 1; read at every call.
COMSVC_API BOOL CSQZAPerfEnabled();
// The process-wide objects while profiling is on, else null.
COMSVC_API CSProfLog* CSQZAGetLog();
COMSVC_API CSQZAWatch* CSQZAGetWatch();

/*
 * Answers the clock, calendar and file-time calls from the host's clocks and C time functions.
 * Ticks, the performance counter and Sleep go through plat::clock, while dates come from the
 * host's real-time clock. File times are 100 ns counts since 1601, so conversions shift by
 * kEpochDelta to reach the host's 1970 epoch and pass through tm for calendar fields.
 */
#include <sys/time.h>
#include <time.h>

#include <nt/time.h>
#include <plat/clock.h>

namespace {

// 100 ns intervals between 1601-01-01 and 1970-01-01.
constexpr uint64_t kEpochDelta = 116444736000000000ULL;

uint64_t FileTimeValue(const FILETIME* ft) { return (uint64_t(ft->dwHighDateTime) << 32) | ft->dwLowDateTime; }
void SetFileTime(LPFILETIME ft, uint64_t v) {
  ft->dwLowDateTime = DWORD(v);
  ft->dwHighDateTime = DWORD(v >> 32);
}

// tm counts years from 1900 and months from 0, hence the two additions.
void FromTm(const tm& t, unsigned ms, LPSYSTEMTIME st) {
  st->wYear = WORD(t.tm_year + 1900);
  st->wMonth = WORD(t.tm_mon + 1);
  st->wDayOfWeek = WORD(t.tm_wday);
  st->wDay = WORD(t.tm_mday);
  st->wHour = WORD(t.tm_hour);
  st->wMinute = WORD(t.tm_min);
  st->wSecond = WORD(t.tm_sec);
  st->wMilliseconds = WORD(ms);
}

// Seconds east of UTC in force at the given moment, daylight saving included, so the result can
// differ between two dates in one zone.
long LocalOffsetSeconds(time_t at) {
  tm lt{};
  ::localtime_r(&at, &lt);
  return lt.tm_gmtoff;
}

}  // namespace

// Keeps the low 32 bits, so the count wraps to 0 after about 49.7 days.
DWORD WINAPI GetTickCount(void) { return DWORD(plat::clock::NowMs()); }
ULONGLONG WINAPI GetTickCount64(void) { return plat::clock::NowMs(); }

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  count->QuadPart = LONGLONG(plat::clock::Now100ns());
  return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  // Must agree with the counter above, which counts in units of 100 ns: ten million a second.
  frequency->QuadPart = 10000000;
  return TRUE;
}

void WINAPI Sleep(DWORD ms) { plat::clock::SleepMs(ms); }

void WINAPI GetSystemTime(LPSYSTEMTIME st) {
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  tm t{};
  ::gmtime_r(&tv.tv_sec, &t);
  FromTm(t, unsigned(tv.tv_usec / 1000), st);
}

void WINAPI GetLocalTime(LPSYSTEMTIME st) {
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  tm t{};
  ::localtime_r(&tv.tv_sec, &t);
  FromTm(t, unsigned(tv.tv_usec / 1000), st);
}

void WINAPI GetSystemTimeAsFileTime(LPFILETIME ft) {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  SetFileTime(ft, uint64_t(ts.tv_sec) * 10000000 + uint64_t(ts.tv_nsec) / 100 + kEpochDelta);
}

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
  // The null tests come first because the others read through st. Years before 1601 are refused
  // since a file time cannot express them. wDayOfWeek is ignored.
  if (!st || !ft || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 || st->wDay > 31 || st->wHour > 23 ||
      st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999 || st->wYear < 1601) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  tm t{};
  t.tm_year = st->wYear - 1900;
  t.tm_mon = st->wMonth - 1;
  t.tm_mday = st->wDay;
  t.tm_hour = st->wHour;
  t.tm_min = st->wMinute;
  t.tm_sec = st->wSecond;
  // timegm reads the fields as UTC, so the host's time zone plays no part.
  time_t secs = ::timegm(&t);
  // The sum is signed because secs is negative before 1970; adding the delta brings it back to 0
  // or above. Five milliseconds after the 1970 epoch gives kEpochDelta + 50000.
  SetFileTime(ft, uint64_t(int64_t(secs) * 10000000 + int64_t(kEpochDelta)) + uint64_t(st->wMilliseconds) * 10000);
  return TRUE;
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
  if (!ft || !st) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t v = FileTimeValue(ft);
  // Values with the top bit set would turn negative in the signed arithmetic below.
  if (v > 0x7FFFFFFFFFFFFFFFULL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t rel = int64_t(v) - int64_t(kEpochDelta);
  // Rounds down, where plain division would round towards zero and leave negative milliseconds
  // before 1970. For rel = -1 this gives second -1 with 9999999 units left, so 999 ms.
  int64_t secs = rel >= 0 ? rel / 10000000 : -((-rel + 9999999) / 10000000);
  unsigned ms = unsigned((rel - secs * 10000000) / 10000);
  time_t tt = time_t(secs);
  tm t{};
  ::gmtime_r(&tt, &t);
  FromTm(t, ms, st);
  return TRUE;
}

BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* ft, LPFILETIME local) {
  if (!ft || !local) return FALSE;
  uint64_t v = FileTimeValue(ft);
  time_t at = time_t((int64_t(v) - int64_t(kEpochDelta)) / 10000000);
  // The offset is the one for the date being converted, not for today. One hour east adds
  // 36,000,000,000 units.
  SetFileTime(local, uint64_t(int64_t(v) + int64_t(LocalOffsetSeconds(at)) * 10000000));
  return TRUE;
}

BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME ft) {
  if (!ft || !local) return FALSE;
  uint64_t v = FileTimeValue(local);
  time_t at = time_t((int64_t(v) - int64_t(kEpochDelta)) / 10000000);
  SetFileTime(ft, uint64_t(int64_t(v) - int64_t(LocalOffsetSeconds(at)) * 10000000));
  return TRUE;
}

LONG WINAPI CompareFileTime(const FILETIME* a, const FILETIME* b) {
  // Both pointers are read unchecked and must not be null. Joining the halves first lets the high
  // part decide before the low one.
  uint64_t x = FileTimeValue(a), y = FileTimeValue(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// A spooler module for the data-path tests: records what the paths hand
// it and answers each WritePrinter call as scripted.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <nt/base.h>

struct FakeWriteAnswer {
  BOOL ok;
  DWORD taken;  // when ok; capped at the length asked
  DWORD error;  // when not ok
};

struct FakeSpoolState {
  std::vector<uint8_t> bytes;
  std::vector<DWORD> asked;  // the length of every WritePrinter call
  std::deque<FakeWriteAnswer> script;
  DWORD chunk = 0;  // unscripted calls take at most this many bytes; 0: all
  int opens = 0, startDocs = 0, endDocs = 0, closes = 0;
  bool failStartDoc = false;
  DWORD docLevel = 0;
  std::u16string docName, dataType;
  bool outputFileNull = false;
  HANDLE lastWriteHandle = nullptr;
};

inline constexpr char16_t kFakeSpoolModule[] = u"vpcore_fakespool";
inline constexpr char16_t kFakePrinter[] = u"Pen Printer";
using FakeSpoolStateFn = FakeSpoolState* (*)();

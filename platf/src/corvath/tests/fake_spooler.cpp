/*
 * Stands in for the spooler's printer functions and records every call in one shared state object.
 * A test fetches that object through FakeSpoolGetState, sets the script, chunk size or failure
 * flag in it, runs the code under test, and reads back the counts, document fields and collected
 * bytes. Nothing here resets the state, so records add up from call to call.
 */
#include "fake_spooler.h"

#include <algorithm>

#include <nt/kernel.h>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

FakeSpoolState& State() {
  static FakeSpoolState state;
  return state;
}

struct DocInfo1 {
  LPWSTR documentName;
  LPWSTR outputFile;
  LPWSTR dataType;
};

HANDLE const kOwnPrinter = reinterpret_cast<HANDLE>(intptr_t(0x50));

}  // namespace

FAKE_EXPORT FakeSpoolState* FakeSpoolGetState() { return &State(); }

FAKE_EXPORT BOOL WINAPI OpenPrinterW(LPWSTR name, LPHANDLE printer, struct _PRINTER_DEFAULTSW*) {
  ++State().opens;
  // The call is already counted at this point, so refused names show up in opens too.
  if (!name || std::u16string(name) != kFakePrinter) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  *printer = kOwnPrinter;
  return TRUE;
}

FAKE_EXPORT DWORD WINAPI StartDocPrinterW(HANDLE, DWORD level, LPBYTE info) {
  FakeSpoolState& s = State();
  ++s.startDocs;
  s.docLevel = level;
  auto* doc = reinterpret_cast<DocInfo1*>(info);
  s.docName = doc->documentName ? doc->documentName : u"";
  s.dataType = doc->dataType ? doc->dataType : u"";
  s.outputFileNull = doc->outputFile == nullptr;
  // The document fields are recorded first, so a test can inspect them even when the start is made
  // to fail.
  if (s.failStartDoc) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  // Any nonzero job number means success to the caller.
  return 7;
}

FAKE_EXPORT BOOL WINAPI WritePrinter(HANDLE printer, LPVOID data, DWORD length, LPDWORD written) {
  FakeSpoolState& s = State();
  s.asked.push_back(length);
  s.lastWriteHandle = printer;
  // The unscripted answer: with chunk 4 and length 10 it takes 4 bytes. A scripted answer replaces
  // it whole, chunk included.
  FakeWriteAnswer a{TRUE, s.chunk ? s.chunk : length, 0};
  if (!s.script.empty()) {
    a = s.script.front();
    s.script.pop_front();
  }
  if (!a.ok) {
    *written = 0;
    SetLastError(a.error);
    return FALSE;
  }
  // The cap keeps the copy inside the caller's buffer: a taken of 8 for a length of 5 copies 5.
  DWORD n = std::min(a.taken, length);
  auto* p = static_cast<const uint8_t*>(data);
  s.bytes.insert(s.bytes.end(), p, p + n);
  *written = n;
  return TRUE;
}

FAKE_EXPORT BOOL WINAPI EndDocPrinter(HANDLE) {
  ++State().endDocs;
  return TRUE;
}

FAKE_EXPORT BOOL WINAPI ClosePrinter(HANDLE) {
  ++State().closes;
  return TRUE;
}

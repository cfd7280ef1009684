// The cable test: whether the printer on a parallel port answers steadily
// through the cable. Loaded by name ("cabletst.DLL") for one call.
#pragma once

#include <nt/base.h>

#define CABLETST_API extern "C" __attribute__((visibility("default")))

// Told after each step that passed: the step (1 first) and the step count.
typedef void (*CableTestProgress)(int position, int maximum);

inline constexpr LONG kCableTestPassed = 0;
inline constexpr LONG kCableTestBadPort = 1;    // no port name, or not a device name
inline constexpr LONG kCableTestNoPort = 2;     // the port cannot be opened
inline constexpr LONG kCableTestNoAnswer = 3;   // a device ID request failed or came back malformed
inline constexpr LONG kCableTestUnsteady = 4;   // the answers differ from one request to the next
inline constexpr int kCableTestSteps = 40;

// Asks the printer on the port ("LPT1", a trailing colon allowed) for its
// device ID once per step and compares the answers; 0 when every step
// passed. The printer name and the two reserved values are not used.
CABLETST_API LONG CableTest(const WCHAR* port, const WCHAR* printerName, ULONG reserved, CableTestProgress progress,
                            ULONG reserved2);

// Result codes of the graphics driver, by name. The values are the ones the
// job, the spooler's answers and the error messages know; they never change.
#pragma once

#include <cstdint>

#include <nt/base.h>

// Failures of the driver's own work.
inline constexpr LONG kDdiNoMemory = -3;         // memory, or a packet part shorter than it says
inline constexpr LONG kDdiBadArgument = -4;      // a null record or handle
inline constexpr LONG kDdiSpoolWriteFailed = -10;  // the page's spool file took less than it was given
inline constexpr LONG kDdiNoFreePort = -15;      // a pooled printer without a free port
inline constexpr LONG kDdiFailed = -16;          // a failure without a code of its own
inline constexpr LONG kDdiUnsupportedDepth = -1600;    // a print mode's plane depth the bands cannot hold
inline constexpr LONG kDdiUnsupportedPattern = -1601;  // a brush pattern of another format
inline constexpr LONG kDdiNoSpoolFile = -1604;         // the page's spool folder or file could not be made
inline constexpr LONG kDdiRenderFailed = -1605;        // the band engine failed a band for another reason
inline constexpr LONG kDdiLibraryNotLoaded = -2800;    // the core or the band engine did not load

// Job states that end the band loop.
inline constexpr LONG kDdiStopped = -6;  // a stop that shows no message
inline constexpr LONG kDdiJobAborted = -500;
inline constexpr LONG kDdiJobCancelled = -501;
inline constexpr LONG kDdiOutputFailed = -502;
inline constexpr LONG kDdiJobFailed = -503;

// NEXTBAND's answers beside 1 (go on).
inline constexpr int16_t kBandAnswerFailed = -1;
inline constexpr int16_t kBandAnswerAborted = -2;
inline constexpr int16_t kBandAnswerCancelled = -3;
inline constexpr int16_t kBandAnswerOutputFailed = -4;
inline constexpr int16_t kBandAnswerShown = -5;

// How the job reports the band engine's failures (engine code, job code):
// opening a recording page, and rendering a band. Codes not listed become
// kDdiFailed and kDdiRenderFailed.
struct DdiCodeMapping {
  LONG engine;
  LONG job;
};
inline constexpr DdiCodeMapping kDdiOpenFailures[] = {{-8, -12}, {-7, -10}, {-6, -11}, {-5, -13},
                                                      {-4, -3},  {-3, -5},  {-2, -14}, {-1, -8}};
inline constexpr DdiCodeMapping kDdiRenderFailures[] = {{-7, -3}, {-5, -14}, {-4, -14}, {-3, -14}, {-1, -14}};

inline LONG DdiMapEngineFailure(const DdiCodeMapping* table, size_t entries, LONG code, LONG otherwise) {
  for (size_t i = 0; i < entries; ++i)
    if (table[i].engine == code) return table[i].job;
  return otherwise;
}

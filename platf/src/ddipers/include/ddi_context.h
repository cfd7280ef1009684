// The job's records: the driver's part of the DeviceContext, the job block
// with the piece table and read cursor, and the driver data block.
#pragma once

#include <cstdint>

#include <nt/base.h>

#include <device_context.h>

class CSList;
class CSMemCollection;

namespace ddi {
class DdiSeams;
class Device16;
class JobCalls;
class PageCore;
}  // namespace ddi

inline constexpr int kMaxPieces = 500;

// Job state bits.
inline constexpr uint32_t kJobStarted = 1;
inline constexpr uint32_t kJobEndDoc = 2;
inline constexpr uint32_t kJobAborted = 4;
inline constexpr uint32_t kJobInPage = 8;

struct DRIVERDATA;

// The first word is the spooler printer handle, as the core reads it.
struct JOBBLOCK {
  uint32_t printerHandle;
  uint32_t jobId;
  uint32_t jobState;
  uint8_t* pieces[kMaxPieces];
  uint32_t pieceSizes[kMaxPieces];
  uint16_t pieceCount;
  uint16_t readPiece;
  uint8_t* readCursor;
  uint32_t fragmentsLeft;
  uint32_t lastPieceRestore;
  CSList* brushList;
  void* faceNames;
  int32_t bidiTurnedOff;
  uint16_t savedBidi;
  // Which pieces are the driver's own copies: the spooler's buffer of a last
  // piece is never freed, whatever came before it.
  uint8_t pieceOwned[kMaxPieces];
  // The announced total of the fragmented sub-block in progress.
  uint32_t fragmentTotal;
  // The driver data block, and the job start and device layer this job
  // hands its packets to, and where its job start and pages call the core:
  // each job keeps the sets installed when it started.
  DRIVERDATA* driverData;
  ddi::DdiSeams* seams;
  ddi::Device16* device;
  ddi::JobCalls* jobCalls;
  ddi::PageCore* pageCore;
  // The drawing-object pool was made by the driver, not by the core.
  int32_t ownsDrawPool;
  // The driver's words of the device context: the job's page counter, the
  // resolution-synthesis flag and handle (handed to the band engine with
  // image and text calls) with the library that gave it, and the core
  // module the job start loaded (DCCreate clears the record's own field).
  uint16_t pageCounter;
  int32_t resSynStarted;
  uintptr_t resSynHandle;
  uint32_t resSynModule;
  uint32_t coreModule;
};

struct DRIVERDATA {
  uint8_t pagePhase;
  void* currentPage;
  int32_t prescan;
  int32_t blackPlaneKind;
  int32_t colourPlaneKind;
  int32_t forcedColour;
  int32_t paletteCollection;
  uint16_t paletteOrder[256];
  int16_t paletteTop;
  int16_t paletteTaken;
  uint32_t recentLookups[3];
  uint8_t dibColourTable[1024];
  int32_t dibClasses[3];
  int32_t internalRealise;
  void* callbacks[8];
  uint32_t bandEngine;
  void* entryPoints[11];
  void* goCache;
  void* dibCache;
  void* scanResult;
};

// The job block hangs off the DeviceContext's job record.
inline JOBBLOCK* JobOf(DeviceContext* dc) { return static_cast<JOBBLOCK*>(dc->jobRecord); }
inline const JOBBLOCK* JobOf(const DeviceContext* dc) { return static_cast<const JOBBLOCK*>(dc->jobRecord); }

// The drawing-object pool of the job.
inline CSMemCollection* DrawPool(DeviceContext* dc) { return dc->pool1; }

// Reports a failure code with the job's port name as the name.
void DdiReportError(DeviceContext* dc, LONG code);

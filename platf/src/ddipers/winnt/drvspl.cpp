// The spooler hooks. Every body is guarded: a fault becomes the hook's
// failure answer, never a crash of the spooler.
#include <new>

#include <nt/memory.h>

#include <csmemblk.h>
#include <csmutex.h>

#include "ddi_context.h"
#include "ddi_hooks.h"
#include "ddi_jobstart.h"
#include "ddi_objects.h"
#include "ddi_page.h"
#include "ddi_receiver.h"
#include "ddi_results.h"
#include "ddi_seams.h"

namespace {

DeviceContext* Context(HANDLE driver) { return static_cast<DeviceContext*>(driver); }

// Accepts null and a context without a job record, so DrvSplStartDoc's handler can call it at any
// stage. What the job record points to goes before the record, and the context goes last.
void FreeJob(DeviceContext* dc) {
  if (!dc) return;
  if (JOBBLOCK* jb = JobOf(dc)) {
    DdiDiscardPieces(jb);
    FreeBrushList(jb);
    if (jb->faceNames) GlobalFree(jb->faceNames);
    if (jb->ownsDrawPool) delete dc->pool1;
    LocalFree(jb);
  }
  LocalFree(dc);
}

}  // namespace

HANDLE WINAPI DrvSplStartDoc(HANDLE printer, DWORD jobId) {
  DeviceContext* dc = nullptr;
  try {
    dc = static_cast<DeviceContext*>(LocalAlloc(LPTR, sizeof(DeviceContext)));
    if (!dc) return nullptr;
    // LPTR zero-fills the block, so after a failed start FreeJob finds null pointers and a clear
    // ownsDrawPool.
    auto* jb = static_cast<JOBBLOCK*>(LocalAlloc(LPTR, sizeof(JOBBLOCK)));
    if (!jb) {
      LocalFree(dc);
      return nullptr;
    }
    dc->jobRecord = jb;
    jb->seams = ddi::DdiCurrentSeams();
    jb->device = ddi::DdiCurrentDevice();
    jb->jobCalls = ddi::DdiCurrentJobCalls();
    jb->pageCore = &ddi::DdiPageCore();
    jb->printerHandle = uint32_t(reinterpret_cast<uintptr_t>(printer));
    jb->jobId = jobId;
    jb->jobState = kJobStarted;
    return dc;
  } catch (...) {
    FreeJob(dc);
    return nullptr;
  }
}

BOOL WINAPI DrvSplStartPage(HANDLE driver) {
  DeviceContext* dc = Context(driver);
  if (!dc || !JobOf(dc)) return FALSE;
  JobOf(dc)->jobState |= kJobInPage;
  return TRUE;
}

BOOL WINAPI DrvSplEndPage(HANDLE driver) {
  DeviceContext* dc = Context(driver);
  if (!dc || !JobOf(dc)) return FALSE;
  JobOf(dc)->jobState ^= kJobInPage;
  return TRUE;
}

BOOL WINAPI DrvSplWritePrinter(HANDLE driver, LPVOID buffer, DWORD count, LPDWORD written) {
  DeviceContext* dc = Context(driver);
  BOOL result = TRUE;
  if (!dc || !JobOf(dc)) {
    result = FALSE;
  } else {
    CSMutex mutex(u"WritePrinter");
    // The mutex name is the same for every job, so the lock is not per job. Without it no piece is
    // taken.
    if (mutex.Aquire() != 0) {
      DdiReportError(dc, kDdiFailed);
      result = FALSE;
    } else {
      try {
        result = DdiTakePiece(dc, static_cast<const uint8_t*>(buffer), count);
      } catch (...) {
        DdiReportError(dc, kDdiFailed);
        // Drops the pieces gathered so far, so that a later write does not continue a packet that
        // broke off here.
        DdiDiscardPieces(JobOf(dc));
        result = FALSE;
      }
      // Released after the handler, so a fault while taking the piece still unlocks the mutex.
      if (mutex.Release() < 0) {
        DdiReportError(dc, kDdiFailed);
        result = FALSE;
      }
    }
  }
  // All or nothing: a 4096-byte write reports 4096 on success and 0 on failure.
  if (written) *written = result ? count : 0;
  return result;
}

void WINAPI DrvSplEndDoc(HANDLE driver) {
  DeviceContext* dc = Context(driver);
  if (!dc || !JobOf(dc)) return;
  try {
    FreeBrushList(JobOf(dc));
    JobOf(dc)->jobState |= kJobEndDoc;
  } catch (...) {
  }
}

void WINAPI DrvSplAbort(HANDLE driver) {
  DeviceContext* dc = Context(driver);
  if (!dc || !JobOf(dc)) return;
  try {
    if (JobOf(dc)->bidiTurnedOff) JobOf(dc)->seams->RestoreBidiValue(dc, JobOf(dc)->savedBidi);
    // Set after the restore, so a fault there leaves the bit clear.
    JobOf(dc)->jobState |= kJobAborted;
  } catch (...) {
  }
}

// Ends the life of the handle from DrvSplStartDoc, which DrvSplEndDoc and DrvSplAbort leave
// allocated. Disable is reached through the job record and so runs before FreeJob, which follows
// even when Disable faults.
void WINAPI DrvSplClose(HANDLE driver) {
  DeviceContext* dc = Context(driver);
  if (!dc) return;
  try {
    JobOf(dc)->seams->Disable(dc);
  } catch (...) {
  }
  FreeJob(dc);
}

/*
 * Releases the job's unpacked drawing objects with LocalFree, parts before the record that points
 * to them; the single-object functions accept null, while the list drain needs a job block.
 */
#include <nt/memory.h>

#include <cslist.h>

#include "ddi_context.h"
#include "ddi_objects.h"

void FreeSurfObj(OURSURFOBJ* surface) {
  if (!surface) return;
  if (surface->colorTable) LocalFree(surface->colorTable);
  // Bits the surface does not own are left alone.
  if (surface->ownsBits && surface->bits) LocalFree(surface->bits);
  LocalFree(surface);
}

void FreeBrushObj(OURBRUSHOBJ* brush) {
  if (!brush) return;
  FreeSurfObj(brush->pattern);
  FreeSurfObj(brush->mask);
  LocalFree(brush);
}

void FreeClipObj(OURCLIPOBJ* clip) {
  if (clip) LocalFree(clip);
}

void FreePathObj(OURPATHOBJ* path) {
  if (path) LocalFree(path);
}

void FreeBrushList(JOBBLOCK* jb) {
  if (!jb->brushList) return;
  CSListIterator at(*jb->brushList);
  while (!jb->brushList->IsEmpty()) {
    at.Head();
    FreeBrushObj(static_cast<OURBRUSHOBJ*>(jb->brushList->Get(at)));
  }
  delete jb->brushList;
  jb->brushList = nullptr;
}

// Memory objects allocated and locked at once, for the library's own records
// (list nodes, block and pool objects) that stay locked for life.
#pragma once

#include "csmemobj.h"

// The data address, with the object in *mem; null (nothing left behind)
// when either step fails.
unsigned char* NewLockedMemory(ULONG size, CSMemOSAlign align, CSMemObject** mem);

// Gives back a record's memory object, locked once as NewLockedMemory(size,
// align) handed it out. The thread keeps a few for its next records of that
// size instead of a heap call each: a page of many shapes makes and drops a
// block, its object and a list node for every brush and pen.
void FreeLockedMemory(CSMemObject* mem, unsigned char* data, ULONG size, CSMemOSAlign align);

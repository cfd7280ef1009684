// Where a built bitmap's header comes from: its pool, or the heap for none.
#pragma once

#include <nt/base.h>

#include "qzbitmap.h"

class CSMemCollection;

// 0 with a zeroed header, or the pool's failure code (-3 without memory).
LONG TakeBitmapHeader(CSMemCollection* pool, _tagQZBITMAP** header);
void GiveBackBitmapHeader(CSMemCollection* pool, _tagQZBITMAP* header);

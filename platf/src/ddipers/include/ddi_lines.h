// Lines, paths, fills and text onto the device layer.
#pragma once

#include <cstdint>

#include "ddi_blt.h"
#include "ddi_device16.h"
#include "ddi_objects.h"

class CSMemCollection;
struct DeviceContext;

// A line-attribute sub-block in the packet data (its header word first).
typedef uint8_t LA_INFO;

int UMStrokeAndFillPath(DeviceContext* dc, OURPATHOBJ* path, OURCLIPOBJ* clip, OURBRUSHOBJ* pen,
                        const LA_INFO* attrs, OURBRUSHOBJ* fill, POINTL* brushOrigin, unsigned long mix,
                        unsigned long fillOptions);
int UMStrokePath(DeviceContext* dc, OURPATHOBJ* path, OURCLIPOBJ* clip, OURBRUSHOBJ* pen, POINTL* brushOrigin,
                 const LA_INFO* attrs, unsigned long mix);
int UMFillPath(DeviceContext* dc, OURPATHOBJ* path, OURCLIPOBJ* clip, OURBRUSHOBJ* fill, POINTL* brushOrigin,
               unsigned long mix, unsigned long options);
int UMPaint(DeviceContext* dc, OURCLIPOBJ* clip, OURBRUSHOBJ* brush, POINTL* brushOrigin, unsigned long mix);
int UMLineTo(DeviceContext* dc, OURCLIPOBJ* clip, OURBRUSHOBJ* brush, long x1, long y1, long x2, long y2,
             RECTL* bounds, unsigned long mix);

// Null without style entries or pool memory; freed to the pool.
_tagQZPENSTYLE* GetPenStyleFromLineAttributes(const LA_INFO* attrs, CSMemCollection* pool);
void GetRop2AndBKModeFromMix(unsigned long mix, DRAWMODE* mode);

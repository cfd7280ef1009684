#include "image24.h"

#include "image_render.h"

namespace bandrast {

bool DrawImage24(Renderer24& renderer, const Memory& memory, TapsCache* cache, const Geometry& g, const ImageRecord& record,
                 const Box& window, const QZBITMAP& band, int firstLine, int16_t* result) {
  *result = 0;
  if (record.brush.present && record.brush.style != 0) return false;
  const Box box = Intersect(record.box, window);
  if (box.Empty()) return true;
  // The box in band columns and lines.
  int column, line, width, height;
  if (g.rotated) {
    column = box.top, width = box.bottom - box.top;
    line = g.width - box.right - firstLine, height = box.right - box.left;
  } else {
    column = box.left, width = box.right - box.left;
    line = box.top - firstLine, height = box.bottom - box.top;
  }
  // The resampled pixels, as the engine would combine them, into the box's
  // lines of a band of the same layout: copied there, they are the source.
  QZBITMAP scratch = band;
  scratch.height = uint16_t(height);
  scratch.planeBytes = uint32_t(scratch.height) * scratch.widthBytes;
  ScopedBlock bits(memory);
  const uint32_t bytes = uint32_t(band.widthBytes) * band.planes * uint32_t(height);
  if (!bits.Allocate(bytes)) {
    *result = kBrNoMemory;
    return true;
  }
  scratch.bits = bits.Data();
  ImageRecord copy = record;
  copy.rop3 = 0xCC;
  copy.brush.present = false;
  bool painted = false;
  if ((*result = DrawImage(memory, cache, g, copy, window, scratch, firstLine + line, &painted)) != 0) return true;
  QZBITMAP source = scratch;
  source.width = uint16_t(width);
  source.height = uint16_t(height);
  source.bits = bits.Data() + size_t(column);
  source.planeBytes = uint32_t(source.height) * source.widthBytes;
  renderer.Blit(column, line, source, record.rop3, record.brush.present, record.brush.colour, record.textColour,
                record.background);
  return true;
}

}  // namespace bandrast

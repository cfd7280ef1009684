/*
 * Finds out which kind of record starts at the given bytes and has that kind's own decoder check
 * all of it. The first word picks the decoder, which then gets the same bytes again from the
 * start. Only the kind, length and line range are passed on, and `out` stays untouched on failure.
 */
#include "records.h"

#include "bytes.h"
#include "image_record.h"
#include "shape_record.h"
#include "text_record.h"

namespace bandrast {

bool CheckRecord(const uint8_t* data, size_t available, RecordSpan* out) {
  ByteReader r(data, available);
  const uint16_t kind = r.U16();
  if (!r.Ok()) return false;
  uint32_t length = 0;
  switch (kind) {
    case kShapeKind: {
      ShapeRecord s;
      if (!DecodeRecord(data, available, &s, &length)) return false;
      *out = RecordSpan{kind, length, s.firstLine, s.endLine};
      return true;
    }
    case kTextKind: {
      TextRecord t;
      if (!DecodeTextRecord(data, available, &t, &length)) return false;
      *out = RecordSpan{kind, length, t.firstLine, t.endLine};
      return true;
    }
    case kImageKind: {
      ImageRecord image;
      if (!DecodeImageRecord(data, available, &image, &length)) return false;
      *out = RecordSpan{kind, length, image.firstLine, image.endLine};
      return true;
    }
    default: return false;
  }
}

}  // namespace bandrast

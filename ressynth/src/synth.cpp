// The pixel loop: flatness, then replication, the fixed kernel or a class
// filter per busy plane.
#include "synth.h"

#include <algorithm>

namespace ressyn {

namespace {

// Callers hand in the descriptors; nothing behind a null pointer is followed.
bool RowsPresent(uint8_t* const* rows, int count) {
  if (rows == nullptr) return false;
  for (int i = 0; i < count; ++i)
    if (rows[i] == nullptr) return false;
  return true;
}

// The row count comes from the caller of this check, not from image.rows, because a destination's
// own size fields are never consulted.
bool PlanesPresent(const RESSYNIMAGE& image, int lines) {
  if (image.planes == nullptr) return false;
  for (int p = 0; p < 3; ++p)
    if (!RowsPresent(image.planes[p], lines)) return false;
  return true;
}

// The flatness test of one plane along a row, column after column: the
// minimum and maximum of each 3-sample column are worked out once and slide.
class FlatScan {
 public:
  // `lines` starts two rows above the centre row, so entries 1 to 3 are the rows around it.
  // Columns 1 and 2 go into slots 1 and 2 because the first Next(2) shifts them down and loads
  // column 3.
  FlatScan(const uint8_t* const* lines, int threshold)
      : up_(lines[1]), mid_(lines[2]), down_(lines[3]), threshold_(threshold) {
    Column(1, lo_[1], hi_[1]);
    Column(2, lo_[2], hi_[2]);
  }
  uint8_t centre(int c) const { return mid_[c]; }
  // Flatness at column c, for c = 2, 3, ... in turn.
  bool Next(int c) {
    // Each call drops the oldest column and reads only column c + 1, so skipping or repeating a c
    // would test the wrong neighbourhood.
    lo_[0] = lo_[1], hi_[0] = hi_[1];
    lo_[1] = lo_[2], hi_[1] = hi_[2];
    Column(c + 1, lo_[2], hi_[2]);
    const int v = mid_[c];
    const int lo = std::min({lo_[0], lo_[1], lo_[2]}), hi = std::max({hi_[0], hi_[1], hi_[2]});
    return hi - v < threshold_ && v - lo < threshold_;
  }

 private:
  void Column(int c, int& lo, int& hi) const {
    const int a = up_[c], b = mid_[c], d = down_[c];
    lo = std::min({a, b, d});
    hi = std::max({a, b, d});
  }
  const uint8_t *up_, *mid_, *down_;
  int threshold_;
  int lo_[3], hi_[3];
};

void Put(uint8_t* top, uint8_t* bottom, int x, const Block& b) {
  top[x] = b[0];
  top[x + 1] = b[1];
  bottom[x] = b[2];
  bottom[x + 1] = b[3];
}

// Relies on ResSyn having checked the size and every row pointer; nothing is checked again here.
void Synthesize(const Tables& tables, const RESSYNIMAGE& source, const RESSYNIMAGE& destination) {
  const int rows = source.rows, columns = source.columns;
  for (int r = 2; r < rows - 2; ++r) {
    Window w[3];
    uint8_t* top[3];
    uint8_t* bottom[3];
    FlatScan scan[3] = {{source.planes[0] + (r - 2), kFlatThreshold[0]},
                        {source.planes[1] + (r - 2), kFlatThreshold[1]},
                        {source.planes[2] + (r - 2), kFlatThreshold[2]}};
    for (int p = 0; p < 3; ++p) {
      w[p].line = source.planes[p] + (r - 2);
      top[p] = destination.planes[p][2 * (r - 2)];
      bottom[p] = destination.planes[p][2 * (r - 2) + 1];
    }
    for (int c = 2; c < columns - 2; ++c) {
      const int x = 2 * (c - 2);
      bool busy[3];
      // All three scans advance before any branch can leave this pixel, which keeps their sliding
      // columns in step with c.
      for (int p = 0; p < 3; ++p) busy[p] = !scan[p].Next(c);
      for (int p = 0; p < 3; ++p) {
        if (busy[p]) continue;
        const uint8_t v = scan[p].centre(c);
        Put(top[p], bottom[p], x, {v, v, v, v});
      }
      // The luminance work is shared by the planes and is needed as soon as one of them is busy.
      if (!busy[0] && !busy[1] && !busy[2]) continue;
      for (Window& plane : w) plane.c = c;

      float f[kFeatures];
      LuminanceFeatures(w, f);
      const Shape shape = Analyse(f);
      const bool replicate = shape.range < kReplicateBelow || shape.n > kMaxSameFeatures;
      // Class 0 selects the fixed kernel. It stays 0 when the range is too small to classify, and
      // FindClass may also return it.
      int cls = 0;
      if (!replicate && shape.range >= kClassifyFrom) {
        float normalised[kFeatures];
        Normalise(f, shape.sumSquares, normalised);
        cls = FindClass(tables, normalised).cls;
      }
      for (int p = 0; p < 3; ++p) {
        if (!busy[p]) continue;
        const uint8_t v = w[p].at(0, 0);
        const Block b = replicate  ? Block{v, v, v, v}
                        : cls > 0 ? ClassFilter(tables, cls, w[p])
                                  : FixedKernel(w[p]);
        Put(top[p], bottom[p], x, b);
      }
    }
  }
}

}  // namespace

int ResSyn(const Tables& tables, const RESSYNIMAGE* source, const RESSYNIMAGE* destination) {
  if (source == nullptr || destination == nullptr) return -1;
  const int rows = source->rows, columns = source->columns;
  // The size test comes before the plane checks, so a tiny source returns 0 even if its plane
  // table is null. It also keeps the line count below positive: 5 rows give 2 destination lines.
  if (rows <= 4 || columns <= 4) return 0;
  if (!PlanesPresent(*source, rows) || !PlanesPresent(*destination, 2 * (rows - 4))) return -1;
  Synthesize(tables, *source, *destination);
  return 0;
}

}  // namespace ressyn

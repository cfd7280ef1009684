/*
 * Two capture writers collect page data in an image allocated at full height and save it cut down
 * to the rows that arrived. In both, Init builds the image from the first bitmap or raster,
 * AddBand or AddRows appends at rows_, and Finish saves under a name. The shared state_ guards the
 * order: 0 refuses adding and finishing, 2 allows them, and 1 marks an image opened for reading.
 * RowCapture also runs the other way: OpenForReading, then ReadDescriptor to build the buffers,
 * then ReadRow until it returns false.
 */
#include "capture_writers.h"

#include <bitmapobj.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "capture_folder.h"

namespace {

constexpr uint32_t kBlackDpi = 600;
constexpr uint32_t kColourDpi = 300;

// Smallest bit count whose range covers the levels, so 2 gives 1, 4 gives 2 and 5 gives 3. Levels
// of 0 or 1 still give 1, and the count stops at 32.
uint32_t BitsFor(uint32_t levels) {
  uint32_t bits = 1;
  while (bits < 32 && (uint64_t{1} << bits) < levels) ++bits;
  return bits;
}

// Colour codes come in pairs: 0/1 black, 2/3 cyan, 4/5 magenta, 6/7 yellow.
uint32_t PlaneIdFor(uint32_t colourCode) { return colourCode < 8 ? 4 + colourCode / 2 : 0; }

// Copies the captured rows of a large image into a new one of exactly
// `height` rows; null when it cannot be made.
IppImage* Trimmed(IppImage* im, uint32_t height) {
  const uint32_t planes = IppPlaneCount(im);
  std::vector<IppPlaneDesc> descs(planes);
  for (uint32_t p = 0; p < planes; ++p) {
    descs[p] = {IppPlaneLevels(im, p), IppPlaneXRes(im, p), IppPlaneYRes(im, p), IppPlaneId(im, p),
                IppPlaneFifth(im, p)};
  }
  IppImage* out = IppCreate(IppWidth(im), height, IppOrganisationOf(im), IppType(im), planes, descs.data(), 0,
                            nullptr, 1, IppPaletteCount(im), IppPalette(im));
  if (!out) return nullptr;
  const uint32_t ratio = IppYRatio(im);
  // The bound comes from the new image, so the captured image's unused row groups are not copied.
  for (uint32_t g = 0; g < IppRowGroups(out); ++g) {
    for (uint32_t p = 0; p < planes; ++p) {
      const uint32_t rows = IppPlaneRows(im, p);
      for (uint32_t s = 0; s < rows; ++s) {
        // Spreads a plane's rows over the image rows of its group. With a ratio of 2, group 3 puts
        // a plane with one row at row 6, and a plane with two rows at 6 and 7.
        const uint32_t row = g * ratio + s * ratio / rows;
        for (uint32_t b = 0; b < IppPlaneBitRows(im, p); ++b) {
          // The source row first: fetching it may move the source strip, not
          // the target's.
          const uint8_t* from = IppRow(im, row, p, b);
          uint8_t* to = IppRow(out, row, p, b);
          if (!from || !to) {
            IppFree(out);
            return nullptr;
          }
          std::memcpy(to, from, IppPlaneRowBytes(im, p));
        }
      }
    }
  }
  return out;
}

// Saves the image trimmed to `height` rows (as it is when it is full).
bool FinishImage(CaptureImage& image, uint32_t height, uint32_t capacity, std::u16string_view name) {
  if (height >= capacity) return SaveCaptureFile(image.image(), name);
  IppImage* trimmed = Trimmed(image.image(), height);
  // The large image is closed before the copy is saved, and also when the copy could not be made,
  // so a failure here cannot be retried from the captured data.
  image.Close();
  if (!trimmed) return false;
  const bool saved = SaveCaptureFile(trimmed, name);
  IppFree(trimmed);
  return saved;
}

}  // namespace

// --- band writer ---------------------------------------------------------

bool BandCapture::Init(BITMAP_OBJ* bitmap, const uint32_t* palette) {
  // Everything is reset before the checks, so a failed Init leaves state_ at 0 and later AddBand
  // and Finish calls are refused.
  image_.Close();
  state_ = 0;
  rows_ = 0;
  const _tagQZBITMAP* h = bitmap ? bitmap->Header() : nullptr;
  if (!h || h->planes == 0 || h->width == 0) return false;

  uint32_t type;
  std::vector<IppPlaneDesc> planes;
  uint32_t paletteCount = 0;
  if (h->planes == 1 && h->bitsPerPixel == 1) {
    type = kIppBlack;
    planes.push_back({2, kBlackDpi, kBlackDpi, 4, kIppFifthValue});
  } else if (h->planes == 1) {
    // A single plane of any depth other than one bit is stored as a 256-level index. Without a
    // palette the image is still made, with a palette count of 0.
    type = kIppPaletteIndex;
    planes.push_back({256, kColourDpi, kColourDpi, 8, kIppFifthValue});
    if (palette) paletteCount = 256;
  } else {
    type = kIppRGB;
    // The 32-bit case is split off because shifting a 32-bit one by 32 is undefined; 8 bits per
    // pixel gives 256.
    const uint32_t levels = h->bitsPerPixel >= 32 ? 0 : uint32_t{1} << h->bitsPerPixel;
    for (uint32_t p = 0; p < 3; ++p) planes.push_back({levels, kColourDpi, kColourDpi, p + 1, kIppFifthValue});
  }
  // Rows are counted with the horizontal resolution, which works because every descriptor above
  // has equal x and y resolutions.
  const uint32_t capacity = kCaptureInches * planes[0].xRes;
  if (!image_.Create(h->width, capacity, kIppPackedPlanes, type, static_cast<uint32_t>(planes.size()),
                     planes.data(), 0, nullptr, 1, paletteCount, paletteCount ? palette : nullptr))
    return false;
  state_ = 2;
  return true;
}

// A band is taken whole or refused: the row count is checked in 64 bits before anything is copied,
// so a band that would overrun the image leaves it unchanged. Inversion applies to black images
// and is ignored for the other types.
bool BandCapture::AddBand(BITMAP_OBJ* bitmap, bool invert) {
  IppImage* im = image_.image();
  const _tagQZBITMAP* h = bitmap ? bitmap->Header() : nullptr;
  if (state_ != 2 || !im || !h) return false;
  if (uint64_t{rows_} + h->height > IppRowGroups(im) || h->planes != IppPlaneCount(im)) return false;
  invert = invert && IppType(im) == kIppBlack;

  // The copy walks the bitmap's own scan position, so the caller's position is remembered here and
  // put back after the last row.
  const USHORT saved = bitmap->Line();
  bitmap->GotoScan(0);
  for (uint32_t r = 0; r < h->height; ++r) {
    for (uint32_t p = 0; p < h->planes; ++p) {
      const uint8_t* from = bitmap->GetScanlinePtr(static_cast<USHORT>(p));
      uint8_t* to = image_.Row(rows_, p, 0);
      // A row that cannot be fetched is skipped, but rows_ still advances, so the rows after it
      // keep their vertical place.
      if (!from || !to) continue;
      // The two row lengths can differ through padding or a narrower band; the shorter one keeps
      // the copy inside both buffers.
      const uint32_t n = std::min<uint32_t>(IppPlaneRowBytes(im, p), h->widthBytes);
      if (invert) {
        for (uint32_t i = 0; i < n; ++i) to[i] = static_cast<uint8_t>(~from[i]);
      } else {
        std::memcpy(to, from, n);
      }
    }
    ++rows_;
    bitmap->NextScan();
  }
  bitmap->GotoScan(saved);
  return true;
}

bool BandCapture::Finish(std::u16string_view name) {
  if (state_ != 2 || rows_ == 0) return false;
  // Cleared before saving, so the capture is over even if the save fails, and a new Init is
  // needed.
  state_ = 0;
  return FinishImage(image_, rows_, IppRowGroups(image_.image()), name);
}

// --- row writer ----------------------------------------------------------

bool RowCapture::Init(const QZRaster* raster) {
  image_.Close();
  state_ = 0;
  rows_ = 0;
  map_.clear();
  // minYRes divides the plane resolutions below, and rows[0] supplies the width, so neither may be
  // missing.
  if (!raster || !raster->planes || !raster->rows || raster->planeCount == 0 || raster->minYRes == 0) return false;

  std::vector<IppPlaneDesc> descs;
  std::vector<PlaneMap> map;
  uint32_t slot = 0;
  uint32_t maxX = raster->minXRes, maxY = raster->minYRes;
  std::array<int, 4> colours{};
  for (uint32_t p = 0; p < raster->planeCount; ++p) {
    const PlaneDescriptor& d = raster->planes[p];
    // A plane below the minimum vertical resolution would get no rows at all from the division
    // below, and a zero xRes would break the width calculation.
    if (d.levels == 0 || d.xRes == 0 || d.yRes < raster->minYRes) return false;
    descs.push_back({d.levels, d.xRes, d.yRes, PlaneIdFor(d.colourCode), kIppFifthValue});
    // One slot per sub-row and bit: a 600 dpi plane over a 300 dpi minimum with 4 levels takes 2 *
    // 2 = 4 slots. Slots are handed out in raster plane order.
    const uint32_t count = d.yRes / raster->minYRes * BitsFor(d.levels);
    if (slot + count > raster->slotCount) return false;
    PlaneMap m{p, {}};
    for (uint32_t i = 0; i < count; ++i) m.slots.push_back(static_cast<uint16_t>(slot + i));
    slot += count;
    map.push_back(std::move(m));
    // Codes of 8 and above are not counted, so a raster containing one matches none of the colour
    // sets below and keeps type 0 and its own plane order.
    if (d.colourCode < 8) ++colours[d.colourCode / 2];
    maxX = std::max<uint32_t>(maxX, d.xRes);
    maxY = std::max<uint32_t>(maxY, d.yRes);
  }

  uint32_t type = 0;
  bool ordered = false;
  if (colours == std::array<int, 4>{1, 0, 0, 0} && raster->planeCount == 1) {
    type = kIppBlack;
  } else if (colours == std::array<int, 4>{0, 1, 1, 1} && raster->planeCount == 3) {
    type = kIppCMY;
    ordered = true;
  } else if (colours == std::array<int, 4>{1, 1, 1, 1} && raster->planeCount == 4) {
    type = kIppKCMY;
    ordered = true;
  } else if (colours == std::array<int, 4>{1, 2, 2, 1} && raster->planeCount == 6) {
    // Six planes with two cyan and two magenta are sorted like the others, but the type stays 0.
    ordered = true;
  }
  if (ordered) {
    // Sorting moves each plane's slot list along with it, so AddRows still finds the right raster
    // rows. The stable sort keeps planes of equal colour code in raster order.
    std::stable_sort(map.begin(), map.end(), [&](const PlaneMap& a, const PlaneMap& b) {
      return raster->planes[a.plane].colourCode < raster->planes[b.plane].colourCode;
    });
    std::vector<IppPlaneDesc> sorted;
    // The descriptors are still in raster order here, which is what m.plane indexes; afterwards
    // entry p of descs and of map describe the same image plane.
    for (const PlaneMap& m : map) sorted.push_back(descs[m.plane]);
    descs = std::move(sorted);
  }

  // The first slot belongs to the raster's first plane, whatever the order.
  const uint64_t width = uint64_t{raster->rows[0].length} * 8 * maxX / raster->planes[0].xRes;
  if (width == 0 || width > UINT32_MAX) return false;
  if (!image_.Create(static_cast<uint32_t>(width), kCaptureInches * maxY, kIppBitPlanes, type,
                     static_cast<uint32_t>(descs.size()), descs.data(), 0, nullptr, 1, 0, nullptr))
    return false;
  map_ = std::move(map);
  state_ = 2;
  return true;
}

// One call stores one row group, which is several image rows when a plane has more than the
// minimum vertical resolution.
bool RowCapture::AddRows(const QZRaster* raster) {
  IppImage* im = image_.image();
  if (state_ != 2 || !im || !raster || !raster->rows || rows_ >= IppRowGroups(im)) return false;
  const uint32_t ratio = IppYRatio(im);
  for (uint32_t p = 0; p < map_.size(); ++p) {
    const uint32_t rows = IppPlaneRows(im, p);
    const uint32_t bits = IppPlaneBitRows(im, p);
    const uint32_t rowBytes = IppPlaneRowBytes(im, p);
    for (uint32_t s = 0; s < rows; ++s) {
      for (uint32_t b = 0; b < bits; ++b) {
        // Slots run through the bits of one sub-row before the next: with 2 bits, sub-row 1 bit 0
        // is entry 2. ReadDescriptor and ReadRow use the same order.
        const size_t at = size_t{s} * bits + b;
        uint8_t* to = image_.Row(rows_ * ratio + s * ratio / rows, p, b);
        if (!to || at >= map_[p].slots.size()) continue;
        const uint16_t slot = map_[p].slots[at];
        // Slots were checked against the raster given to Init; this one may carry fewer.
        if (slot >= raster->slotCount) continue;
        const RasterRow& from = raster->rows[slot];
        const uint32_t n = from.data ? std::min<uint32_t>(from.length, rowBytes) : 0;
        if (n) std::memcpy(to, from.data, n);
        // A short or absent source row is filled up with zeros, so the whole target row is
        // defined.
        std::memset(to + n, 0, rowBytes - n);
      }
    }
  }
  ++rows_;
  return true;
}

bool RowCapture::Finish(std::u16string_view name) {
  IppImage* im = image_.image();
  if (state_ != 2 || !im || rows_ == 0) return false;
  state_ = 0;
  // rows_ counts groups here, so both figures are scaled to image rows: 40 groups at a ratio of 2
  // save 80 rows.
  return FinishImage(image_, rows_ * IppYRatio(im), IppRowGroups(im) * IppYRatio(im), name);
}

bool RowCapture::OpenForReading(const char* fileName) {
  state_ = 0;
  rows_ = 0;
  map_.clear();
  if (!image_.Open(fileName, 1)) return false;
  state_ = 1;
  return true;
}

// Describes the opened image as a raster whose row pointers lead into readBytes_. The result
// belongs to this object and is rebuilt by the next call. ReadRow needs it first, as it fills
// these same buffers in place.
const QZRaster* RowCapture::ReadDescriptor() {
  IppImage* im = image_.image();
  if (state_ != 1 || !im) return nullptr;
  const uint32_t planes = IppPlaneCount(im);
  try {
    readPlanes_.clear();
    readRows_.clear();
    readBytes_.clear();
    uint32_t minX = UINT32_MAX, minY = UINT32_MAX;
    for (uint32_t p = 0; p < planes; ++p) {
      const uint32_t id = IppPlaneId(im, p);
      // Turns a plane id back into the odd code of its pair: 4 gives 1, 5 gives 3, 7 gives 7.
      // Other ids give 0.
      const uint32_t code = id >= 4 && id <= 7 ? 2 * (id - 4) + 1 : 0;
      readPlanes_.push_back({code, static_cast<uint16_t>(IppPlaneLevels(im, p)),
                             static_cast<uint16_t>(IppPlaneXRes(im, p)), static_cast<uint16_t>(IppPlaneYRes(im, p))});
      minX = std::min(minX, IppPlaneXRes(im, p));
      minY = std::min(minY, IppPlaneYRes(im, p));
      for (uint32_t k = 0; k < IppPlaneRows(im, p) * IppPlaneBitRows(im, p); ++k)
        readBytes_.emplace_back(IppPlaneRowBytes(im, p));
    }
    for (std::vector<uint8_t>& bytes : readBytes_)
      readRows_.push_back({bytes.data(), static_cast<uint16_t>(bytes.size()), 0, static_cast<uint16_t>(bytes.size()), 0});
    read_ = {readPlanes_.data(), readRows_.data(), static_cast<uint16_t>(readRows_.size()),
             static_cast<uint16_t>(planes), static_cast<uint16_t>(minX), static_cast<uint16_t>(minY)};
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return &read_;
}

// Returns false both at the end of the image and on a row that cannot be fetched. In the second
// case rows_ stays put, though some buffers may already hold new data.
bool RowCapture::ReadRow() {
  IppImage* im = image_.image();
  if (state_ != 1 || !im || readRows_.empty() || rows_ >= IppRowGroups(im)) return false;
  const uint32_t ratio = IppYRatio(im);
  size_t slot = 0;
  for (uint32_t p = 0; p < IppPlaneCount(im); ++p) {
    const uint32_t rows = IppPlaneRows(im, p);
    for (uint32_t s = 0; s < rows; ++s) {
      for (uint32_t b = 0; b < IppPlaneBitRows(im, p); ++b, ++slot) {
        const uint8_t* from = image_.Row(rows_ * ratio + s * ratio / rows, p, b);
        if (!from || slot >= readBytes_.size()) return false;
        std::memcpy(readBytes_[slot].data(), from, readBytes_[slot].size());
      }
    }
  }
  ++rows_;
  return true;
}

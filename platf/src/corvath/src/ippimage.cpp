// Capture image files: layout, creation, reading, strips and saving.
#include "ippimage.h"

#include <nt/kernel.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// Offsets go through _llseek, so a file must stay below 2 GiB.
constexpr uint64_t kMaxFileBytes = std::numeric_limits<int32_t>::max();
// Both copy loops read in pieces of this size; a shorter last piece is normal, since `_lread`
// returns the count it got.
constexpr UINT kCopyPiece = 32767;
// `_lread` returns an unsigned count, so its error value has to be cast before the comparison; a
// result of 0 means the end of the file.
constexpr UINT kReadFailed = static_cast<UINT>(HFILE_ERROR);

// Row lengths are padded to whole 32-bit words: 5 bytes become 8, and 8 stay 8.
uint32_t RoundUp4(uint64_t n) { return static_cast<uint32_t>((n + 3) & ~uint64_t{3}); }

// Smallest number of bits that can number `levels` values, and at least one: 2 levels need 1 bit,
// 3 or 4 need 2, 5 need 3. The loop stops at 32 because a level count is itself 32 bits wide.
uint32_t BitsFor(uint32_t levels) {
  uint32_t bits = 1;
  while (bits < 32 && (uint64_t{1} << bits) < levels) ++bits;
  return bits;
}

// Widens the summed plane bits to a pixel size in use: 3 bits take 4, 9 take 16 and 17 take 32.
// There is no 2-bit pixel, so a sum of 2 also takes 4.
uint32_t PixelWidth(uint32_t sum) {
  if (sum <= 1) return 1;
  if (sum <= 4) return 4;
  if (sum <= 8) return 8;
  if (sum <= 16) return 16;
  return 32;
}

// The listed types fix their own plane count and override what the caller passed. Any other type
// keeps the caller's number, which IppCreate then checks against its limits.
uint32_t PlaneCountOf(uint32_t type, uint32_t given) {
  switch (type) {
    case kIppBlack:
    case kIppPaletteIndex:
      return 1;
    case kIppRGB:
    case kIppCMY:
      return 3;
    case kIppKCMY:
      return 4;
    default:
      return given;
  }
}

// Used when the caller of IppCreate gives no plane table. The ids overlap on purpose of use: KCMY
// counts 4 to 7, so its first plane has the id of a black image and the other three have the ids 5
// to 7 of a CMY image.
uint32_t DefaultId(uint32_t type, uint32_t index) {
  switch (type) {
    case kIppBlack:
      return 4;
    case kIppRGB:
      return 1 + index;
    case kIppCMY:
      return 5 + index;
    case kIppKCMY:
      return 4 + index;
    case kIppPaletteIndex:
      return 8;
    default:
      return 0;
  }
}

// --- byte order --------------------------------------------------------

uint32_t Get32(const uint8_t* p, bool big) {
  // Bytes 01 02 03 04 read as 0x01020304 when big and as 0x04030201 otherwise. Going byte by byte
  // also removes any alignment demand, which matters because the header fields start at offset 2.
  return big ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]
             : (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

// Byte i of the value carries bits 8i to 8i+7 and lands at position i, or at 3 - i for big-endian
// files, so Get32 with the same flag gives the value back.
void Put32(uint8_t* p, uint32_t v, bool big) {
  for (int i = 0; i < 4; ++i) p[big ? 3 - i : i] = static_cast<uint8_t>(v >> (8 * i));
}

// The two signature bytes tell a reader the byte order, so they come from `big` and not from
// `h.magic`. IppOpen tests for these same two pairs.
void EncodeHeader(const IppHeader& h, bool big, uint8_t* out) {
  out[0] = big ? 0xAB : 0xCD;
  out[1] = big ? 0xCD : 0xAB;
  // The array order is the order in the file and has to match the one in DecodeHeader. Eleven
  // words from offset 2 on end at byte 46, so `out` needs at least that much room.
  const uint32_t fields[] = {h.width,       h.height,    h.type,       h.planeCount,  h.planeTableOffset,
                             h.organisation, h.pixelOffset, h.extraSize, h.extraOffset, h.paletteCount,
                             h.paletteOffset};
  for (size_t i = 0; i < std::size(fields); ++i) Put32(out + 2 + 4 * i, fields[i], big);
}

// Expects the byte order to be known already, as IppOpen finds it from the first two bytes. The
// magic is always assembled low byte first, so its value differs between the two byte orders.
IppHeader DecodeHeader(const uint8_t* in, bool big) {
  IppHeader h{};
  h.magic = static_cast<uint16_t>(in[0] | (in[1] << 8));
  uint32_t* fields[] = {&h.width,       &h.height,      &h.type,      &h.planeCount,  &h.planeTableOffset,
                        &h.organisation, &h.pixelOffset, &h.extraSize, &h.extraOffset, &h.paletteCount,
                        &h.paletteOffset};
  for (size_t i = 0; i < std::size(fields); ++i) *fields[i] = Get32(in + 2 + 4 * i, big);
  return h;
}

// Each record is five words at offsets 0, 4, 8, 12 and 16, which is how IppOpen takes them apart
// again.
std::vector<uint8_t> EncodePlanes(const std::vector<IppPlaneDesc>& planes, bool big) {
  std::vector<uint8_t> out(planes.size() * kIppPlaneDescSize);
  for (size_t i = 0; i < planes.size(); ++i) {
    const IppPlaneDesc& d = planes[i];
    const uint32_t fields[] = {d.levels, d.xRes, d.yRes, d.id, d.fifth};
    for (int f = 0; f < 5; ++f) Put32(&out[i * kIppPlaneDescSize + 4 * f], fields[f], big);
  }
  return out;
}

std::vector<uint8_t> EncodePalette(const std::vector<uint32_t>& palette, bool big) {
  std::vector<uint8_t> out(palette.size() * 4);
  for (size_t i = 0; i < palette.size(); ++i) Put32(&out[4 * i], palette[i], big);
  return out;
}

// --- files -------------------------------------------------------------

bool WriteAll(HFILE file, const void* data, size_t size) {
  // A size of zero succeeds without touching the file.
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    // Pieces of at most 1 GiB keep the count within the range of UINT even where size_t is wider.
    const UINT piece = static_cast<UINT>(std::min<size_t>(size, 1u << 30));
    // A short write, as on a full disk, counts as failure; it is not retried.
    if (_lwrite(file, p, piece) != piece) return false;
    p += piece;
    size -= piece;
  }
  return true;
}

// Succeeds only if the full size was read. A file that ends early gives false, and the buffer may
// then be partly filled.
bool ReadAll(HFILE file, void* data, size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    const UINT piece = static_cast<UINT>(std::min<size_t>(size, 1u << 30));
    if (_lread(file, p, piece) != piece) return false;
    p += piece;
    size -= piece;
  }
  return true;
}

// The limit is tested before the cast, since a larger offset would turn negative as a LONG. The
// returned position must equal the requested one, which also catches the error value.
bool SeekTo(HFILE file, uint64_t offset) {
  return offset <= kMaxFileBytes && _llseek(file, static_cast<LONG>(offset), 0) == static_cast<LONG>(offset);
}

// Seeking before each transfer means that WriteAt and ReadAt need no knowledge of where an earlier
// call left the shared file pointer.
bool WriteAt(HFILE file, uint64_t offset, const void* data, size_t size) {
  return SeekTo(file, offset) && WriteAll(file, data, size);
}

bool ReadAt(HFILE file, uint64_t offset, void* data, size_t size) {
  return SeekTo(file, offset) && ReadAll(file, data, size);
}

// Returns HFILE_ERROR on failure. The OFSTRUCT is there because OpenFile demands one; its contents
// are not used.
HFILE OpenExisting(const char* name, UINT style) {
  OFSTRUCT info{};
  return OpenFile(name, &info, style);
}

// The backing file of a large image: made exclusively in the machine's
// temporary folder, so no existing file or link is ever taken over.
HFILE CreateBackingFile(char* name, size_t size) {
  char dir[MAX_PATH];
  const DWORD n = GetTempPathA(sizeof dir, dir);
  // GetTempPathA returns the length it needs when the buffer is too small, so a result of the
  // buffer size or more is a failure too.
  if (n == 0 || n >= sizeof dir) return HFILE_ERROR;
  // The result is ignored because the folder usually exists already; if it could not be made, the
  // file creation below fails and reports that.
  CreateDirectoryA(dir, nullptr);
  for (int attempt = 0; attempt < 10000; ++attempt) {
    // IppTempName only looks for a free name and does not reserve it, so another process may take
    // it before the next line runs.
    if (!IppTempName(dir, "tmp", name, size)) return HFILE_ERROR;
    // CREATE_NEW refuses a name that has just been taken, and the loop then asks for another. The
    // share mode of 0 keeps the file to this handle, which is why IppSave must close it before
    // copying.
    HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The handle is carried as an HFILE so that the same `_lread`, `_lwrite` and `_llseek` helpers
    // serve both kinds of open file.
    if (h != INVALID_HANDLE_VALUE) return static_cast<HFILE>(reinterpret_cast<intptr_t>(h));
    // Errors other than a taken name, such as a missing folder, would only repeat, so they end the
    // search at once.
    if (GetLastError() != ERROR_FILE_EXISTS) return HFILE_ERROR;
  }
  return HFILE_ERROR;
}

// --- layout ------------------------------------------------------------

// Fills the layout fields from the header and plane table; false for an
// image that cannot be held (bad organisation, zero resolutions or levels,
// mixed resolutions or over-wide pixels in packed pixels, or a pixel area
// past the 2 GiB a file can address).
bool ComputeLayout(IppImage& im) {
  const IppHeader& h = im.header;
  // The range test relies on the three organisation values being consecutive, from bit planes to
  // packed pixels.
  if (h.organisation < kIppBitPlanes || h.organisation > kIppPackedPixels) return false;
  if (im.planes.empty() || im.planes.size() > kIppMaxPlanes) return false;
  im.maxX = 0;
  im.maxY = 0;
  // Starting at the largest value lets the first plane set the minimum.
  im.minY = std::numeric_limits<uint32_t>::max();
  for (const IppPlaneDesc& d : im.planes) {
    // Zero resolutions must be turned away here, since maxX and minY are divisors further down.
    if (d.levels == 0 || d.xRes == 0 || d.yRes == 0) return false;
    im.maxX = std::max(im.maxX, d.xRes);
    im.maxY = std::max(im.maxY, d.yRes);
    im.minY = std::min(im.minY, d.yRes);
  }
  // A group is the set of image rows that spans one row of the coarsest plane. With planes at 600
  // and 300 the ratio is 2, so 3300 rows make 1650 groups. Rows left over after the last whole
  // group belong to none, and IppRow returns null for them.
  im.ratio = im.maxY / im.minY;
  im.groups = h.height / im.ratio;
  im.layout.assign(im.planes.size(), IppPlaneLayout{});

  uint64_t group = 0;
  if (h.organisation == kIppPackedPixels) {
    uint32_t sum = 0;
    for (const IppPlaneDesc& d : im.planes) {
      // Samples of all planes share one pixel word, so they must lie on the same grid.
      if (d.xRes != im.planes[0].xRes || d.yRes != im.planes[0].yRes) return false;
      // The sum is tested after each plane and so cannot grow far past 32 before the image is
      // refused.
      sum += BitsFor(d.levels);
      if (sum > 32) return false;
    }
    im.bpp = PixelWidth(sum);
    // Ten pixels of 4 bits are 40 bits or 5 bytes, padded to 8.
    const uint32_t rowBytes = RoundUp4((uint64_t{h.width} * im.bpp + 7) / 8);
    // Bits are handed out from the top down, so the first plane gets the highest ones. Three
    // planes of 256 levels sum to 24 bits in a 32-bit pixel and get shifts 16, 8 and 0; the top 8
    // bits stay unused.
    uint32_t below = sum;
    for (size_t p = 0; p < im.planes.size(); ++p) {
      IppPlaneLayout& l = im.layout[p];
      l.bits = BitsFor(im.planes[p].levels);
      below -= l.bits;
      l.rows = 1;
      l.bitRows = 1;
      l.rowBytes = rowBytes;
      l.offset = 0;
      l.shift = below;
      // The shift is done in 64 bits because a single plane may use all 32, and shifting a 32-bit
      // one by 32 is undefined.
      l.mask = static_cast<uint32_t>(((uint64_t{1} << l.bits) - 1) << below);
    }
    group = rowBytes;
  } else {
    im.bpp = 0;
    for (size_t p = 0; p < im.planes.size(); ++p) {
      const IppPlaneDesc& d = im.planes[p];
      IppPlaneLayout& l = im.layout[p];
      // Width counts samples of the finest plane, so a coarser plane has proportionally fewer,
      // rounded up: width 101 with a plane at 300 against a maximum of 600 gives 51.
      const uint64_t samples = (uint64_t{h.width} * d.xRes + im.maxX - 1) / im.maxX;
      l.bits = BitsFor(d.levels);
      // Sample rows this plane has in one group: at 600 against a minimum of 300 it has 2, while
      // the coarsest plane has 1.
      l.rows = d.yRes / im.minY;
      if (h.organisation == kIppBitPlanes) {
        // Each bit of a sample gets a row of its own, so 16 levels take 4 bit rows, each holding
        // one bit per sample.
        l.bitRows = l.bits;
        l.rowBytes = RoundUp4((samples + 7) / 8);
      } else {
        // Here the bits of a sample stay together in one row, and the row is as many times longer.
        l.bitRows = 1;
        l.rowBytes = RoundUp4((samples * l.bits + 7) / 8);
      }
      l.offset = static_cast<uint32_t>(std::min<uint64_t>(group, kMaxFileBytes));
      // Planes lie one after another inside a group. For width 2400 in bit planes with two levels,
      // a 600 plane takes 2 rows of 300 bytes, and a 300 plane then starts at offset 600 with one
      // row of 152.
      group += uint64_t{l.rows} * l.bitRows * l.rowBytes;
      if (group > kMaxFileBytes) return false;
    }
  }
  // A group of zero bytes comes from a width of 0, so such an image is refused.
  if (group == 0 || group > kMaxFileBytes) return false;
  im.groupBytes = static_cast<uint32_t>(group);
  // The pixel offset takes part in the limit, so the header must have it before this function
  // runs.
  return uint64_t{h.pixelOffset} + uint64_t{im.groups} * im.groupBytes <= kMaxFileBytes;
}

// The strip height is counted in groups, not image rows. Zero, a negative number or a height not
// below the group count asks for the whole image: with 1650 groups, 100 stays 100 and 0 gives
// 1650. The result is at least 1 even for an image without groups.
uint32_t StripGroups(const IppImage& im, int32_t stripRows) {
  if (stripRows <= 0 || static_cast<uint32_t>(stripRows) >= im.groups) return std::max<uint32_t>(im.groups, 1);
  return static_cast<uint32_t>(stripRows);
}

// True when the strip is only a window on the image, with the rest in a file. Otherwise the strip
// is the whole image and no file stays open. Saving, writing and moving all depend on this
// distinction.
bool FileBacked(const IppImage& im) { return im.stripGroups < im.groups; }

// Needs stripGroups and groupBytes set first. The zero fill is also what makes a newly created
// image blank.
bool AllocateStrip(IppImage& im) {
  try {
    im.strip.assign(size_t{im.stripGroups} * im.groupBytes, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Offsets the system writes: header, plane table, extra block, palette, pixels.
void AssignOffsets(IppHeader& h) {
  // The blocks follow each other without padding, and an absent extra block or palette gets offset
  // 0 and takes no room. The sizes and counts must be in the header before this call, and
  // ComputeLayout needs the resulting pixelOffset.
  h.planeTableOffset = kIppHeaderSize;
  uint32_t at = kIppHeaderSize + h.planeCount * kIppPlaneDescSize;
  h.extraOffset = h.extraSize ? at : 0;
  at += h.extraSize;
  h.paletteOffset = h.paletteCount ? at : 0;
  at += h.paletteCount * 4;
  h.pixelOffset = at;
}

// Writes everything but the pixels, at the offsets the header holds, so those must have been
// assigned already. It stops at the first failed write.
bool WriteMetadata(const IppImage& im, HFILE file) {
  uint8_t head[kIppHeaderSize];
  EncodeHeader(im.header, im.bigEndian, head);
  const std::vector<uint8_t> planes = EncodePlanes(im.planes, im.bigEndian);
  const std::vector<uint8_t> palette = EncodePalette(im.palette, im.bigEndian);
  return WriteAt(file, 0, head, sizeof head) && WriteAt(file, im.header.planeTableOffset, planes.data(), planes.size()) &&
         (im.extra.empty() || WriteAt(file, im.header.extraOffset, im.extra.data(), im.extra.size())) &&
         (palette.empty() || WriteAt(file, im.header.paletteOffset, palette.data(), palette.size()));
}

// Widened to 64 bits before multiplying, so that SeekTo sees the true offset and can refuse it.
uint64_t GroupOffset(const IppImage& im, uint32_t group) {
  return uint64_t{im.header.pixelOffset} + uint64_t{group} * im.groupBytes;
}

// The last strip may be short: with 1650 groups and strips of 100, a strip starting at 1600 has
// 50. `first` must not exceed the group count, or the unsigned subtraction wraps.
size_t GroupsAt(const IppImage& im, uint32_t first) { return std::min(im.stripGroups, im.groups - first); }

// Callers change pixels through the pointer IppRow returns and report nothing, so a change is
// found by comparing the strip with `clean`, the copy of what the file holds.
bool WriteBackStrip(IppImage& im) {
  // An opened file has no clean copy, and so nothing is written back to it.
  if (im.clean.empty() || im.strip == im.clean) return true;
  // Only groups that exist are written; the tail of a short last strip would otherwise lengthen
  // the file.
  const size_t bytes = GroupsAt(im, im.firstGroup) * im.groupBytes;
  if (!WriteAt(im.file, GroupOffset(im, im.firstGroup), im.strip.data(), bytes)) return false;
  // The copy is updated only after the write succeeded, so a failed strip still counts as changed.
  std::copy(im.strip.begin(), im.strip.end(), im.clean.begin());
  return true;
}

bool LoadStrip(IppImage& im, uint32_t first) {
  const size_t bytes = GroupsAt(im, first) * im.groupBytes;
  // Clearing first leaves zeros behind the groups of a short last strip instead of rows from the
  // previous position.
  std::fill(im.strip.begin(), im.strip.end(), 0);
  if (!ReadAt(im.file, GroupOffset(im, first), im.strip.data(), bytes)) return false;
  im.firstGroup = first;
  // From here on, a difference from the clean copy means a caller's change.
  if (!im.clean.empty()) std::copy(im.strip.begin(), im.strip.end(), im.clean.begin());
  return true;
}

// Writing back has to come first, since loading overwrites the same buffer. If the write fails,
// the strip stays where it is with its changes.
bool MoveStrip(IppImage& im, uint32_t group) {
  if (!im.open) return false;
  return WriteBackStrip(im) && LoadStrip(im, group);
}

// Lets the early returns of IppCreate and IppOpen clean up through IppFree, which closes the file
// and deletes a temporary one as well as freeing the memory.
struct ImageDeleter {
  void operator()(IppImage* im) const { IppFree(im); }
};
using ImagePtr = std::unique_ptr<IppImage, ImageDeleter>;

// Declared ahead because IppSave and IppWrite call it before its definition.
bool WriteWhole(const IppImage& image, HFILE file);

}  // namespace

extern "C" {

// Builds a blank image, in memory or, when `stripRows` is below the group count, over a temporary
// file. The caller owns the result and ends it with IppFree; null means refused arguments, no
// memory or a file error.
IppImage* IppCreate(uint32_t width, uint32_t height, uint32_t organisation, uint32_t type, uint32_t planeCount,
                    const IppPlaneDesc* planes, uint32_t extraSize, const void* extraBytes, int32_t stripRows,
                    uint32_t paletteCount, const uint32_t* palette) {
  const uint32_t count = PlaneCountOf(type, planeCount);
  if (count == 0 || count > kIppMaxPlanes) return nullptr;
  // These two limits allow about 1 GiB each for the extra block and the palette, so the 32-bit
  // sums in AssignOffsets cannot wrap.
  if ((extraSize && !extraBytes) || extraSize > kMaxFileBytes / 2) return nullptr;
  if ((paletteCount && !palette) || paletteCount > kMaxFileBytes / 8) return nullptr;

  ImagePtr im;
  try {
    im.reset(new IppImage);
    im->planes.resize(count);
    // Without a plane table every plane gets 2 levels at 300 by 300 and the id that belongs to its
    // type.
    for (uint32_t p = 0; p < count; ++p)
      im->planes[p] = planes ? planes[p] : IppPlaneDesc{2, 300, 300, DefaultId(type, p), kIppFifthValue};
    if (extraSize) {
      const auto* e = static_cast<const uint8_t*>(extraBytes);
      im->extra.assign(e, e + extraSize);
    }
    im->palette.assign(palette, palette + paletteCount);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  IppHeader& h = im->header;
  h.magic = kIppMagic;
  h.width = width;
  h.height = height;
  h.type = type;
  h.planeCount = count;
  h.organisation = organisation;
  h.extraSize = extraSize;
  h.paletteCount = paletteCount;
  // The order matters: the layout check needs the pixel offset, the strip height needs the group
  // count, and the allocation needs both group size and strip height.
  AssignOffsets(h);
  if (!ComputeLayout(*im)) return nullptr;
  im->stripGroups = StripGroups(*im, stripRows);
  if (!AllocateStrip(*im)) return nullptr;
  // An image held whole has neither a file nor a clean copy.
  if (!FileBacked(*im)) return im.release();

  try {
    // Zeros match the blank strip, so an untouched strip is not written back.
    im->clean.assign(im->strip.size(), 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  im->file = CreateBackingFile(im->fileName, sizeof im->fileName);
  if (im->file == HFILE_ERROR) return nullptr;
  // Both flags are set before the next step that can fail, so that IppFree then closes and deletes
  // the file.
  im->temporary = true;
  im->open = true;
  if (!WriteMetadata(*im, im->file)) return nullptr;
  // The file gets its full length in blank strips now, because LoadStrip fails on a region the
  // file does not hold.
  for (uint32_t g = 0; g < im->groups; g += im->stripGroups) {
    if (!WriteAt(im->file, GroupOffset(*im, g), im->strip.data(), GroupsAt(*im, g) * im->groupBytes)) return nullptr;
  }
  im->firstGroup = 0;
  return im.release();
}

// Reads an existing file, keeping it open only if the image is larger than the strip. Changes made
// to the rows of such a file-backed image are lost when the strip moves, since the file is opened
// for reading.
IppImage* IppOpen(const char* fileName, int32_t stripRows) {
  if (!fileName) return nullptr;
  ImagePtr im;
  try {
    im.reset(new IppImage);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  im->file = OpenExisting(fileName, OF_READ);
  if (im->file == HFILE_ERROR) return nullptr;
  // Set at once, so that each early return below also closes the file.
  im->open = true;
  // IppSave needs the name later, to recognise the target as this same file and to reopen it after
  // copying.
  std::snprintf(im->fileName, sizeof im->fileName, "%s", fileName);

  // The position at the end is the file size; a negative result is an error.
  const LONG end = _llseek(im->file, 0, 2);
  if (end < 0) return nullptr;
  const uint64_t fileSize = static_cast<uint64_t>(end);

  uint8_t head[kIppHeaderSize];
  if (!ReadAt(im->file, 0, head, sizeof head)) return nullptr;
  if (head[0] == 0xCD && head[1] == 0xAB) {
    im->bigEndian = false;
  } else if (head[0] == 0xAB && head[1] == 0xCD) {
    im->bigEndian = true;
  } else {
    return nullptr;
  }
  IppHeader& h = im->header;
  h = DecodeHeader(head, im->bigEndian);

  // Every region must lie inside the file before anything is sized from it.
  auto inside = [&](uint64_t offset, uint64_t bytes) { return offset <= fileSize && bytes <= fileSize - offset; };
  // The count is limited first because the size of the plane table is computed from it.
  if (h.planeCount == 0 || h.planeCount > kIppMaxPlanes) return nullptr;
  if (!inside(h.planeTableOffset, uint64_t{h.planeCount} * kIppPlaneDescSize)) return nullptr;
  if (h.extraSize && !inside(h.extraOffset, h.extraSize)) return nullptr;
  if (h.paletteCount && !inside(h.paletteOffset, uint64_t{h.paletteCount} * 4)) return nullptr;

  try {
    // Decoded word by word, since the file's byte order may differ from the machine's.
    std::vector<uint8_t> table(size_t{h.planeCount} * kIppPlaneDescSize);
    if (!ReadAt(im->file, h.planeTableOffset, table.data(), table.size())) return nullptr;
    im->planes.resize(h.planeCount);
    for (uint32_t p = 0; p < h.planeCount; ++p) {
      const uint8_t* d = &table[p * kIppPlaneDescSize];
      im->planes[p] = {Get32(d, im->bigEndian), Get32(d + 4, im->bigEndian), Get32(d + 8, im->bigEndian),
                       Get32(d + 12, im->bigEndian), Get32(d + 16, im->bigEndian)};
    }
    if (!ComputeLayout(*im)) return nullptr;
    // A row grouping taller than the image leaves it no whole group: its
    // rows cannot be read, and its one group is bytes the file never holds
    // (a 367-byte file asked for 836 MB).
    if (im->groups == 0 && h.height != 0) return nullptr;
    // The pixel area can be checked only now, as its size comes from the layout.
    if (!inside(h.pixelOffset, uint64_t{im->groups} * im->groupBytes)) return nullptr;

    im->extra.resize(h.extraSize);
    if (h.extraSize && !ReadAt(im->file, h.extraOffset, im->extra.data(), im->extra.size())) return nullptr;
    std::vector<uint8_t> palette(size_t{h.paletteCount} * 4);
    if (h.paletteCount && !ReadAt(im->file, h.paletteOffset, palette.data(), palette.size())) return nullptr;
    im->palette.resize(h.paletteCount);
    for (uint32_t i = 0; i < h.paletteCount; ++i) im->palette[i] = Get32(&palette[4 * i], im->bigEndian);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }

  // Never more groups than the file holds, so memory stays within the file.
  im->stripGroups = std::min(StripGroups(*im, stripRows), im->groups);
  if (!AllocateStrip(*im) || !LoadStrip(*im, 0)) return nullptr;
  // The whole image is in the strip, so the file is released and IppFree will have nothing to
  // close.
  if (!FileBacked(*im)) {
    _lclose(im->file);
    im->file = HFILE_ERROR;
    im->open = false;
  }
  return im.release();
}

// A file-backed image is saved by copying its file, an image in memory by writing it out anew.
BOOL IppSave(IppImage* im, const char* fileName) {
  if (!im || !fileName) return FALSE;
  if (FileBacked(*im)) {
    if (!im->open) return FALSE;
    // Saving an opened file onto itself would truncate it before the copy.
    if (!im->temporary && lstrcmpiA(im->fileName, fileName) == 0) return TRUE;
    if (im->temporary) {
      // The file may lag behind memory, so the palette and the current strip go into it before it
      // is copied.
      const std::vector<uint8_t> palette = EncodePalette(im->palette, im->bigEndian);
      if (!palette.empty()) WriteAt(im->file, im->header.paletteOffset, palette.data(), palette.size());
      WriteBackStrip(*im);
    }
    // IppCopyFile opens the file by name, which the exclusive handle of a temporary file would
    // prevent.
    _lclose(im->file);
    im->open = false;
    im->file = HFILE_ERROR;
    const bool copied = IppCopyFile(im->fileName, fileName, FALSE);
    // Reopened so that the strip can go on moving; only a temporary file needs write access. The
    // strip in memory remains valid because the copy does not alter its source.
    im->file = OpenExisting(im->fileName, im->temporary ? OF_READWRITE : OF_READ);
    im->open = im->file != HFILE_ERROR;
    // A good copy still gives FALSE if the image could not get its own file back.
    return copied && im->open;
  }

  OFSTRUCT info{};
  const HFILE file = OpenFile(fileName, &info, OF_CREATE | OF_WRITE);
  if (file == HFILE_ERROR) return FALSE;
  const bool ok = WriteWhole(*im, file);
  _lclose(file);
  return ok ? TRUE : FALSE;
}

// Sends the image to a handle the caller opened and still has to close.
BOOL IppWrite(IppImage* im, HFILE file) {
  if (!im || file == HFILE_ERROR) return FALSE;
  if (!FileBacked(*im)) return WriteWhole(*im, file) ? TRUE : FALSE;
  if (!im->open) return FALSE;
  if (im->temporary) {
    const std::vector<uint8_t> palette = EncodePalette(im->palette, im->bigEndian);
    if (!palette.empty()) WriteAt(im->file, im->header.paletteOffset, palette.data(), palette.size());
    WriteBackStrip(*im);
  }
  // The writes above have moved the file pointer, and the copy must start at the header.
  if (!SeekTo(im->file, 0)) return FALSE;
  std::vector<char> piece;
  try {
    piece.resize(kCopyPiece);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  for (;;) {
    const UINT n = _lread(im->file, piece.data(), kCopyPiece);
    if (n == kReadFailed) return FALSE;
    if (n == 0) return TRUE;
    if (_lwrite(file, piece.data(), n) != n) return FALSE;
  }
}

}  // extern "C"

namespace {

// For images held whole. Offsets are assigned anew in a copy of the header, because an opened file
// may have had its blocks in another order or with gaps; the caller's image keeps its own.
bool WriteWhole(const IppImage& image, HFILE file) {
  const IppImage* im = &image;
  IppHeader h = im->header;
  AssignOffsets(h);
  IppImage out;  // only the fields WriteMetadata reads
  out.header = h;
  out.bigEndian = im->bigEndian;
  bool ok;
  try {
    // Copying these vectors can run out of memory, which is reported as a failed write.
    out.planes = im->planes;
    out.extra = im->extra;
    out.palette = im->palette;
    ok = WriteMetadata(out, file) &&
         WriteAt(file, h.pixelOffset, im->strip.data(), size_t{im->groups} * im->groupBytes);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  return ok;
}

}  // namespace

extern "C" {

// The pointer leads into the strip, so on a file-backed image it may show other rows after the
// next IppRow call that moves the strip, and it ends with IppFree. Null means a bad plane, row or
// bit row, or a failed move.
uint8_t* IppRow(IppImage* im, uint32_t row, uint32_t plane, uint32_t bitRow) {
  if (!im || plane >= im->layout.size()) return nullptr;
  const IppPlaneLayout& l = im->layout[plane];
  if (bitRow >= l.bitRows) return nullptr;
  const uint32_t group = row / im->ratio;
  if (group >= im->groups) return nullptr;
  // The first test guards the subtraction in the second, which would wrap for a group before the
  // strip.
  if (group < im->firstGroup || group - im->firstGroup >= im->stripGroups) {
    // The strip is moved to start at the wanted group. Walking down with strips of 100 loads once
    // per 100 groups, while walking up from the start of a strip loads at every group.
    if (!MoveStrip(*im, group)) return nullptr;
  }
  // Maps the image row within its group to a row of this plane. With ratio 2, image row 7 is the
  // second of group 3: a plane with 2 rows gives row 1, and a plane with 1 row gives row 0, which
  // both image rows share.
  const uint32_t sampleRow = static_cast<uint32_t>(uint64_t{l.rows} * (row % im->ratio) / im->ratio);
  // Four steps add up: the group within the strip, the plane within the group, the sample row, and
  // the bit row within it.
  const size_t at = size_t{group - im->firstGroup} * im->groupBytes + l.offset +
                    (size_t{sampleRow} * l.bitRows + bitRow) * l.rowBytes;
  return im->strip.data() + at;
}

// Accepts null. The file is closed before it is deleted, because the open handle shares it with
// nobody.
void IppFree(IppImage* im) {
  if (!im) return;
  if (im->open) _lclose(im->file);
  if (im->temporary) IppDeleteFile(im->fileName);
  delete im;
}

// These getters answer 0 for a null image, so a caller cannot tell that from a real 0.
uint32_t IppWidth(const IppImage* im) { return im ? im->header.width : 0; }
uint32_t IppRowGroups(const IppImage* im) { return im ? im->groups : 0; }
uint32_t IppType(const IppImage* im) { return im ? im->header.type : 0; }
uint32_t IppOrganisationOf(const IppImage* im) { return im ? im->header.organisation : 0; }
uint32_t IppPlaneCount(const IppImage* im) { return im ? static_cast<uint32_t>(im->planes.size()) : 0; }
uint32_t IppMaxX(const IppImage* im) { return im ? im->maxX : 0; }
uint32_t IppMaxY(const IppImage* im) { return im ? im->maxY : 0; }
uint32_t IppYRatio(const IppImage* im) { return im ? im->ratio : 0; }

// Makes one getter per plane field, each with the same null and range check. The casts to void
// quiet the compiler, since an expression uses only one of the two references.
#define IPP_PLANE_FIELD(Name, expr)                                  \
  uint32_t Name(const IppImage* im, uint32_t plane) {                \
    if (!im || plane >= im->planes.size()) return 0;                 \
    const IppPlaneDesc& d = im->planes[plane];                       \
    const IppPlaneLayout& l = im->layout[plane];                     \
    (void)d;                                                         \
    (void)l;                                                         \
    return expr;                                                     \
  }
IPP_PLANE_FIELD(IppPlaneLevels, d.levels)
IPP_PLANE_FIELD(IppPlaneXRes, d.xRes)
IPP_PLANE_FIELD(IppPlaneYRes, d.yRes)
IPP_PLANE_FIELD(IppPlaneId, d.id)
IPP_PLANE_FIELD(IppPlaneFifth, d.fifth)
IPP_PLANE_FIELD(IppPlaneRows, l.rows)
IPP_PLANE_FIELD(IppPlaneBitRows, l.bitRows)
IPP_PLANE_FIELD(IppPlaneRowBytes, l.rowBytes)
IPP_PLANE_FIELD(IppPlaneMask, l.mask)
#undef IPP_PLANE_FIELD

uint32_t IppPaletteCount(const IppImage* im) { return im ? static_cast<uint32_t>(im->palette.size()) : 0; }
// An empty palette gives null rather than whatever `data()` returns for an empty vector. The array
// belongs to the image.
const uint32_t* IppPalette(const IppImage* im) { return im && !im->palette.empty() ? im->palette.data() : nullptr; }

// Finds the first unused name of the form ~IPP0000 with the given extension. Nothing is created,
// so the caller has to open it in a way that fails if the name has been taken meanwhile.
BOOL IppTempName(const char* dir, const char* ext, char* name, size_t size) {
  if (!name || size == 0 || !ext) return FALSE;
  char folder[MAX_PATH] = "";
  // A null or empty folder leaves the prefix empty, which makes the name relative to the current
  // directory.
  if (dir && *dir) {
    const size_t n = std::strlen(dir);
    const bool slash = dir[n - 1] == '\\' || dir[n - 1] == '/';
    // snprintf returns the length it wanted, so a value of the buffer size or more means the path
    // was cut.
    if (std::snprintf(folder, sizeof folder, "%s%s", dir, slash ? "" : "\\") >= static_cast<int>(sizeof folder))
      return FALSE;
  }
  // The limit matches the four digits of the name, 0000 to 9999.
  for (int i = 0; i < 10000; ++i) {
    const int n = std::snprintf(name, size, "%s~IPP%04d.%s", folder, i, ext);
    if (n < 0 || static_cast<size_t>(n) >= size) return FALSE;
    if (GetFileAttributesA(name) == INVALID_FILE_ATTRIBUTES) return TRUE;
  }
  return FALSE;
}

BOOL IppCopyFile(const char* source, const char* target, BOOL mustNotExist) {
  if (!source || !target) return FALSE;
  if (mustNotExist && GetFileAttributesA(target) != INVALID_FILE_ATTRIBUTES) return FALSE;
  // The source is opened first, so a missing source leaves an existing target untouched.
  const HFILE in = OpenExisting(source, OF_READ);
  if (in == HFILE_ERROR) return FALSE;
  OFSTRUCT info{};
  const HFILE out = OpenFile(target, &info, OF_CREATE | OF_WRITE);
  if (out == HFILE_ERROR) {
    _lclose(in);
    return FALSE;
  }
  // The target is written in pieces and both files are closed on every path out of the loop, also
  // after a failed read or write.
  std::vector<char> piece(kCopyPiece);
  bool ok = true;
  for (;;) {
    const UINT n = _lread(in, piece.data(), kCopyPiece);
    if (n == kReadFailed) {
      ok = false;
      break;
    }
    if (n == 0) break;
    if (_lwrite(out, piece.data(), n) != n) {
      ok = false;
      break;
    }
  }
  _lclose(in);
  _lclose(out);
  return ok ? TRUE : FALSE;
}

// A null name gives FALSE without a system call.
BOOL IppDeleteFile(const char* name) { return name && DeleteFileA(name) ? TRUE : FALSE; }

}  // extern "C"

CaptureImage::~CaptureImage() { Close(); }

bool CaptureImage::Create(uint32_t width, uint32_t height, uint32_t organisation, uint32_t type, uint32_t planeCount,
                          const IppPlaneDesc* planes, uint32_t extraSize, const void* extraBytes, int32_t stripRows,
                          uint32_t paletteCount, const uint32_t* palette) {
  // The old image goes first, so after a failed Create or Open the object is empty and does not
  // hold the previous image.
  Close();
  image_ = IppCreate(width, height, organisation, type, planeCount, planes, extraSize, extraBytes, stripRows,
                     paletteCount, palette);
  return image_ != nullptr;
}

bool CaptureImage::Open(const char* fileName, int32_t stripRows) {
  Close();
  image_ = IppOpen(fileName, stripRows);
  return image_ != nullptr;
}

// Gives false when there is no image.
bool CaptureImage::Save(const char* fileName) { return image_ && IppSave(image_, fileName); }

// IppFree takes null, and the pointer is cleared afterwards, so calling Close twice, or before the
// destructor, does no harm.
void CaptureImage::Close() {
  IppFree(image_);
  image_ = nullptr;
}

// Capture image files (".ipp"): a header, a plane table, an optional extra
// block, an optional palette and the pixel rows, grouped by the coarsest
// vertical grid. Large images live in a temporary backing file of which only
// a strip of row groups is held in memory.
#pragma once

#include <nt/base.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vpcore_api.h"

constexpr uint16_t kIppMagic = 0xABCD;
constexpr uint32_t kIppHeaderSize = 46;
constexpr uint32_t kIppPlaneDescSize = 20;
constexpr uint32_t kIppFifthValue = 100;
// A sanity bound on the plane table of a file; the system writes at most 8.
constexpr uint32_t kIppMaxPlanes = 32;

enum IppOrganisation : uint32_t {
  kIppBitPlanes = 1,
  kIppPackedPlanes = 2,
  kIppPackedPixels = 3,
};

enum IppImageType : uint32_t {
  kIppBlack = 1,
  kIppRGB = 2,
  kIppCMY = 3,
  kIppKCMY = 4,
  kIppPaletteIndex = 5,
};

struct IppHeader {
  uint16_t magic;  // 0xABCD; as read, so a big-endian source shows 0xCDAB
  uint32_t width;
  uint32_t height;
  uint32_t type;
  uint32_t planeCount;
  uint32_t planeTableOffset;
  uint32_t organisation;
  uint32_t pixelOffset;
  uint32_t extraSize;
  uint32_t extraOffset;
  uint32_t paletteCount;
  uint32_t paletteOffset;
};

struct IppPlaneDesc {
  uint32_t levels;
  uint32_t xRes;
  uint32_t yRes;
  uint32_t id;  // 1 red, 2 green, 3 blue, 4 black, 5 cyan, 6 magenta, 7 yellow, 8 palette index
  uint32_t fifth;
};

struct IppPlaneLayout {
  uint32_t rows;      // sample rows per row group
  uint32_t bitRows;   // rows per sample row: bits for bit planes, else 1
  uint32_t bits;      // bits per sample
  uint32_t rowBytes;  // a multiple of 4
  uint32_t offset;    // of the plane's first row within a row group
  uint32_t mask;      // packed pixels: the plane's bits within a pixel
  uint32_t shift;
};

struct IppImage {
  IppHeader header{};
  bool bigEndian = false;
  std::vector<IppPlaneDesc> planes;
  std::vector<IppPlaneLayout> layout;
  std::vector<uint8_t> extra;
  std::vector<uint32_t> palette;

  uint32_t maxX = 0, maxY = 0, minY = 0, ratio = 1;
  uint32_t groups = 0;     // row groups in the image
  uint32_t groupBytes = 0; // G
  uint32_t bpp = 0;        // packed pixels only

  uint32_t stripGroups = 0;
  uint32_t firstGroup = 0;
  std::vector<uint8_t> strip;
  std::vector<uint8_t> clean;  // file-backed images the library created

  char fileName[260] = {};
  bool temporary = false;
  bool open = false;
  HFILE file = HFILE_ERROR;
};

// Every function answers null or false on failure and leaves nothing behind.
extern "C" {
VPCORE_API IppImage* IppCreate(uint32_t width, uint32_t height, uint32_t organisation, uint32_t type,
                               uint32_t planeCount, const IppPlaneDesc* planes, uint32_t extraSize,
                               const void* extraBytes, int32_t stripRows, uint32_t paletteCount,
                               const uint32_t* palette);
VPCORE_API IppImage* IppOpen(const char* fileName, int32_t stripRows);
VPCORE_API BOOL IppSave(IppImage* image, const char* fileName);
// Writes the whole file image to an open file at its position (a file-backed
// image first brings its backing file up to date).
VPCORE_API BOOL IppWrite(IppImage* image, HFILE file);
// row counts at the highest y resolution; the pointer is valid until the next
// call that may move the strip.
VPCORE_API uint8_t* IppRow(IppImage* image, uint32_t row, uint32_t plane, uint32_t bitRow);
VPCORE_API void IppFree(IppImage* image);

VPCORE_API uint32_t IppWidth(const IppImage* image);
VPCORE_API uint32_t IppRowGroups(const IppImage* image);
VPCORE_API uint32_t IppType(const IppImage* image);
VPCORE_API uint32_t IppOrganisationOf(const IppImage* image);
VPCORE_API uint32_t IppPlaneCount(const IppImage* image);
VPCORE_API uint32_t IppMaxX(const IppImage* image);
VPCORE_API uint32_t IppMaxY(const IppImage* image);
VPCORE_API uint32_t IppYRatio(const IppImage* image);
// Per plane; an index out of range answers 0.
VPCORE_API uint32_t IppPlaneLevels(const IppImage* image, uint32_t plane);
VPCORE_API uint32_t IppPlaneXRes(const IppImage* image, uint32_t plane);
VPCORE_API uint32_t IppPlaneYRes(const IppImage* image, uint32_t plane);
VPCORE_API uint32_t IppPlaneId(const IppImage* image, uint32_t plane);
VPCORE_API uint32_t IppPlaneFifth(const IppImage* image, uint32_t plane);
VPCORE_API uint32_t IppPlaneRows(const IppImage* image, uint32_t plane);
VPCORE_API uint32_t IppPlaneBitRows(const IppImage* image, uint32_t plane);
VPCORE_API uint32_t IppPlaneRowBytes(const IppImage* image, uint32_t plane);
VPCORE_API uint32_t IppPlaneMask(const IppImage* image, uint32_t plane);
VPCORE_API uint32_t IppPaletteCount(const IppImage* image);
VPCORE_API const uint32_t* IppPalette(const IppImage* image);

// The first "~IPP" + 4 digits + "." + ext in dir (the current directory when
// null or empty) that names no file; false when all 10000 are taken.
VPCORE_API BOOL IppTempName(const char* dir, const char* ext, char* name, size_t size);
// Copies in pieces of 32767 bytes; mustNotExist refuses an existing target.
VPCORE_API BOOL IppCopyFile(const char* source, const char* target, BOOL mustNotExist);
VPCORE_API BOOL IppDeleteFile(const char* name);
}

// The capture writers' holder of one image.
class VPCORE_API CaptureImage {
 public:
  CaptureImage() = default;
  ~CaptureImage();
  CaptureImage(const CaptureImage&) = delete;
  CaptureImage& operator=(const CaptureImage&) = delete;

  bool Create(uint32_t width, uint32_t height, uint32_t organisation, uint32_t type, uint32_t planeCount,
              const IppPlaneDesc* planes, uint32_t extraSize, const void* extraBytes, int32_t stripRows,
              uint32_t paletteCount, const uint32_t* palette);
  bool Open(const char* fileName, int32_t stripRows);
  bool Save(const char* fileName);
  void Close();

  IppImage* image() const { return image_; }
  uint8_t* Row(uint32_t row, uint32_t plane, uint32_t bitRow) { return image_ ? IppRow(image_, row, plane, bitRow) : nullptr; }

 private:
  IppImage* image_ = nullptr;
};

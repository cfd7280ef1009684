// Print modes: the table keys built from DEVMODE values, the 126-byte mode
// record and the questions asked of it.
#pragma once

#include <cstdint>

#include "vpcore_api.h"

enum TQZMediaType : int32_t { TQZMediaUnset = 10 };
enum TQZQualityType : int32_t { TQZQualityUnset = 3 };
enum TQZPensComboType : int32_t { TQZPensUnset = 4 };
enum TQZPensInUse : int32_t { TQZPensBlack = 0, TQZPensThree = 1, TQZPensFour = 2, TQZPensSix = 3 };
enum TQZSourceRasterInputFormat : int32_t { TQZRaster24 = 0, TQZRasterPalette = 2, TQZRasterOther = 4 };

class VPCORE_API GetPrintModeParams {
 public:
  enum PageColorMetric : int32_t { Unset = 0, Grey = 1, NoColour = 2, ColourFew = 3, ColourSome = 4, ColourMany = 5 };

  GetPrintModeParams() = default;
  GetPrintModeParams(const GetPrintModeParams&) = default;
  GetPrintModeParams& operator=(const GetPrintModeParams&) = default;

  void setMediaType(TQZMediaType v) { mediaType = v; }
  void setOutputQuality(TQZQualityType v) { outputQuality = v; }
  void setPageColorMetric(PageColorMetric v) { pageColorMetric = v; }
  void setAvailablePens(TQZPensComboType v) { availablePens = v; }
  void setGreyScale(int v) { greyScale = v; }
  bool isValid() const;

  TQZMediaType mediaType = TQZMediaUnset;
  PageColorMetric pageColorMetric = Unset;
  TQZPensComboType availablePens = TQZPensUnset;
  TQZQualityType outputQuality = TQZQualityUnset;
  int32_t greyScale = 0;
};

// The key of the GDI resolution query.
struct GDIRESPARAMS {
  TQZMediaType mediaType;
  TQZQualityType outputQuality;
};

// One cell of the print-mode table, as stored, completed by the query. The
// bytes travel unchanged to the page data and the encapsulator; fields are
// read and written little-endian at their offsets.
class VPCORE_API PrintMode {
 public:
  static constexpr uint32_t kSize = 126;
  static constexpr uint32_t kPlanes = 6;

  PrintMode() = default;
  PrintMode(const PrintMode&) = default;
  PrintMode& operator=(const PrintMode&) = default;

  uint8_t* data() { return bytes_; }
  const uint8_t* data() const { return bytes_; }
  uint16_t U16(uint32_t offset) const;
  uint32_t U32(uint32_t offset) const;
  void Set16(uint32_t offset, uint16_t v);
  void Set32(uint32_t offset, uint32_t v);

  // Plane count as used: never more than the six entries the record holds.
  uint32_t planeCount() const;
  uint32_t planeDye(uint32_t i) const;
  uint16_t planeXRes(uint32_t i) const;
  uint16_t planeYRes(uint32_t i) const;
  uint16_t planeDepth(uint32_t i) const;

  uint16_t getDyeInfoKBitDepth() const;
  uint16_t getDyeInfoCMYBitDepth() const;
  uint16_t getDyeInfoCMYXRes() const;
  uint16_t getDyeInfoCMYYRes() const;
  TQZPensInUse getPensInUse() const;

 private:
  int32_t FirstColourPlane() const;

  uint8_t bytes_[kSize] = {};
};

class VPCORE_API PrintModeTypeMapper {
 public:
  PrintModeTypeMapper() = default;
  PrintModeTypeMapper(const PrintModeTypeMapper&) = default;
  PrintModeTypeMapper& operator=(const PrintModeTypeMapper&) = default;
  static TQZMediaType mediaType(int driverMedia);
  static TQZQualityType qualityType(int driverQuality);
  static TQZPensComboType pensType(int penCode);
  static GetPrintModeParams::PageColorMetric pageType(int grey, int colour, int type);
  static TQZSourceRasterInputFormat inputRasterType(int code);
  static uint16_t levelsPerPixel(int bitDepthCode);
};

// Table keys of the print-mode and GDI resolution tables.
VPCORE_API uint32_t MediaClassOf(TQZMediaType media);
VPCORE_API uint32_t ColourClassOf(GetPrintModeParams::PageColorMetric metric);
VPCORE_API uint32_t PensClassOf(TQZPensComboType pens, GetPrintModeParams::PageColorMetric metric);
// The media class of a driver media code (quality override rows).
VPCORE_API uint32_t DriverMediaClassOf(uint16_t driverMedia);

VPCORE_CAPI int ConvertQualityTypeToQZBVType(int driverQuality);
VPCORE_CAPI int ConvertMediaTypeToQZBVType(int driverMedia);

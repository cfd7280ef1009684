// Fixed facts of the capability file format shared by the reader, the
// queries and the compiler: record sizes, guard words and field offsets.
#pragma once

#include <cstdint>

namespace capfmt {

// The guard pair every database of the family carries in its main record.
constexpr uint32_t kGuardHead = 0x31474442;  // "BDG1"
constexpr uint32_t kGuardTail = 0x32474442;  // "BDG2"

constexpr uint32_t kMainSize = 1578;
constexpr uint32_t kEscapeSize = 3168;
constexpr uint32_t kEscapeCount = 79;
constexpr uint32_t kEscapeEntrySize = 40;
constexpr uint32_t kEscapeDataMax = 38;
constexpr uint32_t kMediaBytesMax = 130;
constexpr uint32_t kPrintModeSize = 126;
constexpr uint32_t kPaperSlots = 19;
constexpr uint32_t kPaperFormatSize = 24;
constexpr uint32_t kEventCount = 55;
constexpr uint32_t kEventSize = 16;
constexpr uint32_t kMaxPlanes = 6;

// Main record offsets.
enum MainOffset : uint32_t {
  kGuard1 = 0,
  kVersion = 4,
  kModelName = 8,        // 64 narrow characters
  kHelpFile = 72,        // 20 narrow characters
  kDuplex = 92,
  kBasicWord94 = 94,
  kPenCheck = 96,
  kBasicWord100 = 100,
  kBasicWord104 = 104,
  kPens1 = 108,          // 8 narrow characters
  kPens2 = 116,          // 8 narrow characters
  kDefaults = 124,
  kEncapsulatorType = 128,
  kOption0 = 132,
  kOption1 = 136,
  kObjectTable = 140,
  kPrinterIndex = 144,
  kOption2 = 148,        // options 2..5
  kDataPath = 164,       // two words
  kQualityOverride = 172,  // 5 x 3 signed 16-bit
  kPapers0 = 202,
  kPapers1 = 206,
  kSources = 210,
  kDefaultPaper0 = 214,
  kDefaultPaper1 = 218,
  kDefaultSource = 222,
  kPaperTable = 226,
  kCustomRange = 682,
  kEventTable = 690,
  kGrid = 1570,
  kGuard2 = 1574,
};

constexpr uint32_t kModelNameSize = 64;
constexpr uint32_t kHelpFileSize = 20;
constexpr uint32_t kPenListSize = 8;

// Print-mode cell offsets.
enum ModeOffset : uint32_t {
  kModeGdiRes = 4,
  kModeBlackBand = 8,
  kModeRes2 = 10,
  kModeSourceRaster = 14,
  kModeBandCount = 16,
  kModeRendering = 18,
  kModeBlackTreatment = 22,
  kModeColourSelect = 26,
  kModeMediaCommand = 30,
  kModeDoubling = 32,
  kModeThinning = 36,
  kModePlaneCount = 38,
  kModePlanes = 40,      // 6 x {u32 dye, u16 x, u16 y, u16 depth}
  kModeFlags = 102,
  kModeReqQuality = 110,
  kModeReqPens = 111,
  kModeReqMetric = 112,
  kModeReqGrey = 113,
  kModeReqMedia = 114,
  kModeKeyMedia = 118,
  kModeKeyPens = 119,
  kModeKeyQuality = 120,
  kModeKeyColour = 121,
  kModePageWord = 124,
};
constexpr uint32_t kPlaneEntrySize = 10;

// Paper code, paper bit and table slot, in the order of the bit field.
struct PaperSlot {
  uint16_t code;
  uint8_t bit;
  uint8_t slot;
};
constexpr PaperSlot kPaperSlotTable[kPaperSlots] = {
    {1, 31, 0},    {5, 30, 2},    {7, 29, 4},    {9, 28, 1},    {11, 27, 6},
    {13, 26, 7},   {275, 25, 3},  {263, 24, 14}, {276, 23, 5},  {277, 22, 8},
    {266, 21, 9},  {267, 20, 10}, {268, 19, 11}, {269, 18, 12}, {270, 17, 15},
    {271, 16, 16}, {272, 15, 17}, {273, 14, 18}, {274, 0, 13},
};
// Windows codes that share a bit with a driver code above.
struct PaperAlias {
  uint16_t code;
  uint16_t same;
};
constexpr PaperAlias kPaperAliases[] = {{20, 275}, {27, 276}, {31, 277}};

// Paper-source bits and their Windows bin codes.
struct SourceBit {
  uint16_t code;
  uint8_t bit;
};
constexpr SourceBit kSourceBits[] = {{1, 31}, {2, 30}, {4, 29}, {5, 28}};

}  // namespace capfmt

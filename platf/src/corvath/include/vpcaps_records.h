// Records the capability queries return (in memory, native layout).
#pragma once

#include <cstdint>

struct Version {
  uint32_t version;
};

// Word 0 and 1: paper bit field; words 2..6 zero; word 7: paper sources.
struct PapersSupported {
  uint32_t words[8];
};

struct EncapsulatorData {
  uint32_t words[10];
};

struct BASICINFO {
  uint16_t duplex;
  uint16_t word94;
  uint32_t penCheck;
  uint32_t word100;
  uint32_t word104;
  char pens1[8];
  char pens2[8];
};

struct DEFAULTS {
  uint32_t defaults;
};

struct DataCommPathData {
  uint32_t flags[2];
};

struct GPDPARAMS {
  uint32_t type;
  uint32_t offset;
  uint32_t size;
  uint32_t present;
};

// The escape table record, copied whole.
struct EscStruct {
  uint8_t bytes[3168];
};

struct SupportedMedia {
  uint8_t bytes[130];
};

using EVENT_TYPE = uint32_t;

struct EventInfo {
  EVENT_TYPE type;
  int32_t priority;
  uint32_t persistence;
  uint32_t detail;
};

struct Res_2d {
  uint16_t x;
  uint16_t y;
};

// Twelve words: width, height, minimum left/right/top/bottom margins,
// left/right/top/bottom margins, rotation portrait, rotation landscape.
struct PAPERFORMAT {
  uint16_t words[12];
};

struct PAPERRANGE {
  uint16_t minWidth, maxWidth, minHeight, maxHeight;
};

// Input of query 3.
struct PaperRequest {
  uint32_t bits0;
  uint32_t bits1;
  uint16_t xRes;
  uint16_t yRes;
  uint16_t orientation;
  uint16_t customWidth;
  uint16_t customHeight;
};

// Input of query 13.
struct OverridePQParams {
  uint32_t driverMedia;
  uint16_t* quality;
};

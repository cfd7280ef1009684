// A job's records on a page in its recording pass, with a band engine that
// records what reaches its entry points instead of drawing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ddi_context.h"
#include "ddi_device16.h"

class CSMemCollection;
class DDIPage;

namespace ddi_test {

// One call that reached the engine.
struct EngineCall {
  std::string entry;  // "Output", "StretchDIBits", "Realize", "Release"
  void* handle = nullptr;
  int style = 0;
  std::vector<QZPOINT> points;
  bool hasPen = false, hasBrush = false;
  uint32_t penColour = 0, brushColour = 0, brushBackground = 0;
  uint16_t brushStyle = 0;
  DRAWMODE mode{};
  bool hasClip = false;
  QZRECT clip{};
  int16_t dest[4] = {};
  int16_t source[4] = {};
  std::vector<uint32_t> colours;  // the image header's table as the engine got it
  const void* header = nullptr;
  uint32_t rop = 0;
  std::vector<uint8_t> pattern;  // a pattern brush's bits as the engine got them
};

struct FakeEngine {
  std::vector<EngineCall> calls;
  int16_t outputAnswer = 1;
  int16_t imageAnswer = 1;
  std::vector<EngineCall> Of(const std::string& entry) const;
};

// The engine of the running test.
FakeEngine& Engine();

struct DevicePage {
  // Black plane at blackRes, colour plane (kind colourKind, 0: none) at
  // colourRes; the device at 300 dpi.
  explicit DevicePage(int colourKind = 4, uint16_t blackRes = 300, uint16_t colourRes = 300, bool black = true);
  ~DevicePage();
  DevicePage(const DevicePage&) = delete;
  DevicePage& operator=(const DevicePage&) = delete;

  DeviceContext* dc = nullptr;
  JOBBLOCK* jb = nullptr;
  DRIVERDATA* dd = nullptr;
  DDIPage* page = nullptr;
  char blackHandle = 'k';
  char colourHandle = 'c';
};

}  // namespace ddi_test

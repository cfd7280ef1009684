// A job's records for the page, band-engine and band-control tests, a
// recording fake of the band engine bound into the driver data block, and a
// recording fake of the core's page calls.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <bitmapobj.h>
#include <csmemblk.h>
#include <device_context.h>
#include <page_data.h>

#include "ddi_bandengine.h"
#include "ddi_context.h"
#include "ddi_driverwords.h"
#include "ddi_page.h"

namespace ddi_page_test {

// The job: DeviceContext, job block, driver data block and the core's pools.
struct PageJob {
  PageJob();
  ~PageJob();
  PageJob(const PageJob&) = delete;
  PageJob& operator=(const PageJob&) = delete;

  DeviceContext* dc;
  JOBBLOCK* job;
  DRIVERDATA* data;
};

// What the fake engine was asked, and what it answers.
struct FakeEngine {
  std::vector<std::string> calls;
  int16_t rbOpenAnswer = 0;
  int16_t rbCloseAnswer = 0;
  int16_t rlOpenAnswer = 0;
  // RLRenderRPL per band (1-based); missing bands answer 1 (blank).
  std::map<int, int16_t> bandAnswers;
  std::vector<int> renderedBands;
  std::vector<uint16_t> lastRows;
  std::vector<void*> spoolFiles;
  std::vector<uint32_t> spoolOffsets;
  std::vector<uintptr_t> renderers;
  std::vector<void*> compacted;
  std::function<void(void* handle)> onCompact;
  bool markFirstByte = false;  // RLRenderRPL blackens the first byte of row 0
};

// Binds the fake into the job's driver data block; one at a time.
void BindFakeEngine(PageJob& job, FakeEngine* engine);

// One call of the core, as text, with its arguments.
struct RecordingCore : ddi::PageCore {
  std::vector<std::string> calls;
  LONG bitmapsAnswer = 0;
  int failBitmapsAt = 0;  // the n-th ReceiveBitmaps (1-based) answers bitmapsAnswer
  int bitmapsSeen = 0;
  // The print mode and paper formats the capabilities answer.
  std::vector<uint8_t> printMode = std::vector<uint8_t>(126, 0);
  std::function<void(const uint16_t* res, uint16_t* words)> paperFormat;
  std::vector<Page*> registered;
  bool renderOnRegister = false;
  // Per ReceiveBitmaps: the black band's first byte of row 0, and the last
  // byte of its last row.
  std::vector<std::pair<uint8_t, uint8_t>> blackCorners;
  // Per ReceiveBitmaps: bytes of the black band that are not white.
  std::vector<int> blackInk;

  LONG StartPage(VirtualPrinter*, DeviceContext*, PUBLICPAGEDATA*, USHORT pageNumber, int firstRender,
                 USHORT lowY, USHORT devX, USHORT devY) override;
  LONG TopOfPage(VirtualPrinter*, DeviceContext*, PUBLICPAGEDATA*) override;
  LONG SetGraphicsMode(VirtualPrinter*, DeviceContext*, PUBLICPAGEDATA*, BITMAP_OBJ* colour, USHORT cx, USHORT cy,
                       BITMAP_OBJ* black, USHORT kx, USHORT ky) override;
  LONG ReceiveBitmaps(VirtualPrinter*, DeviceContext*, PUBLICPAGEDATA*, short cx0, short cLine, BITMAP_OBJ* colour,
                      USHORT cx, USHORT cy, short kx0, short kLine, BITMAP_OBJ* black, USHORT kx, USHORT ky,
                      short* outA, short* outB) override;
  LONG ReceiveBlankBand(VirtualPrinter*, DeviceContext*, long amount) override;
  LONG EndPage(VirtualPrinter*, DeviceContext*, long* savedPage, ULONG* savedInfo) override;
  LONG PageScanComplete(DeviceContext*, const WCHAR*, PUBLICPAGEDATA*) override;
  LONG SetCopyCount(Document*, USHORT copies) override;
  LONG RegisterPage(Document*, DeviceContext* dc, Page* page) override;
  LONG GetCapabilities(DeviceContext*, unsigned query, const void* in, void* out) override;

  void SetMode16(uint32_t at, uint16_t v) {
    printMode[at] = uint8_t(v);
    printMode[at + 1] = uint8_t(v >> 8);
  }
  void SetMode32(uint32_t at, uint32_t v) {
    SetMode16(at, uint16_t(v));
    SetMode16(at + 2, uint16_t(v >> 16));
  }
};

// Installs the core for one test.
struct CoreScope {
  explicit CoreScope(ddi::PageCore* core) { ddi::DdiInstallPageCore(core); }
  ~CoreScope() { ddi::DdiInstallPageCore(nullptr); }
};

// A portrait page of 8 by 11 inches at 300 dpi without margins.
void LetterPage(PUBLICPAGEDATA& d, uint16_t dpi = 300);

// A job on the real band engine whose pages the recording core renders as
// they register: a Letter first page, and a second page current that takes
// its public data. End() destroys the current page and unloads the engine.
struct EngineJob {
  EngineJob();
  void End();

  RecordingCore core;
  CoreScope scope{&core};
  PageJob job;
  std::unique_ptr<DDIPage> first;
};

// A plane set up by hand: descriptor, bands and format.
void SetPlane(DDIPage& page, bool black, uint16_t xRes, uint16_t yRes, int16_t width, int16_t height,
              uint16_t bands, uint16_t bandHeight, uint16_t lastHeight);

}  // namespace ddi_page_test

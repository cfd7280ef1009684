// A page set up for the halftoned path: a print mode from plane entries,
// band bitmaps, a recording encapsulator and an engine spy that logs the
// renderer's calls.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bitmapobj.h"
#include "cap_format.h"
#include "csmemblk.h"
#include "halftone_callbacks.h"
#include "null_encapsulator.h"
#include "page_data.h"
#include "printmode.h"
#include "render_config.h"
#include "render_mode.h"
#include "vp_renderer.h"
#include "vpcaps_records.h"

// One BeginRasterRow call with the plane rows sent after it. A last of -1 with no planes is a
// blank row.
struct SentRow {
  int slots, firstColour, last;
  std::vector<std::vector<uint8_t>> planes;  // the data range of every slot sent
  std::vector<int> dataLengths;
};

class RowRecorder : public NullEncapsulator {
 public:
  explicit RowRecorder(long* err)
      : NullEncapsulator(nullptr, const_cast<WCHAR*>(u"LPT1:"), const_cast<WCHAR*>(u"P"), err) {}
  LONG BeginRasterRow(int slots, int firstColour, int* last, ULONG) override {
    // The row is stored before the failure test, so the failing row counts as well: with failAt 3,
    // rows holds three entries when -7 is returned.
    rows.push_back({slots, firstColour, *last, {}, {}});
    return int(rows.size()) == failAt ? -7 : 0;
  }
  LONG SendPlaneRow(BYTE* data, ULONG byteLength, ULONG dataLength, int) override {
    // Needs an earlier BeginRasterRow, since it adds to the newest row. The bytes are copied, so
    // the record does not depend on the caller's buffer staying unchanged.
    rows.back().planes.emplace_back(data, data + byteLength);
    rows.back().dataLengths.push_back(int(dataLength));
    return 0;
  }
  std::vector<SentRow> rows;
  int failAt = 0;  // the BeginRasterRow (counted from 1) that fails
};

// Logs the renderer's engine calls and passes them to an inner engine (or
// runs `band` for HalfToneBand when there is none).
class SpyEngine : public RendererEngine {
 public:
  // The log is borrowed and has to outlive the spy; a null log turns recording off.
  SpyEngine(std::unique_ptr<RendererEngine> inner, std::vector<std::string>* log)
      : inner_(std::move(inner)), log_(log) {}
  // The inner call is evaluated as an argument of Log, so the name is recorded only after the
  // inner engine has returned.
  LONG StartJob(void* r) override { return Log("StartJob", inner_ ? inner_->StartJob(r) : 0); }
  LONG EndJob(void* r) override { return Log("EndJob", inner_ ? inner_->EndJob(r) : 0); }
  LONG StartPage(void* r) override { return Log("StartPage", inner_ ? inner_->StartPage(r) : 0); }
  LONG EndPage(void* r) override { return Log("EndPage", inner_ ? inner_->EndPage(r) : 0); }
  LONG SetConfiguration(const HalftoneConfig* c, void* r) override {
    planeCount = c->planeCount;
    return Log("SetConfiguration", inner_ ? inner_->SetConfiguration(c, r) : 0);
  }
  LONG HalfToneBand(int rows, void* r) override {
    if (inner_) return Log("HalfToneBand", inner_->HalfToneBand(rows, r));
    // Without an inner engine the spy plays the engine's part: for each row it fetches a raster,
    // lets fill write ink into it, and sends it on. A negative answer ends the band, which is how
    // a failing encapsulator row stops the rest.
    for (int i = 0; i < rows; ++i) {
      QZRaster* q = nullptr;
      if (LONG e = HTCBGetQZRaster(&q, r); e < 0) return e;
      // With no fill set, the raster goes back as it was fetched, which gives blank rows unless a
      // black band is merged in.
      if (fill) fill(q);
      if (LONG e = HTCBSendQZRaster(q, r); e < 0) return Log("HalfToneBand", e);
    }
    return Log("HalfToneBand", 0);
  }
  LONG SkipWhiteSpace(int rows, void* r) override {
    // Adds up over the whole life of the spy, so a test that uses several bands compares
    // differences.
    skipped += rows;
    return Log("SkipWhiteSpace", inner_ ? inner_->SkipWhiteSpace(rows, r) : 0);
  }
  std::function<void(QZRaster*)> fill;
  int planeCount = 0, skipped = 0;

 private:
  LONG Log(const char* call, LONG r) {
    if (log_) log_->push_back(call);
    return r;
  }
  std::unique_ptr<RendererEngine> inner_;
  std::vector<std::string>* log_;
};

using rendertest::ModePlane;

struct HalftonedPage : testing::Test {
  // Source code 64: three 8-bit planes, so any one-bit colour plane is halftoned.
  void Mode(std::initializer_list<ModePlane> planes, uint16_t gdi, uint16_t res2, uint32_t treatment = 0,
            uint16_t gdiY = 0) {
    rendertest::WriteMode(page, planes, 64, treatment);
    PrintMode m = PageMode(page);
    m.Set16(capfmt::kModeGdiRes, gdi);
    // A gdiY of 0 means the same resolution in both directions, so Mode(planes, 600, 300)
    // describes 600 by 600 with colour at 300 by 300.
    m.Set16(capfmt::kModeGdiRes + 2, gdiY ? gdiY : gdi);
    m.Set16(capfmt::kModeRes2, res2);
    m.Set16(capfmt::kModeRes2 + 2, res2);
    // The edited mode is written back in two pieces, because the page keeps its last two bytes in
    // a separate field.
    std::memcpy(page.printMode, m.data(), sizeof(page.printMode));
    std::memcpy(&page.printModeTail, m.data() + sizeof(page.printMode), 2);
    page.colourRes[0] = page.colourRes[1] = res2;
    page.blackRes[0] = gdi;
    page.blackRes[1] = gdiY ? gdiY : gdi;
    page.gdiRes[0] = page.gdiRes[1] = gdi;
    page.quality = 1;
  }
  std::unique_ptr<BITMAP_OBJ> Band(USHORT w, USHORT h, USHORT planes, USHORT bits, uint8_t fill) {
    LONG result = 1;
    // The result starts at 1, so the check for 0 proves that the constructor set it. The fill byte
    // covers the whole bitmap; 0xFF is white and 0x00 is ink.
    auto b = std::make_unique<BITMAP_OBJ>(nullptr, w, h, planes, bits, 0, &result, fill, 1);
    EXPECT_EQ(result, 0);
    return b;
  }
  void Use(std::unique_ptr<RendererEngine> inner) {
    auto spy = std::make_unique<SpyEngine>(std::move(inner), &calls);
    // Taken before the move, because the renderer owns the spy afterwards. The plain pointer is
    // valid only as long as that renderer lives.
    engine = spy.get();
    renderer = std::make_unique<VPRenderer>(std::move(spy), err);
  }
  LONG Start(BITMAP_OBJ* black, BITMAP_OBJ* colour) {
    // The last two words repeat the page's black resolution, so Mode has to run before Start.
    const USHORT words[5] = {1, 2, 7, page.blackRes[0], page.blackRes[1]};
    return renderer->StartPage(enc.get(), &pool, &page, black, colour, nullptr, 5, nullptr, words);
  }
  LONG Receive(BITMAP_OBJ* black, BITMAP_OBJ* colour) {
    SHORT o1 = 0, o2 = 0;
    return renderer->ReceiveBitmaps(&page, 0, 0, colour, 0, 0, 0, black, 0, 0, &o1, &o2);
  }
  static uint8_t* Row(BITMAP_OBJ* b, int line, int plane = 0) {
    const QZBITMAP* h = b->Header();
    return static_cast<uint8_t*>(h->bits) + size_t(line) * h->planes * h->widthBytes + size_t(plane) * h->widthBytes;
  }

  CSMemCollection pool;  // outlives the renderer
  // Declared ahead of the renderer so that it is destroyed later: ending the job during the
  // renderer's destruction still writes to this log.
  std::vector<std::string> calls;
  SpyEngine* engine = nullptr;
  // Starts nonzero so that a test expecting 0 sees that the renderer's constructor reported
  // success.
  long err = 1;
  std::unique_ptr<VPRenderer> renderer;
  long encErr = 0;
  std::unique_ptr<RowRecorder> enc = std::make_unique<RowRecorder>(&encErr);
  PUBLICPAGEDATA page{};
};

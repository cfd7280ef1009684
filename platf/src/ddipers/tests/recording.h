// Test doubles: seams and a device layer that record what reaches them, and
// a job that sends pieces straight into the hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <cslist.h>
#include <csmemblk.h>

#include "ddi_context.h"
#include "ddi_device16.h"
#include "ddi_hooks.h"
#include "ddi_seams.h"
#include "kmhalf.h"

namespace ddi_test {

struct RecordingSeams : ddi::DdiSeams {
  std::vector<LONG> errors;
  std::vector<std::string> calls;
  std::u16string lastFace;
  std::function<uint16_t(DeviceContext*)> onNextBand;
  uint32_t lastReset = 0;
  uint16_t restoredBidi = 0;
  int startAnswer = 1;

  void ReportError(LONG code, const WCHAR*) override { errors.push_back(code); }
  // Makes what the job start makes for the packets that follow.
  int JobStart(DeviceContext* dc, const uint8_t*, uint32_t reset) override {
    calls.push_back("JobStart");
    if (!DrawPool(dc)) {
      dc->pool1 = new CSMemCollection();
      JobOf(dc)->ownsDrawPool = 1;
    }
    if (!JobOf(dc)->brushList) JobOf(dc)->brushList = new CSList();
    lastReset = reset;
    return startAnswer;
  }
  int StartPage(DeviceContext*) override {
    calls.push_back("StartPage");
    return 1;
  }
  uint16_t NextBand(DeviceContext* dc, char*, char*) override {
    calls.push_back("NextBand");
    return onNextBand ? onNextBand(dc) : 1;
  }
  int HasFontFace(DeviceContext*, const WCHAR* face) override {
    calls.push_back("FontQuery");
    lastFace = face;
    return lastFace == u"Arial";
  }
  void Disable(DeviceContext*) override { calls.push_back("Disable"); }
  void RestoreBidiValue(DeviceContext*, uint16_t word) override {
    calls.push_back("RestoreBidi");
    restoredBidi = word;
  }
};

// One call of the device layer, as text, for comparisons.
struct RecordingDevice : ddi::Device16 {
  std::vector<std::string> calls;
  std::vector<DRAWMODE> modes;
  std::vector<std::vector<QZPOINT>> points;
  std::vector<std::vector<uint32_t>> penStyles;
  std::vector<std::vector<uint8_t>> logical;
  uint32_t realizeSize = 16;

  int Output(DeviceContext*, int style, int count, const QZPOINT* pts, void* pen, void* brush,
             const DRAWMODE* mode, const QZRECT* clip, const _tagQZPENSTYLE* penStyle) override;
  int StretchDIBitsWin16(DeviceContext*, int, int16_t dx, int16_t dy, int16_t dw, int16_t dh, int16_t sx,
                         int16_t sy, int16_t sw, int16_t sh, const void* bits, const DdiBitmapInfo* info,
                         void*, uint32_t rop, void* brush, const DRAWMODE* mode, const QZRECT* clip,
                         int extra) override;
  uint32_t RealizeObject(DeviceContext*, int style, const void* logical, void* out, int) override;
  int NTTextOut(DeviceContext*, const uint8_t* packet, OURCLIPOBJ* clip) override;
};

// A job on the hooks with the recording doubles installed.
class Job : public kmhalf::PieceSink {
 public:
  Job();
  ~Job() override;
  uint32_t Write(const uint8_t* bytes, uint32_t size) override;
  // Sends raw pieces; the answers in order.
  std::vector<bool> SendPieces(const std::vector<kmhalf::Bytes>& pieces);
  DeviceContext* dc() const { return static_cast<DeviceContext*>(handle_); }
  JOBBLOCK* jb() const { return JobOf(dc()); }
  void Close();

  RecordingSeams seams;
  RecordingDevice device;

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace ddi_test

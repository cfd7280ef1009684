/*
 * Turns device calls into text and copied values that a test can compare after the caller's
 * buffers are gone, and runs a job on the hooks with these doubles installed. Job installs the
 * doubles before it starts the document and removes them after closing it, so calls made while
 * starting or closing are recorded too.
 */
#include "recording.h"

#include <sstream>

#include "ddi_objects.h"

namespace ddi_test {

// Optional arguments show up only when present: style 3 with two points and a pen reads "Output 3
// 2 pen". The mode is copied and must not be null.
int RecordingDevice::Output(DeviceContext*, int style, int count, const QZPOINT* pts, void* pen, void* brush,
                            const DRAWMODE* mode, const QZRECT* clip, const _tagQZPENSTYLE* penStyle) {
  std::ostringstream s;
  s << "Output " << style << " " << count << (pen ? " pen" : "") << (brush ? " brush" : "");
  if (clip) s << " clip " << clip->left << "," << clip->top << "," << clip->right << "," << clip->bottom;
  if (penStyle) s << " style";
  calls.push_back(s.str());
  modes.push_back(*mode);
  points.emplace_back(pts, pts + count);
  std::vector<uint32_t> ps;
  if (penStyle) {
    ps.push_back(penStyle->totalLength);
    for (int i = 0; i < penStyle->entries; ++i) ps.push_back(penStyle->lengths[i]);
  }
  // Pushed even when empty, so that points and penStyles share an index. Stretch calls extend
  // calls and modes but not these two.
  penStyles.push_back(ps);
  return 1;
}

int RecordingDevice::StretchDIBitsWin16(DeviceContext*, int, int16_t dx, int16_t dy, int16_t dw, int16_t dh,
                                        int16_t sx, int16_t sy, int16_t sw, int16_t sh, const void*,
                                        const DdiBitmapInfo* info, void*, uint32_t rop, void* brush,
                                        const DRAWMODE* mode, const QZRECT* clip, int extra) {
  // Hex applies to rop alone, so 0x00CC0020 reads "cc0020" and the later numbers stay decimal.
  std::ostringstream s;
  s << "Stretch " << dx << "," << dy << "," << dw << "," << dh << " from " << sx << "," << sy << "," << sw
    << "," << sh << " rop " << std::hex << rop << std::dec << " bpp " << info->bitCount << " comp "
    << info->compression << " colors " << info->clrUsed << (brush ? " brush" : "") << (clip ? " clip" : "")
    << " extra " << extra;
  calls.push_back(s.str());
  modes.push_back(*mode);
  return 1;
}

// A positive style without an output buffer is a size query: it copies 16 bytes of a pen, 12 of
// other objects, and answers realizeSize. With a buffer it answers 1 and writes nothing there.
uint32_t RecordingDevice::RealizeObject(DeviceContext*, int style, const void* obj, void* out, int) {
  if (style > 0 && !out) {
    const auto* b = static_cast<const uint8_t*>(obj);
    logical.emplace_back(b, b + (style == kObjPen ? 16 : 12));
    calls.push_back("Realize " + std::to_string(style));
    return realizeSize;
  }
  if (style < 0) calls.push_back("Free " + std::to_string(style));
  return 1;
}

int RecordingDevice::NTTextOut(DeviceContext*, const uint8_t*, OURCLIPOBJ* clip) {
  calls.push_back(std::string("TextOut") + (clip ? " clip " + std::to_string(clip->total) : ""));
  return 1;
}

Job::Job() {
  ddi::DdiInstallSeams(&seams, &device);
  handle_ = DrvSplStartDoc(reinterpret_cast<HANDLE>(uintptr_t(0x1234)), 7);
}

Job::~Job() {
  // Closing comes first, while the seams can still take the calls it causes.
  Close();
  ddi::DdiInstallSeams(nullptr, nullptr);
}

void Job::Close() {
  if (handle_) DrvSplClose(handle_);
  handle_ = nullptr;
}

uint32_t Job::Write(const uint8_t* bytes, uint32_t size) {
  // If the hook leaves the count unset, this odd value comes back and does not match the size of
  // an ordinary test piece.
  DWORD written = 0xDEAD;
  DrvSplWritePrinter(handle_, const_cast<uint8_t*>(bytes), size, &written);
  return written;
}

std::vector<bool> Job::SendPieces(const std::vector<kmhalf::Bytes>& pieces) {
  std::vector<bool> answers;
  // A yes means the count equals the piece size. Sending goes on after a no, so there is one
  // answer for each piece.
  for (const auto& p : pieces) answers.push_back(Write(p.data(), uint32_t(p.size())) == p.size());
  return answers;
}

}  // namespace ddi_test

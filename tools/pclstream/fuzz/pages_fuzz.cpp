// Any byte string splits into jobs that cover it exactly, and every page of
// every job draws onto its sheet without a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "jobs.h"
#include "pclstream/decoder.h"
#include "sheet_image.h"

namespace {

class Drawer : public pclstream::DecodeListener {
 public:
  void OnToken(const pclstream::Token& t) override {
    if (t.kind == pclstream::TokenKind::kCommand && t.parameterised == '&' && t.group == 'l' && t.terminator == 'A')
      page_.SetSheet(pclpages::SheetOfPageSize(t.value));
  }
  void OnRow(const pclstream::DecodedRow& row) override { page_.AddRow(row); }
  void OnPageEnd(uint32_t) override {
    // A coarse grid keeps each input quick; the drawing is the same code.
    page_.Layout(30);
    std::vector<uint8_t> line(page_.width() * 3);
    for (uint32_t y = 0; y < page_.height(); ++y) page_.Line(y, line.data());
    page_.Clear();
  }

 private:
  pclpages::SheetImage page_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> stream(data, size);
  size_t next = 0;
  for (const pclpages::JobSpan& job : pclpages::SplitJobs(stream)) {
    if (job.offset != next || job.length == 0) std::abort();
    next += job.length;
    Drawer drawer;
    const pclstream::DecodeResult result = pclstream::DecodeStream(stream.subspan(job.offset, job.length), drawer);
    if (!result.ok()) drawer.OnPageEnd(result.pages);
  }
  if (next != size) std::abort();
  return 0;
}

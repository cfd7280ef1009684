// pclpages STREAM PREFIX: decodes a printed stream and writes each page as
// PREFIX-001.png, PREFIX-002.png, ... Exit status 0 when the whole stream
// decoded, 2 when it stopped at a fault (the pages before it, and what the
// page at the fault had, are written),
// 1 for a usage or file error.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "page_image.h"
#include "pclstream/decoder.h"
#include "png_file.h"

namespace {

class PageWriter : public pclstream::DecodeListener {
 public:
  explicit PageWriter(std::string prefix) : prefix_(std::move(prefix)) {}

  void OnRow(const pclstream::DecodedRow& row) override { page_.AddRow(row); }

  // A page end with no row since the one before (an eject command and the
  // form feed after it) is no page of its own.
  void OnPageEnd(uint32_t /*decoderPage*/) override {
    if (page_.width() == 0 && page_.height() == 0 && page_.dropped() == 0) return;
    const uint32_t page = written_++;
    char name[16];
    std::snprintf(name, sizeof name, "-%03u.png", page + 1);
    const std::string path = prefix_ + name;
    if (page_.dropped() > 0) {
      std::fprintf(stderr, "page %u: %llu rows below row %u left out\n", page + 1,
                   static_cast<unsigned long long>(page_.dropped()), pclpages::PageImage::kMaxHeight);
    }
    std::string error;
    if (page_.width() == 0 || page_.height() == 0) {
      std::printf("page %u: blank, not written\n", page + 1);
    } else if (pclpages::WritePagePng(page_, path, &error)) {
      std::printf("page %u: %zu x %u -> %s\n", page + 1, page_.width(), page_.height(), path.c_str());
    } else {
      std::fprintf(stderr, "page %u: %s\n", page + 1, error.c_str());
      failed_ = true;
    }
    page_.Clear();
  }

  bool failed() const { return failed_; }

 private:
  std::string prefix_;
  uint32_t written_ = 0;
  pclpages::PageImage page_;
  bool failed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pclpages STREAM PREFIX\n");
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const std::vector<uint8_t> stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  PageWriter writer(argv[2]);
  const pclstream::DecodeResult result = pclstream::DecodeStream(stream, writer);
  if (!result.ok()) {
    writer.OnPageEnd(result.pages);  // what the page had before the fault
    std::fprintf(stderr, "%s: %s at byte %zu\n", argv[1], pclstream::StreamErrorName(result.error), result.offset);
    return 2;
  }
  return writer.failed() ? 1 : 0;
}

// pclpages [--job N] [--dpi N] STREAM PREFIX: decodes a printed stream and
// writes each page of one job as PREFIX-001.png, PREFIX-002.png, ...: the
// whole sheet with its margins, each component at its own resolution on one
// grid (the finest of the page's, or N dots per inch). A port file that
// holds several jobs gives its last job unless --job N names another.
// Exit status 0 when the job decoded, 2 when it stopped at a fault (the
// pages before it, and what the page at the fault had, are written), 1 for
// a usage or file error or a stream that holds no page.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "jobs.h"
#include "pclstream/decoder.h"
#include "png_file.h"
#include "sheet_image.h"

namespace {

class PageWriter : public pclstream::DecodeListener {
 public:
  PageWriter(std::string prefix, uint32_t dpi) : prefix_(std::move(prefix)), dpi_(dpi) {}

  void OnToken(const pclstream::Token& t) override {
    // ESC&l#A: the sheet the following pages are printed on.
    if (t.kind == pclstream::TokenKind::kCommand && t.parameterised == '&' && t.group == 'l' && t.terminator == 'A')
      page_.SetSheet(pclpages::SheetOfPageSize(t.value));
  }

  void OnRow(const pclstream::DecodedRow& row) override { page_.AddRow(row); }

  // A page end with no row since the one before (an eject command and the
  // form feed after it) is no page of its own.
  void OnPageEnd(uint32_t /*decoderPage*/) override {
    if (page_.Empty()) return;
    const uint32_t page = written_++;
    char name[16];
    std::snprintf(name, sizeof name, "-%03u.png", page + 1);
    const std::string path = prefix_ + name;
    if (page_.dropped() > 0) {
      std::fprintf(stderr, "page %u: %llu rows below row %u left out\n", page + 1,
                   static_cast<unsigned long long>(page_.dropped()), pclpages::SheetImage::kMaxRows);
    }
    page_.Layout(dpi_);
    std::string error;
    if (page_.width() == 0 || page_.height() == 0) {
      std::printf("page %u: blank, not written\n", page + 1);
    } else if (uint64_t{page_.width()} * page_.height() > pclpages::SheetImage::kMaxPixels) {
      std::fprintf(stderr, "page %u: %zu x %u pixels at %u x %u dpi is more than the %llu pixels a page is drawn with; "
                   "give a smaller --dpi\n",
                   page + 1, page_.width(), page_.height(), page_.xDpi(), page_.yDpi(),
                   static_cast<unsigned long long>(pclpages::SheetImage::kMaxPixels));
      failed_ = true;
    } else if (pclpages::WritePagePng(page_, path, &error)) {
      std::printf("page %u: %zu x %u at %u x %u dpi -> %s\n", page + 1, page_.width(), page_.height(),
                  page_.xDpi(), page_.yDpi(), path.c_str());
    } else {
      std::fprintf(stderr, "page %u: %s\n", page + 1, error.c_str());
      failed_ = true;
    }
    page_.Clear();
  }

  bool failed() const { return failed_; }
  uint32_t written() const { return written_; }

 private:
  std::string prefix_;
  uint32_t dpi_;
  uint32_t written_ = 0;
  pclpages::SheetImage page_;
  bool failed_ = false;
};

int Usage() {
  std::fprintf(stderr, "usage: pclpages [--job N] [--dpi N] STREAM PREFIX\n");
  return 1;
}

// A whole positive number up to high; 0 when the text is none.
uint32_t Number(const char* text, uint32_t high) {
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, 10);
  return (errno || !*text || *end || v == 0 || v > high) ? 0 : uint32_t(v);
}

// The whole file; false with the reason printed.
bool ReadStream(const char* path, std::vector<uint8_t>* out) {
  struct stat st {};
  const char* problem = nullptr;
  if (::stat(path, &st) != 0) problem = std::strerror(errno);
  else if (S_ISDIR(st.st_mode)) problem = "is a directory";
  if (!problem) {
    std::ifstream in(path, std::ios::binary);
    if (!in) problem = std::strerror(errno);
    // A read error inside the stream's buffer throws rather than failing.
    try {
      if (in) out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (in.bad()) problem = "cannot be read";
    } catch (const std::exception&) {
      problem = "cannot be read";
    }
  }
  if (problem) std::fprintf(stderr, "pclpages: %s: %s\n", path, problem);
  return problem == nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t job = 0, dpi = 0;  // 0: the last job; the finest resolution
  std::vector<const char*> words;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--job" || a == "--dpi") && i + 1 < argc) {
      uint32_t& field = a == "--job" ? job : dpi;
      field = Number(argv[++i], a == "--job" ? 1000000 : 2400);
      if (!field) {
        std::fprintf(stderr, "pclpages: %s takes a number from 1%s, not '%s'\n", a.c_str(),
                     a == "--dpi" ? " to 2400" : "", argv[i]);
        return 1;
      }
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "pclpages: unknown option '%s'\n", a.c_str());
      return Usage();
    } else {
      words.push_back(argv[i]);
    }
  }
  if (words.size() != 2) return Usage();
  std::vector<uint8_t> stream;
  if (!ReadStream(words[0], &stream)) return 1;
  const std::vector<pclpages::JobSpan> jobs = pclpages::SplitJobs(stream);
  if (jobs.empty()) {
    std::fprintf(stderr, "pclpages: %s: is empty: it holds no page\n", words[0]);
    return 1;
  }
  if (job > jobs.size()) {
    std::fprintf(stderr, "pclpages: %s holds %zu jobs, no job %u\n", words[0], jobs.size(), job);
    return 1;
  }
  const size_t chosen = job ? job - 1 : jobs.size() - 1;
  if (jobs.size() > 1) std::printf("job %zu of %zu\n", chosen + 1, jobs.size());
  const std::span<const uint8_t> bytes(stream.data() + jobs[chosen].offset, jobs[chosen].length);
  PageWriter writer(words[1], dpi);
  const pclstream::DecodeResult result = pclstream::DecodeStream(bytes, writer);
  if (!result.ok()) {
    writer.OnPageEnd(result.pages);  // what the page had before the fault
    std::fprintf(stderr, "%s: %s at byte %zu\n", words[0], pclstream::StreamErrorName(result.error),
                 jobs[chosen].offset + result.offset);
    return 2;
  }
  if (writer.written() == 0) {
    std::fprintf(stderr, "pclpages: %s: holds no page\n", words[0]);
    return 1;
  }
  return writer.failed() ? 1 : 0;
}

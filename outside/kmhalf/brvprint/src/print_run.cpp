/*
 * Turns the input files into one description and prints it. LoadInputs makes a page of each image
 * file, parses the other files, and joins their pages and settings in the order given.
 * PrintDescription first works out the record, geometry and image volume of each page, so that a
 * page which cannot be printed stops the run before the document starts. It then plays the pages
 * through a JobPlayer into the spooler job's sink, and a failure while they play aborts the
 * document.
 */
#include "print_run.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include <sys/stat.h>

#include <algorithm>

#include <nt/gdi.h>
#include <plat/text.h>

#include "image_reader.h"
#include "job_player.h"
#include "kmhalf_text.h"
#include "geometry.h"
#include "print_job.h"

namespace brvprint {
namespace {

// Goes by the leading bytes, not the file's name: the 8-byte PNG signature, or P5 or P6. The
// length tests keep a shorter file from being read past its end. A description that began with P5
// or P6 would be taken for an image.
bool IsImageFile(const std::string& head) {
  static const char kPng[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1A', '\n'};
  return (head.size() >= 8 && std::memcmp(head.data(), kPng, 8) == 0) ||
         (head.size() >= 2 && head[0] == 'P' && (head[1] == '6' || head[1] == '5'));
}

// Keeps the final slash, so a relative name can simply be appended: "jobs/a.txt" gives "jobs/",
// and "a.txt" gives an empty string.
std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Paths of a description's images from its folder; each image's header
// read once so that a bad one is refused with its line.
bool ResolveImages(Description& d, const std::string& folder, std::string* error) {
  for (Page& page : d.pages)
    for (Item& item : page.items) {
      auto* image = std::get_if<ImageItem>(&item.shape);
      if (!image) continue;
      // Absolute paths stay as they are, and an empty path is left for OpenImage to judge.
      if (!image->path.empty() && image->path[0] != '/') image->path = folder + image->path;
      std::string problem;
      // The reader is dropped at once; opening it is the check, and it is opened again when the
      // page is measured.
      if (!OpenImage(image->path, &problem)) {
        *error = item.where.file + ":" + std::to_string(item.where.line) + ": " + problem;
        return false;
      }
    }
  return true;
}

// 512 bytes give "0.5 KiB", 1536 give "1.5 KiB", and from 1048576 on the unit is MiB.
std::string Size(uint64_t bytes) {
  char text[32];
  if (bytes >= 1 << 20)
    std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / (1 << 20));
  else
    std::snprintf(text, sizeof text, "%.1f KiB", double(bytes) / 1024);
  return text;
}

// The bytes of 24-bit pixels the band engine records for a page's images,
// each reduced to its rectangle (see JobPlayer::DrawImage) and cut to the
// page.
uint64_t RecordedImageBytes(const Page& page, const PageGeometry& g) {
  uint64_t bytes = 0;
  for (const Item& item : page.items) {
    const auto* image = std::get_if<ImageItem>(&item.shape);
    if (!image) continue;
    std::string problem;
    std::unique_ptr<ImageReader> reader = OpenImage(image->path, &problem);
    if (!reader) continue;  // refused where it is drawn
    const RectI target = ImageTarget(*image, reader->Width(), reader->Height(), g);
    const RectI visible = Intersect(target, RectI{0, 0, g.width, g.height});
    if (visible.Empty()) continue;
    const int64_t tw = target.right - target.left, th = target.bottom - target.top;
    // An image larger than its rectangle counts at the rectangle's size, a smaller one at its own.
    // A 4000 by 3000 image in a 2000 by 1500 rectangle with half its width off the page gives w =
    // 2000 and h = 1500, of which 1000 by 1500 show: 4,500,000 bytes.
    const int64_t w = std::min<int64_t>(reader->Width(), tw), h = std::min<int64_t>(reader->Height(), th);
    // The band engine records the pixels the page shows, no more.
    const int64_t shownWidth = w * (visible.right - visible.left) / std::max<int64_t>(tw, 1);
    const int64_t shownHeight = h * (visible.bottom - visible.top) / std::max<int64_t>(th, 1);
    bytes += uint64_t(shownWidth) * 3 * uint64_t(shownHeight);
  }
  return bytes;
}

// Called by EnumFontsW for each font it finds; the nonzero return keeps the enumeration going.
int CALLBACK CountFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM count) {
  ++*reinterpret_cast<int*>(count);
  return 1;
}

}  // namespace

// Reports each missing face once, at the first item that uses it. The warnings are advisory: if no
// DC can be made, the list is simply empty.
std::vector<std::string> FaceWarnings(const Description& d, const std::u16string& printer) {
  std::vector<std::string> warnings;
  HDC dc = CreateDCW(u"WINSPOOL", printer.c_str(), nullptr, nullptr);
  if (!dc) return warnings;
  std::vector<std::pair<std::string, int>> known;  // each face asked once
  for (const Page& page : d.pages)
    for (const Item& item : page.items) {
      const auto* text = std::get_if<TextItem>(&item.shape);
      if (!text || text->face.empty()) continue;
      auto it = std::find_if(known.begin(), known.end(), [&](const auto& k) { return k.first == text->face; });
      if (it == known.end()) {
        // Stays at zero when the enumeration finds no font of this name, which is what marks the
        // face as missing.
        int styles = 0;
        const std::u16string face = plat::ToUtf16(text->face);
        EnumFontsW(dc, face.c_str(), CountFace, reinterpret_cast<LPARAM>(&styles));
        known.emplace_back(text->face, styles);
        it = known.end() - 1;
        if (styles == 0)
          warnings.push_back(item.where.file + ":" + std::to_string(item.where.line) + ": no font face \"" +
                             text->face + "\" on this machine; the default face \"" + kmhalf::kDefaultFace +
                             "\" is used instead");
      }
    }
  DeleteDC(dc);
  return warnings;
}

std::optional<Description> LoadInputs(const std::vector<std::string>& files, std::string* error) {
  Description all;
  for (const std::string& file : files) {
    struct stat st {};
    // Tested first because opening a directory as a stream can succeed and fail only when it is
    // read.
    if (::stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      *error = file + ": is a directory";
      return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      *error = file + ": " + std::strerror(errno);
      return std::nullopt;
    }
    char head[8] = {};
    in.read(head, sizeof head);
    // A file shorter than 8 bytes is still judged, by the count of bytes that did arrive.
    if (IsImageFile(std::string(head, size_t(in.gcount())))) {
      std::string problem;
      if (!OpenImage(file, &problem)) {
        *error = problem;
        return std::nullopt;
      }
      Page page;
      page.where = {file, 0};
      page.items.push_back(Item{ImageItem{file, {}, std::nullopt, std::nullopt}, page.where});
      all.pages.push_back(std::move(page));
      continue;
    }
    // Reading the head of a short file leaves the stream in a failed state, in which it could not
    // be read again; the state is cleared before going back to the start.
    in.clear();
    in.seekg(0);
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
      *error = file + ": read failed";
      return std::nullopt;
    }
    ParseError parseError;
    std::optional<Description> d = ParseDescription(text.str(), file, &parseError);
    if (!d) {
      *error = parseError.Text();
      return std::nullopt;
    }
    // Done while the file's name is at hand, because image paths are relative to that file's
    // folder and the pages are about to be merged with those of other files.
    if (!ResolveImages(*d, Folder(file), error)) return std::nullopt;
    // Later files win: if the first asks for 2 copies and the second for 3, the job has 3. A
    // setting the later file leaves out keeps its earlier value.
    Override(all.job, d->job);
    for (Page& p : d->pages) all.pages.push_back(std::move(p));
  }
  // Checked after the loop, so a file with settings and no pages is accepted if another one brings
  // a page.
  if (all.pages.empty()) {
    *error = "nothing to print";
    return std::nullopt;
  }
  return all;
}

// Only settings present in o replace those in job; an absent one does not clear anything.
void Override(JobSettings& job, const JobSettings& o) {
  if (o.copies) job.copies = o.copies;
  if (o.quality) job.quality = o.quality;
  if (o.media) job.media = o.media;
  if (o.paper) job.paper = o.paper;
  if (o.orientation) job.orientation = o.orientation;
  if (o.name) job.name = o.name;
}

// The result's ok is set after EndDoc has succeeded; an earlier return leaves it as it was and
// puts the reason in error.
RunResult PrintDescription(const Description& d, const RunOptions& options) {
  RunResult result;
  auto log = [&](const char* format, auto... args) {
    if (options.log) std::fprintf(options.log, format, args...);
  };
  if (d.pages.empty()) {
    result.error = "nothing to print";
    return result;
  }
  std::unique_ptr<PrinterJob> job = PrinterJob::Open(options.printer, &result.error);
  if (!job) return result;
  for (const std::string& warning : FaceWarnings(d, job->Name())) log("brvprint: warning: %s\n", warning.c_str());

  // The job's own DEVMODE, and a page's where its paper or orientation
  // differ; the first StartDoc carries the first page's.
  NTDEVMODE base;
  // The job's own settings must be acceptable even if each page names its own paper, because this
  // record is built first in any case.
  if (!job->DevMode(d.job, std::nullopt, std::nullopt, &base, &result.error)) return result;
  // Pages without a paper or orientation share the base record and cost no driver call. For the
  // others, an error gets the page's file and line in front.
  auto devModeOf = [&](const Page& page, NTDEVMODE* out) {
    if (!page.paper && !page.orientation) {
      *out = base;
      return true;
    }
    if (job->DevMode(d.job, page.paper, page.orientation, out, &result.error)) return true;
    result.error = page.where.file + ":" + std::to_string(page.where.line) + ": " + result.error;
    return false;
  };
  NTDEVMODE current;
  PageGeometry geometry;
  if (!devModeOf(d.pages.front(), &current) || !job->Geometry(current, &geometry, &result.error)) return result;
  // The limit a page's images meet in the band engine, named before anything is sent.
  for (size_t n = 0; n < d.pages.size(); ++n) {
    // Local to the loop, so that current and geometry keep describing the first page when printing
    // starts.
    NTDEVMODE dm;
    PageGeometry g;
    if (!devModeOf(d.pages[n], &dm) || !job->Geometry(dm, &g, &result.error)) return result;
    const uint64_t bytes = RecordedImageBytes(d.pages[n], g);
    if (bytes > kMaxPageImageBytes) {
      result.error = "page " + std::to_string(n + 1) + ": its images come to " + std::to_string(bytes >> 20) +
                     " MiB at the printer's resolution; a page holds at most " +
                     std::to_string(kMaxPageImageBytes >> 20) + " MiB of them";
      result.badInput = true;
      return result;
    }
  }
  // The description's name replaces the option's even when it is empty, and an empty result then
  // falls back to "brvprint".
  std::u16string name = options.document;
  if (d.job.name) name = plat::ToUtf16(*d.job.name);
  if (name.empty()) name = u"brvprint";
  if (!job->StartDoc(name, &result.error)) return result;

  // Made after StartDoc, which is what creates the sink.
  JobPlayer player(job->Sink());
  // For failures after the document has started: the abort cancels it instead of sending part of
  // it, and the bytes sent so far are still reported. On a terminal, the newline leaves the
  // progress line in place.
  auto fail = [&](const std::string& message) {
    job->Abort();
    result.error = message;
    result.packetBytes = player.BytesSent();
    if (options.log && options.terminal) std::fputc('\n', options.log);
    return result;
  };
  if (!player.StartDoc(DevModeBytes(current), false)) return fail(player.Error());

  const int pages = int(d.pages.size());
  for (int n = 0; n < pages; ++n) {
    const Page& page = d.pages[size_t(n)];
    // A page whose paper or orientation differs from the one before resets
    // the job's DEVMODE between pages.
    NTDEVMODE wanted;
    if (!devModeOf(page, &wanted)) return fail(result.error);
    // Compares the records byte for byte, private part included. Where only the third of four
    // pages has a differing record, there are two resets: one before it and one before the fourth,
    // to go back.
    if (std::memcmp(&wanted, &current, sizeof wanted) != 0) {
      current = wanted;
      if (!job->Geometry(current, &geometry, &result.error)) return fail(result.error);
      if (!player.StartDoc(DevModeBytes(current), true)) return fail(player.Error());
    }
    if (!job->StartPage(&result.error)) return fail(result.error);
    // The carriage return makes each report overwrite the last, and the trailing spaces cover what
    // a longer one left behind. Nothing is shown unless the log is a terminal.
    auto progress = [&](const PageProgress& p) {
      if (options.log && options.terminal)
        log("\rbrvprint: page %d of %d: %s %zu/%zu, %s sent   ", n + 1, pages,
            p.pass == 1 ? "prescan" : "drawing", p.item, p.items, Size(p.bytesSent).c_str());
    };
    if (!player.PlayPage(page, geometry, progress)) {
      // Separates a fault in an input image from a failure of the printer or driver.
      result.badInput = player.ImageFailed();
      return fail("page " + std::to_string(n + 1) + ": " + player.Error());
    }
    if (!job->EndPage(&result.error)) return fail(result.error);
    log("%sbrvprint: page %d of %d done, %s of drawing packets sent%s\n", options.terminal ? "\r" : "", n + 1,
        pages, Size(player.BytesSent()).c_str(), options.terminal ? "   " : "");
    ++result.pages;
  }
  result.packetBytes = player.BytesSent();
  result.refusedDrawings = player.RefusedDrawings();
  // Returns without calling fail, because EndDoc has already marked the document closed and there
  // is nothing left to abort.
  if (!job->EndDoc(&result.error)) return result;
  // Has a value only after EndDoc, which takes the second file size.
  result.portBytes = job->PortBytes();
  result.ok = true;
  // Refused drawing calls are reported, but the run still counts as a success.
  if (result.refusedDrawings)
    log("brvprint: the driver refused %llu drawing calls\n", (unsigned long long)result.refusedDrawings);
  if (result.portBytes)
    log("brvprint: %d pages printed, %llu bytes written to the port %s\n", result.pages,
        (unsigned long long)*result.portBytes, plat::ToUtf8(job->Port()).c_str());
  else
    log("brvprint: %d pages printed to the port %s (a device: its byte count is not known here)\n", result.pages,
        plat::ToUtf8(job->Port()).c_str());
  return result;
}

}  // namespace brvprint

/*
 * Runs one print job against the Windows spooler. Open yields a job whose name, port and output
 * file are known; DevMode merges the caller's settings into the printer's record, and Geometry
 * turns such a record into a resolution and printable size. StartDoc, StartPage, EndPage and
 * EndDoc then bracket the data that goes through the sink. The printer handle and the DC live as
 * long as the object, and the output file's size taken around the document gives PortBytes its
 * answer.
 */
#include "print_job.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <nt/dialog.h>
#include <nt/driverui.h>
#include <nt/file.h>
#include <nt/gdi.h>
#include <nt/registry.h>
#include <nt/spooler.h>
#include <plat/error_message.h>
#include <plat/printer_dc.h>
#include <plat/text.h>

#include <page_values.h>
#include <papergeom.h>
#include <vpcaps.h>

#include "perprinter.h"

namespace brvprint {
namespace {

std::string U8(std::u16string_view s) { return plat::ToUtf8(s); }

// Call it before any other system call that could replace the thread's last error code.
std::string LastError(const std::string& what) { return what + " failed, " + plat::ErrorMessage(GetLastError()); }

// Folds ASCII letters alone ('a' less 32 is 'A'); other characters must match exactly.
bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = char16_t(x - 32);
    if (y >= u'a' && y <= u'z') y = char16_t(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The printer's "Output File" value: where a FILE: port writes.
std::u16string OutputFileValue(const std::u16string& printer) {
  // A connection's backslashes stand as commas in its key's name.
  std::u16string name = printer;
  // For example \\host\laser is looked up as ,,host,laser.
  std::replace(name.begin(), name.end(), u'\\', u',');
  const std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + name;
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return {};
  // A value longer than 1024 bytes makes the query fail, and the caller then gets an empty string,
  // the same as for a missing value.
  std::vector<uint8_t> data(1024);
  DWORD type = 0, size = DWORD(data.size());
  LONG r = RegQueryValueExW(k, u"Output File", nullptr, &type, data.data(), &size);
  RegCloseKey(k);
  if (r != ERROR_SUCCESS || type != REG_SZ) return {};
  // The size comes back in bytes, hence the halving. Registry strings may be stored with or
  // without their terminator, so trailing zeros are cut off below.
  std::u16string value(size / 2, u'\0');
  std::memcpy(value.data(), data.data(), value.size() * 2);
  while (!value.empty() && value.back() == 0) value.pop_back();
  return value;
}

// Cuts the text to capacity - 1 units and ends it with a zero: a capacity of 64 keeps 63. The
// capacity must be at least 1, or the subtraction wraps. Units after the terminator keep their
// former contents.
void CopyText(WCHAR* to, size_t capacity, const std::u16string& from) {
  const size_t n = std::min(from.size(), capacity - 1);
  std::memcpy(to, from.data(), n * sizeof(WCHAR));
  to[n] = 0;
}

}  // namespace

// The whole record, private part included, in the form JobPlayer::StartDoc is given.
kmhalf::Bytes DevModeBytes(const NTDEVMODE& dm) {
  kmhalf::Bytes bytes(NTDEVMODE_SIZE);
  std::memcpy(bytes.data(), &dm, NTDEVMODE_SIZE);
  return bytes;
}

std::unique_ptr<PrinterJob> PrinterJob::Open(const std::u16string& printer, std::string* error) {
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  // OpenPrinterW takes a pointer to non-const text, so it gets a copy.
  std::u16string name = printer;
  if (!OpenPrinterW(name.data(), &h, &defaults)) {
    *error = LastError("opening the printer \"" + U8(printer) + "\"");
    return nullptr;
  }
  // From here the job owns the handle: if ReadPrinter fails, the destructor closes it.
  std::unique_ptr<PrinterJob> job(new PrinterJob(h, printer));
  if (!job->ReadPrinter(error)) return nullptr;
  return job;
}

// A document still open at this point was not finished, so it is aborted before the handle it
// belongs to is closed.
PrinterJob::~PrinterJob() {
  if (docOpen_) AbortPrinter(printer_);
  if (dc_) DeleteDC(dc_);
  ClosePrinter(printer_);
}

bool PrinterJob::ReadPrinter(std::string* error) {
  DWORD needed = 0;
  // This call has no buffer and is expected to fail; it serves to learn the size. A size still at
  // zero means the printer could not be queried at all.
  GetPrinterW(printer_, 2, nullptr, 0, &needed);
  std::vector<uint8_t> buffer(needed);
  if (needed == 0 || !GetPrinterW(printer_, 2, buffer.data(), needed, &needed)) {
    *error = LastError("reading the printer \"" + U8(name_) + "\"");
    return false;
  }
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  // The spooler's own name replaces the one given to Open, and the registry lookup and the later
  // DC and capability calls use it.
  if (info->pPrinterName) name_ = info->pPrinterName;
  std::u16string ports = info->pPortName ? info->pPortName : u"";
  // A printer may have several ports, separated by commas; the first one counts. "LPT1:,FILE:"
  // gives "LPT1:", and without a comma the whole text is kept.
  port_ = ports.substr(0, ports.find(u','));
  // FILE: takes its target from the registry. A port with a backslash, or with a colon as its
  // second character as in "C:out.prn", is itself the file. "LPT1:" is neither, so outputFile_
  // stays empty and no byte count is possible.
  if (EqualNoCase(port_, u"FILE:"))
    outputFile_ = OutputFileValue(name_);
  else if (port_.find(u'\\') != std::u16string::npos || (port_.size() > 2 && port_[1] == u':'))
    outputFile_ = port_;
  return true;
}

// Starts from the printer's record, puts the request into a copy, and reads the merged result back
// from the DC. It may be called repeatedly, and *out is written only on success.
bool PrinterJob::DevMode(const JobSettings& job, std::optional<int16_t> paper, std::optional<Orientation> orientation,
                         NTDEVMODE* out, std::string* error) {
  // The printer's record, as an application asks for it.
  NTDEVMODE dm;
  if (DocumentPropertiesW(nullptr, printer_, name_.data(), &dm.dmPublic, nullptr, DM_OUT_BUFFER) != IDOK) {
    *error = LastError("reading the document properties of \"" + U8(name_) + "\"");
    return false;
  }
  // The application's request: a copy of the printer's record with the
  // fields it changes, so its private part is whole and taken.
  NTDEVMODE caller = dm;
  DEVMODEW& p = caller.dmPublic;
  // The assignment drops the field bits copied from the printer's record, so that only fields set
  // here are marked as requested.
  p.dmFields = DM_PRINTQUALITY;  // the resolution follows quality and media
  if (job.copies) {
    p.dmCopies = *job.copies;
    p.dmFields |= DM_COPIES;
  }
  // A page's own paper or orientation wins; the job's value fills in where the page names none.
  if (!paper) paper = job.paper;
  if (paper) {
    p.dmPaperSize = *paper;
    p.dmFields |= DM_PAPERSIZE;
  }
  if (!orientation) orientation = job.orientation;
  if (orientation) {
    p.dmOrientation = SHORT(*orientation);
    p.dmFields |= DM_ORIENTATION;
  }
  // Quality, media and job name sit outside the public part and have no dmFields bit set for them.
  if (job.quality) caller.dmQualityIndex = *job.quality;
  if (job.media) caller.dmMediaIndex = *job.media;
  if (job.name) CopyText(caller.dmJobName, 64, plat::ToUtf16(*job.name));

  PerPrinterErr e = PerPrinterOK;
  PerPrinter printer(&e, u"", name_.c_str());
  if (e != PerPrinterOK) {
    *error = "the printer's identity cannot be read (" + std::to_string(int(e)) + ")";
    return false;
  }
  // Checked ahead of the DC so that an unsuitable paper or media gets an error naming the model.
  if (!Offers(&printer, paper, job.media, error)) return false;
  // The job's DC takes the request: its creation, or its reset, merges it
  // into the printer's record.
  const HDC dc = dc_ ? ResetDCW(dc_, &p) : CreateDCW(u"WINSPOOL", name_.c_str(), nullptr, &p);
  std::vector<uint8_t> merged;
  // The size must match exactly, because a fixed NTDEVMODE_SIZE bytes are copied out of the buffer
  // below.
  if (!dc || !plat::gdi::PrinterDevMode(dc, &merged) || merged.size() != NTDEVMODE_SIZE) {
    *error = "the printer's capabilities cannot be read: its capability file is missing or corrupt";
    return false;
  }
  dc_ = dc;
  std::memcpy(&dm, merged.data(), NTDEVMODE_SIZE);
  // The merge can succeed and still hold a different paper from the one asked for; this comparison
  // catches that.
  if (paper && dm.dmPublic.dmPaperSize != *paper) {
    *error = "the printer offers no paper of code " + std::to_string(*paper);
    return false;
  }
  *out = dm;
  return true;
}

bool PrinterJob::Offers(PerPrinter* printer, std::optional<int16_t> paper, std::optional<uint16_t> media,
                        std::string* error) {
  if (!paper && !media) return true;
  VPCapabilities* caps = nullptr;
  if (VPCapGetPtr2(&caps, printer) != 0) {
    *error = "the printer's capabilities cannot be read: its capability file is missing or corrupt";
    return false;
  }
  PapersSupported papers{};
  SupportedMedia list{};
  WCHAR model[64] = {};
  // The reads stop at the first failure. The results are copies in local storage, so the
  // capabilities can be freed before they are examined, whether or not the reads succeeded.
  const bool read = VPGetCapabilities(caps, 1, nullptr, &papers) == 0 &&
                    VPGetCapabilities(caps, 16, nullptr, &list) == 0 && caps->GetModelName(model) == 0;
  VPCapFreePtr(caps);
  // Forces an end within the array before the name is read as a zero-terminated string.
  model[63] = 0;
  const std::string modelName = U8(std::u16string_view(model));
  if (!read) {
    *error = "the printer's capabilities cannot be read: its capability file is missing or corrupt";
    return false;
  }
  if (paper) {
    // The paper code becomes a bit in a set of two 32-bit words. A code that sets bits[1] to 4
    // passes if papers.words[1] has that bit too.
    ULONG bits[2] = {0, 0};
    if (PaperSizeIndextoBitfield(*paper, bits) != 0 || !((bits[0] & papers.words[0]) | (bits[1] & papers.words[1]))) {
      *error = "paper " + std::to_string(*paper) + " is not a paper of " + modelName;
      return false;
    }
  }
  // Plain paper (0) is every model's; other media are the model's list
  // (a count, then the codes, 16 bits each).
  if (media && *media != 0) {
    const uint16_t count = uint16_t(list.bytes[0] | list.bytes[1] << 8);
    bool listed = false;
    // Entry i takes bytes 2 + 2i and 3 + 2i, so the second condition keeps a count that is too
    // large from reading past the list. Bytes 2, 0, 1, 0, 5, 0 mean two codes, 1 and 5.
    for (size_t i = 0; i < count && 4 + 2 * i <= sizeof list.bytes; ++i)
      listed = listed || uint16_t(list.bytes[2 + 2 * i] | list.bytes[3 + 2 * i] << 8) == *media;
    if (!listed) {
      *error = "media " + std::to_string(*media) + " is not a media of " + modelName;
      return false;
    }
  }
  return true;
}

// Expects a record merged by DevMode, since the paper format is looked up by its paper,
// resolution, orientation and custom size.
bool PrinterJob::Geometry(const NTDEVMODE& dm, PageGeometry* out, std::string* error) {
  PerPrinterErr e = PerPrinterOK;
  PerPrinter printer(&e, u"", name_.c_str());
  VPCapabilities* caps = nullptr;
  if (e != PerPrinterOK || VPCapGetPtr2(&caps, &printer) != 0) {
    *error = "the printer's capabilities cannot be read: its capability file is missing or corrupt";
    return false;
  }
  ULONG bits[2] = {0, 0};
  PAPERFORMAT f{};
  const uint16_t x = uint16_t(dm.dmPublic.dmPrintQuality), y = uint16_t(dm.dmPublic.dmYResolution);
  bool ok = PaperSizeIndextoBitfield(dm.dmPublic.dmPaperSize, bits) == 0;
  if (ok) {
    PaperRequest request{bits[0], bits[1], x, y, uint16_t(dm.dmPublic.dmOrientation), uint16_t(dm.dmCustomWidth),
                         uint16_t(dm.dmCustomHeight)};
    ok = VPGetCapabilities(caps, 3, &request, &f) == 0;
  }
  VPCapFreePtr(caps);
  const uint16_t* w = f.words;
  // A zero resolution or an empty printable area is refused, so on success all four numbers in
  // *out are positive.
  if (!ok || x == 0 || y == 0 || PrintableWidth(w) <= 0 || PrintableHeight(w) <= 0) {
    *error = "the printer has no paper format for paper " + std::to_string(dm.dmPublic.dmPaperSize) + " at " +
             std::to_string(x) + " by " + std::to_string(y) + " dpi";
    return false;
  }
  *out = PageGeometry{x, y, PrintableWidth(w), PrintableHeight(w)};
  return true;
}

bool PrinterJob::StartDoc(const std::u16string& name, std::string* error) {
  std::u16string doc = name;
  DOC_INFO_1W info{doc.data(), nullptr, nullptr};
  // Taken before the spooler starts the document, so that anything the document writes counts as
  // growth.
  sizeBefore_ = OutputSize();
  if (StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&info)) == 0) {
    *error = LastError("starting the document");
    return false;
  }
  // Set once the spooler has accepted the document; from then on Abort and the destructor have
  // something to cancel. The sink exists from here too, so it must not be used earlier.
  docOpen_ = true;
  sink_ = std::make_unique<kmhalf::SpoolerSink>(printer_);
  return true;
}

bool PrinterJob::StartPage(std::string* error) {
  if (StartPagePrinter(printer_)) return true;
  *error = LastError("starting the page");
  return false;
}

bool PrinterJob::EndPage(std::string* error) {
  if (EndPagePrinter(printer_)) return true;
  *error = LastError("ending the page");
  return false;
}

bool PrinterJob::EndDoc(std::string* error) {
  // Cleared before the call, so a failed EndDocPrinter is not followed by an abort in Abort or the
  // destructor.
  docOpen_ = false;
  if (!EndDocPrinter(printer_)) {
    *error = LastError("sending the document to the port");
    return false;
  }
  sizeAfter_ = OutputSize();
  return true;
}

// Does nothing when no document is open, so repeated calls are harmless.
void PrinterJob::Abort() {
  if (docOpen_) AbortPrinter(printer_);
  docOpen_ = false;
}

// No value means there is no file to measure or its size cannot be read. A file that cannot be
// opened counts as 0 bytes, which covers one that does not exist yet. The sharing flags let others
// read and write it meanwhile.
std::optional<uint64_t> PrinterJob::OutputSize() const {
  if (outputFile_.empty()) return std::nullopt;
  HANDLE f = CreateFileW(outputFile_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return uint64_t(0);
  LARGE_INTEGER size{};
  const BOOL ok = GetFileSizeEx(f, &size);
  CloseHandle(f);
  return ok ? std::optional<uint64_t>(uint64_t(size.QuadPart)) : std::nullopt;
}

// The growth of the output file: 1000 bytes before and 5000 after give 4000. Without both sizes,
// or if the file shrank, there is no answer.
std::optional<uint64_t> PrinterJob::PortBytes() const {
  if (!sizeBefore_ || !sizeAfter_ || *sizeAfter_ < *sizeBefore_) return std::nullopt;
  return *sizeAfter_ - *sizeBefore_;
}

}  // namespace brvprint

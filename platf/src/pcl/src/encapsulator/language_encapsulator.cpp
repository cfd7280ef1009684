/*
 * Turns a print job into a printer command stream: job and page calls pick numbered entries of the
 * model's escape table or build commands, raster calls go to a raster writer, and the output
 * leaves through one data path. BeginJob opens that path, SetupPage settles rotation, resolution
 * and unit before rows can start, and EndJob closes it. Self tests, stored jobs and pen checks
 * outside a job borrow the same path member, so they cannot open their own while a job's path is
 * open. Alongside, an event list and an optional binder keep a status monitor informed, and
 * FindState reads and acknowledges the events.
 */
#include "language_encapsulator.h"

#include "core_binder.h"

#include <algorithm>
#include <cstring>

#include <nt/time.h>
#include <nt/user.h>

#include <crossinstancestore.h>
#include <cssystem.h>

#include <cap_format.h>
#include <comm_path.h>
#include <device_context.h>
#include <perprinter.h>
#include <pqxerror.h>
#include <devstate.h>
#include <page_data.h>
#include <pagescan.h>
#include <printmode.h>
#include <qz_wrappers.h>
#include <render_config.h>
#include <settings_access.h>

#include "pcl/escape_table.h"

namespace {

// Option byte bits.
constexpr ULONG kOptJobStartEntries = 0x01, kOptJobEndExit = 0x02, kOptEject = 0x08, kOptZeroPad = 0x10;
constexpr ULONG kOptLanguageEntry = 0x20, kOptTrailer = 0x40, kOptJobValue = 0x80;
// Of option word 1: the model asks for a printer-management binder.
constexpr ULONG kOptionBinder = 0x02;

constexpr int kNoAngle = -1;
// Waits for the monitor's answer sleep this long a step, this many steps at most.
constexpr DWORD kMonitorStepMs = 50;
// Together 100 * 50 ms, so five seconds of sleep at most.
constexpr int kMonitorSteps = 100;
// The monitor stores its window after the job has started it.
constexpr int kWindowTries = 30;
// With 30 tries the sleeps add up to one minute.
constexpr DWORD kWindowPauseMs = 2000;
// The user may take a while to fit the expected pen; ask once a second, ten
// minutes at most.
constexpr DWORD kPenQueryPauseMs = 1000;
constexpr int kPenQueryTries = 600;
constexpr size_t kWindowKeyNameChars = 31;

// Copies at most chars - 1 characters and always writes the terminator, so chars must be at least
// 1; a null source gives an empty name.
void CopyName(WCHAR* out, const WCHAR* in, size_t chars) {
  size_t i = 0;
  if (in)
    for (; i + 1 < chars && in[i]; ++i) out[i] = in[i];
  out[i] = 0;
}

PrintMode ModeOf(const PUBLICPAGEDATA* page) { return page ? PageMode(*page) : PrintMode{}; }

// An unlisted paper code does not stop the page: it gets entry 15.
unsigned PaperSizeEntry(uint16_t paper) {
  switch (paper) {
    case 5: return 19;
    case 7: return 22;
    case 9: return 16;
    case 11: return 17;
    case 13: return 18;
    case 20: case 275: return 20;
    case 27: case 276: return 23;
    case 31: case 277: return 24;
    case 263: return 21;
    case 266: return 25;
    case 267: return 26;
    case 268: return 27;
    case 269: return 28;
    case 271: return 16;
    case 272: return 29;
    case 273: return 30;
    case 274: return 31;
    default: return 15;
  }
}

// Paper codes are mapped here as well as in PaperSizeEntry: 271 gives 16 there and 36 here. A new
// code may need a case in both, and in the test for 270 and 271 in EncapsulatePick.
unsigned PaperGroupEntry(uint16_t paper) {
  switch (paper) {
    case 20: case 27: case 31: case 263: case 272: case 273: case 275: case 276: case 277: return 32;
    case 270: case 271: return 36;
    default: return 34;
  }
}

unsigned MediaGroupEntry(uint16_t media) {
  switch (media) {
    case 1: return 40;
    case 2: case 3: case 6: case 7: case 8: return 41;
    case 4: case 5: return 42;
    default: return 39;
  }
}

// Failures the plug-in detects itself are recorded for the error report
// before they are returned.
LONG Recorded(LONG result, int line) {
  // Only codes from -1208 to -1200 are logged; others, such as kBadArgument or the errors of the
  // path, pass through unchanged and unlogged.
  if (pcl::IsRecordedFailure(result)) PqxLogInternalError(result, u"pcldencp", line);
  return result;
}

}  // namespace

// Failure is told only through err, which may be null. An early return leaves this object without
// the model's option words and without a binder.
LanguageEncapsulator::LanguageEncapsulator(VPCapabilities* capabilities, WCHAR* port, WCHAR* printerName, long* err)
    : VPDataEncapsulator(capabilities, port, printerName, err),
      capabilities_(capabilities),
      sink_(*this),
      raster_(sink_, escapes_.bytes, words_, pool_) {
  CopyName(port_, port, 128);
  realName_[0] = 0;
  if (printerName) ConvertFriendlyToReal(printerName, realName_, sizeof realName_);
  // Reached with an empty buffer when there was no name to convert or the conversion left none.
  if (!realName_[0]) CopyName(realName_, printerName, 257);
  int spooler = 0, network = 0, file = 0;
  long r = GetPathAttributes(port_, &spooler, &network, &file);
  if (err) *err = r;
  if (r < 0) return;
  networkPort_ = network != 0;
  // A file port is neither local nor network, and with both flags off BeginPage does not count its
  // pages.
  localPort_ = !network && !file;
  if (err) *err = 0;
  if (!capabilities_) {
    if (err) *err = pcl::kBadArgument;
    return;
  }
  r = capabilities_->GetEncapsulatorData(&encapsulatorData_);
  if (r >= 0) r = capabilities_->FillEscapeTable(&escapes_);
  if (r < 0) {
    if (err) *err = r;
    return;
  }
  std::copy(encapsulatorData_.words, encapsulatorData_.words + 6, words_);
  // The raster writer keeps its own array of option words, so it has to be given the loaded ones.
  // The escape table it holds by pointer, and filling that in place is enough.
  raster_.SetOptionWords(words_);
  // The binder gets the printer's full name: its in-band writes open that
  // printer, which the model's name may not name.
  if (encapsulatorData_.words[1] & kOptionBinder) {
    long binderResult = 0;
    ownBinder_ = std::make_unique<CoreBinder>(capabilities_, port_, &eventList_, &binderResult, realName_);
    binder_ = ownBinder_.get();
  }
}

LanguageEncapsulator::~LanguageEncapsulator() {
  // The path and the binder were both given a pointer to eventList_, so they are destroyed here in
  // the body, while all members still exist.
  delete dataPath_;
  dataPath_ = nullptr;
  binder_ = nullptr;
  ownBinder_.reset();
}

LONG LanguageEncapsulator::Write(const void* data, size_t length) {
  if (!dataPath_) return kPathDeviceNotOpen;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // The path takes at most 65535 bytes a call.
  while (length) {
    // A buffer of 100000 bytes goes out as 65535 and 34465. When a later piece fails, the earlier
    // ones have already been sent.
    USHORT piece = USHORT(std::min<size_t>(length, 0xFFFF));
    ULONG written = 0;
    LONG r = dataPath_->Write(jobDc_, p, piece, &written);
    if (r < 0) return r;
    p += piece;
    length -= piece;
  }
  return 0;
}

LONG LanguageEncapsulator::Escape(unsigned entry) {
  pcl::EscapeEntry e = pcl::GetEscape(escapes_.bytes, entry);
  // An entry that the model leaves empty counts as sent, so callers can chain entries without
  // asking which ones the model has.
  if (!e.length) return 0;
  return Write(e.bytes, e.length);
}

LONG LanguageEncapsulator::Flush() {
  if (!dataPath_) return kPathDeviceNotOpen;
  return dataPath_->Flush(jobDc_);
}

LONG LanguageEncapsulator::OpenJobPath() {
  return CreateAndOpenStreamPath(jobDc_, &dataPath_, port_, capabilities_, &eventList_, printerName_);
}

LONG LanguageEncapsulator::OpenOwnPath(WCHAR* port, DataCommPath** out) {
  return CreateAndOpenStreamPath(nullptr, out, port, capabilities_, &eventList_, printerName_);
}

// Opens a separate path, runs body with it as the current path, closes it and puts the members
// back. The result is body's, while the close result goes to *close so that callers can let the
// first error win. body may clear its flag to have the path deleted without a Close. With a job's
// path open, body does not run at all.
template <class Body>
LONG LanguageEncapsulator::OnOwnPath(WCHAR* port, LONG* close, Body body) {
  *close = 0;
  if (dataPath_) return pcl::kJobPathOpen;
  DataCommPath* path = nullptr;
  LONG r = OpenOwnPath(port ? port : port_, &path);
  // Covers both a failed open that left an object behind and a success code without a path, which
  // becomes -3.
  if (r < 0 || !path) {
    delete path;
    return r < 0 ? r : -3;
  }
  // Write() goes through the job's members: borrow them for the path.
  DeviceContext* jobDc = jobDc_;
  // With this null, Write and Flush hand no device context to the borrowed path.
  jobDc_ = nullptr;
  dataPath_ = path;
  bool closeIt = true;
  r = body(path, &closeIt);
  if (closeIt) {
    *close = path->Close(nullptr);
    if (*close < 0) path->ProcessGRV(0, *close);
  }
  dataPath_ = nullptr;
  jobDc_ = jobDc;
  delete path;
  return r;
}

void LanguageEncapsulator::CorePageScan::Attach(ULONG handle, PUBLICPAGEDATA* page, uint16_t rowResolution) {
  handle_ = handle;
  page_ = page;
  // The scan walks along y, or along x on a landscape page.
  const uint16_t scan = page->gdiRes[page->orientation == 2 ? 0 : 1];
  // If either resolution is 0, both become 1: rows then map one to one and the divisions in
  // GetNextKArea stay defined.
  scanResolution_ = scan && rowResolution ? scan : 1;
  rowResolution_ = scan && rowResolution ? rowResolution : 1;
}

bool LanguageEncapsulator::CorePageScan::IsColorOnPage() { return PSIIsColorOnPage(handle_) != 0; }

void LanguageEncapsulator::CorePageScan::GetNextKArea(uint16_t startRow, uint16_t* first, uint16_t* last) {
  *first = *last = pcl::kNoArea;
  // With a scan at 600 and rows at 300, startRow 10 asks from scan row 20. An area from 21 to 40
  // comes back as (21 * 300 + 599) / 600 = 11 for the start and 40 * 300 / 600 = 20 for the end.
  const uint32_t from = uint32_t(startRow) * scanResolution_ / rowResolution_;
  // Scan rows are 16 bits wide and 0xFFFF stands for none, so a start from there on cannot be
  // asked for.
  if (from >= pcl::kNoArea) return;
  USHORT a = pcl::kNoArea, b = pcl::kNoArea;
  // A record gone stale answers no area rather than a half-written one.
  if (PSIGetNextKArea(handle_, page_, USHORT(from), &a, &b) < 0 || a == pcl::kNoArea) return;
  // A row at a coarser resolution than the scan is black only when all of
  // its pixels are: the first row starting at or after the area's start, up
  // to the last row ending by its end.
  const uint32_t start = (uint32_t(a) * rowResolution_ + scanResolution_ - 1) / scanResolution_;
  // An end of 0xFFFF is kept as it is, since scaling it would turn the mark into an ordinary row
  // number.
  const uint32_t end = b == pcl::kNoArea ? pcl::kNoArea : uint32_t(b) * rowResolution_ / scanResolution_;
  // At the same resolutions an area from 21 to 22 gives 11 for both, so nothing is reported for it
  // and the search goes on from row 12.
  if (start >= end) {
    // Too short to hold a whole row: look on from its end.
    if (b != pcl::kNoArea && end + 1 < pcl::kNoArea) GetNextKArea(uint16_t(end + 1), first, last);
    return;
  }
  *first = uint16_t(start);
  *last = uint16_t(std::min<uint32_t>(end, pcl::kNoArea));
}

// Null when the page has no usable scan: StartRasterPage then passes on no black-only areas, and
// EncapsulatePick sends neither 77 nor 78. The result is the one member object, attached anew by
// each call, so callers must not free it, and a later call changes what an earlier pointer reads.
pcl::BlackAreaSource* LanguageEncapsulator::PageScan(PUBLICPAGEDATA* page) {
  if (!page || !page->scanInfo || !PageScanInfo::FromHandle(page->scanInfo)) return nullptr;
  // Takes rowResolution_ as it stands, so that has to be settled before areas are read; SetupPage
  // sets it ahead of StartRasterPage.
  pageScan_.Attach(page->scanInfo, page, rowResolution_);
  return &pageScan_;
}

// Readies the caches, then the binder's job, then the path, and last sends the job start. A
// failure returns at once and leaves what was opened in place; EndJob is what releases it.
LONG LanguageEncapsulator::BeginJob(DeviceContext* dc, USHORT noDocument, WCHAR*, WCHAR* printerName, long,
                                    WCHAR* port, long) {
  jobDc_ = dc;
  noDocument_ = noDocument;
  if (printerName) CopyName(realName_, printerName, 257);
  if (port) CopyName(port_, port, 128);
  // The job must start with graphics mode off and no row buffers, however the one before it ended.
  raster_.EndPage();
  LONG r = raster_.AllocateCaches();
  if (r < 0) return r;
  firstPage_ = true;
  pageCount_ = 0;
  // A count left over from an earlier job would stall the first-page pen check.
  pendingPageDone_ = 0;
  if (binder_) {
    r = binder_->OpenJob(port_);
    if (r < 0) return r;
  }
  r = OpenJobPath();
  if (r < 0) return r;
  r = SendJobHeader();
  // Each step runs only while r is not negative, so the first failure skips the rest and is what
  // the caller gets.
  if (r >= 0 && (optionWord_ & kOptJobStartEntries)) {
    r = Escape(1);
    if (r >= 0) r = Escape(0);
  }
  if (r >= 0 && (optionWord_ & kOptLanguageEntry)) r = Escape(2);
  if (r >= 0 && localPort_ && (words_[4] & 0x10) && (optionWord_ & kOptJobValue)) {
    uint8_t entry[pcl::kEscapeEntryBytes];
    // No component supplies the job value; the printer takes 0.
    uint16_t length = pcl::CompleteJobEntry(escapes_.bytes, 0, entry);
    // An entry too short to hold the value gives length 0 and is passed over without failing the
    // job.
    if (length) r = Write(entry, length);
  }
  if (r < 0) return r;
  jobOpen_ = true;
  return 0;
}

LONG LanguageEncapsulator::SendJobHeader() {
  // Having no path is a success here, where Write would answer kPathDeviceNotOpen.
  if (!dataPath_) return 0;
  if (optionWord_ & kOptZeroPad) {
    static constexpr uint8_t kZeros[600] = {};
    LONG r = Write(kZeros, sizeof kZeros);
    if (r < 0) return r;
  }
  return Escape(7);
}

// Goes through the whole teardown whatever fails on the way, and only then reports the first error
// in the order trailer, close, release. It also works when no path was opened.
LONG LanguageEncapsulator::EndJob(int abort) {
  jobOpen_ = false;
  raster_.FreeCaches();
  rasterWord_ = 0;
  LONG trailer = 0, close = 0;
  if (abort) {
    // Each page still counted as pending gets the event that FinishPage adds for a page that ends
    // normally.
    for (uint16_t i = 0; i < pendingPageDone_; ++i) eventList_.AddEvent(6);
    if (dataPath_) {
      SendJobHeader();
      dataPath_->AbortPath();
    }
  } else if (dataPath_ && (optionWord_ & kOptTrailer)) {
    if (BannerPaper()) Escape(37);
    trailer = Escape(3);
    if (trailer >= 0 && (optionWord_ & kOptJobEndExit)) trailer = Escape(1);
  }
  // Must come before realName_ and port_ are cleared below, because ReadMonitorWindow builds its
  // key from them. The notice can also come later from ReadEvents, when the last pending page is
  // counted off after the job has closed.
  if (networkPort_) JobEndNotice();
  if (dataPath_) {
    close = dataPath_->Close(jobDc_);
    if (close < 0) dataPath_->ProcessGRV(0, close);
    delete dataPath_;
    dataPath_ = nullptr;
  }
  if (binder_) {
    if (abort) binder_->CancelJob();
    binder_->CloseJob();
  }
  LONG release = raster_.EndPage();
  jobDc_ = nullptr;
  noDocument_ = 0;
  realName_[0] = 0;
  port_[0] = 0;
  if (trailer < 0) return trailer;
  if (close < 0) return close;
  if (release < 0) return release;
  return 0;
}

// Sends the entries that choose paper and media, then flushes. SetupPage uses it for a page with
// content, PickAndKick for one without.
LONG LanguageEncapsulator::EncapsulatePick(PUBLICPAGEDATA* page, DeviceContext* dc) {
  jobDc_ = dc;
  if (!page) return pcl::kBadArgument;
  LONG r = Escape(4);
  if (r >= 0) r = Escape(PaperGroupEntry(page->paperSize));
  if (r >= 0 && (words_[0] & 0x08)) {
    // Entry 78 needs a page without colour and a media code of 0 or 1. Any other scanned page gets
    // 77, and a page without a scan gets neither.
    if (pcl::BlackAreaSource* scan = PageScan(page))
      r = Escape(!scan->IsColorOnPage() && page->media <= 1 ? 78 : 77);
  }
  if (r >= 0) r = Escape(PaperSizeEntry(page->paperSize));
  if (r >= 0 && page->paperSize != 270 && page->paperSize != 271) r = Escape(38);
  if (r >= 0) r = Escape(MediaGroupEntry(page->media));
  if (r >= 0) r = Flush();
  return r;
}

// Picks a sheet and ends the page at once, with no raster data in between. Without a dc or its
// page data, EncapsulatePick refuses and the page end is not sent.
LONG LanguageEncapsulator::PickAndKick(DeviceContext* dc) {
  PUBLICPAGEDATA* page = dc ? dc->pageData : nullptr;
  page_ = page;
  jobDc_ = dc;
  LONG r = EncapsulatePick(page, dc);
  if (r < 0) return r;
  return EndPage();
}

// The angle is read from the slot of the page's orientation. No page, or an orientation other than
// 1 and 2, gives -1, which keeps "unknown" apart from 0, an unrotated page.
int LanguageEncapsulator::RotationAngle() const {
  if (!page_) return kNoAngle;
  if (page_->orientation == 1) return page_->gdiFormat[10];
  if (page_->orientation == 2) return page_->gdiFormat[11];
  return kNoAngle;
}

// Waits until FindState gets request 7, 8 or 9 while this event is first in the list; FindState
// then stores the request as the answer and clears awaitedEvent_, which ends the loop. The event
// must already be in the list. Running out of steps gives 0.
LONG LanguageEncapsulator::WaitForMonitor(EVENT_TYPE event) {
  // Only a status monitor answers; without one there is nothing to wait for.
  if (StatusLevel() == 0 || !statusWindow_) return 0;
  awaitedEvent_ = event;
  monitorResponse_ = 0;
  for (int i = 0; i < kMonitorSteps && awaitedEvent_; ++i) {
    if (PqxYield(jobDc_, 20, 0) < 0) break;
    Sleep(kMonitorStepMs);
  }
  awaitedEvent_ = 0;
  return LONG(monitorResponse_);
}

// Hands the raster writer a copy of the page values, so rotation, unit and row resolution must be
// final by now. TopOfPage calls this again after SetupPage, which starts the rows from 0 once
// more.
void LanguageEncapsulator::StartRasterPage() {
  PrintMode mode = ModeOf(page_);
  pcl::RasterPage page;
  page.colourSelection = mode.U32(capfmt::kModeColourSelect);
  page.blackHandling = mode.U32(capfmt::kModeBlackTreatment);
  page.doubling = mode.U32(capfmt::kModeDoubling);
  page.rotation = rotation_;
  page.unitOfMeasure = unitOfMeasure_;
  page.rowResolution = rowResolution_;
  // The same media limit that EncapsulatePick sets for entry 78.
  bool areas = page_ && page_->media <= 1;
  raster_.StartPage(page, areas ? PageScan(page_) : nullptr);
}

// Sends the set-up in a fixed order: paper, special page mode, media, rotation, row resolution,
// quality, unit. Then it starts the raster page. It also stores the rotation and unit that
// TopOfPage computes with, so it has to run first. An error stops it with the earlier commands
// already sent.
LONG LanguageEncapsulator::SetupPage(USHORT xResolution, USHORT yResolution, ULONG rowResolution) {
  if (!page_) return pcl::kBadArgument;
  xResolution_ = xResolution;
  yResolution_ = yResolution;
  PrintMode mode = ModeOf(page_);
  int angle = RotationAngle();
  // With a dye bit depth in the print mode the caller's value counts. Otherwise the page's black
  // resolution is used, and a page turned by 90 or 270 degrees takes the one of the other axis.
  if (mode.getDyeInfoCMYBitDepth()) rowResolution_ = uint16_t(rowResolution);
  else rowResolution_ = (angle == 90 || angle == 270) ? page_->blackRes[0] : page_->blackRes[1];

  int spooler = 0, network = 0, file = 0;
  LONG r = GetPathAttributes(portName_, &spooler, &network, &file);
  if (r < 0) return r;
  // The pick is left out only when option bit 0x80 is set, the port has no spooler and noDocument_
  // is 0, all three together.
  if (!((words_[4] & 0x80) && spooler == 0 && noDocument_ == 0)) {
    r = EncapsulatePick(page_, jobDc_);
    if (r < 0) return r;
  }

  // Quality 0 is the best, 2 draft: the page mode for special media goes with
  // their better qualities, and a model option with all but draft.
  uint16_t media = page_->media, quality = page_->quality;
  // Media 3 needs option bit 0x04 at quality 1 but bit 0x08 at quality 0. Media 1 qualifies only
  // at quality 0 with bit 0x100, while a model option works for any media except at quality 2.
  bool special = (media >= 2 && media <= 8 &&
                  (((words_[4] & 0x04) && quality == 1) || ((words_[4] & 0x08) && quality == 0))) ||
                 (media == 1 && (words_[4] & 0x100) && quality == 0) || (page_->modelOption && quality != 2);
  if (special) Escape(75);

  switch (media) {
    case 2: case 4: case 6: case 7: case 8:
      // The print mode gives an offset, not an entry: 0 sends 44 and 2 sends 46.
      r = Escape(44u + mode.U16(capfmt::kModeMediaCommand));
      break;
    case 3: case 5:
      // BeginPage has already counted this page, so 2 means the second one. The event must be in
      // the list before the wait, since FindState compares against it, and it is removed
      // afterwards whether or not an answer came.
      if (pageCount_ >= 2) {
        eventList_.AddEvent(50);
        WaitForMonitor(50);
        eventList_.DeleteEvent(50);
      }
      break;
    default:
      r = Escape(45);
      break;
  }
  if (r < 0) return r;

  // Without this option the page goes out unrotated whatever its angle. The stored codes, 3 for 90
  // degrees and 1 for 270, choose the formula in TopOfPage.
  if (!(words_[3] & 0x02)) {
    r = Escape(69);
    rotation_ = 0;
  } else if (angle == 0) {
    r = Escape(69);
    rotation_ = 0;
  } else if (angle == 90) {
    r = Escape(72);
    rotation_ = 3;
  } else if (angle == 270) {
    r = Escape(71);
    rotation_ = 1;
  }
  if (r < 0) return r;

  switch (rowResolution_) {
    case 75: r = Escape(56); break;
    case 150: r = Escape(57); break;
    case 300: r = Escape(58); break;
    case 600: r = Escape(59); break;
    // Only the four resolutions above have an entry; any other ends the set-up after paper and
    // media have gone out.
    default: return Recorded(pcl::kBadRowResolution, __LINE__);
  }
  if (r < 0) return r;

  if (quality == 0) {
    r = Escape(66);
  } else if (quality == 1) {
    if (words_[4] & 0x01) {
      // The digit 5 counts the bytes after the W, so it must change with the block's length. Only
      // the last byte varies with the page.
      const uint8_t block[10] = {0x1B, '*', 'o', '5', 'W', 0x07, 0x08, 0x00, 0x00,
                                 uint8_t(page_->pageBlank ? 0x01 : 0x02)};
      r = Write(block, sizeof block);
    }
    if (r >= 0) r = Escape(65);
  } else if (quality == 2) {
    r = Escape(64);
  } else {
    return Recorded(pcl::kBadQuality, __LINE__);
  }
  if (r < 0) return r;

  // The finest of the three counts: 600, 300 and 300 give 600. The argument is used here, not
  // rowResolution_, which may have come from the page.
  unitOfMeasure_ = std::max({xResolution, yResolution, uint16_t(rowResolution)});
  pcl::CommandBuffer cmd;
  pcl::Parameterised(cmd, "&u", unitOfMeasure_, 'D');
  r = Write(cmd.data(), cmd.size());
  if (r < 0) return r;

  if (rotation_ == 3 && page_->paperSize == 274) {
    cmd.Clear();
    pcl::Parameterised(cmd, "&l", unitOfMeasure_, 'D');
    r = Write(cmd.data(), cmd.size());
    if (r < 0) return r;
    PAPERFORMAT format{};
    PAPERRANGE range{};
    capabilities_->GetPaperFormat(&format, page_->paperBits[0], page_->paperBits[1], unitOfMeasure_, unitOfMeasure_, 1,
                                  page_->customWidth, page_->customHeight);
    capabilities_->GetCustomPaperRange(&range, unitOfMeasure_, unitOfMeasure_);
    cmd.Clear();
    // With a maxWidth of 5100, word 0 at 4800 and word 3 at 50, the value is 350 and the command
    // ESC&l350E. It is in the unit just sent, as both queries were made with unitOfMeasure_.
    pcl::Parameterised(cmd, "&l", int32_t(range.maxWidth) - format.words[0] + format.words[3], 'E');
    r = Write(cmd.data(), cmd.size());
    if (r < 0) return r;
  }
  r = Flush();
  if (r < 0) return r;
  StartRasterPage();
  return 0;
}

// Moves the cursor to the page's start position and restarts the raster page. It relies on the
// rotation and unit that SetupPage stored. The flush comes first, so it happens even when the
// model refuses the command.
LONG LanguageEncapsulator::TopOfPage() {
  LONG r = Flush();
  if (r < 0) return r;
  if (!(words_[3] & 0x10)) return Recorded(pcl::kTopOfPageRefused, __LINE__);
  if (!page_) return pcl::kBadArgument;
  PAPERFORMAT f{};
  r = capabilities_->GetPaperFormat(&f, page_->paperBits[0], page_->paperBits[1], unitOfMeasure_, unitOfMeasure_,
                                    page_->orientation, page_->customWidth, page_->customHeight);
  if (r < 0) return r;
  const uint16_t* w = f.words;
  int32_t x = 0, y = 0;
  switch (rotation_) {
    // Words 6 and 2 at 75 and 50 give x = 25; words 8 and 4 at 36 and 40 give y = -4. The
    // subtraction is done in int, so a negative position survives and is sent with its minus sign.
    case 0: x = w[6] - w[2]; y = w[8] - w[4]; break;
    case 1: x = w[0] - w[2] - w[7]; y = w[8] - w[4]; break;
    case 3: x = w[6] - w[2]; y = w[1] - w[4] - 2 * w[5] + w[9]; break;
    default: break;
  }
  if ((words_[3] & 0x80) && (page_->paperBits[0] & 0x4000)) {
    if (rotation_ == 0) {
      x += 108;
    } else {
      x += 354;
      y += 108;
    }
  }
  pcl::CommandBuffer cmd;
  pcl::Parameterised(cmd, "*p", x, 'X');
  pcl::Parameterised(cmd, "*p", y, 'Y');
  r = Write(cmd.data(), cmd.size());
  if (r < 0) return r;
  StartRasterPage();
  return 0;
}

// The raster has to be ended before the page entries go out. If one of them or the flush fails,
// the row buffers stay; EndJob and the next BeginJob release them as well.
LONG LanguageEncapsulator::EndPage() {
  LONG r = raster_.EndRaster();
  if (r >= 0 && (optionWord_ & kOptEject) && !BannerPaper()) r = Escape(5);
  if (r >= 0) r = Escape(6);
  if (r >= 0) r = Flush();
  if (r < 0) return r;
  return raster_.EndPage();
}

LONG LanguageEncapsulator::SetGraphicsMode(GraphicsModeRecord* record, int) {
  if (!record) return pcl::kBadArgument;
  // The record is taken apart byte by byte, so it needs no alignment, but all 50 bytes must be
  // readable whatever its count says.
  return Recorded(raster_.SetGraphicsMode(pcl::ReadRasterFormat(record)), __LINE__);
}

LONG LanguageEncapsulator::BeginRasterRow(int planes, int rowBlackPlanes, int* lastPlane, ULONG rowFlags) {
  return raster_.BeginRasterRow(planes, rowBlackPlanes, lastPlane, rowFlags);
}

LONG LanguageEncapsulator::SendPlaneRow(BYTE* data, ULONG bytes, ULONG nonBlank, int plane) {
  return raster_.SendPlaneRow(data, bytes, nonBlank, plane);
}

LONG LanguageEncapsulator::SkipVertical(int first, long amount) {
  // long can be wider than 32 bits; clamping keeps the sign of a huge amount, which cutting it
  // might turn round.
  return Recorded(raster_.SkipVertical(first, int32_t(std::clamp<long>(amount, INT32_MIN, INT32_MAX))), __LINE__);
}

// The bytes go straight to the path without the raster writer hearing of them, so what it believes
// about the printer must still hold afterwards.
LONG LanguageEncapsulator::WriteData(const void* data, long length) {
  if (length < 0 || (length && !data)) return pcl::kBadArgument;
  return Write(data, size_t(length));
}

LONG LanguageEncapsulator::WriteRaw(const void* data, long length) { return WriteData(data, length); }

LONG LanguageEncapsulator::SendText(const TEXTLISTELM*) { return 0; }

HWND LanguageEncapsulator::ReadMonitorWindow() {
  CISErr e = CISErrOK;
  CrossInstanceStore store(&e, u"MsuiWndHandles", CISTypeNamed, u"statmon.INI");
  if (e != CISErrOK) return nullptr;
  // The key: the model name (31 characters at most), ',' and the port
  // without its colon.
  WCHAR key[kWindowKeyNameChars + 1 + 128] = {};
  size_t n = 0;
  for (; n < kWindowKeyNameChars && realName_[n]; ++n) key[n] = realName_[n];
  key[n++] = u',';
  // Only a colon at the very end is dropped: LPT1: becomes LPT1. The longest key takes 31 + 1 +
  // 127 characters, which leaves one zero of the array as terminator.
  for (size_t i = 0; port_[i] && !(port_[i] == u':' && !port_[i + 1]); ++i) key[n++] = port_[i];
  uint8_t bytes[4] = {};
  unsigned short length = 0;
  if (store.RetrieveGenericBytes(key, bytes, sizeof bytes, &length, nullptr) != CISErrOK || length != 4)
    return nullptr;
  // The handle is stored low byte first. Window handles have 32 significant bits on 64-bit Windows
  // too, so four bytes are enough and any other length is refused.
  uint32_t value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                   uint32_t(bytes[3]) << 24;
  return static_cast<HWND>(UlongToHandle(value));
}

// Posts a message to the monitor's window and looks the window up again when the known one is
// gone. If none turns up, the message is dropped without an error.
void LanguageEncapsulator::NotifyMonitor(UINT message, WPARAM wParam, bool allowance) {
  HWND window = statusWindow_;
  if (!window || !IsWindow(window)) {
    // The monitor stores its window some time after the job started it: on
    // the first page wait for it; later, look once and go on.
    int tries = allowance ? kWindowTries : 1;
    window = nullptr;
    for (int i = 0; i < tries; ++i) {
      window = ReadMonitorWindow();
      if (window && IsWindow(window)) break;
      if (!allowance) continue;
      // A cancelled job does not wait for its monitor.
      if (PqxYield(jobDc_, 20, 0) < 0) break;
      Sleep(kWindowPauseMs);
    }
  }
  if (window && IsWindow(window)) PostMessageW(window, message, wParam, 0);
  // Kept for the next call. A handle that is no longer a window does no harm, because the check at
  // the top sends that call back to the store.
  statusWindow_ = window;
}

void LanguageEncapsulator::JobEndNotice() {
  if (StatusLevel() != 0) NotifyMonitor(kMonitorClose, 0, false);
}

// Raises event 45 once for each port and printer, using a stored value as the memory: 0 means not
// seen yet. The 1 is stored before the event is added, so a failed store raises no event.
LONG LanguageEncapsulator::RecordColourPen(WCHAR* port) {
  CrossInstanceStore* store = nullptr;
  LONG r = CISGetPtr(&store);
  if (r < 0) return r;
  WCHAR printer[kEncapsulatorPrinterChars] = {};
  r = capabilities_->GetPrinterName(printer);
  if (r >= 0) {
    const uint16_t none = 0;
    uint8_t value[2] = {};
    USHORT length = sizeof value;
    r = CISRetrieveOrStoreBytes(store, port, printer, const_cast<WCHAR*>(u"2"), const_cast<WCHAR*>(u"colorupgrade"),
                                &none, sizeof none, value, &length);
    if (r >= 0 && value[0] == 0 && value[1] == 0) {
      const uint16_t seen = 1;
      r = CISStoreBytes(store, port, printer, const_cast<WCHAR*>(u"2"), const_cast<WCHAR*>(u"colorupgrade"), &seen,
                        sizeof seen);
      if (r >= 0) r = eventList_.AddEvent(45);
    }
  }
  // Runs on every way out once the store was obtained; its own result counts only when nothing
  // failed before.
  LONG release = CISFreePtr(store);
  return r < 0 ? r : release;
}

// Holds the first page of a job until the expected pen is reported. It lets the page go on when
// the port is a file, the model asks for no check, queries are off, the path cannot ask, or the
// tries run out.
LONG LanguageEncapsulator::FirstPagePenCheck() {
  // Cleared before anything can fail, so the check is made once a job at most.
  firstPage_ = false;
  BASICINFO info{};
  LONG r = capabilities_->GetBasicInfo(&info);
  if (r < 0) return r;
  if (!(localPort_ || networkPort_) || info.penCheck != 2) return r;
  int enabled = 0;
  // A store that cannot be read leaves queries off (enabled 0).
  if (PenQueriesEnabled(&enabled) >= 0) {
    // Pages still printing must be done before the pens are asked; the count
    // restarts with every job, and the wait is bounded and ends on cancel.
    for (int i = 0; pendingPageDone_ && i < kMonitorSteps; ++i) {
      r = PqxYield(jobDc_, 20, 0);
      // A cancel during this wait is returned as an error, unlike one between the pen queries
      // below, which gives the result of the last query.
      if (r < 0) return r;
      if (pendingPageDone_) Sleep(kMonitorStepMs);
    }
  }
  // No page, or any other expected pen, counts as kPenKind21.
  USHORT expected = page_ && page_->expectedPen == kPenKind20 ? kPenKind20 : kPenKind21;
  for (int i = 0; i < kPenQueryTries; ++i) {
    USHORT kind = kNoPenInformation;
    if (!enabled) return 0;
    // Level 2 implies a binder, since StatusLevel answers 0 without one; this is why binder_ is
    // not tested here.
    if (StatusLevel() == 2) r = binder_->QueryCCMPen(0, &kind);
    else if (dataPath_) r = dataPath_->QueryPenType(jobDc_, expected, &kind);
    else r = kPathDeviceNotOpen;
    if (r == kPathNotSupported) return 0;
    if (r < 0) return r;
    if (kind == kPenKind21) {
      r = RecordColourPen(port_);
      if (r < 0) return r;
    }
    if (kind == expected) return r;
    // Not the expected pen yet: the user is to fit it.
    if (PqxYield(jobDc_, 20, 0) < 0) return r;
    Sleep(kPenQueryPauseMs);
  }
  return r;
}

LONG LanguageEncapsulator::BeginPage(PUBLICPAGEDATA* page, USHORT, DeviceContext* dc) {
  jobDc_ = dc;
  page_ = page;
  paperCode_ = page ? page->paperSize : 0;
  rasterWord_ = 0;
  EncapsulatorData data{};
  LONG r = capabilities_->GetEncapsulatorData(&data);
  // Saved because FirstPagePenCheck clears the flag, and NotifyMonitor needs it to allow for a
  // monitor that is still starting.
  bool firstPage = firstPage_;
  if (firstPage_) {
    r = FirstPagePenCheck();
    if (r < 0) return r;
  }
  // Counted only after the pen check, which waits for pendingPageDone_ to reach 0; counted
  // earlier, the page would make the check wait for itself.
  if (localPort_ || networkPort_) {
    ++pendingPageDone_;
    ++pageCount_;
  }
  if (StatusLevel() != 0) NotifyMonitor(kMonitorPageBegin, pageCount_, firstPage);
  return r;
}

LONG LanguageEncapsulator::FinishPage() {
  LONG r = 0;
  // On a local port at status level 2 no page-done is added here; code 111 of ControlPrinter holds
  // to a similar rule.
  if ((localPort_ && StatusLevel() != 2) || (!localPort_ && networkPort_)) r = eventList_.AddEvent(6);
  rasterWord_ = 0;
  // SetupPage and TopOfPage refuse to work from here until BeginPage supplies the next page.
  page_ = nullptr;
  return r;
}

LONG LanguageEncapsulator::SetRasterFlag(int value) {
  rasterWord_ = USHORT(value);
  return 0;
}

LONG LanguageEncapsulator::RegisterEventMessage(EVENT_TYPE type, void* window, USHORT message) {
  statusWindow_ = static_cast<HWND>(window);
  statusMessage_ = message;
  // The window goes to this object, the binder and the event list, but only the binder's result is
  // returned.
  LONG r = binder_ ? binder_->RegisterEventMessage(type, window, message) : 0;
  eventList_.RegisterStatusMonitor(window, message);
  return r;
}

LONG LanguageEncapsulator::UnregisterEventMessage(EVENT_TYPE type, void* window) {
  statusWindow_ = nullptr;
  statusMessage_ = 0;
  eventList_.RegisterStatusMonitor(nullptr, 0);
  return binder_ ? binder_->UnregisterEventMessage(type, window) : 0;
}

LONG LanguageEncapsulator::SetEventClientHwnd(void* window) {
  statusWindow_ = static_cast<HWND>(window);
  return 0;
}

LONG LanguageEncapsulator::SuppressEvents() {
  eventsEnabled_ = false;
  return eventList_.SuppressEventNotification();
}

LONG LanguageEncapsulator::EnableEvents() {
  eventsEnabled_ = true;
  return eventList_.EnableEventNotification();
}

LONG LanguageEncapsulator::StatusLevel() { return binder_ ? binder_->StatusLevel() : 0; }

// Puts the first event into state and deletes it when its persistence is 2; a type of 0 means the
// list is empty. A kEventRepeatable event also counts off one pending page, and the last one after
// the job has closed sends the monitor its job-end notice. state must not be null, which FindState
// checks.
LONG LanguageEncapsulator::ReadEvents(_devstate* state) {
  LONG r = eventList_.MessageAcknowledge();
  // Each pass deletes the event it passes over, so the list runs out.
  for (;;) {
    EVENT_TYPE type = 0;
    EVENT_PERSISTENCE_TYPE persistence = 0;
    ULONG detail = 0;
    r = eventList_.GetDetailsFirstEvent(&type, &persistence, &detail);
    if (r < 0) return r;
    state->eventCode = type ? detail : 0;
    state->eventType = uint32_t(type);
    if (!type) return r;
    if (persistence == 2) r = eventList_.DeleteEvent(type);
    if (type != kEventRepeatable) return r;
    if (pendingPageDone_ > 0) {
      if (--pendingPageDone_ == 0 && !jobOpen_) {
        JobEndNotice();
        state->jobOpen = 0;
      }
      return r;
    }
    // A page-done nobody waits for is passed over only when it went with
    // the reading; one that stays would be found again at once.
    if (persistence != 2 || r < 0) return r;
  }
}

// Answers in two parts: first the event work that needs no binder, then the state. Off the network
// at level 2 the binder fills the state and its result replaces the first part's; at other levels
// fixed values are given. Without a binder only the first part runs.
LONG LanguageEncapsulator::FindState(_devstate* state, void* buffer, USHORT request) {
  if (!state) return pcl::kBadArgument;
  state->clearedWord = 0;
  state->setWord = 1;
  LONG r = 0;
  switch (request) {
    case 2:
      // SuppressEvents silences request 2 only; request 11 reads the events regardless.
      if (eventsEnabled_) r = ReadEvents(state);
      break;
    case 11:
      r = ReadEvents(state);
      break;
    case 7: case 8: case 9: {
      // This is what ends WaitForMonitor: the request number becomes its answer, provided the
      // awaited event is still first in the list.
      if (awaitedEvent_) {
        EVENT_TYPE first = 0;
        EVENT_PERSISTENCE_TYPE persistence = 0;
        ULONG detail = 0;
        r = eventList_.GetDetailsFirstEvent(&first, &persistence, &detail);
        if (r >= 0 && first == awaitedEvent_) {
          monitorResponse_ = request;
          awaitedEvent_ = 0;
        }
      }
      // The type comes from the caller's state, so its range is checked before it is used. Events
      // of persistence 3 are deleted here on the answer, while ReadEvents removes only those of
      // persistence 2.
      if (state->eventType >= 1 && state->eventType <= 54) {
        EVENT_TYPE type = EVENT_TYPE(state->eventType);
        EVENT_PERSISTENCE_TYPE persistence = 0;
        ULONG detail = 0;
        r = eventList_.GetDetailsSpecificEvent(&type, &persistence, &detail);
        if (r >= 0 && type && persistence == 3) r = eventList_.DeleteEvent(type);
      }
      // Of the three answers only 7 marks the job as closed.
      if (request == 7) {
        state->jobOpen = 0;
        jobOpen_ = false;
      }
      if (binder_) r = binder_->ProcessDSMResponse(request, EVENT_TYPE(state->eventType));
      break;
    }
    case 16:
      r = eventList_.MessageAcknowledge();
      r = eventList_.DeleteEvent(kEventAnnouncedApart);
      state->jobOpen = 0;
      jobOpen_ = false;
      break;
    default:
      break;
  }
  if (!binder_) return r;
  if (networkPort_) {
    state->statusLevel = uint32_t(StatusLevel());
  } else if (StatusLevel() == 2) {
    r = binder_->FindState(state, buffer, request);
  } else {
    switch (request) {
      // A flag of 1 set by SetRasterFlag is reported as 300; the page's start and end put it back
      // to 0.
      case 1: state->progress = uint16_t(rasterWord_ * 300u); break;
      case 3: state->request3Value = 0; break;
      case 4: state->request4Text[0] = 0; break;
      case 5: state->request5Text[0] = 0; break;
      case 6: state->request6Value = 0; break;
      default: break;
    }
  }
  return r;
}

// Does nothing, and reports success, while a job's path is open. The results of the writes are
// dropped, so only opening or closing the path can make it fail.
LONG LanguageEncapsulator::SelfTestPage(WCHAR* port) {
  if (dataPath_) return 0;
  LONG close = 0;
  LONG r = OnOwnPath(port, &close, [this](DataCommPath*, bool*) {
    static constexpr uint8_t kSelfTest[] = {0x1B, 'z'};
    // The universal exit sequence, which ends the current printer language after the self test.
    static constexpr uint8_t kExitLanguage[] = {0x1B, '%', '-', '1', '2', '3', '4', '5', 'X'};
    SendJobHeader();
    Write(kSelfTest, sizeof kSelfTest);
    Write(kExitLanguage, sizeof kExitLanguage);
    return LONG(0);
  });
  return r < 0 ? r : close;
}

// Compares the fitted pen with the expected one. When queries are off or the path cannot ask, the
// kind stays kNoPenInformation, and that is a wrong pen too unless the caller expects just that.
LONG LanguageEncapsulator::CheckPenKind(USHORT expected, WCHAR* port) {
  BASICINFO info{};
  LONG r = capabilities_->GetBasicInfo(&info);
  if (r < 0) return r;
  int enabled = 0;
  r = PenQueriesEnabled(&enabled);
  if (r < 0) return r;
  USHORT kind = kNoPenInformation;
  LONG close = 0;
  if (!enabled) {
    kind = kNoPenInformation;
  } else if (StatusLevel() == 2) {
    r = binder_->QueryCCMPen(1, &kind);
  } else if (!dataPath_) {
    r = OnOwnPath(port, &close, [&](DataCommPath* path, bool*) { return path->QueryPenType(nullptr, expected, &kind); });
  } else {
    return pcl::kJobPathOpen;
  }
  if (r == kPathNotSupported) {
    kind = kNoPenInformation;
    r = 0;
  }
  if (r >= 0) {
    if (kind == kPenKind21) r = RecordColourPen(port ? port : port_);
    if (r >= 0) r = kind == expected ? 0 : pcl::kWrongPen;
  }
  // A failed query or a wrong pen comes before an error in closing the path.
  return r ? r : close;
}

LONG LanguageEncapsulator::ControlPrinter(ULONG code, long value, WCHAR* port) {
  switch (code) {
    case 106:
      // The value names the stored job: an id, as a resource name does.
      return SendCannedJob(static_cast<WCHAR*>(reinterpret_cast<void*>(uintptr_t(value))), port);
    case 109:
      // Raises the count that ReadEvents lowers and that the first-page pen check waits on, for a
      // page this object did not begin.
      ++pendingPageDone_;
      return 0;
    case 111: {
      int spooler = 0, network = 0, file = 0;
      LONG r = GetPathAttributes(port ? port : port_, &spooler, &network, &file);
      if (r < 0) return r;
      if (!network && StatusLevel() == 2) return 0;
      return eventList_.AddEvent(6);
    }
    case 113:
      return CheckPenKind(USHORT(value), port);
    case 122:
      return SelfTestPage(port);
    default:
      // Codes not handled above need a binder; without one they succeed and do nothing.
      return binder_ ? binder_->ControlPrinter(code, value) : 0;
  }
}

LONG LanguageEncapsulator::QueryPenAlign(WCHAR* port, int* out) {
  if (!out) return pcl::kBadArgument;
  *out = 0;
  int enabled = 0;
  LONG r = PenQueriesEnabled(&enabled);
  // Only level 2 can answer. Otherwise *out stays 0 with a result of 0, so a 0 there can also mean
  // that nobody was asked.
  if (r < 0 || !enabled || StatusLevel() != 2) return r < 0 ? r : 0;
  r = binder_->QueryPenAlign(port, out);
  return r == kPathNotSupported ? 0 : r;
}

LONG LanguageEncapsulator::PreInitializePens(WCHAR* port) {
  // The binder's result is not passed on, so a failure here does not reach the caller.
  if (binder_) binder_->PreInitializePens(port);
  return 0;
}

// Finds a stored job among a library's resources and sends it on a path of its own. The bytes lie
// in the loaded library, so resource and library are released only after the sending is done, in
// reverse order of loading.
LONG LanguageEncapsulator::SendCannedJob(WCHAR* resourceName, WCHAR* port) {
  ULONG module = 0;
  if (CSLoadLibrary(StoredJobLibrary(), &module) < 0 || !module) return pcl::kStoredJobMissing;
  // A resource type given as a number travels in the pointer itself, as with MAKEINTRESOURCE, and
  // is never read as a string.
  const WCHAR* type = static_cast<const WCHAR*>(reinterpret_cast<void*>(uintptr_t(kStoredJobType)));
  ULONG found = CSFindResource(module, resourceName, type);
  // Each step runs only if the one before it succeeded, so a failure anywhere leaves bytes null
  // and the result at kStoredJobMissing.
  ULONG size = found ? CSSizeofResource(module, found) : 0;
  ULONG loaded = found ? CSLoadResource(module, found) : 0;
  const uint8_t* bytes = loaded ? static_cast<const uint8_t*>(CSLockResource(loaded)) : nullptr;
  LONG r = pcl::kStoredJobMissing, close = 0;
  if (bytes) {
    r = OnOwnPath(port, &close, [&](DataCommPath*, bool* closeIt) {
      LONG w = SendJobHeader();
      // If not even the header gets through, the path is dropped without a Close; a failure
      // further on still closes it.
      if (w < 0) {
        *closeIt = false;
        return w;
      }
      size_t left = size;
      while (w >= 0 && left >= kStoredJobPiece) {
        w = Write(bytes, kStoredJobPiece);
        bytes += kStoredJobPiece;
        left -= kStoredJobPiece;
      }
      // Sends the rest that is shorter than a whole piece; a size that is an exact multiple leaves
      // nothing to send.
      if (w >= 0 && left) w = Write(bytes, left);
      return w;
    });
  }
  // bytes was moved on while sending and no longer points to the start, but it stays non-null and
  // so still tells that the resource was locked.
  if (bytes) CSUnlockResource(loaded);
  if (loaded) CSFreeResource(loaded);
  CSFreeLibrary(module);
  return r < 0 ? r : close;
}

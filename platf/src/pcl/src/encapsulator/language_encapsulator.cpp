#include "language_encapsulator.h"

#include <algorithm>
#include <cstring>

#include <nt/time.h>

#include <cap_format.h>
#include <comm_path.h>
#include <device_context.h>
#include <page_data.h>
#include <printmode.h>
#include <qz_wrappers.h>
#include <settings_access.h>

#include "pcl/escape_table.h"

namespace {

// Option byte bits.
constexpr ULONG kOptJobStartEntries = 0x01, kOptJobEndExit = 0x02, kOptEject = 0x08, kOptZeroPad = 0x10;
constexpr ULONG kOptLanguageEntry = 0x20, kOptTrailer = 0x40, kOptJobValue = 0x80;

constexpr uint16_t kBlackOnlyArea = 0xFFFF;
constexpr int kNoAngle = -1;
// Waits for the monitor's answer sleep this long a step, this many steps at most.
constexpr DWORD kMonitorStepMs = 50;
constexpr int kMonitorSteps = 100;

void CopyName(WCHAR* out, const WCHAR* in, size_t chars) {
  size_t i = 0;
  if (in)
    for (; i + 1 < chars && in[i]; ++i) out[i] = in[i];
  out[i] = 0;
}

PrintMode ModeOf(const PUBLICPAGEDATA* page) {
  PrintMode mode;
  if (page) {
    std::memcpy(mode.data(), page->printMode, sizeof page->printMode);
    mode.Set16(124, page->printModeTail);
  }
  return mode;
}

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

}  // namespace

LanguageEncapsulator::LanguageEncapsulator(VPCapabilities* capabilities, WCHAR* port, WCHAR* printerName, long* err)
    : VPDataEncapsulator(capabilities, port, printerName, err),
      capabilities_(capabilities),
      sink_(*this),
      raster_(sink_, escapes_.bytes, words_, pool_) {
  CopyName(port_, port, 128);
  // The real (model) name comes from the shared library's name lookup; until
  // it is linked here the printer name stands for it.
  CopyName(realName_, printerName, 257);
  int spooler = 0, network = 0, file = 0;
  long r = GetPathAttributes(port_, &spooler, &network, &file);
  if (err) *err = r;
  if (r < 0) return;
  networkPort_ = network != 0;
  localPort_ = !network && !file;
  if (err) *err = 0;
  if (!capabilities_) {
    if (err) *err = -4;
    return;
  }
  r = capabilities_->GetEncapsulatorData(&encapsulatorData_);
  if (r >= 0) r = capabilities_->FillEscapeTable(&escapes_);
  if (r < 0) {
    if (err) *err = r;
    return;
  }
  std::copy(encapsulatorData_.words, encapsulatorData_.words + 6, words_);
  raster_.SetOptionWords(words_);
}

LanguageEncapsulator::~LanguageEncapsulator() {
  delete dataPath_;
  dataPath_ = nullptr;
}

LONG LanguageEncapsulator::Write(const void* data, size_t length) {
  if (!dataPath_) return kPathDeviceNotOpen;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // The path takes at most 65535 bytes a call.
  while (length) {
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

pcl::BlackAreaSource* LanguageEncapsulator::PageScan(PUBLICPAGEDATA*) {
  // The page-scan queries are not part of this build yet: a page has no
  // scan record, so no pick by colour and no black-only areas.
  return nullptr;
}

LONG LanguageEncapsulator::BeginJob(DeviceContext* dc, USHORT noDocument, WCHAR*, WCHAR* printerName, long,
                                    WCHAR* port, long) {
  jobDc_ = dc;
  noDocument_ = noDocument;
  if (printerName) CopyName(realName_, printerName, 257);
  if (port) CopyName(port_, port, 128);
  raster_.EndPage();
  LONG r = raster_.AllocateCaches();
  if (r < 0) return r;
  firstPage_ = true;
  pageCount_ = 0;
  r = OpenJobPath();
  if (r < 0) return r;
  r = SendJobHeader();
  if (r >= 0 && (optionWord_ & kOptJobStartEntries)) {
    r = Escape(1);
    if (r >= 0) r = Escape(0);
  }
  if (r >= 0 && (optionWord_ & kOptLanguageEntry)) r = Escape(2);
  if (r >= 0 && localPort_ && (words_[4] & 0x10) && (optionWord_ & kOptJobValue)) {
    uint8_t entry[pcl::kEscapeEntryBytes];
    // No component supplies the job value; the printer takes 0.
    uint16_t length = pcl::CompleteJobEntry(escapes_.bytes, 0, entry);
    if (length) r = Write(entry, length);
  }
  if (r < 0) return r;
  jobOpen_ = true;
  return 0;
}

LONG LanguageEncapsulator::SendJobHeader() {
  if (!dataPath_) return 0;
  if (optionWord_ & kOptZeroPad) {
    static constexpr uint8_t kZeros[600] = {};
    LONG r = Write(kZeros, sizeof kZeros);
    if (r < 0) return r;
  }
  return Escape(7);
}

LONG LanguageEncapsulator::EndJob(int abort) {
  jobOpen_ = false;
  raster_.FreeCaches();
  rasterWord_ = 0;
  LONG trailer = 0, close = 0;
  if (abort) {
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
  // The job-end notice to the monitor posts only with a status level, and
  // this build has no printer-management binder: nothing to post.
  if (dataPath_) {
    close = dataPath_->Close(jobDc_);
    if (close < 0) dataPath_->ProcessGRV(0, close);
    delete dataPath_;
    dataPath_ = nullptr;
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

LONG LanguageEncapsulator::EncapsulatePick(PUBLICPAGEDATA* page, DeviceContext* dc) {
  jobDc_ = dc;
  if (!page) return -4;
  LONG r = Escape(4);
  if (r >= 0) r = Escape(PaperGroupEntry(page->paperSize));
  if (r >= 0 && (words_[0] & 0x08)) {
    if (pcl::BlackAreaSource* scan = PageScan(page))
      r = Escape(!scan->IsColorOnPage() && page->media <= 1 ? 78 : 77);
  }
  if (r >= 0) r = Escape(PaperSizeEntry(page->paperSize));
  if (r >= 0 && page->paperSize != 270 && page->paperSize != 271) r = Escape(38);
  if (r >= 0) r = Escape(MediaGroupEntry(page->media));
  if (r >= 0) r = Flush();
  return r;
}

LONG LanguageEncapsulator::PickAndKick(DeviceContext* dc) {
  PUBLICPAGEDATA* page = dc ? dc->pageData : nullptr;
  page_ = page;
  jobDc_ = dc;
  LONG r = EncapsulatePick(page, dc);
  if (r < 0) return r;
  return EndPage();
}

int LanguageEncapsulator::RotationAngle() const {
  if (!page_) return kNoAngle;
  if (page_->orientation == 1) return page_->gdiFormat[10];
  if (page_->orientation == 2) return page_->gdiFormat[11];
  return kNoAngle;
}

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

void LanguageEncapsulator::StartRasterPage() {
  PrintMode mode = ModeOf(page_);
  pcl::RasterPage page;
  page.colourSelection = mode.U32(capfmt::kModeColourSelect);
  page.blackHandling = mode.U32(capfmt::kModeBlackTreatment);
  page.doubling = mode.U32(capfmt::kModeDoubling);
  page.rotation = rotation_;
  page.unitOfMeasure = unitOfMeasure_;
  page.rowResolution = rowResolution_;
  bool areas = page_ && page_->media <= 1;
  raster_.StartPage(page, areas ? PageScan(page_) : nullptr);
}

LONG LanguageEncapsulator::SetupPage(USHORT xResolution, USHORT yResolution, ULONG rowResolution) {
  if (!page_) return -4;
  xResolution_ = xResolution;
  yResolution_ = yResolution;
  PrintMode mode = ModeOf(page_);
  int angle = RotationAngle();
  if (mode.getDyeInfoCMYBitDepth()) rowResolution_ = uint16_t(rowResolution);
  else rowResolution_ = (angle == 90 || angle == 270) ? page_->blackRes[0] : page_->blackRes[1];

  int spooler = 0, network = 0, file = 0;
  LONG r = GetPathAttributes(portName_, &spooler, &network, &file);
  if (r < 0) return r;
  if (!((words_[4] & 0x80) && spooler == 0 && noDocument_ == 0)) {
    r = EncapsulatePick(page_, jobDc_);
    if (r < 0) return r;
  }

  uint16_t media = page_->media, quality = page_->quality;
  bool special = (media >= 2 && media <= 8 &&
                  (((words_[4] & 0x04) && quality == 1) || ((words_[4] & 0x08) && quality == 0))) ||
                 (media == 1 && (words_[4] & 0x100) && quality == 0) || (page_->modelOption && quality != 2);
  if (special) Escape(75);

  switch (media) {
    case 2: case 4: case 6: case 7: case 8:
      r = Escape(44u + mode.U16(capfmt::kModeMediaCommand));
      break;
    case 3: case 5:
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
    default: return kBadRowResolution;
  }
  if (r < 0) return r;

  if (quality == 0) {
    r = Escape(66);
  } else if (quality == 1) {
    if (words_[4] & 0x01) {
      const uint8_t block[10] = {0x1B, '*', 'o', '5', 'W', 0x07, 0x08, 0x00, 0x00,
                                 uint8_t(page_->pageBlank ? 0x01 : 0x02)};
      r = Write(block, sizeof block);
    }
    if (r >= 0) r = Escape(65);
  } else if (quality == 2) {
    r = Escape(64);
  } else {
    return kBadQuality;
  }
  if (r < 0) return r;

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
    pcl::Parameterised(cmd, "&l", int32_t(range.maxWidth) - format.words[0] + format.words[3], 'E');
    r = Write(cmd.data(), cmd.size());
    if (r < 0) return r;
  }
  r = Flush();
  if (r < 0) return r;
  StartRasterPage();
  return 0;
}

LONG LanguageEncapsulator::TopOfPage() {
  LONG r = Flush();
  if (r < 0) return r;
  if (!(words_[3] & 0x10)) return kTopOfPageRefused;
  if (!page_) return -4;
  PAPERFORMAT f{};
  r = capabilities_->GetPaperFormat(&f, page_->paperBits[0], page_->paperBits[1], unitOfMeasure_, unitOfMeasure_,
                                    page_->orientation, page_->customWidth, page_->customHeight);
  if (r < 0) return r;
  const uint16_t* w = f.words;
  int32_t x = 0, y = 0;
  switch (rotation_) {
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

LONG LanguageEncapsulator::EndPage() {
  LONG r = raster_.EndRaster();
  if (r >= 0 && (optionWord_ & kOptEject) && !BannerPaper()) r = Escape(5);
  if (r >= 0) r = Escape(6);
  if (r >= 0) r = Flush();
  if (r < 0) return r;
  return raster_.EndPage();
}

LONG LanguageEncapsulator::SetGraphicsMode(GraphicsModeRecord* record, int) {
  if (!record) return -4;
  return raster_.SetGraphicsMode(pcl::ReadRasterFormat(record));
}

LONG LanguageEncapsulator::BeginRasterRow(int planes, int rowBlackPlanes, int* lastPlane, ULONG rowFlags) {
  return raster_.BeginRasterRow(planes, rowBlackPlanes, lastPlane, rowFlags);
}

LONG LanguageEncapsulator::SendPlaneRow(BYTE* data, ULONG bytes, ULONG nonBlank, int plane) {
  return raster_.SendPlaneRow(data, bytes, nonBlank, plane);
}

LONG LanguageEncapsulator::SkipVertical(int first, long amount) {
  return raster_.SkipVertical(first, int32_t(std::clamp<long>(amount, INT32_MIN, INT32_MAX)));
}

LONG LanguageEncapsulator::WriteData(const void* data, long length) {
  if (length < 0 || (length && !data)) return -4;
  return Write(data, size_t(length));
}

LONG LanguageEncapsulator::WriteRaw(const void* data, long length) { return WriteData(data, length); }

LONG LanguageEncapsulator::SendText(const TEXTLISTELM*) { return 0; }

LONG LanguageEncapsulator::BeginPage(PUBLICPAGEDATA* page, USHORT, DeviceContext* dc) {
  jobDc_ = dc;
  page_ = page;
  paperCode_ = page ? page->paperSize : 0;
  rasterWord_ = 0;
  firstPage_ = false;
  if (localPort_ || networkPort_) {
    ++pendingPageDone_;
    ++pageCount_;
  }
  return 0;
}

LONG LanguageEncapsulator::FinishPage() {
  rasterWord_ = 0;
  page_ = nullptr;
  return 0;
}

LONG LanguageEncapsulator::SetRasterFlag(int value) {
  rasterWord_ = USHORT(value);
  return 0;
}

LONG LanguageEncapsulator::RegisterEventMessage(EVENT_TYPE, void* window, USHORT message) {
  statusWindow_ = static_cast<HWND>(window);
  statusMessage_ = message;
  eventList_.RegisterStatusMonitor(window, message);
  return 0;
}

LONG LanguageEncapsulator::UnregisterEventMessage(EVENT_TYPE, void*) {
  statusWindow_ = nullptr;
  statusMessage_ = 0;
  eventList_.RegisterStatusMonitor(nullptr, 0);
  return 0;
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

LONG LanguageEncapsulator::StatusLevel() { return 0; }

LONG LanguageEncapsulator::FindState(_devstate*, void*, USHORT) { return 0; }

LONG LanguageEncapsulator::ControlPrinter(ULONG, long, WCHAR*) { return 0; }

LONG LanguageEncapsulator::QueryPenAlign(WCHAR*, int* out) {
  if (out) *out = 0;
  return 0;
}

LONG LanguageEncapsulator::PreInitializePens(WCHAR*) { return 0; }

LONG LanguageEncapsulator::SendCannedJob(WCHAR*, WCHAR*) {
  if (dataPath_) return kJobPathOpen;
  return kStoredJobMissing;
}

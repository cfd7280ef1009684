/*
 * Records the calls that a job start and end make as strings, answers them with results the test
 * chooses, and runs a spooler job on top. SpoolJob installs its recorder and its error sink before
 * it starts the job, feeds packets through the write hook, and takes both out again when it goes.
 * Pages made by the recorder enter its live list and leave it when deleted, so the list shows
 * which pages still exist.
 */
#include "job_calls_fake.h"

#include <algorithm>
#include <cstring>

#include <nt/memory.h>
#include <nt/spooler.h>

#include "ddi_hooks.h"

namespace ddi_test {

LONG RecordingCalls::CreateDC(int flags, DeviceContext* dc, DCDriverSettings* s, PUBLICPAGEDATA* page) {
  createFlags = flags;
  settings = *s;
  // What the core copies that the job start reads back.
  dc->jobFlags = s->jobFlags;
  page->quality = s->printQuality;
  return Answer("CreateDC " + std::to_string(flags));
}

Page* RecordingCalls::NewPage(DeviceContext*, USHORT number, Page*, LONG* result) {
  *result = Answer("NewPage " + std::to_string(number));
  // The page is made whatever the result, so a test that sets a failure still gets an object to be
  // deleted.
  auto* page = new FakePage(this, number);
  live.push_back(page);
  return page;
}

PUBLICPAGEDATA* RecordingCalls::PageDataOf(Page* page) { return &static_cast<FakePage*>(page)->data; }

int RecordingCalls::ResSynStart(DeviceContext* dc, int) {
  JobOf(dc)->resSynHandle = 0x77;
  // The sense turns round here: the usual answer 0 becomes 1 for started, any other becomes 0.
  return Answer("ResSynStart") == 0 ? 1 : 0;
}

FakePage::~FakePage() {
  auto& l = owner->live;
  l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

SpoolJob::SpoolJob(const char16_t* printer) {
  ddi::DdiInstallJobCalls(&calls);
  ddi::DdiInstallSeams(&seams, nullptr);
  PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ALL_ACCESS};
  OpenPrinterW(const_cast<WCHAR*>(printer), &printer_, &d);
  dc_ = static_cast<DeviceContext*>(DrvSplStartDoc(printer_, 7));
}

SpoolJob::~SpoolJob() {
  // Ends a job the test did not end itself, while the recorder is still installed and alive.
  if (dc_) End();
  if (printer_) ClosePrinter(printer_);
  ddi::DdiInstallSeams(nullptr, nullptr);
  ddi::DdiInstallJobCalls(nullptr);
}

uint32_t SpoolJob::Write(const uint8_t* bytes, uint32_t size) {
  DWORD written = 0;
  DrvSplWritePrinter(dc_, const_cast<uint8_t*>(bytes), size, &written);
  return written;
}

bool SpoolJob::StartDoc(const NTDEVMODE& dm, uint32_t reset) {
  kmhalf::Bytes bytes(sizeof dm);
  std::memcpy(bytes.data(), &dm, sizeof dm);
  return kmhalf::StartDocPacket(bytes, reset).Send(*this);
}

LONG SpoolJob::End() {
  const LONG result = CleanupNTJob(dc_);
  // What Disable frees after the job end.
  if (jb()->driverData) {
    delete static_cast<Page*>(jb()->driverData->currentPage);
    LocalFree(jb()->driverData);
    jb()->driverData = nullptr;
  }
  DrvSplClose(dc_);
  // Keeps the destructor from ending the job twice.
  dc_ = nullptr;
  return result;
}

NTDEVMODE DefaultDevMode() {
  NTDEVMODE dm;
  SetDefaultDevMode(&dm, u"Office", 0);
  return dm;
}

}  // namespace ddi_test

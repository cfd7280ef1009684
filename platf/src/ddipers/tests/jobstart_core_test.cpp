// The job start and end over the real core, band engine, page object and
// image cache: a printer of the first model on LPT1.
#include <gtest/gtest.h>

#include <nt/spooler.h>

#include "ddi_hooks.h"
#include "ddi_jobstart.h"
#include "ddi_page.h"
#include "ddi_seams.h"
#include "kmhalf.h"
#include "vp_fixture.h"

using namespace vptest;

namespace {

// Runs a job with the default core calls; only the error report is replaced. Disable is not
// overridden, so the close alone ends the job if the test has not done so.
class RealJob : public kmhalf::PieceSink {
 public:
  RealJob() {
    // Installed before the job starts, so that errors from its first packet on land in this
    // object.
    ddi::DdiInstallSeams(&seams, nullptr);
    PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ALL_ACCESS};
    OpenPrinterW(W(kPrinter), &printer_, &d);
    dc = static_cast<DeviceContext*>(DrvSplStartDoc(printer_, 9));
  }
  // The spooler's close: Disable ends the job and frees its records.
  ~RealJob() override {
    // The close comes first because the job end inside it may still report through the seams and
    // use the printer.
    DrvSplClose(dc);
    ClosePrinter(printer_);
    ddi::DdiInstallSeams(nullptr, nullptr);
  }
  uint32_t Write(const uint8_t* bytes, uint32_t size) override {
    DWORD written = 0;
    DrvSplWritePrinter(dc, const_cast<uint8_t*>(bytes), size, &written);
    return written;
  }
  bool StartDoc(const NTDEVMODE& dm, uint32_t reset = 0) {
    kmhalf::Bytes bytes(sizeof dm);
    std::memcpy(bytes.data(), &dm, sizeof dm);
    return kmhalf::StartDocPacket(bytes, reset).Send(*this);
  }

  struct Seams : ddi::DdiSeams {
    std::vector<LONG> errors;
    void ReportError(LONG code, const WCHAR*) override { errors.push_back(code); }
  } seams;
  DeviceContext* dc = nullptr;

 private:
  HANDLE printer_ = nullptr;
};

class JobStartCore : public ::testing::Test {
 protected:
  void SetUp() override {
    printers::AddDriver();
    InstallModel(3);
    AddPrinter(kPrinter);
    SetDefaultDevMode(&dm, kPrinter, 0);
    // Quality 1 keeps resolution synthesis out of the start; the test that wants it sets 0.
    dm.dmQualityIndex = 1;
  }
  Plugin plugin;
  NTDEVMODE dm;
};

TEST_F(JobStartCore, StartsPagesAndEndsAJob) {
  RealJob job;
  ASSERT_TRUE(job.StartDoc(dm)) << (job.seams.errors.empty() ? 0 : job.seams.errors[0]);
  DeviceContext* dc = job.dc;
  EXPECT_NE(dc->virtualPrinter, nullptr);
  EXPECT_NE(dc->document, nullptr);
  DRIVERDATA* data = JobOf(dc)->driverData;
  ASSERT_NE(data, nullptr);
  EXPECT_NE(data->bandEngine, 0u);
  EXPECT_NE(data->dibCache, nullptr);
  ASSERT_NE(dc->currentPage, nullptr);
  // The page data lives inside the page object, so the two pointers must change together whenever
  // a page is replaced.
  EXPECT_EQ(dc->pageData, &static_cast<DDIPage*>(dc->currentPage)->data);
  EXPECT_NE(JobOf(dc)->coreModule, 0u);
  EXPECT_EQ(std::u16string(dc->portName), u"LPT1");

  EXPECT_TRUE(kmhalf::StartPagePacket().Send(job));
  // The same DEVMODE again with the reset word 1, in the middle of a page: the running job takes
  // it without reporting an error.
  EXPECT_TRUE(kmhalf::StartDocPacket(kmhalf::Bytes(reinterpret_cast<uint8_t*>(&dm),
                                                   reinterpret_cast<uint8_t*>(&dm) + sizeof dm),
                                     1)
                  .Send(job));
  EXPECT_TRUE(job.seams.errors.empty());

  // Called directly so that the records can be looked at after the job end; the destructor's close
  // frees them later and must cope with a job already ended.
  EXPECT_GE(CleanupNTJob(dc), 0);
  EXPECT_EQ(dc->document, nullptr);
  EXPECT_EQ(JobOf(dc)->coreModule, 0u);
  // The fresh page that Disable destroys; the document cleared the
  // record's own current page when it closed.
  ASSERT_NE(data->currentPage, nullptr);
  EXPECT_EQ(static_cast<DDIPage*>(data->currentPage)->pageNumber, 0);
}

TEST_F(JobStartCore, QualityZeroStartsResolutionSynthesis) {
  dm.dmQualityIndex = 0;
  RealJob job;
  ASSERT_TRUE(job.StartDoc(dm));
  // The model's tables may put another quality in place of 0, and then there is no synthesis to
  // look at. Leaving here still ends the job through the destructor.
  if (job.dc->pageData->quality != 0) GTEST_SKIP() << "the model overrides quality 0 for this media";
  EXPECT_EQ(JobOf(job.dc)->resSynStarted, 1);
  EXPECT_NE(JobOf(job.dc)->resSynHandle, 0u);
  // The end must clear the flag, the handle and the module together, or a later stop would work on
  // a library already let go.
  EXPECT_GE(CleanupNTJob(job.dc), 0);
  EXPECT_EQ(JobOf(job.dc)->resSynStarted, 0);
  EXPECT_EQ(JobOf(job.dc)->resSynHandle, 0u);
  EXPECT_EQ(JobOf(job.dc)->resSynModule, 0u);
}

TEST_F(JobStartCore, ASecondJobOnABusyPortFails) {
  // Holds LPT1 for the whole test: its virtual printer stays on the port until the destructor
  // runs, after the second job's. The second start is therefore refused with -15, its only report.
  RealJob first;
  ASSERT_TRUE(first.StartDoc(dm));
  RealJob second;
  EXPECT_FALSE(second.StartDoc(dm));
  EXPECT_EQ(second.seams.errors, std::vector<LONG>{-15});
}

}  // namespace

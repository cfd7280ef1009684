// The encapsulator under test: job and own paths that keep what they are
// given, a stand-in binder, and the model's capabilities.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <comm_path.h>
#include <device_context.h>
#include <model_install.h>
#include <page_data.h>
#include <papergeom.h>

#include "language_encapsulator.h"
#include "stream_fixture.h"

namespace pcltest {

// A job path that keeps what it is given.
class MemoryPath final : public DataCommPath {
 public:
  // The output string belongs to the caller and must outlive the path. That way the bytes can
  // still be read after the path is deleted.
  MemoryPath(std::string* out, LONG closeResult)
      : DataCommPath(reinterpret_cast<HANDLE>(1), nullptr, &err_, nullptr, u"no_such_spooler"),
        out_(out),
        closeResult_(closeResult) {}
  LONG Open() override { return 0; }
  LONG Close(DeviceContext*) override { return closeResult_; }
  LONG Read(DeviceContext*, void*, ULONG* count) override {
    *count = 0;
    return 0;
  }
  // A failing write keeps nothing and leaves the count of written bytes untouched.
  LONG Write(DeviceContext*, const void* data, USHORT length, ULONG* written) override {
    if (failWrites) return kPathSpoolerWriteFailed;
    out_->append(static_cast<const char*>(data), length);
    if (pieces) pieces->push_back(length);
    *written = length;
    return 0;
  }
  // Gives the prepared answers in order, one per call. Once they run out, the path reports that it
  // has no pen information and leaves the kind unset. Every call is counted, including those
  // without an answer.
  LONG QueryPenType(DeviceContext*, USHORT expected, USHORT* type) override {
    expectedKinds.push_back(expected);
    size_t n = penQueries++;
    if (n >= penAnswers.size()) return kPathNotSupported;
    *type = penAnswers[n].kind;
    return penAnswers[n].result;
  }
  struct PenAnswer {
    LONG result;
    USHORT kind;
  };
  std::vector<PenAnswer> penAnswers;
  std::vector<USHORT> expectedKinds;
  size_t penQueries = 0;
  // Null unless a test wants the size of each write; the encapsulator below sets it for its own
  // paths only.
  std::vector<USHORT>* pieces = nullptr;
  LONG Flush(DeviceContext*) override { return 0; }
  LONG IsMode1() override { return 0; }
  LONG IsMode2() override { return 0; }
  LONG IsMode3() override { return 0; }
  bool failWrites = false;

 private:
  LONG err_ = 0;
  std::string* out_;
  LONG closeResult_;
};

// Overrides the calls that open paths or load resources, so the real encapsulator logic runs with
// its output in strings and no printer or spooler.
class TestEncapsulator final : public LanguageEncapsulator {
 public:
  TestEncapsulator(VPCapabilities* caps, long* err, const WCHAR* port = u"LPT1:",
                   const WCHAR* printer = u"Brevant 1400C")
      : LanguageEncapsulator(caps, const_cast<WCHAR*>(port), const_cast<WCHAR*>(printer), err) {
    // Runs after the base constructor, so the markers replace whatever it left in the table.
    pcltest::FillMarkerTable(escapes_.bytes);
  }
  LONG OpenJobPath() override {
    // The base class and the test share this object, so a test can still change the path, for
    // example failWrites, once the job is open. The answers and the close result are copied at
    // this point, and later changes to the members reach only the next path.
    path = new MemoryPath(&stream, closeResult);
    path->penAnswers = penAnswers;
    dataPath_ = path;
    return path ? 0 : -3;
  }
  // A stand-in scan when a test gives one, else the page's own record.
  pcl::BlackAreaSource* PageScan(PUBLICPAGEDATA* page) override {
    return scan ? scan : LanguageEncapsulator::PageScan(page);
  }
  // The path is handed out even when openResult is a failure, so the caller has something to
  // delete, and it counts in ownPaths all the same. The port must not be null, since it is stored
  // as a string. Output and piece sizes of successive paths add up in the same members.
  LONG OpenOwnPath(WCHAR* port, DataCommPath** out) override {
    ownPorts.emplace_back(port);
    ownPath = new MemoryPath(&ownStream, closeResult);
    ownPath->penAnswers = penAnswers;
    ownPath->pieces = &ownPieces;
    *out = ownPath;
    ++ownPaths;
    return openResult;
  }
  const WCHAR* StoredJobLibrary() const override { return library; }
  // Only the pointer is kept: the caller owns the binder and must keep it alive for as long as
  // calls can reach it.
  void SetBinder(BinderSeam* binder) { binder_ = binder; }
  BinderSeam* Binder() const { return binder_; }
  // The page's own scan record, whatever `scan` says.
  pcl::BlackAreaSource* OwnScan(PUBLICPAGEDATA* page) { return LanguageEncapsulator::PageScan(page); }
  HWND StatusWindow() const { return statusWindow_; }
  EventList& Events() { return eventList_; }
  std::string stream;
  std::string ownStream;
  std::vector<std::u16string> ownPorts;
  std::vector<USHORT> ownPieces;
  MemoryPath* ownPath = nullptr;  // the last; the encapsulator deletes it
  int ownPaths = 0;
  LONG openResult = 0;
  std::vector<MemoryPath::PenAnswer> penAnswers;
  const WCHAR* library = u"uires.DLL";
  LONG closeResult = 0;
  MemoryPath* path = nullptr;
  pcl::BlackAreaSource* scan = nullptr;
};

// A numeric resource name.
inline WCHAR* JobId(uintptr_t id) { return static_cast<WCHAR*>(reinterpret_cast<void*>(id)); }

// Answers what it is told and counts what it is asked.
struct FakeBinder : BinderSeam {
  // At level 2 the tests expect pen questions to go to the binder; the default of 1 leaves them to
  // a path.
  LONG StatusLevel() override { return level; }
  LONG ControlPrinter(ULONG code, long value) override {
    controls.push_back({code, value});
    return controlResult;
  }
  LONG QueryCCMPen(int clientType, USHORT* kind) override {
    clients.push_back(clientType);
    *kind = pen;
    return penResult;
  }
  // Sets needs to 1 even when the result is a failure, so a 0 seen by a test must come from the
  // encapsulator.
  LONG QueryPenAlign(WCHAR*, int* needs) override {
    *needs = 1;
    return alignResult;
  }
  // Returns a failure each time, so a caller that passed it on would be noticed.
  LONG PreInitializePens(WCHAR*) override {
    ++preInits;
    return -1;
  }
  LONG RegisterEventMessage(EVENT_TYPE, void*, USHORT) override { return 0; }
  LONG UnregisterEventMessage(EVENT_TYPE, void*) override { return 0; }
  LONG FindState(_devstate*, void*, USHORT request) override {
    findStates.push_back(request);
    return 0;
  }
  LONG ProcessDSMResponse(USHORT request, EVENT_TYPE type) override {
    responses.push_back({request, type});
    return 0;
  }
  // The call is recorded before the result is given, so a refused open shows up in jobCalls as
  // well.
  LONG OpenJob(WCHAR*) override {
    jobCalls.push_back("open");
    return openResult;
  }
  LONG CloseJob() override {
    jobCalls.push_back("close");
    return 0;
  }
  LONG CancelJob() override {
    jobCalls.push_back("cancel");
    return 0;
  }
  LONG openResult = 0;
  std::vector<std::string> jobCalls;
  LONG level = 1;
  LONG controlResult = 0;
  USHORT pen = 20;
  LONG penResult = 0;
  LONG alignResult = 0;
  int preInits = 0;
  std::vector<std::pair<ULONG, long>> controls;
  std::vector<int> clients;
  std::vector<USHORT> findStates;
  std::vector<std::pair<USHORT, EVENT_TYPE>> responses;
};

// A page without any black area, whichever row is asked for; only the answer about colour can be
// changed.
struct Scan : pcl::BlackAreaSource {
  bool IsColorOnPage() override { return colour; }
  void GetNextKArea(uint16_t, uint16_t* first, uint16_t* last) override { *first = *last = pcl::kNoArea; }
  bool colour = false;
};

// Each test starts with a freshly installed model, capabilities read from it, and a blank page. A
// failed ASSERT in SetUp keeps the test body from running on half-built state.
struct EncapsulatorTest : ::testing::Test {
  void SetUp() override {
    std::ifstream in(PCL_MODEL_FILE, std::ios::binary);
    capdb::Bytes image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string error;
    // The model has to be installed before VPCapabilities is made, which is given the same file
    // name.
    ASSERT_TRUE(capdb::InstallModel(image, "BRV1400.QZC", error)) << error;
    long err = 0;
    caps.reset(new VPCapabilities(u"LPT1:", u"Brevant 1400C", u"BRV1400.QZC", &err));
    ASSERT_EQ(err, 0);
    std::memset(&dc, 0, sizeof dc);
    // Everything not set below is zero, including expectedPen, so a test that needs a pen check
    // sets that field itself.
    std::memset(&page, 0, sizeof page);
    page.quality = 1;
    page.paperSize = 1;
    ULONG bits[2] = {};
    ASSERT_EQ(PaperSizeIndextoBitfield(1, bits), 0);
    page.paperBits[0] = bits[0];
    page.orientation = 1;
    page.pageBlank = 1;
    page.blackRes[0] = page.blackRes[1] = 300;
    // The context points at the fixture's page, so a test can change page at any time and the
    // encapsulator sees it through dc.
    dc.pageData = &page;
  }
  std::unique_ptr<TestEncapsulator> Make(const WCHAR* port = u"LPT1:") {
    // Starts at 1 so that the constructor has to report success itself.
    long err = 1;
    // The encapsulator uses the fixture's capabilities without owning them, so it must go before
    // the fixture does.
    std::unique_ptr<TestEncapsulator> e(new TestEncapsulator(caps.get(), &err, port));
    EXPECT_EQ(err, 0);
    return e;
  }
  LONG BeginJob(TestEncapsulator& e) {
    return e.BeginJob(&dc, 0, nullptr, const_cast<WCHAR*>(u"Brevant 1400C"), 0, const_cast<WCHAR*>(u"LPT1:"), 0);
  }

  std::unique_ptr<VPCapabilities> caps;
  DeviceContext dc;
  PUBLICPAGEDATA page;
};

}  // namespace pcltest

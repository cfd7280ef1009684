// A recording stand-in for what the job start and end call, and a job on
// the hooks of a real printer in the machine's spooler.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include <dc_functions.h>
#include <page.h>
#include <page_data.h>
#include <vpcaps_records.h>

#include "ddi_jobstart.h"
#include "ddi_seams.h"
#include "kmhalf.h"

namespace ddi_test {

struct FakePage;

struct RecordingCalls : ddi::JobCalls {
  std::vector<std::string> calls;
  std::map<std::string, LONG> answers;  // a call's result, 0 when absent
  std::set<std::u16string> vpPorts;     // ports with a virtual printer
  DCDriverSettings settings{};
  int createFlags = 0;
  uint16_t defaultPens = 5;
  int possible = 1;
  std::vector<FakePage*> live;

  LONG Answer(const std::string& call) {
    calls.push_back(call);
    auto it = answers.find(call);
    return it == answers.end() ? 0 : it->second;
  }
  LONG LoadCore(ULONG* module) override {
    *module = 0x10370000;
    return Answer("LoadCore");
  }
  LONG FreeCore(ULONG) override { return Answer("FreeCore"); }
  LONG CapGet(VPCapabilities** out, PerPrinter*) override {
    *out = reinterpret_cast<VPCapabilities*>(uintptr_t(0x40));
    return Answer("CapGet");
  }
  LONG CapQuery(VPCapabilities*, unsigned query, const void*, void* out) override {
    if (query == 8) static_cast<DEFAULTS*>(out)->defaults = 0xABCD0000u | defaultPens;
    return Answer("CapQuery " + std::to_string(query));
  }
  LONG CapFree(VPCapabilities*) override { return Answer("CapFree"); }
  LONG FindVP(WCHAR* port, WCHAR*) override {
    calls.push_back("FindVP");
    return vpPorts.count(port) ? 0 : -903;
  }
  LONG CreateDC(int flags, DeviceContext* dc, DCDriverSettings* s, PUBLICPAGEDATA* page) override;
  LONG GetVP(DeviceContext*) override { return Answer("GetVP"); }
  LONG DocCreate(DeviceContext* dc) override {
    const LONG result = Answer("DocCreate");
    if (result >= 0) dc->document = reinterpret_cast<Document*>(uintptr_t(0x50));
    return result;
  }
  LONG DocComplete(DeviceContext*) override { return Answer("DocComplete"); }
  LONG DocAbort(DeviceContext*) override { return Answer("DocAbort"); }
  LONG DocDestroy(DeviceContext*) override { return Answer("DocDestroy"); }
  LONG PortNotBusy(WCHAR*, WCHAR*) override { return Answer("PortNotBusy"); }
  LONG ResetDriver(DeviceContext*) override { return Answer("ResetDriver"); }
  LONG ResetPage(DeviceContext*) override { return Answer("ResetPage"); }
  LONG LoadBandEngine(DeviceContext*) override { return Answer("LoadBandEngine"); }
  LONG NewDibCache(DeviceContext*) override { return Answer("NewDibCache"); }
  Page* NewPage(DeviceContext*, USHORT number, Page* previous, LONG* result) override;
  PUBLICPAGEDATA* PageDataOf(Page* page) override;
  int ResSynPossible(int* os) override {
    calls.push_back("ResSynPossible");
    *os = 3;
    return possible;
  }
  int ResSynStart(DeviceContext* dc, int) override;
  void ResSynStop(DeviceContext*) override { calls.push_back("ResSynStop"); }
};

struct FakePage : Page {
  FakePage(RecordingCalls* owner, USHORT number) : owner(owner), number(number) {}
  ~FakePage() override;
  LONG InitPage(DeviceContext*, USHORT, void*) override { return 0; }
  LONG Render(DeviceContext*, USHORT, int) override { return 0; }
  LONG DestroyPage(DeviceContext*, int) override {
    owner->calls.push_back("DestroyPage " + std::to_string(number));
    return 0;
  }
  RecordingCalls* owner;
  USHORT number;
  PUBLICPAGEDATA data{};
};

// Reports land here; the job start and end are the real ones.
struct ReportingSeams : ddi::DdiSeams {
  std::vector<LONG> errors;
  void ReportError(LONG code, const WCHAR*) override { errors.push_back(code); }
  // SpoolJob::End runs the job end itself.
  void Disable(DeviceContext*) override {}
};

// A job of a printer on the hooks, the stand-ins installed.
class SpoolJob : public kmhalf::PieceSink {
 public:
  explicit SpoolJob(const char16_t* printer);
  ~SpoolJob() override;
  uint32_t Write(const uint8_t* bytes, uint32_t size) override;
  bool StartDoc(const NTDEVMODE& dm, uint32_t reset = 0);
  DeviceContext* dc() const { return dc_; }
  JOBBLOCK* jb() const { return JobOf(dc_); }
  // The job end as Disable runs it, then the hooks' close.
  LONG End();

  RecordingCalls calls;
  ReportingSeams seams;

 private:
  HANDLE printer_ = nullptr;
  DeviceContext* dc_ = nullptr;
};

// A valid DEVMODE of the default values.
NTDEVMODE DefaultDevMode();

}  // namespace ddi_test

// A plug-in that records what the core asks of an encapsulator.
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "altencp.h"
#include "encapsulator.h"

namespace {

// The mutex is not recursive and Note takes it itself, so code that already holds it, like the
// exports that touch the fields directly, must not call Note.
struct Journal {
  std::mutex lock;
  std::string text;
  std::map<std::string, long> answers;

  // Appends the line first, then looks up the answer by the call's name alone, without the detail.
  // With -3 set for EndJob, Note("EndJob", "1") adds the line "EndJob 1" and returns -3; a call
  // with no answer set returns 0.
  long Note(const std::string& call, const std::string& detail = {}) {
    std::lock_guard<std::mutex> hold(lock);
    text += call;
    if (!detail.empty()) text += ' ' + detail;
    text += '\n';
    auto it = answers.find(call);
    return it == answers.end() ? 0 : it->second;
  }
};

// Built on first use, which C++ makes thread-safe, so the recorders and the exports share one
// journal.
Journal& TheJournal() {
  static Journal journal;
  return journal;
}

// A null string gives an empty result, just as an empty one does. Each unit of 128 or above
// becomes one '?'.
std::string Narrow(const WCHAR* w) {
  std::string s;
  for (; w && *w; ++w) s += char(*w < 128 ? *w : '?');
  return s;
}

long Note(const std::string& call, const std::string& detail = {}) { return TheJournal().Note(call, detail); }

// Holds no job state of its own: an override's result comes from the answer set under its name, so
// a code set there reaches the core as if the real step had returned it.
class Recorder final : public VPDataEncapsulator {
 public:
  using VPDataEncapsulator::VPDataEncapsulator;
  // A destructor returns nothing, so an answer set for Delete has no effect; the line only marks
  // when the object went away.
  ~Recorder() override { Note("Delete"); }

  LONG BeginJob(DeviceContext*, USHORT jobFlags, WCHAR* outputPort, WCHAR* printerName, long cancelSelector,
                WCHAR* port, long secondJobWord) override {
    // Parts are joined by single spaces without quotes, so a null port shows as two spaces in a
    // row and a printer name with spaces spreads over several words.
    return Note("BeginJob", std::to_string(jobFlags) + ' ' + Narrow(outputPort) + ' ' + Narrow(printerName) + ' ' +
                                std::to_string(cancelSelector) + ' ' + Narrow(port) + ' ' +
                                std::to_string(secondJobWord));
  }
  LONG EndJob(int abort) override { return Note("EndJob", std::to_string(abort)); }
  LONG SendJobHeader() override { return Note("SendJobHeader"); }
  LONG SkipVertical(int, long amount) override { return Note("SkipVertical", std::to_string(amount)); }
  LONG SetupPage(USHORT, USHORT, ULONG) override { return Note("SetupPage"); }
  LONG EndPage() override { return Note("EndPage"); }
  LONG TopOfPage() override { return Note("TopOfPage"); }
  LONG SetGraphicsMode(GraphicsModeRecord*, int) override { return Note("SetGraphicsMode"); }
  LONG BeginRasterRow(int, int, int*, ULONG) override { return Note("BeginRasterRow"); }
  // Leaves no line and ignores any answer set under its name.
  LONG SendPlaneRow(BYTE*, ULONG, ULONG, int) override { return 0; }
  LONG WriteData(const void*, long length) override { return Note("WriteData", std::to_string(length)); }
  LONG SendText(const TEXTLISTELM*) override { return Note("SendText"); }
  LONG RegisterEventMessage(EVENT_TYPE type, void* window, USHORT message) override {
    // The window goes in as a decimal number, so this line can be matched with the one
    // UnregisterEventMessage writes.
    return Note("RegisterEventMessage", std::to_string(int(type)) + ' ' +
                                            std::to_string(reinterpret_cast<uintptr_t>(window)) + ' ' +
                                            std::to_string(message));
  }
  LONG UnregisterEventMessage(EVENT_TYPE type, void* window) override {
    return Note("UnregisterEventMessage",
                std::to_string(int(type)) + ' ' + std::to_string(reinterpret_cast<uintptr_t>(window)));
  }
  LONG QueryPenAlign(WCHAR*, int*) override { return Note("QueryPenAlign"); }
  LONG PreInitializePens(WCHAR*) override { return Note("PreInitializePens"); }
  LONG WriteRaw(const void*, long length) override { return Note("WriteRaw", std::to_string(length)); }
  LONG FindState(_devstate*, void*, USHORT request) override { return Note("FindState", std::to_string(request)); }
  LONG ControlPrinter(ULONG code, long value, WCHAR* port) override {
    return Note("ControlPrinter", std::to_string(code) + ' ' + std::to_string(value) + ' ' + Narrow(port));
  }
  LONG SetEventClientHwnd(void* window) override {
    return Note("SetEventClientHwnd", std::to_string(reinterpret_cast<uintptr_t>(window)));
  }
  LONG BeginPage(PUBLICPAGEDATA*, USHORT pageNumber, DeviceContext*) override {
    return Note("BeginPage", std::to_string(pageNumber));
  }
  LONG FinishPage() override { return Note("FinishPage"); }
  LONG SetRasterFlag(int value) override { return Note("SetRasterFlag", std::to_string(value)); }
  LONG SuppressEvents() override { return Note("SuppressEvents"); }
  LONG EnableEvents() override { return Note("EnableEvents"); }
  LONG PickAndKick(DeviceContext*) override { return Note("PickAndKick"); }
  LONG EncapsulatePick(PUBLICPAGEDATA*, DeviceContext*) override { return Note("EncapsulatePick"); }
  LONG StatusLevel() override { return Note("StatusLevel"); }
  LONG SendCannedJob(WCHAR*, WCHAR*) override { return Note("SendCannedJob"); }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) long LoadEncapsulator(VPDataEncapsulator** out,
                                                                        VPCapabilities* capabilities, WCHAR* port,
                                                                        WCHAR* printerName) {
  long err = 0;
  *out = new Recorder(capabilities, port, printerName, &err);
  if (!*out) return -3;
  const long answer = Note("LoadEncapsulator", Narrow(port) + ' ' + Narrow(printerName));
  // A negative error from the constructor wins over the set answer. In either case *out already
  // holds the new object, even when the result is a failure.
  return err < 0 ? err : answer;
}

extern "C" __attribute__((visibility("default"))) long AltEncpJournal(char* out, long size) {
  Journal& j = TheJournal();
  std::lock_guard<std::mutex> hold(j.lock);
  if (out && size > 0) {
    // One byte is kept for the terminating zero: with 10 bytes of text and size 4, three are
    // copied and 10 is returned, so a result of size or more means the copy was cut.
    const size_t n = std::min(j.text.size(), size_t(size - 1));
    std::memcpy(out, j.text.data(), n);
    out[n] = 0;
  }
  return long(j.text.size());
}

extern "C" __attribute__((visibility("default"))) void AltEncpAnswer(const char* call, long code) {
  Journal& j = TheJournal();
  std::lock_guard<std::mutex> hold(j.lock);
  if (!call || !*call) {
    j.answers.clear();
    j.text.clear();
    return;
  }
  // The answer holds for every later call of that name until it is replaced or cleared; the name
  // is not checked, so a misspelt one simply never matches.
  j.answers[call] = code;
}

// A printer of the first model on LPT1: with a chosen encapsulator type, the
// altencp plug-in's journal, a recording renderer and recording pages.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nt/module.h>

#include "altencp.h"
#include "caps_fixture.h"
#include "core_caps.h"
#include "device_context.h"
#include "page.h"
#include "printer_fixture.h"
#include "vp_job_renderer.h"

namespace vptest {

using printers::W;

inline constexpr const char16_t* kPrinter = u"Office";

// The model file with its encapsulator type and printer index set.
inline void InstallModel(uint32_t encapsulatorType, uint32_t printerIndex = 10) {
  // The model is split into records so that two fields of the main record can be patched, then
  // joined again into one image. Tests choose the plug-in through the type: 3 and 1 load it, 2 and
  // 0 are refused by the printer's constructor.
  auto records = captest::Records(captest::ModelFile());
  // A reference into records, not a copy: the two writes below must reach the image that is built
  // from records afterwards.
  captest::Bytes& main = captest::RecordOf(records, kCapMainRecord);
  coretest::Put32(main, capfmt::kEncapsulatorType, encapsulatorType);
  coretest::Put32(main, capfmt::kPrinterIndex, printerIndex);
  const captest::Bytes image = captest::Image(records);
  std::string error;
  // When the model database does not take the image, the same bytes go straight to the file, so a
  // test can still present a model that the installer refuses. The error text is dropped.
  if (!capdb::InstallModel(image, "BRV1400.QZC", error)) captest::WriteFile("C:\\WINNT\\BRV1400.QZC", image);
}

// The file name stored here has to match the one InstallModel uses. A printer added with
// printers::AddPrinter alone has no model, which MissingCapabilityFile relies on.
inline void AddPrinter(const char16_t* name, const char16_t* port = u"LPT1:") {
  printers::AddPrinter(name, port);
  printers::SetData(name, u"QZCFileName", u"BRV1400.QZC");
}

// The plug-in's journal; the test holds the module so that it outlives the
// printers that load and free it.
class Plugin {
 public:
  Plugin() {
    module_ = LoadLibraryW(u"altencp.DLL");
    // The cast goes through void (*)() because compilers accept that type as a neutral step
    // between unlike function pointers. An export that is not found leaves the pointer null, which
    // ok() reports.
    journal_ = reinterpret_cast<AltEncpJournalFn>(reinterpret_cast<void (*)()>(GetProcAddress(module_, kAltEncpJournal)));
    answer_ = reinterpret_cast<AltEncpAnswerFn>(reinterpret_cast<void (*)()>(GetProcAddress(module_, kAltEncpAnswer)));
    if (answer_) answer_("", 0);
  }
  ~Plugin() {
    if (module_) FreeLibrary(module_);
  }
  // A copy would free the same module handle a second time.
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;
  // Text, Lines, Answer and Clear call the pointers unchecked, so the fixtures assert this in
  // SetUp.
  bool ok() const { return journal_ && answer_; }
  std::string Text() const {
    // Asked without a buffer, the journal returns its length without the terminator. For 12
    // characters the buffer is 13, and the last one is cut off again below.
    std::string s(size_t(journal_(nullptr, 0)) + 1, '\0');
    journal_(s.data(), long(s.size()));
    s.resize(s.size() - 1);
    return s;
  }
  // Lines of the journal that begin with one of the calls named.
  std::vector<std::string> Lines(const std::vector<std::string>& calls) const {
    std::vector<std::string> out;
    const std::string t = Text();
    size_t at = 0;
    while (at < t.size()) {
      // The scan counts on a newline after the last line too, as the next search starts at end +
      // 1.
      const size_t end = t.find('\n', at);
      const std::string line = t.substr(at, end - at);
      // A name matches the whole line or the part before a space, so "EndJob" takes "EndJob 1" but
      // no longer call name. The result keeps the journal's order, not that of the list.
      for (const std::string& c : calls)
        if (line == c || line.rfind(c + ' ', 0) == 0) out.push_back(line);
      at = end + 1;
    }
    return out;
  }
  // The code stays in force for later calls until it is set again; a test puts 0 back to let the
  // call succeed.
  void Answer(const char* call, long code) const { answer_(call, code); }
  void Clear() const { answer_("", 0); }

 private:
  HMODULE module_ = nullptr;
  AltEncpJournalFn journal_ = nullptr;
  AltEncpAnswerFn answer_ = nullptr;
};

// Renderer calls, one string each.
inline std::vector<std::string>& RendererCalls() {
  // One list for the whole process. It outlives each renderer, so that a destructor can still
  // write to it, and keeps its entries between tests until somebody clears it.
  static std::vector<std::string> calls;
  return calls;
}

// Each call notes only the arguments that tests compare and answers 0, so the virtual printer
// carries on as after a success.
class RecordingRenderer final : public VPJobRenderer {
 public:
  ~RecordingRenderer() override { RendererCalls().push_back("Delete"); }
  LONG StartPage(VPDataEncapsulator*, CSMemCollection*, PUBLICPAGEDATA*, void*, void*, PAPERFORMAT*, ULONG code,
                 DeviceContext*, USHORT page, int, USHORT, USHORT, USHORT) override {
    RendererCalls().push_back("StartPage " + std::to_string(page) + " " + std::to_string(code));
    return 0;
  }
  LONG TopOfPage(PUBLICPAGEDATA*) override { return Note("TopOfPage"); }
  LONG SetGraphicsMode(PUBLICPAGEDATA*, BITMAP_OBJ*, USHORT, USHORT, BITMAP_OBJ*, USHORT, USHORT) override {
    return Note("SetGraphicsMode");
  }
  LONG ReceiveBitmaps(PUBLICPAGEDATA*, ULONG flags, short, short row, BITMAP_OBJ*, USHORT, USHORT, short, short,
                      BITMAP_OBJ*, USHORT, USHORT, short*, short*) override {
    return Note("ReceiveBitmaps " + std::to_string(flags) + " " + std::to_string(row));
  }
  LONG ReceiveBlankBand(long height) override { return Note("ReceiveBlankBand " + std::to_string(height)); }
  LONG ReceiveRaster(PUBLICPAGEDATA*, BYTE*, BYTE*, BYTE*, BYTE*, ULONG, ULONG rows, ULONG, ULONG blackRows) override {
    return Note("ReceiveRaster " + std::to_string(rows) + " " + std::to_string(blackRows));
  }
  LONG ReceiveText(TEXTLISTELM*, int) override { return Note("ReceiveText"); }
  LONG EndPage(long*, ULONG*) override { return Note("EndPage"); }

 private:
  static LONG Note(const std::string& s) {
    RendererCalls().push_back(s);
    return 0;
  }
};

// The caller takes over the new renderer; its "Delete" entry shows when the job lets it go.
inline LONG MakeRecordingRenderer(VPCapabilities*, DeviceContext*, VPJobRenderer** out) {
  *out = new RecordingRenderer;
  RendererCalls().push_back("Create");
  return 0;
}

// A page that notes each call as "<id>:<call>[ arguments]".
class RecordingPage final : public Page {
 public:
  // The log is borrowed and must outlive the page, because the destructor writes to it as well.
  RecordingPage(int id, std::vector<std::string>* log, LONG renderResult = 0)
      : id_(id), log_(log), renderResult_(renderResult) {}
  ~RecordingPage() override { Note("delete"); }
  LONG InitPage(DeviceContext*, USHORT number, void*) override {
    Note("init " + std::to_string(number));
    return 0;
  }
  LONG Render(DeviceContext* dc, USHORT number, int final) override {
    // A page rendered while the device context names another as current leaves a mark, as in
    // "1:render 2 0 !current".
    Note("render " + std::to_string(number) + " " + std::to_string(final) + (dc->currentPage == this ? "" : " !current"));
    return renderResult_;
  }
  LONG DestroyPage(DeviceContext*, int clear) override {
    Note("destroy " + std::to_string(clear));
    return 0;
  }

 private:
  void Note(const std::string& s) { log_->push_back(std::to_string(id_) + ":" + s); }
  int id_;
  std::vector<std::string>* log_;
  LONG renderResult_;
};

}  // namespace vptest

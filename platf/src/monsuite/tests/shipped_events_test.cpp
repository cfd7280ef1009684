// What a person at the screen sees for each event of the shipped first
// model: its detail word, read from the compiled model file, arrives in a
// trap while a page prints, and the status window shows a text and a picture.
#include <fstream>
#include <map>
#include <string>

#include <nt/gdi.h>
#include <plat/root.h>

#include "model_descriptor.h"
#include "status_drawing.h"
#include "status_fixture.h"
#include "status_text.h"
// After the platform headers: the capability fixture holds a static local.
#include "caps_fixture.h"

namespace {

using namespace statmon;

// Sends the detail word of each event type from 0 to 54 through a page-printing cycle of the
// status window, then compares the resulting text id, text, picture and monitoring state with a
// table of expectations. Types missing from the table fall back to one shared attention entry. The
// fixture's helpers read the text and picture back from the same context that the messages have
// just changed, so every check must follow the trap. A second test skips the messages and writes
// two event codes straight into that context.
enum class Picture { kNormal, kAttention };

// An entry with three initialisers leaves monitoringGoesOff false, meaning that monitoring is
// expected to stay on after the trap.
struct Shown {
  UINT textId;
  std::u16string text;
  Picture picture;
  bool monitoringGoesOff = false;
};

const Shown kNeedsAttention{1332, u"The printer needs attention", Picture::kAttention};

// By event type; every type not listed shows the plain attention state.
const std::map<EVENT_TYPE, Shown>& Expected() {
  // Built on the first call and kept until the program ends, so references into it stay valid for
  // the callers.
  static const std::map<EVENT_TYPE, Shown> shown = {
      {0, {1825, u"Printing page 1", Picture::kNormal}},
      {1, {1288, u"Job cancelled at the printer", Picture::kNormal}},
      {2, {1287, u"Printer is busy", Picture::kNormal}},
      {6, {1824, u"Idle", Picture::kNormal}},  // the page is done
      {10, {1281, u"Out of paper", Picture::kAttention}},
      {12, {1286, u"Printhead failure", Picture::kAttention}},
      {13, {1286, u"Printhead failure", Picture::kAttention}},
      {14, {1284, u"Ink cartridge missing", Picture::kAttention}},
      {15, {1284, u"Ink cartridge missing", Picture::kAttention}},
      {16, {1285, u"Ink low", Picture::kNormal}},
      {17, {1285, u"Ink low", Picture::kNormal}},
      {18, {1283, u"Door open", Picture::kAttention}},
      {19, {1282, u"Paper jam", Picture::kAttention}},
      {22, {1289, u"Align the ink cartridges", Picture::kAttention}},
      {23, {1289, u"Align the ink cartridges", Picture::kAttention}},
      {26, {1295, u"Cannot send data to the printer", Picture::kNormal}},
      {27, {1314, u"Printer is offline", Picture::kNormal, true}},
      {31, {1296, u"Print data could not be written", Picture::kNormal}},
      {32, {1313, u"Printer not connected", Picture::kNormal, true}},
      {33, {1313, u"Printer not connected", Picture::kNormal, true}},
      {39, {1292, u"Wrong ink cartridge", Picture::kAttention}},
      {40, {1292, u"Wrong ink cartridge", Picture::kAttention}},
      {41, {1291, u"Ink cartridge empty", Picture::kAttention}},
      {42, {1291, u"Ink cartridge empty", Picture::kAttention}},
      {44, {1294, u"Printer is switching off", Picture::kNormal}},
      {45, {1293, u"New ink cartridge found", Picture::kNormal}},
      {50, {1290, u"Load the special paper", Picture::kAttention}},
  };
  return shown;
}

class ShippedEventsTest : public stattest::MonitorFixture {
 protected:
  std::u16string Text() {
    WCHAR text[kStatusTextChars];
    LoadStatusText(Context(), text);
    return text;
  }
  // The bitmap id the picture control draws now.
  UINT PictureId() {
    // Empties the log first, because the check below accepts exactly one report; lines left from
    // an earlier draw would make the result 0.
    std::ofstream(plat::root::Folder("log") + "/msgmon.log", std::ios::trunc).flush();
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 120, 80);
    HGDIOBJ old = SelectObject(dc, bitmap);
    DrawPicture(dc, RECT{0, 0, 120, 80}, Context());
    // The bitmap has to leave the DC before it is deleted, since GDI does not delete a bitmap that
    // is still selected.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    const auto lines = stattest::Reports("MonLoadErrorBitmap");
    if (lines.size() != 1) return 0;
    const size_t at = lines[0].find(" id=");
    // Skips the four characters of " id=" and lets stoul stop at the first non-digit, so "
    // id=655360 found=1" gives 655360.
    return at == std::string::npos ? 0 : UINT(std::stoul(lines[0].substr(at + 4)));
  }
};

TEST_F(ShippedEventsTest, EveryEventOfTheFirstModelShowsItsTextAndPicture) {
  long err = 0;
  auto caps = captest::Open(captest::ModelFile(), &err);
  ASSERT_EQ(err, 0);
  stattest::FakePrinter& printer = printers_[u"LPT1"];
  MakeWindows({u"LPT1"});
  PRTCONTEXT& c = Context();
  const ModelDescriptor& model = *FindModelDescriptor(14);
  for (EVENT_TYPE type = 0; type < 55; ++type) {
    SCOPED_TRACE("event " + std::to_string(type));
    EventInfo info{};
    // A failed ASSERT ends the whole test, leaving later types unchecked, while a failed EXPECT
    // lets the loop go on.
    ASSERT_EQ(caps->GetEventInfo(type, &info), 0);
    const auto listed = Expected().find(type);
    // Both branches are lasting objects, so the reference is safe to hold: type 18 finds "Door
    // open", while type 3 is not listed and expects text 1332.
    const Shown& want = listed == Expected().end() ? kNeedsAttention : listed->second;

    // The context and printer are reused, so the last round's detail word and page count are
    // cleared before monitoring starts again.
    printer.eventCode = 0;
    c.pageCount = 0;
    Activate();
    ASSERT_TRUE(c.monitoringActive);
    Send(UM_DSM_PAGEBEGIN, 1);
    ASSERT_EQ(c.procedureState, uint32_t(kProcedurePrinting));
    // Set only once the printing state is confirmed, so the trap is what brings the detail word
    // into the context.
    printer.eventCode = info.detail;
    Send(UM_DSM_TRAP, 11);
    Pump();

    EXPECT_EQ(c.deviceState.eventCode, info.detail);
    EXPECT_EQ(StatusTextId(c.deviceState.eventCode, c.procedureState, false), want.textId)
        << std::hex << info.detail;
    EXPECT_EQ(Text(), want.text) << std::hex << info.detail;
    EXPECT_EQ(PictureId(), want.picture == Picture::kAttention ? model.secondBitmap : model.firstBitmap)
        << std::hex << info.detail;
    // The flag is inverted: types 27, 32 and 33 expect monitoringActive to be false here, and the
    // next round's Activate must turn it on again.
    EXPECT_EQ(c.monitoringActive, !want.monitoringGoesOff);
    Send(UM_DSM_CLOSE);
    Pump();
  }
}

// The states the window sets itself when it cannot reach the printer.
TEST_F(ShippedEventsTest, TheWindowsOwnFailureStatesHaveTexts) {
  // The bare subscript is there for its side effect of adding the printer before the windows are
  // made.
  printers_[u"LPT1"];
  MakeWindows({u"LPT1"});
  PRTCONTEXT& c = Context();
  const ModelDescriptor& model = *FindModelDescriptor(14);
  const struct {
    uint32_t code;
    std::u16string text;
  } cases[] = {
      {model.firstEventCode, u"Printer not connected"},
      {model.secondEventCode, u"Printer status is not available"},
  };
  for (const auto& k : cases) {
    // Without a trap or page begin, this exercises only the lookup from code to text.
    c.deviceState.eventCode = k.code;
    EXPECT_EQ(Text(), k.text) << std::hex << k.code;
  }
}

}  // namespace

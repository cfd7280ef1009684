// The pages of the driver's sheets: what each control does to the records
// and so to the DEVMODE handed back, by model.
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nt/compstui.h>
#include <nt/gdi.h>
#include <nt/resource.h>
#include <plat/process.h>
#include <plat/ui.h>

#include "about_page.h"
#include "color_page.h"
#include "custom_paper.h"
#include "features_page.h"
#include "link_command.h"
#include "mfcdll_app.h"
#include "property_sheets.h"
#include "service_page.h"
#include "setup_page.h"
#include "sheet_ids.h"
#include "sheet_session.h"

namespace {

using namespace uitest;
using printers::W;
namespace id = sheetid;

// Zero-based positions for plat::ui::SwitchPage. The sheet opens on the setup page, so the scripts
// below work on the paper and media lists without switching first.
constexpr int kSetupPage = 0, kFeaturesPage = 1, kColorPage = 2, kServicesPage = 3;

// The position of the list entry whose text starts so; -1 when none.
int EntryStartingWith(HWND list, const std::u16string& start) {
  // A window without such a list, or a null one, gives a count of 0 or below; the loop then does
  // not run and the answer is -1.
  const int count = int(SendMessageW(list, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    // CB_GETLBTEXT takes no buffer length, so an entry has to fit in 256 characters with its
    // terminator. The buffer is cleared on each pass, so nothing of the entry before stays behind.
    WCHAR text[256] = {};
    SendMessageW(list, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    // With position 0, rfind can match only at the very start, so this is a prefix test: "Custom"
    // finds "Custom (8.500 x 11 in.)" but not a text that has the word further on.
    if (std::u16string(text).rfind(start, 0) == 0) return i;
  }
  return -1;
}

// Gives an empty string when nothing is chosen: CB_GETCURSEL then answers -1, and the text is not
// asked for.
std::u16string SelectedText(HWND list) {
  WCHAR text[256] = {};
  const LRESULT at = SendMessageW(list, CB_GETCURSEL, 0, 0);
  if (at >= 0) SendMessageW(list, CB_GETLBTEXT, WPARAM(at), reinterpret_cast<LPARAM>(text));
  return text;
}

// The custom entry carries its current size in its text, so it is looked up by its first word.
// Choosing it opens the custom paper dialog, which the next step of the script has to answer.
bool ChooseCustomPaper(HWND sheet) {
  HWND list = Control(sheet, id::kPaperList);
  return plat::ui::Select(list, EntryStartingWith(list, u"Custom"));
}

// Tells the custom paper dialog from the sheet by a control that the sheet's own window does not
// hold. The steps use it to check which window they were handed.
bool IsCustomPaperDialog(HWND dialog) { return GetDlgItem(dialog, id::kCustomWidth) != nullptr; }

// The search goes on one character after each hit, so overlapping hits count separately: "aa" is
// found twice in "aaa".
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

using Pages = SheetPrinter;

// Inches become pixels at 300 to the inch: 8.5 gives 2550 and 11 gives 3300, the numbers expected
// at the end.
TEST_F(Pages, CustomPaperOfEightAndAHalfByElevenInches) {
  NTDEVMODE in = Default();
  std::u16string shown;
  // The script has to exist before Prompt is called, because Prompt returns only when the sheet is
  // closed; the steps run inside that call.
  Script script({
      [](HWND s) { return ChooseCustomPaper(s); },
      [](HWND d) {
        // The chain stops at the first action that fails, so OK is clicked only once both sizes
        // and the unit are in place.
        return IsCustomPaperDialog(d) && plat::ui::SetText(GetDlgItem(d, id::kCustomWidth), u"8.5") &&
               plat::ui::SetText(GetDlgItem(d, id::kCustomHeight), u"11") &&
               plat::ui::Click(GetDlgItem(d, id::kInchesRadio)) && plat::ui::Click(GetDlgItem(d, IDOK));
      },
      [&](HWND s) {
        // Read before OK, while the sheet and its list still exist; the text leaves the step
        // through the captured reference.
        shown = SelectedText(Control(s, id::kPaperList));
        return Ok(s);
      },
  });
  EXPECT_EQ(Prompt(DM_PROMPT | DM_COPY, &in), IDOK);
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(shown, u"Custom (8.500 x 11 in.)");  // thousandths shown whole
  // Choosing the custom entry stores 274 as the paper size, whichever unit was used; the
  // millimetre test below expects the same number.
  EXPECT_EQ(out.dmPublic.dmPaperSize, 274);
  EXPECT_EQ(out.dmCustomWidth, 2550);
  EXPECT_EQ(out.dmCustomHeight, 3300);
  // The unit follows the radio button: 1 for inches, 0 for millimetres.
  EXPECT_EQ(out.dmCustomUnits, 1);
}

// A refused size keeps the dialog open with the model's message; Cancel
// then leaves the custom size as it was.
TEST_F(Pages, ARefusedCustomSizeShowsTheMessageOfThePrinterType) {
  struct Case {
    uint32_t printerType;
    const char* message;
  };
  // Types 16 and 25 share one message and type 14 has another, so the passes cover both messages.
  for (const Case& c : {Case{14, "id=0x11080060"}, Case{16, "id=0x11080065"}, Case{25, "id=0x11080065"}}) {
    SCOPED_TRACE(c.printerType);
    // The model is installed before the sheet opens, so that the session works with this type. A
    // fatal failure inside the helper leaves only the helper, not this test.
    InstallModelVariant(c.printerType);
    NTDEVMODE in = Default();
    // The log grows from pass to pass, so each pass counts from what is already there.
    const size_t before = Count(MessageLog(), "MonDoError");
    bool stayedOpen = false;
    Script script({
        [](HWND s) { return ChooseCustomPaper(s); },
        [](HWND d) {
          // Only the width is changed; the height and the unit stay as the dialog offered them.
          // One side out of range is enough for a refusal.
          return IsCustomPaperDialog(d) && plat::ui::SetText(GetDlgItem(d, id::kCustomWidth), u"100") &&
                 plat::ui::Click(GetDlgItem(d, IDOK));
        },
        [&](HWND d) {
          // After the refused OK this step gets the same dialog again. Had the size been taken,
          // the sheet would be here instead and the check would give false.
          stayedOpen = IsCustomPaperDialog(d);
          return plat::ui::Click(GetDlgItem(d, IDCANCEL));
        },
        [](HWND s) { return Ok(s); },
    });
    EXPECT_EQ(Prompt(DM_PROMPT | DM_COPY, &in), IDOK);
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(stayedOpen);
    const std::string log = MessageLog();
    // Exactly one new message. Types 16 and 25 write the same text, so for type 25 the search
    // below could be met by the line of the pass before; this count shows that the pass wrote its
    // own.
    EXPECT_EQ(Count(log, "MonDoError"), before + 1);
    EXPECT_NE(log.rfind(std::string("MonDoError monitor=\"uimsgs.DLL\" ") + c.message + " line=51 extra=-1"),
              std::string::npos);
    // OK on the sheet still copies the DEVMODE out, so these fields show that Cancel in the dialog
    // wrote nothing back to the records.
    EXPECT_EQ(out.dmCustomWidth, in.dmCustomWidth);
    EXPECT_EQ(out.dmCustomHeight, in.dmCustomHeight);
    EXPECT_EQ(out.dmCustomUnits, in.dmCustomUnits);
  }
}

// Without capabilities there is no range: every size is refused.
TEST_F(Pages, WithoutCapabilitiesTheCustomPaperDialogRefusesEverySize) {
  // Width and height in pixels, then the unit. At 300 to the inch this is 210 by 297 mm; the size
  // typed below would make it 2550 by 3300, so an accepted entry could not go unnoticed.
  CUSTOMUI custom{2480, 3508, 0};
  bool stayedOpen = false;
  Script script({
      [](HWND d) {
        // The same entry that the first test sees accepted with a model installed, so the refusal
        // here comes from the absent capabilities and not from the size.
        return plat::ui::SetText(GetDlgItem(d, id::kCustomWidth), u"8.5") &&
               plat::ui::SetText(GetDlgItem(d, id::kCustomHeight), u"11") &&
               plat::ui::Click(GetDlgItem(d, id::kInchesRadio)) && plat::ui::Click(GetDlgItem(d, IDOK));
      },
      [&](HWND d) {
        stayedOpen = IsCustomPaperDialog(d);
        return plat::ui::Click(GetDlgItem(d, IDCANCEL));
      },
  });
  {
    // The dialog is run on its own, without a sheet around it, with null for its other two
    // arguments. The inner block destroys it before the record is checked, so the checks also
    // cover what its destructor does.
    C_CustomPaper dialog(&custom, nullptr, nullptr);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_FALSE(dialog.accepted());
  }
  EXPECT_TRUE(stayedOpen);
  EXPECT_NE(MessageLog().find("id=0x11080060"), std::string::npos);  // printer type 0
  EXPECT_EQ(custom.Width, 2480);
  EXPECT_EQ(custom.Height, 3508);
  EXPECT_EQ(custom.Units, 0);
}

// After the custom size the list is refilled whole: each paper once, the
// custom entry with its new size, still chosen.
TEST_F(Pages, TheRefilledPaperListHoldsEachPaperOnce) {
  NTDEVMODE in = Default();
  std::vector<std::u16string> before, after;
  // Reads the texts in list order, so that the two snapshots can be compared position by position.
  auto entries = [](HWND list) {
    std::vector<std::u16string> texts;
    const int count = int(SendMessageW(list, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      WCHAR text[256] = {};
      SendMessageW(list, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      texts.push_back(text);
    }
    return texts;
  };
  Script script({
      [&](HWND s) {
        // Taken before the choice, because accepting the dialog fills the list anew.
        before = entries(Control(s, id::kPaperList));
        return ChooseCustomPaper(s);
      },
      [](HWND d) {
        // 210 mm is 210 / 25.4 * 300 = 2480.3 pixels, stored as 2480; 297 mm is 3507.9, stored as
        // 3507. Fractions are cut off, not rounded.
        return plat::ui::SetText(GetDlgItem(d, id::kCustomWidth), u"210") &&
               plat::ui::SetText(GetDlgItem(d, id::kCustomHeight), u"297") &&
               plat::ui::Click(GetDlgItem(d, id::kMillimetresRadio)) && plat::ui::Click(GetDlgItem(d, IDOK));
      },
      [&](HWND s) {
        after = entries(Control(s, id::kPaperList));
        return Ok(s);
      },
  });
  EXPECT_EQ(Prompt(DM_PROMPT | DM_COPY, &in), IDOK);
  // Fatal, as are the sizes compared next: the loop indexes both lists and back() needs at least
  // one entry. A refill that only appended would give more than 19.
  ASSERT_EQ(before.size(), 19u);
  ASSERT_EQ(after.size(), before.size());
  // Stops one short of the end, since the last entry is the custom one and its text has changed.
  // Writing i + 1 < size() keeps the bound right for an empty list too, where size() - 1 would
  // wrap round.
  for (size_t i = 0; i + 1 < after.size(); ++i) EXPECT_EQ(after[i], before[i]);
  EXPECT_EQ(after.back(), u"Custom (210 x 297 mm)");  // 2480 by 3507 pixels, shown rounded up
  EXPECT_EQ(out.dmPublic.dmPaperSize, 274);
  EXPECT_EQ(out.dmCustomUnits, 0);
  EXPECT_EQ(out.dmCustomWidth, 2480);
}

// The positions of a case are chosen one after another in a single session, so each result also
// shows that the effect of the media before is undone: code 2 checks presentation, and code 4
// after it has to clear it again.
TEST_F(Pages, MediaSetTheQualityAndAllowDraftOnlyOnPlainPaper) {
  struct Step {
    int position;
    bool best;   // quality 0 (presentation) checked
    bool draft;  // draft radio and its icon take input
  };
  struct Case {
    std::vector<uint16_t> media;
    std::vector<Step> steps;
  };
  // The outer lists hold media codes, the steps hold list positions. Code 0 allows draft, code 2
  // selects presentation and bars draft, code 4 does neither. The first case has code 2 alone, so
  // it is met at position 0 there.
  const Case cases[] = {
      {{2}, {{0, true, false}}},
      {{0, 2, 4}, {{0, false, true}, {1, true, false}, {2, false, false}}},
  };
  for (const Case& c : cases) {
    InstallModelVariant(14, c.media);
    NTDEVMODE in = Default();
    in.dmMediaIndex = 7;  // not listed: no media chosen yet
    std::vector<Step> seen;
    std::vector<Script::Step> steps;
    // One script step is built for each position. The expected step is captured by value, while
    // the results go into a vector that outlives the script.
    for (const Step& step : c.steps)
      steps.push_back([&seen, step](HWND s) {
        const bool selected = plat::ui::Select(Control(s, id::kMediaList), step.position);
        // Read straight after the selection, in the same step, because the change of media itself
        // has to set the quality and the draft controls.
        seen.push_back({step.position, Checked(s, id::kPresentationRadio),
                        plat::ui::TakesInput(Control(s, id::kDraftRadio)) &&
                            plat::ui::TakesInput(Control(s, id::kDraftIcon))});
        return selected;
      });
    // Added last, so the sheet closes with the media of the final position still chosen.
    steps.push_back([](HWND s) { return Ok(s); });
    Script script(steps);
    EXPECT_EQ(Prompt(DM_PROMPT | DM_COPY, &in), IDOK);
    // Fatal, because both vectors are indexed together below; a step that never ran would leave
    // the results short.
    ASSERT_EQ(seen.size(), c.steps.size());
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].best, c.steps[i].best) << c.media.size() << " " << i;
      EXPECT_EQ(seen[i].draft, c.steps[i].draft) << c.media.size() << " " << i;
    }
    // The DEVMODE holds the media code and not the list position: position 2 of {0, 2, 4} comes
    // out as 4.
    EXPECT_EQ(out.dmMediaIndex, c.media[size_t(c.steps.back().position)]);
    // Quality 0 goes with presentation, which the first case ends on; the second ends on code 4
    // and comes out as 1.
    EXPECT_EQ(out.dmQualityIndex, c.steps.back().best ? 0 : 1);
  }
}

TEST_F(Pages, TheModelDependentChecksFollowThePrinterType) {
  struct Case {
    uint32_t printerType;
    bool shown;
    int16_t mirroredAfter, optionAfter;
  };
  for (const Case& c : {Case{20, true, 1, 1}, Case{14, false, 0, 1}}) {
    SCOPED_TRACE(c.printerType);
    InstallModelVariant(c.printerType);
    NTDEVMODE in = Default();
    // The two checks start in opposite states, so a click that gets through turns mirroring from 0
    // to 1 and the model option from 1 to 0, and one that does not leaves both as set here.
    in.dmMirrored = 0;
    in.dmModelOption = 1;
    bool mirrored = false, option = false;
    Script script({
        [](HWND s) { return plat::ui::SwitchPage(s, kFeaturesPage); },
        [&](HWND s) {
          // Click's answer tells whether the control took it: both clicks succeed for type 20 and
          // both fail for type 14.
          mirrored = plat::ui::Click(Control(s, id::kMirrored));
          option = plat::ui::Click(Control(s, id::kModelOption));  // unchecks the model option
          return Ok(s);
        },
    });
    EXPECT_EQ(Prompt(DM_PROMPT | DM_COPY, &in), IDOK);
    EXPECT_EQ(mirrored, c.shown);
    EXPECT_EQ(option, c.printerType == 20);
    EXPECT_EQ(out.dmMirrored, uint32_t(c.mirroredAfter));
    // For type 20 the click has unchecked the option, giving 0; for type 14 the 1 that was put in
    // comes back unchanged.
    EXPECT_EQ(out.dmModelOption, c.printerType == 20 ? 0 : c.optionAfter);
  }
}

TEST_F(Pages, TheCopiesSpinStopsAtOneAndFifty) {
  NTDEVMODE in = Default();
  std::u16string low, high;
  Script script({
      [](HWND s) { return plat::ui::SwitchPage(s, kFeaturesPage); },
      [&](HWND s) {
        // Going down three steps has to end at 1 and not at zero or below.
        plat::ui::Step(Control(s, id::kCopiesSpin), -3);
        low = Text(s, id::kCopies);
        // Typed in directly, so the spin has to start from the edit's text: 48 and five steps
        // would be 53, which is held at 50. A spin with a count of its own would show another
        // number.
        plat::ui::SetText(Control(s, id::kCopies), u"48");
        plat::ui::Step(Control(s, id::kCopiesSpin), 5);
        high = Text(s, id::kCopies);
        return Ok(s);
      },
  });
  EXPECT_EQ(Prompt(DM_PROMPT | DM_COPY, &in), IDOK);
  EXPECT_EQ(low, u"1");
  EXPECT_EQ(high, u"50");
  EXPECT_EQ(out.dmPublic.dmCopies, 50);
}

TEST_F(Pages, ColorDefaultsDisableTheOptions) {
  NTDEVMODE in = Default();
  // With 1 here the page opens with the Options button enabled; choosing the defaults sets the
  // field back to 0 and disables it.
  in.dmColorAdjust = 1;
  // Each flag starts as the opposite of what is expected, so a step that never ran makes the test
  // fail.
  bool before = false, after = true;
  Script script({
      [](HWND s) { return plat::ui::SwitchPage(s, kColorPage); },
      [&](HWND s) {
        before = plat::ui::TakesInput(Control(s, id::kOptions));
        plat::ui::Click(Control(s, id::kDefaults));
        after = plat::ui::TakesInput(Control(s, id::kOptions));
        return Ok(s);
      },
  });
  EXPECT_EQ(Prompt(DM_PROMPT | DM_COPY, &in), IDOK);
  EXPECT_TRUE(before);
  EXPECT_FALSE(after);
  EXPECT_EQ(out.dmColorAdjust, 0);
}

// The colour and the grayscale dialog work on the same level: the first is cancelled at 0, the
// second must open at the original 3, and its accepted 1 is what reaches the DEVMODE.
TEST_F(Pages, ACancelledOptionsDialogKeepsTheLevel) {
  NTDEVMODE in = Default();
  in.dmColorAdjust = 1;
  in.dmColorLevel = 3;
  int reopened = -1;
  std::u16string caption;
  Script script({
      [](HWND s) { return plat::ui::SwitchPage(s, kColorPage); },
      [](HWND s) { return plat::ui::Click(Control(s, id::kOptions)); },
      [](HWND d) { return plat::ui::Slide(GetDlgItem(d, id::kLevelSlider), 0) && plat::ui::Click(GetDlgItem(d, IDCANCEL)); },
      [](HWND s) { return plat::ui::Click(Control(s, id::kGrayscale)) && plat::ui::Click(Control(s, id::kOptions)); },
      [&](HWND d) {
        // Read before the slider is moved again; a 0 here would mean that the cancelled dialog had
        // kept its change.
        reopened = int(SendDlgItemMessageW(d, id::kLevelSlider, TBM_GETPOS, 0, 0));
        WCHAR text[64] = {};
        GetWindowTextW(d, text, 64);
        caption = text;
        return plat::ui::Slide(GetDlgItem(d, id::kLevelSlider), 1) && plat::ui::Click(GetDlgItem(d, IDOK));
      },
      [](HWND s) { return Ok(s); },
  });
  EXPECT_EQ(Prompt(DM_PROMPT | DM_COPY, &in), IDOK);
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(reopened, 3);
  EXPECT_EQ(caption, u"Grayscale Options");
  EXPECT_EQ(out.dmColorLevel, 1);
  EXPECT_EQ(out.dmGrayscale, 1);
}

TEST_F(Pages, TheAboutPageShowsTheModelsTextAndPicture) {
  struct Case {
    uint32_t printerType;
    unsigned text;
    int pictureWidth;  // the two pictures differ in width
  };
  // The expected text is loaded from the same resource module that the library uses, so the test
  // names string numbers rather than the wording.
  HINSTANCE sheetres = HandleFrom32<HINSTANCE>(TheApp().sheetres());
  for (const Case& c : {Case{21, 549, 128}, Case{14, 547, 120}, Case{25, 553, 120}}) {
    SCOPED_TRACE(c.printerType);
    InstallModelVariant(c.printerType);
    // The about page belongs to the device sheet, which Prompt does not open; it is reached
    // through CallCommonPropSheetUI with this header.
    DEVICEPROPERTYHEADER device{sizeof(DEVICEPROPERTYHEADER), 0, printer, W(kPrinter)};
    std::u16string text, version;
    BITMAP picture{};
    Script script({[&](HWND s) {
      text = Text(s, id::kModelText);
      version = Text(s, id::kVersionText);
      // The bitmap belongs to the page, so it is measured while the sheet is open and is not
      // deleted here; only the copied dimensions leave the step.
      auto bitmap = reinterpret_cast<HBITMAP>(SendMessageW(Control(s, id::kPicture), STM_GETIMAGE, IMAGE_BITMAP, 0));
      GetObjectW(bitmap, sizeof picture, &picture);
      return Ok(s);
    }});
    DWORD result = 0;
    EXPECT_EQ(CallCommonPropSheetUI(nullptr, DrvDevicePropertySheets, reinterpret_cast<LPARAM>(&device), &result),
              CPSUI_OK);
    WCHAR expected[256] = {};
    // LoadStringW answers 0 for a missing string. Without this check an empty expectation would
    // match an empty page text.
    ASSERT_GT(LoadStringW(sheetres, c.text, expected, 256), 0);
    EXPECT_EQ(text, expected);
    EXPECT_EQ(version, u"21.03");
    EXPECT_EQ(picture.bmWidth, c.pictureWidth);
  }
}

TEST_F(Pages, TheServiceButtonsStartTheLinkManager) {
  struct Started {
    std::u16string line;
    short show;
  };
  std::vector<Started> started;
  Script script({
      [](HWND s) { return plat::ui::SwitchPage(s, kServicesPage); },
      [&](HWND s) {
        HWND first = Control(s, id::kServiceButtonFirst);
        // The page object is found from the window that holds the button. If that window is not a
        // service page the cast gives null, and the step fails before anything is clicked.
        auto* page = dynamic_cast<C_ServicePage*>(fw::Window::FromHandle(GetParent(first)));
        if (!page) return false;
        // Replaces the call that starts a program, so the clicks only record what would be
        // started. It has to be in place before the first click.
        page->startProcess = [&](const char16_t* line, short show) {
          // The text is copied into a string of its own, since the pointer is known to be good
          // only during the call.
          started.push_back({line, show});
          return 0L;
        };
        // The service buttons have consecutive ids and are clicked in that order, with Help last,
        // so the recorded commands line up with the contexts 50, 51, 56 and 52.
        for (int k = 0; k < id::kServiceButtonCount; ++k) plat::ui::Click(Control(s, id::kServiceButtonFirst + k));
        plat::ui::Click(Control(s, id::kHelp));
        return Ok(s);
      },
  });
  NTDEVMODE in = Default();
  EXPECT_EQ(Prompt(DM_PROMPT | DM_COPY, &in), IDOK);
  ASSERT_EQ(started.size(), 4u);
  const int contexts[] = {50, 51, 56, 52};
  for (size_t k = 0; k < started.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(started[k].show, SW_SHOWNA);
    EXPECT_EQ(plat::process::SplitCommandLine(started[k].line).at(0), u"linkman.EXE");
    // Parsed with the link manager's own parser, so the test checks that the receiving side
    // understands the line, not just how it is spelled.
    const auto request = linkman::ParseLinkCommand(plat::process::ArgumentsOf(started[k].line));
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->letter, u'P');
    EXPECT_EQ(request->contextNumber, contexts[k]);
    EXPECT_EQ(request->modelCode, 14);
  }
  // The layout in full: the letter joined to the context number, then the model code, then the
  // port.
  EXPECT_EQ(started[2].line, u"linkman.EXE P56 14 LPT2");
  EXPECT_NE(MessageLog().find("MonDoQuintorLink letter=68 context=52 model=14"), std::string::npos);
}

TEST_F(Pages, EveryPageClassIsMadeByName) {
  for (const char* name : {"C_QZUIPropPage", "C_SetupPage", "C_CustomPaper", "C_Features", "C_ColorPage",
                           "C_GrayOptions", "C_ColorOptions", "C_AboutPage", "C_ServicePage"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<fw::Object> object(fw::CreateObject(name));
    ASSERT_NE(object, nullptr);
    // The name has to be the object's own class; a page that reported its base class would still
    // pass the IsKindOf check below.
    EXPECT_STREQ(object->GetRuntimeClass()->name, name);
    EXPECT_TRUE(object->IsKindOf(&fw::Dialog::classDialog));
  }
  std::unique_ptr<fw::Object> setup(fw::CreateObject("C_SetupPage"));
  EXPECT_TRUE(setup->IsKindOf(&C_QZUIPropPage::classC_QZUIPropPage));
}

// Pictures of every page and dialog, for the eye (in the build folder).
TEST_F(Pages, Snapshots) {
  // The folder may be left from an earlier run, so the result of mkdir is not checked; a folder
  // that cannot be used shows up as failed snapshots.
  const std::string folder = DRVUI_SNAPSHOT_DIR;
  ::mkdir(folder.c_str(), 0755);
  auto snap = [&](HWND h, const char* name) { return plat::ui::SnapshotPng(h, folder + "/" + name + ".png"); };
  NTDEVMODE in = Default();
  std::vector<bool> taken;
  Script script({
      [&](HWND s) {
        taken.push_back(snap(s, "setup"));
        return ChooseCustomPaper(s);
      },
      [&](HWND d) {
        taken.push_back(snap(d, "custom_paper"));
        return plat::ui::Click(GetDlgItem(d, IDCANCEL));
      },
      [&](HWND s) { return plat::ui::SwitchPage(s, kFeaturesPage); },
      [&](HWND s) {
        taken.push_back(snap(s, "features"));
        return plat::ui::SwitchPage(s, kColorPage);
      },
      [&](HWND s) {
        taken.push_back(snap(s, "color"));
        // The manual setting comes first because the Options button takes no input while the
        // defaults are chosen.
        return plat::ui::Click(Control(s, id::kManualRadio)) && plat::ui::Click(Control(s, id::kOptions));
      },
      [&](HWND d) {
        taken.push_back(snap(d, "color_options"));
        return plat::ui::Click(GetDlgItem(d, IDCANCEL));
      },
      [&](HWND s) { return plat::ui::Click(Control(s, id::kGrayscale)) && plat::ui::Click(Control(s, id::kOptions)); },
      [&](HWND d) {
        taken.push_back(snap(d, "gray_options"));
        return plat::ui::Click(GetDlgItem(d, IDCANCEL));
      },
      [&](HWND s) { return plat::ui::SwitchPage(s, kServicesPage); },
      [&](HWND s) {
        taken.push_back(snap(s, "services"));
        // Cancel is enough here, as only the pictures matter.
        return Cancel(s);
      },
  });
  EXPECT_EQ(Prompt(DM_PROMPT | DM_COPY, &in), IDCANCEL);
  DEVICEPROPERTYHEADER device{sizeof(DEVICEPROPERTYHEADER), 0, printer, W(kPrinter)};
  Script about({[&](HWND s) {
    taken.push_back(snap(s, "about"));
    return Ok(s);
  }});
  DWORD result = 0;
  CallCommonPropSheetUI(nullptr, DrvDevicePropertySheets, reinterpret_cast<LPARAM>(&device), &result);
  // Compares the count as well as the results: seven pictures from the document sheet and one from
  // the device sheet. A step that was skipped leaves the vector short and fails the test.
  EXPECT_EQ(taken, std::vector<bool>(8, true));
}

}  // namespace

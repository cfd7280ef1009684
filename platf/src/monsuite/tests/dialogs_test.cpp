// The monitor's dialogs from their uires templates: how each ends, what it
// fills in and what it asks of the printer; a picture of each.
#include <array>

#include <devstate.h>

#include "about_box.h"
#include "config_box.h"
#include "dialog_drawing.h"
#include "dialog_fixture.h"
#include "dialog_templates.h"
#include "port_dialog.h"
#include "resource_dialog.h"

namespace {

using statmon_test::DialogTest;

bool Click(HWND dialog, int id) { return plat::ui::Click(GetDlgItem(dialog, id)); }
// The comma drops the message's result and answers true, which is how a step reports that it
// acted.
bool CloseBySystemMenu(HWND dialog) { return SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0), true; }

TEST_F(DialogTest, TemplatesComeFromTheResourceLibrary) {
  const ULONG loaded = statmon::LoadDialogTemplate(statmon::kConfigTemplate);
  EXPECT_NE(loaded, 0u);
  CSFreeResource(loaded);
  EXPECT_EQ(statmon::LoadDialogTemplate(9999), 0u);
  // A missing template and a missing dialog procedure give the same answer, and no dialog comes up
  // in either case, so no hook is needed here.
  EXPECT_EQ(statmon::RunResourceDialogBox(nullptr, 9999, 0, statmon::ConfigDlgProc), statmon::kNoDialog);
  EXPECT_EQ(statmon::RunResourceDialogBox(nullptr, statmon::kConfigTemplate, 0, nullptr), statmon::kNoDialog);
  // Without the library handle even the template that loaded above is not found. The fixture frees
  // the library through its own copy in resources_, so clearing this one loses nothing.
  statmon::Dialogs().resources = 0;
  EXPECT_EQ(statmon::LoadDialogTemplate(statmon::kConfigTemplate), 0u);
}

TEST_F(DialogTest, ConfigurationBoxEndsWithOkOrCancel) {
  struct Case {
    std::function<bool(HWND)> how;
    INT_PTR result;
  };
  const Case cases[] = {{[](HWND h) { return Click(h, IDOK); }, IDOK}, {CloseBySystemMenu, IDCANCEL}};
  for (const Case& c : cases) {
    // The hook must exist before the dialog runs, because the call below returns only once a step
    // has ended the dialog. It lasts for one turn of the loop, so each case gets its own.
    auto hook = Answer({[&](HWND h) {
      Snapshot(h, "config_box");
      return c.how(h);
    }});
    EXPECT_EQ(statmon::RunResourceDialogBox(nullptr, statmon::kConfigTemplate, 0, statmon::ConfigDlgProc), c.result);
    EXPECT_EQ(stepsTaken(), 1u);
  }
}

TEST_F(DialogTest, ResourceDialogEndsWithTheButtonThatEndedIt) {
  struct Case {
    std::vector<WORD> commands;  // sent in order; the last ends it
    INT_PTR result;
  };
  // 1500 and 1234 are not commands that end the dialog: it must still be visible when the next one
  // is sent. In {1500, 1433} the result is therefore 1433, the id of the command that ended it.
  const Case cases[] = {{{IDOK}, IDOK}, {{IDCANCEL}, IDCANCEL}, {{1500, 1433}, 1433}, {{1234, 1400}, 1400}};
  for (const Case& c : cases) {
    statmon::ResourceDialog d(162, 730, nullptr);
    ASSERT_TRUE(d.loaded());
    auto hook = Answer({[&](HWND h) {
      for (WORD id : c.commands) {
        EXPECT_TRUE(IsWindowVisible(h)) << id;  // an unknown command leaves it open
        SendMessageW(h, WM_COMMAND, id, 0);
      }
      return true;
    }});
    EXPECT_EQ(d.DoModal(), c.result);
  }
}

TEST_F(DialogTest, ResourceDialogThatIsNotLoadedDoesNotRun) {
  statmon::ResourceDialog none(0, 0, nullptr);
  EXPECT_FALSE(none.loaded());
  EXPECT_EQ(none.DoModal(), statmon::kDialogNotLoaded);
  // Template 181 exists, as the reload below shows; the missing picture alone is enough to leave
  // the dialog unloaded.
  statmon::ResourceDialog missingBitmap(181, 9999, nullptr);
  EXPECT_FALSE(missingBitmap.loaded());
  EXPECT_EQ(missingBitmap.DoModal(), statmon::kDialogNotLoaded);
  // Reloading mends it; a template id of 0 unloads it again.
  EXPECT_TRUE(missingBitmap.Reload(181, 732));
  auto hook = Answer({[](HWND h) {
    Snapshot(h, "cable_test_passed");
    return Click(h, IDOK);
  }});
  EXPECT_EQ(missingBitmap.DoModal(), IDOK);
  EXPECT_FALSE(missingBitmap.Reload(0, 0));
  EXPECT_EQ(missingBitmap.DoModal(), statmon::kDialogNotLoaded);
}

TEST_F(DialogTest, ResourceDialogDrawsItsPicturesAndFrame) {
  statmon::ResourceDialog d(162, 730, nullptr);
  // Colours are gathered here while the dialog is up and compared after DoModal, when its windows
  // are gone.
  COLORREF frame = 0, picture = 0;
  std::vector<COLORREF> separator;
  auto hook = Answer({[&](HWND h) {
    Snapshot(h, "self_test");
    RECT r;
    GetWindowRect(GetDlgItem(h, statmon::kEtchedFrameControl), &r);
    RECT dialog;
    GetWindowRect(h, &dialog);
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    EXPECT_TRUE(plat::ui::Picture(GetDlgItem(h, statmon::kEtchedFrameControl), &width, &height, &rgba));
    frame = RGB(rgba[0], rgba[1], rgba[2]);  // the top-left corner: the grey line
    EXPECT_TRUE(plat::ui::Picture(GetDlgItem(h, 730), &width, &height, &rgba));
    // Four bytes a pixel, row after row. In a picture 40 wide and 20 high the middle is (10 * 40 +
    // 20) * 4 = 1680.
    const size_t middle = (size_t(height / 2) * size_t(width) + size_t(width / 2)) * 4;
    picture = RGB(rgba[middle], rgba[middle + 1], rgba[middle + 2]);
    // The separator: grey over white, 15 % of the height above the bottom.
    EXPECT_TRUE(plat::ui::Picture(h, &width, &height, &rgba));
    RECT client;
    GetClientRect(h, &client);
    // The picture must be as high as the client area, or the rows computed below would not be
    // client rows.
    EXPECT_EQ(client.bottom, height);
    // Whole-number arithmetic, in the order the drawing must share: a height of 200 gives 200 - 30
    // = 170, so grey is expected in row 169 and white in row 170.
    const int y = height - height * 15 / 100;
    const auto at = [&](int x, int row) {
      const size_t i = (size_t(row) * size_t(width) + size_t(x)) * 4;
      return RGB(rgba[i], rgba[i + 1], rgba[i + 2]);
    };
    // The first and last columns of the line are 5 and width - 6; the two points added after the
    // loop lie one pixel beyond each end and must show the plain face colour.
    for (int x : {5, width / 2, width - 6}) {
      separator.push_back(at(x, y - 1));
      separator.push_back(at(x, y));
    }
    separator.push_back(at(4, y));          // left of it
    separator.push_back(at(width - 5, y));  // right of it
    return Click(h, IDCANCEL);
  }});
  EXPECT_EQ(d.DoModal(), IDCANCEL);
  EXPECT_EQ(frame, RGB(128, 128, 128));
  EXPECT_EQ(picture, RGB(240, 220, 0));  // the test page picture's yellow bar, at its middle
  const COLORREF grey = RGB(128, 128, 128), white = RGB(255, 255, 255), face = GetSysColor(COLOR_BTNFACE);
  // Three grey and white pairs from the loop, then the two points outside the line.
  EXPECT_EQ(separator, (std::vector<COLORREF>{grey, white, grey, white, grey, white, face, face}));
}

TEST_F(DialogTest, LinkDialogOpensTheCableHelpOfTheModel) {
  // Set before the dialog runs, because the link takes its model from the settings: the log line
  // must end in model=16.
  statmon::Settings().modelCode = 16;
  statmon::LinkDialog d(182, 733, nullptr);
  auto hook = Answer({[](HWND h) {
    Snapshot(h, "cable_test_failed");
    return Click(h, statmon::kLinkCommand);
  }});
  // The link is a command that also ends the dialog, so its own id is the result.
  EXPECT_EQ(d.DoModal(), statmon::kLinkCommand);
  EXPECT_NE(MsgmonLog().find("MonDoQuintorLink letter=84 context=39 model=16\n"), std::string::npos) << MsgmonLog();
}

TEST_F(DialogTest, VersionValuesAreEightHexDigits) {
  // Covers small, zero, all bits set, leading zeros and the top bit. Other values get 0x and eight
  // lower-case digits; 0 is the exception and comes out as eight zeros without the prefix.
  const std::array<uint32_t, 6> values{0x12, 0, 0xFFFFFFFF, 0x0A0B0C0D, 1, 0x80000000};
  statmon::VersionDialog d(values);
  const std::array<const char16_t*, 6> texts{u"0x00000012", u"00000000", u"0xffffffff",
                                             u"0x0a0b0c0d", u"0x00000001", u"0x80000000"};
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(d.texts()[i], texts[i]) << i;
}

// Ctrl and a double click show the printer's versions only for the models
// that answer the request.
TEST_F(DialogTest, AboutBoxShowsVersionsOnlyForModelsThatHaveThem) {
  for (int32_t model : {14, 16, 21, 22}) {
    SCOPED_TRACE(model);
    statmon::Settings().modelCode = model;
    std::vector<USHORT> requests;
    // Plays the printer: it notes each request and fills only the first version, so 0x0102 must
    // turn up in the versions dialog as 0x00000102.
    statmon::AboutPrinter printer{u"LPT1", u"Brevant 1400C", 0xA0000, [&](_devstate& state, USHORT request) {
                                    requests.push_back(request);
                                    state.versions[0] = 0x0102;
                                    return LONG{0};
                                  }};
    std::string version, shown;
    // The second step runs only if a second dialog comes up. For model 14 none does, so shown
    // stays empty.
    auto hook = Answer({[&](HWND about) {
                          version = Text(GetDlgItem(about, 831));
                          if (model == 16) Snapshot(about, "about_box");
                          SendMessageW(about, 0x0203, 0, 0);       // a double click alone does nothing
                          // The versions dialog runs inside this call, so the second step has
                          // filled shown and closed that dialog before OK is clicked on the about
                          // box.
                          SendMessageW(about, 0x0203, 0x0008, 0);  // with Ctrl
                          return Click(about, IDOK);
                        },
                        [&](HWND versions) {
                          shown = Text(GetDlgItem(versions, 560));
                          if (model == 16) Snapshot(versions, "versions");
                          return Click(versions, IDOK);
                        }});
    EXPECT_EQ(statmon::RunResourceDialogBox(nullptr, statmon::kAboutTemplate, reinterpret_cast<LPARAM>(&printer),
                                            statmon::AboutDlgProc),
              IDOK);
    EXPECT_EQ(version, "21.03");
    if (model == 14) {
      EXPECT_TRUE(requests.empty());
      EXPECT_EQ(shown, "");
    } else {
      // Exactly one request, which also proves that the double click without Ctrl asked nothing of
      // the printer.
      EXPECT_EQ(requests, std::vector<USHORT>{statmon::kVersionRequest});
      EXPECT_EQ(shown, "0x00000102");
    }
    EXPECT_EQ(statmon::Dialogs().aboutPicture, nullptr);  // deleted with the box
  }
}

TEST_F(DialogTest, PortSelectionOffersEveryPortWithTheCurrentSelected) {
  // The last member is the index of the current port, so 1 stands for LPT2 and must come back as
  // the selection.
  statmon::PortChoice choice{50, {u"LPT1", u"LPT2", u"LPT3"}, 1};
  std::string title;
  std::vector<std::string> listed;
  // Starts at -2 because a combo box answers -1 when nothing is selected; a step that never ran
  // can thus be told from an empty selection.
  LRESULT selected = -2;
  auto hook = Answer({[&](HWND h) {
    title = Text(h);
    HWND list = GetDlgItem(h, statmon::kPortList);
    for (LRESULT i = 0; i < SendMessageW(list, CB_GETCOUNT, 0, 0); ++i) {
      WCHAR text[32] = {};
      SendMessageW(list, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      listed.emplace_back(text, text + std::char_traits<char16_t>::length(text));
    }
    selected = SendMessageW(list, CB_GETCURSEL, 0, 0);
    Snapshot(h, "port_selection");
    // Picks another entry than the current one. The dialog's result is the index chosen, so 2 and
    // not 1.
    return plat::ui::Select(list, 2) && Click(h, IDOK);
  }});
  EXPECT_EQ(statmon::RunResourceDialogBox(nullptr, statmon::kPortTemplate, reinterpret_cast<LPARAM>(&choice),
                                          statmon::SelPortDlgProc),
            2);
  WCHAR expected[64] = {};
  // The expected title is read from msgmon as well, so the test does not depend on the wording of
  // the text.
  ASSERT_TRUE(MonLoadString(statmon::ProgramMonitor(), 1859, expected, 64));
  EXPECT_EQ(title, std::string(expected, expected + std::char_traits<char16_t>::length(expected)));
  EXPECT_EQ(listed, (std::vector<std::string>{"LPT1", "LPT2", "LPT3"}));
  EXPECT_EQ(selected, 1);
}

TEST_F(DialogTest, PortSelectionClosedWithoutAChoiceGivesNoPort) {
  struct Case {
    statmon::PortChoice choice;
    std::function<bool(HWND)> how;
  };
  // Closing, Escape and OK with a single printer must all give a negative answer. Since 0 is a
  // valid index, it could not serve as the sign for no port.
  const Case cases[] = {
      {{51, {u"LPT1", u"LPT2"}, 0}, CloseBySystemMenu},
      {{52, {u"LPT1", u"LPT2"}, 0}, [](HWND h) { return plat::ui::PressKey(h, 0x1B); }},  // Escape
      {{56, {u"LPT1"}, 0}, [](HWND h) { return Click(h, IDOK); }},  // one printer: nothing listed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice.requestCode);
    auto hook = Answer({c.how});
    const INT_PTR answer = statmon::RunResourceDialogBox(nullptr, statmon::kPortTemplate,
                                                         reinterpret_cast<LPARAM>(&c.choice), statmon::SelPortDlgProc);
    EXPECT_LT(answer, 0);
  }
}

// The frame's two lines, pixel by pixel, in a 10 by 10 square.
TEST(DialogDrawing, EtchedFrameIsGreyOutsideAndWhiteInside) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made to match the screen and not the memory DC: a fresh memory DC holds a monochrome bitmap,
  // and a match for that could not hold the grey.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 10, 10);
  HGDIOBJ old = SelectObject(dc, bitmap);
  ReleaseDC(nullptr, screen);
  statmon::DrawEtchedFrame(dc, 0, 0, 10, 10);
  const COLORREF grey = RGB(128, 128, 128), white = RGB(255, 255, 255), none = RGB(0, 0, 0);
  struct Case {
    int x, y;
    COLORREF colour;
  };
  // Follows the two lines in drawing order. Grey runs from (0,9) up, right along row 0, down
  // column 8 and left along row 8, ending before (2,8). White runs from (9,0) down, left along row
  // 9, up column 1 and right along row 1, ending before (7,1).
  const Case cases[] = {
      {0, 9, grey},  {0, 0, grey},  {7, 0, grey},  {8, 0, grey},  {8, 8, grey},  {3, 8, grey},  {9, 0, white},
      {9, 8, white}, {9, 9, white}, {2, 9, white}, {1, 9, white}, {1, 2, white}, {1, 1, white}, {6, 1, white},
      {2, 8, none},  {7, 1, none},  {4, 4, none},  // each line stops short of its last point
  };
  for (const Case& c : cases) EXPECT_EQ(GetPixel(dc, c.x, c.y), c.colour) << c.x << "," << c.y;
  // The old bitmap goes back in first, because a bitmap still selected into a DC cannot be
  // deleted.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

TEST(DialogDrawing, WindowsAreCentredOnTheDesktopOrPutAtItsCorner) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"Centred";
  RegisterClassW(&wc);
  struct Case {
    int width, height;
    LONG left, top;
  };
  // The desktop is 1024 by 768.
  const Case cases[] = {{200, 100, 412, 334}, {1024, 768, 0, 0}, {1100, 100, 0, 0}, {100, 800, 0, 0}};
  // 200 by 100 is centred at (1024 - 200) / 2 = 412 and (768 - 100) / 2 = 334. If either side is
  // too large, both coordinates become 0: 100 by 800 does not keep a left of 462.
  for (const Case& c : cases) {
    HWND w = CreateWindowExW(0, u"Centred", u"", WS_POPUP, 5, 5, c.width, c.height, nullptr, nullptr, nullptr,
                             nullptr);
    statmon::CentreOnDesktop(w);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, c.left) << c.width;
    EXPECT_EQ(r.top, c.top) << c.width;
    // Centring moves the window but must leave its size alone.
    EXPECT_EQ(r.right - r.left, c.width);
    DestroyWindow(w);
  }
}

}  // namespace

namespace {

using statmon_test::DialogTest;

COLORREF PixelOf(HWND window, int x, int y) {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  // Gives CLR_INVALID when no picture can be taken or the point lies outside it, so the index
  // below stays within the buffer.
  if (!plat::ui::Picture(window, &width, &height, &rgba) || x >= width || y >= height) return CLR_INVALID;
  const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
  return RGB(rgba[i], rgba[i + 1], rgba[i + 2]);
}

// The dialogs paint on the status windows' brush; lists keep their own.
TEST_F(DialogTest, DialogsUseTheStatusWindowsBrushButListsKeepTheirs) {
  const COLORREF mark = RGB(10, 200, 30);
  // Takes the place of the brush the status windows would make; with a colour of its own, a
  // background painted from it can be recognised.
  statmon::Dialogs().dialogBrush = CreateSolidBrush(mark);
  COLORREF resourceBack = 0, portBack = 0, list = 0;
  {
    // The block ends the first hook before the second is made, since both would draw on the
    // fixture's one list of steps.
    statmon::ResourceDialog d(181, 732, nullptr);
    auto hook = Answer({[&](HWND h) {
      resourceBack = PixelOf(h, 2, 2);
      return plat::ui::Click(GetDlgItem(h, IDOK));
    }});
    EXPECT_EQ(d.DoModal(), IDOK);
  }
  statmon::PortChoice choice{50, {u"LPT1", u"LPT2"}, 0};
  auto hook = Answer({[&](HWND h) {
    portBack = PixelOf(h, 2, 2);
    list = PixelOf(GetDlgItem(h, statmon::kPortList), 3, 3);
    return plat::ui::Click(GetDlgItem(h, IDOK));
  }});
  EXPECT_EQ(statmon::RunResourceDialogBox(nullptr, statmon::kPortTemplate, reinterpret_cast<LPARAM>(&choice),
                                          statmon::SelPortDlgProc),
            0);
  EXPECT_EQ(resourceBack, mark);
  EXPECT_EQ(portBack, mark);
  EXPECT_NE(list, mark);
  // The fixture's TearDown resets the state without deleting the brush, so the test that made it
  // deletes it here and clears the handle.
  DeleteObject(statmon::Dialogs().dialogBrush);
  statmon::Dialogs().dialogBrush = nullptr;
}

}  // namespace

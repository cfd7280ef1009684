// Scrolling what does not fit: a licence in a multi-line edit read with
// the keys, the wheel, the scroll bar and the messages a program sends,
// and list boxes longer than they are tall, picked from by keys and clicks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include <nt/dialog.h>
#include <plat/testing.h>
#include <plat/text.h>
#include <plat/ui.h>

namespace {

constexpr int kLicence = 1021, kName = 1022, kList = 710, kBareList = 711;
constexpr int kBar = 16;  // the scroll bar's width, and its arrows' height

std::vector<WPARAM>* gCommands = nullptr;
std::vector<UINT>* gMessages = nullptr;

INT_PTR CALLBACK Proc(HWND, UINT m, WPARAM w, LPARAM) {
  if (gMessages) gMessages->push_back(m);
  if (m == WM_COMMAND && gCommands) gCommands->push_back(w);
  return m == WM_INITDIALOG;
}

class ScrollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gCommands = &commands_;
    gMessages = &messages_;
    dialog_ = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(220), nullptr, Proc, 0);
    ASSERT_NE(dialog_, nullptr);
  }
  void TearDown() override {
    DestroyWindow(dialog_);
    gCommands = nullptr;
    gMessages = nullptr;
  }
  HWND Item(int id) const { return GetDlgItem(dialog_, id); }
  LRESULT Ask(int id, UINT message, WPARAM w = 0, LPARAM l = 0) const { return SendMessageW(Item(id), message, w, l); }
  // A key pressed on the focus, served as the dialog's loop serves it.
  void Key(UINT key, bool control = false) {
    ASSERT_TRUE(plat::ui::PressKey(dialog_, key, {false, control}));
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
      if (!IsDialogMessageW(dialog_, &m)) DispatchMessageW(&m);
  }
  int LineHeight(int id) const {
    HDC dc = GetDC(Item(id));
    TEXTMETRICW m{};
    GetTextMetricsW(dc, &m);
    ReleaseDC(Item(id), dc);
    return m.tmHeight;
  }
  SIZE Size(int id) const {
    RECT r{};
    GetClientRect(Item(id), &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
  }
  // The whole lines the control shows: its height inside the border and margins.
  int Page(int id) const { return (Size(id).cy - 4) / LineHeight(id); }
  void Picture(int id, int* width, int* height, std::vector<uint8_t>* rgba) const {
    ASSERT_TRUE(plat::ui::Picture(Item(id), width, height, rgba));
  }
  static std::string SnapshotFolder() {
    ::mkdir(UI_SNAPSHOT_DIR, 0755);
    return UI_SNAPSHOT_DIR;
  }

  plat::testing::TempRoot root_;
  std::vector<WPARAM> commands_;
  std::vector<UINT> messages_;
  HWND dialog_ = nullptr;
};

std::u16string Numbered(int from, int to) {
  std::u16string text;
  for (int i = from; i < to; ++i) text += (i > from ? u"\r\n" : u"") + plat::ToUtf16("Line " + std::to_string(i));
  return text;
}

// A licence's paragraphs: each wider than the edit, so its lines break between words.
std::u16string Paragraphs(int n) {
  std::u16string text;
  for (int i = 0; i < n; ++i)
    text += plat::ToUtf16(std::to_string(i + 1) +
                          ". The software is licensed, not sold, for use with the printer on one computer; "
                          "copies may be made only to keep it safe.\r\n\r\n");
  return text;
}

TEST_F(ScrollTest, LicenceScrollsByKeysWheelAndMessages) {
  HWND licence = Item(kLicence);
  ASSERT_TRUE(SetWindowTextW(licence, reinterpret_cast<LPCWSTR>(Numbered(0, 100).c_str())));
  EXPECT_EQ(Ask(kLicence, EM_GETLINECOUNT), 100);
  const int page = Page(kLicence), last = 100 - page;
  ASSERT_GT(page, 5);
  SetFocus(licence);
  struct Step {
    const char* what;
    std::function<void()> act;
    int first;
  };
  auto key = [&](UINT k, bool control = false) { return [=, this] { Key(k, control); }; };
  auto scroll = [&](WORD code, WORD position = 0) {
    return [=, this] { Ask(kLicence, WM_VSCROLL, MAKELONG(code, position)); };
  };
  auto wheel = [&](int notches) { return [=] { ASSERT_TRUE(plat::ui::Wheel(licence, notches)); }; };
  const Step steps[] = {
      {"Down twice", [&] { Key(VK_DOWN), Key(VK_DOWN); }, 2},
      {"Page Down", key(VK_NEXT), 2 + page},
      {"Up", key(VK_UP), 1 + page},
      {"Page Up", key(VK_PRIOR), 1},
      {"Page Up at the top", key(VK_PRIOR), 0},
      {"Control+End", key(VK_END, true), last},
      {"Down at the end", key(VK_DOWN), last},
      {"Page Down at the end", key(VK_NEXT), last},
      {"Home alone (no caret to move)", key(VK_HOME), last},
      {"Control+Home", key(VK_HOME, true), 0},
      {"Up at the top", key(VK_UP), 0},
      {"the wheel towards the reader", wheel(-1), 3},
      {"the wheel away, past the top", wheel(2), 0},
      {"SB_LINEDOWN", scroll(SB_LINEDOWN), 1},
      {"SB_PAGEDOWN", scroll(SB_PAGEDOWN), 1 + page},
      {"SB_THUMBPOSITION", scroll(SB_THUMBPOSITION, 50), 50},
      {"SB_THUMBPOSITION past the end", scroll(SB_THUMBPOSITION, 1000), last},
      {"SB_TOP", scroll(SB_TOP), 0},
      {"SB_BOTTOM", scroll(SB_BOTTOM), last},
      {"SB_PAGEUP", scroll(SB_PAGEUP), last - page},
      {"SB_LINEUP", scroll(SB_LINEUP), last - page - 1},
      {"EM_LINESCROLL", [&] { EXPECT_TRUE(Ask(kLicence, EM_LINESCROLL, 0, 5)); }, last - page + 4},
      {"EM_LINESCROLL by the most lines", [&] { EXPECT_TRUE(Ask(kLicence, EM_LINESCROLL, 0, INT_MAX)); }, last},
      {"EM_LINESCROLL before the top", [&] { EXPECT_TRUE(Ask(kLicence, EM_LINESCROLL, 0, -1000)); }, 0},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(Ask(kLicence, EM_GETFIRSTVISIBLELINE), s.first) << s.what;
  }
  // EM_SCROLL answers the lines it moved with TRUE above them.
  EXPECT_EQ(Ask(kLicence, EM_SCROLL, SB_PAGEDOWN), MAKELONG(page, TRUE));
  EXPECT_EQ(Ask(kLicence, EM_SCROLL, SB_LINEUP), MAKELONG(WORD(-1), TRUE));
  Ask(kLicence, WM_VSCROLL, SB_BOTTOM);
  EXPECT_EQ(Ask(kLicence, EM_SCROLL, SB_LINEDOWN), MAKELONG(0, TRUE));
  EXPECT_EQ(Ask(kLicence, EM_SCROLL, SB_TOP), FALSE);  // not one of its requests
  // A new text starts at its top.
  ASSERT_TRUE(SetWindowTextW(licence, reinterpret_cast<LPCWSTR>(Numbered(0, 3).c_str())));
  EXPECT_EQ(Ask(kLicence, EM_GETFIRSTVISIBLELINE), 0);
  EXPECT_EQ(Ask(kLicence, EM_GETLINECOUNT), 3);
  // A text that fits does not scroll.
  Key(VK_DOWN);
  Ask(kLicence, WM_VSCROLL, SB_BOTTOM);
  EXPECT_EQ(Ask(kLicence, EM_GETFIRSTVISIBLELINE), 0);
}

// The lines are the painted ones: paragraphs break between words, and at
// the bottom the last page ends with the text's last line.
TEST_F(ScrollTest, LicenceScrolledToTheBottomShowsItsLastLines) {
  const int page = Page(kLicence);
  const std::u16string tail = Numbered(0, page);
  const std::u16string text = Paragraphs(12) + tail;
  ASSERT_TRUE(SetWindowTextW(Item(kLicence), reinterpret_cast<LPCWSTR>(text.c_str())));
  const int count = int(Ask(kLicence, EM_GETLINECOUNT));
  EXPECT_GE(count, 12 * 3 + page);  // each paragraph takes two lines or more, and a blank one
  SetFocus(Item(kLicence));
  Key(VK_END, true);
  EXPECT_EQ(Ask(kLicence, EM_GETFIRSTVISIBLELINE), count - page);
  const std::string path = SnapshotFolder() + "/scroll_licence_bottom.png";
  ASSERT_TRUE(plat::ui::SnapshotPng(dialog_, path));
  int width = 0, height = 0;
  std::vector<uint8_t> bottom, alone;
  Picture(kLicence, &width, &height, &bottom);
  // The same edit holding only the last page draws the same text.
  ASSERT_TRUE(SetWindowTextW(Item(kLicence), reinterpret_cast<LPCWSTR>(tail.c_str())));
  Picture(kLicence, &width, &height, &alone);
  const int textRight = width - 1 - kBar;
  int differ = 0, ink = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < textRight; ++x) {
      const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
      differ += bottom[at] != alone[at] || bottom[at + 1] != alone[at + 1] || bottom[at + 2] != alone[at + 2];
      ink += bottom[at] == 0 && bottom[at + 1] == 0 && bottom[at + 2] == 0;
    }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(ink, page * 20);
  // The thumb sits at the bottom of the track; with a text that fits there is none.
  auto pixel = [&](const std::vector<uint8_t>& p, int x, int y) {
    const uint8_t* q = &p[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return RGB(q[0], q[1], q[2]);
  };
  const int barMiddle = width - 1 - kBar / 2, belowUp = 1 + kBar + 1, aboveDown = height - 2 - kBar - 2;
  EXPECT_EQ(pixel(bottom, barMiddle, aboveDown), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(pixel(bottom, barMiddle, belowUp), GetSysColor(COLOR_3DLIGHT));
  EXPECT_EQ(pixel(alone, barMiddle, aboveDown), GetSysColor(COLOR_3DLIGHT));
}

// The scroll bar: a line at its arrows, a page on its track, and its thumb
// dragged; the wheel over an edit that cannot scroll reaches the dialog.
TEST_F(ScrollTest, ScrollBarArrowsTrackAndThumb) {
  ASSERT_TRUE(SetWindowTextW(Item(kLicence), reinterpret_cast<LPCWSTR>(Numbered(0, 100).c_str())));
  const SIZE size = Size(kLicence);
  const int page = Page(kLicence), last = 100 - page, x = size.cx - 1 - kBar / 2;
  const POINT up{x, 1 + kBar / 2}, down{x, size.cy - 2 - kBar / 2}, trackEnd{x, size.cy - 2 - kBar - 1};
  struct Case {
    const char* what;
    POINT at;
    int first;
  } cases[] = {
      {"the lower arrow", down, 1},
      {"the lower arrow again", down, 2},
      {"the upper arrow", up, 1},
      {"the track below the thumb", trackEnd, 1 + page},
      {"the track again", trackEnd, 1 + 2 * page},
      {"left of the bar", POINT{x - kBar, size.cy / 2}, 1 + 2 * page},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(plat::ui::PressAt(Item(kLicence), c.at)) << c.what;
    EXPECT_EQ(Ask(kLicence, EM_GETFIRSTVISIBLELINE), c.first) << c.what;
  }
  EXPECT_EQ(GetFocus(), Item(kLicence));
  // The thumb, held at the top of the track, follows the pointer to the end and back.
  Ask(kLicence, WM_VSCROLL, SB_TOP);
  ASSERT_TRUE(plat::ui::PressAt(Item(kLicence), POINT{x, 1 + kBar + 2}));
  EXPECT_EQ(Ask(kLicence, EM_GETFIRSTVISIBLELINE), 0);
  ASSERT_TRUE(plat::ui::DragTo(Item(kLicence), POINT{x, size.cy + 50}));
  EXPECT_EQ(Ask(kLicence, EM_GETFIRSTVISIBLELINE), last);
  ASSERT_TRUE(plat::ui::DragTo(Item(kLicence), POINT{x, size.cy / 2}));
  const int middle = int(Ask(kLicence, EM_GETFIRSTVISIBLELINE));
  EXPECT_GT(middle, last / 3);
  EXPECT_LT(middle, last * 2 / 3);
  ASSERT_TRUE(plat::ui::LetGo(Item(kLicence)));
  EXPECT_FALSE(plat::ui::DragTo(Item(kLicence), POINT{x, 0}));  // let go: nothing holds the thumb
  EXPECT_EQ(Ask(kLicence, EM_GETFIRSTVISIBLELINE), middle);
  // A single-line edit does not scroll: the wheel goes on to the dialog.
  messages_.clear();
  ASSERT_TRUE(plat::ui::Wheel(Item(kName), -1));
  EXPECT_EQ(std::count(messages_.begin(), messages_.end(), UINT(WM_MOUSEWHEEL)), 1);
  EXPECT_EQ(Ask(kName, EM_GETLINECOUNT), 1);
  EXPECT_EQ(Ask(kName, EM_LINESCROLL, 0, 3), FALSE);
}

std::u16string Paper(int i) { return plat::ToUtf16("Paper " + std::to_string(i)); }

class ListScrollTest : public ScrollTest {
 protected:
  void Fill(int id, int n) {
    for (int i = 0; i < n; ++i) Ask(id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Paper(i).c_str()));
  }
  int Top(int id) const { return int(Ask(id, LB_GETTOPINDEX)); }
  int Selected(int id) const { return int(Ask(id, LB_GETCURSEL)); }
  int Changes(int id) const {
    return int(std::count(commands_.begin(), commands_.end(), WPARAM(MAKELONG(id, LBN_SELCHANGE))));
  }
  // The middle of the row'th line shown, in the list's pixels.
  POINT Row(int id, int row) const { return POINT{20, 2 + row * LineHeight(id) + LineHeight(id) / 2}; }
};

// The top index stays where a last page ends at the last item, and a new
// selection scrolls into view: to the top from above, to the last whole
// line from below.
TEST_F(ListScrollTest, TopIndexAndTheSelectionKeptInView) {
  Fill(kList, 40);
  const int page = Page(kList), last = 40 - page;
  ASSERT_GT(page, 2);
  ASSERT_LT(page, 10);
  struct Step {
    const char* what;
    UINT message;
    int index;
    LRESULT answer;
    int top;
  } steps[] = {
      {"a selection below", LB_SETCURSEL, 20, 20, 20 - page + 1},
      {"a selection above", LB_SETCURSEL, 3, 3, 3},
      {"a selection in view", LB_SETCURSEL, 3 + page - 1, 3 + page - 1, 3},
      {"a top index", LB_SETTOPINDEX, 10, 0, 10},
      {"the last item on top", LB_SETTOPINDEX, 39, 0, last},
      {"no such item", LB_SETTOPINDEX, 40, LB_ERR, last},
      {"the first item", LB_SETTOPINDEX, 0, 0, 0},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(Ask(kList, s.message, WPARAM(s.index)), s.answer) << s.what;
    EXPECT_EQ(Top(kList), s.top) << s.what;
  }
  EXPECT_TRUE(commands_.empty());  // only input tells the dialog
  Ask(kList, LB_SETTOPINDEX, 30);
  // Items going keep the last page full; an empty list starts at the top.
  for (int i = 0; i < 10; ++i) Ask(kList, LB_DELETESTRING, 0);
  EXPECT_EQ(Top(kList), 30 - page);
  Ask(kList, LB_RESETCONTENT);
  EXPECT_EQ(Top(kList), 0);
  Fill(kList, 40);
  EXPECT_EQ(Top(kList), 0);
}

// Keys move the selection and the view with it; Page Down goes to the
// last line shown, then a page on.
TEST_F(ListScrollTest, KeysPickAnItemPastTheFirstPage) {
  Fill(kList, 40);
  const int page = Page(kList);
  SetFocus(Item(kList));
  struct Step {
    UINT key;
    int selected, top, changes;
  } steps[] = {
      {VK_DOWN, 0, 0, 1},  // nothing chosen yet: the first
      {VK_UP, 0, 0, 1},    // at the first already
      {VK_NEXT, page - 1, 0, 2},
      {VK_NEXT, 2 * (page - 1), page - 1, 3},
      {VK_DOWN, 2 * page - 1, page, 4},
      {VK_PRIOR, page, page, 5},
      {VK_PRIOR, 1, 1, 6},
      {VK_END, 39, 40 - page, 7},
      {VK_RIGHT, 39, 40 - page, 7},
      {VK_HOME, 0, 0, 8},
  };
  for (const Step& s : steps) {
    Key(s.key);
    EXPECT_EQ(Selected(kList), s.selected) << s.key;
    EXPECT_EQ(Top(kList), s.top) << s.key;
    EXPECT_EQ(Changes(kList), s.changes) << s.key;
  }
  // The selected item past the first page is the one drawn highlighted.
  Key(VK_END);
  const std::string path = SnapshotFolder() + "/scroll_list_end.png";
  ASSERT_TRUE(plat::ui::SnapshotPng(dialog_, path));
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  Picture(kList, &width, &height, &rgba);
  auto pixel = [&](POINT p) {
    const uint8_t* q = &rgba[(size_t(p.y) * size_t(width) + size_t(p.x)) * 4];
    return RGB(q[0], q[1], q[2]);
  };
  POINT lastRow = Row(kList, page - 1), firstRow = Row(kList, 0);
  lastRow.x = firstRow.x = 2;
  EXPECT_EQ(pixel(lastRow), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(pixel(firstRow), GetSysColor(COLOR_WINDOW));
}

// A click picks the item under the pointer counted from the top index; the
// wheel and the scroll bar move the view and leave the selection.
TEST_F(ListScrollTest, ClicksWheelAndScrollBar) {
  Fill(kList, 40);
  const int page = Page(kList);
  const SIZE size = Size(kList);
  const int bar = size.cx - 1 - kBar / 2;
  struct Step {
    const char* what;
    std::function<bool()> act;
    int selected, top;
  } steps[] = {
      {"the wheel towards the user", [&] { return plat::ui::Wheel(Item(kList), -1); }, -1, std::min(3, page)},
      {"a click on the first line shown", [&] { return plat::ui::PressAt(Item(kList), Row(kList, 0)); },
       std::min(3, page), std::min(3, page)},
      {"the lower arrow", [&] { return plat::ui::PressAt(Item(kList), POINT{bar, size.cy - 2 - kBar / 2}); },
       std::min(3, page), std::min(3, page) + 1},
      {"the track below the thumb", [&] { return plat::ui::PressAt(Item(kList), POINT{bar, size.cy - 2 - kBar - 1}); },
       std::min(3, page), std::min(3, page) + 1 + page},
      {"a click on the last whole line", [&] { return plat::ui::PressAt(Item(kList), Row(kList, page - 1)); },
       std::min(3, page) + 2 * page, std::min(3, page) + 1 + page},
      {"a click on the line cut by the bottom", [&] { return plat::ui::PressAt(Item(kList), POINT{20, size.cy - 3}); },
       std::min(3, page) + 2 * page + 1, std::min(3, page) + 2 + page},
      {"the wheel away, past the top", [&] { return plat::ui::Wheel(Item(kList), 40); },
       std::min(3, page) + 2 * page + 1, 0},
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(s.act()) << s.what;
    EXPECT_EQ(Selected(kList), s.selected) << s.what;
    EXPECT_EQ(Top(kList), s.top) << s.what;
  }
  EXPECT_EQ(Changes(kList), 3);
  EXPECT_EQ(GetFocus(), Item(kList));
}

// A list without the scroll bar style scrolls all the same, and draws its
// lines the whole width; one whose items fit draws no bar.
TEST_F(ListScrollTest, ABarOnlyWhereTheStyleAsksAndTheItemsOverflow) {
  Fill(kBareList, 40);
  Fill(kList, 2);
  const SIZE size = Size(kBareList);
  ASSERT_TRUE(plat::ui::Wheel(Item(kBareList), -1));
  ASSERT_TRUE(plat::ui::PressAt(Item(kBareList), POINT{size.cx - 4, Row(kBareList, 0).y}));
  EXPECT_EQ(Selected(kBareList), 3);
  EXPECT_EQ(Top(kBareList), 3);
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  Picture(kList, &width, &height, &rgba);
  const uint8_t* q = &rgba[(size_t(height / 2) * size_t(width) + size_t(width - 1 - kBar / 2)) * 4];
  EXPECT_EQ(RGB(q[0], q[1], q[2]), GetSysColor(COLOR_WINDOW));
  ASSERT_TRUE(plat::ui::PressAt(Item(kList), POINT{width - 1 - kBar / 2, height - 4}));
  EXPECT_EQ(Top(kList), 0);
}

// More lines than WM_VSCROLL's 16 bits of position: the thumb still
// reaches the last page, and sits at the end of its track there.
TEST_F(ListScrollTest, ThumbReachesTheEndOfAListLongerThanSixteenBits) {
  const int count = 70000;
  Fill(kList, count);
  const SIZE size = Size(kList);
  const int x = size.cx - 1 - kBar / 2;
  ASSERT_TRUE(plat::ui::PressAt(Item(kList), POINT{x, 1 + kBar + 1}));
  ASSERT_TRUE(plat::ui::DragTo(Item(kList), POINT{x, size.cy * 4}));
  ASSERT_TRUE(plat::ui::LetGo(Item(kList)));
  EXPECT_EQ(Top(kList), count - Page(kList));
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  Picture(kList, &width, &height, &rgba);
  const uint8_t* q = &rgba[(size_t(height - 2 - kBar - 3) * size_t(width) + size_t(x)) * 4];
  EXPECT_EQ(RGB(q[0], q[1], q[2]), GetSysColor(COLOR_BTNFACE));  // the thumb, not the track
}

}  // namespace

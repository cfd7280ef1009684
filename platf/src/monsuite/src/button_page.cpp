/*
 * Fills a property page with texts and buttons chosen by its kind, and starts the link manager
 * when a button is pressed. SetModel copies the kind's row of kContents into members, data
 * exchange passes the texts to the controls, and ShowVisibleButtons hides the unused ones.
 * OnCommand turns a button into a component such as "H1000", which goes with the model code and
 * the page's text into the command line given to startProgram.
 */
#include "button_page.h"

#include <nt/msgbox.h>
#include <nt/resource.h>

#include <cssystem.h>

#include "dialog_drawing.h"
#include "dialog_state.h"

namespace statmon {
namespace {

constexpr int kHeadingControl = 1521;
constexpr int kDescriptionControl = 1522;
constexpr int kIconControl = 1520;
constexpr UINT kPagePicture = 712;
constexpr int kTextChars = 256;

// The first `visible` buttons are shown. A label of 0 means no string is loaded for that button.
struct PageContent {
  UINT heading, description;
  int visible;
  struct Button {
    UINT label;
    char letter;
    uint32_t code;
  } buttons[kPageButtons];
};

// By page kind; the buttons past the visible ones are empty and hidden.
constexpr PageContent kContents[] = {
    {2101, 2102, 3, {{2135, 'H', 1000}, {2136, 'H', 2000}, {2137, 'H', 3000}}},
    {2114, 2115, 3, {{2139, 'T', 1000}, {2140, 'T', 2000}, {2141, 'T', 3000}}},
    {2129, 2130, 5, {{2131, 'P', 50}, {2132, 'P', 51}, {2133, 'P', 56}, {2142, 'P', 53}, {2143, 'P', 55}}},
};

// Widens char by char, which is enough for the decimal digits it gets here.
std::u16string Text16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A string that can't be loaded comes back empty because the buffer starts zeroed; one longer than
// 255 characters is cut.
std::u16string UiresString(UINT id) {
  WCHAR text[kTextChars] = {};
  LoadStringW(static_cast<HINSTANCE>(UlongToHandle(Dialogs().resources)), id, text, kTextChars);
  return text;
}

}  // namespace

ButtonPage::ButtonPage(PageKind kind, UINT templateId, UINT tabTitleId, UINT iconId, int32_t modelCode,
                       std::u16string text)
    : PropertyPage(templateId, tabTitleId),
      text_(std::move(text)),
      kind_(kind),
      icon_(IconButton::kIcon, iconId),
      picture_(IconButton::kBitmap, kPagePicture) {
  startProgram = [](const std::u16string& line, SHORT show) { return CSCreateProcess(line.c_str(), show); };
  SetModel(modelCode);
}

ButtonPage::~ButtonPage() {
  if (font_) DeleteObject(font_);
}

void ButtonPage::SetModel(int32_t modelCode) {
  modelCode_ = modelCode;
  // The kind is the row index, so the rows of kContents must stay in the order of PageKind.
  const PageContent& content = kContents[kind_];
  heading_ = UiresString(content.heading);
  description_ = UiresString(content.description);
  visible_ = content.visible;
  for (int i = 0; i < kPageButtons; ++i) {
    const PageContent::Button& b = content.buttons[i];
    labels_[size_t(i)] = b.label ? UiresString(b.label) : std::u16string();
    buttons_[size_t(i)] = PageButton{b.letter, b.code};
  }
  // In a page without a window only the members are filled. Once the window exists, a new model
  // must also reach the controls.
  if (hwnd_) {
    ShowVisibleButtons();
    UpdateData(FALSE);
  }
}

void ButtonPage::ShowVisibleButtons() {
  for (int i = 0; i < kPageButtons; ++i) {
    const int show = i < visible_ ? SW_SHOWNA : SW_HIDE;
    ::ShowWindow(GetDlgItem(kFirstPageButton + i), show);
    ::ShowWindow(GetDlgItem(kFirstPageLabel + i), show);
  }
}

std::u16string ButtonPage::LinkManagerLine(const std::u16string& component) const {
  // With component "H1000", model 21 and text "abc" this gives "linkman.EXE H1000 21 abc".
  return u"linkman.EXE " + component + u" " + Text16(std::to_string(modelCode_)) + u" " + text_;
}

void ButtonPage::StartLinkManager(int index) {
  const PageButton& b = buttons_[size_t(index)];
  StartLinkManager(std::u16string(1, char16_t(b.letter)) + Text16(std::to_string(b.code)));
}

void ButtonPage::StartLinkManager(const std::u16string& component) {
  // Any result but 0 counts as a failure to start and is reported to the user.
  if (startProgram(LinkManagerLine(component), kLinkManagerShow) != 0)
    MessageBoxW(hwnd_, UiresString(kLinkManagerFailed).c_str(), u"", MB_OK);
}

BOOL ButtonPage::OnInitDialog() {
  PropertyPage::OnInitDialog();
  picture_.Bind(GetDlgItem(kSharedPictureControl));
  icon_.Bind(GetDlgItem(kIconControl));
  ShowVisibleButtons();
  // With no ids given, every child control gets the font. The page owns it until its destructor.
  font_ = SetNormalWeightFont(hwnd_);
  return TRUE;
}

void ButtonPage::DoDataExchange(fw::DataExchange& dx) {
  fw::DdxText(dx, kHeadingControl, heading_);
  fw::DdxText(dx, kDescriptionControl, description_);
  for (int i = 0; i < kPageButtons; ++i) fw::DdxText(dx, kFirstPageLabel + i, labels_[size_t(i)]);
}

BOOL ButtonPage::OnCommand(WORD id, WORD code, HWND control) {
  // Button ids are consecutive, so the distance from the first one is the index into buttons_.
  if (id >= kFirstPageButton && id < kFirstPageButton + kPageButtons) {
    StartLinkManager(id - kFirstPageButton);
    return TRUE;
  }
  if (id == kOverviewButton) {
    StartLinkManager(std::u16string(u"X1"));
    return TRUE;
  }
  return PropertyPage::OnCommand(id, code, control);
}

BOOL ButtonPage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_DRAWITEM) {
    const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    // An unbound button has a null control, so it is tested before the comparison; otherwise it
    // could match an item without a window. Items of neither button go to the base class.
    for (const IconButton* b : {&icon_, &picture_})
      if (b->control() && item.hwndItem == b->control()) {
        b->DrawItem(item);
        *result = TRUE;
        return TRUE;
      }
  }
  return PropertyPage::OnMessage(message, wParam, lParam, result);
}

}  // namespace statmon

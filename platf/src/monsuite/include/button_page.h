// The pages of the monitor's sheet: a heading, a description, the page's
// icon and picture and up to seven buttons, each of which starts the link
// manager with a component letter and a number.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include <fw/dialog.h>

#include "icon_button.h"

namespace statmon {

inline constexpr UINT kButtonPageTemplate = 183;
inline constexpr UINT kToolsPageTemplate = 184;
inline constexpr int kFirstPageButton = 1501;
inline constexpr int kFirstPageLabel = 1511;
inline constexpr int kOverviewButton = 1523;
inline constexpr int kPageButtons = 7;
inline constexpr UINT kLinkManagerFailed = 1042;
inline constexpr SHORT kLinkManagerShow = 8;  // SW_SHOWNA

enum PageKind : int32_t { kHelpPage = 0, kGuidePage = 1, kToolsPageKind = 2 };

struct PageButton {
  char letter = 0;    // the link manager's component
  uint32_t code = 0;  // its number; on the tools page the request code
};

class ButtonPage : public fw::PropertyPage {
 public:
  ButtonPage(PageKind kind, UINT templateId, UINT tabTitleId, UINT iconId, int32_t modelCode, std::u16string text);
  ~ButtonPage() override;

  // Fills the texts and buttons of the page's kind for the model.
  void SetModel(int32_t modelCode);
  // "linkman.EXE <letter><code> <model> <text>"; a message box when it
  // cannot start.
  void StartLinkManager(int index);
  void StartLinkManager(const std::u16string& component);
  // The link manager's line for a component ("H1000", "X1").
  std::u16string LinkManagerLine(const std::u16string& component) const;

  BOOL OnInitDialog() override;
  void DoDataExchange(fw::DataExchange& dx) override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  BOOL OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  PageKind kind() const { return kind_; }
  int visibleButtons() const { return visible_; }
  const PageButton& button(int index) const { return buttons_[size_t(index)]; }
  const std::u16string& text() const { return text_; }
  void SetText(std::u16string text) { text_ = std::move(text); }

  // How the page starts a program (CSCreateProcess); a test replaces it.
  std::function<LONG(const std::u16string& commandLine, SHORT show)> startProgram;

 private:
  void ShowVisibleButtons();

  std::u16string heading_, description_;
  std::array<std::u16string, kPageButtons> labels_;
  int32_t modelCode_ = 0;
  std::u16string text_;
  PageKind kind_;
  int visible_ = 0;
  IconButton icon_;
  IconButton picture_;
  HFONT font_ = nullptr;
  std::array<PageButton, kPageButtons> buttons_{};
};

}  // namespace statmon

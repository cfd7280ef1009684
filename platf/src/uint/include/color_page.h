// The Color page and its two options dialogs (one for grayscale, one for
// colour) with the five-step level slider.
#pragma once

#include <string>

#include "qzui_page.h"
#include "ui_values.h"

// Edits the COLORUI record it is given by pointer: the page works on its own members, and
// StoreRecord puts them into the record when the page is applied.
class C_ColorPage : public C_QZUIPropPage {
  FW_DECLARE_DYNCREATE(C_ColorPage);

 public:
  C_ColorPage(unsigned long pageFlags, const std::u16string& title, long printerType, COLORUI* color);

  void DoDataExchange(fw::DataExchange& dx) override;
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;

 protected:
  C_ColorPage();
  // Called from the base page's OnApply after the controls are read, so the members are current by
  // then.
  void StoreRecord() override;

 private:
  void Automatic();
  void Manual();
  void Options();
  void Defaults();

  int grayscale_ = 0, colorCheck_ = 0, manual_ = 0;
  COLORUI* color_ = nullptr;
  long printerType_ = 0;
};

// What both options dialogs share: the slider holds COLORUI's Level.
class C_LevelOptions : public fw::Dialog {
 public:
  // The derived dialogs' public constructors take neither templateId nor helpContext, so each must
  // supply its own pair here.
  C_LevelOptions(unsigned templateId, int helpContext, unsigned long pageFlags, long printerType, COLORUI* color,
                 const std::u16string& title, HWND parent);

  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;

  // Both ends are included, which gives five steps with the default in the middle.
  static constexpr int kMinLevel = 0, kMaxLevel = 4, kDefaultLevel = 2;

 protected:
  // Leaves color_ null and the title empty, so an object made this way has no record to edit.
  C_LevelOptions() = default;

 private:
  int helpContext_ = 0;
  unsigned long pageFlags_ = 0;
  long printerType_ = 0;
  COLORUI* color_ = nullptr;
  std::u16string title_;
};

class C_GrayOptions : public C_LevelOptions {
  FW_DECLARE_DYNCREATE(C_GrayOptions);

 public:
  C_GrayOptions(unsigned long pageFlags, long printerType, COLORUI* color, const std::u16string& title, HWND parent);

 protected:
  C_GrayOptions() = default;
};

class C_ColorOptions : public C_LevelOptions {
  FW_DECLARE_DYNCREATE(C_ColorOptions);

 public:
  C_ColorOptions(unsigned long pageFlags, long printerType, COLORUI* color, const std::u16string& title,
                 HWND parent);

 protected:
  C_ColorOptions() = default;
};

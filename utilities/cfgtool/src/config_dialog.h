// The configuration tool's main window: the driver settings of store
// section "Common" as check boxes and one group of radio buttons.
#pragma once

#include <memory>

#include <fw/dialog.h>

#include <crossinstancestore.h>

namespace cfgtool {

// Resource ids of cfgres.
inline constexpr UINT kConfirmTemplate = 120;
inline constexpr UINT kMainTemplate = 121;
inline constexpr UINT kLogOffTemplate = 122;
inline constexpr UINT kSettingFailedText = 577;
inline constexpr UINT kCaptionText = 579;
inline constexpr UINT kLogoBitmap = 101;
inline constexpr UINT kMinimisedIcon = 102;

// Control ids of template 121.
inline constexpr int kDefaultsButton = 247;
inline constexpr int kHelpButton = 53;
inline constexpr int kLogoPlace = 250;
inline constexpr int kTreatBlackAutomatic = 253;  // value 2, and any other value
inline constexpr int kTreatBlackComposite = 254;  // value 0
inline constexpr int kTreatBlackPen = 255;        // value 1

inline constexpr char16_t kHelpFile[] = u"cfgtool.HLP";

class ConfigDialog;

// One row of the settings table. A row without a handler is a check box
// loaded and saved by the standard handler.
struct SettingEntry {
  const char16_t* key;
  unsigned short defaultValue;
  UINT control;
  bool (ConfigDialog::*handler)(bool save);
};

class ConfigDialog : public fw::Dialog {
 public:
  ConfigDialog();
  ~ConfigDialog() override;

  static constexpr int kRows = 14;
  static const SettingEntry kTable[kRows];

  // A box with string `textId`, caption string 579 and an OK button.
  virtual void ShowMessage(UINT textId);

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  BOOL OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void PostNcDestroy() override;

 private:
  void LoadRows();
  void SaveRows();
  void SetDefaults();
  bool StandardRow(const SettingEntry& row, bool save);
  bool TreatBlackRow(bool save);
  bool RedirectedRow(bool save);
  void Paint();

  int row_ = 0;                                   // the row being handled
  std::unique_ptr<CrossInstanceStore> store_;     // null when it could not be opened
  unsigned short stored_ = 0;
  unsigned short read_ = 0;
  unsigned short default_ = 0;
  HBITMAP logo_ = nullptr;
};

}  // namespace cfgtool

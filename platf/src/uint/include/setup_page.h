// The Setup page: paper size, media, print quality, banner or cut sheets.
#pragma once

#include <array>
#include <vector>

#include <nt/gdi.h>

#include "qzui_page.h"
#include "ui_values.h"
#include "vpcaps.h"

class C_SetupPage : public C_QZUIPropPage {
  FW_DECLARE_DYNCREATE(C_SetupPage);

 public:
  // caps is borrowed from the sheet and may be null (no capability file):
  // the type is then 0 and both lists are empty.
  C_SetupPage(unsigned long pageFlags, const std::u16string& title, VPCapabilities* caps, SETUPUI* setup,
              CUSTOMUI* custom);
  ~C_SetupPage() override;

  void DoDataExchange(fw::DataExchange& dx) override;
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;

  static constexpr int kMapSize = 64;
  long printerType() const { return printerType_; }
  // Position in the paper list of a UI paper index, -1 when not listed.
  int PaperPosition(int32_t uiIndex) const;
  int paperCount() const { return paperCount_; }
  const std::vector<int>& mediaCodes() const { return mediaCodes_; }

 protected:
  C_SetupPage();
  void StoreRecord() override;

 private:
  void BuildPaperMaps();
  void FillPaperList();
  void FillMediaList();
  void ChangePaperSize(bool fromUser);
  void MediaChanged();
  void UpdateQuality(bool changed);
  void Defaults();
  int MediaCode(int position) const;

  int banner_ = 0, quality_ = 1, paperPos_ = 0, mediaPos_ = 0;
  SETUPUI* setup_ = nullptr;
  CUSTOMUI* custom_ = nullptr;
  VPCapabilities* caps_ = nullptr;
  long printerType_ = 0;
  std::array<HICON, 5> icons_{};
  std::vector<int> mediaCodes_;            // position -> media code
  std::array<int, kMapSize> paperIndex_{};  // position -> UI paper index, -1 empty
  std::array<int, kMapSize> paperPosition_{};  // UI paper index -> position, -1 empty
  int paperCount_ = 0;
};

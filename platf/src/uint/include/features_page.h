// The Features page: orientation, copies, duplex, ordered output and the
// two model-dependent check boxes.
#pragma once

#include <array>

#include <nt/gdi.h>

#include "qzui_page.h"
#include "ui_values.h"

class C_Features : public C_QZUIPropPage {
  FW_DECLARE_DYNCREATE(C_Features);

 public:
  C_Features(unsigned long pageFlags, const std::u16string& title, long printerType, PAPERUI* paper);
  // The members go into the record here too.
  ~C_Features() override;

  void DoDataExchange(fw::DataExchange& dx) override;
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  BOOL OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  static constexpr int kMinCopies = 1, kMaxCopies = 50;
  // The models with the mirrored check box, and with the model option.
  static bool HasMirrored(long printerType);
  static bool HasModelOption(long printerType);

 protected:
  C_Features();
  void StoreRecord() override;

 private:
  int orientation_ = 0, copies_ = 1, ordered_ = 0, duplex_ = 0, mirrored_ = 0, modelOption_ = 0;
  PAPERUI* paper_ = nullptr;
  long printerType_ = 0;
  std::array<HICON, 5> icons_{};
};

// The driver's library started in the test program (its pages' resources
// loaded), a printer of the first model or a variant of it, and a script
// that answers the modal loops of a sheet session step by step.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nt/dialog.h>
#include <nt/driverui.h>
#include <nt/module.h>
#include <nt/propsheet.h>
#include <plat/root.h>
#include <plat/ui.h>

#include "cap_database.h"
#include "cap_format.h"
#include "caps_fixture.h"
#include "document_properties.h"
#include "drvui_module.h"
#include "ui_printer.h"

namespace uitest {

using Script = plat::ui::ModalSteps;

// The model file with another printer type and media list.
inline void InstallModelVariant(uint32_t printerType, const std::vector<uint16_t>& media = {}) {
  auto records = captest::Records(captest::ModelFile());
  captest::Bytes& main = captest::RecordOf(records, kCapMainRecord);
  for (int i = 0; i < 4; ++i) main[capfmt::kPrinterIndex + i] = uint8_t(printerType >> (8 * i));
  if (!media.empty()) {
    captest::Bytes list;
    captest::Add16(list, uint32_t(media.size()));
    for (uint16_t code : media) captest::Add16(list, code);
    captest::RecordOf(records, kCapSupportedMedia) = list;
  }
  std::string error;
  ASSERT_TRUE(capdb::InstallModel(captest::Image(records), "BRV1400.QZC", error)) << error;
}

struct SheetPrinter : ModelPrinter {
  void SetUp() override {
    ModelPrinter::SetUp();
    ASSERT_TRUE(DllInitialize(GetModuleHandleW(nullptr), DLL_PROCESS_ATTACH, nullptr));
    printer = printers::Open(kPrinter);
    ASSERT_NE(printer, nullptr);
    std::memset(&out, 0x5A, sizeof out);
  }
  void TearDown() override {
    ClosePrinter(printer);
    DllInitialize(GetModuleHandleW(nullptr), DLL_PROCESS_DETACH, nullptr);
  }

  LONG Prompt(DWORD mode, NTDEVMODE* in = nullptr) {
    return DrvDocumentProperties(nullptr, printer, printers::W(kPrinter), &out.dmPublic, in ? &in->dmPublic : nullptr,
                                 mode);
  }

  HANDLE printer = nullptr;
  NTDEVMODE out;
};

// A control of the sheet: on the page shown, else on any page made so far.
inline HWND Control(HWND sheet, int id) {
  auto page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
  HWND own = page ? GetDlgItem(page, id) : nullptr;
  return own ? own : plat::ui::FindControl(sheet, id);
}
inline bool Checked(HWND sheet, int id) { return SendMessageW(Control(sheet, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
inline std::u16string Text(HWND sheet, int id) {
  WCHAR text[256] = {};
  GetWindowTextW(Control(sheet, id), text, 256);
  return text;
}
inline bool Ok(HWND sheet) { return plat::ui::Click(GetDlgItem(sheet, IDOK)); }
inline bool Cancel(HWND sheet) { return plat::ui::Click(GetDlgItem(sheet, IDCANCEL)); }

// The message library's record of the calls made in this machine.
inline std::string MessageLog() {
  std::string text;
  if (FILE* f = std::fopen((plat::root::Folder("log") + "/msgmon.log").c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

}  // namespace uitest

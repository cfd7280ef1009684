// Printers in the machine's spooler for the identity tests, with the printer
// data the driver's user interface writes when it initialises a printer.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <crossinstancestore.h>
#include <nt/registry.h>
#include <nt/spooler.h>

namespace printers {

inline WCHAR* W(const char16_t* s) { return const_cast<WCHAR*>(s); }

inline constexpr const char16_t* kDriver = u"Brevant 990 Series";
inline constexpr const char16_t* kInstallTime = u"Wed Jan 02 02:03:55 1980";

// The configuration library "brvnoui.DLL" does not exist: the test writes
// the printer data itself.
inline void AddDriver(const char16_t* configFile = u"brvnoui.DLL") {
  DRIVER_INFO_3W d{};
  d.cVersion = 2;
  d.pName = W(kDriver);
  d.pDriverPath = W(u"ddipers.DLL");
  d.pDataFile = W(u"brv990.qzc");
  d.pConfigFile = W(configFile);
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d))) << GetLastError();
}

inline void AddPrinter(const char16_t* name, const char16_t* port = u"LPT1:", DEVMODEW* dm = nullptr) {
  PRINTER_INFO_2W p{};
  p.pPrinterName = W(name);
  p.pPortName = W(port);
  p.pDriverName = W(kDriver);
  p.pPrintProcessor = W(u"BrvPrint");
  p.pDevMode = dm;
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
  ASSERT_NE(h, nullptr) << GetLastError();
  ClosePrinter(h);
}

inline HANDLE Open(const char16_t* name) {
  PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  EXPECT_TRUE(OpenPrinterW(W(name), &h, &d)) << GetLastError();
  return h;
}

// A string value stored as the user interface stores it: without a NUL.
inline void SetData(const char16_t* printer, const char16_t* value, const std::u16string& text) {
  HANDLE h = Open(printer);
  EXPECT_EQ(SetPrinterDataW(h, W(value), REG_SZ, reinterpret_cast<LPBYTE>(const_cast<char16_t*>(text.data())),
                            DWORD(text.size() * 2)),
            DWORD(ERROR_SUCCESS));
  ClosePrinter(h);
}

// A printer as initialisation leaves it: model name and install time.
inline void AddInitialised(const char16_t* name, const char16_t* model, const char16_t* port = u"LPT1:") {
  AddPrinter(name, port);
  SetData(name, u"Printer Model Name", model);
  SetData(name, u"Install Time", kInstallTime);
}

// An entry of the type-0 store without key prefix.
inline void StoreEntry(const char16_t* section, const char16_t* key, const char16_t* value) {
  CISErr e = CISErrOK;
  CrossInstanceStore store(&e, section, CISTypeStatmon, u"");
  ASSERT_EQ(e, CISErrOK);
  ASSERT_EQ(store.StoreStr(key, value), CISErrOK);
}

}  // namespace printers

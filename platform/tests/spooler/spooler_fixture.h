// Small helpers of the spooler tests: a driver, printers, and the
// two-call reads.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nt/registry.h>
#include <nt/spooler.h>
#include <plat/root.h>

namespace spooltest {

// The API's structures and parameters take non-const strings. The cast is for literals that are
// merely read; writing through the result would be undefined.
inline WCHAR* W(const char16_t* s) { return const_cast<WCHAR*>(s); }

inline constexpr const char16_t* kDriver = u"Brevant 990 Series";

// A failed ASSERT leaves this helper but not the test that called it, which carries on without the
// driver.
inline void AddDriver(const char16_t* name = kDriver) {
  DRIVER_INFO_3W d{};
  d.cVersion = 2;
  d.pName = W(name);
  d.pDriverPath = W(u"ddipers.DLL");
  d.pDataFile = W(u"brv990.qzc");
  d.pConfigFile = W(u"brvnoui.DLL");  // no such library: nothing to initialise
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d))) << GetLastError();
}

// Adds the printer; 0 on success, else the error.
inline DWORD AddPrinter(const char16_t* name, const char16_t* port = u"LPT1:", const char16_t* driver = kDriver,
                        DWORD attributes = 0, DEVMODEW* dm = nullptr) {
  PRINTER_INFO_2W p{};
  p.pPrinterName = W(name);
  p.pPortName = W(port);
  p.pDriverName = W(driver);
  p.pPrintProcessor = W(u"BrvPrint");
  p.pDevMode = dm;
  p.Attributes = attributes;
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
  // The error is read before any other call can replace it.
  if (!h) return GetLastError();
  // Adding a printer also opens it. Closing the handle releases that and leaves the printer in
  // place.
  ClosePrinter(h);
  return 0;
}

// The caller owns the handle and must close it. A failed open is recorded but does not stop the
// caller.
inline HANDLE Open(const char16_t* name, ACCESS_MASK access = PRINTER_ALL_ACCESS) {
  PRINTER_DEFAULTSW d{nullptr, nullptr, access};
  HANDLE h = nullptr;
  EXPECT_TRUE(OpenPrinterW(W(name), &h, &d)) << GetLastError();
  return h;
}

// GetPrinterW through the size query.
inline std::vector<uint8_t> GetInfo(HANDLE h, DWORD level) {
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterW(h, level, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  // The structure and the strings it points to share this buffer, so pointers read from it are
  // good only while the returned vector lives.
  std::vector<uint8_t> buf(needed);
  EXPECT_TRUE(GetPrinterW(h, level, buf.data(), needed, &needed)) << GetLastError();
  return buf;
}

template <typename Info>
std::vector<uint8_t> Enumerate(DWORD flags, DWORD level, DWORD* count) {
  DWORD needed = 0;
  *count = 0;
  // Success without a buffer means there is nothing to list, so the result is empty. Otherwise the
  // call has set the size for the second try.
  if (EnumPrintersW(flags, nullptr, level, nullptr, 0, &needed, count)) return {};
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  std::vector<uint8_t> buf(needed);
  EXPECT_TRUE(EnumPrintersW(flags, nullptr, level, buf.data(), needed, &needed, count));
  return buf;
}

// The printer's "Output File", where its FILE: port prints.
inline void SetOutputFile(const char16_t* printer, const char16_t* file) {
  std::u16string key = std::u16string(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\") + printer;
  HKEY k = nullptr;
  // The key is opened, not created, so the printer must have been added first.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_SET_VALUE, &k), 0);
  // The registry counts bytes and wants the terminator included: C:\out\shared.prn has 17
  // characters, which makes (17 + 1) * 2 = 36.
  const DWORD size = DWORD((std::char_traits<char16_t>::length(file) + 1) * 2);
  ASSERT_EQ(RegSetValueExW(k, u"Output File", 0, REG_SZ, reinterpret_cast<const BYTE*>(file), size), 0);
  RegCloseKey(k);
}

// Runs the rest of the scope as an ordinary user.
struct AsOrdinaryUser {
  // The variable belongs to the whole process, and the destructor removes it without restoring an
  // earlier value, so these scopes must not be nested.
  AsOrdinaryUser() { ::setenv("BREVANT_ADMIN", "0", 1); }
  ~AsOrdinaryUser() { ::unsetenv("BREVANT_ADMIN"); }
};

// The host path of a Windows path of the machine.
inline std::string Host(const char16_t* win) {
  std::string host;
  EXPECT_EQ(plat::path::ToHost(win, &host), 0u);
  return host;
}

// A file that cannot be opened reads as empty; HostExists tells the two cases apart.
inline std::vector<uint8_t> ReadHost(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// lstat does not follow links, so a link counts as existing even when its target is gone.
inline bool HostExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// A string cannot be built from a null pointer; this text stands in for it and is readable in a
// failure message.
inline std::u16string Str(const WCHAR* s) { return s ? std::u16string(s) : std::u16string(u"(null)"); }

}  // namespace spooltest

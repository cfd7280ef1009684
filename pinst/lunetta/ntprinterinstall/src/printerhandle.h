// A spooler printer handle that is closed on every path.
#pragma once

#include <nt/spooler.h>

class PrinterHandle {
 public:
  PrinterHandle() = default;
  ~PrinterHandle() {
    if (h_) ClosePrinter(h_);
  }
  PrinterHandle(const PrinterHandle&) = delete;
  PrinterHandle& operator=(const PrinterHandle&) = delete;

  // Opens the printer with the access; false (the spooler's last error set)
  // when it cannot be opened.
  bool Open(const char16_t* name, ACCESS_MASK access) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    return OpenPrinterW(const_cast<LPWSTR>(name), &h_, access ? &defaults : nullptr) != 0;
  }
  void Adopt(HANDLE h) { h_ = h; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_ = nullptr;
};

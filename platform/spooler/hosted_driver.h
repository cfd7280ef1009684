// The graphics driver the spooler hosts for a packet job.
//
// A printer whose printer data "SPLUserModePrinterDriver" names a library
// (REG_SZ, "ddipers.DLL") has its documents handed to that library's
// DrvSpl* hooks, piece by piece and synchronously, in the writer's process.
// The driver gets a printer handle of its own for the job (the same printer
// and rights as the writer's handle): what it writes there is the job's
// printer stream, which goes to the port when the document ends, as a RAW
// document does. Its other calls (printer data, GetPrinterW) read the
// printer as any handle does.
#pragma once

#include <memory>
#include <string>

#include <nt/base.h>

#include "database.h"
#include "job_store.h"

namespace plat::spool {

struct OpenPrinter;

// The library the printer's documents are handed to; empty when the
// printer has none (its documents are RAW).
DWORD FindPacketDriver(const Printer& p, std::u16string* module);

class HostedDriver {
 public:
  // Loads `module` (ERROR_MOD_NOT_FOUND or the loader's error), binds the
  // seven hooks (ERROR_PROC_NOT_FOUND when one is missing), opens the job's
  // own handle and calls DrvSplStartDoc with it and the job's id
  // (ERROR_GEN_FAILURE when the driver gives no handle).
  static DWORD Start(std::u16string_view module, const OpenPrinter& writer, std::shared_ptr<SpoolJob> job,
                     std::unique_ptr<HostedDriver>* out);
  // A job still open is aborted first.
  ~HostedDriver();
  HostedDriver(const HostedDriver&) = delete;
  HostedDriver& operator=(const HostedDriver&) = delete;

  DWORD StartPage();
  DWORD EndPage();
  // The driver's answer is the written count; a "no" is ERROR_GEN_FAILURE
  // unless the driver set an error of its own.
  DWORD Write(const void* data, DWORD size, DWORD* written);
  // DrvSplEndDoc (or DrvSplAbort), then DrvSplClose; once.
  void End(bool aborted);

 private:
  struct Hooks;
  HostedDriver();
  std::unique_ptr<Hooks> hooks_;
  HMODULE module_ = nullptr;
  HANDLE output_ = nullptr;  // the job's own printer handle
  HANDLE job_ = nullptr;     // the driver's handle of the job
};

}  // namespace plat::spool

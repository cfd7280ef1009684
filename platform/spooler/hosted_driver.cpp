// Packet jobs: the driver named by the printer data takes the document.
#include "hosted_driver.h"

#include <nt/module.h>
#include <nt/registry.h>
#include <nt/spooler.h>

#include "session.h"

namespace plat::spool {

// Start binds all seven before it sets job_, so the methods that check job_ can call through these
// pointers without a null test.
struct HostedDriver::Hooks {
  HANDLE(WINAPI* startDoc)(HANDLE, DWORD) = nullptr;
  BOOL(WINAPI* startPage)(HANDLE) = nullptr;
  BOOL(WINAPI* writePrinter)(HANDLE, LPVOID, DWORD, LPDWORD) = nullptr;
  BOOL(WINAPI* endPage)(HANDLE) = nullptr;
  void(WINAPI* endDoc)(HANDLE) = nullptr;
  void(WINAPI* abort)(HANDLE) = nullptr;
  void(WINAPI* close)(HANDLE) = nullptr;
};

namespace {

constexpr std::u16string_view kDriverValue = u"SPLUserModePrinterDriver";

template <typename Fn>
bool Bind(HMODULE m, const char* name, Fn* fn) {
  // Through the generic function type, as every bound entry point.
  *fn = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(m, name)));
  return *fn != nullptr;
}

// What a driver call that answered "no" leaves as the error.
DWORD DriverRefused() {
  // Callers clear the last error before the driver call, so a nonzero code here was set during
  // that call and a stale one is never reported.
  const DWORD e = GetLastError();
  return e ? e : DWORD(ERROR_GEN_FAILURE);
}

}  // namespace

DWORD FindPacketDriver(const Printer& p, std::u16string* module) {
  module->clear();
  uint32_t type = 0;
  std::vector<uint8_t> bytes;
  const DWORD e = ReadPrinterData(p, kDriverValue, &type, &bytes);
  // A missing value, like one of another type below, is success with an empty module, which
  // StartDocPrinterW takes as a document without a driver.
  if (e == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (e) return e;
  if (type != REG_SZ) return ERROR_SUCCESS;
  // Stored with or without its terminator.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // Low byte first: 0x64, 0x00 gives 0x0064, "d". An odd last byte is ignored.
    const char16_t c = char16_t(bytes[i] | bytes[i + 1] << 8);
    if (c == 0) break;
    module->push_back(c);
  }
  return ERROR_SUCCESS;
}

HostedDriver::HostedDriver() : hooks_(std::make_unique<Hooks>()) {}

DWORD HostedDriver::Start(std::u16string_view module, const OpenPrinter& writer, std::shared_ptr<SpoolJob> job,
                          std::unique_ptr<HostedDriver>* out) {
  // Every early return below destroys d, which releases whatever was acquired so far; job_ is
  // still null then, so no hook is called.
  std::unique_ptr<HostedDriver> d(new HostedDriver());
  // A string_view need not end in a null, which LoadLibraryW requires.
  const std::u16string name(module);
  d->module_ = LoadLibraryW(name.c_str());
  if (!d->module_) return GetLastError() ? GetLastError() : DWORD(ERROR_MOD_NOT_FOUND);
  Hooks& k = *d->hooks_;
  if (!Bind(d->module_, "DrvSplStartDoc", &k.startDoc) || !Bind(d->module_, "DrvSplStartPage", &k.startPage) ||
      !Bind(d->module_, "DrvSplWritePrinter", &k.writePrinter) || !Bind(d->module_, "DrvSplEndPage", &k.endPage) ||
      !Bind(d->module_, "DrvSplEndDoc", &k.endDoc) || !Bind(d->module_, "DrvSplAbort", &k.abort) ||
      !Bind(d->module_, "DrvSplClose", &k.close))
    return ERROR_PROC_NOT_FOUND;
  auto own = std::make_shared<OpenPrinter>();
  own->name = writer.name;
  own->id = writer.id;
  own->access = writer.access;
  // Read before the move below empties job.
  const DWORD id = job->id();
  // With output set, WritePrinter on this handle appends straight to the job and never asks for an
  // open document.
  own->output = std::move(job);
  d->output_ = AddHandle(std::move(own));
  if (!d->output_) return ERROR_NOT_ENOUGH_MEMORY;
  SetLastError(0);
  d->job_ = k.startDoc(d->output_, id);
  if (!d->job_) return DriverRefused();
  *out = std::move(d);
  return ERROR_SUCCESS;
}

HostedDriver::~HostedDriver() {
  // The hooks must run while the library is loaded and the output handle still exists, hence this
  // order.
  End(true);
  if (output_) RemoveHandle(output_);
  if (module_) FreeLibrary(module_);
}

DWORD HostedDriver::StartPage() {
  SetLastError(0);
  // Without a job the hook is skipped and the cleared error becomes ERROR_GEN_FAILURE.
  return job_ && hooks_->startPage(job_) ? DWORD(ERROR_SUCCESS) : DriverRefused();
}

DWORD HostedDriver::EndPage() {
  SetLastError(0);
  return job_ && hooks_->endPage(job_) ? DWORD(ERROR_SUCCESS) : DriverRefused();
}

DWORD HostedDriver::Write(const void* data, DWORD size, DWORD* written) {
  *written = 0;
  if (!job_) return ERROR_GEN_FAILURE;
  SetLastError(0);
  DWORD answer = 0;
  const BOOL ok = hooks_->writePrinter(job_, const_cast<void*>(data), size, &answer);
  *written = answer;
  return ok ? DWORD(ERROR_SUCCESS) : DriverRefused();
}

void HostedDriver::End(bool aborted) {
  if (!job_) return;
  HANDLE j = job_;
  // Cleared before the hooks run, so the destructor's End(true) after a normal end does nothing.
  job_ = nullptr;
  if (aborted)
    hooks_->abort(j);
  else
    hooks_->endDoc(j);
  hooks_->close(j);
}

}  // namespace plat::spool

// What the spooler's calls share: printer handles, who may change the
// database, server names, and the machine's view of the printers (WIN.INI
// [devices], the default printer, the change broadcast).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nt/spooler.h>

#include "database.h"

namespace plat::spool {

struct Document;  // job_api.cpp
class SpoolJob;   // job_store.h

// An open printer: which printer (its name and id), the rights granted, the
// defaults given at open, and the document it writes, if any (under
// `docLock`). The handle a packet job gives its driver has no document of
// its own: its writes go to the job's `output`, the printer stream.
struct OpenPrinter {
  std::u16string name;
  uint64_t id = 0;
  ACCESS_MASK access = 0;
  std::u16string datatype;
  std::vector<uint8_t> devmode;
  std::mutex docLock;
  std::shared_ptr<Document> doc;
  std::shared_ptr<SpoolJob> output;
};

// Ends the handle's document as EndDocPrinter does (0 when it has none).
DWORD EndDocument(OpenPrinter& h);

HANDLE AddHandle(std::shared_ptr<OpenPrinter> p);
std::shared_ptr<OpenPrinter> GetHandle(HANDLE h);
std::shared_ptr<OpenPrinter> RemoveHandle(HANDLE h);

// The printer a handle reaches now, with the rights it needs
// (ERROR_INVALID_HANDLE, ERROR_ACCESS_DENIED, ERROR_INVALID_PRINTER_NAME
// once the printer was deleted).
DWORD Resolve(HANDLE h, ACCESS_MASK needs, std::shared_ptr<OpenPrinter>* handle, Printer* printer);

// The rights an open asks for, generic rights mapped; ERROR_ACCESS_DENIED
// when the caller does not hold them all. Administrators hold every right,
// ordinary users those of using and reading printers.
DWORD GrantAccess(ACCESS_MASK requested, ACCESS_MASK* granted);
// Changes to the database: administrators only.
DWORD MayChangeDatabase();

// Null, empty, or "\\" + this machine's name; else ERROR_INVALID_NAME.
DWORD CheckServer(const WCHAR* server);

// A DEVMODE handed in: its public and private sizes must be sane.
DWORD CopyDevMode(const DEVMODEW* dm, std::vector<uint8_t>* out);

// The machine's view of the printers.
bool IsDefaultPrinter(std::u16string_view name);
void MakeDefaultPrinter(const Printer& p);
void DropDefaultPrinter(std::u16string_view name);
void WriteDevicesEntry(const Printer& p);
void RemoveDevicesEntry(std::u16string_view name);
// Tells the top-level windows that WIN.INI [devices] changed.
void BroadcastDevicesChanged();

// Sets the last error and returns FALSE when e is not 0.
inline BOOL Result(DWORD e) {
  if (e) {
    SetLastError(e);
    return FALSE;
  }
  return TRUE;
}

}  // namespace plat::spool

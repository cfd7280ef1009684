// Printer handles, rights, server names and the machine's view of the
// printers.
#include "session.h"

#include <cstring>

#include <nt/profile.h>
#include <nt/sysinfo.h>
#include <plat/handles.h>
#include <plat/root.h>
#include <plat/text.h>
#include <plat/user.h>

namespace plat::spool {
namespace {

// Built on first use and never deleted, so handles still work while static objects are being
// destroyed at exit.
HandleTable<OpenPrinter>& Handles() {
  static auto* table = new HandleTable<OpenPrinter>(0x02000004, 4, 0x02FFFFFC);
  return *table;
}

// Rights of an ordinary user on a printer.
constexpr ACCESS_MASK kUserRights = PRINTER_ACCESS_USE | SERVER_ACCESS_ENUMERATE | READ_CONTROL | SYNCHRONIZE;
constexpr ACCESS_MASK kAllRights = STANDARD_RIGHTS_ALL | SERVER_ACCESS_ADMINISTER | SERVER_ACCESS_ENUMERATE |
                                   PRINTER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE;

// WIN.INI [windows] "device": "name,winspool,port" of the default printer.
std::u16string DefaultPrinterName() {
  WCHAR buf[512];
  GetProfileStringW(u"windows", u"device", u"", buf, 512);
  std::u16string_view v(buf);
  // Without a comma, find gives npos and the whole text is the name; an unset value gives an empty
  // name.
  return std::u16string(v.substr(0, v.find(u',')));
}

}  // namespace

HANDLE AddHandle(std::shared_ptr<OpenPrinter> p) { return UlongToHandle(Handles().Add(std::move(p))); }
std::shared_ptr<OpenPrinter> GetHandle(HANDLE h) { return Handles().Get(HandleToUlong(h)); }
std::shared_ptr<OpenPrinter> RemoveHandle(HANDLE h) { return Handles().Remove(HandleToUlong(h)); }

// The checks run from cheap to costly: the handle, its rights, then the database. The rights are
// those granted at open and are not worked out again. On failure `handle` is left alone, but
// `printer` may already be filled in.
DWORD Resolve(HANDLE h, ACCESS_MASK needs, std::shared_ptr<OpenPrinter>* handle, Printer* printer) {
  auto p = GetHandle(h);
  if (!p) return ERROR_INVALID_HANDLE;
  if ((p->access & needs) != needs) return ERROR_ACCESS_DENIED;
  if (DWORD e = FindPrinter(p->name, printer)) return e;
  // The name may by now belong to another printer. The id kept at open tells them apart, so an old
  // handle never reaches the newcomer.
  if (printer->id != p->id) return ERROR_INVALID_PRINTER_NAME;
  if (handle) *handle = std::move(p);
  return ERROR_SUCCESS;
}

// All or nothing: one right the caller lacks refuses the whole request, and `granted` stays unset.
// An ordinary user asking for GENERIC_ALL fails, because PRINTER_ALL_ACCESS contains
// PRINTER_ACCESS_ADMINISTER.
DWORD GrantAccess(ACCESS_MASK requested, ACCESS_MASK* granted) {
  const bool admin = machine::IsAdministrator();
  const ACCESS_MASK held = admin ? kAllRights : kUserRights;
  // The generic bits are taken out here because they are in neither rights mask; left in, they
  // would fail the test against `held` below.
  ACCESS_MASK want = requested & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED);
  if (requested & (GENERIC_READ | GENERIC_EXECUTE)) want |= PRINTER_READ;
  if (requested & GENERIC_WRITE) want |= PRINTER_WRITE;
  if (requested & GENERIC_ALL) want |= PRINTER_ALL_ACCESS;
  // Adds just what the caller holds, so this bit alone can't cause a refusal.
  if (requested & MAXIMUM_ALLOWED) want |= held;
  // A request that names no right still gets a handle that can print.
  if (want == 0) want = PRINTER_ACCESS_USE;
  if (want & ~held) return ERROR_ACCESS_DENIED;
  *granted = want;
  return ERROR_SUCCESS;
}

DWORD MayChangeDatabase() { return machine::IsAdministrator() ? DWORD(ERROR_SUCCESS) : DWORD(ERROR_ACCESS_DENIED); }

DWORD CheckServer(const WCHAR* server) {
  std::u16string_view s = WideView(server);
  if (s.empty()) return ERROR_SUCCESS;
  WCHAR name[64];
  DWORD size = 64;
  if (!GetComputerNameW(name, &size)) return ERROR_INVALID_NAME;
  // On success GetComputerNameW leaves the length without the terminator in `size`. A bare "\\"
  // has no name after it and is refused by the length test.
  if (s.size() > 2 && s[0] == u'\\' && s[1] == u'\\' && EqualNoCase(s.substr(2), std::u16string_view(name, size)))
    return ERROR_SUCCESS;
  return ERROR_INVALID_NAME;
}

// The copy has no fixed length: it is dmSize plus dmDriverExtra bytes, so driver data behind the
// public part comes along. A null record gives an empty copy and success.
DWORD CopyDevMode(const DEVMODEW* dm, std::vector<uint8_t>* out) {
  out->clear();
  if (!dm) return ERROR_SUCCESS;
  // Sizes first: nothing else of the record can be read before they are known.
  WORD size = 0, extra = 0;
  // Copied bytewise, so the caller's record need not be aligned.
  std::memcpy(&size, reinterpret_cast<const uint8_t*>(dm) + offsetof(DEVMODEW, dmSize), 2);
  std::memcpy(&extra, reinterpret_cast<const uint8_t*>(dm) + offsetof(DEVMODEW, dmDriverExtra), 2);
  // The public part must reach at least to the end of dmFields, which says which other fields are
  // set.
  if (size < offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(dm);
  out->assign(p, p + size + extra);
  return ERROR_SUCCESS;
}

bool IsDefaultPrinter(std::u16string_view name) {
  std::u16string d = DefaultPrinterName();
  // With no default set, nothing matches, not even an empty name.
  return !d.empty() && EqualNoCase(d, name);
}

void MakeDefaultPrinter(const Printer& p) {
  std::u16string v = p.name + u",winspool," + p.port;
  WriteProfileStringW(u"windows", u"device", v.c_str());
}

void DropDefaultPrinter(std::u16string_view name) {
  // A null value deletes the key. The test keeps another printer's default in place.
  if (IsDefaultPrinter(name)) WriteProfileStringW(u"windows", u"device", nullptr);
}

void WriteDevicesEntry(const Printer& p) {
  std::u16string v = u"winspool," + p.port;
  WriteProfileStringW(u"devices", p.name.c_str(), v.c_str());
}

void RemoveDevicesEntry(std::u16string_view name) {
  std::u16string n(name);
  WriteProfileStringW(u"devices", n.c_str(), nullptr);
}

void BroadcastDevicesChanged() { plat::user::BroadcastWinIniChange(u"devices"); }

}  // namespace plat::spool

// The printer-name functions: what the spooler and the settings store know
// of a printer, read one value at a time.
#include <cstring>
#include <vector>

#include <cisstringlist.h>
#include <crossinstancestore.h>
#include <csmemblk.h>
#include <nt/spooler.h>
#include <nt/sysinfo.h>

#include "name_text.h"
#include "ntdevmode.h"
#include "perprinter.h"

using common::CopyCut;
using common::Length;
using common::ReadableText;
using common::Writable;

namespace {

constexpr unsigned kPortRoom = 256;   // GetPrinterDriverData's port buffer
constexpr unsigned kModelRoom = 64;   // model names hold at most 63 characters
constexpr unsigned kNameRoom = PerPrinter::kMaxName + 1;

// The printer to query: the caller's handle, or one opened by name for the
// query and closed after it.
class QueryPrinter {
 public:
  QueryPrinter(const WCHAR* name, HANDLE handle) : handle_(handle), owned_(false) {
    if (!handle_) {
      // A failed open leaves the handle null and not owned, so the object tests false and the
      // destructor closes nothing. When the caller passes a handle, the name is not used at all.
      handle_ = GetOpenPrinter(name);
      owned_ = handle_ != nullptr;
    }
  }
  ~QueryPrinter() {
    if (owned_) ClosePrinter(handle_);
  }
  // A copy of an owning object would close the handle twice.
  QueryPrinter(const QueryPrinter&) = delete;
  QueryPrinter& operator=(const QueryPrinter&) = delete;
  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HANDLE handle_;
  bool owned_;
};

// The printer information at level 2, records first and their strings after.
bool ReadPrinterInfo(HANDLE printer, std::vector<uint8_t>* buffer) {
  DWORD needed = 0;
  // This call has no buffer and is expected to fail; it is made only to learn the size.
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  // A size below one fixed record, such as the 0 left by a bad handle, means there is no
  // information to read.
  if (needed < sizeof(PRINTER_INFO_2W)) return false;
  buffer->assign(needed, 0);
  return GetPrinterW(printer, 2, buffer->data(), needed, &needed) != 0;
}

// Valid only after ReadPrinterInfo succeeded. The record and the strings it points to lie in the
// buffer, so the vector must outlive every use of them and must not be resized meanwhile.
const PRINTER_INFO_2W& Info(const std::vector<uint8_t>& buffer) {
  return *reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
}

// A printer data string into count characters with the terminator. Values
// may be stored without a NUL, so the text ends after the bytes returned.
PerPrinterErr ReadPrinterText(HANDLE printer, const char16_t* valueName, WCHAR* buffer, size_t count,
                              PerPrinterErr missing) {
  // Emptied first, so that the early returns leave a terminated text. This needs a count of at
  // least 1.
  buffer[0] = 0;
  DWORD type = 0, needed = 0;
  WCHAR* name = const_cast<WCHAR*>(valueName);
  DWORD r = GetPrinterDataW(printer, name, &type, nullptr, 0, &needed);
  // A size query without a buffer answers ERROR_MORE_DATA for a value with data and may succeed
  // for an empty one. Any other result is reported with the code the caller chose for a missing
  // value.
  if (r != ERROR_MORE_DATA && r != ERROR_SUCCESS) return missing;
  std::vector<uint8_t> bytes(needed);
  if (needed && GetPrinterDataW(printer, name, &type, bytes.data(), needed, &needed) != ERROR_SUCCESS)
    return missing;
  size_t n = 0;
  // An odd last byte is dropped: 5 bytes are read as 2 characters.
  const size_t chars = needed / sizeof(WCHAR);
  for (; n < chars; ++n) {
    const WCHAR c = static_cast<WCHAR>(bytes[2 * n] | bytes[2 * n + 1] << 8);
    if (c == 0) break;
    // The NUL test comes first, so a text that fits exactly is not taken as cut. With a count of
    // 4, "ABC" is stored whole, while "ABCD" stops at n = 3 and leaves "ABC" with PerPrinterCut.
    if (n + 1 >= count) {
      buffer[n] = 0;
      return PerPrinterCut;
    }
    buffer[n] = c;
  }
  buffer[n] = 0;
  // A value that holds no text counts as missing.
  return n ? PerPrinterOK : missing;
}

// An entry of the type-0 store without key prefix, in the named section.
// The store cuts longer section names, which would then name another
// printer's section: such a name has no section of its own.
bool FitsSection(const WCHAR* section) {
  return ReadableText(section) && *section && Length(section) <= CrossInstanceStore::kMaxSection;
}

// False covers an unusable section name, a store that does not open and a value that cannot be
// read. Only the last case empties the buffer, so callers must set its content themselves after a
// failure.
bool ReadStoreText(const WCHAR* section, const char16_t* key, WCHAR* buffer, unsigned short count) {
  if (!FitsSection(section)) return false;
  CISErr error = CISErrOK;
  CrossInstanceStore store(&error, section, CISTypeStatmon, u"");
  if (error != CISErrOK) return false;
  if (store.RetrieveStr(key, buffer, count) == CISErrOK) return true;
  buffer[0] = 0;
  return false;
}

// Appends text at *at within size characters; false when cut.
bool Append(WCHAR* buffer, unsigned short size, size_t* at, const WCHAR* text) {
  // The room passed on counts the terminator: with size 10 and *at 4, five more characters fit.
  // *at then moves by what was really copied, so it stays on the terminator even after a cut.
  const bool whole = CopyCut(buffer + *at, size - *at, text);
  *at += Length(buffer + *at);
  return whole;
}

}  // namespace

// Looks at the first two characters only, so a connection such as \\HOST\Printer counts as well as
// a bare \\HOST. The second is read only when the first is a backslash, which keeps an empty name
// in bounds.
int IsPrintServer(const WCHAR* printerName) {
  return ReadableText(printerName) && printerName[0] == u'\\' && printerName[1] == u'\\';
}

// The caller owns the handle and must close it with ClosePrinter. A null name is refused here
// because OpenPrinterW would take it as the local print server.
HANDLE GetOpenPrinter(const WCHAR* printerName) {
  if (!ReadableText(printerName) || !*printerName) return nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, IsPrintServer(printerName) ? DWORD(SERVER_READ) : DWORD(PRINTER_READ)};
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<WCHAR*>(printerName), &printer, &defaults)) return nullptr;
  return printer;
}

// Fills in whichever of the two texts is empty and leaves the other alone. Both must be arrays
// with room for the longest port and printer name. Without a handle the printer is opened by name,
// so an empty name can only be filled when a handle is given.
void ConvertToEquivalent(WCHAR* port, WCHAR* printerName, HANDLE printer) {
  if (port[0] && printerName[0]) return;
  QueryPrinter query(printerName, printer);
  std::vector<uint8_t> info;
  if (!query || !ReadPrinterInfo(query.get(), &info)) return;
  if (!port[0]) CopyCut(port, PerPrinter::kMaxPort + 1, Info(info).pPortName);
  if (!printerName[0]) CopyCut(printerName, kNameRoom, Info(info).pPrinterName);
}

PerPrinterErr GetPrinterDriverData(PerPrinterWellKnown key, const WCHAR* printerName, HANDLE printer, void* buffer) {
  if (key != PerPrinterPort && key != PerPrinterDevMode) return PerPrinterBadKey;
  // The caller passes no size. The key sets what the buffer must hold: 256 characters for the
  // port, NTDEVMODE_SIZE bytes for the device mode.
  if (!Writable(buffer, key == PerPrinterPort ? kPortRoom * sizeof(WCHAR) : NTDEVMODE_SIZE)) return PerPrinterBadPointer;
  QueryPrinter query(printerName, printer);
  if (!query) return PerPrinterNoPrinter;
  std::vector<uint8_t> bytes;
  if (!ReadPrinterInfo(query.get(), &bytes)) return PerPrinterFailed;
  const PRINTER_INFO_2W& info = Info(bytes);
  if (key == PerPrinterPort)
    return CopyCut(static_cast<WCHAR*>(buffer), kPortRoom, info.pPortName) ? PerPrinterOK : PerPrinterCut;

  // Only a record of the driver's own sizes is read as one; anything else
  // stored for the printer gives way to the default.
  NTDEVMODE stored;
  const DEVMODEW* dm = info.pDevMode;
  // The sizes are compared before the copy because memcpy reads a full NTDEVMODE from the
  // spooler's record, and a shorter record would be read past its end.
  if (dm && dm->dmSize == NTDEVMODE_PUBLIC_SIZE && dm->dmDriverExtra == NTDEVMODE_PRIVATE_SIZE) {
    std::memcpy(&stored, dm, sizeof stored);
    if (ValidDevMode(&stored)) {
      std::memcpy(buffer, &stored, sizeof stored);
      return PerPrinterOK;
    }
  }
  // The default also returns PerPrinterOK, so a caller cannot tell it from a stored record. The
  // spooler's own name for the printer goes before the caller's.
  SetDefaultDevMode(&stored, info.pPrinterName ? info.pPrinterName : printerName, 0);
  std::memcpy(buffer, &stored, sizeof stored);
  return PerPrinterOK;
}

PerPrinterErr GetPortName(const WCHAR* printerName, HANDLE printer, WCHAR* buffer, unsigned short size) {
  if (!Writable(buffer, size * sizeof(WCHAR))) return PerPrinterBadPointer;
  buffer[0] = 0;
  WCHAR port[kPortRoom];
  PerPrinterErr error = GetPrinterDriverData(PerPrinterPort, printerName, printer, port);
  // A cut port is still used; every other error becomes PerPrinterFailed.
  if (error != PerPrinterOK && error != PerPrinterCut) return PerPrinterFailed;
  if (!CopyCut(buffer, size, port)) error = PerPrinterCut;
  // One colon at the end is removed, so "LPT1:" becomes "LPT1". The test of n keeps an empty port
  // from indexing before the buffer.
  const size_t n = Length(buffer);
  if (n && buffer[n - 1] == u':') buffer[n - 1] = 0;
  return error;
}

PerPrinterErr GetDevMode(const WCHAR* /*port*/, const WCHAR* printerName, HANDLE printer, void* buffer,
                         unsigned short size, unsigned short* length) {
  if (!Writable(length, sizeof *length) || !Writable(buffer, size)) return PerPrinterBadPointer;
  *length = 0;
  // The length is already 0 here, which tells the caller that nothing was written.
  if (size < NTDEVMODE_SIZE) return PerPrinterCut;
  const PerPrinterErr error = GetPrinterDriverData(PerPrinterDevMode, printerName, printer, buffer);
  // Once the pointers and the size have passed, the buffer gets a device mode in every case. On an
  // error it is the default, the length is set all the same, and the error is still returned.
  if (error != PerPrinterOK) {
    NTDEVMODE dm;
    SetDefaultDevMode(&dm, ReadableText(printerName) ? printerName : nullptr, 0);
    std::memcpy(buffer, &dm, sizeof dm);
  }
  *length = NTDEVMODE_SIZE;
  return error;
}

PerPrinterErr SaveDevMode(const WCHAR* port, const WCHAR* printerName, HANDLE printer, const void* /*data*/,
                          unsigned short /*size*/) {
  WCHAR section[kPortRoom];
  // An unreadable printer name fails in this call, so the name can be stored below without a test
  // of its own.
  PerPrinterErr error = CreateCompositeMangledName(section, kPortRoom, printerName, printer);
  if (error != PerPrinterOK) return error;
  if (!FitsSection(section)) return PerPrinterFailed;
  CISErr opened = CISErrOK;
  CrossInstanceStore store(&opened, section, CISTypeShared, u"");
  // The chain stops at the first failure, so the friendly name may be stored although the port
  // name is not.
  if (opened != CISErrOK || store.StoreStr(u"FriendlyName", printerName) != CISErrOK ||
      store.StoreStr(u"PortName", ReadableText(port) ? port : u"") != CISErrOK)
    return PerPrinterFailed;
  return PerPrinterOK;
}

// Tries the spooler's model name, then the store section of the printer, then falls back to the
// printer's own name. The fallback keeps the first error as its result, so a caller that ignores
// the result still gets a text, while one that checks it knows that no model was found.
PerPrinterErr GetRealName(const WCHAR* printerName, HANDLE printer, WCHAR* buffer, unsigned short count) {
  if (!Writable(buffer, count * sizeof(WCHAR))) return PerPrinterFailed;
  buffer[0] = 0;
  const bool named = ReadableText(printerName);
  if (!printer && !named) return PerPrinterFailed;
  PerPrinterErr error = PerPrinterNoPrinter;
  {
    // The inner scope closes a printer opened here before the store is read.
    QueryPrinter query(named ? printerName : nullptr, printer);
    if (query) error = ReadPrinterText(query.get(), u"Printer Model Name", buffer, count, PerPrinterNoData);
  }
  if (error == PerPrinterOK) return error;
  if (named && ReadStoreText(printerName, u"1Printer Model Name", buffer, count)) return PerPrinterOK;
  CopyCut(buffer, count, named ? printerName : nullptr);
  return error;
}

PerPrinterErr GetMangleName(const WCHAR* printerName, HANDLE printer, WCHAR* buffer, unsigned short count) {
  if (!Writable(buffer, count * sizeof(WCHAR))) return PerPrinterBadPointer;
  buffer[0] = 0;
  QueryPrinter query(printerName, printer);
  if (!query) return PerPrinterNoPrinter;
  // A missing or empty value gives PerPrinterCut, the same code as one that does not fit.
  return ReadPrinterText(query.get(), u"Install Time", buffer, count, PerPrinterCut);
}

// Joins server part, model name and install time without separators. For \\HOST\Laser with model
// M1 and time T2 the result is \\HOST\M1T2. An error from either reader empties the buffer, while
// running out of room during the joining keeps what fitted.
PerPrinterErr GetCISPrinterName(const WCHAR* printerName, HANDLE printer, WCHAR* buffer, unsigned short size) {
  if (!Writable(buffer, size * sizeof(WCHAR))) return PerPrinterBadPointer;
  buffer[0] = 0;
  if (!ReadableText(printerName)) return PerPrinterFailed;
  // The server part: "\\HOST\" of a connection, nothing for a local name.
  size_t server = 0;
  if (IsPrintServer(printerName)) {
    server = 2;
    while (printerName[server] && printerName[server] != u'\\') ++server;
    // The closing backslash belongs to the server part. A bare \\HOST has none and is taken whole.
    if (printerName[server]) ++server;
  }
  size_t at = 0;
  for (; at < server; ++at) {
    if (at + 1 >= size) {
      buffer[at] = 0;
      return PerPrinterCut;
    }
    buffer[at] = printerName[at];
  }
  buffer[at] = 0;
  // With no place left for even one more character, the printer is not queried at all.
  if (at + 1 >= size) return PerPrinterCut;

  WCHAR part[kNameRoom];
  // Only a real model name is accepted: when GetRealName falls back to the printer's name it
  // returns an error, which ends the work here.
  PerPrinterErr error = GetRealName(printerName, printer, part, kNameRoom);
  if (error != PerPrinterOK) {
    buffer[0] = 0;
    return error;
  }
  if (!Append(buffer, size, &at, part) || at + 1 >= size) return PerPrinterCut;
  error = GetMangleName(printerName, printer, part, kModelRoom);
  if (error != PerPrinterOK) {
    buffer[0] = 0;
    return error;
  }
  return Append(buffer, size, &at, part) ? PerPrinterOK : PerPrinterCut;
}

PerPrinterErr CreateCompositeMangledName(WCHAR* buffer, unsigned short size, const WCHAR* printerName,
                                         HANDLE printer) {
  const PerPrinterErr error = GetCISPrinterName(printerName, printer, buffer, size);
  // A bad pointer must not be read by the loop below. Every other result leaves a terminated text,
  // possibly empty, so the replacement can run on failures too. \\HOST\M1T2 becomes ",,HOST,M1T2".
  if (error == PerPrinterBadPointer) return error;
  for (WCHAR* c = buffer; *c; ++c)
    if (*c == u'\\') *c = u',';
  return error;
}

PerPrinterErr GetQZCFileName(const WCHAR* /*port*/, const WCHAR* printerName, HANDLE printer, WCHAR* buffer,
                             unsigned short size) {
  if (!Writable(buffer, size * sizeof(WCHAR))) return PerPrinterBadPointer;
  buffer[0] = 0;
  {
    QueryPrinter query(printerName, printer);
    if (query && ReadPrinterText(query.get(), u"QZCFileName", buffer, size, PerPrinterNoData) == PerPrinterOK)
      return PerPrinterOK;
  }
  // Removes the cut text a too long spooler value may have left, before the store is tried.
  buffer[0] = 0;
  WCHAR model[32];
  // An error does not stop the lookup, since model then holds the fallback name and may still name
  // a section. The error is kept for the case that no file name is found.
  const PerPrinterErr error = GetRealName(printerName, printer, model, 32);
  if (ReadableText(printerName) && *printerName && ReadStoreText(model, u"1QZCFileName", buffer, size))
    return PerPrinterOK;
  buffer[0] = 0;
  // Without a file name the answer is a failure even when the model was found.
  return error != PerPrinterOK ? error : PerPrinterNoData;
}

PerPrinterErr GetFriendlyNamesList(const WCHAR* modelName, CISStringList* list) {
  if (!ReadableText(modelName) || !list) return PerPrinterFailed;
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  DWORD needed = 0, count = 0;
  std::vector<uint8_t> bytes;
  // Success without a buffer means there is nothing to list: count stays 0 and the loop does not
  // run.
  if (!EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &count)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return PerPrinterFailed;
    bytes.assign(needed, 0);
    if (!EnumPrintersW(flags, nullptr, 4, bytes.data(), needed, &needed, &count)) return PerPrinterFailed;
  }
  const auto* printers = reinterpret_cast<const PRINTER_INFO_4W*>(bytes.data());
  for (DWORD i = 0; i < count; ++i) {
    WCHAR model[kModelRoom];
    // The result is ignored on purpose of the fallback: a printer whose model cannot be read is
    // compared by its own name.
    GetRealName(printers[i].pPrinterName, nullptr, model, kModelRoom);
    // A failed Add ends the search, and the names added before it stay in the list.
    if (common::Equal(model, modelName) && list->Add(printers[i].pPrinterName) != CISStrOK) return PerPrinterFailed;
  }
  return PerPrinterOK;
}

PerPrinterErr EnumerateFriendlyNames(const WCHAR* modelName, CISStringList* list) {
  if (!ReadableText(modelName)) return PerPrinterFailed;
  return GetFriendlyNamesList(modelName, list);
}

PerPrinterErr ConvertFriendlyToReal(const WCHAR* printerName, WCHAR* buffer, unsigned short sizeInBytes) {
  PerPrinterErr error = PerPrinterOK;
  PerPrinter printer(&error, u"", printerName);
  // The size arrives in bytes and GetStr takes characters, so 64 bytes become 32.
  return printer.GetStr(PerPrinterModelName, buffer, static_cast<unsigned short>(sizeInBytes / sizeof(WCHAR)));
}

// Returns 0 when the name went through ConvertFriendlyToReal, otherwise a number from the system
// version: the minor part for major version 3, so 3.51 gives 51, and the major part for the
// others, so 5.1 gives 5.
unsigned char HandleNameTypes(const WCHAR* printerName, WCHAR* buffer, int sizeInBytes) {
  const size_t chars = sizeInBytes > 0 ? size_t(sizeInBytes) / sizeof(WCHAR) : 0;
  if (Writable(buffer, size_t(sizeInBytes > 0 ? sizeInBytes : 0))) {
    std::memset(buffer, 0, size_t(sizeInBytes));
    if (chars) CopyCut(buffer, chars < 32 ? chars : 32, ReadableText(printerName) ? printerName : nullptr);
  }
  OSVERSIONINFOW version{};
  // GetVersionExW needs its structure size set beforehand. Without it the call fails and the
  // version stays 0.0.
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExW(&version);
  if (version.dwMajorVersion == 4 || (version.dwMajorVersion == 3 && version.dwMinorVersion >= 95)) {
    // The parameter has 16 bits, so a larger size is capped; 0x10000 would otherwise wrap to 0.
    ConvertFriendlyToReal(printerName, buffer, static_cast<unsigned short>(sizeInBytes > 0xFFFF ? 0xFFFF : sizeInBytes));
    return 0;
  }
  return static_cast<unsigned char>(version.dwMajorVersion == 3 ? version.dwMinorVersion : version.dwMajorVersion);
}

// Copies the section name unchanged, cut to size. With an unusable pointer the buffer stays as it
// was, and the caller is not told.
void CreateCompositeSection(const WCHAR* /*unused*/, const WCHAR* section, WCHAR* buffer, unsigned short size) {
  if (ReadableText(section) && Writable(buffer, size * sizeof(WCHAR))) CopyCut(buffer, size, section);
}

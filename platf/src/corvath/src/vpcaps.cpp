/*
 * Loads a printer's capability file and answers queries about it. The constructors settle the
 * port, printer and file names, then VPCapInit reads the main record into main_ and checks it.
 * Most getters decode fields straight from that block, while the escape, media and printer data
 * records are read from database_ on demand. A failed constructor still leaves an object, with the
 * reason in err; it should only be deleted, because the getters rely on main_ and database_ being
 * loaded. CreateCapabilities keeps this rule by deleting a failed object and handing out only a
 * loaded one.
 */
#include "vpcaps.h"

#include <cstring>
#include <new>

#include <perprinter.h>

#include "cap_format.h"
#include "le_bytes.h"
#include "vp_log.h"
#include "vp_settings.h"

using namespace capfmt;
using vpcore::LogCapFailure;

namespace {

// Cuts the name to capacity - 1 characters and terminates it in every case; null gives an empty
// string. With a capacity of 4, "ABCDE" becomes "ABC".
void CopyName(WCHAR* out, size_t capacity, const WCHAR* in) {
  size_t n = 0;
  for (; in && in[n] && n + 1 < capacity; ++n) out[n] = in[n];
  out[n] = 0;
}

// Widens a narrow field; the field is terminated within its size (checked
// at load), so at most size characters are written.
void Widen(WCHAR* out, const unsigned char* field, size_t size) {
  // Each byte becomes the character of the same value, 0 to 255; no code page is applied.
  size_t n = 0;
  for (; n + 1 < size && field[n]; ++n) out[n] = static_cast<unsigned char>(field[n]);
  out[n] = 0;
}

bool Terminated(const unsigned char* field, size_t size) { return std::memchr(field, 0, size) != nullptr; }

}  // namespace

// err is written only on failure, here and in the other constructors, so the caller must set it to
// 0 first. A null printer ends in kCapNoFileName.
VPCapabilities::VPCapabilities(PerPrinter* printer, long* err) {
  if (printer) {
    printer->GetStr(PerPrinterPort, port_, 127);
    printer->GetStr(PerPrinterModelName, printer_, 64);
  }
  TakeFileName(printer, err);
}

VPCapabilities::VPCapabilities(const WCHAR* port, const WCHAR* printer, long* err) {
  CopyName(port_, 128, port);
  CopyName(printer_, 64, printer);
  PerPrinterErr identityError = PerPrinterOK;
  // The identity serves only to look up the file name, which is copied into capFile_, so it may
  // end with this constructor.
  PerPrinter identity(&identityError, port ? port : u"", printer ? printer : u"");
  TakeFileName(&identity, err);
}

VPCapabilities::VPCapabilities(const WCHAR* port, const WCHAR* printer, const WCHAR* capabilityFile, long* err) {
  CopyName(port_, 128, port);
  CopyName(printer_, 64, printer);
  if (!capabilityFile || !*capabilityFile) {
    *err = LogCapFailure(kCapNoFileName, __LINE__);
    return;
  }
  CopyName(capFile_, 260, capabilityFile);
  VPCapInit(err);
}

void VPCapabilities::TakeFileName(PerPrinter* printer, long* err) {
  if (!printer || printer->GetStr(PerPrinterQZCFileName, capFile_, 260) != PerPrinterOK || !capFile_[0]) {
    // Clears whatever a failed lookup left behind, so GetQZCFileName reports an empty name.
    capFile_[0] = 0;
    *err = LogCapFailure(kCapNoFileName, __LINE__);
    return;
  }
  VPCapInit(err);
}

// Each failure returns at once and leaves the partly loaded object to the destructor, which frees
// the block and the database if they exist.
void VPCapabilities::VPCapInit(long* err) {
  if (NewBlockPtrA(kMainSize, 0, &main_, __FILE__, __LINE__) < 0 || !main_) {
    // Null tells the destructor that there is no block to free, whatever the failed call left in
    // the pointer.
    main_ = nullptr;
    *err = LogCapFailure(kCapOutOfMemory, __LINE__);
    return;
  }
  database_ = new (std::nothrow) CapDatabase(capFile_);
  if (!database_) {
    *err = LogCapFailure(kCapOutOfMemory, __LINE__);
    return;
  }
  if (!database_->IsValid()) {
    *err = LogCapFailure(database_->GetError(), __LINE__);
    return;
  }
  // A record that is present but unreadable reports the database's own error; a missing one makes
  // the whole file count as bad.
  if (!database_->Read(kCapMainRecord, 0, main_, kMainSize)) {
    *err = LogCapFailure(database_->Has(kCapMainRecord) ? database_->GetError() : kCapBadFile, __LINE__);
    return;
  }
  // A zero grid would divide every page geometry by zero, and an
  // unterminated name would be widened past its field.
  if (Main32(kGuard1) != kGuardHead || Main32(kGuard2) != kGuardTail || Main16(kGrid) == 0 ||
      Main16(kGrid + 2) == 0 || !Terminated(main_ + kModelName, kModelNameSize) ||
      !Terminated(main_ + kHelpFile, kHelpFileSize)) {
    *err = LogCapFailure(kCapBadFile, __LINE__);
    return;
  }
  // Done last because this call stores the default when the word is missing, and a rejected file
  // should not cause that write. A nonzero value makes GetPrintMode consult GetGDIRes.
  subSampling_ = vpsettings::RetrieveOrStoreWord(u"SubSampling", 0);
}

VPCapabilities::~VPCapabilities() {
  if (main_) DeleteBlockPtr(main_);
  delete database_;
}

// Both readers need a loaded main_ and a field that lies wholly inside its kMainSize bytes.
uint16_t VPCapabilities::Main16(uint32_t offset) const { return le::U16(main_ + offset); }
uint32_t VPCapabilities::Main32(uint32_t offset) const { return le::U32(main_ + offset); }

long VPCapabilities::GetVersion(Version* out) {
  out->version = Main32(kVersion);
  return 0;
}

// out must hold kModelNameSize characters. VPCapInit has already refused a name without a
// terminator.
long VPCapabilities::GetModelName(WCHAR* out) {
  Widen(out, main_ + kModelName, kModelNameSize);
  return 0;
}

long VPCapabilities::GetHelpFileName(WCHAR* out) {
  Widen(out, main_ + kHelpFile, kHelpFileSize);
  return 0;
}

// The caller's buffer must hold 128 characters here, 64 for the printer name and 260 for the file
// name, since no size is passed.
long VPCapabilities::GetPortName(WCHAR* out) {
  CopyName(out, 128, port_);
  return 0;
}

long VPCapabilities::GetPrinterName(WCHAR* out) {
  CopyName(out, 64, printer_);
  return 0;
}

long VPCapabilities::GetQZCFileName(WCHAR* out) {
  CopyName(out, 260, capFile_);
  return 0;
}

long VPCapabilities::GetPrinterIndex(ULONG* out) {
  *out = Main32(kPrinterIndex);
  return 0;
}

long VPCapabilities::GetPapersSupported(PapersSupported* out) {
  *out = {};
  // Only words 0, 1 and 7 carry data; the clearing above keeps the rest at zero.
  out->words[0] = Main32(kPapers0);
  out->words[1] = Main32(kPapers1);
  out->words[7] = Main32(kSources);
  return 0;
}

long VPCapabilities::GetDefaultPaperInfo(PapersSupported* out) {
  *out = {};
  out->words[0] = Main32(kDefaultPaper0);
  out->words[1] = Main32(kDefaultPaper1);
  out->words[7] = Main32(kDefaultSource);
  return 0;
}

long VPCapabilities::GetEncapsulatorData(EncapsulatorData* out) {
  out->words[0] = Main32(kOption0);
  out->words[1] = Main32(kOption1);
  // Four consecutive 32-bit options fill words 2 to 5. Word 6 is not written, so callers should
  // pass a zeroed structure, as StartDSM does.
  for (uint32_t i = 0; i < 4; ++i) out->words[2 + i] = Main32(kOption2 + 4 * i);
  out->words[7] = Main32(kEncapsulatorType);
  out->words[8] = Main32(kObjectTable);
  out->words[9] = Main32(kPrinterIndex);
  return 0;
}

long VPCapabilities::GetBasicInfo(BASICINFO* out) {
  out->duplex = Main16(kDuplex);
  out->word94 = Main16(kBasicWord94);
  out->penCheck = Main32(kPenCheck);
  out->word100 = Main32(kBasicWord100);
  out->word104 = Main32(kBasicWord104);
  std::memcpy(out->pens1, main_ + kPens1, kPenListSize);
  std::memcpy(out->pens2, main_ + kPens2, kPenListSize);
  return 0;
}

long VPCapabilities::GetDefaults(DEFAULTS* out) {
  out->defaults = Main32(kDefaults);
  return 0;
}

long VPCapabilities::GetDataCommPathData(DataCommPathData* out) {
  out->flags[0] = Main32(kDataPath);
  out->flags[1] = Main32(kDataPath + 4);
  return 0;
}

// Neither value is 0, because VPCapInit rejects a file with a zero grid; callers may divide by
// them.
long VPCapabilities::GetResolutionGCF(Res_2d* out) {
  out->x = Main16(kGrid);
  out->y = Main16(kGrid + 2);
  return 0;
}

long VPCapabilities::GetEventInfo(EVENT_TYPE type, EventInfo* out) {
  if (type >= kEventCount) {
    *out = {};
    return LogCapFailure(kCapBadEvent, __LINE__);
  }
  // Entries lie back to back, so type 3 starts 3 * kEventSize bytes into the table. The check
  // above keeps the offset from running past the last entry.
  const uint32_t at = kEventTable + kEventSize * type;
  *out = {Main32(at), static_cast<int32_t>(Main32(at + 4)), Main32(at + 8), Main32(at + 12)};
  return 0;
}

long VPCapabilities::FillEscapeTable(EscStruct* out) {
  database_->Read(kCapEscapeTable, 0, out->bytes, kEscapeSize);
  return database_->GetError();
}

long VPCapabilities::GetSupportedMedia(SupportedMedia* out) {
  int64_t size = database_->Size(kCapSupportedMedia);
  if (size > 0) {
    // A record longer than kMediaBytesMax is cut to that size; a shorter one leaves the remaining
    // bytes of out as they were.
    uint32_t n = size < int64_t(kMediaBytesMax) ? uint32_t(size) : kMediaBytesMax;
    database_->Read(kCapSupportedMedia, 0, out->bytes, n);
  }
  return database_->GetError();
}

// Call this first to learn the size of a record, then GetPrinterDataW to fetch it. For an absent
// type, present becomes 0 and size keeps its old value.
long VPCapabilities::GetPrinterDataStats(GPDPARAMS* p) {
  p->present = database_->Has(p->type) ? 1 : 0;
  if (p->present) p->size = static_cast<uint32_t>(database_->Size(p->type));
  return database_->GetError();
}

long VPCapabilities::GetPrinterDataW(GPDPARAMS* p, void* buffer) {
  p->present = database_->Has(p->type) ? 1 : 0;
  // The caller chooses the range: buffer must have room for p->size bytes, read from p->offset
  // onwards.
  if (p->present) database_->Read(p->type, p->offset, buffer, p->size);
  return database_->GetError();
}

namespace {

template <typename... Args>
int CreateCapabilities(VPCapabilities** out, Args... args) {
  long err = 0;
  // The pool class allocates without throwing: null when memory ran out.
  auto* caps = new VPCapabilities(args..., &err);
  if (!caps) return static_cast<int>(vpcore::LogCapFailure(kCapRange, __LINE__));
  // Any nonzero code counts as failure here, and *out then stays untouched.
  if (err != 0) {
    delete caps;
    return static_cast<int>(vpcore::LogCapFailure(err, __LINE__));
  }
  *out = caps;
  return 0;
}

}  // namespace

int VPCapGetPtr2(VPCapabilities** out, PerPrinter* printer) { return CreateCapabilities(out, printer); }

int VPCapGetPtr(VPCapabilities** out, const WCHAR* port, const WCHAR* printer) {
  return CreateCapabilities(out, port, printer);
}

int VPCapFreePtr(VPCapabilities* p) {
  delete p;
  return 0;
}

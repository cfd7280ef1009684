// The base data path: the spooler binding and the path events.
#include "comm_path.h"

#include <nt/kernel.h>
#include <nt/module.h>

#include "core_heap.h"

namespace {

// Default modules: the first serves a printer handle passed in by the caller, the second a
// document this class opens itself. A module name given to the constructor replaces either.
constexpr WCHAR kJobSpooler[] = u"spoolss";
constexpr WCHAR kClientSpooler[] = u"winspool.drv";
constexpr WCHAR kDocumentName[] = u"Pen Services";
constexpr WCHAR kRawDataType[] = u"RAW";

// Level-1 document description handed to StartDocPrinterW.
struct DocInfo1 {
  // The order of these three pointers is fixed by the spooler's level-1 structure, since the
  // object is passed on as plain bytes.
  LPWSTR documentName;
  LPWSTR outputFile;
  LPWSTR dataType;
};

template <typename Fn>
Fn Bind(HMODULE module, const char* name) {
  // Through the generic function type, as every bound entry point.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

void* DataCommPath::operator new(size_t size) noexcept { return vpcore::HeapNew(size); }

void DataCommPath::operator delete(void* p) noexcept { vpcore::HeapDelete(p); }

// With a printer handle the path writes into the caller's job and leaves ownDocument_ at 0, so the
// destructor neither ends nor closes it. Otherwise it opens a raw document of its own. A failure
// reaches the caller through err alone; the object still exists, without a write function.
DataCommPath::DataCommPath(HANDLE printer, EventList* events, LONG* err, const WCHAR* printerName,
                           const WCHAR* spoolerModule)
    : spooler_(nullptr),
      printer_(nullptr),
      openPrinter_(nullptr),
      startDocPrinter_(nullptr),
      writePrinter_(nullptr),
      endDocPrinter_(nullptr),
      closePrinter_(nullptr),
      ownDocument_(0),
      events_(events),
      currentEvent_(0),
      postedEvent_(0),
      deviceOpen_(0),
      pathOpen_(0),
      abort_(0) {
  LONG r = 0;
  if (printer) {
    printer_ = printer;
    r = BindJob(spoolerModule ? spoolerModule : kJobSpooler);
  } else {
    r = OpenOwnDocument(spoolerModule ? spoolerModule : kClientSpooler, printerName);
  }
  if (err) *err = r;
}

LONG DataCommPath::BindJob(const WCHAR* module) {
  spooler_ = LoadLibraryW(module);
  if (spooler_) writePrinter_ = Bind<WritePrinterFn>(spooler_, "WritePrinter");
  return writePrinter_ ? 0 : kPathSpoolerUnavailable;
}

LONG DataCommPath::OpenOwnDocument(const WCHAR* module, const WCHAR* printerName) {
  spooler_ = LoadLibraryW(module);
  if (!spooler_) return kPathSpoolerUnavailable;
  openPrinter_ = Bind<OpenPrinterFn>(spooler_, "OpenPrinterW");
  startDocPrinter_ = Bind<StartDocPrinterFn>(spooler_, "StartDocPrinterW");
  writePrinter_ = Bind<WritePrinterFn>(spooler_, "WritePrinter");
  endDocPrinter_ = Bind<EndDocPrinterFn>(spooler_, "EndDocPrinter");
  closePrinter_ = Bind<ClosePrinterFn>(spooler_, "ClosePrinter");
  if (!openPrinter_ || !startDocPrinter_ || !writePrinter_ || !endDocPrinter_ || !closePrinter_) {
    // Clearing this pointer on each failure keeps a partly opened path from looking writable. The
    // module stays loaded until the destructor.
    writePrinter_ = nullptr;
    return kPathSpoolerUnavailable;
  }
  HANDLE printer = nullptr;
  if (!printerName || !openPrinter_(const_cast<LPWSTR>(printerName), &printer, nullptr) || !printer) {
    writePrinter_ = nullptr;
    return kPathSpoolerUnavailable;
  }
  DocInfo1 doc{const_cast<LPWSTR>(kDocumentName), nullptr, const_cast<LPWSTR>(kRawDataType)};
  // Zero means no job was started. The handle is closed here because printer_ is not set yet and
  // the destructor would not see it.
  if (startDocPrinter_(printer, 1, reinterpret_cast<LPBYTE>(&doc)) == 0) {
    closePrinter_(printer);
    writePrinter_ = nullptr;
    return kPathSpoolerUnavailable;
  }
  printer_ = printer;
  // Set last, so the destructor ends a document only when one was really started.
  ownDocument_ = 1;
  return 0;
}

DataCommPath::~DataCommPath() {
  if (ownDocument_) {
    endDocPrinter_(printer_);
    closePrinter_(printer_);
  }
  // Freed after the two calls above, whose code lives in this module.
  if (spooler_) FreeLibrary(spooler_);
}

// Just raises the flag; data already handed to the spooler is not touched here.
LONG DataCommPath::AbortPath() {
  abort_ = 1;
  return 0;
}

LONG DataCommPath::RegisterStatusWindow(void*) { return kPathSpoolerUnavailable; }

LONG DataCommPath::QueryPenType(DeviceContext*, USHORT, USHORT*) { return kPathNotSupported; }

// Only a path event the list rates above the one already posted replaces it.
LONG DataCommPath::ProcessEvent(EVENT_TYPE type) {
  // Records the latest event even when there is no list or the list rates it too low to post.
  currentEvent_ = type;
  if (!events_) return 0;
  int higher = 0;
  LONG r = events_->CompareEventPriorities(type, postedEvent_, &higher);
  if (r != 0 || !higher) return r;
  // The old event goes before the new one is added, so this path keeps one event posted at a time.
  // If adding fails, postedEvent_ becomes 0, because the old one is already gone.
  if (postedEvent_) events_->DeleteEvent(postedEvent_);
  r = events_->AddEvent(type);
  postedEvent_ = r == 0 ? type : 0;
  return r;
}

LONG DataCommPath::ClearEvent() {
  currentEvent_ = 0;
  if (postedEvent_ && events_) events_->DeleteEvent(postedEvent_);
  postedEvent_ = 0;
  return 0;
}

LONG DataCommPath::IsPathOpen() const { return pathOpen_; }

// Code kPathCode1106 has an event of its own and is tested before the general failure range.
// kPathNoEvent leaves the posted event standing, while a code outside these cases clears it.
LONG DataCommPath::ProcessGRV(USHORT, long code) {
  if (code == kPathCode1106) return ProcessEvent(kEventPathFailure1106);
  if (code == kPathNoEvent) return 0;
  if (code >= kPathCloseWithoutOpen && code <= kPathBadPort) return ProcessEvent(kEventPathFailure);
  return ClearEvent();
}

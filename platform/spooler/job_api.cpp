// Documents and jobs: a handle's document is spooled into a job and goes to
// the printer's port, under the port's lock, page by page once the port is
// free, else when it ends. A packet job's document goes to its driver
// instead; what the driver writes is spooled.
#include <cstring>
#include <vector>

#include <nt/spooler.h>
#include <plat/root.h>
#include <plat/text.h>

#include "delivery.h"
#include "hosted_driver.h"
#include "job_store.h"
#include "port_output.h"
#include "session.h"

using namespace plat;
using namespace plat::spool;

namespace plat::spool {

struct Document {
  std::shared_ptr<SpoolJob> job;
  Destination destination;
  std::unique_ptr<HostedDriver> driver;  // packet jobs; ends before the job
  std::unique_ptr<PageOutput> pages;     // the pages that went out; goes first
};

namespace {

// The data types a document may have: RAW only. On a printer whose printer
// data names a graphics driver, a document is a packet job for that driver
// (*driver its library) unless the document or the handle asks for "RAW"
// itself: the system's own documents, sent outside a print job, already
// carry the printer's language.
DWORD CheckDatatype(const OpenPrinter& h, const Printer& p, const WCHAR* given, std::u16string* driver) {
  driver->clear();
  std::u16string_view type = WideView(given);
  if (type.empty()) type = h.datatype;
  const bool askedRaw = EqualNoCase(type, u"RAW");
  if (type.empty()) type = p.datatype;
  if (!type.empty() && !EqualNoCase(type, u"RAW")) return ERROR_INVALID_DATATYPE;
  return askedRaw ? DWORD(ERROR_SUCCESS) : FindPacketDriver(p, driver);
}

DWORD FailJob(DWORD e) {
  SetLastError(e);
  return 0;
}

// Runs `fn` on the handle's document under its lock; ERROR_INVALID_HANDLE,
// or ERROR_SPL_NO_STARTDOC when the handle has none.
template <typename Fn>
DWORD WithDocument(HANDLE printer, Fn&& fn) {
  auto h = GetHandle(printer);
  if (!h) return ERROR_INVALID_HANDLE;
  std::lock_guard<std::mutex> lock(h->docLock);
  if (!h->doc) return ERROR_SPL_NO_STARTDOC;
  return fn(*h);
}

// An ended page goes to the port at once, when the port is free. A port
// that fails here fails the job at its end.
void SendPages(Document& d) {
  if (d.pages)
    d.pages->Send();
  else
    PageOutput::Begin(*d.job, d.destination, &d.pages);
}

DWORD MarkPage(HANDLE printer, bool start) {
  return WithDocument(printer, [start](OpenPrinter& h) {
    if (h.doc->job->Cancelled()) return DWORD(ERROR_CANCELLED);
    if (h.doc->driver)
      if (DWORD e = start ? h.doc->driver->StartPage() : h.doc->driver->EndPage()) return e;
    if (!start) SendPages(*h.doc);
    return DWORD(ERROR_SUCCESS);
  });
}

// A packet job's driver ends its document first: a cancelled job is
// aborted, and its stream goes nowhere.
DWORD Finish(Document& d) {
  if (d.driver) d.driver->End(d.job->Cancelled());
  d.driver.reset();
  if (!d.pages) return Deliver(*d.job, d.destination);
  const DWORD e = d.pages->Finish();
  d.pages.reset();
  return e;
}

std::shared_ptr<Document> TakeDocument(OpenPrinter& h) {
  std::lock_guard<std::mutex> lock(h.docLock);
  return std::move(h.doc);
}

}  // namespace

DWORD EndDocument(OpenPrinter& h) {
  std::shared_ptr<Document> doc = TakeDocument(h);
  return doc ? Finish(*doc) : DWORD(ERROR_SUCCESS);
}

}  // namespace plat::spool

DWORD WINAPI StartDocPrinterW(HANDLE printer, DWORD level, LPBYTE info) {
  std::shared_ptr<OpenPrinter> h;
  Printer p;
  if (DWORD e = Resolve(printer, PRINTER_ACCESS_USE, &h, &p)) return FailJob(e);
  if (level != 1) return FailJob(ERROR_INVALID_LEVEL);
  if (!info) return FailJob(ERROR_INVALID_PARAMETER);
  DOC_INFO_1W in;
  std::memcpy(&in, info, sizeof(in));
  if (!WideView(in.pOutputFile).empty()) return FailJob(ERROR_NOT_SUPPORTED);
  std::u16string driver;
  if (DWORD e = CheckDatatype(*h, p, in.pDatatype, &driver)) return FailJob(e);
  auto doc = std::make_shared<Document>();
  if (DWORD e = FindDestination(p, &doc->destination)) return FailJob(e);
  std::lock_guard<std::mutex> lock(h->docLock);
  if (h->doc) return FailJob(ERROR_INVALID_PRINTER_STATE);
  std::unique_ptr<SpoolJob> job;
  if (DWORD e = SpoolJob::Create(p.id, ToUtf16(machine::CurrentUser()), &job)) return FailJob(e);
  doc->job = std::move(job);
  if (!driver.empty())
    if (DWORD e = HostedDriver::Start(driver, *h, doc->job, &doc->driver)) return FailJob(e);
  const DWORD id = doc->job->id();
  h->doc = std::move(doc);
  return id;
}

BOOL WINAPI StartPagePrinter(HANDLE printer) { return Result(MarkPage(printer, true)); }

BOOL WINAPI EndPagePrinter(HANDLE printer) { return Result(MarkPage(printer, false)); }

// A packet job hands every piece to its driver, whose answer is the written
// count; the driver's own handle adds to the job's printer stream.
BOOL WINAPI WritePrinter(HANDLE printer, LPVOID data, DWORD size, LPDWORD written) {
  if (written) *written = 0;
  if (auto own = GetHandle(printer); own && own->output) {
    if (!written || (!data && size)) return Result(ERROR_INVALID_PARAMETER);
    if (size == 0) return TRUE;
    if (DWORD e = own->output->Append(data, size)) return Result(e);
    *written = size;
    return TRUE;
  }
  return Result(WithDocument(printer, [&](OpenPrinter& h) {
    if (!written || (!data && size)) return DWORD(ERROR_INVALID_PARAMETER);
    if (h.doc->driver) {
      if (h.doc->job->Cancelled()) return DWORD(ERROR_CANCELLED);
      return h.doc->driver->Write(data, size, written);
    }
    if (size == 0) return DWORD(ERROR_SUCCESS);
    if (DWORD e = h.doc->job->Append(data, size)) return e;
    *written = size;
    return DWORD(ERROR_SUCCESS);
  }));
}

BOOL WINAPI EndDocPrinter(HANDLE printer) {
  auto h = GetHandle(printer);
  if (!h) return Result(ERROR_INVALID_HANDLE);
  std::shared_ptr<Document> doc = TakeDocument(*h);
  if (!doc) return Result(ERROR_SPL_NO_STARTDOC);
  return Result(Finish(*doc));
}

// The job is dropped; a packet job's driver aborts its document first.
BOOL WINAPI AbortPrinter(HANDLE printer) {
  auto h = GetHandle(printer);
  if (!h) return Result(ERROR_INVALID_HANDLE);
  std::shared_ptr<Document> doc = TakeDocument(*h);
  if (!doc) return Result(ERROR_SPL_NO_STARTDOC);
  if (doc->driver) doc->driver->End(true);
  return TRUE;
}

BOOL WINAPI SetJobW(HANDLE printer, DWORD jobId, DWORD level, LPBYTE /*info*/, DWORD command) {
  Printer p;
  if (DWORD e = Resolve(printer, 0, nullptr, &p)) return Result(e);
  if (level != 0) return Result(ERROR_INVALID_LEVEL);
  if (command != JOB_CONTROL_CANCEL && command != JOB_CONTROL_DELETE) return Result(ERROR_INVALID_PARAMETER);
  return Result(CancelJob(jobId, p.id, ToUtf16(machine::CurrentUser()), machine::IsAdministrator()));
}

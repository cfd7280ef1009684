// The document: pages, their order, copies and the job around them.
#include "document.h"

#include <new>

#include <nt/msgbox.h>
#include <pqxerror.h>

#include "device_context.h"
#include "page.h"
#include "vp_list.h"
#include "vpcaps.h"

// Owns its registered pages until they are rendered and destroyed. count follows the list, and
// printer is borrowed from the device context.
class Document {
 public:
  USHORT presentation = 0;
  USHORT flags = 0;
  USHORT count = 0;
  List pages;
  USHORT copies = 1;
  // Number of the next page when pages are rendered as they are registered; 0 means a page's place
  // in the list is its number.
  USHORT immediate = 0;
  VirtualPrinter* printer = nullptr;
};

namespace {

constexpr USHORT kLowSix = 0x3F;
// With one of these set, order or copies depend on the whole set of pages, so nothing is rendered
// at registration.
constexpr USHORT kWaitFlags = kDocManualDuplex | kDocCollate | kDocReverse;

bool GoodDC(const DeviceContext* dc) { return dc && dc->version == kDeviceContextVersion; }

LONG Fail(LONG code, const WCHAR* source, int line) {
  PqxLogInternalError(code, source, line);
  return code;
}

void SetImmediate(Document* doc) {
  if (!(doc->presentation & kDocReverseRegistration) && !(doc->flags & kWaitFlags)) doc->immediate = 1;
}

// Drops 0x02 without 0x08; true when it did.
bool DropPassFlag(USHORT* flags) {
  if ((*flags & 0x02) && !(*flags & kDocManualDuplex)) {
    *flags = USHORT(*flags & ~0x02);
    return true;
  }
  return false;
}

// Takes a number from 1, clamps it to the pages present and turns it into the list's index from 0.
Page* PageNumbered(Document* doc, int k) {
  if (k < 1) k = 1;
  if (k > doc->count) k = doc->count;
  return static_cast<Page*>(doc->pages.Peek(USHORT(k - 1)));
}

LONG DestroyAll(Document* doc, DeviceContext* dc) {
  while (Page* page = static_cast<Page*>(doc->pages.GetHead())) {
    // The context points at the page while it is torn down, and is cleared after the loop so it
    // does not keep a deleted page.
    if (dc) dc->currentPage = page;
    page->DestroyPage(dc, 1);
    delete page;
  }
  if (dc) dc->currentPage = nullptr;
  doc->count = 0;
  return 0;
}

// Renders a page copies times over: every rendering but the last keeps the
// page's state for the next, which InitPage starts. A collated pass that
// comes back to the page later is not its last either.
LONG RenderCopies(Page* page, DeviceContext* dc, USHORT number, USHORT k, USHORT renderings, bool lastPass) {
  for (USHORT c = 1; c <= renderings; ++c) {
    LONG result = 0;
    if (c > 1 && (result = page->InitPage(dc, k, nullptr)) < 0) return result;
    // Three renderings on the last pass get the flags 0, 0, 1. On an earlier collated pass all get
    // 0, and the page is not destroyed.
    const bool last = lastPass && c == renderings;
    if ((result = page->Render(dc, number, last ? 1 : 0)) < 0) return result;
  }
  return lastPass ? page->DestroyPage(dc, 0) : 0;
}

// Collating repeats the whole run, otherwise each page is repeated in place: three pages in two
// copies give 1 2 3 1 2 3 or 1 1 2 2 3 3. Manual duplex covers one side only, so five pages make
// three positions.
LONG RenderPass(Document* doc, DeviceContext* dc) {
  const bool collate = doc->flags & kDocCollate;
  const USHORT repetitions = collate ? doc->copies : 1;
  const USHORT positions = (doc->flags & kDocManualDuplex) ? USHORT((doc->count + 1) / 2) : doc->count;
  const USHORT extra = collate ? 0 : USHORT(doc->copies - 1);
  for (USHORT i = 1; i <= repetitions; ++i) {
    for (USHORT n = 1; n <= positions; ++n) {
      USHORT k = DocPageAt(doc->flags, doc->count, n);
      Page* page = nullptr;
      // A position past the last page is a sheet side without a page. With five pages and flags
      // 0x2a, position 3 gives page 6, and a blank sheet is fed instead.
      if (k > doc->count)
        k = 0;
      else
        page = PageNumbered(doc, k);
      LONG result = 0;
      // The first pass uses the state the page was registered with; later passes must start it
      // again.
      if (page && i > 1 && (result = page->InitPage(dc, k, nullptr)) < 0) return result;
      dc->currentPage = page;
      if (!page) {
        // Feeds as many blanks as a page would have copies, so the two sides of the stack stay in
        // step.
        for (USHORT c = 0; c <= extra; ++c)
          if ((result = doc->printer->PickAndKick(dc)) < 0) return result;
        continue;
      }
      // In immediate mode the list holds a single page and k is 1, so the running number is passed
      // to tell pages apart.
      result = RenderCopies(page, dc, doc->immediate ? doc->immediate : k, k, USHORT(extra + 1),
                            i == repetitions);
      if (result < 0) return result;
    }
  }
  return 0;
}

}  // namespace

// Maps print position n, from 1, to a page number. The result may be count + 1, which RenderPass
// treats as a blank.
USHORT DocPageAt(USHORT flags, USHORT count, USHORT n) {
  // Without manual duplex only the reverse bit matters; the other bits would miss the cases below.
  const USHORT reduced = (flags & kDocManualDuplex) ? USHORT(flags & 0x2B) : USHORT(flags & kDocReverse);
  const int odd = count & 1;
  const int c = count;
  int k = 0;
  switch (reduced) {
    case 0x20: k = c - n + 1; break;
    case 0x08:
    case 0x09:
    case 0x29: k = 2 * n - 1; break;
    // odd makes up for a last sheet with no back: five pages give 6, 4, 2, the first of them
    // blank, and four pages give 4, 2.
    case 0x0a: k = c - 2 * n + 2 + odd; break;
    case 0x0b:
    case 0x2b: k = c - 2 * n + 2; break;
    case 0x28: k = c - 2 * n + 1 + odd; break;
    case 0x2a: k = 2 * n; break;
    default: k = n; break;
  }
  // A negative value would become a large page number in a USHORT, so it is cut to 0.
  return k < 0 ? 0 : USHORT(k);
}

// Apart from a failed allocation, *out receives the document even when an error is returned, and
// the caller must still release it with DocDestroy.
LONG DocCreate(Document** out, DeviceContext* dc, USHORT presentation, USHORT flags) {
  auto* doc = new (std::nothrow) Document;
  if (!doc) {
    if (out) *out = nullptr;
    return -3;
  }
  if (!GoodDC(dc)) {
    if (out) *out = doc;
    else delete doc;
    return Fail(-4, u"document", 145);
  }
  // Without a place for the document nobody could close its job.
  if (!out) {
    delete doc;
    return Fail(-4, u"document", 154);
  }
  *out = doc;
  if (presentation & ~kDocReverseRegistration) return Fail(kDocBadPresentation, u"document", 164);
  if (flags & ~kLowSix) return Fail(kDocBadFlags, u"document", 173);
  // Only a warning: creation goes on with the flag removed.
  if (DropPassFlag(&flags)) PqxLogInternalError(kDocWarningFlagDropped, u"document", 188);
  doc->presentation = presentation & kDocReverseRegistration;
  doc->flags = flags & kLowSix;
  SetImmediate(doc);
  doc->printer = dc->virtualPrinter;
  if (!doc->printer) return Fail(-4, u"document", 216);
  // The record is packed: the token goes through an aligned local.
  void* token = nullptr;
  const LONG result = doc->printer->OpenJob(dc, &token);
  // Stored whatever OpenJob returned; DocDocumentComplete hands it back to CloseJob.
  dc->jobToken = token;
  return result;
}

// Frees the pages and the document without calling DestroyPage or touching the job, so the job
// must be completed or aborted first.
LONG DocDestroy(Document* doc) {
  if (!doc) return 0;
  while (Page* page = static_cast<Page*>(doc->pages.GetHead())) delete page;
  delete doc;
  return 0;
}

LONG DocSetCopyCount(Document* doc, USHORT copies) {
  if (copies == 0) {
    // Zero is refused, but the count falls back to 1 rather than keeping its old value.
    doc->copies = 1;
    return Fail(kDocNoCopies, u"document", 305);
  }
  doc->copies = copies;
  return 0;
}

// Unknown bits leave the options unchanged. A dropped flag returns a warning code although the
// remaining flags are stored.
LONG DocSetOutputOptions(Document* doc, USHORT flags) {
  if (flags & ~kLowSix) return Fail(kDocBadFlags, u"document", 358);
  LONG result = 0;
  if (DropPassFlag(&flags)) result = Fail(kDocWarningFlagDropped, u"document", 372);
  doc->flags = flags;
  SetImmediate(doc);
  return result;
}

LONG DocGetOutputOptions(Document* doc) { return doc->flags; }

LONG DocSetPresentationOptions(Document* doc, USHORT presentation) {
  if (presentation & ~kDocReverseRegistration) return Fail(kDocBadPresentation, u"document", 463);
  doc->presentation = presentation;
  SetImmediate(doc);
  return 0;
}

LONG DocGetPresentationOptions(Document* doc) { return doc->presentation; }

// Takes over the page. Without waiting options it is rendered and destroyed here, and the number
// moves on only after success. If rendering fails, the page stays listed until the document is
// completed or aborted.
LONG DocRegisterPage(Document* doc, DeviceContext* dc, Page* page) {
  if (!GoodDC(dc)) return Fail(-4, u"document", 698);
  if (!page) return Fail(-4, u"document", 706);
  ++doc->count;
  const LONG added = (doc->presentation & kDocReverseRegistration) ? doc->pages.AddHead(page)
                                                                   : doc->pages.AddTail(page);
  if (added < 0) return added;
  if ((doc->presentation & kDocReverseRegistration) || (doc->flags & kWaitFlags)) return 0;
  const LONG result = RenderPass(doc, dc);
  if (result < 0) return result;
  DestroyAll(doc, dc);
  ++doc->immediate;
  return 0;
}

// Options in force are logged but still obeyed. Pages are destroyed only when the whole pass
// succeeds.
LONG DocRenderRegisteredPages(Document* doc, DeviceContext* dc) {
  if (doc->flags || doc->presentation) PqxLogInternalError(kDocWarningOptions, u"document", 570);
  const LONG result = RenderPass(doc, dc);
  if (result < 0) return result;
  return DestroyAll(doc, dc);
}

// Renders what is still waiting, destroys the pages, then ends the job. Manual duplex pages are
// not rendered here. In immediate mode the list is normally empty, so only the job is closed.
LONG DocDocumentComplete(Document* doc, DeviceContext* dc) {
  LONG result = 0;
  if (doc->count) {
    if (!(doc->flags & kDocManualDuplex)) {
      result = RenderPass(doc, dc);
    } else {
      BASICINFO info{};
      if (dc->capabilities && dc->capabilities->GetBasicInfo(&info) >= 0 && info.duplex == 1) {
        PqxHandleError(-5, u"DOCUMENT", -1);
        result = Fail(-6, u"document", 857);
      }
    }
  }
  DestroyAll(doc, dc);
  if (!doc->printer) return result;
  // -6 comes from the duplex check above, before any rendering, so the job is closed normally;
  // other failures abort it.
  if (result == 0 || result == -6)
    doc->printer->CloseJob(dc, dc->jobToken);
  else
    // Driver mode 1: the job really ends, so the printer takes the next.
    doc->printer->AbortJob(dc, 0, 1);
  return result;
}

// Pages go first, while the context is still usable. The document itself survives and needs
// DocDestroy.
LONG DocAbortDocument(Document* doc, DeviceContext* dc, CANCEL_STATE cancelState, DRIVER_MODE driverMode) {
  if (!doc) return 0;
  DestroyAll(doc, dc);
  if (!dc || !dc->virtualPrinter) return 0;
  return dc->virtualPrinter->AbortJob(dc, cancelState, driverMode);
}

// Bad flags answer as if the user had cancelled, so callers need only one test.
int DisplayDuplexDlg(void*, USHORT flags) {
  if (flags & ~kLowSix) {
    PqxLogInternalError(kDocBadFlags, u"ddupdlg", 76);
    return IDCANCEL;
  }
  if (!(flags & kDocManualDuplex)) {
    PqxLogInternalError(kDocBadFlags, u"ddupdlg", 84);
    return IDCANCEL;
  }
  return MessageBoxW(nullptr, u"Turn Paper around", u"Duplex Testing", MB_OKCANCEL | MB_TASKMODAL);
}

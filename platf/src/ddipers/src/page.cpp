// The recorded page and its band loop.
#include "ddi_page.h"

#include <initializer_list>
#include <iterator>

#include <bitmapobj.h>
#include <device_context.h>
#include <nt/file.h>
#include <pagescan.h>
#include <pqxerror.h>

#include "ddi_bandengine.h"
#include "ddi_driverwords.h"
#include "ddi_results.h"

namespace {

constexpr const WCHAR* kSource = u"ddi_page";

// The record is packed: its band words are read and assigned, never bound.
BITMAP_OBJ* BandOf(DeviceContext* dc, bool black) {
  return static_cast<BITMAP_OBJ*>(black ? dc->blackBand : dc->colourBand);
}

void SetBand(DeviceContext* dc, bool black, BITMAP_OBJ* band) {
  if (black)
    dc->blackBand = band;
  else
    dc->colourBand = band;
}

// The slots are nulled as well as deleted, because Render looks there for a band to use again and
// a later call deletes whatever it finds.
void DeleteBands(DeviceContext* dc) {
  for (bool black : {true, false}) {
    delete BandOf(dc, black);
    SetBand(dc, black, nullptr);
  }
}

// A failure of the engine's band rendering as the job reports it.
LONG MapRenderFailure(LONG code) {
  return DdiMapEngineFailure(kDdiRenderFailures, std::size(kDdiRenderFailures), code, kDdiRenderFailed);
}

// One plane of the page while it is rendered.
struct Plane {
  bool present = false;
  bool black = false;
  const PAGESTUFFtag* stuff = nullptr;
  // Points at the page's own blackRL or colourRL, so cleanUp finds a list opened through the
  // plane.
  void** playback = nullptr;
  uint32_t offset = 0;
  uintptr_t renderer = 0;
  USHORT xRes = 0, yRes = 0;
  BITMAP_OBJ* band = nullptr;
  uint16_t bandHeight = 0, lastHeight = 0;
  short x0 = 0, y0 = 0;
  short startLine = 0;
  // False when the engine answered 1 for the current band; two planes without marks let the band
  // go out as blank.
  bool marks = false;
};

// A missing band or header counts as no fit. The height compared is the full band height, so
// Render must undo its shortening for the last band.
bool BandFits(const BITMAP_OBJ* band, USHORT width, USHORT height, USHORT planes, USHORT bits) {
  const _tagQZBITMAP* h = band ? band->Header() : nullptr;
  return h && h->width == width && h->height == height && h->planes == planes && h->bitsPerPixel == bits;
}

}  // namespace

DDIPage::DDIPage(DeviceContext* dc, USHORT number, void* previousPage, LONG* result) {
  const LONG r = InitPage(dc, number, previousPage);
  if (result) *result = r;
  // Set after InitPage, which may copy the previous page's whole data record, this flag included.
  data.renderPending = 1;
  blackSpoolOffset = colourSpoolOffset = 0;
}

DDIPage::~DDIPage() { DropSpoolFile(); }

LONG DDIPage::InitPage(DeviceContext* dc, USHORT number, void* previousPage) {
  DdiDeleteGoCache(dc);
  if (initialised && !previousPage) {
    // A further rendering of this page: its planes, lists, spool file and
    // scan record stay as the first rendering left them.
    pageNumber = int16_t(number);
    savedPage = 0;
    savedPageInfo = 0;
    firstRender = 1;
    data.renderPending = 1;
    return 0;
  }
  blackRB = blackRL = colourRB = colourRL = nullptr;
  blackIndex = colourIndex = -1;
  openCount = 0;
  spoolBytes = 0;
  scanInfo = 0;
  pageNumber = int16_t(number);
  initialised = 1;
  savedPage = 0;
  savedPageInfo = 0;
  firstRender = 1;
  bandCount = 0;
  if (previousPage) data = static_cast<DDIPage*>(previousPage)->data;
  // The previous page's scan record is its own.
  data.scanInfo = 0;
  // Page number 0 gets no scan record, so both copies of the handle stay 0.
  if (number == 0) return 0;
  ULONG handle = 0;
  const LONG result = PSICreate(dc, &data, &handle);
  scanInfo = handle;
  data.scanInfo = handle;
  return result;
}

// Closes and frees the lists, the scan record, the bands and the spool file with this page made
// current. A failure does not stop the rest: the first negative result is kept and returned at the
// end.
LONG DDIPage::DestroyPage(DeviceContext* dc, int clearCurrent) {
  DDIPage* const before = DdiCurrentPage(dc);
  DdiMakeCurrent(dc, this);
  data.renderPending = 1;
  LONG result = 0;
  auto keep = [&result](LONG r) {
    if (r < 0 && result >= 0) result = r;
  };
  for (void** rb : {&blackRB, &colourRB}) {
    if (!*rb) continue;
    EngRBClosePage(dc, *rb);
    keep(DdiGeneralFree(dc, *rb));
    *rb = nullptr;
  }
  for (void** rl : {&blackRL, &colourRL}) {
    if (!*rl) continue;
    EngRLClosePage(dc, *rl);
    keep(DdiGeneralFree(dc, *rl));
    *rl = nullptr;
  }
  // The scan result, negative or not, is taken only when nothing before it failed. Both copies of
  // the handle are then cleared, so a second call does not destroy the record again.
  if (scanInfo) {
    const LONG r = PSIDestroy(dc, scanInfo);
    if (result == 0) result = r;
  }
  scanInfo = 0;
  data.scanInfo = 0;
  DeleteBands(dc);
  DropSpoolFile();
  // The page the driver records into stays current when the document
  // destroys another one (at the job end the driver has made its last page
  // object already).
  if (before && before != this)
    DdiMakeCurrent(dc, before);
  else if (clearCurrent)
    if (DRIVERDATA* d = DriverDataOf(dc)) d->currentPage = nullptr;
  return result;
}

bool DDIPage::Rotated() const {
  const uint16_t angle = data.orientation == 1 ? data.gdiFormat[10] : data.gdiFormat[11];
  return angle == 90 || angle == 270;
}

// Renders the recorded planes band by band and hands each band to the core, or replays the page
// the core saved earlier. The page is made current for the call, and each return goes through
// cleanUp, which closes the playback lists and restores the previous page.
LONG DDIPage::Render(DeviceContext* dc, USHORT number, int final) {
  DDIPage* const before = DdiCurrentPage(dc);
  DdiMakeCurrent(dc, this);
  ddi::PageCore& core = ddi::PageCoreOf(dc);
  VirtualPrinter* vp = dc->virtualPrinter;
  PUBLICPAGEDATA* page = dc->pageData;
  Plane planes[2];  // black first
  LONG result = 0;

  auto cleanUp = [&]() {
    for (void** rl : {&blackRL, &colourRL}) {
      if (!*rl) continue;
      EngRLClosePage(dc, *rl);
      const LONG freed = DdiGeneralFree(dc, *rl);
      *rl = nullptr;
      if (freed < 0 && result == 0) result = freed;
    }
    // Bands and spool file outlive a rendering that is not the final one, since the next one plays
    // the same recording again. A failed free is reported only if nothing else went wrong.
    if (final) {
      DeleteBands(dc);
      DropSpoolFile();
    }
    data.renderPending = 0;
    if (before && before != this) DdiMakeCurrent(dc, before);
    return result;
  };

  // The core still holds this page from an earlier EndPage, so nothing is rendered. The saved copy
  // is deleted only after the final print succeeded.
  if (savedPage) {
    result = core.PrintSavedPage(vp, dc, number);
    if (result >= 0 && final) result = core.DeleteSavedPage(vp, dc, number);
    return cleanUp();
  }

  const bool rotated = Rotated();
  // A flipped page is sent from its last band to its first, with each band turned by 180 degrees.
  const bool flipped = data.orientation == 2 && data.gdiFormat[11] == 270;

  for (int i = 0; i < 2; ++i) {
    Plane& p = planes[i];
    p.black = i == 0;
    p.present = p.black ? HasBlack() : HasColour();
    if (!p.present) continue;
    p.stuff = p.black ? &blackStuff : &colourStuff;
    p.playback = p.black ? &blackRL : &colourRL;
    p.offset = p.black ? blackSpoolOffset : colourSpoolOffset;
    p.renderer = GetRendID(p.black ? blackRenderer : colourRenderer);
    // On a rotated page the two resolutions change places, and the band width below comes from the
    // rotated field.
    p.xRes = rotated ? p.stuff->yResolution : p.stuff->xResolution;
    p.yRes = rotated ? p.stuff->xResolution : p.stuff->yResolution;
    p.bandHeight = p.stuff->bandHeight;
    p.lastHeight = p.stuff->lastBandHeight;
    p.x0 = p.stuff->xOrigin;
    p.y0 = p.stuff->yOrigin;
    const USHORT width = USHORT(rotated ? p.stuff->bandWidthRotated : p.stuff->bandWidth);
    const USHORT bits = p.black ? blackBitsPerPixel : colourBitsPerPixel;
    const USHORT count = p.black ? blackPlanes : colourPlanes;
    BITMAP_OBJ* band = BandOf(dc, p.black);
    // A band left by an earlier rendering is used again when it has this
    // page's format.
    if (band && !BandFits(band, width, p.bandHeight, count, bits)) {
      // The slot is emptied at once: if the new band cannot be made, DeleteBands must not find the
      // deleted one there. For the same reason a new band enters the slot only after its error
      // check.
      delete band;
      band = nullptr;
      SetBand(dc, p.black, nullptr);
    }
    if (!band) {
      LONG err = 0;
      band = new BITMAP_OBJ(dc->bitmapPool, width, p.bandHeight, count, bits, 0, &err, 255, 1);
      if (err < 0) {
        delete band;
        result = err;
        return cleanUp();
      }
      SetBand(dc, p.black, band);
    }
    p.band = band;
  }
  Plane& black = planes[0];
  Plane& colour = planes[1];
  const bool any = black.present || colour.present;
  // The plane with the lower vertical resolution sets the band stepping, black on a tie: black at
  // 600 and colour at 300 gives colour. Without any plane the reference is not used, and the
  // heights are 0.
  const Plane& ref = !colour.present || (black.present && black.yRes <= colour.yRes) ? black : colour;
  const uint16_t refHeight = any ? ref.bandHeight : 0;
  const uint16_t refLast = any ? ref.lastHeight : 0;
  const USHORT lowY = any ? ref.yRes : data.gdiRes[1];

  // Cleared before StartPage, so the core is told that no further rendering follows.
  if (final) firstRender = 0;
  if ((result = core.StartPage(vp, dc, page, number, firstRender, lowY, data.gdiRes[0], data.gdiRes[1])) < 0)
    return cleanUp();
  if ((result = core.TopOfPage(vp, dc, page)) < 0) return cleanUp();
  if ((result = core.SetGraphicsMode(vp, dc, page, colour.band, colour.xRes, colour.yRes, black.band, black.xRes,
                                     black.yRes)) < 0)
    return cleanUp();

  void* spool = spoolFile;
  for (Plane* p : {&black, &colour}) {
    if (!p->present) continue;
    // The first call, with null arguments, only asks for the size of the playback block; the
    // second opens the list in it.
    const int16_t size = EngRLOpenPage(dc, nullptr, nullptr, 0, nullptr, 0);
    if (size < 0) {
      result = size;
      return cleanUp();
    }
    *p->playback = DdiGeneralAlloc(dc, ULONG(size > 0 ? size : 1), &result);
    if (!*p->playback) return cleanUp();
    result = EngRLOpenPage(dc, *p->playback, p->stuff, p->renderer, spool, p->offset);
    if (result != 0) return cleanUp();
  }

  if (any) {
    int band = flipped ? bandCount : 1;
    for (bool done = bandCount == 0; !done;) {
      for (Plane* p : {&black, &colour}) {
        if (!p->present) continue;
        // One bitmap serves all bands of a plane, so what the previous band left must be
        // overwritten first.
        p->band->FillBitmap(255);
        // The engine takes the index of the last row, not the count: 128 rows are passed as 127,
        // and 0 rows stay 0 instead of wrapping.
        const uint16_t rows = band == bandCount ? p->lastHeight : p->bandHeight;
        const int16_t r = EngRLRenderRPL(dc, *p->playback, uint16_t(band), p->band->Header(), uint16_t(rows ? rows - 1 : 0));
        if (r < 0) {
          // An error already sticky on the job wins over the engine's code, which is otherwise
          // mapped and made sticky itself.
          if (DdiStickyError(dc) < 0) {
            result = DdiStickyError(dc);
          } else {
            result = MapRenderFailure(r);
            DdiSetStickyError(dc, result);
          }
          PqxLogInternalError(result, kSource, __LINE__);
          return cleanUp();
        }
        p->marks = r != 1;
        if (flipped) p->band->Rotate180(rows);
        if (!flipped) {
          p->startLine = short(p->bandHeight * (band - 1) + p->y0);
        } else {
          // Counts the bands already sent, the short last one first. With 4 bands of 100 rows, a
          // last one of 40 and origin 0, band 4 starts at 0, band 3 at 40, band 2 at 140 and band
          // 1 at 240.
          int line = p->y0;
          if (band < bandCount) line += p->lastHeight;
          if (band < bandCount - 1) line += (bandCount - band - 1) * p->bandHeight;
          p->startLine = short(line);
        }
      }
      // The last band's header is shortened so that the core sees only its real rows. The full
      // height is put back after the call, on failure too, because the bitmap is used again.
      if (band == bandCount)
        for (Plane* p : {&black, &colour})
          if (p->present) p->band->Header()->height = p->lastHeight;

      short lineA = 0, lineB = 0;
      // Band 1 goes out as bitmaps even when it has no marks; other bands without marks become a
      // blank advance.
      if (band == 1 || black.marks || colour.marks) {
        result = core.ReceiveBitmaps(vp, dc, page, colour.x0, colour.startLine, colour.band, colour.xRes,
                                     colour.yRes, black.x0, black.startLine, black.band, black.xRes, black.yRes,
                                     &lineA, &lineB);
      } else {
        const Plane& blank = colour.present ? colour : black;
        const uint32_t height = blank.band->Header()->height;
        // 128 rows at a resolution of 600 give 128 * 2400 / 600 = 512. A zero resolution is
        // divided as 1.
        const long amount = long(height * 2400u / (blank.yRes ? blank.yRes : 1u));
        result = core.ReceiveBlankBand(vp, dc, amount);
        // The blank call reports no line, so the one just after this band is worked out here for
        // the stepping below.
        lineB = short(height + uint32_t(blank.startLine));
      }
      if (result < 0) {
        // A result of -6 ends the page like other failures but is not kept as the job's sticky
        // error.
        if (result != -6) DdiKeepStickyError(dc, result);
        for (Plane* p : {&black, &colour})
          if (p->present) p->band->Header()->height = p->bandHeight;
        return cleanUp();
      }
      for (Plane* p : {&black, &colour})
        if (p->present) p->band->Header()->height = p->bandHeight;

      // Read as unsigned, so lines above 32767 do not turn negative.
      const int line = uint16_t(lineB);
      int next = 0;
      if (!flipped) {
        next = line / refHeight + 1;
        if (next == bandCount && line % refHeight >= refLast) ++next;
        // The core never asks for a band again; a line within this band
        // still moves on, so that the loop ends.
        if (next <= band) next = band + 1;
        done = next >= bandCount + 1;
      } else {
        next = bandCount;
        if (refLast <= line) next = bandCount - 1 - (line - refLast) / refHeight;
        if (next >= band) next = band - 1;
        done = next <= 0;
      }
      band = next;
    }
  }

  long saved = 0;
  ULONG savedInfo = 0;
  result = core.EndPage(vp, dc, &saved, &savedInfo);
  // A non-zero value sends the next Render to PrintSavedPage, unless InitPage clears it first.
  savedPage = int32_t(saved);
  savedPageInfo = savedInfo;
  if (result >= 0 && firstRender && savedPage == 0) firstRender = 0;
  return cleanUp();
}

uintptr_t DDIPage::GetRendID(uint32_t renderer) {
  // Static, because the returned value is the address of this name and must stay valid after the
  // call.
  static const char16_t kRender24[] = u"render24.dll";
  if (renderer == kRendExternal24) return reinterpret_cast<uintptr_t>(kRender24);
  return renderer;
}

// Splits the lines into bands whose height is a multiple of the granularity; the count asked for
// is only a wish. 1000 lines in 3 bands with granularity 16 give 336, 336 and 328 rows; with
// granularity 1 the height is 333 and a fourth band of 1 row appears. With 0 lines there is one
// band whose last height is 0.
void DDIPage::ComputeRPLSizes(uint16_t lines, uint16_t granularity, uint16_t* bands, uint16_t* bandHeight,
                              uint16_t* lastBandHeight) {
  const uint32_t g = granularity ? granularity : 1;
  const uint32_t asked = *bands ? *bands : 1;
  uint32_t height = g * ((lines / asked + g - 1) / g);
  if (height < g) height = g;
  uint32_t n = (uint32_t(lines) + height - 1) / height;
  if (n == 0) n = 1;
  *bands = uint16_t(n);
  *bandHeight = uint16_t(height);
  *lastBandHeight = uint16_t(lines > height * (n - 1) ? lines - height * (n - 1) : lines);
}

LONG DDIPage::SpoolPageStart(DeviceContext*) { return 0; }

// The handle is closed before the file is deleted. Handle and name are both cleared, so a repeated
// call does nothing.
void DDIPage::DropSpoolFile() {
  if (spoolFile) {
    CloseHandle(spoolFile);
    spoolFile = nullptr;
  }
  if (spoolName[0]) {
    DeleteFileW(spoolName);
    // The file's private folder goes with it.
    WCHAR folder[260];
    int cut = 0;
    for (int i = 0; i < 259 && spoolName[i]; ++i) {
      folder[i] = spoolName[i];
      if (spoolName[i] == u'\\') cut = i;
    }
    // Cuts the path at its last backslash; a name without a folder removes none. RemoveDirectoryW
    // takes only an empty folder, so one holding other files stays.
    folder[cut] = 0;
    if (cut > 0) RemoveDirectoryW(folder);
    spoolName[0] = 0;
  }
}

DDIPage* DdiCurrentPage(DeviceContext* dc) {
  DRIVERDATA* d = DriverDataOf(dc);
  return d ? static_cast<DDIPage*>(d->currentPage) : nullptr;
}

// The driver's page, the context's page and its data pointer must change together, since code
// reads the page through each of them. Null clears all three.
void DdiMakeCurrent(DeviceContext* dc, DDIPage* page) {
  if (DRIVERDATA* d = DriverDataOf(dc)) d->currentPage = page;
  dc->currentPage = page;
  dc->pageData = page ? &page->data : nullptr;
}

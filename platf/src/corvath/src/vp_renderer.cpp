/*
 * Turns the colour and black bands of a page into raster rows for the encapsulator. A page runs
 * through StartPage, SetGraphicsMode, ReceiveBitmaps or ReceiveBlankBand for each stretch, and
 * EndPage; the engine is told of the start and end of the job and of each page. A band that
 * already has the depth and resolution of the print mode is sent directly, and others go through
 * halftoning. Some black treatments use a filter that holds rows back from one band to the next,
 * so these must be flushed before a gap and at the end of the page.
 */
#include "vp_renderer.h"

#include <cstring>
#include <vector>

#include "bitmapobj.h"
#include "cap_format.h"
#include "composite_black.h"
#include "csbytes.h"
#include "csmemblk.h"
#include "direct_raster.h"
#include "encapsulator.h"
#include "halftoned_output.h"
#include "kfilter.h"
#include "page_data.h"
#include "printmode.h"
#include "vpcaps_records.h"

namespace {

constexpr uint16_t kNoBlackBitmapFlag = 0x2;
// Flag bits sent with each raster row: 2 normally, 6 when the band is mirrored.
constexpr ULONG kRowFlagsBase = 2, kRowFlagMirror = 4;
// Blank heights arrive in units of 1/2400 inch.
constexpr long kInchUnits = 2400;

// Values 0 and 1 need no filter. 2 and 3 carry black rows from band to band, and 4 and 5 merge
// black before the filter.
uint32_t BlackTreatment(const PrintMode& m) { return m.U32(capfmt::kModeBlackTreatment); }

}  // namespace

// A missing engine is reported through `err`, but the object is still built. That is why later
// methods check `engine_` before using it.
VPRenderer::VPRenderer(std::unique_ptr<RendererEngine> engine, long& err) : engine_(std::move(engine)) {
  err = engine_ ? engine_->StartJob(this) : kEngineNotLoaded;
}

// The filter blocks go back to the pool here, so the pool must outlive the renderer. The engine is
// told last, when the page resources are gone.
VPRenderer::~VPRenderer() {
  halftoned_.reset();
  blackBitmap_.reset();
  DropFilter();
  if (engine_) engine_->EndJob(this);
}

// Both blocks belong to the pool they came from. StartPage therefore calls this before it replaces
// `pool_`; in the other order they would be returned to the wrong pool.
void VPRenderer::DropFilter() {
  if (pool_ && filter_) pool_->DeleteBlockPtr(filter_);
  if (pool_ && carryRows_) pool_->DeleteBlockPtr(carryRows_);
  filter_ = carryRows_ = nullptr;
}

// Of `words`, only the last three are read: the page word and the two resolutions. A null `format`
// leaves the text offsets as they were.
LONG VPRenderer::StartPage(VPDataEncapsulator* encapsulator, CSMemCollection* pool, PUBLICPAGEDATA* page,
                           BITMAP_OBJ* blackBand, BITMAP_OBJ* colourBand, const PAPERFORMAT* format,
                           ULONG printerCode, DeviceContext* dc, const USHORT words[5]) {
  if (encapsulator == nullptr || page == nullptr || words == nullptr) return -4;
  DropFilter();
  encapsulator_ = encapsulator;
  pool_ = pool;
  page_ = page;
  blackBand_ = blackBand;
  colourBand_ = colourBand;
  printerCode_ = printerCode;
  dc_ = dc;
  if (format) {
    // Kept for ReceiveText, which adds them to each text position.
    textX_ = SHORT(format->words[6] - format->words[2]);
    textY_ = SHORT(format->words[8] - format->words[4]);
  }
  // A layout past the renderer's room fails here, before any row goes out.
  {
    PlaneLayout planes;
    HalftoneConfig config;
    _tagQZBITMAP anyBand{};
    // A trial layout in local variables, with an empty band header, so that a failure leaves the
    // layout members as they were.
    ConfigurePage(*page, &anyBand, printerCode, &planes, &config);
    if (PageMode(*page).planeCount() > kRenderPlanes || CheckPageSlots(planes) < 0) return kHalftoneLayoutTooLarge;
  }
  pageWord_ = words[2];
  pageXRes_ = words[3];
  pageYRes_ = words[4];
  LONG r = encapsulator_->SetupPage(pageXRes_, pageYRes_, pageWord_);
  if (r < 0) return r;
  r = engine_ ? engine_->StartPage(this) : kEngineNotLoaded;
  if (r < 0) return r;
  filterHolds_ = 0;
  const uint32_t treatment = BlackTreatment(PageMode(*page_));
  if (treatment != 0 && treatment != 1) {
    const LONG f = SetUpFilter();
    if (f < 0) return f;
  }
  return r;
}

LONG VPRenderer::SetUpFilter() {
  const PrintMode mode = PageMode(*page_);
  if (mode.getDyeInfoCMYBitDepth() == 0) {
    // The mode's treatment needs colour planes: the page prints without it.
    std::memset(page_->printMode + capfmt::kModeBlackTreatment, 0, 4);
    return 0;
  }
  if (pool_ == nullptr) return CSBLK_ALLOC_FAILED;
  ConfigurePage(*page_, colourBand_ ? colourBand_->Header() : nullptr, printerCode_, &layout_, &config_);
  const PlaneDescriptor& p0 = layout_.planes[0];
  const PlaneDescriptor& p1 = layout_.planes[1];
  const QZBITMAP* colour = colourBand_ ? colourBand_->Header() : nullptr;
  // Bytes that one colour row takes at one bit per pixel: 800 bytes at 8 bits per pixel give 100.
  colourOneBitRowBytes_ = colour && colour->bitsPerPixel ? colour->widthBytes / colour->bitsPerPixel : 0;
  // Without a black band its row size is derived from the colour row, and doubled when the
  // horizontal resolutions of planes 0 and 1 differ.
  if (blackBand_ && blackBand_->Header())
    blackRowBytes_ = blackBand_->Header()->widthBytes;
  else
    blackRowBytes_ = colourOneBitRowBytes_ * (p1.xRes != p0.xRes ? 2 : 1);

  const int k = mode.getDyeInfoKBitDepth();
  // One-bit colour gives type 0, which becomes 1 if both resolutions differ between the planes;
  // deeper colour stays at type 2. `relation` is 0 for equal horizontal resolutions, 1 if only
  // those differ, and 2 if the vertical ones differ too.
  LONG type = mode.getDyeInfoCMYBitDepth() == 1 ? 0 : 2;
  LONG relation = 0;
  blackRowsPerColourRow_ = 1;
  if (p1.xRes != p0.xRes) {
    if (p1.yRes == p0.yRes) {
      relation = 1;
    } else {
      relation = 2;
      blackRowsPerColourRow_ = 2;
      if (type != 2) type = 1;
    }
  }
  // The factors multiply: with relation 2 and a black depth of 16 the count is 4. Later code only
  // asks whether it is at least 2 and then works with two black rows.
  if (k == 16 || k == 32) blackRowsPerColourRow_ *= 2;
  if (k == 128) blackRowsPerColourRow_ *= 3;

  LONG r = pool_->NewBlockPtrA(KFGetBuffSize(type, blackRowBytes_, colourOneBitRowBytes_),
                               CSMemNewBlkZero | CSMemNewBlkAlign4, &filter_, __FILE__, __LINE__);
  if (r < 0) {
    filter_ = nullptr;
    return r;
  }
  // Room for two black rows, the most that KeepCarryRows saves.
  r = pool_->NewBlockPtrA(blackRowBytes_ * 2, CSMemNewBlkZero | CSMemNewBlkAlign4, &carryRows_, __FILE__, __LINE__);
  if (r < 0) {
    carryRows_ = nullptr;
    // Gives the filter back as well, so a non-null `filter_` means that both blocks exist.
    DropFilter();
    return r;
  }
  KFInit(filter_, type, relation, layout_.planes, blackRowBytes_, colourOneBitRowBytes_, this);
  return 0;
}

// The encapsulator is first set by StartPage, so before that this returns -4, as the other page
// methods do.
LONG VPRenderer::TopOfPage() { return encapsulator_ ? encapsulator_->TopOfPage() : -4; }

LONG VPRenderer::SetGraphicsMode(PUBLICPAGEDATA* page, BITMAP_OBJ* colourBand, USHORT colourXRes,
                                 USHORT colourYRes, BITMAP_OBJ* blackBand, USHORT blackXRes, USHORT blackYRes) {
  if (page == nullptr || encapsulator_ == nullptr) return -4;
  page_ = page;
  blackBitmap_.reset();
  const PrintMode mode = PageMode(*page);
  // The separated black bitmap takes the size of the black band if there is one, otherwise that of
  // the colour band.
  BITMAP_OBJ* base = blackBand ? blackBand : colourBand;
  const bool noBitmap = (mode.U16(capfmt::kModeBlackBand) == 1 && mode.U16(capfmt::kModeSourceRaster) == 0) ||
                        (mode.U16(capfmt::kModeFlags) & kNoBlackBitmapFlag);
  if (base && base->Header() && !noBitmap) {
    LONG result = 0;
    auto bitmap = std::make_unique<BITMAP_OBJ>(pool_, base->Header()->width, base->Header()->height, 1, 1, 0,
                                               &result, 0, 1);
    if (result < 0) return result;
    blackBitmap_ = std::move(bitmap);
  }
  GraphicsModeRecord record;
  const bool anyBand = blackBand || colourBand;
  BuildGraphicsModeRecord(mode, anyBand, blackBand ? blackXRes : colourXRes, blackBand ? blackYRes : colourYRes,
                          colourXRes, colourYRes, &record);
  const LONG r = encapsulator_->SetGraphicsMode(&record, 0);
  // The capture starts only once the encapsulator has accepted the mode.
  if (r >= 0) capture_->StartPage(blackBand, blackBitmap_.get(), colourBand, page->palette);
  return r;
}

LONG VPRenderer::ReceiveBitmaps(PUBLICPAGEDATA* page, ULONG bitmapFlags, SHORT colourRow, BITMAP_OBJ* colourBand,
                                USHORT colourXRes, USHORT colourYRes, SHORT blackRow, BITMAP_OBJ* blackBand,
                                USHORT blackXRes, USHORT blackYRes, SHORT* out1, SHORT* out2) {
  if (page == nullptr || encapsulator_ == nullptr) return -4;
  rowFlags_ = kRowFlagsBase | (bitmapFlags == 1 ? kRowFlagMirror : 0);
  page_ = page;
  colourBand_ = colourBand;
  blackBand_ = blackBand;
  capture_->CaptureFrontEnd(blackBand, colourBand);
  const PrintMode mode = PageMode(*page);
  const uint32_t treatment = BlackTreatment(mode);
  carryMode_ = treatment == 2 || treatment == 3;
  mergeBeforeFilter_ = treatment == 4 || treatment == 5;
  // A band without a resolution takes the page's own; if either value is 0, both are replaced.
  if (colourXRes == 0 || colourYRes == 0) {
    colourXRes = page->colourRes[0];
    colourYRes = page->colourRes[1];
  }
  if (blackXRes == 0 || blackYRes == 0) {
    blackXRes = page->blackRes[0];
    blackYRes = page->blackRes[1];
  }
  if (blackBand && blackBand->Header()) blackRowBytes_ = blackBand->Header()->widthBytes;
  greyWithColour_ = page->grayscale != 0 && colourBand != nullptr;

  const int k = mode.getDyeInfoKBitDepth(), c = mode.getDyeInfoCMYBitDepth();
  const int source = mode.U16(capfmt::kModeSourceRaster);
  // Thinning changes the colour band in place, so it has to come before the black is separated
  // from that band.
  if (colourBand && source == 1 && mode.U16(capfmt::kModeThinning) == 1)
    ThinCompositeBlack(colourBand, page->colourLevel);
  if (blackBitmap_) {
    // The bitmap is reused for each band, so it must be emptied first or black from the previous
    // band would print again.
    blackBitmap_->FillBitmap(0);
    if (c != 2 && k != 0) {
      const LONG r = SeparateCompositeBlack(colourBand, blackBitmap_.get(), source, colourXRes, colourYRes,
                                            blackBand ? blackXRes : colourXRes, blackBand ? blackYRes : colourYRes,
                                            dc_);
      if (r < 0) return r;
    }
  }
  capture_->CapturePreHalftone(blackBand, blackBitmap_.get(), colourBand);
  // A band that cannot be positioned at its first row is left out of the output. Only the members
  // are cleared; the arguments still serve to work out the next row below.
  if (colourBand && colourBand->GotoScan(0) < 0) colourBand_ = nullptr;
  if (blackBand && blackBand->GotoScan(0) < 0) blackBand_ = nullptr;
  if (blackBitmap_ && blackBitmap_->GotoScan(0) < 0) blackBitmap_.reset();

  // Direct output needs no colour band at all, or one whose depth and resolution already match the
  // print mode.
  const bool direct = colourBand_ == nullptr ||
                      (c == source && mode.getDyeInfoCMYXRes() == mode.U16(capfmt::kModeRes2) &&
                       mode.getDyeInfoCMYYRes() == mode.U16(capfmt::kModeRes2 + 2));
  const LONG r = direct ? DirectBand() : HalftonedBand();
  // Comes after the band has been sent, because sending it still uses the rows carried over from
  // the band before.
  if (carryMode_) KeepCarryRows();

  // The row where the next band begins: a band at row 100 with 64 rows gives 164. Both outputs get
  // the same value, taken from the colour band or the black band depending on the mode.
  SHORT next = 0;
  if (mode.U16(capfmt::kModeBlackBand) == 0 || source != 0)
    next = SHORT(colourRow + (colourBand ? colourBand->Header()->height : 0));
  else
    next = SHORT(blackRow + (blackBand ? blackBand->Header()->height : 0));
  if (out1) *out1 = next;
  if (out2) *out2 = next;
  return r;
}

// Picks a sender from the black and colour depths of the mode. A path that lacks a band it needs
// returns 0, which is success.
LONG VPRenderer::DirectBand() {
  const PrintMode mode = PageMode(*page_);
  const int k = mode.getDyeInfoKBitDepth(), c = mode.getDyeInfoCMYBitDepth();
  DirectPath path;
  if (LONG r = SelectDirectPath(k, c, &path); r < 0) return r;
  const DirectRasterTarget target{encapsulator_, dc_, rowFlags_};
  // A band the path needs and the page did not give sends nothing.
  switch (path) {
    case DirectPath::BlackOnly:
      return blackBand_ ? SendBlackOnlyBand(target, blackBand_, k) : 0;
    case DirectPath::SinglePlane:
      return colourBand_ ? SendSinglePlaneBand(target, colourBand_) : 0;
    case DirectPath::BlackPair:
      return colourBand_ && blackBand_ ? SendBlackPairBand(target, blackBand_, colourBand_) : 0;
    case DirectPath::OneBitColour: {
      if (colourBand_ == nullptr) return 0;
      ConfigurePage(*page_, colourBand_->Header(), printerCode_, &layout_, &config_);
      // With a filter the row ratio was fixed by SetUpFilter and must stay. Without one it is
      // worked out here for each band: 2 when black is plane 0, colour starts at plane 1 and
      // colour has the lower vertical resolution, else 1.
      if (!filter_) {
        const bool layered = layout_.blackPlane == 0 && layout_.firstColourPlane == 1;
        blackRowsPerColourRow_ = layered && layout_.planes[1].yRes < layout_.planes[0].yRes ? 2 : 1;
      }
      // The carried rows are passed only for treatments 2 and 3. The address of `filterHolds_`
      // goes along so that the sender can update it, and ReceiveBlankBand reads it to decide
      // whether to flush.
      const OneBitColourBand in{colourBand_, blackBand_, blackBitmap_.get(), k,
                                blackRowsPerColourRow_ >= 2 ? 2 : 1, filter_, carryMode_ ? carryRows_ : nullptr,
                                mergeBeforeFilter_ != 0, &filterHolds_, this};
      return SendOneBitColourBand(target, in);
    }
  }
  return 0;
}

void VPRenderer::KeepCarryRows() {
  if (carryRows_ == nullptr || blackBand_ == nullptr || blackBand_->Header() == nullptr) return;
  const QZBITMAP& h = *blackBand_->Header();
  if (h.bits == nullptr || h.height == 0) return;
  const uint32_t n = (blackRowsPerColourRow_ >= 2 && h.height >= 2) ? 2 : 1;
  const ULONG bytes = std::min<ULONG>(blackRowBytes_, h.widthBytes);
  for (uint32_t j = 0; j < n; ++j) {
    const uint32_t line = h.height - n + j;
    std::memcpy(carryRows_ + j * blackRowBytes_,
                static_cast<const uint8_t*>(h.bits) + size_t(line) * h.planes * h.widthBytes, bytes);
  }
}

// Sends the rows the filter still holds. At the end of the page black comes from the last lines of
// the current band; before a gap it comes from the carried rows, if the treatment keeps them.
LONG VPRenderer::FlushFilter(bool pageEnd) {
  if (filter_ == nullptr || pool_ == nullptr || encapsulator_ == nullptr) return 0;
  const int n = blackRowsPerColourRow_ >= 2 ? 2 : 1;
  const int slotCount = n + 3;
  // One or two black rows come first, then three colour rows, so 4 or 5 slots are used. The second
  // slot is black only when there are two black rows.
  const ULONG bytes[5] = {blackRowBytes_, n == 2 ? blackRowBytes_ : colourOneBitRowBytes_, colourOneBitRowBytes_,
                          colourOneBitRowBytes_, colourOneBitRowBytes_};
  ULONG total = 0;
  for (int s = 0; s < slotCount; ++s) total += bytes[s];
  uint8_t* memory = nullptr;
  if (LONG r = pool_->NewBlockPtrA(total, CSMemNewBlkZero, &memory, __FILE__, __LINE__); r < 0) return r;
  RasterRow rows[5];
  // The rows share one block and follow each other in it, so a single delete frees them.
  uint8_t* at = memory;
  for (int s = 0; s < slotCount; ++s) {
    rows[s] = RasterRow{at, uint16_t(bytes[s]), 0, uint16_t(bytes[s]), 0};
    at += bytes[s];
  }
  QZRaster raster{layout_.planes, rows, uint16_t(slotCount), 4, 0, 0};

  // Black rows that go in after the filter (0 = ink).
  const uint8_t* black[2] = {};
  if (pageEnd && blackBand_ && blackBand_->Header() && blackBand_->Header()->bits) {
    const QZBITMAP& h = *blackBand_->Header();
    for (int j = 0; j < n && j < h.height; ++j)
      black[j] = static_cast<const uint8_t*>(h.bits) + size_t(h.height - n + j) * h.planes * h.widthBytes;
  } else if (!pageEnd && carryMode_ && carryRows_) {
    for (int j = 0; j < n; ++j) black[j] = carryRows_ + size_t(j) * blackRowBytes_;
  }
  LONG result = 0;
  // The filter may hold more than one row; the loop runs until it has none left or sending fails.
  // The block is freed after the loop in both cases.
  while (result >= 0 && KFFlush(filter_, &raster, this) == 1) {
    ULONG length[5];
    bool ink = false;
    for (int s = 0; s < slotCount; ++s) {
      // In the source rows a 0 bit is ink, and in the output a 1 bit is, so the source is inverted
      // before it is merged: 0xF0 adds 0x0F.
      if (s < n && black[s])
        for (ULONG i = 0; i < bytes[s]; ++i) rows[s].data[i] |= uint8_t(~black[s][i]);
      length[s] = CSIsAllZeros(rows[s].data, bytes[s]);
      ink = ink || length[s];
    }
    // A row without ink is still begun, with -1 as its last plane, so that it takes up its height
    // on the page.
    int last = ink ? slotCount - 1 : -1;
    result = encapsulator_->BeginRasterRow(slotCount, n, &last, rowFlags_);
    for (int s = 0; result >= 0 && s <= last && s < slotCount; ++s)
      result = encapsulator_->SendPlaneRow(rows[s].data, bytes[s], length[s], s);
  }
  pool_->DeleteBlockPtr(memory);
  filterHolds_ = 0;
  return result < 0 ? result : 0;
}

LONG VPRenderer::ReceiveBlankBand(long height) {
  if (page_ == nullptr) return -4;
  const USHORT y = page_->blackRes[1] ? page_->blackRes[1] : page_->colourRes[1];
  // A height of 240 at 600 rows per inch is 60 rows. The resolution is that of black, or of colour
  // when black has none.
  const int rows = int(height * y / kInchUnits);
  // Held rows belong above the gap, so they go out before the engine skips. The halftoning path
  // has its own flush for rows it holds.
  if (filterHolds_)
    if (LONG r = HalftonedPath::Holds(*this) ? HalftonedPath::FlushFilter(*this, false) : FlushFilter(false); r < 0)
      return r;
  return engine_ ? engine_->SkipWhiteSpace(rows, this) : kEngineNotLoaded;
}

LONG VPRenderer::ReceiveRaster(PUBLICPAGEDATA* page, BYTE* black, BYTE* cyan, BYTE* magenta, BYTE* yellow,
                               ULONG blackBits, ULONG rows, ULONG colourBits, ULONG blackRows) {
  if (encapsulator_ == nullptr) return -4;
  // Uses the base row flags, so the mirror setting of the last bitmap band has no effect on raw
  // raster.
  const DirectRasterTarget target{encapsulator_, dc_, kRowFlagsBase};
  return SendRawRaster(target, page, black, cyan, magenta, yellow, blackBits, rows, colourBits, blackRows);
}

// The flush comes first, while the filter and the last bands are still available. The remaining
// steps run even after an error so that the page is closed and its resources released; the
// earliest error is returned.
LONG VPRenderer::EndPage() {
  const LONG flush = HalftonedPath::Holds(*this) ? HalftonedPath::FlushFilter(*this, true) : FlushFilter(true);
  if (halftoned_) halftoned_->Release();
  const LONG engine = engine_ ? engine_->EndPage(this) : kEngineNotLoaded;
  DropFilter();
  const LONG encapsulator = encapsulator_ ? encapsulator_->EndPage() : -4;
  blackBitmap_.reset();
  page_ = nullptr;
  blackBand_ = colourBand_ = nullptr;
  filterHolds_ = 0;
  capture_->EndPage();
  return flush < 0 ? flush : engine < 0 ? engine : encapsulator;
}

LONG VPRenderer::ReceiveText(const TEXTLISTELM* element) {
  if (!element || !encapsulator_) return -4;
  // Works on a copy, so the caller's element keeps its own position and size.
  TEXTLISTELM moved = *element;
  moved.x = static_cast<int16_t>(moved.x + textX_);
  moved.y = static_cast<int16_t>(moved.y + textY_);
  // The size follows the page's horizontal resolution: at 600 with a divisor of 10 it is 600 * 4 /
  // 10 = 240. A divisor of 0 gives size 0 instead of a division by zero.
  moved.size = element->divisor ? static_cast<uint16_t>(uint32_t{pageXRes_} * 4 / element->divisor) : 0;
  return encapsulator_->SendText(&moved);
}

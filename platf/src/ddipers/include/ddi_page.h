// The recorded page: the plane descriptors handed to the band engine, the
// page object the core's document drives, and the seam where the page calls
// the core.
#pragma once

#include <cstdint>

#include <nt/base.h>

#include <band_records.h>  // PAGESTUFFtag

#include <page.h>
#include <page_data.h>

class BITMAP_OBJ;
class Document;
class VirtualPrinter;
struct DeviceContext;


inline constexpr uint32_t kPlaneBlack = 1;
inline constexpr uint32_t kPlaneColour = 2;
// The renderer id that names the external 24-bit renderer.
inline constexpr uint32_t kRendExternal24 = 0xFFFF0001u;
// The lines of a band are a multiple of this.
inline constexpr uint16_t kBandGranularity = 8;

class DDIPage : public Page {
 public:
  DDIPage(DeviceContext* dc, USHORT pageNumber, void* previousPage, LONG* result);
  LONG InitPage(DeviceContext* dc, USHORT pageNumber, void* previousPage) override;
  ~DDIPage() override;
  LONG Render(DeviceContext* dc, USHORT pageNumber, int final) override;
  LONG DestroyPage(DeviceContext* dc, int clearCurrent) override;

  // The first-band page set-up between the prescan and the recording pass.
  LONG NextBand(DeviceContext* dc);
  LONG NBBannerHack(DeviceContext* dc);
  void NBDetermineMonoColorAndGray(DeviceContext* dc, int* mono, int* colour, int* grey);
  LONG NBDoTestAuto(DeviceContext* dc);
  void NBDeterminePageNumColors(DeviceContext* dc, int grey, int colour);
  LONG NBSetupPrintModes(DeviceContext* dc, int mono, int colour);
  LONG NBResBitDepthRenderCalc(DeviceContext* dc);
  LONG NBSetupAndOpenWCPS(DeviceContext* dc);
  void NBCalcPageinfo(PAGESTUFFtag* stuff, int scaleHatch);
  void NBCalcClogpageinfo(PAGESTUFFtag* colour, int scaleHatch);
  void NBCalcKlogpageinfo(PAGESTUFFtag* black, const PAGESTUFFtag* colour, int scaleHatch);
  LONG NBOpenRBPage(DeviceContext* dc, PAGESTUFFtag* stuff, void** handle, uint32_t renderer);
  static uint8_t ResToPattFac(uint16_t resolution);

  // 0, 4, 10, 15 and any other value unchanged; the external 24-bit
  // renderer as the address of its wide file name.
  static uintptr_t GetRendID(uint32_t renderer);
  // Never divides by zero: at least one band of at least `granularity` lines.
  static void ComputeRPLSizes(uint16_t lines, uint16_t granularity, uint16_t* bands, uint16_t* bandHeight,
                              uint16_t* lastBandHeight);
  static LONG SpoolPageStart(DeviceContext* dc);

  // Whether the page is turned by 90 or 270 degrees, from its paper format.
  bool Rotated() const;
  bool HasBlack() const { return blackIndex != -1; }
  bool HasColour() const { return colourIndex != -1; }

  uint32_t initialised = 0;
  uint16_t openCount = 0;
  uint16_t bandCount = 0;
  int32_t savedPage = 0;
  uint32_t savedPageInfo = 0;
  int32_t firstRender = 0;
  PAGESTUFFtag blackStuff{};
  PAGESTUFFtag colourStuff{};
  uint16_t colourBitsPerPixel = 0;
  uint16_t blackBitsPerPixel = 0;
  uint16_t colourPlanes = 0;
  uint16_t blackPlanes = 0;
  uint8_t blackRenderer = 0;
  uint32_t colourRenderer = 0;
  int16_t pageNumber = 0;
  // Recording and playback handles: memory of the job's general pool.
  void* blackRB = nullptr;
  void* blackRL = nullptr;
  int16_t blackIndex = -1;
  void* colourRB = nullptr;
  void* colourRL = nullptr;
  int16_t colourIndex = -1;
  uint32_t blackSpoolOffset = 0;
  uint32_t colourSpoolOffset = 0;
  uint32_t spoolBytes = 0;
  uint32_t scanInfo = 0;
  PUBLICPAGEDATA data{};
  // The page's own spool file: made at its set-up, deleted at its last
  // rendering or when it is destroyed, so every rendering of the page reads
  // its own lists.
  HANDLE spoolFile = nullptr;
  WCHAR spoolName[260] = {};

  // Closes and deletes the spool file, if any.
  void DropSpoolFile();
};

// The current page of the job (driver data block), or null.
DDIPage* DdiCurrentPage(DeviceContext* dc);
// Makes the page current in the driver data block and the DeviceContext.
void DdiMakeCurrent(DeviceContext* dc, DDIPage* page);

// Deletes the graphics-object cache of the driver data block and clears it
// (the cache's own code, ddi_goobjects).
void DdiDeleteGoCache(DeviceContext* dc);

namespace ddi {

// Where the page and the band control call the core. The default calls the
// core's flat functions; tests install a recording fake.
class PageCore {
 public:
  virtual ~PageCore() = default;
  virtual LONG StartPage(VirtualPrinter* vp, DeviceContext* dc, PUBLICPAGEDATA* page, USHORT pageNumber,
                         int firstRender, USHORT lowYResolution, USHORT deviceX, USHORT deviceY);
  virtual LONG TopOfPage(VirtualPrinter* vp, DeviceContext* dc, PUBLICPAGEDATA* page);
  virtual LONG SetGraphicsMode(VirtualPrinter* vp, DeviceContext* dc, PUBLICPAGEDATA* page, BITMAP_OBJ* colour,
                               USHORT colourX, USHORT colourY, BITMAP_OBJ* black, USHORT blackX, USHORT blackY);
  virtual LONG ReceiveBitmaps(VirtualPrinter* vp, DeviceContext* dc, PUBLICPAGEDATA* page, short colourX0,
                              short colourLine, BITMAP_OBJ* colour, USHORT colourXRes, USHORT colourYRes,
                              short blackX0, short blackLine, BITMAP_OBJ* black, USHORT blackXRes,
                              USHORT blackYRes, short* outA, short* outB);
  virtual LONG ReceiveBlankBand(VirtualPrinter* vp, DeviceContext* dc, long amount);
  virtual LONG EndPage(VirtualPrinter* vp, DeviceContext* dc, long* savedPage, ULONG* savedPageInfo);
  virtual LONG PrintSavedPage(VirtualPrinter* vp, DeviceContext* dc, USHORT pageNumber);
  virtual LONG DeleteSavedPage(VirtualPrinter* vp, DeviceContext* dc, USHORT pageNumber);
  // VPFindPointer of the port and model name, then VPPageScanComplete when found.
  virtual LONG PageScanComplete(DeviceContext* dc, const WCHAR* modelName, PUBLICPAGEDATA* page);
  virtual LONG SetCopyCount(Document* doc, USHORT copies);
  // VPGetCapabilities of the job's capabilities.
  virtual LONG GetCapabilities(DeviceContext* dc, unsigned query, const void* in, void* out);
  virtual LONG RegisterPage(Document* doc, DeviceContext* dc, Page* page);
};

// The core calls the next job start gives its job; null restores the
// default.
void DdiInstallPageCore(PageCore* core);
PageCore& DdiPageCore();
// The core calls of the job of dc, or the installed ones for a job block
// that has none.
PageCore& PageCoreOf(DeviceContext* dc);

}  // namespace ddi

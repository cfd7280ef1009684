// The printer-language encapsulator of a virtual printer: job and page
// framing from the model's escape table, and the raster rows through
// pcl::RasterWriter; printer control, pens, stored jobs, and the status
// monitor's notices and state queries.
#pragma once

#include <cstdint>

#include <nt/base.h>

#include <encapsulator.h>
#include <vpcaps.h>

#include <memory>

#include "binder_seam.h"
#include "pcl/command_sink.h"
#include "pcl/raster_writer.h"
#include "pcl/results.h"

struct PUBLICPAGEDATA;


inline constexpr USHORT kPenKind20 = 20;
inline constexpr USHORT kPenKind21 = 21;
inline constexpr USHORT kNoPenInformation = 23;
inline constexpr UINT kMonitorClose = 0x0400 + 7;       // UM_DSM_CLOSE
inline constexpr UINT kMonitorPageBegin = 0x0400 + 20;  // UM_DSM_PAGEBEGIN
inline constexpr USHORT kStoredJobType = 275;
inline constexpr size_t kStoredJobPiece = 0x4000;

class LanguageEncapsulator : public VPDataEncapsulator {
 public:
  LanguageEncapsulator(VPCapabilities* capabilities, WCHAR* port, WCHAR* printerName, long* err);
  ~LanguageEncapsulator() override;

  LONG BeginJob(DeviceContext* dc, USHORT noDocument, WCHAR* outputPort, WCHAR* printerName, long cancelSelector,
                WCHAR* port, long secondJobWord) override;
  LONG EndJob(int abort) override;
  LONG SendJobHeader() override;
  LONG SkipVertical(int first, long amount) override;
  LONG SetupPage(USHORT xResolution, USHORT yResolution, ULONG rowResolution) override;
  LONG EndPage() override;
  LONG TopOfPage() override;
  LONG SetGraphicsMode(GraphicsModeRecord* record, int unused) override;
  LONG BeginRasterRow(int planes, int rowBlackPlanes, int* lastPlane, ULONG rowFlags) override;
  LONG SendPlaneRow(BYTE* data, ULONG bytes, ULONG nonBlank, int plane) override;
  LONG WriteData(const void* data, long length) override;
  LONG SendText(const TEXTLISTELM* element) override;
  LONG RegisterEventMessage(EVENT_TYPE type, void* window, USHORT message) override;
  LONG UnregisterEventMessage(EVENT_TYPE type, void* window) override;
  LONG QueryPenAlign(WCHAR* port, int* out) override;
  LONG PreInitializePens(WCHAR* port) override;
  LONG WriteRaw(const void* data, long length) override;
  LONG FindState(_devstate* state, void* buffer, USHORT request) override;
  LONG ControlPrinter(ULONG code, long value, WCHAR* port) override;
  LONG SetEventClientHwnd(void* window) override;
  LONG BeginPage(PUBLICPAGEDATA* page, USHORT copies, DeviceContext* dc) override;
  LONG FinishPage() override;
  LONG SetRasterFlag(int value) override;
  LONG SuppressEvents() override;
  LONG EnableEvents() override;
  LONG PickAndKick(DeviceContext* dc) override;
  LONG EncapsulatePick(PUBLICPAGEDATA* page, DeviceContext* dc) override;
  LONG StatusLevel() override;
  LONG SendCannedJob(WCHAR* resourceName, WCHAR* port) override;

 protected:
  // Creates and opens the job's data path into dataPath_.
  virtual LONG OpenJobPath();
  // The page's scan record, null while the page has none.
  virtual pcl::BlackAreaSource* PageScan(PUBLICPAGEDATA* page);
  // Creates and opens a path of its own (no device context) for port into
  // *out; *out may hold a path also after a failure.
  virtual LONG OpenOwnPath(WCHAR* port, DataCommPath** out);
  // The resource library of the stored jobs, by file name.
  virtual const WCHAR* StoredJobLibrary() const { return u"uires.DLL"; }

  LONG Write(const void* data, size_t length);
  LONG Escape(unsigned entry);
  LONG Flush();

  EscStruct escapes_{};
  EncapsulatorData encapsulatorData_{};
  uint32_t words_[6] = {};
  // The binder in use: the owned one, or a test's stand-in.
  BinderSeam* binder_ = nullptr;
  std::unique_ptr<BinderSeam> ownBinder_;

 private:
  // The core's scan record of the page, through its exported queries. The
  // scan counts pixels of the page's device resolution, the raster rows of
  // the row resolution; areas are handed on in rows, shrunk to the rows
  // that lie wholly inside them.
  class CorePageScan final : public pcl::BlackAreaSource {
   public:
    void Attach(ULONG handle, PUBLICPAGEDATA* page, uint16_t rowResolution);
    bool IsColorOnPage() override;
    void GetNextKArea(uint16_t startRow, uint16_t* first, uint16_t* last) override;

   private:
    ULONG handle_ = 0;
    PUBLICPAGEDATA* page_ = nullptr;
    uint32_t scanResolution_ = 1;
    uint32_t rowResolution_ = 1;
  };

  class PathSink final : public pcl::CommandSink {
   public:
    explicit PathSink(LanguageEncapsulator& owner) : owner_(owner) {}
    int32_t Write(const uint8_t* bytes, size_t length) override { return owner_.Write(bytes, length); }
    int32_t Flush() override { return owner_.Flush(); }

   private:
    LanguageEncapsulator& owner_;
  };

  int RotationAngle() const;
  bool BannerPaper() const { return paperCode_ == 270 || paperCode_ == 271; }
  LONG WaitForMonitor(EVENT_TYPE event);
  LONG SelfTestPage(WCHAR* port);
  LONG CheckPenKind(USHORT expected, WCHAR* port);
  LONG FirstPagePenCheck();
  LONG RecordColourPen(WCHAR* port);
  // Runs body on a path of its own; *close receives the close result (0
  // when body asks not to close).
  template <class Body>
  LONG OnOwnPath(WCHAR* port, LONG* close, Body body);
  HWND ReadMonitorWindow();
  void NotifyMonitor(UINT message, WPARAM wParam, bool allowance);
  void JobEndNotice();
  LONG ReadEvents(_devstate* state);
  void StartRasterPage();

  DeviceContext* jobDc_ = nullptr;
  USHORT noDocument_ = 0;
  PUBLICPAGEDATA* page_ = nullptr;
  WCHAR port_[128] = {};
  WCHAR realName_[257] = {};
  VPCapabilities* capabilities_ = nullptr;
  PathSink sink_;
  CorePageScan pageScan_;
  pcl::RasterWriter raster_;
  uint16_t pendingPageDone_ = 0;
  bool jobOpen_ = false;
  bool localPort_ = false;
  bool networkPort_ = false;
  bool firstPage_ = false;
  uint16_t pageCount_ = 0;
  EVENT_TYPE awaitedEvent_ = 0;
  uint32_t monitorResponse_ = 0;
  bool eventsEnabled_ = true;
  uint16_t xResolution_ = 0;
  uint16_t yResolution_ = 0;
  uint16_t unitOfMeasure_ = 0;
  uint16_t rowResolution_ = 0;
  uint16_t rotation_ = 0;
  uint16_t paperCode_ = 0;
};

// A printer's state change seen in the status window, live: the simulated
// network printer serves in a process of its own and is changed by further
// printersim runs; this process is the status monitor, whose status window
// reaches the printer through vpcore's virtual printer, the encapsulator's
// binder and netpml.
#include <fcntl.h>
#include <signal.h>
#include <png.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nt/gdi.h>
#include <nt/kernel.h>
#include <nt/spooler.h>
#include <plat/testing.h>
#include <plat/ui.h>
#include <printersim/net_printer.h>

#include <perprinter.h>

#include "model_descriptor.h"
#include "printer_fixture.h"
#include "status_fixture.h"
#include "vp_registry.h"
// After the platform headers: the capability fixture holds a static local.
#include "caps_fixture.h"
#include "core_caps.h"

extern char** environ;

namespace {

using namespace statmon;

constexpr char16_t kPrinter[] = u"NetOffice";
constexpr char16_t kPort[] = u"NETPRN1";
constexpr char kPortName[] = "NETPRN1";
constexpr const char16_t* kModel = u"Brevant 1400C";  // model code 14

// The details of the shipped model's device-status events: the message of
// the monitor's event texts in the low byte, bit 31 for the picture of a
// printer asking for attention.
constexpr uint32_t kPaperOutDetail = 0x96040001;  // "Out of paper"
constexpr uint32_t kDoorOpenDetail = 0x96040003;  // "Door open"

// The first model with its own events, asking its encapsulator for a binder
// over object table 1.
void InstallModelWithBinder() {
  auto records = captest::Records(captest::ModelFile());
  captest::Bytes& main = captest::RecordOf(records, kCapMainRecord);
  coretest::Put32(main, capfmt::kOption1, 0x02);
  coretest::Put32(main, capfmt::kObjectTable, 1);
  const captest::Bytes image = captest::Image(records);
  std::string error;
  if (!capdb::InstallModel(image, "BRV1400.QZC", error)) captest::WriteFile("C:\\WINNT\\BRV1400.QZC", image);
}

// `printersim PORT netserve` in a process of its own, serving until its
// standard input ends.
class NetworkPrinter {
 public:
  explicit NetworkPrinter(std::string port) : port_(std::move(port)) {
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string path = plat::testing::ModuleDir() + "/printersim", command = "netserve";
    std::vector<char*> argv{path.data(), port_.data(), command.data(), nullptr};
    if (::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    input_ = in[1];
  }
  // Ends it with its input; one that is still there after 10 s is killed.
  ~NetworkPrinter() {
    if (input_ >= 0) ::close(input_);
    if (pid_ <= 0) return;
    int status = 0;
    for (int waited = 0; ::waitpid(pid_, &status, WNOHANG) == 0; waited += 5) {
      if (waited >= 10000) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        return;
      }
      ::usleep(5000);
    }
  }
  NetworkPrinter(const NetworkPrinter&) = delete;
  NetworkPrinter& operator=(const NetworkPrinter&) = delete;
  // Once it has written its address.
  bool Serving() const {
    return pid_ > 0 && !plat::testing::WaitForFileLine(printersim::NetAddressFile(port_), 10000).empty();
  }

 private:
  std::string port_;
  pid_t pid_ = -1;
  int input_ = -1;
};

// A PNG file as RGBA rows.
struct Png {
  explicit Png(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return;
    image.format = PNG_FORMAT_RGBA;
    rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return;
    width = int(image.width);
    height = int(image.height);
  }
  COLORREF At(int x, int y) const {
    const uint8_t* p = rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
    return RGB(p[0], p[1], p[2]);
  }
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// A memory DC over a bitmap of the screen's kind.
class Canvas {
 public:
  Canvas(int width, int height) : width(width), height(height) {
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    bitmap_ = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    old_ = SelectObject(dc, bitmap_);
    const RECT all{0, 0, width, height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~Canvas() {
    SelectObject(dc, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  int width, height;
  HDC dc;

 private:
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

// Pixels of the picture in the area at (x, y) that differ from the canvas.
int Differences(const Png& shown, int x, int y, const Canvas& expected) {
  int n = 0;
  for (int j = 0; j < expected.height; ++j)
    for (int i = 0; i < expected.width; ++i) n += shown.At(x + i, y + j) != GetPixel(expected.dc, i, j);
  return n;
}

class LiveTrapTest : public stattest::MonitorFixture {
 protected:
  void SetUp() override {
    MonitorFixture::SetUp();
    if (HasFatalFailure()) return;
    printers::AddDriver();
    InstallModelWithBinder();
    PORT_INFO_1W port{printers::W(kPort)};
    ASSERT_TRUE(AddPortExW(nullptr, 1, reinterpret_cast<LPBYTE>(&port), printers::W(u"Local Port")))
        << GetLastError();
    printers::AddInitialised(kPrinter, kModel, kPort);
    printers::SetData(kPrinter, u"QZCFileName", u"BRV1400.QZC");
    printer_ = std::make_unique<NetworkPrinter>(kPortName);
    ASSERT_TRUE(printer_->Serving());
  }
  // The windows unregister their traps while the printer still answers.
  void TearDown() override {
    FreeContexts(Settings());
    WCHAR name[64] = {};
    HandleNameTypes(kPrinter, name, sizeof name);
    VirtualPrinter* vp = nullptr;
    for (int i = 0; i < 8 && VPFindPointer(printers::W(kPort), name, &vp) == 0 && vp; ++i) VPDestroy(vp);
    MonitorFixture::TearDown();
    printer_.reset();
  }

  PRTCONTEXT& Built() { return *static_cast<PRTCONTEXT*>(Settings().contextBlock); }

  // A change of the printer's state by another run of printersim.
  static void Change(const std::string& script) {
    plat::testing::Child run("printersim", {kPortName, "pml", script});
    ASSERT_EQ(run.Wait(), 0) << script;
  }

  // Serves this thread's messages until done() holds, in real time up to 10 s.
  bool PumpUntil(const std::function<bool()>& done) {
    for (int waited = 0; waited < 10000; waited += 5) {
      Pump();
      if (done()) return true;
      Sleep(5);
    }
    return false;
  }

  // The window as shown, kept in the build for a person to look at.
  static Png Snapshot(HWND window, const std::string& name) {
    const std::string folder = STATMON_SNAPSHOT_DIR;
    ::mkdir(folder.c_str(), 0755);
    const std::string path = folder + "/" + name + ".png";
    EXPECT_TRUE(plat::ui::SnapshotPng(window, path)) << path;
    return Png(path);
  }

  // Where a control lies in the picture of its window.
  static RECT Within(HWND window, int control) {
    RECT w{}, c{};
    GetWindowRect(window, &w);
    GetWindowRect(GetDlgItem(window, control), &c);
    return RECT{c.left - w.left, c.top - w.top, c.right - w.left, c.bottom - w.top};
  }

  std::unique_ptr<NetworkPrinter> printer_;
};

// The meter's empty part with the text: black in the system font on white,
// from its left edge, centred in height.
std::unique_ptr<Canvas> MeterText(const RECT& meter, const std::u16string& text) {
  auto c = std::make_unique<Canvas>(meter.right - meter.left - 4, meter.bottom - meter.top - 4);
  SelectObject(c->dc, GetStockObject(SYSTEM_FONT));
  SetBkMode(c->dc, TRANSPARENT);
  SetTextColor(c->dc, RGB(0, 0, 0));
  SIZE extent{};
  GetTextExtentPoint32W(c->dc, text.c_str(), int(text.size()), &extent);
  TextOutW(c->dc, 0, (c->height - extent.cy) / 2, text.c_str(), int(text.size()));
  return c;
}

// The error bitmap as the picture control shows it: centred, cut to the control.
std::unique_ptr<Canvas> PictureOf(HMODULE resources, UINT bitmapId, const RECT& control, POINT* at) {
  auto* bitmap = LoadBitmapW(resources, MAKEINTRESOURCEW(bitmapId >> 16));
  if (!bitmap) return nullptr;
  BITMAP info{};
  GetObjectW(bitmap, sizeof info, &info);
  const int cw = control.right - control.left, ch = control.bottom - control.top;
  const int x = std::max(0, (cw - int(info.bmWidth)) / 2), y = std::max(0, (ch - int(info.bmHeight)) / 2);
  auto c = std::make_unique<Canvas>(std::min(cw - x, int(info.bmWidth)), std::min(ch - y, int(info.bmHeight)));
  HDC memory = CreateCompatibleDC(c->dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(c->dc, 0, 0, c->width, c->height, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(bitmap);
  *at = POINT{control.left + x, control.top + y};
  return c;
}

TEST_F(LiveTrapTest, APrinterStateChangeIsDecodedAndShownInTheStatusWindow) {
  ASSERT_EQ(BuildContexts(sheet_, Settings(), 14, TRUE), kContextsOk);
  ASSERT_EQ(Settings().contextCount, 1u);
  PRTCONTEXT& c = Built();
  HWND window = c.statusWindow;
  ASSERT_TRUE(c.access && c.access->IsUsable());
  EXPECT_TRUE(c.access->IsNetwork());
  SendMessageW(window, UM_DSM_ACTIVATEPRINTER, 1, 0);
  Pump();
  ASSERT_TRUE(c.monitoringActive);
  ASSERT_TRUE(c.access->TrapsOn());
  SendMessageW(window, UM_DSM_PAGEBEGIN, 0, 0);  // a job's first page is on its way
  ShowWindow(sheet_, SW_SHOWNORMAL);
  ShowWindow(window, SW_SHOWNORMAL);
  WCHAR title[64] = {};
  GetDlgItemTextW(window, kPrinterTitleControl, title, 64);
  EXPECT_EQ(std::u16string(title), kPrinter);

  const ModelDescriptor& model = *FindModelDescriptor(14);
  const struct {
    std::vector<std::string> changes;
    uint32_t eventCode;
    UINT textId;
    std::u16string text;
    UINT bitmap, otherBitmap;
    const char* snapshot;
  } steps[] = {
      {{"paperout=1"}, kPaperOutDetail, 1281, u"Out of paper", model.secondBitmap, model.firstBitmap,
       "live_trap_paper_out"},
      // The door is opened while the paper is out, then the paper is put in.
      {{"door=1", "paperout=0"}, kDoorOpenDetail, 1283, u"Door open", model.secondBitmap, model.firstBitmap,
       "live_trap_door_open"},
      {{"door=0"}, 0, 1830, u"Printing on the network", model.firstBitmap, model.secondBitmap,
       "live_trap_printing"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.snapshot);
    std::ofstream(plat::root::Folder("log") + "/msgmon.log", std::ios::trunc).flush();
    for (const std::string& change : step.changes) Change(change);
    ASSERT_TRUE(PumpUntil([&] { return c.deviceState.eventCode == step.eventCode; }))
        << std::hex << c.deviceState.eventCode;
    EXPECT_TRUE(c.monitoringActive);
    // The trap's report names the decoded event.
    char id[16];
    std::snprintf(id, sizeof id, "id=0x%08X", step.eventCode);
    const auto reports = stattest::Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(std::string("monitor=\"NetOffice - NETPRN1\" ") + id + " line=1646"),
              std::string::npos)
        << reports[0];

    const Png shown = Snapshot(window, step.snapshot);
    ASSERT_GT(shown.width, 0);
    // The text of the state over the empty meter.
    const std::string textLine = "id=" + std::to_string(step.textId) + " found=1";
    EXPECT_NE(stattest::MsgmonLog().find(textLine), std::string::npos) << stattest::MsgmonLog();
    const RECT meter = Within(window, kMeterControl);
    EXPECT_EQ(Differences(shown, meter.left + 2, meter.top + 2, *MeterText(meter, step.text)), 0);
    EXPECT_GT(Differences(shown, meter.left + 2, meter.top + 2, *MeterText(meter, u"Idle on the network")), 0);
    // The picture of the state, and not the other one.
    const std::string bitmapLine = "MonLoadErrorBitmap";
    bool loaded = false;
    for (const std::string& line : stattest::Reports(bitmapLine))
      loaded = loaded || line.find(" id=" + std::to_string(step.bitmap) + " found=1") != std::string::npos;
    EXPECT_TRUE(loaded) << stattest::MsgmonLog();
    const RECT picture = Within(window, kPictureControl);
    POINT at{}, otherAt{};
    auto expected = PictureOf(resources_, step.bitmap, picture, &at);
    auto other = PictureOf(resources_, step.otherBitmap, picture, &otherAt);
    ASSERT_TRUE(expected && other);
    EXPECT_EQ(Differences(shown, at.x, at.y, *expected), 0);
    EXPECT_GT(Differences(shown, otherAt.x, otherAt.y, *other), 0);
  }
}

}  // namespace

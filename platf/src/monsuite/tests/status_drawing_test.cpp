// What the status window draws: the meter's share and its inverse text,
// the etched frame, the picture, the minimised sheet's caption, and the
// window as a whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include <nt/gdi.h>
#include <nt/profile.h>
#include <plat/root.h>
#include <plat/ui.h>

#include "model_descriptor.h"
#include "status_drawing.h"
#include "status_fixture.h"

namespace {

using namespace statmon;

// A memory DC over a white bitmap.
class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height) {
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    bitmap_ = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    old_ = SelectObject(dc_, bitmap_);
    const RECT all{0, 0, width, height};
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  HDC dc() const { return dc_; }
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }
  // Pixels of a colour in the columns [x0, x1) of the rows [y0, y1).
  int Count(COLORREF colour, int x0, int x1, int y0, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += At(x, y) == colour;
    return n;
  }

 private:
  int width_, height_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

TEST(MeterShare, RunsEitherWayAndIsClamped) {
  const struct {
    uint32_t start, value, maximum;
    int share;  // -1: none
  } cases[] = {
      {0, 0, 3000, 0},     {0, 1500, 3000, 50},    {0, 3000, 3000, 100}, {0, 4000, 3000, 100},
      {1000, 500, 3000, 0}, {3000, 1500, 0, 50},   {3000, 0, 0, 100},    {3000, 3500, 0, 0},
      {0, 0, 0, -1},       {3000, 3000, 3000, -1}, {0, 1, 3000, 0},      {0, 2999, 3000, 99},
  };
  for (const auto& k : cases) {
    const std::optional<uint32_t> share = MeterShare(k.start, k.value, k.maximum);
    if (k.share < 0) {
      EXPECT_FALSE(share) << k.start << " " << k.value << " " << k.maximum;
    } else {
      ASSERT_TRUE(share) << k.start << " " << k.value << " " << k.maximum;
      EXPECT_EQ(*share, uint32_t(k.share)) << k.start << " " << k.value << " " << k.maximum;
    }
  }
}

TEST(EtchedFrame, GreyInsideWhiteOutside) {
  Canvas c(20, 10);
  const RECT all{0, 0, 20, 10};
  FillRect(c.dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  DrawEtchedFrame(c.dc(), 0, 0, 20, 10);
  const COLORREF grey = RGB(128, 128, 128);
  EXPECT_EQ(c.At(0, 9), grey);    // from (left, bottom-1) up
  EXPECT_EQ(c.At(0, 0), grey);
  EXPECT_EQ(c.At(18, 0), grey);   // to (right-2, top)
  EXPECT_EQ(c.At(18, 8), grey);   // down to (right-2, bottom-2)
  EXPECT_EQ(c.At(3, 8), grey);    // back to (left+2, bottom-2)
  EXPECT_EQ(c.At(19, 0), kWhite); // the white pen from (right-1, top)
  EXPECT_EQ(c.At(19, 8), kWhite);
  EXPECT_EQ(c.At(1, 9), kWhite);  // along the bottom to (left+1, bottom-1)
  EXPECT_EQ(c.At(1, 1), kWhite);  // up to (left+1, top+1)
  EXPECT_EQ(c.At(16, 1), kWhite); // to (right-3, top+1)
  EXPECT_EQ(c.At(5, 5), kBlack);  // the inside is left alone
}

class DrawingTest : public stattest::MonitorFixture {
 protected:
  stattest::FakePrinter& Printer() { return printers_[u"LPT1"]; }
};

TEST_F(DrawingTest, TheMeterFillsTheDoneShareAndShowsItsTextInverse) {
  Printer();
  MakeWindows({u"LPT1"});
  PRTCONTEXT& c = Context();
  c.procedureState = kProcedurePrinting;
  c.pageCount = 1;
  c.progressStart = 0;
  c.progressMax = 3000;
  c.progressValue = 600;
  constexpr int kWidth = 204, kHeight = 24;
  Canvas meter(kWidth, kHeight);
  DrawMeter(meter.dc(), RECT{0, 0, kWidth, kHeight}, c);
  // Sunken: shadow at left and top, highlight at right and bottom.
  EXPECT_EQ(meter.At(0, 5), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(meter.At(5, 0), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(meter.At(kWidth - 1, 5), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(meter.At(5, kHeight - 1), GetSysColor(COLOR_BTNHIGHLIGHT));
  // A fifth of the 200 inner columns done, from left + 2.
  const int done = 2 + 40;
  EXPECT_EQ(meter.At(done - 1, 3), kBlack);
  EXPECT_EQ(meter.At(done, 3), kWhite);
  // "Printing page 1" starts in the done part: white there, black beyond.
  EXPECT_GT(meter.Count(kWhite, 2, done, 2, kHeight - 2), 0);
  EXPECT_GT(meter.Count(kBlack, done, kWidth - 2, 2, kHeight - 2), 0);
  // The text is only an inversion: nothing but black and white inside.
  const int inner = (kWidth - 4) * (kHeight - 4);
  EXPECT_EQ(meter.Count(kBlack, 2, kWidth - 2, 2, kHeight - 2) + meter.Count(kWhite, 2, kWidth - 2, 2, kHeight - 2),
            inner);

  // Start equal to the maximum: the frame alone.
  c.progressMax = 0;
  Canvas empty(kWidth, kHeight);
  DrawMeter(empty.dc(), RECT{0, 0, kWidth, kHeight}, c);
  EXPECT_EQ(empty.Count(kBlack, 2, kWidth - 2, 2, kHeight - 2), 0);
}

TEST_F(DrawingTest, ThePictureIsTheSecondBitmapOnlyWhileBitThirtyOneIsSet) {
  Printer();
  MakeWindows({u"LPT1"});
  PRTCONTEXT& c = Context();
  Canvas first(120, 80), second(120, 80);
  c.deviceState.eventCode = 0x00000502;
  DrawPicture(first.dc(), RECT{0, 0, 120, 80}, c);
  c.deviceState.eventCode = 0x80000502;
  DrawPicture(second.dc(), RECT{0, 0, 120, 80}, c);
  const auto lines = stattest::Reports("MonLoadErrorBitmap");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("id=655360 found=1"), std::string::npos) << lines[0];  // 0xA0000
  EXPECT_NE(lines[1].find("id=720896 found=1"), std::string::npos) << lines[1];  // 0xB0000
  // Centred: the 96 by 64 picture leaves white margins of 12 and 8.
  EXPECT_EQ(first.At(5, 40), kWhite);
  EXPECT_NE(first.At(12, 40), kWhite);
  EXPECT_EQ(first.At(60, 3), kWhite);
  // The second picture carries the attention mark (yellow) where the first has none.
  const COLORREF yellow = RGB(250, 210, 40);
  EXPECT_EQ(first.Count(yellow, 0, 120, 0, 80), 0);
  EXPECT_GT(second.Count(yellow, 0, 120, 0, 80), 0);
}

TEST_F(DrawingTest, TheMinimisedSheetShowsTheStatusAsItsTitleUnlessAskedNotTo) {
  Printer();
  MakeWindows({u"LPT1"});
  Activate();
  Send(WM_SIZE, 1);  // minimised, forwarded by the sheet
  Send(WM_SHOWWINDOW, 1);
  Printer().eventCode = 0x00000502;
  Send(UM_DSM_TRAP, 11);
  WCHAR title[64] = {};
  GetWindowTextW(sheet_, title, 64);
  EXPECT_EQ(std::u16string(title), u"Brevant 1400C Colour Inkjet Printer");  // idle: the model title
  Send(UM_DSM_PAGEBEGIN, 1);
  Send(UM_DSM_PAINT, 1);
  GetWindowTextW(sheet_, title, 64);
  EXPECT_EQ(std::u16string(title), u"Paper jam");  // the event code holds while printing
  Printer().eventCode = 0;
  Send(UM_DSM_TRAP, 11);
  GetWindowTextW(sheet_, title, 64);
  EXPECT_EQ(std::u16string(title), u"Printing page 1");
  // With "dsmicontext" the title stays.
  WritePrivateProfileStringW(u"statmon", u"dsmicontext", u"1", u"PRNSHARE.INI");
  SetWindowTextW(sheet_, u"Sheet");
  Send(UM_DSM_PAINT, 1);
  GetWindowTextW(sheet_, title, 64);
  EXPECT_EQ(std::u16string(title), u"Sheet");
  // The icon: attention while bits 0 to 27 are set.
  Printer().eventCode = 0x00000502;
  Context().deviceState.eventCode = 0x00000502;
  EXPECT_NE(Send(WM_QUERYDRAGICON), 0);
}

TEST_F(DrawingTest, TheMinimisedSheetsBarShowsTheShareDoneInItsBottomEightRows) {
  Printer();
  MakeWindows({u"LPT1"});
  PRTCONTEXT& c = Context();
  c.progressStart = 0;
  c.progressMax = 3000;
  c.progressValue = 750;  // a quarter
  DrawSheetProgress(sheet_, c);
  RECT client{};
  GetClientRect(sheet_, &client);
  HDC dc = GetDC(sheet_);
  const int y = client.bottom - 4;
  const int quarter = (client.right - client.left) / 4;
  EXPECT_EQ(GetPixel(dc, 2, y), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, quarter - 2, y), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, quarter + 2, y), RGB(192, 192, 192));
  EXPECT_EQ(GetPixel(dc, 5, client.bottom - 8), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 5, client.bottom - 7), RGB(96, 96, 96));
  // Start equal to the maximum: all light grey.
  c.progressMax = 0;
  DrawSheetProgress(sheet_, c);
  EXPECT_EQ(GetPixel(dc, 2, y), RGB(192, 192, 192));
  ReleaseDC(sheet_, dc);
}

TEST_F(DrawingTest, TheStatusWindowAsShown) {
  Printer();
  MakeWindows({u"LPT1", u"LPT2"});
  Settings().contextBlock = contexts_.data();
  FillPrinterLists(contexts_.data(), 2);
  PRTCONTEXT& c = Context();
  Activate();
  Send(UM_DSM_PAGEBEGIN, 1);
  c.progressValue = 1800;
  ShowWindow(Window(), SW_SHOWNORMAL);
  ShowWindow(sheet_, SW_SHOWNORMAL);
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(plat::ui::Picture(Window(), &width, &height, &rgba));
  ASSERT_GT(width, 0);
  const std::string png = plat::root::Folder("log") + "/status_window.png";
  ASSERT_TRUE(plat::ui::SnapshotPng(Window(), png));
  if (const char* keep = std::getenv("STATMON_SNAPSHOT")) plat::ui::SnapshotPng(Window(), keep);
  // The meter's done part is black and the picture is there.
  HWND meter = GetDlgItem(Window(), kMeterControl);
  RECT m{};
  GetWindowRect(meter, &m);
  RECT w{};
  GetWindowRect(Window(), &w);
  const int y = (m.top + m.bottom) / 2 - w.top;
  const auto at = [&](int x, int yy) { return rgba.data() + (size_t(yy) * width + x) * 4; };
  const uint8_t* left = at(m.left - w.left + 3, m.top - w.top + 3);
  EXPECT_EQ(left[0] + left[1] + left[2], 0);
  const uint8_t* right = at(m.right - w.left - 4, y);
  EXPECT_EQ(right[0] & right[1] & right[2], 255);
}

}  // namespace

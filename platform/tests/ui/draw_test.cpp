// Display drawing: pen lines, block transfers with the operations the
// system uses, stretching, text, pictures from resources, colours, and
// PNG pictures of whole windows read back with libpng.
#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include <nt/dialog.h>
#include <plat/root.h>
#include <plat/testing.h>
#include <plat/ui.h>

namespace {

class DrawTest : public ::testing::Test {
 protected:
  plat::testing::TempRoot root_;
};

// A memory DC over a new bitmap filled with one colour; freed with it.
struct Canvas {
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
  Canvas(int w, int h, COLORREF fill) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, w, h);
    old = SelectObject(dc, bitmap);
    RECT r{0, 0, w, h};
    HBRUSH b = CreateSolidBrush(fill);
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  void Line(int x0, int y0, int x1, int y1, COLORREF c) {
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ o = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SelectObject(dc, o);
    DeleteObject(pen);
  }
  std::string Row(int y, int w) {
    std::string s;
    for (int x = 0; x < w; ++x) {
      COLORREF c = GetPixel(dc, x, y);
      s.push_back(c == RGB(255, 255, 255) ? '.' : c == RGB(128, 128, 128) ? 's' : c == RGB(0, 0, 0) ? '#' : '?');
    }
    return s;
  }
};

// The etched frame of the status meter: a shadow line with a highlight one
// pixel below and right, each drawn up to, not including, its end point.
TEST_F(DrawTest, PenLinesOfAnEtchedFrame) {
  Canvas c(8, 5, RGB(0, 0, 0));
  const COLORREF shadow = RGB(128, 128, 128), light = RGB(255, 255, 255);
  c.Line(0, 0, 7, 0, shadow);
  c.Line(0, 0, 0, 4, shadow);
  c.Line(1, 1, 7, 1, light);
  c.Line(1, 1, 1, 4, light);
  c.Line(0, 4, 8, 4, light);
  c.Line(7, 0, 7, 5, light);
  EXPECT_EQ(c.Row(0, 8), "sssssss.");
  EXPECT_EQ(c.Row(1, 8), "s.......");
  EXPECT_EQ(c.Row(2, 8), "s.#####.");
  EXPECT_EQ(c.Row(3, 8), "s.#####.");
  EXPECT_EQ(c.Row(4, 8), "........");
  // A diagonal steps one pixel at a time and stops before its end.
  Canvas d(4, 4, RGB(255, 255, 255));
  d.Line(0, 0, 3, 3, RGB(0, 0, 0));
  EXPECT_EQ(d.Row(0, 4) + d.Row(1, 4) + d.Row(2, 4) + d.Row(3, 4), "#....#....#.....");
}

TEST_F(DrawTest, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
  Canvas c(5, 4, RGB(255, 255, 255));
  HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
  HGDIOBJ old = SelectObject(c.dc, grey);
  Rectangle(c.dc, 0, 0, 5, 4);
  SelectObject(c.dc, old);
  DeleteObject(grey);
  EXPECT_EQ(c.Row(0, 5), "#####");
  EXPECT_EQ(c.Row(1, 5), "#sss#");
  EXPECT_EQ(c.Row(3, 5), "#####");
}

// Text laid out in a rectangle: one line, or lines broken between words.
TEST_F(DrawTest, DrawTextBreaksLinesBetweenWords) {
  Canvas c(200, 100, RGB(255, 255, 255));
  const char16_t* text = u"Please choose the language from the list below.";
  RECT one{0, 0, 1000, 0};
  int single = DrawTextW(c.dc, text, -1, &one, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_GT(single, 8);
  EXPECT_GT(one.right, 150);
  RECT wrapped{0, 0, 120, 0};
  int height = DrawTextW(c.dc, text, -1, &wrapped, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_GE(height, 3 * single);
  EXPECT_LE(wrapped.right, 120);
  RECT lines{0, 0, 1000, 0};
  EXPECT_EQ(DrawTextW(c.dc, u"a\nb", -1, &lines, DT_CALCRECT), 2 * single);
  // "&" marks a character unless the format says otherwise.
  RECT marked{0, 0, 1000, 0}, plain{0, 0, 1000, 0}, kept{0, 0, 1000, 0};
  DrawTextW(c.dc, u"&Help", -1, &marked, DT_CALCRECT | DT_SINGLELINE);
  DrawTextW(c.dc, u"Help", -1, &plain, DT_CALCRECT | DT_SINGLELINE);
  DrawTextW(c.dc, u"&Help", -1, &kept, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(marked.right, plain.right);
  EXPECT_GT(kept.right, plain.right);
  // Drawing stays inside the rectangle.
  RECT box{10, 10, 40, 30};
  SetBkMode(c.dc, TRANSPARENT);
  DrawTextW(c.dc, text, -1, &box, DT_LEFT);
  int outside = 0, inside = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      bool ink = GetPixel(c.dc, x, y) != RGB(255, 255, 255);
      bool in = x >= 10 && x < 40 && y >= 10 && y < 30;
      (in ? inside : outside) += ink;
    }
  EXPECT_GT(inside, 10);
  EXPECT_EQ(outside, 0);
}

// An object deleted while selected keeps drawing until it is replaced;
// stock objects are never deleted.
TEST_F(DrawTest, SelectedObjectsOutliveTheirDeletion) {
  Canvas c(3, 1, RGB(255, 255, 255));
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(c.dc, pen);
  EXPECT_TRUE(DeleteObject(pen));
  MoveToEx(c.dc, 0, 0, nullptr);
  LineTo(c.dc, 2, 0);
  EXPECT_EQ(c.Row(0, 3), "##.");
  EXPECT_EQ(SelectObject(c.dc, old), pen);
  EXPECT_FALSE(DeleteObject(pen));  // now it is gone
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));
  EXPECT_NE(SelectObject(c.dc, GetStockObject(BLACK_PEN)), nullptr);
}

// The meter's text is combined with 0x990066 (destination XNOR source):
// white source pixels keep the destination, black ones invert it.
TEST_F(DrawTest, TextCombinedByDestinationXnorSource) {
  Canvas text(40, 20, RGB(255, 255, 255));
  SetTextColor(text.dc, RGB(0, 0, 0));
  SetBkColor(text.dc, RGB(255, 255, 255));
  ASSERT_TRUE(TextOutW(text.dc, 2, 2, u"42%", 3));
  const COLORREF fill = RGB(0, 0, 255);
  Canvas meter(40, 20, fill);
  ASSERT_TRUE(BitBlt(meter.dc, 0, 0, 40, 20, text.dc, 0, 0, 0x990066));
  int ink = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) {
      bool black = GetPixel(text.dc, x, y) == RGB(0, 0, 0);
      ink += black;
      EXPECT_EQ(GetPixel(meter.dc, x, y), black ? RGB(255, 255, 0) : fill) << x << "," << y;
    }
  EXPECT_GT(ink, 20);  // the glyphs were drawn
  SIZE extent{};
  ASSERT_TRUE(GetTextExtentPoint32W(text.dc, u"42%", 3, &extent));
  EXPECT_GT(extent.cx, 10);
  EXPECT_GT(extent.cy, 8);
}

TEST_F(DrawTest, BlockTransferOperations) {
  struct Case {
    DWORD rop;
    COLORREF source, dest, expected;
  } cases[] = {
      {SRCCOPY, RGB(1, 2, 3), RGB(9, 9, 9), RGB(1, 2, 3)},
      {SRCINVERT, RGB(0xF0, 0x0F, 0xFF), RGB(0xFF, 0xFF, 0x00), RGB(0x0F, 0xF0, 0xFF)},
      {SRCAND, RGB(0xF0, 0x0F, 0xFF), RGB(0x3C, 0x3C, 0x3C), RGB(0x30, 0x0C, 0x3C)},
      {0x990066, RGB(0xF0, 0x0F, 0xFF), RGB(0xFF, 0xFF, 0x00), RGB(0xF0, 0x0F, 0x00)},
      {BLACKNESS, RGB(1, 2, 3), RGB(9, 9, 9), RGB(0, 0, 0)},
      {DSTINVERT, RGB(1, 2, 3), RGB(0x0F, 0xF0, 0x00), RGB(0xF0, 0x0F, 0xFF)},
  };
  for (const Case& c : cases) {
    Canvas s(2, 2, c.source), d(2, 2, c.dest);
    ASSERT_TRUE(BitBlt(d.dc, 0, 0, 2, 2, s.dc, 0, 0, c.rop));
    EXPECT_EQ(GetPixel(d.dc, 1, 1), c.expected) << std::hex << c.rop;
  }
  // An operation that reads the source needs one.
  Canvas d(2, 2, 0);
  EXPECT_FALSE(BitBlt(d.dc, 0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
  EXPECT_TRUE(BitBlt(d.dc, 0, 0, 2, 2, nullptr, 0, 0, WHITENESS));
  EXPECT_EQ(GetPixel(d.dc, 0, 0), RGB(255, 255, 255));
}

TEST_F(DrawTest, StretchCopiesTheNearestPixel) {
  Canvas s(2, 2, 0);
  SetPixel(s.dc, 0, 0, RGB(255, 0, 0));
  SetPixel(s.dc, 1, 1, RGB(0, 255, 0));
  Canvas d(4, 4, RGB(9, 9, 9));
  ASSERT_TRUE(StretchBlt(d.dc, 0, 0, 4, 4, s.dc, 0, 0, 2, 2, SRCCOPY));
  EXPECT_EQ(GetPixel(d.dc, 1, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(d.dc, 2, 2), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(d.dc, 3, 0), RGB(0, 0, 0));
  EXPECT_FALSE(StretchBlt(d.dc, 0, 0, 4, 4, s.dc, 0, 0, 2, 2, SRCINVERT));
}

TEST_F(DrawTest, NearestColourFollowsTheDisplayOfTheRoot) {
  HDC dc = GetDC(nullptr);
  EXPECT_EQ(GetNearestColor(dc, RGB(250, 10, 10)), RGB(250, 10, 10));
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
  ASSERT_TRUE(plat::machine::Set("DisplayColors", "16"));
  EXPECT_EQ(GetNearestColor(dc, RGB(250, 10, 10)), RGB(255, 0, 0));
  EXPECT_EQ(GetNearestColor(dc, RGB(200, 200, 190)), RGB(192, 192, 192));
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 4);
  EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), 16);
  ASSERT_TRUE(plat::machine::Set("DisplayColors", "256"));
  EXPECT_EQ(GetNearestColor(dc, RGB(100, 150, 210)), RGB(102, 153, 204));
  ReleaseDC(nullptr, dc);
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
}

TEST_F(DrawTest, IconsFromResourcesBlendByTheirAlpha) {
  HICON ring = LoadIconW(nullptr, MAKEINTRESOURCEW(334));
  ASSERT_NE(ring, nullptr);
  Canvas c(10, 10, RGB(50, 50, 50));
  ASSERT_TRUE(DrawIcon(c.dc, 1, 1, ring));
  EXPECT_EQ(GetPixel(c.dc, 1, 1), RGB(255, 255, 0));
  EXPECT_EQ(GetPixel(c.dc, 8, 4), RGB(255, 255, 0));
  EXPECT_EQ(GetPixel(c.dc, 4, 4), RGB(50, 50, 50));  // transparent centre
  EXPECT_EQ(GetPixel(c.dc, 0, 0), RGB(50, 50, 50));
  EXPECT_TRUE(DestroyIcon(ring));
  EXPECT_FALSE(DestroyIcon(ring));
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(999)), nullptr);
  HBITMAP logo = LoadBitmapW(nullptr, MAKEINTRESOURCEW(101));
  BITMAP b{};
  ASSERT_EQ(GetObjectW(logo, sizeof b, &b), int(sizeof b));
  EXPECT_EQ(b.bmWidth, 4);
  EXPECT_EQ(b.bmHeight, 4);
  DeleteObject(logo);
}

struct Png {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  bool Read(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    rgba.assign(PNG_IMAGE_SIZE(image), 0);
    width = int(image.width), height = int(image.height);
    return png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
  }
  COLORREF At(int x, int y) const {
    const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return RGB(p[0], p[1], p[2]);
  }
};

std::vector<UINT>* gDrawn = nullptr;
HBRUSH gRed = nullptr;

INT_PTR CALLBACK Painted(HWND, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_INITDIALOG) return TRUE;
  if (m == WM_DRAWITEM && gDrawn) {
    auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(l);
    gDrawn->push_back(d->CtlID);
    FillRect(d->hDC, &d->rcItem, gRed);
    return TRUE;
  }
  if (m == WM_CTLCOLORSTATIC && gRed) {
    SetTextColor(reinterpret_cast<HDC>(w), RGB(0, 0, 0));
    return reinterpret_cast<INT_PTR>(gRed);
  }
  return FALSE;
}

// A window's picture: its children drawn over it, control colours from
// the dialog, owner drawing, and the picture static's bitmap.
TEST_F(DrawTest, SnapshotOfADialogReadsBackAsDrawn) {
  std::vector<UINT> drawn;
  gDrawn = &drawn;
  gRed = CreateSolidBrush(RGB(255, 0, 0));
  HWND d = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(200), nullptr, Painted, 0);
  ASSERT_NE(d, nullptr);
  const std::string path = plat::root::Path() + "/controls.png";
  ASSERT_TRUE(plat::ui::SnapshotPng(d, path));
  Png png;
  ASSERT_TRUE(png.Read(path));
  EXPECT_EQ(png.width, 360);
  EXPECT_EQ(png.height, 260);
  // Bitmap 101 at the picture's corner (150, 8 in dialog units).
  EXPECT_EQ(png.At(225, 13), RGB(255, 0, 0));
  EXPECT_EQ(png.At(227, 13), RGB(0, 255, 0));
  EXPECT_EQ(png.At(225, 15), RGB(0, 0, 255));
  EXPECT_EQ(png.At(228, 16), RGB(255, 255, 255));
  // The owner-drawn button and static were drawn by the dialog.
  EXPECT_EQ(drawn, (std::vector<UINT>{600, 601}));
  EXPECT_EQ(png.At(226, 98), RGB(255, 0, 0));
  EXPECT_EQ(png.At(301, 98), RGB(255, 0, 0));
  // The picture static's background came from the dialog (WM_CTLCOLORSTATIC).
  EXPECT_EQ(png.At(230, 18), RGB(255, 0, 0));
  // The dialog's own background is the face colour.
  EXPECT_EQ(png.At(300, 5), RGB(192, 192, 192));
  // A control alone is cut out of the same picture.
  ASSERT_TRUE(plat::ui::SnapshotPng(GetDlgItem(d, 577), path));
  ASSERT_TRUE(png.Read(path));
  EXPECT_EQ(png.width, 6);
  EXPECT_EQ(png.At(0, 0), RGB(255, 0, 0));
  DestroyWindow(d);
  DeleteObject(gRed);
  gRed = nullptr;
  gDrawn = nullptr;
}

// A minimised window shows its class icon; WM_QUERYDRAGICON answers it.
TEST_F(DrawTest, MinimisedWindowShowsItsIcon) {
  HICON ring = LoadIconW(nullptr, MAKEINTRESOURCEW(334));
  ASSERT_NE(ring, nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"Iconic";
  wc.hIcon = ring;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  ASSERT_TRUE(RegisterClassW(&wc));
  HWND w = CreateWindowExW(0, u"Iconic", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                           nullptr, nullptr);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(w, WM_QUERYDRAGICON, 0, 0)), ring);
  const std::string path = plat::root::Path() + "/window.png";
  ASSERT_TRUE(plat::ui::SnapshotPng(w, path));
  Png png;
  ASSERT_TRUE(png.Read(path));
  EXPECT_EQ(png.width, 200);
  EXPECT_EQ(png.At(0, 0), RGB(255, 255, 255));  // the class brush
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(plat::ui::Picture(w, &width, &height, &rgba));  // what a display backend shows
  EXPECT_EQ(width, 200);
  EXPECT_EQ(height, 100);
  EXPECT_EQ(rgba.size(), 200u * 100u * 4u);
  EXPECT_EQ(std::vector<uint8_t>(rgba.begin(), rgba.begin() + 4), (std::vector<uint8_t>{255, 255, 255, 255}));
  ShowWindow(w, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(w));
  ASSERT_TRUE(plat::ui::SnapshotPng(w, path));
  ASSERT_TRUE(png.Read(path));
  EXPECT_EQ(png.width, 32);
  EXPECT_EQ(png.At(0, 0), RGB(255, 255, 0));
  EXPECT_EQ(png.At(3, 3), RGB(255, 255, 255));  // the ring's transparent centre
  ShowWindow(w, SW_RESTORE);
  EXPECT_FALSE(IsIconic(w));
  DestroyWindow(w);
}

// A control draws with the font it was told of (WM_SETFONT).
TEST_F(DrawTest, WindowDcsDrawWithTheWindowsFont) {
  HWND d = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(102), nullptr, Painted, 0);
  ASSERT_NE(d, nullptr);
  HWND ok = GetDlgItem(d, IDOK);
  TEXTMETRICW small{}, large{};
  HDC dc = GetDC(ok);
  GetTextMetricsW(dc, &small);
  ReleaseDC(ok, dc);
  HFONT big = CreateFontW(-30, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
  SendMessageW(ok, WM_SETFONT, reinterpret_cast<WPARAM>(big), FALSE);
  dc = GetDC(ok);
  GetTextMetricsW(dc, &large);
  ReleaseDC(ok, dc);
  EXPECT_GT(small.tmHeight, 8);
  EXPECT_GT(large.tmHeight, 2 * small.tmHeight);
  EXPECT_EQ(large.tmWeight, FW_BOLD);
  DestroyWindow(d);
  DeleteObject(big);
}

}  // namespace

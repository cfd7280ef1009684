// How windows look: the standard controls' own drawing, backgrounds and
// control colours asked of the parent (WM_CTLCOLOR...), owner drawing
// (WM_DRAWITEM), and pictures of whole windows written as PNG.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include <plat/ui.h>

#include "../user/controls.h"
#include "objects.h"

namespace plat::gdi {
namespace {

using plat::user::LocalWindow;

COLORREF Sys(int index) { return GetSysColor(index); }

// The right and bottom edges of r are not filled, as with FillRect; the one-pixel boxes drawn with
// this helper count on it.
void Fill(HDC dc, RECT r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// LineTo leaves out its end point, so x1 is exclusive and a line from r.left to r.right fits the
// rectangle exactly. The old pen goes back before the new one is deleted, or the DC would go on
// drawing with the deleted pen.
void HLine(HDC dc, int x0, int x1, int y, COLORREF c) {
  HPEN pen = CreatePen(PS_SOLID, 1, c);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x0, y, nullptr);
  LineTo(dc, x1, y);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void VLine(HDC dc, int x, int y0, int y1, COLORREF c) {
  HPEN pen = CreatePen(PS_SOLID, 1, c);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x, y0, nullptr);
  LineTo(dc, x, y1);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// A raised (or sunken) 3-D edge one pixel wide.
void Edge(HDC dc, RECT r, bool sunken) {
  // The dark lines are drawn last and so own the top right and bottom left corners. Sunken is the
  // same drawing with the colours exchanged.
  COLORREF light = Sys(COLOR_BTNHIGHLIGHT), dark = Sys(COLOR_BTNSHADOW);
  if (sunken) std::swap(light, dark);
  HLine(dc, r.left, r.right, r.top, light);
  VLine(dc, r.left, r.top, r.bottom, light);
  HLine(dc, r.left, r.right, r.bottom - 1, dark);
  VLine(dc, r.right - 1, r.top, r.bottom, dark);
}

// A 13-pixel round box: each row's span from the centre (pixels), the
// ring one pixel wide, dark above the middle and light below, as a sunken
// edge; the dot 5 pixels across.
void RadioCircle(HDC dc, int left, int top, bool checked) {
  // Half widths: a row covers 2 * w + 1 pixels, 5 at the top and 13 in the middle. Row 0 spans
  // columns 4 to 8 and row 1 spans 2 to 10, so row 1 also needs ring pixels at 3 and 9 to meet the
  // cap.
  static constexpr int kOuter[13] = {2, 4, 5, 5, 6, 6, 6, 6, 6, 5, 5, 4, 2};
  static constexpr int kDot[5] = {1, 2, 2, 2, 1};
  const int centre = 6;
  for (int y = 0; y < 13; ++y) {
    const int w = kOuter[y];
    const COLORREF ring = y < 7 ? Sys(COLOR_BTNSHADOW) : Sys(COLOR_BTNHIGHLIGHT);
    const bool cap = y == 0 || y == 12;
    Fill(dc, RECT{left + centre - w, top + y, left + centre + w + 1, top + y + 1}, cap ? ring : Sys(COLOR_WINDOW));
    if (!cap) {
      Fill(dc, RECT{left + centre - w, top + y, left + centre - w + 1, top + y + 1}, ring);
      Fill(dc, RECT{left + centre + w, top + y, left + centre + w + 1, top + y + 1}, ring);
    }
    // The rows above and below a cap need their ring widened to close it.
    if (y == 1 || y == 11)
      for (int x : {centre - w + 1, centre + w - 1}) Fill(dc, RECT{left + x, top + y, left + x + 1, top + y + 1}, ring);
  }
  if (!checked) return;
  for (int y = 0; y < 5; ++y)
    Fill(dc, RECT{left + centre - kDot[y], top + 4 + y, left + centre + kDot[y] + 1, top + 5 + y},
         Sys(COLOR_WINDOWTEXT));
}

// An etched frame: a shadow line with a highlight inside and below it.
void Etched(HDC dc, RECT r) {
  // Both frames fit inside r, one pixel apart on the diagonal. The shadow is drawn second so that
  // it stays unbroken where the two cross.
  RECT outer{r.left, r.top, r.right - 1, r.bottom - 1}, inner{r.left + 1, r.top + 1, r.right, r.bottom};
  HBRUSH shadow = CreateSolidBrush(Sys(COLOR_BTNSHADOW)), light = CreateSolidBrush(Sys(COLOR_BTNHIGHLIGHT));
  FrameRect(dc, &inner, light);
  FrameRect(dc, &outer, shadow);
  DeleteObject(shadow);
  DeleteObject(light);
}

// The buffer has one unit more than the length for the terminator. The count GetWindowTextW
// returns then trims it, so the result carries no trailing zero and a failure gives an empty
// string.
std::u16string TitleOf(HWND h) {
  std::u16string t(size_t(GetWindowTextLengthW(h)) + 1, u'\0');
  t.resize(size_t(std::max(GetWindowTextW(h, reinterpret_cast<LPWSTR>(t.data()), int(t.size())), 0)));
  return t;
}

// The parent's answer to a control-colour message: its brush, with the
// text colours set on the DC; the default look when the parent gives none.
HBRUSH ControlColor(HWND control, HDC dc, UINT message) {
  // The DC travels in the message so that the parent can set its text colours, which later drawing
  // on the same DC picks up. The brush belongs to the parent or is a cached system brush, so
  // callers here fill with it and do not delete it.
  HWND parent = GetParent(control);
  HBRUSH b = parent ? reinterpret_cast<HBRUSH>(SendMessageW(parent, message, reinterpret_cast<WPARAM>(dc),
                                                            reinterpret_cast<LPARAM>(control)))
                    : nullptr;
  if (!b) b = reinterpret_cast<HBRUSH>(plat::user::DefaultPaint(control, message, reinterpret_cast<WPARAM>(dc)));
  return b;
}

// Call it after ControlColor: an enabled control keeps the text colour the parent chose, and a
// disabled one replaces it with grey.
void Text(HDC dc, HWND h, RECT r, UINT format, bool enabled) {
  if (!enabled) SetTextColor(dc, Sys(COLOR_GRAYTEXT));
  SetBkMode(dc, TRANSPARENT);
  std::u16string t = TitleOf(h);
  DrawTextW(dc, t.c_str(), int(t.size()), &r, format);
}

// A null handle, or one that no longer names an object of the right kind, draws nothing. An image
// larger than the box, when centred, starts outside it and is cut only by the DC's clip.
void DrawImage(HDC dc, HANDLE image, WPARAM type, RECT r, bool centre) {
  if (!image) return;
  if (type == IMAGE_ICON) {
    auto o = ObjectOf(image, Kind::Icon);
    if (!o) return;
    int x = centre ? (r.left + r.right - o->surface->width) / 2 : r.left;
    int y = centre ? (r.top + r.bottom - o->surface->height) / 2 : r.top;
    DrawIcon(dc, x, y, static_cast<HICON>(image));
    return;
  }
  auto o = ObjectOf(image, Kind::Bitmap);
  if (!o) return;
  HDC mem = CreateCompatibleDC(dc);
  // Selecting the bitmap makes its surface the target of the memory DC, which is what BitBlt then
  // reads from.
  HGDIOBJ old = SelectObject(mem, image);
  int x = centre ? (r.left + r.right - o->surface->width) / 2 : r.left;
  int y = centre ? (r.top + r.bottom - o->surface->height) / 2 : r.top;
  BitBlt(dc, x, y, o->surface->width, o->surface->height, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
}

// The parent does all the drawing, on the control's own DC and in its client coordinates. The
// control supplies only its state: disabled, focused and, for a button held down, selected.
void OwnerDraw(HWND h, HDC dc, UINT type, RECT r, bool enabled) {
  DRAWITEMSTRUCT d{type, UINT(GetDlgCtrlID(h)), 0, ODA_DRAWENTIRE,
                   UINT((enabled ? 0 : ODS_DISABLED) | (GetFocus() == h ? ODS_FOCUS : 0)), h, dc, r, 0};
  if (type == ODT_BUTTON && (plat::user::ButtonCheck(h, nullptr, nullptr) & BST_PUSHED)) d.itemState |= ODS_SELECTED;
  SendMessageW(GetParent(h), WM_DRAWITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
}

// The order of the cases matters. Owner-drawn buttons leave before a colour is asked for, as the
// parent draws them whole; group boxes leave before the background fill, so what lies inside the
// frame is kept; check boxes and radio buttons come next, and what remains is drawn as a push
// button.
void PaintButton(HWND h, HDC dc, RECT r, DWORD style, bool enabled) {
  const DWORD type = style & BS_TYPEMASK;
  if (type == BS_OWNERDRAW) return OwnerDraw(h, dc, ODT_BUTTON, r, enabled);
  HBRUSH back = ControlColor(h, dc, WM_CTLCOLORBTN);
  HANDLE image = nullptr;
  WPARAM imageType = IMAGE_ICON;
  const UINT state = plat::user::ButtonCheck(h, &image, &imageType);
  if (type == BS_GROUPBOX) {
    // The frame starts 6 pixels down, level with the middle of the 13-pixel label row. The label's
    // background is then filled over the top line to open a gap as wide as the text plus 2, and
    // never past 8 pixels from the right edge.
    Etched(dc, RECT{r.left, r.top + 6, r.right, r.bottom});
    RECT label{r.left + 8, r.top, r.right - 8, r.top + 13};
    SIZE extent{};
    std::u16string t = TitleOf(h);
    GetTextExtentPoint32W(dc, t.c_str(), int(t.size()), &extent);
    label.right = std::min<LONG>(label.right, label.left + extent.cx + 2);
    FillRect(dc, &label, back);
    Text(dc, h, label, DT_LEFT | DT_SINGLELINE, enabled);
    return;
  }
  FillRect(dc, &r, back);
  const bool check = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
  const bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
  if (check || radio) {
    const int box = 13, top = (r.top + r.bottom - box) / 2;
    RECT b{r.left, top, r.left + box, top + box};
    if (radio) {
      // Round, so a choice of one reads apart from a check box.
      RadioCircle(dc, b.left, b.top, (state & BST_CHECKED) != 0);
      Text(dc, h, RECT{b.right + 4, r.top, r.right, r.bottom}, DT_LEFT | DT_VCENTER | DT_SINGLELINE, enabled);
      return;
    }
    Fill(dc, b, Sys(COLOR_WINDOW));
    Edge(dc, b, true);
    if (state & (BST_CHECKED | BST_INDETERMINATE)) {
      COLORREF mark = (state & BST_INDETERMINATE) ? Sys(COLOR_BTNSHADOW) : Sys(COLOR_WINDOWTEXT);
      for (int i = 0; i < 7; ++i) {
        // The tick runs over 7 columns, each 2 pixels high: the offsets from the top are 5, 6, 7,
        // 8, 7, 6, 5, down to the lowest point at the fourth column and up again.
        int y = b.top + (i < 3 ? 5 + i : 9 - (i - 2));
        Fill(dc, RECT{b.left + 3 + i, y, b.left + 4 + i, y + 2}, mark);
      }
    }
    Text(dc, h, RECT{b.right + 4, r.top, r.right, r.bottom}, DT_LEFT | DT_VCENTER | DT_SINGLELINE, enabled);
    return;
  }
  Fill(dc, r, Sys(COLOR_BTNFACE));
  Edge(dc, r, (state & BST_PUSHED) != 0);
  if ((style & (BS_ICON | BS_BITMAP)) && image) return DrawImage(dc, image, imageType, r, true);
  if (image) DrawImage(dc, image, imageType, r, true);
  else Text(dc, h, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE, enabled);
  // Drawn last, the black frame replaces the outermost pixels of the 3-D edge.
  if (type == BS_DEFPUSHBUTTON) {
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    FrameRect(dc, &r, black);
  }
}

// Owner-drawn and etched controls return before the parent is asked for colours and before the
// background is filled. For the rest the fill comes first, so a control without its image still
// shows as a plain area.
void PaintStatic(HWND h, HDC dc, RECT r, DWORD style, bool enabled) {
  const DWORD type = style & SS_TYPEMASK;
  if (type == SS_OWNERDRAW) return OwnerDraw(h, dc, ODT_STATIC, r, enabled);
  if (type == SS_ETCHEDFRAME) return Etched(dc, r);
  HBRUSH back = ControlColor(h, dc, WM_CTLCOLORSTATIC);
  FillRect(dc, &r, back);
  WPARAM imageType = IMAGE_BITMAP;
  HANDLE image = plat::user::StaticImage(h, &imageType);
  if (type == SS_BITMAP || type == SS_ICON) return DrawImage(dc, image, imageType, r, (style & 0x200) != 0);
  UINT format = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
  Text(dc, h, r, format | DT_WORDBREAK, enabled);
}

// A small triangle in the middle of a box, pointing up or down.
void Arrow(HDC dc, RECT box, bool up, COLORREF c) {
  // Four rows of 7, 5, 3 and 1 pixels. Upwards they go from y + 1 to y - 2, downwards from y - 2
  // to y + 1, so both take up the same rows.
  const int x = (box.left + box.right) / 2, y = (box.top + box.bottom) / 2;
  for (int i = 0; i < 4; ++i) HLine(dc, x - 3 + i, x + 4 - i, up ? y + 1 - i : y - 2 + i, c);
}

// A vertical scroll bar: an arrow button at each end and, between them,
// the track with a thumb whose length is the visible share of the lines.
constexpr int kScrollBarWidth = 16, kMinThumb = 8;

struct BarParts {
  RECT up{}, down{}, track{}, thumb{};
  bool active = false;  // there is more than a page to scroll through
};

// Painting and hit testing both get their rectangles here, so a press lands on what is drawn. When
// the bar is inactive the thumb stays an empty rectangle.
BarParts PartsOf(RECT bar, const plat::user::ScrollView& v) {
  BarParts p;
  // In a bar too short for two full arrows they share the height: at 20 pixels each gets 10, the
  // track has none, and the bar is inactive.
  const int arrow = std::min<int>(kScrollBarWidth, (bar.bottom - bar.top) / 2);
  p.up = RECT{bar.left, bar.top, bar.right, bar.top + arrow};
  p.down = RECT{bar.left, bar.bottom - arrow, bar.right, bar.bottom};
  p.track = RECT{bar.left, p.up.bottom, bar.right, p.down.top};
  const int track = p.track.bottom - p.track.top;
  // The smallest thumb must fit the track, or the clamp below would get a lower bound above its
  // upper one. The test also keeps the divisions by count and Last() from being reached when
  // everything fits on a page.
  p.active = v.count > v.page && track >= kMinThumb;
  if (!p.active) return p;
  // In 64 bits: a long list times the pixels of a track overflows an int.
  const int thumb = int(std::clamp<int64_t>(int64_t(track) * v.page / v.count, kMinThumb, track));
  // The thumb travels over the part of the track it does not cover, so at the last first line its
  // bottom meets the track's end. With a 68-pixel track, 50 lines and 10 to a page it is 68 * 10 /
  // 50 = 13 long and travels 55.
  const int top = p.track.top + int(int64_t(track - thumb) * v.first / v.Last());
  p.thumb = RECT{bar.left, top, bar.right, top + thumb};
  return p;
}

// True only when the control shows a bar with some area. parts is filled only then, so callers
// must test the result before using it.
bool BarOf(HWND h, RECT* bar, BarParts* parts, plat::user::ScrollView* view) {
  if (!plat::user::ScrollViewOf(h, view) || !view->bar) return false;
  *bar = ScrollBarRect(h);
  if (bar->right <= bar->left || bar->bottom <= bar->top) return false;
  *parts = PartsOf(*bar, *view);
  return true;
}

void PaintScrollBar(HWND h, HDC dc, bool enabled) {
  RECT bar;
  BarParts p;
  plat::user::ScrollView v;
  if (!BarOf(h, &bar, &p, &v)) return;
  Fill(dc, p.track, Sys(COLOR_3DLIGHT));
  // An inactive bar looks disabled even on an enabled control: grey arrows and no thumb.
  const COLORREF ink = p.active && enabled ? Sys(COLOR_BTNTEXT) : Sys(COLOR_GRAYTEXT);
  for (const bool up : {true, false}) {
    const RECT button = up ? p.up : p.down;
    Fill(dc, button, Sys(COLOR_BTNFACE));
    Edge(dc, button, false);
    Arrow(dc, button, up, ink);
  }
  if (!p.active) return;
  Fill(dc, p.thumb, Sys(COLOR_BTNFACE));
  Edge(dc, p.thumb, false);
}

// Serves list boxes and combo boxes. A combo box shows only its selected item beside a drop-down
// button, or no text when nothing is selected; a list goes on to draw its rows and the scroll bar.
void PaintList(HWND h, HDC dc, RECT r, bool combo, bool enabled) {
  HBRUSH back = ControlColor(h, dc, combo ? WM_CTLCOLOREDIT : WM_CTLCOLORLISTBOX);
  FillRect(dc, &r, back);
  Edge(dc, r, true);
  const plat::user::ListItems* items = plat::user::ItemsOf(h);
  if (!items) return;
  SetBkMode(dc, TRANSPARENT);
  if (!enabled) SetTextColor(dc, Sys(COLOR_GRAYTEXT));
  if (combo) {
    const int arrow = 16;
    RECT button{r.right - arrow - 2, r.top + 2, r.right - 2, r.bottom - 2};
    Fill(dc, button, Sys(COLOR_BTNFACE));
    Edge(dc, button, false);
    Arrow(dc, button, false, Sys(COLOR_BTNTEXT));
    if (items->selected >= 0) {
      const std::u16string& t = items->items[size_t(items->selected)].text;
      RECT text{r.left + 3, r.top, button.left - 2, r.bottom};
      DrawTextW(dc, t.c_str(), int(t.size()), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    return;
  }
  // From the top index on; a line cut by the bottom shows as far as it fits.
  plat::user::ScrollView v;
  plat::user::ScrollViewOf(h, &v);
  const RECT rows = ListRowsRect(h);
  const int line = ListLineHeight(h);
  // Rows are placed from the first visible item. With rows starting at 2, lines of 13 and first at
  // 5, item 7 is drawn at 2 + 2 * 13 = 28, the same sum ListItemAt undoes. The last row's
  // rectangle is shortened to the bottom, so its highlight does not run over the border.
  for (size_t i = size_t(v.first); i < items->items.size(); ++i) {
    const int at = int(i) - v.first;
    RECT row{rows.left, rows.top + at * line, rows.right, std::min<LONG>(rows.top + (at + 1) * line, rows.bottom)};
    if (row.top >= rows.bottom) break;
    if (int(i) == items->selected) {
      Fill(dc, row, Sys(COLOR_HIGHLIGHT));
      SetTextColor(dc, Sys(COLOR_HIGHLIGHTTEXT));
    } else {
      // Set again for each row, because a selected row leaves the highlight's text colour in the
      // DC.
      SetTextColor(dc, enabled ? Sys(COLOR_WINDOWTEXT) : Sys(COLOR_GRAYTEXT));
    }
    const std::u16string& t = items->items[i].text;
    DrawTextW(dc, t.c_str(), int(t.size()), &row, DT_LEFT | DT_SINGLELINE);
  }
  PaintScrollBar(h, dc, enabled);
}

// A tree shows every item as a line, indented by its depth.
void PaintTreeView(HWND h, HDC dc, RECT r, bool enabled) {
  FillRect(dc, &r, ControlColor(h, dc, WM_CTLCOLOREDIT));
  Edge(dc, r, true);
  SetBkMode(dc, TRANSPARENT);
  int selected = -1;
  const std::vector<plat::user::TreeLine> lines = plat::user::TreeLinesOf(h, &selected);
  const int line = ListLineHeight(h), indent = 16;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Each level moves the row 16 pixels in, so depth 2 starts at r.left + 34. The highlight
    // starts at the indented edge too, not at the border.
    RECT row{r.left + 2 + lines[i].depth * indent, r.top + 2 + int(i) * line, r.right - 2,
             r.top + 2 + int(i + 1) * line};
    if (row.top >= r.bottom) break;
    if (int(i) == selected) {
      Fill(dc, row, Sys(COLOR_HIGHLIGHT));
      SetTextColor(dc, Sys(COLOR_HIGHLIGHTTEXT));
    } else {
      SetTextColor(dc, enabled ? Sys(COLOR_WINDOWTEXT) : Sys(COLOR_GRAYTEXT));
    }
    const std::u16string& t = lines[i].text;
    DrawTextW(dc, t.c_str(), int(t.size()), &row, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  }
}

// A slider's thumb has its left edge where the position falls on the
// track, which starts kSliderInset in and is the width less the margin.
constexpr int kSliderInset = 4, kThumbWidth = 11, kSliderTrackMargin = 20;

// Draws an up-down as two raised halves, or a slider as a sunken groove with a thumb. The slider's
// position formula must stay in step with SliderPositionAt, which turns it round.
void PaintRange(HWND h, HDC dc, RECT r, bool upDown) {
  Fill(dc, r, Sys(COLOR_BTNFACE));
  if (upDown) {
    const int middle = (r.top + r.bottom) / 2;  // the upper half steps up (UpDownStepAt)
    RECT up{r.left, r.top, r.right, middle}, down{r.left, middle, r.right, r.bottom};
    Edge(dc, up, false);
    Edge(dc, down, false);
    return;
  }
  int low = 0, high = 0, pos = 0;
  plat::user::RangeOf(h, &low, &high, &pos);
  const int mid = (r.top + r.bottom) / 2;
  Edge(dc, RECT{r.left + 4, mid - 2, r.right - 4, mid + 2}, true);
  // Both are at least 1: a range with equal ends would otherwise divide by zero, and a slider
  // narrower than its margin would have a negative track.
  const int span = std::max(high - low, 1), track = std::max<int>(r.right - r.left - kSliderTrackMargin, 1);
  // For a slider 120 wide with a range of 0 to 10 the track is 100, so position 5 puts the thumb
  // at 4 + 5 * 100 / 10 = 54.
  const int x = r.left + kSliderInset + (pos - low) * track / span;
  RECT thumb{x, r.top + 2, x + kThumbWidth, r.bottom - 2};
  Fill(dc, thumb, Sys(COLOR_BTNFACE));
  Edge(dc, thumb, false);
}

// The choice goes by the class's window procedure, not by its name. A window whose class has
// another procedure draws nothing here.
void PaintControl(HWND h, HDC dc) {
  auto w = LocalWindow(HandleToUlong(h));
  if (!w) return;
  RECT r;
  GetClientRect(h, &r);
  const bool enabled = IsWindowEnabled(h) != 0;
  const WNDPROC proc = w->cls->proc;
  if (proc == plat::user::ButtonProc) PaintButton(h, dc, r, w->style, enabled);
  else if (proc == plat::user::StaticProc) PaintStatic(h, dc, r, w->style, enabled);
  else if (proc == plat::user::ComboBoxProc) PaintList(h, dc, r, true, enabled);
  else if (proc == plat::user::ListBoxProc) PaintList(h, dc, r, false, enabled);
  else if (proc == plat::user::TreeViewProc) PaintTreeView(h, dc, r, enabled);
  else if (proc == plat::user::UpDownProc) PaintRange(h, dc, r, true);
  else if (proc == plat::user::TrackBarProc) PaintRange(h, dc, r, false);
  else if (proc == plat::user::EditProc) {
    HBRUSH back = ControlColor(h, dc, WM_CTLCOLOREDIT);
    FillRect(dc, &r, back);
    Edge(dc, r, true);
    if (!(GetWindowLongW(h, GWL_STYLE) & ES_MULTILINE))
      return Text(dc, h, RECT{r.left + 3, r.top, r.right - 3, r.bottom}, DT_LEFT | DT_VCENTER | DT_SINGLELINE, enabled);
    // A multi-line edit shows its lines, broken between words as it laid
    // them out, from its first visible line; a line cut by the bottom shows
    // as far as it fits.
    plat::user::ScrollView v;
    plat::user::ScrollViewOf(h, &v);
    const std::vector<std::u16string> lines = plat::user::EditLines(h);
    std::u16string shown;
    for (int i = v.first; i < int(lines.size()) && i <= v.first + v.page; ++i) {
      if (i > v.first) shown += u'\n';
      shown += lines[size_t(i)];
    }
    RECT text = EditTextRect(h);
    if (!enabled) SetTextColor(dc, Sys(COLOR_GRAYTEXT));
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, shown.c_str(), int(shown.size()), &text, DT_LEFT | DT_NOPREFIX);
    PaintScrollBar(h, dc, enabled);
  }
}

bool IsDialog(const std::shared_ptr<plat::user::WindowRec>& w) { return w->cls->proc == plat::user::DialogClassProc; }

}  // namespace

// The window's DC comes with the window's font selected, so the height follows that font. The
// result is at least 1, also when no DC can be had, because ListItemAt divides by it.
int ListLineHeight(HWND list) {
  HDC dc = GetDC(list);
  TEXTMETRICW m{};
  if (dc) GetTextMetricsW(dc, &m), ReleaseDC(list, dc);
  return std::max<int>(m.tmHeight, 1);
}

int ListItemAt(HWND list, POINT client) {
  const plat::user::ListItems* items = plat::user::ItemsOf(list);
  plat::user::ScrollView v;
  if (!items || !plat::user::ScrollViewOf(list, &v)) return -1;
  const RECT rows = ListRowsRect(list);
  if (client.x < rows.left || client.x >= rows.right || client.y < rows.top || client.y >= rows.bottom) return -1;
  // With rows starting at 2, lines of 13 and first at 5, a point at y 30 gives 5 + 28 / 13 = 7.
  // Space below the last item passes the rectangle test, so the item is compared with the count
  // afterwards.
  const int item = v.first + (client.y - rows.top) / ListLineHeight(list);
  return item < int(items->items.size()) ? item : -1;
}

// A client area of 100 by 80 gives (83, 1)-(99, 79). In a very narrow control the left edge stops
// at the border, and the rectangle may then have no width, which BarOf rejects.
RECT ScrollBarRect(HWND control) {
  RECT r{};
  plat::user::ScrollView v;
  if (!GetClientRect(control, &r) || !plat::user::ScrollViewOf(control, &v) || !v.bar) return RECT{};
  // Inside the one-pixel sunken border.
  return RECT{std::max<LONG>(r.right - 1 - kScrollBarWidth, r.left + 1), r.top + 1, r.right - 1, r.bottom - 1};
}

// In a client area 100 wide the text ends at 97, or at 81 with a scroll bar: 2 pixels short of the
// bar, which starts at 83.
RECT EditTextRect(HWND edit) {
  RECT r{};
  GetClientRect(edit, &r);
  RECT text{r.left + 3, r.top + 2, r.right - 3, r.bottom - 2};
  // The bar shows whenever the style asks for it, so the layout never
  // depends on whether the text overflows.
  if (GetWindowLongW(edit, GWL_STYLE) & WS_VSCROLL)
    text.right = std::max<LONG>(r.right - 1 - kScrollBarWidth - 2, text.left);
  return text;
}

RECT ListRowsRect(HWND list) {
  RECT r{};
  GetClientRect(list, &r);
  RECT rows{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
  const RECT bar = ScrollBarRect(list);
  // Rows end where the bar begins, so neither highlights nor clicks on items reach under it. The
  // maximum keeps the width from going negative in a narrow list.
  if (bar.right > bar.left) rows.right = std::max(bar.left, rows.left);
  return rows;
}

int ScrollCodeAt(HWND control, POINT client, int* grab) {
  RECT bar;
  BarParts p;
  plat::user::ScrollView v;
  if (!BarOf(control, &bar, &p, &v) || !p.active || client.x < bar.left || client.x >= bar.right ||
      client.y < bar.top || client.y >= bar.bottom)
    return -1;
  // The tests build on each other: once both arrows are ruled out, a point above the thumb or
  // below it must be on the track. grab is written only for the thumb, and may be null.
  if (client.y < p.up.bottom) return SB_LINEUP;
  if (client.y >= p.down.top) return SB_LINEDOWN;
  if (client.y < p.thumb.top) return SB_PAGEUP;
  if (client.y >= p.thumb.bottom) return SB_PAGEDOWN;
  if (grab) *grab = client.y - p.thumb.top;
  return SB_THUMBTRACK;
}

int ScrollFirstAt(HWND control, POINT client, int grab) {
  RECT bar;
  BarParts p;
  plat::user::ScrollView v;
  // Without a bar to drag, the view stays where it is.
  if (!BarOf(control, &bar, &p, &v) || !p.active) return v.first;
  const int span = (p.track.bottom - p.track.top) - (p.thumb.bottom - p.thumb.top);
  if (span <= 0) return v.first;
  // The nearest line to where the thumb's top would be.
  const int64_t along = int64_t(client.y) - grab - p.track.top;
  // The reverse of the thumb's placing in PartsOf. Adding half the span, with the sign of the
  // distance, rounds to the nearest line instead of towards zero: with a span of 55 and a last
  // line of 40, 20 pixels along is (800 + 27) / 55 = 15. The clamp takes care of a pointer dragged
  // past either end.
  const int64_t first = (along * v.Last() + (along >= 0 ? span / 2 : -span / 2)) / span;
  return int(std::clamp<int64_t>(first, 0, v.Last()));
}

int SliderPositionAt(HWND slider, POINT client) {
  int low = 0, high = 0, pos = 0;
  RECT r;
  if (!plat::user::RangeOf(slider, &low, &high, &pos) || !GetClientRect(slider, &r)) return 0;
  const int span = std::max(high - low, 1), track = std::max<int>(r.right - r.left - kSliderTrackMargin, 1);
  // The thumb's middle follows the pointer; the nearest position wins.
  const int along = client.x - r.left - kSliderInset - kThumbWidth / 2;
  // Half a track is added to round to the nearest position. On a slider 120 wide with a range of 0
  // to 10, x 62 is 53 along and gives (530 + 50) / 100 = 5, while x 66 gives 6. Beyond the ends
  // the result is clamped, with the limits put in order first because clamp needs them so.
  const int at = low + (along * span + (along >= 0 ? track / 2 : -track / 2)) / track;
  return std::clamp(at, std::min(low, high), std::max(low, high));
}

// Splits at the same middle as PaintRange draws. With an odd height the middle row belongs to the
// lower half: of 21 rows, 0 to 9 step up and 10 to 20 step down.
int UpDownStepAt(HWND upDown, POINT client) {
  RECT r;
  if (!GetClientRect(upDown, &r)) return 0;
  return client.y < (r.top + r.bottom) / 2 ? 1 : -1;
}

// Each window erases and paints itself before its children do, so they come out on top of it on
// the shared picture. A hidden window ends the walk, and its descendants are left out with it.
void PaintTree(HWND window) {
  auto w = LocalWindow(HandleToUlong(window));
  if (!w || !(w->style & WS_VISIBLE)) return;
  if (HDC dc = GetDC(window)) {
    // A result of 0 says that the background was not erased. For a dialog it is then filled here,
    // since the framebuffer may still hold earlier drawing.
    if (SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0 && IsDialog(w)) {
      RECT r;
      GetClientRect(window, &r);
      FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    }
    ReleaseDC(window, dc);
  }
  SendMessageW(window, WM_PAINT, 0, 0);
  if (IsIconic(window)) return;  // a minimised window shows only its own picture
  for (const auto& c : plat::user::LocalChildren(w->hwnd)) PaintTree(plat::user::HwndOf(c->hwnd));
}

}  // namespace plat::gdi

namespace plat::user {

using namespace plat::gdi;

// What a window does with paint messages it leaves unhandled. wParam is the DC to draw on for all
// of them but WM_PAINT, which opens its own. The result depends on the message: whether the
// background was erased, a brush for the colour messages, otherwise 0.
LRESULT DefaultPaint(HWND window, UINT message, WPARAM wParam) {
  auto w = LocalWindow(HandleToUlong(window));
  if (!w) return 0;
  HDC dc = reinterpret_cast<HDC>(wParam);
  switch (message) {
    case WM_ERASEBKGND: {
      HBRUSH brush = w->cls->brush;
      // A dialog asks its own procedure for the background, so it can choose another brush than
      // its class has.
      if (w->cls->proc == DialogClassProc)
        brush = reinterpret_cast<HBRUSH>(SendMessageW(window, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(window)));
      if (!brush) return 0;
      RECT r;
      GetClientRect(window, &r);
      FillRect(dc, &r, brush);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC paint = BeginPaint(window, &ps);
      if (!paint) return 0;
      // A minimised window without its own painting shows its class icon.
      if ((w->style & WS_MINIMIZE) && w->cls->icon) DrawIcon(paint, 0, 0, w->cls->icon);
      else PaintControl(window, paint);
      EndPaint(window, &ps);
      return 0;
    }
    // Draws the same picture as WM_PAINT but on the caller's DC, so it neither opens nor closes
    // one.
    case WM_PRINTCLIENT: PaintControl(window, dc); return 0;
    // These controls blend into the dialog's face, while edits and lists below get the window
    // colour. The brushes are the cached ones of GetSysColorBrush, so nobody has to delete them.
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR:
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(COLOR_WINDOW));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
  }
  return 0;
}

}  // namespace plat::user

namespace plat::ui {

// Repaints the whole top-level window, then copies out the part the requested window covers. The
// output is written only when the window is found and all three pointers are given.
bool Picture(HWND window, int* width, int* height, std::vector<uint8_t>* rgba) {
  auto w = plat::user::LocalWindow(HandleToUlong(window));
  if (!w || !width || !height || !rgba) return false;
  HWND top = window;
  while (GetWindowLongW(top, GWL_STYLE) & WS_CHILD) top = GetParent(top);
  auto topRec = plat::user::LocalWindow(HandleToUlong(top));
  if (!topRec) return false;
  // A minimised window shows as an icon-sized picture.
  const RECT saved = topRec->rect;
  const bool iconic = IsIconic(top);
  // The window's own record is changed for the time of the painting, so that the picture is made
  // at 32 by 32. It is put back once the frame is in hand; a return added in between would leave
  // the window at that size.
  if (iconic) topRec->rect.right = topRec->rect.left + 32, topRec->rect.bottom = topRec->rect.top + 32;
  gdi::PaintTree(top);
  auto frame = gdi::FramebufferOf(top);
  if (iconic) topRec->rect = saved;
  // The window asked for, cut out of its top-level window's picture.
  RECT r{0, 0, frame->width, frame->height};
  // The difference of two screen rectangles gives the place on the picture: a top-level window at
  // (100, 50) and a child at (130, 90) start the cut at (30, 40). Clamping to the frame drops what
  // lies outside it.
  if (window != top) {
    RECT wr, tr;
    GetWindowRect(window, &wr);
    GetWindowRect(top, &tr);
    r = RECT{wr.left - tr.left, wr.top - tr.top, wr.right - tr.left, wr.bottom - tr.top};
    r.left = std::max<LONG>(r.left, 0), r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, frame->width), r.bottom = std::min<LONG>(r.bottom, frame->height);
  }
  *width = std::max<int>(r.right - r.left, 1);
  *height = std::max<int>(r.bottom - r.top, 1);
  // The result has at least one pixel, even for a window with no visible area. Pixels the loops do
  // not reach stay opaque white.
  rgba->assign(size_t(*width) * size_t(*height) * 4, 0xFF);
  for (int y = 0; y < *height && r.top + y < frame->height; ++y)
    for (int x = 0; x < *width && r.left + x < frame->width; ++x) {
      const uint32_t p = frame->at(r.left + x, r.top + y);
      uint8_t* out = &(*rgba)[(size_t(y) * size_t(*width) + size_t(x)) * 4];
      // Red is in the low byte, so shifting gives the bytes in RGBA order whatever the host's byte
      // order. Alpha is written as 255 and not taken from the surface.
      out[0] = uint8_t(p), out[1] = uint8_t(p >> 8), out[2] = uint8_t(p >> 16), out[3] = 0xFF;
    }
  return true;
}

bool SnapshotPng(HWND window, const std::string& hostPath) {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  if (!Picture(window, &width, &height, &rgba)) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGBA;
  // A row stride of 0 tells libpng that the rows follow each other without padding, as Picture
  // lays them out. No colour map is passed because RGBA is a direct format.
  return png_image_write_to_file(&image, hostPath.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

}  // namespace plat::ui

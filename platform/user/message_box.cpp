// A message box built as a dialog template in memory: its text above a row
// of its buttons, the default one with the focus.
#include "message_box.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <nt/dialog.h>
#include <nt/msgbox.h>
#include <plat/prompts.h>
#include <plat/root.h>

#include "backend.h"

namespace plat::user {
namespace {

// Dialog units of the layout; the text's height is estimated from an
// average character width, since the box is laid out before any font.
constexpr int kMargin = 8, kGap = 6, kTextWidth = 220, kLineHeight = 10, kCharsPerLine = 52;
// A full row of four buttons takes 4 * 50 + 3 * 6 = 218 units, so it still fits within kTextWidth.
constexpr int kButtonWidth = 50, kButtonHeight = 14;

// Appends fields strictly in the order they are called, so the calls themselves must follow the
// dialog template format: header, then one Item per control.
class TemplateWriter {
 public:
  void U16(uint16_t v) { bytes_.push_back(uint8_t(v)), bytes_.push_back(uint8_t(v >> 8)); }
  void U32(uint32_t v) { U16(uint16_t(v)), U16(uint16_t(v >> 16)); }
  void String(std::u16string_view s) {
    for (char16_t c : s) U16(uint16_t(c));
    U16(0);
  }
  // Counts from the start of the buffer: at 30 bytes it adds two zeros, at 32 none.
  void Align4() {
    while (bytes_.size() % 4) bytes_.push_back(0);
  }
  void Item(uint32_t style, int x, int y, int cx, int cy, uint16_t id, std::u16string_view cls,
            std::u16string_view text) {
    // Each item record must begin on a 4-byte boundary; without the padding the dialog manager
    // would read the fields after an odd-length string from the wrong place.
    Align4();
    U32(style | WS_CHILD | WS_VISIBLE), U32(0);
    U16(uint16_t(x)), U16(uint16_t(y)), U16(uint16_t(cx)), U16(uint16_t(cy)), U16(id);
    String(cls), String(text);
    U16(0);  // no creation data
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

std::u16string_view Label(int button) {
  switch (button) {
    case IDOK: return u"OK";
    case IDCANCEL: return u"Cancel";
    case IDABORT: return u"Abort";
    case IDRETRY: return u"Retry";
    case IDIGNORE: return u"Ignore";
    case IDYES: return u"Yes";
    case IDNO: return u"No";
    case IDTRYAGAIN: return u"Try Again";
    case IDCONTINUE: return u"Continue";
    case IDHELP: return u"Help";
  }
  return u"";
}

// Estimates wrapped lines by rounding each line up: 52 characters give (52 + 51) / 52 = 1 line, 53
// give 2. An empty text counts as one line, and a trailing newline adds another.
int TextLines(std::u16string_view text) {
  int lines = 0;
  for (size_t at = 0;;) {
    // find answers npos when no newline is left; min turns that into the end of the text, which
    // also ends the loop.
    const size_t end = std::min(text.find(u'\n', at), text.size());
    lines += std::max<int>(1, int((end - at + kCharsPerLine - 1) / kCharsPerLine));
    if (end >= text.size()) return lines;
    at = end + 1;
  }
}

INT_PTR CALLBACK BoxProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // lParam is the default button's id, handed through DialogBoxIndirectParamW.
      SetFocus(GetDlgItem(h, int(lParam)));
      return FALSE;  // the focus is set
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // Help is swallowed here, so pressing it leaves the box open.
      if (HIWORD(wParam) != BN_CLICKED || id == IDHELP) return TRUE;
      // Escape answers Cancel, or OK on a box whose only button is OK.
      if (GetDlgItem(h, id)) EndDialog(h, id);
      else if (id == IDCANCEL && GetDlgItem(h, IDOK) && !GetDlgItem(h, IDNO) && !GetDlgItem(h, IDRETRY))
        EndDialog(h, IDOK);
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

bool ShowsMessageBoxes() {
  if (!Backend()) return false;
  std::string choice = machine::Get("MessageBoxes");
  for (char& c : choice) c = char(std::tolower(static_cast<unsigned char>(c)));
  return choice == "shown";
}

int ShowMessageBox(HWND owner, std::u16string_view caption, std::u16string_view text, UINT type) {
  int buttons[4];
  const int count = prompts::Buttons(type, buttons);
  // No buttons for this type means no box, reported like a failed one.
  if (!count) return 0;
  const int chosen = prompts::DefaultAnswer(type);
  const int textHeight = TextLines(text) * kLineHeight;
  const int row = count * kButtonWidth + (count - 1) * kGap;
  const int width = std::max(kTextWidth, row) + 2 * kMargin;
  const int buttonTop = kMargin + textHeight + 2 * kGap;

  TemplateWriter t;
  t.U32(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER), t.U32(0);
  // The static text plus the buttons; this count must match the number of Item calls below.
  t.U16(uint16_t(1 + count));
  t.U16(40), t.U16(40), t.U16(uint16_t(width)), t.U16(uint16_t(buttonTop + kButtonHeight + kMargin));
  t.U16(0), t.U16(0);  // no menu, the dialog class
  t.String(caption);
  // DS_SETFONT in the style obliges the header to end with a point size and a face name.
  t.U16(8), t.String(u"DejaVu Sans");
  t.Item(SS_LEFT, kMargin, kMargin, width - 2 * kMargin, textHeight, 0xFFFF, u"Static", text);
  // Centres the row: two buttons make row 106 in a width of 236, so they start at 65 and 121.
  for (int i = 0, x = (width - row) / 2; i < count; ++i, x += kButtonWidth + kGap)
    t.Item(WS_TABSTOP | (buttons[i] == chosen ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), x, buttonTop, kButtonWidth,
           kButtonHeight, uint16_t(buttons[i]), u"Button", Label(buttons[i]));
  // DialogBoxIndirectParamW gives 0 or -1 on failure; both become 0, on which ModalLoop falls back
  // to its responder.
  const INT_PTR answer = DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(t.bytes().data()), owner,
                                                 BoxProc, chosen);
  return answer > 0 ? int(answer) : 0;
}

}  // namespace plat::user

/*
 * Checks the message library through its exports, with a hook standing in for the person who
 * answers message boxes. The hook captures or counts what would be shown, while the log file shows
 * what was recorded. Monitor handles, and the code each one showed last, are state shared by the
 * whole process, so tests make their own monitors. The texts and bitmaps come from the real
 * resource libraries, which must be present for these tests to pass.
 */
#include "msgmon.h"

#include <gtest/gtest.h>
#include <nt/gdi.h>
#include <nt/kernel.h>
#include <nt/msgbox.h>
#include <plat/prompts.h>
#include <plat/root.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads the whole log. Calls only ever append to it, so tests search for lines of their own
// instead of comparing the full text.
std::string Log() {
  std::ifstream in(plat::root::Folder("log") + "/msgmon.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Msgmon, MonitorsAndStrings) {
  const DWORD statmon = MonUseMonitor(u"statmon");
  const DWORD port = MonUseMonitor(u"LPT1:");
  ASSERT_NE(statmon, 0u);
  ASSERT_NE(port, 0u);
  EXPECT_NE(statmon, port);

  WCHAR text[64];
  struct Case {
    UINT id;
    const char16_t* expected;
  } cases[] = {{0x600, u"Letter 8.5 x 11 in"}, {0x603, u"A4 210 x 297 mm"}, {570, u"Sheet feeder"},
               {1824 + 1, u"Printing page %d"}, {528 + 0, u"Brevant 500"}};
  for (const Case& c : cases) {
    EXPECT_GT(MonLoadString(port, c.id, text, 64), 0) << c.id;
    EXPECT_EQ(std::u16string(text), c.expected);
  }
  EXPECT_EQ(MonLoadString(port, 9999, text, 64), 0);
  // The buffer is emptied before the lookup, so a missing id leaves an empty string and not the
  // previous text.
  EXPECT_EQ(text[0], 0);
  // Cut to the buffer.
  EXPECT_GT(MonLoadString(port, 0x600, text, 7), 0);
  // A size of 7 leaves six characters and the terminating zero.
  EXPECT_EQ(std::u16string(text), u"Letter");

  MonFreeMonitor(port);
  EXPECT_EQ(MonLoadString(port, 0x600, text, 64), 0);  // a freed handle has no texts
  // The search takes the lowest free slot. The port's slot was the lowest when it was handed out,
  // so once freed it is the lowest again.
  EXPECT_EQ(MonUseMonitor(u"again"), port);            // and is handed out again
  EXPECT_EQ(MonUseMonitor(nullptr), 0u);
}

TEST(Msgmon, ErrorsAreShownThroughTheResponderAndLogged) {
  std::u16string caption, shown;
  plat::prompts::ScopedMessageBoxHook hook([&](std::u16string_view c, std::u16string_view t, UINT) {
    caption = c;
    shown = t;
    return IDOK;
  });
  const DWORD m = MonUseMonitor(u"PQXERROR-LPT1");
  // The extra value 0xFFFF is logged as a signed 16-bit number, hence extra=-1 below.
  EXPECT_EQ(MonDoError(m, 0x11010040, 1060, 0xFFFF, 0, u"nextband.cpp", -1), 1);
  EXPECT_EQ(caption, u"PQXERROR-LPT1");
  EXPECT_EQ(shown, u"An internal error stopped the print job.\n\nnextband.cpp (1060)");
  MonFreeMonitor(m);
  const std::string log = Log();
  EXPECT_NE(log.find("MonDoError monitor=\"PQXERROR-LPT1\" id=0x11010040 line=1060 extra=-1 file=\"nextband.cpp\" "
                     "severity=-1"),
            std::string::npos)
      << log;

  // An id without a text still shows, by number; a low word that matches
  // another id's does not borrow its text.
  EXPECT_EQ(MonDoError(0, 0x22010040, 1, 0, 0, nullptr, 1), 1);
  // The low word 0x0040 finds the resource of 0x11010040, but the full id stored in it differs, so
  // the number is shown instead. Without a source file no second paragraph follows.
  EXPECT_EQ(shown, u"Message 0x22010040");
}

TEST(Msgmon, AMonitorRepeatingItsCodeShowsItOnce) {
  int boxes = 0;
  plat::prompts::ScopedMessageBoxHook hook([&](std::u16string_view, std::u16string_view, UINT) {
    ++boxes;
    return IDOK;
  });
  const DWORD m = MonUseMonitor(u"Office - LPT1:");
  // code reported in turn, and whether that report gets a box
  const struct {
    // Each outcome depends on the rows before it. 0x30000000 has no bit within the mask
    // 0x8FFFFFFF, so it gets no box but resets the remembered code, and 0x96040001 is then shown
    // again. 0x80000000 counts as telling through bit 31 alone, and the 0 after it resets the
    // memory in the same way.
    DWORD code;
    bool box;
  } reports[] = {{0, false},          {0x96040001, true}, {0x96040001, false}, {0x96040001, false},
                 {0x30000000, false}, {0x96040001, true}, {0x96040003, true},  {0x80000000, true},
                 {0x80000000, false}, {0, false},          {0x80000000, true}};
  for (const auto& r : reports) {
    const int before = boxes;
    // The result is 1 with or without a box, so only the counter tells the two apart.
    EXPECT_EQ(MonDoError(m, r.code, 1646, 14, 0, u"stsdproc", 0), 1);
    EXPECT_EQ(boxes - before, r.box ? 1 : 0) << std::hex << r.code;
  }
  // A monitor made anew starts with nothing shown; every report is logged.
  MonFreeMonitor(m);
  const DWORD again = MonUseMonitor(u"Office - LPT1:");
  const int before = boxes;
  // This is the code the freed monitor showed last; it gets a box again because the remembered
  // code is cleared with the handle.
  MonDoError(again, 0x80000000, 1646, 14, 0, u"stsdproc", 0);
  EXPECT_EQ(boxes - before, 1);
  MonFreeMonitor(again);
  const std::string log = Log();
  size_t lines = 0;
  for (size_t at = log.find("line=1646"); at != std::string::npos; at = log.find("line=1646", at + 1)) ++lines;
  // The call is recorded before the decision about the box, so all 11 reports and the one after
  // them leave a line. Line number 1646 must stay unique to this test for the count to hold.
  EXPECT_EQ(lines, std::size(reports) + 1);
}

TEST(Msgmon, MessagesAnswerWithTheButtonPressed) {
  plat::prompts::ScopedMessageBoxHook hook([](std::u16string_view, std::u16string_view text, UINT) {
    // The answer depends on the text, so an IDCANCEL also proves that the second text reached the
    // box.
    return text.find(u"second") != std::u16string_view::npos ? IDCANCEL : IDOK;
  });
  const DWORD m = MonUseMonitor(u"statmon");
  EXPECT_EQ(MonDoMessage(m, u"first", u"second", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(MonDoMessage(m, u"first", nullptr, MB_OK), IDOK);
  // A null module gives no bitmap, and the call is still recorded.
  EXPECT_EQ(MonLoadErrorBitmap(nullptr, 5), nullptr);
  EXPECT_EQ(MonDoQuintorLink('D', 12, 3), 1);
  const std::string log = Log();
  EXPECT_NE(log.find("answer=IDCANCEL"), std::string::npos);
  // The letter is logged as a number: 'D' is 68.
  EXPECT_NE(log.find("MonDoQuintorLink letter=68 context=12 model=3"), std::string::npos);
}

}  // namespace

namespace {

TEST(Msgmon, EveryTextTheStatusMonitorAsksForIsThere) {
  const DWORD m = MonUseMonitor(u"statmon");
  std::vector<UINT> ids;
  for (UINT code = 0; code <= 25; ++code) {
    // Codes 0 to 25 give ids 528 to 553 for names and 2048 to 2073 for titles. Only the presence
    // of a text is checked here, not its wording.
    ids.push_back(528 + code);   // model names
    ids.push_back(2048 + code);  // model titles
  }
  for (UINT id = 1824; id <= 1831; ++id) ids.push_back(id);
  for (UINT id = 1857; id <= 1870; ++id) ids.push_back(id);
  ids.push_back(1332);
  for (UINT id : ids) {
    WCHAR text[130];
    EXPECT_GT(MonLoadString(m, id, text, 130), 0) << id;
  }
  // The model name of code 14 is the driver name its printers get.
  WCHAR name[130];
  // 528 + 14 = 542 is the id of this name.
  ASSERT_GT(MonLoadString(m, 528 + 14, name, 130), 0);
  EXPECT_EQ(std::u16string(name), u"Brevant 1400C");
  MonFreeMonitor(m);
}

TEST(Msgmon, ErrorBitmapsComeFromTheGivenLibrary) {
  HMODULE uires = LoadLibraryW(u"uires.DLL");
  ASSERT_NE(uires, nullptr);
  HANDLE bitmap = MonLoadErrorBitmap(uires, 711);
  ASSERT_NE(bitmap, nullptr);
  BITMAP info{};
  // GetObjectW returns the number of bytes it stored, so a full-size result means info is filled.
  ASSERT_EQ(GetObjectW(bitmap, sizeof info, &info), int(sizeof info));
  EXPECT_EQ(info.bmWidth, 32);
  EXPECT_EQ(info.bmHeight, 32);
  // The caller owns the bitmap and has to delete it.
  DeleteObject(bitmap);
  EXPECT_EQ(MonLoadErrorBitmap(uires, 9999), nullptr);  // an id uires has no bitmap of
  // This id is above 0xFFFF, so it is shifted right by 16 bits, giving 0xA; 711 above fits in 16
  // bits and is used unchanged.
  HANDLE status = MonLoadErrorBitmap(uires, 0xA0000);  // bitmap 10
  EXPECT_NE(status, nullptr);
  if (status) DeleteObject(status);
  FreeLibrary(uires);
  EXPECT_NE(Log().find("MonLoadErrorBitmap module="), std::string::npos);
}

}  // namespace

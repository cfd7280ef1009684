// The command line, the model fallback and the settings of statmon.INI.
#include <gtest/gtest.h>

#include <nt/profile.h>

#include <crossinstancestore.h>
#include <msgmon.h>

#include "monitor_command.h"
#include "monitor_model.h"
#include "monitor_settings.h"

namespace {

using namespace statmon;

class StatmonCommandTest : public ::testing::Test {
 protected:
  // The parser and the model lookup use the program's msgmon handle, so it is opened before each
  // test; TearDown frees it and sets it back to 0.
  void SetUp() override { ProgramMonitor() = MonUseMonitor(u"statmon"); }
  void TearDown() override { MonFreeMonitor(ProgramMonitor()); ProgramMonitor() = 0; }
};

TEST_F(StatmonCommandTest, ParsesEveryForm) {
  // With no "curprinter" and no shared printer the fallback model is 14.
  struct Case {
    // Three forms are told apart. A lone number is a model if it is in range: 25 is taken, 26 and
    // 0 fall back to 14. Text with a comma is a port and a model, so "lpt1:,7" gives LPT1 and 7,
    // in upper case and without the final colon. P50, P51, P52 and P56 are requests followed by
    // model and port; P53 is not, so "P53 14 LPT1:" is wholly port text and its 14 is the
    // fallback.
    const char16_t* line;
    int32_t model;
    int32_t request;
    const char16_t* text;
  } cases[] = {
      {u"", 14, kRequestNone, u""},
      {u"14", 14, kRequestNone, u""},
      {u"3", 3, kRequestNone, u""},
      {u"25", 25, kRequestNone, u""},
      {u"26", 14, kRequestNone, u""},
      {u"0", 14, kRequestNone, u""},
      {u"LPT1:,14", 14, kRequestPort, u"LPT1"},
      {u"lpt1:,7", 7, kRequestPort, u"LPT1"},
      {u"LPT2,9", 9, kRequestPort, u"LPT2"},
      {u"\\\\Server\\Queue,12", 12, kRequestPort, u"\\\\Server\\Queue"},
      {u"LPT1:,", 14, kRequestPort, u"LPT1"},
      {u"LPT1:,abc", 14, kRequestPort, u"LPT1"},
      {u"LPT1:,30", 14, kRequestPort, u"LPT1"},
      {u"killall", 14, kRequestPort, u"KILLALL"},
      {u"KillAll", 14, kRequestPort, u"KILLALL"},
      {u"P50 14 LPT1:", 14, kRequestAlign, u"LPT1"},
      {u"p51 3 lpt2:", 3, kRequestClean, u"LPT2"},
      {u"P52 5", 5, kRequestTestPage, u""},
      {u"P56 6 USB", 6, kRequestServices, u"USB"},
      {u"P50", 14, kRequestAlign, u""},
      {u"P50 99 LPT1:", 14, kRequestAlign, u"LPT1"},
      {u"P53 14 LPT1:", 14, kRequestPort, u"P53 14 LPT1"},
      {u"P53 14 LPT1:,4", 4, kRequestPort, u"P53 14 LPT1"},
      {u"PORT3:,8", 8, kRequestPort, u"PORT3"},
  };
  for (const Case& c : cases) {
    const MonitorCommand command = ParseMonitorCommandLine(c.line);
    // Narrowed only for the failure message; the lines are plain ASCII.
    const std::string line(c.line, c.line + std::char_traits<char16_t>::length(c.line));
    EXPECT_EQ(command.modelCode, c.model) << line;
    EXPECT_EQ(command.requestCode, c.request) << line;
    EXPECT_EQ(command.text, c.text) << line;
  }
}

TEST_F(StatmonCommandTest, ModelCodeOfNameMatchesTheModelNamesExactly) {
  struct Case {
    const char16_t* name;
    int32_t code;
  } cases[] = {{u"Brevant 500", 0}, {u"Brevant 520", 2}, {u"Brevant 1400C", 14}, {u"brevant 520", 254},
               {u"Brevant 52", 254}, {u"", 254}};
  for (const Case& c : cases) {
    // Handle 0 must give the same codes as the program's own handle. Case and length both count,
    // so "brevant 520" and "Brevant 52" are as unknown as an empty name.
    EXPECT_EQ(ModelCodeOfName(0, c.name), c.code);
    EXPECT_EQ(ModelCodeOfName(ProgramMonitor(), c.name), c.code);
  }
  // Without a usable msgmon handle no name is known.
  EXPECT_EQ(ModelCodeOfName(0xDEAD, u"Brevant 520"), kUnknownModelCode);
}

TEST_F(StatmonCommandTest, FallbackTakesCurrentPrinterThenDevicesThen14) {
  // WIN.INI [devices]: only printers of the shared driver count, in order.
  WriteProfileStringW(u"devices", u"Other", u"winspool,LPT1:");
  WriteProfileStringW(u"devices", u"Unknown Model", u"PRNSHARE,LPT1:");
  WriteProfileStringW(u"devices", u"Brevant 530", u"PRNSHARE,LPT2:");
  WriteProfileStringW(u"devices", u"Brevant 540", u"PRNSHARE,LPT3:");
  // "Other" is passed over for its driver and "Unknown Model" for its name, so "Brevant 530" is
  // the first that counts and gives 3. "Brevant 540" comes too late to matter.
  EXPECT_EQ(FindModelFromProfile(), 3);
  EXPECT_EQ(ParseMonitorCommandLine(u"").modelCode, 3);

  // "curprinter" wins; a printer of no known model falls to 14 without
  // trying the devices.
  StoreCurrentPrinter(u"Brevant 520", u"LPT1:");
  EXPECT_EQ(FindModelFromProfile(), 2);
  StoreCurrentPrinter(u"Unknown Model", u"LPT1:");
  EXPECT_EQ(FindModelFromProfile(), kFallbackModelCode);
  // Model code 0 is a model, which the start then refuses.
  StoreCurrentPrinter(u"Brevant 500", u"");
  EXPECT_EQ(FindModelFromProfile(), 0);
  // 40 is out of range, so the model comes from the current printer, which is 0 here and not 14.
  EXPECT_EQ(ParseMonitorCommandLine(u"LPT1:,40").modelCode, 0);
}

TEST_F(StatmonCommandTest, CurrentPrinterSplitsAtTheFirstComma) {
  struct Case {
    const char16_t* stored;
    const char16_t* printer;
    const char16_t* port;
  } cases[] = {{u"Desk,LPT1:", u"Desk", u"LPT1:"},
               {u"Desk", u"Desk", u""},
               {u",LPT2:", u"", u"LPT2:"},
               {u"Desk,\\\\HOST\\Q,x", u"Desk", u"\\\\HOST\\Q,x"}};
  for (const Case& c : cases) {
    CISErr e = CISErrOK;
    CrossInstanceStore store(&e, u"statmon", 8, CISTypeStatmon, u"");
    ASSERT_EQ(store.StoreStr(u"curprinter", c.stored), CISErrOK);
    // Filled beforehand, so an output that ReadCurrentPrinter leaves untouched fails where an
    // empty string is expected.
    std::u16string printer = u"x", port = u"x";
    ReadCurrentPrinter(printer, port);
    EXPECT_EQ(printer, c.printer);
    EXPECT_EQ(port, c.port);
  }
  StoreCurrentPrinter(u"Desk", u"LPT1:");
  WCHAR raw[64] = {};
  // Reads the file directly to pin the stored form: printer and port joined by a comma, under a
  // key with 8 in front of its name.
  GetPrivateProfileStringW(u"statmon", u"8curprinter", u"", raw, 64, u"statmon.INI");
  EXPECT_EQ(std::u16string(raw), u"Desk,LPT1:");
}

TEST_F(StatmonCommandTest, SettingWordsStoreTheirDefaultWhenMissing) {
  WCHAR raw[16] = {};
  // A missing word gives the default and also writes it. 100 is 0x0064, stored low byte first as
  // "6400", so the next read gives 100 although its default is 5.
  EXPECT_EQ(ReadSettingWord(kSectionStatmon, u"x", 100), 100);
  GetPrivateProfileStringW(u"statmon", u"0x", u"", raw, 16, u"statmon.INI");
  EXPECT_EQ(std::u16string(raw), u"6400");
  EXPECT_EQ(ReadSettingWord(kSectionStatmon, u"x", 5), 100);
  StoreSettingWord(kSectionStatmon, u"y", 0x1234);
  EXPECT_EQ(ReadSettingWord(kSectionStatmon, u"y", 100), 0x1234);
  // A default of 0 is written too, as "0000", and does not count as nothing to store.
  EXPECT_EQ(ReadSettingWord(kSectionCommon, u"TestAutomation", 0), 0);
  GetPrivateProfileStringW(u"Common", u"0TestAutomation", u"", raw, 16, u"statmon.INI");
  EXPECT_EQ(std::u16string(raw), u"0000");
}

TEST_F(StatmonCommandTest, WindowHandleEntryIsFourBytesLowFirst) {
  // The bytes 78 56 34 12 are 0x12345678 from the lowest up, and 0x9A is padded to four bytes. The
  // key is printer, comma and port, with the final colon of "LPT1:" dropped.
  StoreWindowHandle(reinterpret_cast<HWND>(uintptr_t{0x12345678}), u"Brevant 1400C", u"LPT1:");
  StoreWindowHandle(reinterpret_cast<HWND>(uintptr_t{0x9A}), u"Brevant 520", u"\\\\HOST\\Q");
  WCHAR raw[32] = {};
  GetPrivateProfileStringW(u"MsuiWndHandles", u"Brevant 1400C,LPT1", u"", raw, 32, u"statmon.INI");
  EXPECT_EQ(std::u16string(raw), u"78563412");
  GetPrivateProfileStringW(u"MsuiWndHandles", u"Brevant 520,\\\\HOST\\Q", u"", raw, 32, u"statmon.INI");
  EXPECT_EQ(std::u16string(raw), u"9a000000");
  // A null handle does not remove the entry; it overwrites it with four zero bytes.
  StoreWindowHandle(nullptr, u"Brevant 1400C", u"LPT1:");
  GetPrivateProfileStringW(u"MsuiWndHandles", u"Brevant 1400C,LPT1", u"", raw, 32, u"statmon.INI");
  EXPECT_EQ(std::u16string(raw), u"00000000");
}

TEST_F(StatmonCommandTest, DsmiContextComesFromTheSharedProfile) {
  // Nothing is stored yet, so the answer is 0. The value is then written to PRNSHARE.INI and not
  // to the program's own statmon.INI.
  EXPECT_EQ(ReadDsmiContext(), 0);
  WritePrivateProfileStringW(u"statmon", u"dsmicontext", u"3", u"PRNSHARE.INI");
  EXPECT_EQ(ReadDsmiContext(), 3);
}

}  // namespace

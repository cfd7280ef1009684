// Printers: adding, opening, reading, changing, listing and deleting, and
// the windows told of it.
#include <algorithm>
#include <cstring>

#include <nt/profile.h>
#include <nt/user.h>
#include <plat/text.h>

#include "spooler_fixture.h"

using namespace spooltest;

namespace {

// Checks the life of a printer through the spooler's calls: adding, opening, reading at levels 1,
// 2 and 4, changing, listing and deleting. The fixture installs only the driver, and each test
// adds the printers it needs. Most results are judged by reading the printer back; the default
// printer and its ports are also looked up in the profile sections "windows" and "devices". The
// last test registers a window whose procedure collects change messages in a global list, and
// drains it after each step.
class Printers : public ::testing::Test {
 protected:
  void SetUp() override { AddDriver(); }
};

TEST_F(Printers, AddedPrinterReadsBackAtLevelTwo) {
  DEVMODEW dm{};
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmDriverExtra = 0;
  dm.dmPaperSize = 9;
  // Only the bidi attribute is asked for; the local one is found in addition when the printer is
  // read back.
  ASSERT_EQ(AddPrinter(u"Office Printer", u"LPT1:,LPT2:", kDriver, PRINTER_ATTRIBUTE_ENABLE_BIDI, &dm), 0u);
  HANDLE h = Open(u"office printer", PRINTER_ACCESS_USE);  // names ignore case
  auto buf = GetInfo(h, 2);
  auto* p = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  EXPECT_EQ(p->pServerName, nullptr);
  EXPECT_EQ(Str(p->pPrinterName), u"Office Printer");
  EXPECT_EQ(Str(p->pPortName), u"LPT1:,LPT2:");
  EXPECT_EQ(Str(p->pDriverName), kDriver);
  EXPECT_EQ(Str(p->pPrintProcessor), u"BrvPrint");
  EXPECT_EQ(Str(p->pDatatype), u"RAW");
  EXPECT_EQ(p->Attributes, DWORD(PRINTER_ATTRIBUTE_ENABLE_BIDI | PRINTER_ATTRIBUTE_LOCAL));
  ASSERT_NE(p->pDevMode, nullptr);
  EXPECT_EQ(p->pDevMode->dmPaperSize, 9);
  // The DEVMODE lies behind the fixed structure in the same buffer and must start on an 8-byte
  // boundary.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p->pDevMode) % 8, 0u);
  // Every pointer lies inside the buffer.
  for (const WCHAR* s : {p->pPrinterName, p->pPortName, p->pComment, p->pParameters}) {
    EXPECT_GE(reinterpret_cast<const uint8_t*>(s), buf.data() + sizeof(PRINTER_INFO_2W));
    EXPECT_LT(reinterpret_cast<const uint8_t*>(s), buf.data() + buf.size());
  }
  ClosePrinter(h);
}

TEST_F(Printers, TwoCallSizePatternLeavesShortBufferUntouched) {
  ASSERT_EQ(AddPrinter(u"P"), 0u);
  HANDLE h = Open(u"P");
  // Each level has its own structure and so its own size, and the size query is tried for each.
  for (DWORD level : {1u, 2u, 4u}) {
    DWORD needed = 0;
    ASSERT_FALSE(GetPrinterW(h, level, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    // Every byte gets a known value, so a call that wrote part of its answer before failing would
    // be noticed.
    std::vector<uint8_t> buf(needed, 0xAB);
    DWORD again = 0;
    // One byte too few must fail and report the same size again, while exactly that size is enough
    // further down.
    EXPECT_FALSE(GetPrinterW(h, level, buf.data(), needed - 1, &again));
    EXPECT_EQ(again, needed);
    EXPECT_EQ(std::count(buf.begin(), buf.end(), 0xAB), ptrdiff_t(needed));
    EXPECT_TRUE(GetPrinterW(h, level, buf.data(), needed, &again));
  }
  EXPECT_FALSE(GetPrinterW(h, 3, nullptr, 0, nullptr));
  ClosePrinter(h);
}

TEST_F(Printers, LevelsOneAndFour) {
  ASSERT_EQ(AddPrinter(u"P"), 0u);
  HANDLE h = Open(u"P");
  auto b1 = GetInfo(h, 1);
  auto* one = reinterpret_cast<PRINTER_INFO_1W*>(b1.data());
  EXPECT_EQ(Str(one->pName), u"P");
  // The description joins name, driver and a third part with commas; the third is empty here,
  // hence the comma at the end.
  EXPECT_EQ(Str(one->pDescription), std::u16string(u"P,") + kDriver + u",");
  auto b4 = GetInfo(h, 4);
  auto* four = reinterpret_cast<PRINTER_INFO_4W*>(b4.data());
  EXPECT_EQ(Str(four->pPrinterName), u"P");
  EXPECT_EQ(four->pServerName, nullptr);
  EXPECT_EQ(four->Attributes, DWORD(PRINTER_ATTRIBUTE_LOCAL));
  ClosePrinter(h);
}

// Each case breaks a single rule. A new name must differ from existing ones by more than case, and
// every port of a list must be known, so "LPT1:,LPT9:" fails as a whole. A local name has no
// backslash or comma, and a connection needs both a server and a printer part.
TEST_F(Printers, AddRefusesWhatCannotBeAPrinter) {
  ASSERT_EQ(AddPrinter(u"Taken"), 0u);
  struct Case {
    const char16_t *name, *port, *driver;
    DWORD error;
  } cases[] = {
      {u"TAKEN", u"LPT1:", kDriver, ERROR_PRINTER_ALREADY_EXISTS},
      {u"New", u"LPT9:", kDriver, ERROR_UNKNOWN_PORT},
      {u"New", u"LPT1:,LPT9:", kDriver, ERROR_UNKNOWN_PORT},
      {u"New", u"", kDriver, ERROR_UNKNOWN_PORT},
      {u"New", u"LPT1:", u"No Such Driver", ERROR_UNKNOWN_PRINTER_DRIVER},
      {u"", u"LPT1:", kDriver, ERROR_INVALID_PRINTER_NAME},
      {u"a\\b", u"LPT1:", kDriver, ERROR_INVALID_PRINTER_NAME},
      {u"a,b", u"LPT1:", kDriver, ERROR_INVALID_PRINTER_NAME},
      {u"\\\\HOST", u"LPT1:", kDriver, ERROR_INVALID_PRINTER_NAME},
      {u"\\\\HOST\\", u"LPT1:", kDriver, ERROR_INVALID_PRINTER_NAME},
      {u"\\\\\\Name", u"LPT1:", kDriver, ERROR_INVALID_PRINTER_NAME},
  };
  for (auto& c : cases) EXPECT_EQ(AddPrinter(c.name, c.port, c.driver), c.error) << plat::ToUtf8(c.name);
  // Windows limits a printer name to 220 characters, so this one is too long by one.
  std::u16string tooLong(221, u'x');
  EXPECT_EQ(AddPrinter(tooLong.c_str()), DWORD(ERROR_INVALID_PRINTER_NAME));
  // Left all zero: the two calls below have to fail on the level and on the server name, before
  // the missing printer name matters.
  PRINTER_INFO_2W p{};
  EXPECT_EQ(AddPrinterW(nullptr, 1, reinterpret_cast<LPBYTE>(&p)), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
  EXPECT_EQ(AddPrinterW(W(u"\\\\ELSEWHERE"), 2, reinterpret_cast<LPBYTE>(&p)), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME));
}

TEST_F(Printers, UnknownPrinterFailsCleanly) {
  // Starts as a value other than null, so that the null expected after the failure must come from
  // the call.
  HANDLE h = reinterpret_cast<HANDLE>(1);
  EXPECT_FALSE(OpenPrinterW(W(u"Nobody"), &h, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
  EXPECT_EQ(h, nullptr);
  EXPECT_FALSE(OpenPrinterW(nullptr, &h, nullptr));
  EXPECT_FALSE(ClosePrinter(reinterpret_cast<HANDLE>(0x2000004)));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterW(nullptr, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(Printers, EnumerationListsLocalsThenConnectionsInNameOrder) {
  // Added out of order and with both kinds mixed, so the order of the lists cannot be that of
  // creation. The leading backslashes make a name a connection.
  for (const char16_t* n : {u"charlie", u"\\\\HOST\\Office Printer", u"Alpha", u"bravo", u"\\\\ALPHA\\Z"})
    ASSERT_EQ(AddPrinter(n), 0u) << plat::ToUtf8(n);
  // Locals and connections are ordered apart. In one list sorted by character code "\\\\ALPHA\\Z"
  // would come between "Alpha" and "bravo", since a backslash sorts after 'A' and before 'b'.
  struct Case {
    DWORD flags;
    std::vector<std::u16string> names;
  } cases[] = {
      {PRINTER_ENUM_LOCAL, {u"Alpha", u"bravo", u"charlie"}},
      {PRINTER_ENUM_CONNECTIONS, {u"\\\\ALPHA\\Z", u"\\\\HOST\\Office Printer"}},
      {PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS,
       {u"Alpha", u"bravo", u"charlie", u"\\\\ALPHA\\Z", u"\\\\HOST\\Office Printer"}},
      {PRINTER_ENUM_NAME, {u"Alpha", u"bravo", u"charlie"}},
  };
  for (auto& c : cases) {
    for (DWORD level : {1u, 2u, 4u}) {
      DWORD n = 0;
      auto buf = Enumerate<void>(c.flags, level, &n);
      ASSERT_EQ(n, c.names.size());
      for (DWORD i = 0; i < n; ++i) {
        // The entries are an array of the level's structure, so the cast must match the level for
        // the index to step correctly.
        const WCHAR* name = level == 1   ? reinterpret_cast<PRINTER_INFO_1W*>(buf.data())[i].pName
                            : level == 2 ? reinterpret_cast<PRINTER_INFO_2W*>(buf.data())[i].pPrinterName
                                         : reinterpret_cast<PRINTER_INFO_4W*>(buf.data())[i].pPrinterName;
        EXPECT_EQ(Str(name), c.names[i]) << "flags " << c.flags << " level " << level;
      }
    }
  }
  DWORD n = 0;
  auto buf = Enumerate<void>(PRINTER_ENUM_CONNECTIONS, 4, &n);
  auto* four = reinterpret_cast<PRINTER_INFO_4W*>(buf.data());
  // Index 1 is "\\\\HOST\\Office Printer", whose part before the last backslash is given as the
  // server. Local printers have null there.
  EXPECT_EQ(Str(four[1].pServerName), u"\\\\HOST");
  EXPECT_EQ(four[1].Attributes, DWORD(PRINTER_ATTRIBUTE_NETWORK));
}

TEST_F(Printers, EmptyEnumerationSucceeds) {
  // The 99s show that both results are set to 0 by the call. With nothing to list, a null buffer
  // is large enough and there is no size error.
  DWORD needed = 99, n = 99;
  EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &n));
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(n, 0u);
  // The level is checked even though no printer would have to be written.
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 3, nullptr, 0, &needed, &n));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
}

TEST_F(Printers, SetPrinterWritesBackWhatWasRead) {
  ASSERT_EQ(AddPrinter(u"P", u"LPT1:", kDriver, PRINTER_ATTRIBUTE_ENABLE_BIDI), 0u);
  HANDLE h = Open(u"P");
  auto buf = GetInfo(h, 2);
  auto* p = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  EXPECT_EQ(p->pDevMode, nullptr);
  // A driver's DEVMODE with its private part.
  std::vector<uint8_t> dm(1312, 0x5A);
  DEVMODEW pub{};
  pub.dmSize = 220;
  pub.dmDriverExtra = 1092;
  std::memcpy(dm.data(), &pub, sizeof(pub));
  p->pDevMode = reinterpret_cast<DEVMODEW*>(dm.data());
  // Sets one attribute and clears another in one call, to see that the given set replaces the
  // stored one.
  p->Attributes = (p->Attributes | PRINTER_ATTRIBUTE_DEFAULT) & ~PRINTER_ATTRIBUTE_ENABLE_BIDI;
  p->pPortName = W(u"LPT2:");
  ASSERT_TRUE(SetPrinterW(h, 2, buf.data(), 0)) << GetLastError();

  auto after = GetInfo(h, 2);
  auto* q = reinterpret_cast<PRINTER_INFO_2W*>(after.data());
  ASSERT_NE(q->pDevMode, nullptr);
  EXPECT_EQ(std::memcmp(q->pDevMode, dm.data(), 1312), 0);
  EXPECT_EQ(q->Attributes, DWORD(PRINTER_ATTRIBUTE_DEFAULT | PRINTER_ATTRIBUTE_LOCAL));
  EXPECT_EQ(Str(q->pPortName), u"LPT2:");
  WCHAR text[128];
  GetProfileStringW(u"windows", u"device", u"", text, 128);
  // Making the printer the default writes its name, "winspool" and its port here; the entry in
  // "devices" has the same without the name.
  EXPECT_EQ(std::u16string(text), u"P,winspool,LPT2:");
  GetProfileStringW(u"devices", u"P", u"", text, 128);
  EXPECT_EQ(std::u16string(text), u"winspool,LPT2:");

  // A null DEVMODE keeps the stored one; clearing the default bit drops the default.
  q->pDevMode = nullptr;
  q->Attributes &= ~PRINTER_ATTRIBUTE_DEFAULT;
  ASSERT_TRUE(SetPrinterW(h, 2, after.data(), 0));
  auto last = GetInfo(h, 2);
  auto* r = reinterpret_cast<PRINTER_INFO_2W*>(last.data());
  ASSERT_NE(r->pDevMode, nullptr);
  EXPECT_EQ(r->pDevMode->dmDriverExtra, 1092);
  EXPECT_EQ(r->Attributes, DWORD(PRINTER_ATTRIBUTE_LOCAL));
  // The default given is empty too, so this holds whether the entry was removed or emptied.
  GetProfileStringW(u"windows", u"device", u"", text, 128);
  EXPECT_EQ(std::u16string(text), u"");
  ClosePrinter(h);
}

TEST_F(Printers, SetPrinterRefusals) {
  ASSERT_EQ(AddPrinter(u"P"), 0u);
  HANDLE h = Open(u"P");
  auto buf = GetInfo(h, 2);
  // One buffer serves all refusals below. A field is set to null once it has been tried, so that
  // it cannot cause the next error.
  auto* p = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  EXPECT_FALSE(SetPrinterW(h, 4, buf.data(), 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
  // The last argument is a command, and 1 is refused together with level 2 data.
  EXPECT_FALSE(SetPrinterW(h, 2, buf.data(), 1));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_COMMAND));
  p->pPortName = W(u"LPT7:");
  EXPECT_FALSE(SetPrinterW(h, 2, buf.data(), 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_UNKNOWN_PORT));
  p->pPortName = nullptr;
  p->pDriverName = W(u"Missing");
  EXPECT_FALSE(SetPrinterW(h, 2, buf.data(), 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_UNKNOWN_PRINTER_DRIVER));
  p->pDriverName = nullptr;
  // A printer cannot be renamed this way, even to a name that is free.
  p->pPrinterName = W(u"Renamed");
  EXPECT_FALSE(SetPrinterW(h, 2, buf.data(), 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
  ClosePrinter(h);
  HANDLE use = Open(u"P", PRINTER_ACCESS_USE);
  // With the last bad field gone, the handle's use-only access is what remains to be refused.
  p->pPrinterName = nullptr;
  EXPECT_FALSE(SetPrinterW(use, 2, buf.data(), 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  ClosePrinter(use);
}

TEST_F(Printers, DeleteRemovesPrinterEntryAndReach) {
  ASSERT_EQ(AddPrinter(u"P", u"LPT1:", kDriver, PRINTER_ATTRIBUTE_DEFAULT), 0u);
  HANDLE h = Open(u"P");
  HANDLE other = Open(u"P", PRINTER_ACCESS_USE);
  EXPECT_FALSE(DeletePrinter(other));  // needs DELETE
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  ASSERT_TRUE(DeletePrinter(h));
  DWORD needed = 0;
  // The handle is still open, but each call through it must notice that its printer is gone.
  EXPECT_FALSE(GetPrinterW(other, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
  WCHAR text[64];
  // The call returns the number of characters copied, so 4 means that "gone" was used and there is
  // no entry.
  EXPECT_EQ(GetProfileStringW(u"devices", u"P", u"gone", text, 64), 4u);
  EXPECT_EQ(GetProfileStringW(u"windows", u"device", u"gone", text, 64), 4u);
  // A new printer of the same name is not reached through the old handles.
  ASSERT_EQ(AddPrinter(u"P"), 0u);
  EXPECT_FALSE(GetPrinterW(other, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
  // The old handle must not delete the new printer either, though it can still be closed.
  EXPECT_FALSE(DeletePrinter(h));
  EXPECT_TRUE(ClosePrinter(h));
  EXPECT_TRUE(ClosePrinter(other));
  HANDLE fresh = Open(u"P");
  // With a null buffer the usual answer is that it is too small, which is enough to show that the
  // new printer was reached.
  EXPECT_TRUE(GetPrinterW(fresh, 4, nullptr, 0, &needed) || GetLastError() == ERROR_INSUFFICIENT_BUFFER);
  ClosePrinter(fresh);
}

TEST_F(Printers, OrdinaryUsersUseButDoNotAdminister) {
  // Both printers are added before the switch to an ordinary user, who may not add one, as the
  // last check shows.
  ASSERT_EQ(AddPrinter(u"P"), 0u);
  ASSERT_EQ(AddPrinter(u"\\\\HOST\\Shared"), 0u);
  AsOrdinaryUser user;
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  EXPECT_FALSE(OpenPrinterW(W(u"P"), &h, &all));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  EXPECT_FALSE(OpenPrinterW(W(u"P"), &h, &admin));
  // Read access is granted where full and administer access are denied, but it does not allow
  // writing the same data back.
  PRINTER_DEFAULTSW read{nullptr, nullptr, PRINTER_READ};
  ASSERT_TRUE(OpenPrinterW(W(u"P"), &h, &read));
  auto buf = GetInfo(h, 2);
  EXPECT_FALSE(SetPrinterW(h, 2, buf.data(), 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  ClosePrinter(h);
  ASSERT_TRUE(OpenPrinterW(W(u"P"), &h, nullptr));  // no defaults: use
  ClosePrinter(h);
  PRINTER_DEFAULTSW server{nullptr, nullptr, SERVER_READ};  // how connections are read
  ASSERT_TRUE(OpenPrinterW(W(u"\\\\HOST\\Shared"), &h, &server)) << GetLastError();
  ClosePrinter(h);
  EXPECT_EQ(AddPrinter(u"Q"), DWORD(ERROR_ACCESS_DENIED));
}

}  // namespace

namespace {

// Filled by the window procedure and emptied by the pump, so it holds the changes since the last
// look.
std::vector<std::u16string> gIniChanges;

LRESULT CALLBACK Listener(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_WININICHANGE) {
    // The text is copied because the pointer is only good while the message is handled. A message
    // without a section is kept as "(none)", so that it fails the comparisons instead of being
    // lost.
    gIniChanges.push_back(lp ? std::u16string(reinterpret_cast<const WCHAR*>(lp)) : u"(none)");
    return 0;
  }
  return DefWindowProcW(w, msg, wp, lp);
}

// Handles all waiting messages, then returns the collected sections and clears the list, so each
// check sees just the step before it.
std::vector<std::u16string> Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  auto got = gIniChanges;
  gIniChanges.clear();
  return got;
}

TEST_F(Printers, AddingAndDeletingTellTheTopLevelWindows) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Listener;
  wc.lpszClassName = u"SpoolListener";
  ASSERT_NE(RegisterClassW(&wc), 0);
  // No parent makes this a top-level window, which broadcasts reach; it need not be visible or
  // have a size.
  HWND w = CreateWindowExW(0, u"SpoolListener", u"l", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(AddPrinter(u"P"), 0u);
  EXPECT_EQ(Pump(), std::vector<std::u16string>{u"devices"});
  HANDLE h = Open(u"P");
  auto buf = GetInfo(h, 2);
  // Writing back unchanged data must not send a message, whereas the new port below changes the
  // entry and sends exactly one.
  ASSERT_TRUE(SetPrinterW(h, 2, buf.data(), 0));  // the devices entry stays
  EXPECT_TRUE(Pump().empty());
  reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pPortName = W(u"LPT3:");
  ASSERT_TRUE(SetPrinterW(h, 2, buf.data(), 0));
  EXPECT_EQ(Pump(), std::vector<std::u16string>{u"devices"});
  ASSERT_TRUE(DeletePrinter(h));
  ClosePrinter(h);
  EXPECT_EQ(Pump(), std::vector<std::u16string>{u"devices"});
  DestroyWindow(w);
}

}  // namespace

// Printer data: exact bytes, the size query, types, rights.
#include <cstring>

#include <csignal>
#include <cstdio>
#include <fstream>

#include <nt/registry.h>
#include <plat/testing.h>
#include <plat/text.h>

#include "spooler_fixture.h"

using namespace spooltest;

namespace {

// Stores values in a printer's data and reads them back, checking bytes, types, error codes and
// rights. The fixture keeps one printer and an administering handle for the tests of the plain
// calls. The initialisation tests at the end do without it: they install a driver with a
// user-interface library, whose event writes the data while the printer is being added. One of
// them holds that event up with files in the root, to look at a printer that is only half made.
class PrinterData : public ::testing::Test {
 protected:
  void SetUp() override {
    AddDriver();
    ASSERT_EQ(AddPrinter(u"P"), 0u);
    h_ = Open(u"P");
  }
  // Also runs after the test that deletes the printer, since a handle has to be closed even when
  // its printer is gone.
  void TearDown() override { ClosePrinter(h_); }
  HANDLE h_ = nullptr;
};

TEST_F(PrinterData, ValuesComeBackByteForByteWithTheirType) {
  const char16_t model[] = u"Brevant 990";  // stored without its NUL
  const uint8_t binary[] = {1, 0, 0, 0};
  const DWORD number = 12;
  struct Case {
    const char16_t* name;
    DWORD type;
    const void* data;
    DWORD size;
  } cases[] = {
      {u"Printer Model Name", REG_SZ, model, DWORD(2 * (sizeof(model) / 2 - 1))},
      {u"MetricSystem", REG_BINARY, binary, 4},
      {u"Count", REG_DWORD, &number, 4},
      {u"Empty", REG_SZ, nullptr, 0},
  };
  for (auto& c : cases)
    ASSERT_EQ(SetPrinterDataW(h_, W(c.name), c.type, static_cast<LPBYTE>(const_cast<void*>(c.data)), c.size),
              DWORD(ERROR_SUCCESS));
  // Reads only after all values are stored, so a value that disturbed another would show.
  for (auto& c : cases) {
    // The 77 makes sure that the size is stored even when it is 0, as for "Empty".
    DWORD type = 0, needed = 77;
    // The existence test of the driver's initialisation: a null buffer of size 0.
    DWORD e = GetPrinterDataW(h_, W(c.name), &type, nullptr, 0, &needed);
    // Nothing fits a buffer of size 0 except the empty value, which therefore succeeds. The type
    // and the size are filled in even when the call reports more data.
    EXPECT_EQ(e, c.size ? DWORD(ERROR_MORE_DATA) : DWORD(ERROR_SUCCESS));
    EXPECT_EQ(needed, c.size);
    EXPECT_EQ(type, c.type);
    // The eight extra bytes are a guard: the byte right after the value must still be 0xEE after
    // the read.
    std::vector<uint8_t> buf(c.size + 8, 0xEE);
    // For the empty value, size - 1 would wrap round to the largest DWORD.
    if (c.size) {
      EXPECT_EQ(GetPrinterDataW(h_, W(c.name), &type, buf.data(), c.size - 1, &needed), DWORD(ERROR_MORE_DATA));
      EXPECT_EQ(needed, c.size);
    }
    ASSERT_EQ(GetPrinterDataW(h_, W(c.name), &type, buf.data(), DWORD(buf.size()), &needed), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(needed, c.size);
    // The empty value has a null data pointer, which memcmp must not be given even for zero bytes.
    if (c.size) {
      EXPECT_EQ(std::memcmp(buf.data(), c.data, c.size), 0);
    }
    EXPECT_EQ(buf[c.size], 0xEE);  // nothing added, not even a NUL
  }
}

TEST_F(PrinterData, MissingValueAndBadArguments) {
  DWORD type = 0, needed = 0;
  EXPECT_EQ(GetPrinterDataW(h_, W(u"QZCFileName"), &type, nullptr, 0, &needed), DWORD(ERROR_FILE_NOT_FOUND));
  // The value is missing here too, but the null size pointer decides the error.
  EXPECT_EQ(GetPrinterDataW(h_, W(u"QZCFileName"), &type, nullptr, 0, nullptr), DWORD(ERROR_INVALID_PARAMETER));
  // Null data is accepted with size 0 only, as the "Empty" value of the test above shows.
  EXPECT_EQ(SetPrinterDataW(h_, W(u"X"), REG_BINARY, nullptr, 4), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetPrinterDataW(nullptr, W(u"X"), &type, nullptr, 0, &needed), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(PrinterData, ValueNamesIgnoreCaseAndAreReplaced) {
  DWORD one = 1, two = 2, got = 0, type = 0, needed = 0;
  ASSERT_EQ(SetPrinterDataW(h_, W(u"Value"), REG_DWORD, reinterpret_cast<LPBYTE>(&one), 4), 0u);
  ASSERT_EQ(SetPrinterDataW(h_, W(u"VALUE"), REG_DWORD, reinterpret_cast<LPBYTE>(&two), 4), 0u);
  // A third spelling finds the second number, so the second write replaced the value and did not
  // add one beside it.
  ASSERT_EQ(GetPrinterDataW(h_, W(u"value"), &type, reinterpret_cast<LPBYTE>(&got), 4, &needed), 0u);
  EXPECT_EQ(got, 2u);
}

TEST_F(PrinterData, WritingNeedsAdministration) {
  HANDLE use = Open(u"P", PRINTER_ACCESS_USE);
  DWORD v = 1, type = 0, needed = 0;
  EXPECT_EQ(SetPrinterDataW(use, W(u"V"), REG_DWORD, reinterpret_cast<LPBYTE>(&v), 4), DWORD(ERROR_ACCESS_DENIED));
  // The same write through the administering handle succeeds, so the refusal above was a matter of
  // the handle's rights. Reading needs no more than use.
  ASSERT_EQ(SetPrinterDataW(h_, W(u"V"), REG_DWORD, reinterpret_cast<LPBYTE>(&v), 4), 0u);
  EXPECT_EQ(GetPrinterDataW(use, W(u"V"), &type, reinterpret_cast<LPBYTE>(&v), 4, &needed), 0u);
  ClosePrinter(use);
}

TEST_F(PrinterData, DataGoesWithItsPrinter) {
  DWORD v = 7, type = 0, needed = 0;
  ASSERT_EQ(SetPrinterDataW(h_, W(u"V"), REG_DWORD, reinterpret_cast<LPBYTE>(&v), 4), 0u);
  ASSERT_EQ(AddPrinter(u"Q"), 0u);
  HANDLE q = Open(u"Q");
  // The value belongs to one printer and is not shared by others with the same driver.
  EXPECT_EQ(GetPrinterDataW(q, W(u"V"), &type, nullptr, 0, &needed), DWORD(ERROR_FILE_NOT_FOUND));
  ASSERT_TRUE(DeletePrinter(h_));
  ASSERT_EQ(AddPrinter(u"P"), 0u);
  HANDLE again = Open(u"P");
  EXPECT_EQ(GetPrinterDataW(again, W(u"V"), &type, nullptr, 0, &needed), DWORD(ERROR_FILE_NOT_FOUND));
  // The old handle stays tied to the deleted printer; it must not write into the new one of the
  // same name. The fixture closes it later.
  EXPECT_EQ(SetPrinterDataW(h_, W(u"V"), REG_DWORD, reinterpret_cast<LPBYTE>(&v), 4), DWORD(ERROR_INVALID_PRINTER_NAME));
  ClosePrinter(again);
  ClosePrinter(q);
}

}  // namespace

namespace {

TEST(PrinterInitialisation, DriverUserInterfaceSetsTheNewPrinterUp) {
  DRIVER_INFO_3W d{};
  d.pName = W(u"With UI");
  d.pDriverPath = W(u"ddipers.DLL");
  d.pDataFile = W(u"brv990.qzc");
  d.pConfigFile = W(u"SPOOLTESTUI.DLL");
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d)));
  // Adding the printer calls the library's initialise event, which opens the printer by name with
  // administer access and stores the value read below.
  ASSERT_EQ(AddPrinter(u"P", u"LPT1:", u"With UI"), 0u);
  HANDLE h = Open(u"P", PRINTER_ACCESS_USE);
  WCHAR text[32] = {};
  DWORD type = 0, needed = 0;
  // The event stores the text with its NUL, 12 units or 24 bytes, so it fits the buffer and ends
  // properly.
  ASSERT_EQ(GetPrinterDataW(h, W(u"SPLUserModePrinterDriver"), &type, reinterpret_cast<LPBYTE>(text), sizeof(text),
                            &needed),
            0u);
  EXPECT_EQ(std::u16string(text), u"ddipers.DLL");
  ClosePrinter(h);
  // A configuration library that is not there leaves the printer as it is.
  AddDriver(u"No UI");
  ASSERT_EQ(AddPrinter(u"Q", u"LPT1:", u"No UI"), 0u);
}

// A new printer appears to other processes only once its driver has set
// it up; an install killed on the way leaves no printer, and the next
// creation of the name starts afresh, without the printer data the dead
// one had begun.
TEST(PrinterInitialisation, PrinterAppearsOnlyOnceItsInitialisationIsDone) {
  DRIVER_INFO_3W d{};
  d.pName = W(u"With UI");
  d.pDriverPath = W(u"ddipers.DLL");
  d.pDataFile = W(u"brv990.qzc");
  d.pConfigFile = W(u"SPOOLTESTUI.DLL");
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d)));
  const std::string hold = plat::root::Path() + "/init-hold", begun = plat::root::Path() + "/init-begun";
  // Tells whether a value exists by its size: needed starts at 0, and both values asked for have
  // at least one byte when present.
  auto has = [](const char16_t* printer, const char16_t* value) {
    HANDLE h = Open(printer, PRINTER_ACCESS_USE);
    DWORD type = 0, needed = 0;
    GetPrinterDataW(h, W(value), &type, nullptr, 0, &needed);
    ClosePrinter(h);
    return needed > 0;
  };
  // The finished round comes first, as its printer is the one that the counts of the killed round
  // expect to find.
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "finished");
    const char16_t* name = killed ? u"Killed" : u"Finished";
    // A file left from the round before would end the wait below too early.
    std::remove(begun.c_str());
    // Must exist before the install starts, or the event would neither write "Begun" nor wait.
    std::ofstream(hold) << "hold\n";
    // The install runs in a process of its own, so that the test can look on while it waits, and
    // can kill it.
    plat::testing::Child install("prnadmin", {"add-printer", plat::ToUtf8(name), "LPT1:", "With UI"});
    ASSERT_EQ(plat::testing::WaitForFileLine(begun), "begun");
    // Half set up: no other process sees the printer yet.
    HANDLE h = nullptr;
    EXPECT_FALSE(OpenPrinterW(W(name), &h, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
    DWORD count = 0;
    Enumerate<PRINTER_INFO_4W>(PRINTER_ENUM_LOCAL, 4, &count);
    EXPECT_EQ(count, killed ? 1u : 0u);  // the finished one only
    // The kill comes before the hold is lifted; the other way round the event could finish first.
    if (killed) install.Kill();
    std::remove(hold.c_str());
    // A killed child is reported as 128 plus the signal number, 128 + 9 = 137.
    EXPECT_EQ(install.Wait(), killed ? 128 + SIGKILL : 0);
    if (killed) {
      EXPECT_FALSE(OpenPrinterW(W(name), &h, nullptr));
      Enumerate<PRINTER_INFO_4W>(PRINTER_ENUM_LOCAL, 4, &count);
      EXPECT_EQ(count, 1u);
      // The hold is gone by now, so this event writes no "Begun". Were the value found below, it
      // would come from the dead install.
      ASSERT_EQ(AddPrinter(name, u"LPT1:", u"With UI"), 0u);
    }
    EXPECT_TRUE(has(name, u"SPLUserModePrinterDriver"));
    EXPECT_EQ(has(name, u"Begun"), !killed);
  }
}

}  // namespace

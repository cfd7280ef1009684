// Printer drivers, printers, printer data and attributes, and the printer
// that carries this installation's key, as DLL steps run them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include <nt/registry.h>
#include <nt/spooler.h>
#include <plat/root.h>

#include "errors.h"
#include "printerinstall.h"
#include "routine_fixture.h"
#include "setprinterdata.h"

using ::testing::HasSubstr;

namespace {

// The spooler's structures and functions take non-const strings. The cast only drops the const, so
// nothing may write through the result.
WCHAR* W(const char16_t* s) { return const_cast<WCHAR*>(s); }

constexpr char16_t kDriver[] = u"Brevant 990 Series";
constexpr char16_t kPrinter[] = u"Brevant 990";

// The helpers call the spooler's API themselves, so a test can prepare and check printers without
// relying on the routine it tests. Several names exist in two forms: with arguments they are the
// spooler's function, without arguments the routine under test.
class PrinterRoutines : public RoutineTest {
 protected:
  static void InstallDriver(const char16_t* name = kDriver) {
    DRIVER_INFO_3W d{};
    d.cVersion = 2;
    d.pName = W(name);
    d.pDriverPath = W(u"ddipers.DLL");
    d.pDataFile = W(u"brv990.qzc");
    d.pConfigFile = W(u"brvnoui.DLL");
    ASSERT_TRUE(::AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d))) << GetLastError();
  }
  static void InstallPrinter(const char16_t* name, const char16_t* driver = kDriver, const char16_t* port = u"LPT1:") {
    PRINTER_INFO_2W p{};
    p.pPrinterName = W(name);
    p.pPortName = W(port);
    p.pDriverName = W(driver);
    p.pPrintProcessor = W(u"BrvPrint");
    HANDLE h = ::AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
    ASSERT_NE(h, nullptr) << GetLastError();
    ClosePrinter(h);
  }
  // Level-2 information of a printer.
  static std::vector<uint8_t> Info(const char16_t* name) {
    // An empty result means the printer could not be opened, which the tests use as proof that it
    // is gone.
    HANDLE h = nullptr;
    if (!OpenPrinterW(W(name), &h, nullptr)) return {};
    DWORD needed = 0;
    // The first call has no buffer and only asks for the size. The second fills a buffer of that
    // size.
    GetPrinterW(h, 2, nullptr, 0, &needed);
    std::vector<uint8_t> buf(needed);
    GetPrinterW(h, 2, buf.data(), needed, &needed);
    ClosePrinter(h);
    return buf;
  }
  // The structure and the strings it points to live inside buf, so the vector has to outlive their
  // use. In an expression such as P2(Info(kPrinter))->pPortName the temporary lasts to the end of
  // the full expression, long enough to copy the string. An empty vector must not be passed.
  static const PRINTER_INFO_2W* P2(const std::vector<uint8_t>& buf) {
    return reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
  }
  static void SetData(const char16_t* printer, const char16_t* value, const std::u16string& text) {
    // Writing printer data needs more rights than a handle opened with null defaults asks for, so
    // full access is requested here.
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(W(printer), &h, &all));
    // The size is in bytes with the terminator: "K1" is written as (2 + 1) * 2 = 6 bytes.
    ASSERT_EQ(SetPrinterDataW(h, W(value), REG_SZ, reinterpret_cast<LPBYTE>(const_cast<char16_t*>(text.c_str())),
                              DWORD((text.size() + 1) * 2)),
              DWORD(ERROR_SUCCESS));
    ClosePrinter(h);
  }
  // The printer data value's type and bytes; type 0 when missing.
  static std::pair<DWORD, std::string> Data(const char16_t* printer, const char16_t* value) {
    HANDLE h = nullptr;
    if (!OpenPrinterW(W(printer), &h, nullptr)) return {0, ""};
    DWORD type = 0, needed = 0;
    GetPrinterDataW(h, W(value), &type, nullptr, 0, &needed);
    std::string bytes(needed, '\0');
    // The type is reset when the read fails, so a missing value and a missing printer both come
    // back as type 0.
    if (GetPrinterDataW(h, W(value), &type, reinterpret_cast<LPBYTE>(bytes.data()), needed, &needed) != 0) type = 0;
    ClosePrinter(h);
    return {type, bytes};
  }
  // A DLL step calling the routine, its action's group holding `symbols`.
  int RunRoutine(const std::string& routine, const std::string& symbols) {
    // Builds a whole script: one step, its action and the action's group. The group routines take
    // their symbols from the running action, so a direct call fails. A symbol line has the form
    // index=!name!value!type, and each one must end in a newline.
    return Run("[Step]\n0=Exec\n[Exec]\nType=ExecuteAction\nSymbols=Group\nWait=F\n0=!DLL!setupeng!" + routine +
               "\n[Group]\nType=Symbols\n" + symbols);
  }
};

TEST_F(PrinterRoutines, DriverRecordComesFromTheSymbols) {
  // Stores the driver record except for ConfigDLL, so the first call shows that an incomplete
  // record fails without a message.
  for (auto [name, value, type] : std::vector<std::tuple<const char16_t*, const char16_t*, const char16_t*>>{
           {u"PortMonitorName", u"Brevant Port", u"string"},
           {u"DriverName", kDriver, u"string"},
           {u"DriverVersion", u"2", u"number"},
           {u"DriverDependentFiles", u",brvres.dll,brvhlp.dll", u"multistring"},
           {u"KernelModeDLL", u"ddipers.DLL", u"string"},
           {u"DataDLL", u"brv990.qzc", u"string"},
       }) {
    ASSERT_TRUE(StoreSymbol(name, value, type, false));
  }
  EXPECT_EQ(AddPrinterDriverW(), 0);  // ConfigDLL missing
  EXPECT_EQ(ErrorCount(), 0u);
  ASSERT_TRUE(StoreSymbol(u"ConfigDLL", u"brvnoui.DLL", u"string", false));
  ASSERT_EQ(AddPrinterDriverW(), 1) << (ErrorCount() ? Errors().back() : "");
  DWORD needed = 0, count = 0;
  // Asks for the size first. The strings read below point into buf.
  EnumPrinterDriversW(nullptr, nullptr, 3, nullptr, 0, &needed, &count);
  std::vector<uint8_t> buf(needed);
  ASSERT_TRUE(EnumPrinterDriversW(nullptr, nullptr, 3, buf.data(), needed, &needed, &count));
  ASSERT_EQ(count, 1u);
  const auto* d = reinterpret_cast<const DRIVER_INFO_3W*>(buf.data());
  EXPECT_EQ(d->cVersion, 2u);
  EXPECT_EQ(std::u16string(d->pName), kDriver);
  EXPECT_EQ(std::u16string(d->pConfigFile), u"brvnoui.DLL");
  EXPECT_EQ(std::u16string(d->pMonitorName), u"Brevant Port");
  // The leading comma in the symbol is the separator. The two names of 10 characters, a terminator
  // after each and the closing one make 10 + 1 + 10 + 1 + 1 = 23. The explicit length is needed
  // because a plain comparison would stop at the first terminator.
  EXPECT_EQ(std::u16string(d->pDependentFiles, 23), std::u16string(u"brvres.dll\0brvhlp.dll\0\0", 23));
  EXPECT_EQ(DeletePrinterDriverW(), 1);
  // The driver went with the first call, and removing a missing one still succeeds.
  EXPECT_EQ(DeletePrinterDriverW(), 1);  // not installed
  EXPECT_EQ(ErrorCount(), 0u);
}

TEST_F(PrinterRoutines, DriverInUseCannotBeDeleted) {
  InstallDriver();
  // A printer that uses the driver is what makes the spooler refuse its removal.
  InstallPrinter(kPrinter);
  ASSERT_TRUE(StoreSymbol(u"DriverName", kDriver, u"string", false));
  EXPECT_EQ(DeletePrinterDriverW(), 0);
  EXPECT_EQ(Errors().back(), "The printer driver could not be removed: The specified printer driver is currently in use.\r\n");
}

// Stores a complete printer record and installs its driver, but no printer. A test then changes
// one thing, such as the port or an existing printer, and sees how AddPrinterW reacts.
class PrinterAdding : public PrinterRoutines {
 protected:
  void SetUp() override {
    PrinterRoutines::SetUp();
    InstallDriver();
    ASSERT_TRUE(StoreSymbol(u"PrinterFriendlyName", kPrinter, u"string", false));
    ASSERT_TRUE(StoreSymbol(u"Port", u"LPT2:", u"string", false));
    ASSERT_TRUE(StoreSymbol(u"DriverName", kDriver, u"string", false));
    ASSERT_TRUE(StoreSymbol(u"PrintProcessor", u"BrvPrint", u"string", false));
    ASSERT_TRUE(StoreSymbol(u"PrinterAttributes", u"0x840", u"hex", false));
  }
};

TEST_F(PrinterAdding, NewPrinterTakesTheRecordAndRawByDefault) {
  ASSERT_EQ(AddPrinterW(), 1) << (ErrorCount() ? Errors().back() : "");
  auto info = Info(kPrinter);
  ASSERT_FALSE(info.empty());
  EXPECT_EQ(std::u16string(P2(info)->pPortName), u"LPT2:");
  // No symbol gives a data type, so RAW comes from the routine's default.
  EXPECT_EQ(std::u16string(P2(info)->pDatatype), u"RAW");
  EXPECT_EQ(std::u16string(P2(info)->pPrintProcessor), u"BrvPrint");
  // The mask limits the check to the two requested bits, 0x800 and 0x040, since the spooler may
  // set others.
  EXPECT_EQ(P2(info)->Attributes & 0x840u, 0x840u);
}

TEST_F(PrinterAdding, ExistingPrinterOfTheSameDriverIsLeftUnchanged) {
  // The existing printer is on LPT1: while the symbols ask for LPT2:, so the port shows whether
  // the routine touched it.
  InstallPrinter(kPrinter, kDriver, u"LPT1:");
  EXPECT_EQ(AddPrinterW(), 1);
  EXPECT_EQ(std::u16string(P2(Info(kPrinter))->pPortName), u"LPT1:");
  EXPECT_EQ(ErrorCount(), 0u);
}

TEST_F(PrinterAdding, ExistingPrinterOfAnotherDriverIsRefused) {
  InstallDriver(u"Other Driver");
  // Same name, different driver: success here would leave the caller with a printer that does not
  // use the driver it asked for.
  InstallPrinter(kPrinter, u"Other Driver");
  EXPECT_EQ(AddPrinterW(), 0);
  EXPECT_EQ(Errors().back(), "The printer could not be added: The printer already exists.\r\n");
  EXPECT_EQ(std::u16string(P2(Info(kPrinter))->pDriverName), u"Other Driver");
}

TEST_F(PrinterAdding, SpoolerRefusalIsReportedWithItsText) {
  // The port is already stored by SetUp, so this replaces it. The rest of the record stays valid,
  // which leaves the port as the one reason for the refusal.
  ASSERT_TRUE(StoreSymbol(u"Port", u"NOPORT:", u"string", true));
  EXPECT_EQ(AddPrinterW(), 0);
  EXPECT_EQ(Errors().back(), "The printer could not be added: The specified port is unknown.\r\n");
}

TEST_F(PrinterAdding, DeleteRemovesAndAMissingPrinterSucceeds) {
  ASSERT_EQ(AddPrinterW(), 1);
  EXPECT_EQ(DeletePrinter(), 1);
  EXPECT_TRUE(Info(kPrinter).empty());
  EXPECT_EQ(DeletePrinter(), 1);
  EXPECT_EQ(ErrorCount(), 0u);
}

// Provides an installed printer and the symbol that names it. The group routines work on that
// printer or, when they look for keys, on the installed printers.
class PrinterGroup : public PrinterRoutines {
 protected:
  void SetUp() override {
    PrinterRoutines::SetUp();
    InstallDriver();
    InstallPrinter(kPrinter);
    ASSERT_TRUE(StoreSymbol(u"PrinterFriendlyName", kPrinter, u"string", false));
  }
};

TEST_F(PrinterGroup, DataTypesAndBytesFollowTheSymbolTypes) {
  ASSERT_EQ(RunRoutine("DoSetPrinterData", "0=!Count!12!number\n"
                                           "1=!Blob!0A0B!binary\n"
                                           "2=!Name!$(PrinterFriendlyName)!string\n"
                                           "3=!List!,a,bc!multistring\n"
                                           "4=!Mask!0x1F!hex\n"),
            1)
      << (ErrorCount() ? Errors().back() : "");
  // Numbers and hex become four bytes, lowest first: 12 is 0C 00 00 00. The binary value keeps the
  // UTF-16 text of 0A0B with its terminator, 5 * 2 = 10 bytes, and not the two bytes it spells.
  // The name is expanded before it is written: 11 characters and a terminator make 24 bytes. The
  // list a, bc takes 2 + 3 + 1 = 6 characters, so 12 bytes. Lengths are explicit because of the
  // zeros, and literals are split where a digit after \0 would join the escape.
  struct Case {
    const char16_t* value;
    DWORD type;
    std::string bytes;
  } cases[] = {
      {u"Count", REG_DWORD, std::string("\x0C\0\0\0", 4)},
      {u"Blob", REG_BINARY, std::string("0\0A\0" "0\0B\0\0\0", 10)},
      {u"Name", REG_SZ, std::string("B\0r\0e\0v\0a\0n\0t\0 \0" "9\0" "9\0" "0\0\0\0", 24)},
      {u"List", REG_MULTI_SZ, std::string("a\0\0\0b\0c\0\0\0\0\0", 12)},
      {u"Mask", REG_DWORD, std::string("\x1F\0\0\0", 4)},
  };
  for (const Case& c : cases) {
    auto [type, bytes] = Data(kPrinter, c.value);
    EXPECT_EQ(type, c.type) << Narrow(c.value);
    EXPECT_EQ(bytes, c.bytes) << Narrow(c.value);
  }
  EXPECT_THAT(Log(), HasSubstr("Blob = 0A0B REG_BINARY\r\n"));
}

TEST_F(PrinterGroup, UnusableSymbolTypeStopsTheWritesWithItsName) {
  // A bool has no printer data type. The symbols are written in their order, so First is stored,
  // Flag fails and Never is not reached. CurrentValue and CurrentType are left describing the
  // symbol that failed.
  EXPECT_EQ(RunRoutine("DoSetPrinterData", "0=!First!1!number\n1=!Flag!TRUE!bool\n2=!Never!2!number\n"), 0);
  EXPECT_EQ(Errors().back(), "The printer setting Flag is missing.");
  EXPECT_EQ(Value(u"CurrentValue"), u"TRUE");
  EXPECT_EQ(Value(u"CurrentType"), u"bool");
  EXPECT_EQ(Data(kPrinter, u"First").first, DWORD(REG_DWORD));  // written before the failure stays
  EXPECT_EQ(Data(kPrinter, u"Never").first, 0u);
}

TEST_F(PrinterGroup, GroupRoutinesNeedTheirPrinterAndSymbols) {
  // Called directly, without an action to take symbols from, the three routines fail and report
  // nothing.
  EXPECT_EQ(DoSetPrinterData(), 0);  // no running object
  EXPECT_EQ(SetPrinterAttributes(), 0);
  EXPECT_EQ(FlagKeysInUse(), 0);
  EXPECT_EQ(ErrorCount(), 0u);

  // Here an action runs but its group is empty, which is an error with a message of its own.
  EXPECT_EQ(RunRoutine("DoSetPrinterData", ""), 0);
  EXPECT_EQ(Errors().back(), "No printer settings are given to write.");
  ASSERT_TRUE(StoreSymbol(u"PrinterFriendlyName", u"Nobody's Printer", u"string", true));
  EXPECT_EQ(RunRoutine("DoSetPrinterData", "0=!Some!1!number\n"), 0);
  EXPECT_EQ(Errors().back(), "The printer could not be opened: Nobody's Printer");
}

TEST_F(PrinterGroup, OnlyTrueSetsAnAttributeBit) {
  // The value is compared without regard to case, since lower-case true sets the bit. FALSE leaves
  // its bit clear.
  ASSERT_EQ(RunRoutine("SetPrinterAttributes", "0=!PrinterDefault!true!bool\n1=!PrinterEnableBidi!FALSE!bool\n"), 1)
      << (ErrorCount() ? Errors().back() : "");
  DWORD a = P2(Info(kPrinter))->Attributes;
  EXPECT_EQ(a & PRINTER_ATTRIBUTE_DEFAULT, DWORD(PRINTER_ATTRIBUTE_DEFAULT));
  EXPECT_EQ(a & PRINTER_ATTRIBUTE_ENABLE_BIDI, 0u);
  DWORD needed = 0, count = 0;
  // The attribute bit alone would not prove much, so the spooler is also asked which printer is
  // the default one.
  EnumPrintersW(PRINTER_ENUM_DEFAULT, nullptr, 4, nullptr, 0, &needed, &count);
  std::vector<uint8_t> buf(needed);
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_DEFAULT, nullptr, 4, buf.data(), needed, &needed, &count));
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_4W*>(buf.data())->pPrinterName), kPrinter);

  // T is accepted as a symbol value but does not count as true: the routine succeeds and the
  // hidden bit stays clear.
  ASSERT_EQ(RunRoutine("SetPrinterAttributes", "0=!PrinterShared!TRUE!bool\n1=!PrinterHidden!T!bool\n"), 1);
  a = P2(Info(kPrinter))->Attributes;
  EXPECT_EQ(a & PRINTER_ATTRIBUTE_SHARED, DWORD(PRINTER_ATTRIBUTE_SHARED));
  EXPECT_EQ(a & PRINTER_ATTRIBUTE_HIDDEN, 0u);
}

TEST_F(PrinterGroup, AttributeSymbolsMustBeKnownBools) {
  // Two different refusals: PrinterColor is not an attribute name the routine knows, while
  // PrinterQueued is known but has the wrong type and is reported as missing.
  EXPECT_EQ(RunRoutine("SetPrinterAttributes", "0=!PrinterColor!true!bool\n"), 0);
  EXPECT_EQ(Errors().back(), "The symbol line or name PrinterColor is not valid.");
  EXPECT_EQ(RunRoutine("SetPrinterAttributes", "0=!PrinterQueued!1!number\n"), 0);
  EXPECT_EQ(Errors().back(), "The printer setting PrinterQueued is missing.");
}

TEST_F(PrinterGroup, KeysInUseAreThoseSomePrinterHolds) {
  InstallPrinter(u"Second");
  // Just the second printer holds the key, and one holder is enough. The routine answers in a new
  // symbol, the key's name followed by InUse, and stores FALSE for a key that no printer has.
  SetData(u"Second", u"Printer Key", u"K1");
  ASSERT_EQ(RunRoutine("FlagKeysInUse", "0=!Printer Key!K1!string\n1=!Other Key!K2!string\n"), 1);
  EXPECT_EQ(Value(u"Printer Key InUse"), u"TRUE");
  EXPECT_EQ(Value(u"Other Key InUse"), u"FALSE");
}

TEST_F(PrinterGroup, FriendlyNameIsThePrinterWithThisInstallationsKey) {
  ASSERT_TRUE(StoreSymbol(u"Printer Key", u"K7", u"string", false));
  // No printer holds a key yet, so there is nothing to find.
  EXPECT_EQ(GetCurrentPrinterFriendlyName(), 0);
  InstallPrinter(u"Another");
  SetData(u"Another", u"Printer Key", u"K7");
  // K70 begins with K7, so a prefix comparison could pick this printer by mistake.
  SetData(kPrinter, u"Printer Key", u"K70");  // not equal: exact match only
  ASSERT_EQ(GetCurrentPrinterFriendlyName(), 1);
  // The name stored by SetUp is replaced with that of the printer found.
  EXPECT_EQ(Value(u"PrinterFriendlyName"), u"Another");
  EXPECT_EQ(Value(u"Printer Key InUse"), u"TRUE");
}

// Uses the base fixture because the others install a driver, and PrinterGroup a printer as well.
// The stored name must survive the failed search.
TEST_F(PrinterRoutines, FriendlyNameOnAMachineWithoutPrintersFailsAndKeepsTheName) {
  ASSERT_TRUE(StoreSymbol(u"Printer Key", u"K7", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"PrinterFriendlyName", u"Kept", u"string", false));
  EXPECT_EQ(GetCurrentPrinterFriendlyName(), 0);
  EXPECT_EQ(Value(u"PrinterFriendlyName"), u"Kept");
}

// What the spooler refuses an ordinary user reaches the report with the
// system's text.
TEST_F(PrinterAdding, RefusalsOfAnOrdinaryUserCarryTheSystemsText) {
  // The printer is added while the rights are still there. Without it DeletePrinter would succeed,
  // as it does for a missing printer, and would not meet the refusal.
  ASSERT_EQ(AddPrinterW(), 1);
  // Completes the driver record. With a symbol missing, AddPrinterDriverW would fail silently
  // before it asks the spooler.
  for (auto [name, value, type] : std::vector<std::tuple<const char16_t*, const char16_t*, const char16_t*>>{
           {u"PortMonitorName", u"Local Port", u"string"},
           {u"PortMonitorDLL", u"brvmon.dll", u"string"},
           {u"DriverVersion", u"2", u"number"},
           {u"DriverDependentFiles", u",a.dll", u"multistring"},
           {u"KernelModeDLL", u"ddipers.DLL", u"string"},
           {u"DataDLL", u"brv990.qzc", u"string"},
           {u"ConfigDLL", u"brvnoui.DLL", u"string"},
       }) {
    ASSERT_TRUE(StoreSymbol(name, value, type, false));
  }
  // From here on the spooler treats the caller as an ordinary user, so the setup that needs rights
  // has to come earlier.
  plat::machine::Set("Admin", "0");
  const std::string denied = "Access is denied.\r\n";
  struct Case {
    // The pointer's type picks the forms without arguments, which are the routines and not the
    // spooler functions of the same names.
    int (*routine)();
    std::string text;
  } cases[] = {
      {&AddPrinterDriverW, "The printer driver could not be added: " + denied},
      {&DeletePrinterDriverW, "The printer driver could not be removed: " + denied},
      {&DeletePrinter, "The printer could not be opened for removal: " + denied},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.routine(), 0) << c.text;
    EXPECT_EQ(Errors().back(), c.text);
  }
  // A new name is needed, because for the existing printer with the same driver AddPrinterW
  // returns 1 and there would be no refusal to report.
  ASSERT_TRUE(StoreSymbol(u"PrinterFriendlyName", u"Brand New", u"string", true));
  EXPECT_EQ(AddPrinterW(), 0);
  EXPECT_EQ(Errors().back(), "The printer could not be added: " + denied);
}

}  // namespace

// The printer identity against the machine's spooler and settings store.
#include <cstring>
#include <string>

#include <cisstringlist.h>
#include <nt/profile.h>
#include <plat/root.h>

#include "ntdevmode.h"
#include "perprinter.h"
#include "printer_fixture.h"

using namespace printers;

namespace {

// GetStr counts characters without the terminator, so the buffer must be at least one longer than
// count. It starts unset, so even a failing call has to leave a terminated text.
std::u16string Get(PerPrinter& p, PerPrinterWellKnown key, PerPrinterErr* error, unsigned short count = 256) {
  WCHAR buffer[260];
  *error = p.GetStr(key, buffer, count);
  return buffer;
}

// Reads one value of a shared section. A store that cannot be opened and a key that is not there
// both give (missing), which no test stores.
std::u16string Shared(const std::u16string& section, const char16_t* key) {
  CISErr e = CISErrOK;
  CrossInstanceStore store(&e, section.c_str(), CISTypeShared, u"");
  WCHAR buffer[128] = {0};
  if (e != CISErrOK || store.RetrieveStr(key, buffer, 128) != CISErrOK) return u"(missing)";
  return buffer;
}

// Registers the driver anew for each test; the printers are added by the tests themselves.
class PerPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override { AddDriver(); }
};

TEST_F(PerPrinterTest, ModelNameFallsBackFromPrinterDataToStoreToName) {
  AddPrinter(u"With Data");
  SetData(u"With Data", u"Printer Model Name", u"Example Model");
  AddPrinter(u"In Store");
  StoreEntry(u"In Store", u"1Printer Model Name", u"Stored Model");
  AddPrinter(u"Bare");
  // Stored with its NUL (and whatever follows): the text ends there.
  AddPrinter(u"With Nul");
  // The length is given because the literal would otherwise end at its NUL: 9 characters, the NUL
  // and 4 of junk make 14.
  SetData(u"With Nul", u"Printer Model Name", std::u16string(u"Nul Model\0junk", 14));
  // The result tells a real model name from a stand-by: Bare gets its own name back with
  // PerPrinterNoData, and a printer that is not installed gets its name with PerPrinterNoPrinter.
  struct Case {
    const char16_t* printer;
    PerPrinterErr result;
    const char16_t* model;
  } cases[] = {
      {u"With Data", PerPrinterOK, u"Example Model"},
      {u"With Nul", PerPrinterOK, u"Nul Model"},
      {u"In Store", PerPrinterOK, u"Stored Model"},
      {u"Bare", PerPrinterNoData, u"Bare"},
      {u"Not Installed", PerPrinterNoPrinter, u"Not Installed"},
  };
  for (const Case& c : cases) {
    // Starts as a failure, so the constructor must write its result. It succeeds even for the
    // printer that is not installed, because the spooler is not needed yet.
    PerPrinterErr e = PerPrinterFailed;
    PerPrinter p(&e, u"LPT1", c.printer);
    ASSERT_EQ(e, PerPrinterOK);
    EXPECT_EQ(Get(p, PerPrinterModelName, &e), c.model);
    EXPECT_EQ(e, c.result);
  }
  // Within count characters with the terminator: the name is cut to count - 1.
  WCHAR small[4];
  // Here the count includes the terminator, unlike in GetStr: 3 leaves room for two letters.
  EXPECT_EQ(GetRealName(u"Bare", nullptr, small, 3), PerPrinterNoData);
  EXPECT_EQ(std::u16string(small), u"Ba");
  EXPECT_EQ(GetRealName(nullptr, nullptr, small, 3), PerPrinterFailed);
}

TEST_F(PerPrinterTest, StoreNameAndCompositeNameOfANetworkPrinter) {
  AddInitialised(u"\\\\HOST\\Office Printer", u"Example Model");
  PerPrinterErr e = PerPrinterFailed;
  PerPrinter p(&e, u"", u"\\\\HOST\\Office Printer");
  ASSERT_EQ(e, PerPrinterOK);
  // The store name is the server prefix, the model name and the install time. The printer's own
  // name is not in it.
  const std::u16string store = std::u16string(u"\\\\HOST\\Example Model") + kInstallTime;
  EXPECT_EQ(Get(p, PerPrinterStoreName, &e), store);
  EXPECT_EQ(e, PerPrinterOK);
  WCHAR composite[256];
  EXPECT_EQ(CreateCompositeMangledName(composite, 256, u"\\\\HOST\\Office Printer", nullptr), PerPrinterOK);
  EXPECT_EQ(std::u16string(composite), std::u16string(u",,HOST,Example Model") + kInstallTime);

  // A local printer has no server part; running out of room gives -744 with
  // what fitted.
  AddInitialised(u"Desk", u"Example Model");
  WCHAR name[256];
  EXPECT_EQ(GetCISPrinterName(u"Desk", nullptr, name, 256), PerPrinterOK);
  EXPECT_EQ(std::u16string(name), std::u16string(u"Example Model") + kInstallTime);
  // 20 with the terminator leaves 19 characters: the 13 of the model and the first 6 of the
  // install time.
  EXPECT_EQ(GetCISPrinterName(u"Desk", nullptr, name, 20), PerPrinterCut);
  EXPECT_EQ(std::u16string(name), u"Example ModelWed Ja");
  // The cut may fall inside the server part: 5 leaves four characters, the two backslashes and HO.
  EXPECT_EQ(GetCISPrinterName(u"\\\\HOST\\Office Printer", nullptr, name, 5), PerPrinterCut);
  EXPECT_EQ(std::u16string(name), u"\\\\HO");
}

TEST_F(PerPrinterTest, StoreNameNeedsModelAndInstallTime) {
  AddPrinter(u"Bare");
  PerPrinterErr e = PerPrinterFailed;
  PerPrinter bare(&e, u"", u"Bare");
  ASSERT_EQ(e, PerPrinterOK);
  // The printer's name is good enough as a model name for display, but a store name is not built
  // from it: the next request gives an empty text.
  EXPECT_EQ(Get(bare, PerPrinterModelName, &e), u"Bare");
  EXPECT_EQ(e, PerPrinterNoData);
  EXPECT_EQ(Get(bare, PerPrinterStoreName, &e), u"");
  EXPECT_EQ(e, PerPrinterNoData);

  AddPrinter(u"No Time");
  SetData(u"No Time", u"Printer Model Name", u"Example Model");
  WCHAR name[256];
  // The buffer is large enough here; a missing install time also gives PerPrinterCut.
  EXPECT_EQ(GetMangleName(u"No Time", nullptr, name, 256), PerPrinterCut);
  EXPECT_EQ(GetCISPrinterName(u"No Time", nullptr, name, 256), PerPrinterCut);
  EXPECT_EQ(GetMangleName(u"Not Installed", nullptr, name, 256), PerPrinterNoPrinter);
}

TEST_F(PerPrinterTest, PortIsStoredOnceWithoutItsColon) {
  AddInitialised(u"Office", u"Example Model", u"LPT2:");
  PerPrinterErr e = PerPrinterFailed;
  PerPrinter given(&e, u"LPT1:", u"Office");
  ASSERT_EQ(e, PerPrinterOK);
  EXPECT_EQ(Get(given, PerPrinterPort, &e), u"LPT1");
  // A port given to the constructor is final, and so is the name. The model name is no key for
  // SetStr at all, hence the different result.
  EXPECT_EQ(given.SetStr(PerPrinterPort, u"LPT3:"), PerPrinterFailed);
  EXPECT_EQ(given.SetStr(PerPrinterName, u"Other"), PerPrinterFailed);
  EXPECT_EQ(given.SetStr(PerPrinterModelName, u"Other"), PerPrinterBadKey);

  // An empty port is the spooler's, taken when first asked for.
  PerPrinter spooled(&e, u"", u"Office");
  ASSERT_EQ(e, PerPrinterOK);
  EXPECT_EQ(Get(spooled, PerPrinterPort, &e), u"LPT2");
  EXPECT_EQ(e, PerPrinterOK);

  // A pool keeps its list; only the final ':' goes.
  AddInitialised(u"Pool", u"Example Model", u"LPT1:,LPT2:");
  WCHAR port[256];
  EXPECT_EQ(GetPortName(u"Pool", nullptr, port, 256), PerPrinterOK);
  EXPECT_EQ(std::u16string(port), u"LPT1:,LPT2");
  // The count includes the terminator, so three letters fit.
  EXPECT_EQ(GetPortName(u"Pool", nullptr, port, 4), PerPrinterCut);
  EXPECT_EQ(std::u16string(port), u"LPT");
  EXPECT_EQ(GetPortName(u"Not Installed", nullptr, port, 256), PerPrinterFailed);

  // Over-long or empty ports are refused.
  const std::u16string longPort(128, u'P');
  PerPrinter tooLong(&e, longPort.c_str(), u"Office");
  EXPECT_EQ(e, PerPrinterFailed);
  // The empty port leaves it open, so the refusal below is due to the value: without its colon
  // nothing remains.
  PerPrinter colon(&e, u"", u"Office");
  EXPECT_EQ(colon.SetStr(PerPrinterPort, u":"), PerPrinterFailed);
}

TEST_F(PerPrinterTest, NamesComeFromAnOpenHandle) {
  AddInitialised(u"Office", u"Example Model", u"LPT2:");
  HANDLE h = Open(u"Office");
  // The constructor takes the handle as a LONG, which selects it over the one taking names.
  LONG handle = HandleToLong(h);
  PerPrinterErr e = PerPrinterFailed;
  {
    // Lives in its own block so that its destructor has run before the handle is tried again.
    PerPrinter p(&e, handle);
    ASSERT_EQ(e, PerPrinterOK);
    EXPECT_EQ(Get(p, PerPrinterName, &e), u"Office");
    EXPECT_EQ(Get(p, PerPrinterPort, &e), u"LPT2");
    EXPECT_EQ(Get(p, PerPrinterModelName, &e), u"Example Model");
  }
  // The handle stays the caller's.
  DWORD needed = 0;
  // Asks with no buffer. An open handle answers that the buffer is too small, which a closed one
  // could not.
  GetPrinterW(h, 2, nullptr, 0, &needed);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_TRUE(ClosePrinter(h));

  // A zero handle fails the constructor and leaves an object without a name, whose later calls
  // give PerPrinterBadPointer.
  LONG none = 0;
  PerPrinter p(&e, none);
  EXPECT_EQ(e, PerPrinterFailed);
  WCHAR buffer[8];
  EXPECT_EQ(p.GetStr(PerPrinterName, buffer, 7), PerPrinterBadPointer);
}

TEST_F(PerPrinterTest, NonAsciiNameBreaksTheInvariant) {
  PerPrinterErr e = PerPrinterOK;
  PerPrinter p(&e, u"LPT1", u"Caf\u00e9");
  EXPECT_EQ(e, PerPrinterBadPointer);
  WCHAR text[64];
  for (PerPrinterWellKnown key : {PerPrinterName, PerPrinterPort, PerPrinterModelName, PerPrinterQZCFileName,
                                  PerPrinterStoreName, PerPrinterWellKnown(9)}) {
    // A mark that the failing call must remove: the caller gets an empty text and not an old one.
    // Key 9 gives the same result as the others, so the object is checked before the key.
    text[0] = u'x';
    EXPECT_EQ(p.GetStr(key, text, 63), PerPrinterBadPointer) << int(key);
    EXPECT_EQ(text[0], 0);
  }
  EXPECT_EQ(p.SetStr(PerPrinterPort, u"LPT2"), PerPrinterBadPointer);
  NTDEVMODE dm;
  // Starts as a nonzero value; the test looks at the result of the call and not at the length.
  unsigned short length = 7;
  EXPECT_EQ(p.GetBytes(PerPrinterDevMode, &dm, sizeof dm, &length), PerPrinterBadPointer);
  EXPECT_EQ(p.SetBytes(PerPrinterDevMode, &dm, sizeof dm), PerPrinterBadPointer);
  EXPECT_FALSE(p.IsInvariant());
  // So is any name outside 32 to 126, or with a blank at either end.
  for (const char16_t* bad : {u"", u" Office", u"Office ", u"Off\tice", u"Caf\u00e9"})
    EXPECT_FALSE(IsWellFormed(bad));
  EXPECT_FALSE(IsWellFormed(nullptr));
  EXPECT_TRUE(IsWellFormed(u"\\\\HOST\\Office Printer~"));
}

TEST_F(PerPrinterTest, BadArgumentsGiveBadPointer) {
  PerPrinterErr e = PerPrinterOK;
  PerPrinter noName(&e, u"LPT1", nullptr);
  EXPECT_EQ(e, PerPrinterBadPointer);
  PerPrinter noPort(&e, nullptr, u"Office");
  EXPECT_EQ(e, PerPrinterBadPointer);
  PerPrinter unknown(&e, u"", u"Not Installed");
  EXPECT_EQ(e, PerPrinterOK);  // the name is as given; the port is asked for later
  WCHAR text[8];
  EXPECT_EQ(unknown.GetStr(PerPrinterName, nullptr, 7), PerPrinterBadPointer);
  // The port was left open, so it is fetched from the spooler now, and this is where the missing
  // printer shows.
  EXPECT_EQ(unknown.GetStr(PerPrinterPort, text, 7), PerPrinterFailed);
  EXPECT_EQ(unknown.SetStr(PerPrinterPort, nullptr), PerPrinterBadPointer);
  unsigned short length = 0;
  EXPECT_EQ(unknown.GetBytes(PerPrinterDevMode, text, sizeof text, nullptr), PerPrinterBadPointer);
  EXPECT_EQ(unknown.GetBytes(PerPrinterDevMode, nullptr, 1312, &length), PerPrinterBadPointer);
  // 257 characters are too many for a name. That is PerPrinterFailed, while a null pointer gives
  // PerPrinterBadPointer.
  const std::u16string longName(257, u'N');
  PerPrinter tooLong(&e, u"", longName.c_str());
  EXPECT_EQ(e, PerPrinterFailed);
}

TEST_F(PerPrinterTest, NameIsCutToTheCount) {
  PerPrinterErr e = PerPrinterFailed;
  PerPrinter p(&e, u"LPT1", u"Office Printer");
  ASSERT_EQ(e, PerPrinterOK);
  // Five characters fit besides the terminator. With 14, the exact length of the name, nothing is
  // cut.
  EXPECT_EQ(Get(p, PerPrinterName, &e, 5), u"Offic");
  EXPECT_EQ(e, PerPrinterCut);
  EXPECT_EQ(Get(p, PerPrinterName, &e, 14), u"Office Printer");
  EXPECT_EQ(e, PerPrinterOK);
  // An unknown key leaves an empty text and not the old content.
  EXPECT_EQ(Get(p, PerPrinterWellKnown(3), &e), u"");
  EXPECT_EQ(e, PerPrinterBadKey);
}

TEST_F(PerPrinterTest, DevModeIsTheValidStoredOneOrTheDefault) {
  NTDEVMODE stored;
  SetDefaultDevMode(&stored, u"Office", 0);
  stored.dmPublic.dmCopies = 3;
  stored.dmColorLevel = 4;
  AddPrinter(u"Office", u"LPT1:", &stored.dmPublic);
  NTDEVMODE broken = stored;
  // One wrong bit in the tail signature is enough for the stored record to be dropped.
  broken.dmTailSignature ^= 1;
  AddPrinter(u"Broken", u"LPT1:", &broken.dmPublic);
  AddPrinter(u"None");

  NTDEVMODE fallback;
  // Made for the name Broken, because the default record carries the printer's name and the
  // comparison covers every byte.
  SetDefaultDevMode(&fallback, u"Broken", 0);
  struct Case {
    const char16_t* printer;
    // A damaged stored record gives PerPrinterOK too, so the result does not tell a caller that
    // the default was used.
    PerPrinterErr result;
    const NTDEVMODE* expected;
  } cases[] = {{u"Office", PerPrinterOK, &stored}, {u"Broken", PerPrinterOK, &fallback}};
  for (const Case& c : cases) {
    PerPrinterErr e = PerPrinterFailed;
    PerPrinter p(&e, u"", c.printer);
    NTDEVMODE dm;
    unsigned short length = 0;
    EXPECT_EQ(p.GetBytes(PerPrinterDevMode, &dm, sizeof dm, &length), c.result);
    EXPECT_EQ(length, 1312);
    EXPECT_EQ(std::memcmp(&dm, c.expected, sizeof dm), 0);
  }

  PerPrinterErr e = PerPrinterFailed;
  PerPrinter none(&e, u"", u"None");
  NTDEVMODE dm;
  unsigned short length = 0;
  EXPECT_EQ(none.GetBytes(PerPrinterDevMode, &dm, sizeof dm, &length), PerPrinterOK);
  EXPECT_TRUE(ValidDevMode(&dm));

  // The spooler cannot be asked: the default still arrives, with -745.
  PerPrinter unknown(&e, u"LPT1", u"Not Installed");
  // Cleared first, so the record found valid below must come from this call.
  std::memset(&dm, 0, sizeof dm);
  EXPECT_EQ(unknown.GetBytes(PerPrinterDevMode, &dm, sizeof dm, &length), PerPrinterNoPrinter);
  EXPECT_EQ(length, 1312);
  EXPECT_TRUE(ValidDevMode(&dm));

  uint8_t small[1000];
  // A nonzero start shows that the length is set to 0 on failure. 1000 bytes cannot hold the 1312,
  // and a part of the record is not counted as delivered.
  length = 99;
  PerPrinter office(&e, u"", u"Office");
  EXPECT_EQ(office.GetBytes(PerPrinterDevMode, small, sizeof small, &length), PerPrinterCut);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(office.GetBytes(PerPrinterName, &dm, sizeof dm, &length), PerPrinterBadKey);
}

TEST_F(PerPrinterTest, SetBytesRecordsNamesAndLeavesTheSpoolerAlone) {
  NTDEVMODE stored;
  SetDefaultDevMode(&stored, u"Office", 0);
  stored.dmPublic.dmCopies = 3;
  AddPrinter(u"Office", u"LPT2:", &stored.dmPublic);
  SetData(u"Office", u"Printer Model Name", u"Example Model");
  SetData(u"Office", u"Install Time", kInstallTime);

  PerPrinterErr e = PerPrinterFailed;
  PerPrinter p(&e, u"", u"Office");
  NTDEVMODE other;
  SetDefaultDevMode(&other, u"Office", 0);
  // Differs from the 3 copies the spooler holds, so the read further down tells which record it
  // got.
  other.dmPublic.dmCopies = 9;
  EXPECT_EQ(p.SetBytes(PerPrinterDevMode, &other, sizeof other), PerPrinterOK);
  // The shared section is named by model and install time, as a local printer has no server part.
  const std::u16string section = std::u16string(u"Example Model") + kInstallTime;
  EXPECT_EQ(Shared(section, u"FriendlyName"), u"Office");
  // The object was built with an empty port, so the spooler's was fetched for this, without its
  // colon.
  EXPECT_EQ(Shared(section, u"PortName"), u"LPT2");

  NTDEVMODE dm;
  unsigned short length = 0;
  EXPECT_EQ(p.GetBytes(PerPrinterDevMode, &dm, sizeof dm, &length), PerPrinterOK);
  // Still 3: SetBytes succeeded, but the record it was given did not reach the spooler.
  EXPECT_EQ(dm.dmPublic.dmCopies, 3);
  EXPECT_EQ(p.SetBytes(PerPrinterPort, &other, sizeof other), PerPrinterBadKey);

  // Without a model name there is no section to write.
  AddPrinter(u"Bare");
  PerPrinter bare(&e, u"", u"Bare");
  EXPECT_EQ(bare.SetBytes(PerPrinterDevMode, &other, sizeof other), PerPrinterNoData);

  // A composite name longer than a store section is refused, not cut into
  // a section another printer could share.
  const std::u16string server = u"\\\\" + std::u16string(180, u'H') + u"\\";
  const std::u16string longName = server + u"P";
  AddInitialised(longName.c_str(), u"Example Model");
  PerPrinter remote(&e, u"", longName.c_str());
  ASSERT_EQ(e, PerPrinterOK);
  EXPECT_EQ(remote.SetBytes(PerPrinterDevMode, &other, sizeof other), PerPrinterFailed);
  std::u16string cut = u",," + std::u16string(180, u'H') + u",Example Model" + kInstallTime;
  // The name a plain cut would have produced. Nothing may be found under it.
  cut.resize(CrossInstanceStore::kMaxSection);
  EXPECT_EQ(Shared(cut, u"FriendlyName"), u"(missing)");
}

TEST_F(PerPrinterTest, CapabilityFileFromPrinterDataOrTheModelsStoreSection) {
  AddInitialised(u"With Data", u"Example Model");
  // Printer data is asked first; the store entry below stands under the model's name, not the
  // printer's, so printers of one model share it.
  SetData(u"With Data", u"QZCFileName", u"brv990.qzc");
  AddInitialised(u"From Store", u"Stored Model");
  StoreEntry(u"Stored Model", u"1QZCFileName", u"brv500.qzc");
  AddInitialised(u"Neither", u"Unknown Model");
  struct Case {
    const char16_t* printer;
    PerPrinterErr result;
    const char16_t* file;
  } cases[] = {
      {u"With Data", PerPrinterOK, u"brv990.qzc"},
      {u"From Store", PerPrinterOK, u"brv500.qzc"},
      {u"Neither", PerPrinterNoData, u""},
  };
  for (const Case& c : cases) {
    PerPrinterErr e = PerPrinterFailed;
    PerPrinter p(&e, u"", c.printer);
    EXPECT_EQ(Get(p, PerPrinterQZCFileName, &e), c.file);
    EXPECT_EQ(e, c.result);
  }
  // No model name either: its lookup's result.
  AddPrinter(u"Bare");
  WCHAR file[64];
  // When the model name cannot be found, its result is passed on, so a bare printer and one that
  // is not installed can be told apart.
  EXPECT_EQ(GetQZCFileName(u"LPT1", u"Bare", nullptr, file, 64), PerPrinterNoData);
  EXPECT_EQ(GetQZCFileName(u"LPT1", u"Not Installed", nullptr, file, 64), PerPrinterNoPrinter);
  EXPECT_EQ(std::u16string(file), u"");
}

TEST_F(PerPrinterTest, FriendlyNamesOfAModelInEnumerationOrder) {
  AddInitialised(u"Zeta", u"Example Model");
  AddInitialised(u"Alpha", u"Example Model");
  AddInitialised(u"Other", u"Another Model");
  AddInitialised(u"\\\\HOST\\Office", u"Example Model");
  // Differs from the wanted model in case alone and must stay out of the list: three names match,
  // not four.
  AddInitialised(u"Lower", u"example model");
  CISStringList list;
  ASSERT_EQ(EnumerateFriendlyNames(u"Example Model", &list), PerPrinterOK);
  ASSERT_EQ(list.Count(), 3);
  // The list counts from 1. Alpha was added after Zeta but comes first, so the order is not that
  // of adding.
  EXPECT_EQ(std::u16string(list.Find(1)), u"Alpha");
  EXPECT_EQ(std::u16string(list.Find(2)), u"Zeta");
  EXPECT_EQ(std::u16string(list.Find(3)), u"\\\\HOST\\Office");
  EXPECT_EQ(EnumerateFriendlyNames(nullptr, &list), PerPrinterFailed);
  EXPECT_EQ(GetFriendlyNamesList(u"Example Model", nullptr), PerPrinterFailed);
}

TEST_F(PerPrinterTest, HandleNameTypesFollowsTheSystemVersion) {
  AddInitialised(u"A Printer Name Longer Than Thirty-One", u"Example Model");
  // Versions 4.0 and 3.95 give the model name and result 0. The others give the printer's own
  // name, cut to 31 characters, and a nonzero result.
  struct Case {
    const char* major;
    const char* minor;
    unsigned char result;
    const char16_t* name;
  } cases[] = {
      {"4", "0", 0, u"Example Model"},
      {"3", "95", 0, u"Example Model"},
      {"3", "51", 51, u"A Printer Name Longer Than Thir"},
      {"5", "0", 5, u"A Printer Name Longer Than Thir"},
  };
  for (const Case& c : cases) {
    plat::machine::Set("OSMajor", c.major);
    plat::machine::Set("OSMinor", c.minor);
    WCHAR buffer[64];
    // Filled with ones, so the check of the last element can see that zeroing reached past the
    // text.
    std::memset(buffer, 0xFF, sizeof buffer);
    // The size is in bytes here, 128 for the 64 characters, unlike the character counts used
    // elsewhere.
    EXPECT_EQ(HandleNameTypes(u"A Printer Name Longer Than Thirty-One", buffer, sizeof buffer), c.result);
    EXPECT_EQ(std::u16string(buffer), c.name);
    EXPECT_EQ(buffer[63], 0);  // the whole buffer was zeroed
  }
  WCHAR real[32];
  EXPECT_EQ(ConvertFriendlyToReal(u"A Printer Name Longer Than Thirty-One", real, sizeof real), PerPrinterOK);
  EXPECT_EQ(std::u16string(real), u"Example Model");
}

TEST_F(PerPrinterTest, CopiesKeepNamesPortAndStoreName) {
  AddInitialised(u"Office", u"Example Model", u"LPT2:");
  PerPrinterErr e = PerPrinterFailed;
  PerPrinter p(&e, u"LPT1:", u"Office");
  // Asking for the store name makes p keep it, and the copy below depends on that.
  const std::u16string store = Get(p, PerPrinterStoreName, &e);
  ASSERT_EQ(e, PerPrinterOK);
  // The spooler's model changes; the copy keeps the store name it was given.
  SetData(u"Office", u"Printer Model Name", u"Renamed Model");
  PerPrinter copy(p);
  EXPECT_EQ(Get(copy, PerPrinterName, &e), u"Office");
  EXPECT_EQ(Get(copy, PerPrinterPort, &e), u"LPT1");
  EXPECT_EQ(Get(copy, PerPrinterStoreName, &e), store);

  // Has a port of its own. Assignment replaces it, although SetStr would refuse to.
  PerPrinter assigned(&e, u"COM1", u"Other");
  assigned = p;
  EXPECT_EQ(Get(assigned, PerPrinterPort, &e), u"LPT1");
  const PerPrinter& itself = assigned;  // a self-assignment the compiler does not flag
  assigned = itself;
  EXPECT_EQ(Get(assigned, PerPrinterName, &e), u"Office");
  EXPECT_TRUE(p.IsInvariant());

  PerPrinter broken(&e, u"LPT1", u"Caf\u00e9");
  // Copying a broken object gives a broken one, which answers like its source. Assigning it also
  // drops the good names the target had.
  PerPrinter fromBroken(broken);
  EXPECT_EQ(Get(fromBroken, PerPrinterName, &e), u"");
  EXPECT_EQ(e, PerPrinterBadPointer);
  assigned = broken;
  EXPECT_EQ(Get(assigned, PerPrinterName, &e), u"");
  EXPECT_EQ(e, PerPrinterBadPointer);
}

TEST_F(PerPrinterTest, IsInvariantNeedsAStoreName) {
  AddInitialised(u"Office", u"Example Model");
  AddPrinter(u"Bare");
  PerPrinterErr e = PerPrinterFailed;
  PerPrinter office(&e, u"", u"Office");
  PerPrinter bare(&e, u"", u"Bare");
  EXPECT_TRUE(office.IsInvariant());
  // Bare has a valid name but no model, so no store name can be built and the check fails.
  EXPECT_FALSE(bare.IsInvariant());
  // Asked through a copy: nothing was read into the object itself.
  SetData(u"Office", u"Printer Model Name", u"Later Model");
  // Had IsInvariant kept the store name in office, the old Example Model would be returned here.
  EXPECT_EQ(Get(office, PerPrinterStoreName, &e), std::u16string(u"Later Model") + kInstallTime);
}

TEST_F(PerPrinterTest, CompositeSectionIsCopiedWithinTheBuffer) {
  WCHAR buffer[6] = {u'x', 0};
  CreateCompositeSection(nullptr, u"Section", buffer, 6);
  // Six elements hold five letters and the terminator.
  EXPECT_EQ(std::u16string(buffer), u"Secti");
  // A null section leaves the buffer as it was.
  CreateCompositeSection(nullptr, nullptr, buffer, 6);
  EXPECT_EQ(std::u16string(buffer), u"Secti");
}

}  // namespace

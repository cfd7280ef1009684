// The internal-error record in the settings store and the error display
// through the message library, checked in the library's own log.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <nt/profile.h>
#include <plat/root.h>

#include "../src/pqx_messages.h"
#include "pqxerror.h"

namespace {

// Reads one entry of the Common section. An absent entry comes back as "(missing)", so a test can
// tell it from an entry stored as an empty string. The buffer holds 63 characters and the
// terminator; a longer value would come back cut.
std::u16string Record(const char16_t* key) {
  WCHAR buffer[64];
  GetPrivateProfileStringW(u"Common", key, u"(missing)", buffer, 64, u"statmon.INI");
  return buffer;
}

// Rereads the whole log at each call, so text added since the last call is seen. If the log does
// not exist, the stream fails to open, nothing is copied and the result is "", the same as for an
// empty log.
std::string MessageLog() {
  std::ifstream in(plat::root::Folder("log") + "/msgmon.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(PqxLogInternalError, StoresTheFourEntries) {
  EXPECT_EQ(PqxLogInternalError(-1600, u"C:\\brevant\\platf\\src\\corvath\\nextband.cpp", 1060), 0);
  EXPECT_EQ(Record(u"0ErrorGlobalReturn"), u"-1600");
  EXPECT_EQ(Record(u"0ErrorLineNumber"), u"1060");
  // The hexadecimal entry holds the low byte first: 1060 is 0x0424, stored as 24 then 04.
  EXPECT_EQ(Record(u"0ErrorLineNumberHex"), u"2404");
  EXPECT_EQ(Record(u"0ErrorSourceFile"), u"nextband.cpp");
}

// Backslash, slash and colon all count as separators, also when mixed in one path, and the name
// starts after whichever comes last. A path without one is kept whole.
TEST(PqxLogInternalError, FileNameFollowsTheLastSeparator) {
  struct Case {
    const char16_t* path;
    const char16_t* file;
  } cases[] = {
      {u"document.cpp", u"document.cpp"},
      {u"src/vp/vp_cap.cpp", u"vp_cap.cpp"},
      {u"C:dev_cont.cpp", u"dev_cont.cpp"},
      {u"C:\\src/a\\ntdcomm.cpp", u"ntdcomm.cpp"},
      {u"C:\\src\\", u""},
  };
  for (const Case& c : cases) {
    PqxLogInternalError(-1, c.path, 7);
    // The path ending in a separator must store an empty name. If that write were skipped, the
    // entry would still hold "ntdcomm.cpp" from the case before.
    EXPECT_EQ(Record(u"0ErrorSourceFile"), c.file);
  }
  // Each call overwrites the record; the hexadecimal word keeps the low 16 bits.
  PqxLogInternalError(2300, u"vp.cpp", 0x12345);
  EXPECT_EQ(Record(u"0ErrorGlobalReturn"), u"2300");
  EXPECT_EQ(Record(u"0ErrorLineNumber"), u"74565");
  // 0x12345 is 74565 in decimal; its low word 0x2345 gives 45 then 23.
  EXPECT_EQ(Record(u"0ErrorLineNumberHex"), u"4523");
  // A null path is accepted and also returns 0; what is then stored is not checked.
  EXPECT_EQ(PqxLogInternalError(-5, nullptr, 1), 0);
}

// Listed and unlisted codes can share the internal-error id, as -1 and -2 do, so the severity is
// what tells them apart: 1 for listed, -1 for the rest. When a range changes, move its rows on
// both sides of the boundary. The lowest LONG is written as a subtraction because 2147483648 does
// not fit a 32-bit int.
TEST(PqxMessageFor, EveryBoundaryOfTheTable) {
  constexpr DWORD kNone = 0, kInternal = 0x11010040;
  struct Case {
    LONG code;
    DWORD id;
    SHORT severity;
  } cases[] = {
      // Nothing shown.
      {0, kNone, 1}, {2300, kNone, 1}, {-6, kNone, 1}, {-7, kNone, 1}, {-9, kNone, 1}, {-500, kNone, 1},
      {-501, kNone, 1}, {-1100, kNone, 1}, {-1102, kNone, 1}, {-1104, kNone, 1}, {-1114, kNone, 1},
      {-1804, kNone, 1}, {-2100, kNone, 1}, {-2102, kNone, 1}, {-2104, kNone, 1},
      {-701, 0x11000010, 1}, {-702, 0x11000010, 1}, {-2105, 0x11000043, 1},
      // Listed with the internal-error message.
      {1000, kInternal, 1}, {1300, kInternal, 1}, {1301, kInternal, 1}, {-1, kInternal, 1}, {-4, kInternal, 1},
      {-5, kInternal, 1}, {-14, kInternal, 1}, {-16, kInternal, 1}, {-101, kInternal, 1}, {-102, kInternal, 1},
      {-104, kInternal, 1}, {-105, kInternal, 1}, {-120, kInternal, 1}, {-122, kInternal, 1},
      {-200, kInternal, 1}, {-204, kInternal, 1}, {-301, kInternal, 1}, {-305, kInternal, 1},
      {-400, kInternal, 1}, {-402, kInternal, 1}, {-600, kInternal, 1}, {-601, kInternal, 1},
      {-700, kInternal, 1}, {-800, kInternal, 1}, {-803, kInternal, 1}, {-901, kInternal, 1},
      {-904, kInternal, 1}, {-1001, kInternal, 1}, {-1103, kInternal, 1}, {-1200, kInternal, 1},
      {-1210, kInternal, 1}, {-1300, kInternal, 1}, {-1302, kInternal, 1}, {-1400, kInternal, 1},
      {-1500, kInternal, 1}, {-1600, kInternal, 1}, {-1605, kInternal, 1}, {-1701, kInternal, 1},
      {-1800, kInternal, 1}, {-1803, kInternal, 1}, {-1805, kInternal, 1}, {-1806, kInternal, 1},
      {-1900, kInternal, 1}, {-2000, kInternal, 1}, {-2002, kInternal, 1}, {-2101, kInternal, 1},
      {-2107, kInternal, 1}, {-2200, kInternal, 1}, {-2201, kInternal, 1}, {-2303, kInternal, 1},
      {-2306, kInternal, 1}, {-2400, kInternal, 1},
      {-8, 0x11010041, 1}, {-205, 0x11010041, 1}, {-206, 0x11010041, 1}, {-804, 0x11010041, 1},
      {-805, 0x11010041, 1}, {-2106, 0x11010041, 1}, {-2300, 0x11010041, 1}, {-2301, 0x11010041, 1},
      {-2307, 0x11010041, 1},
      {-15, 0x11060042, 1}, {-300, 0x11060042, 1}, {-900, 0x11060042, 1},
      {-3, 0x14002400, 1}, {-13, 0x14002400, 1}, {-100, 0x14002400, 1}, {-103, 0x14002400, 1},
      {-504, 0x15001c48, 1}, {-515, 0x15001c48, 1}, {-526, 0x15001c48, 1},
      {-10, 0x16002247, 1}, {-12, 0x16002247, 1}, {-502, 0x16002247, 1},
      {-2700, 0x16041c21, 1},
      {-503, 0x18002401, 1}, {-1700, 0x18002401, 1}, {-2302, 0x18002401, 1}, {-2304, 0x18002401, 1},
      {-2305, 0x18002401, 1},
      // Just outside the listed ranges: the internal-error message, severity -1.
      {1, kInternal, -1}, {-2, kInternal, -1}, {999, kInternal, -1}, {1001, kInternal, -1},
      {1302, kInternal, -1}, {2299, kInternal, -1}, {2301, kInternal, -1}, {-17, kInternal, -1},
      {-106, kInternal, -1}, {-119, kInternal, -1}, {-123, kInternal, -1}, {-207, kInternal, -1},
      {-306, kInternal, -1}, {-403, kInternal, -1}, {-499, kInternal, -1}, {-527, kInternal, -1},
      {-602, kInternal, -1}, {-703, kInternal, -1}, {-806, kInternal, -1}, {-899, kInternal, -1},
      {-905, kInternal, -1}, {-1002, kInternal, -1}, {-1099, kInternal, -1}, {-1115, kInternal, -1},
      {-1199, kInternal, -1}, {-1211, kInternal, -1}, {-1303, kInternal, -1}, {-1401, kInternal, -1},
      {-1501, kInternal, -1}, {-1606, kInternal, -1}, {-1702, kInternal, -1}, {-1807, kInternal, -1},
      {-1901, kInternal, -1}, {-2003, kInternal, -1}, {-2099, kInternal, -1}, {-2108, kInternal, -1},
      {-2202, kInternal, -1}, {-2308, kInternal, -1}, {-2401, kInternal, -1}, {-2699, kInternal, -1},
      {-2701, kInternal, -1}, {-2147483647 - 1, kInternal, -1}, {2147483647, kInternal, -1},
  };
  for (const Case& c : cases) {
    const common::PqxMessage m = common::PqxMessageFor(c.code);
    EXPECT_EQ(m.id, c.id) << c.code;
    // Without a message the severity has no use, so the 1 in the kNone rows is a filler that is
    // not compared.
    if (c.id) {
      EXPECT_EQ(m.severity, c.severity) << c.code;
    }
  }
}

TEST(PqxHandleError, ShowsTheRecordedFailureThroughThePortsMonitor) {
  // The recorded code -1600 plays no part in the display below: id and severity come from the code
  // passed to PqxHandleError, while line and file come from this record.
  PqxLogInternalError(-1600, u"C:\\src\\nextband.cpp", 1060);
  EXPECT_EQ(PqxHandleError(-2, u"LPT1", -1), 0);
  const std::string log = MessageLog();
  // The monitor name is "PQXERROR-" followed by the port name, and the third argument is logged as
  // extra.
  EXPECT_NE(log.find("MonUseMonitor name=\"PQXERROR-LPT1\""), std::string::npos) << log;
  EXPECT_NE(log.find("MonDoError monitor=\"PQXERROR-LPT1\" id=0x11010040 line=1060 extra=-1 "
                     "file=\"nextband.cpp\" severity=-1"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("MonFreeMonitor"), std::string::npos) << log;

  // A listed code goes with severity 1.
  EXPECT_EQ(PqxHandleError(-701, u"LPT2", 3), 0);
  EXPECT_NE(MessageLog().find("MonDoError monitor=\"PQXERROR-LPT2\" id=0x11000010 line=1060 extra=3 "
                              "file=\"nextband.cpp\" severity=1"),
            std::string::npos);
}

// The return value is 0 whether or not a message is shown, so the log is what proves the silence.
// It must be empty when the test starts.
TEST(PqxHandleError, CodesWithoutAMessageShowNothing) {
  for (LONG code : {0L, -6L, -7L, 2300L, -1104L}) EXPECT_EQ(PqxHandleError(code, u"LPT1", -1), 0);
  EXPECT_EQ(MessageLog(), "");
}

TEST(PqxHandleError, FileNameIsCutToTwelveAndDefaultsWhenUnrecorded) {
  EXPECT_EQ(PqxHandleError(-1, nullptr, -1), 0);
  EXPECT_NE(MessageLog().find("monitor=\"PQXERROR-\" id=0x11010040 line=0 extra=-1 file=\"\" severity=1"),
            std::string::npos)
      << MessageLog();
  // The name has 20 characters and its first 12 are shown, so the extension is lost;
  // "nextband.cpp" has exactly 12 and stays whole.
  PqxLogInternalError(-1, u"D:\\work\\abcdefghijklmnop.cpp", 12);
  PqxHandleError(-1, u"LPT1", -1);
  EXPECT_NE(MessageLog().find("line=12 extra=-1 file=\"abcdefghijkl\" severity=1"), std::string::npos)
      << MessageLog();
}

TEST(PqxHandleError, WithoutTheMessageLibraryNothingIsShown) {
  const std::string empty = plat::root::Folder("nomodules");
  // Points the module lookup at a folder made for this test. The assertion ends the test if the
  // setting fails, because the library could then still be found.
  ASSERT_TRUE(plat::machine::Set("ModuleDir", empty));
  // Code -2 does have a message, so the empty log comes from the absent library and not from the
  // code; the call still returns 0.
  EXPECT_EQ(PqxHandleError(-2, u"LPT1", -1), 0);
  EXPECT_EQ(MessageLog(), "");
}

}  // namespace

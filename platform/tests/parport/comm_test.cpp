/*
 * Checks the serial port calls in two parts. The first feeds mode strings to BuildCommDCBW and
 * needs no port; the second opens a COM port that is backed by a file, sends a DCB through set and
 * get, and clears the error state.
 */
#include <gtest/gtest.h>

#include <nt/kernel.h>
#include <nt/parport.h>

#include "ports.h"

namespace {

TEST(Comm, BuildCommDcbReadsModeStrings) {
  struct Case {
    const char16_t* mode;
    bool ok;
    DWORD baud;
    BYTE parity, data, stop;
  } cases[] = {
      {u"9600,n,8,1", true, 9600, NOPARITY, 8, ONESTOPBIT},
      {u"19200,E,7,2", true, 19200, EVENPARITY, 7, TWOSTOPBITS},
      {u"1200", true, 1200, NOPARITY, 8, ONESTOPBIT},  // the rest stays
      {u"2400,o,,1.5", true, 2400, ODDPARITY, 8, ONE5STOPBITS},
      {u"baud=4800 parity=m data=5 stop=2", true, 4800, MARKPARITY, 5, TWOSTOPBITS},
      {u"", false, 0, 0, 0, 0},
      {u"fast", false, 0, 0, 0, 0},
      {u"9600,x,8,1", false, 0, 0, 0, 0},
      {u"9600,n,9,1", false, 0, 0, 0, 0},
      {u"9600,n,8,3", false, 0, 0, 0, 0},
      {u"baud=9600 speed=1", false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Seeded so that kept fields can be seen: "1200" takes parity, data and stop bits from here,
    // and the empty third field of "2400,o,,1.5" keeps 8. No row asks for a baud rate of 1, so
    // finding it after a failure shows that the rate was not touched.
    DCB d{};
    d.BaudRate = 1;
    d.ByteSize = 8;
    d.Parity = NOPARITY;
    d.StopBits = ONESTOPBIT;
    EXPECT_EQ(BuildCommDCBW(c.mode, &d), c.ok ? TRUE : FALSE) << plat::ToUtf8(c.mode);
    if (!c.ok) {
      EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
      EXPECT_EQ(d.BaudRate, 1u);
      continue;
    }
    EXPECT_EQ(d.BaudRate, c.baud);
    EXPECT_EQ(d.Parity, c.parity);
    EXPECT_EQ(d.ByteSize, c.data);
    EXPECT_EQ(d.StopBits, c.stop);
    // The flag must follow the parity: set for "19200,E,7,2", clear for "9600,n,8,1".
    EXPECT_EQ((d.fFlags & DCB_FLAG_PARITY) != 0, c.parity != NOPARITY);
  }
}

TEST(Comm, PortStateRoundTripsAndErrorsAreClear) {
  porttest::FilePort("COM1");
  HANDLE h = porttest::OpenPort(u"\\\\.\\NONSPOOLED_COM1");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DCB d{};
  ASSERT_TRUE(GetCommState(h, &d));
  EXPECT_EQ(d.DCBlength, sizeof(DCB));
  // Built on top of the state just read, so fields that the string does not name keep the port's
  // values.
  ASSERT_TRUE(BuildCommDCBW(u"19200,e,7,1", &d));
  ASSERT_TRUE(SetCommState(h, &d));
  DCB back{};
  ASSERT_TRUE(GetCommState(h, &back));
  EXPECT_EQ(back.BaudRate, 19200u);
  EXPECT_EQ(back.ByteSize, 7);
  d.ByteSize = 12;
  EXPECT_FALSE(SetCommState(h, &d));
  // Junk values, so that the zeros below must have been written by the call.
  DWORD errors = 77;
  COMSTAT st{1, 2, 3};
  EXPECT_TRUE(ClearCommError(h, &errors, &st));
  EXPECT_EQ(errors, 0u);
  EXPECT_EQ(st.cbOutQue, 0u);
  CloseHandle(h);
  EXPECT_FALSE(ClearCommError(h, &errors, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

}  // namespace

/*
 * Drives the exported open, write, close and error calls against simulated and file-backed ports.
 * The tests write port configurations into the ports folder first, then open by name and check
 * what reached the printer or the host file. Write time-outs are measured on a virtual clock, and
 * the registry test watches one value change from open to open.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <nt/parport.h>
#include <plat/clock.h>
#include <plat/testing.h>

#include "vcomm_fixture.h"

namespace {

using namespace vcommtest;

// A file that cannot be opened reads as an empty string, so a missing output file shows up as a
// failed comparison in the caller.
std::string Slurp(const std::string& host) {
  std::ifstream f(host, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(Open, PortNames) {
  SimPort("LPT1");
  SimPort("LPT2");
  // LPT4 gets a configured device too, so its refusal below comes from the name and not from a
  // missing port.
  SimPort("LPT4");
  std::ofstream(plat::root::Folder("ports") + "/FILE.conf") << "Backend=file\nPath=file.prn\n";
  for (const char16_t* bad : {u"LPT0", u"LPT4", u"LPT", u"LPT12"}) EXPECT_EQ(VCOMM_OpenCommW(bad, 1), nullptr);
  EXPECT_EQ(VCOMM_OpenCommW(nullptr, 1), nullptr);
  HANDLE h = VCOMM_OpenCommA("lpt2:", 1);
  ASSERT_NE(h, nullptr);
  DWORD n = 0;
  EXPECT_TRUE(VCOMM_WriteComm(h, reinterpret_cast<const BYTE*>("two"), 3, &n));
  EXPECT_TRUE(VCOMM_CloseComm(h));
  // The open itself sent the 45-byte filter sequence, so the written data starts at offset 45.
  EXPECT_EQ(SimReceived("LPT2").substr(45), "two");
  h = VCOMM_OpenCommW(u"FILE:", 1);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(VCOMM_WriteComm(h, reinterpret_cast<const BYTE*>("file"), 4, &n));
  EXPECT_TRUE(VCOMM_CloseComm(h));
  // The file holds the written bytes alone: no filter sequence is sent to this kind of port.
  EXPECT_EQ(Slurp(plat::root::Path() + "/file.prn"), "file");
  EXPECT_EQ(VCOMM_OpenCommW(u"USB001", 1), nullptr);  // no such port
}

TEST(Open, CloseRefusesNullAndInvalidHandles) {
  // Cleared first so that the check below cannot pass on an error left by an earlier call.
  SetLastError(0);
  EXPECT_FALSE(VCOMM_CloseComm(nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_FALSE(VCOMM_CloseComm(INVALID_HANDLE_VALUE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // This value passes the null and INVALID_HANDLE_VALUE check and is not in the list of parallel
  // handles, so it reaches CloseHandle, whose failure is handed back.
  EXPECT_FALSE(VCOMM_CloseComm(reinterpret_cast<HANDLE>(uintptr_t(0x7FF0))));
}

TEST(Open, SerialPortsTakeTheirStateFromWinIni) {
  std::ofstream(plat::root::Folder("ports") + "/COM1.conf") << "Backend=file\nPath=com1.prn\n";
  // The key is the port name exactly as the open receives it, colon included.
  ASSERT_TRUE(WriteProfileStringW(u"ports", u"COM1:", u"19200,e,7,1"));
  HANDLE h = VCOMM_OpenCommW(u"COM1:", 1);
  ASSERT_NE(h, nullptr);
  DCB dcb{};
  ASSERT_TRUE(GetCommState(h, &dcb));
  EXPECT_EQ(dcb.BaudRate, 19200u);
  EXPECT_EQ(dcb.Parity, EVENPARITY);
  EXPECT_EQ(dcb.ByteSize, 7);
  COMMTIMEOUTS t{};
  ASSERT_TRUE(GetCommTimeouts(h, &t));
  EXPECT_EQ(t.WriteTotalTimeoutConstant, 45000u);
  EXPECT_TRUE(VCOMM_CloseComm(h));
}

class WriteTimeout : public ::testing::Test {
 protected:
  void SetUp() override {
    SimPort("LPT1");
    SimSet("LPT1", "limit", "50");  // the filter sequence and five more bytes
    std::ofstream(plat::root::Folder("ports") + "/FILE.conf") << "Backend=file\nPath=file.prn\n";
    plat::clock::SetVirtual(true, 0);
  }
  // Returns to real time so that later tests in the same process do not run on the virtual clock.
  void TearDown() override { plat::clock::SetVirtual(false); }
  // Virtual ms a write to the stalled printer waited.
  uint64_t Stall(HANDLE h, DWORD* written) {
    // The wait is taken as a difference, so time that passed on the virtual clock before the write
    // does not count.
    const uint64_t start = plat::clock::NowMs();
    EXPECT_FALSE(VCOMM_WriteComm(h, reinterpret_cast<const BYTE*>("0123456789"), 10, written));
    return plat::clock::NowMs() - start;
  }
};

TEST_F(WriteTimeout, FortyFiveSecondsByDefault) {
  HANDLE h = VCOMM_OpenCommW(u"LPT1", 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(VCOMM_GetLastError(h), 0u);
  DWORD n = 0;
  EXPECT_EQ(Stall(h, &n), 45000u);
  // A failed write still reports its progress: the limit of 50 less the 45 filter bytes leaves
  // room for 5 of the 10.
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(VCOMM_GetLastError(h), DWORD(CE_PTO));
  EXPECT_EQ(SimReceived("LPT1").substr(45), "01234");
  EXPECT_TRUE(VCOMM_CloseComm(h));
  // The error of another kind of port is not kept.
  HANDLE f = VCOMM_OpenCommW(u"FILE:", 1);
  ASSERT_NE(f, nullptr);
  // A negative count fails before WriteFile is called. The error finds no entry to be stored in,
  // because FILE: never enters the list of parallel handles, so it reads back as 0.
  EXPECT_FALSE(VCOMM_WriteComm(f, nullptr, -1, &n));
  EXPECT_EQ(VCOMM_GetLastError(f), 0u);
  EXPECT_EQ(VCOMM_GetLastError(nullptr), 0u);
  EXPECT_TRUE(VCOMM_CloseComm(f));
}

TEST_F(WriteTimeout, TransmissionRetryTimeoutSetsIt) {
  // Has to be written before the open, which is when the time-out is read and set: 90 seconds
  // become 90000 ms.
  ASSERT_TRUE(WriteProfileStringW(u"windows", u"TransmissionRetryTimeout", u"90"));
  HANDLE h = VCOMM_OpenCommW(u"LPT1", 1);
  ASSERT_NE(h, nullptr);
  DWORD n = 0;
  EXPECT_EQ(Stall(h, &n), 90000u);
  EXPECT_TRUE(VCOMM_CloseComm(h));
}

TEST(Registry, CurrentBidiModeFollowsEachOpen) {
  SimPort("LPT1");
  const char16_t* path = u"SOFTWARE\\Brevant\\Transport";
  EXPECT_FALSE(VCOMM_InitializeRegistryValues(nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(VCOMM_InitializeRegistryValues(u""));
  // One character over the limit: the root array holds 260, which leaves 259 for the path and one
  // for the terminator.
  EXPECT_FALSE(VCOMM_InitializeRegistryValues(std::u16string(260, u'k').c_str()));
  ASSERT_TRUE(VCOMM_InitializeRegistryValues(path));
  auto value = [&](const char16_t* name) {
    HKEY key = nullptr;
    // 99 stands for a value that could not be read, since the checks below expect 0 or 1.
    DWORD v = 99, size = 4, type = 0;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return DWORD(99);
    RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
    RegCloseKey(key);
    return v;
  };
  EXPECT_EQ(value(u"DigitalFilterEnable"), 1u);
  EXPECT_EQ(value(u"CurrentBidiMode"), 1u);
  HANDLE h = VCOMM_OpenCommW(u"LPT1", -1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(value(u"CurrentBidiMode"), 0u);
  // LPT1 is still open through h, so this open shares the device, and the registry value follows
  // it all the same.
  HANDLE b = VCOMM_OpenCommW(u"LPT1", 1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(value(u"CurrentBidiMode"), 1u);
  EXPECT_TRUE(VCOMM_CloseComm(b));
  EXPECT_TRUE(VCOMM_CloseComm(h));
}

}  // namespace

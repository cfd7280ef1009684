/*
 * Checks the device control requests of a parallel port and its reads. Control wraps
 * DeviceIoControl and gives back an error code and the bytes returned. The first tests use a port
 * backed by a file; the fixture then puts a FIFO in the place of a device, since that can also be
 * read from.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

#include <nt/kernel.h>
#include <nt/parport.h>

#include "ports.h"

namespace {

using porttest::Configure;
using porttest::FilePort;
using porttest::OpenPort;
using porttest::Put;

// Returns 0 or the last error, and cuts out to the byte count that the call reported. A failure
// leaves it empty. The fill of 0xEE and the count of 0xDEAD are there to be overwritten: a call
// that succeeds without setting its count would give a vector of the wrong size.
DWORD Control(HANDLE h, DWORD code, std::vector<uint8_t> in, std::vector<uint8_t>* out, DWORD outSize = 0) {
  out->assign(outSize, 0xEE);
  DWORD n = 0xDEAD;
  BOOL ok = DeviceIoControl(h, code, in.empty() ? nullptr : in.data(), DWORD(in.size()),
                            outSize ? out->data() : nullptr, outSize, &n, nullptr);
  out->resize(ok ? n : 0);
  return ok ? 0 : GetLastError();
}

TEST(PortControl, ModesBelongToTheOpenDevice) {
  FilePort("LPT1");
  HANDLE h = OpenPort(u"\\\\.\\LPT1");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::vector<uint8_t> out;
  EXPECT_EQ(Control(h, PAR_IOCTL_GET_CURRENT_MODES, {}, &out, 4), 0u);
  EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 0, 0}));
  // The input mode comes back in byte 0 and the output mode in byte 2, hence {4, 0, 0x88, 0}
  // below. The ECP address does not show in the modes.
  EXPECT_EQ(Control(h, PAR_IOCTL_SET_INPUT_MODE, {4}, &out), 0u);
  EXPECT_EQ(Control(h, PAR_IOCTL_SET_OUTPUT_MODE, {0x88}, &out), 0u);
  EXPECT_EQ(Control(h, PAR_IOCTL_SET_ECP_ADDRESS, {1}, &out), 0u);
  // A second handle (a reader sharing writes) sees the same modes.
  HANDLE r = CreateFileW(u"\\\\.\\LPT1", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  // Asks with room for 8 bytes and must get 4, as the result is cut to the count reported.
  EXPECT_EQ(Control(r, PAR_IOCTL_GET_CURRENT_MODES, {}, &out, 8), 0u);
  EXPECT_EQ(out, (std::vector<uint8_t>{4, 0, 0x88, 0}));
  EXPECT_EQ(Control(r, PAR_IOCTL_GET_DEFAULT_MODES, {}, &out, 4), 0u);
  EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 0, 0}));
  // Both handles have to be closed before the modes are dropped, because they share one open
  // device.
  CloseHandle(r);
  CloseHandle(h);
  // The next open starts afresh.
  h = OpenPort(u"\\\\.\\LPT1");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Control(h, PAR_IOCTL_GET_CURRENT_MODES, {}, &out, 4), 0u);
  EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 0, 0}));
  CloseHandle(h);
}

TEST(PortControl, BadRequestsFail) {
  FilePort("LPT1");
  HANDLE h = OpenPort(u"\\\\.\\LPT1");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::vector<uint8_t> out;
  struct Case {
    DWORD code;
    std::vector<uint8_t> in;
    DWORD outSize;
    DWORD error;
  } cases[] = {
      {PAR_IOCTL_SET_INPUT_MODE, {}, 0, ERROR_INVALID_PARAMETER},
      {PAR_IOCTL_SET_ECP_ADDRESS, {}, 0, ERROR_INVALID_PARAMETER},
      {PAR_IOCTL_GET_CAPABILITIES, {}, 1, ERROR_INSUFFICIENT_BUFFER},
      {PAR_IOCTL_GET_CURRENT_MODES, {}, 3, ERROR_INSUFFICIENT_BUFFER},
      {PAR_IOCTL_QUERY_DEVICE_ID, {}, 258, ERROR_NOT_SUPPORTED},  // a file has no printer to ask
      {0x00160000, {}, 0, ERROR_INVALID_FUNCTION},
      {PAR_IOCTL_PING, {}, 0, 0},
      {PAR_IOCTL_GET_CAPABILITIES, {}, 2, 0},
  };
  // The rows share one handle, so a refused request must not spoil the next one. Sizes one byte
  // short fail: 3 where the modes need 4, and 1 where the capabilities take 2.
  for (const Case& c : cases) EXPECT_EQ(Control(h, c.code, c.in, &out, c.outSize), c.error) << std::hex << c.code;
  CloseHandle(h);
}

// A FIFO stands in for a Linux printer device: it takes bytes until its
// buffer is full, reads give back what is in it, and it has no device ID.
class FifoPort : public ::testing::Test {
 protected:
  // Runs before each test of the fixture. The FIFO must exist before the port is opened, and
  // mkfifo fails if the path is already taken.
  void SetUp() override {
    fifo = plat::root::Path() + "/lp0";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Configure("LPT1", "Backend=device\nPath=" + fifo + "\n");
  }
  std::string fifo;
};

TEST_F(FifoPort, ReadsReturnAtOnceWithWhatIsThere) {
  HANDLE h = OpenPort(u"\\\\.\\LPT1");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buf[16];
  // Seeded with 99 so that the 0 is seen to come from the read. An empty device gives success with
  // no bytes, not a wait or an error.
  DWORD n = 99;
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(n, 0u);
  ASSERT_TRUE(Put(h, "hello"));
  // The FIFO hands back what was written to it, so one handle serves for both directions.
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "hello");
  std::vector<uint8_t> out;
  EXPECT_EQ(Control(h, PAR_IOCTL_QUERY_DEVICE_ID, {}, &out, 258), DWORD(ERROR_NOT_SUPPORTED));
  CloseHandle(h);
}

}  // namespace

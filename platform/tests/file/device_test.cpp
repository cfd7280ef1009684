/*
 * Checks how file calls reach devices registered under a name prefix, and how the built-in NUL
 * device, plain files and bad handles answer the same calls. The fixture registers an opener whose
 * fake devices record into a Log, so a test acts through a HANDLE and then compares what arrived
 * at the other end. The log belongs to the fixture or the test and must outlive every open handle,
 * because the devices keep only a pointer to it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <nt/kernel.h>
#include <plat/device.h>
#include <plat/text.h>

namespace {

static_assert(sizeof(COMMTIMEOUTS) == 20, "five 32-bit time-outs");

// What the fake devices saw, shared by the test and its devices.
struct Log {
  // One entry per call of the opener, refused ones included.
  std::vector<std::string> opens;
  std::string written;
  std::string toRead = "from device";
  COMMTIMEOUTS timeouts{};
  // Counts destroyed devices, which shows when the last handle let go.
  int closed = 0;
};

// Holds no data of its own: everything goes to the log, so devices opened on the same log share
// their input, output and time-outs.
class FakeDevice : public plat::Device {
 public:
  explicit FakeDevice(Log* log) : log_(log) {}
  ~FakeDevice() override { ++log_->closed; }

  DWORD Read(void* buffer, DWORD bytes, DWORD* done) override {
    *done = DWORD(std::min<size_t>(bytes, log_->toRead.size()));
    std::memcpy(buffer, log_->toRead.data(), *done);
    // What was read is removed, so the next read goes on from there. Once the text is used up,
    // reads succeed with 0 bytes.
    log_->toRead.erase(0, *done);
    return ERROR_SUCCESS;
  }
  // Takes at most 4 bytes a call, like a port whose time-out ran out.
  DWORD Write(const void* data, DWORD bytes, DWORD* done) override {
    *done = bytes < 4 ? bytes : 4;
    log_->written.append(static_cast<const char*>(data), *done);
    // A longer write both takes bytes and fails: 7 bytes store 4 and return ERROR_SEM_TIMEOUT, so
    // the caller must look at the count as well as the error.
    return bytes > 4 ? ERROR_SEM_TIMEOUT : ERROR_SUCCESS;
  }
  // Code 0x160000 answers the input reversed.
  DWORD IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
    if (code != 0x160000) return ERROR_INVALID_PARAMETER;
    if (outSize < inSize) return ERROR_INSUFFICIENT_BUFFER;
    const auto* i = static_cast<const uint8_t*>(in);
    auto* o = static_cast<uint8_t*>(out);
    // Input 1, 2, 3 comes out as 3, 2, 1, which shows that both buffers and their sizes got
    // through.
    for (DWORD k = 0; k < inSize; ++k) o[k] = i[inSize - 1 - k];
    *returned = inSize;
    return ERROR_SUCCESS;
  }
  DWORD GetTimeouts(COMMTIMEOUTS* t) override {
    *t = log_->timeouts;
    return ERROR_SUCCESS;
  }
  DWORD SetTimeouts(const COMMTIMEOUTS& t) override {
    log_->timeouts = t;
    return ERROR_SUCCESS;
  }

 private:
  Log* log_;
};

class Devices : public ::testing::Test {
 protected:
  void SetUp() override {
    // The opener captures the fixture, so TearDown must unregister it before the fixture goes.
    // Registering "fake" and removing "FAKE" also relies on prefixes ignoring case.
    plat::device::Register(u"fake", [this](std::u16string_view name, const plat::device::OpenRequest& r,
                                           std::shared_ptr<plat::Device>* out) {
      // An entry reads "NAME disposition mode", with w when write access was asked for and r
      // otherwise.
      log.opens.push_back(plat::ToUtf8(name) + " " + std::to_string(r.disposition) +
                          ((r.access & GENERIC_WRITE) ? " w" : " r"));
      // One name is refused, to see the opener's error reach the caller of CreateFileW.
      if (name == u"FAKE9") return DWORD(ERROR_ACCESS_DENIED);
      *out = std::make_shared<FakeDevice>(&log);
      return DWORD(ERROR_SUCCESS);
    });
  }
  void TearDown() override { plat::device::Unregister(u"FAKE"); }
  Log log;
};

HANDLE OpenDevice(const char16_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                     FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

TEST_F(Devices, RegisteredDeviceReceivesReadsWritesAndControls) {
  HANDLE h = OpenDevice(u"\\\\.\\fake1");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_EQ(log.opens.size(), 1u);
  // The opener gets the name in capitals and without the "\\.\" prefix; 4 is OPEN_ALWAYS.
  EXPECT_EQ(log.opens[0], "FAKE1 4 w");

  DWORD n = 0;
  EXPECT_TRUE(WriteFile(h, "abc", 3, &n, nullptr));
  EXPECT_EQ(n, 3u);
  // A partial write fails with the device's error and the count it took.
  EXPECT_FALSE(WriteFile(h, "defghij", 7, &n, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SEM_TIMEOUT));
  EXPECT_EQ(n, 4u);
  // The three bytes of the first write and the four taken from the second; "hij" never arrived.
  EXPECT_EQ(log.written, "abcdefg");

  char buf[32] = {};
  EXPECT_TRUE(ReadFile(h, buf, 4, &n, nullptr));
  // Only four of the eleven waiting characters are asked for.
  EXPECT_EQ(std::string(buf, n), "from");

  const uint8_t in[] = {1, 2, 3};
  uint8_t out[8] = {};
  EXPECT_TRUE(DeviceIoControl(h, 0x160000, const_cast<uint8_t*>(in), 3, out, sizeof out, &n, nullptr));
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[2], 1);
  // The fake knows just one code, so this error comes from the device and is passed on unchanged.
  EXPECT_FALSE(DeviceIoControl(h, 0x160004, nullptr, 0, nullptr, 0, &n, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  OVERLAPPED ov{};
  // The fake would accept this code with empty input, so the refusal comes from the layer above
  // it: overlapped control calls are not supported.
  EXPECT_FALSE(DeviceIoControl(h, 0x160000, nullptr, 0, nullptr, 0, &n, &ov));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));

  COMMTIMEOUTS t{};
  t.WriteTotalTimeoutConstant = 45000;
  EXPECT_TRUE(SetCommTimeouts(h, &t));
  COMMTIMEOUTS back{};
  EXPECT_TRUE(GetCommTimeouts(h, &back));
  // The value went through the device's log and back, so both calls reached the device.
  EXPECT_EQ(back.WriteTotalTimeoutConstant, 45000u);

  // A device has no size or position; ending the file is a no-op.
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(SetFilePointer(h, 10, nullptr, FILE_BEGIN), 0u);
  EXPECT_TRUE(FlushFileBuffers(h));

  // The device closes with its last handle.
  HANDLE dup = nullptr;
  const HANDLE self = INVALID_HANDLE_VALUE;  // the current process's pseudo handle
  ASSERT_TRUE(DuplicateHandle(self, h, self, &dup, 0, FALSE, DUPLICATE_SAME_ACCESS));
  EXPECT_TRUE(CloseHandle(h));
  // The duplicate still refers to the device, so closing the first handle must not destroy it.
  EXPECT_EQ(log.closed, 0);
  EXPECT_TRUE(WriteFile(dup, "k", 1, &n, nullptr));
  EXPECT_TRUE(CloseHandle(dup));
  EXPECT_EQ(log.closed, 1);
}

// "FAKEX2" fits both FAKE and FAKEX and must go to the longer one, while "Fake3" fits only FAKE.
// Separate logs show which opener was called.
TEST_F(Devices, NamesGoToTheLongestRegisteredPrefix) {
  Log other;
  plat::device::Register(u"FAKEX", [&other](std::u16string_view name, const plat::device::OpenRequest&,
                                            std::shared_ptr<plat::Device>* out) {
    other.opens.push_back(plat::ToUtf8(name));
    *out = std::make_shared<FakeDevice>(&other);
    return DWORD(ERROR_SUCCESS);
  });
  HANDLE a = OpenDevice(u"\\\\.\\FAKEX2");
  // The narrow call takes the same path. OPEN_EXISTING is 3 and no write access is asked for,
  // hence "FAKE3 3 r" below.
  HANDLE b = CreateFileA("\\\\.\\Fake3", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  EXPECT_EQ(other.opens, std::vector<std::string>{"FAKEX2"});
  EXPECT_EQ(log.opens, std::vector<std::string>{"FAKE3 3 r"});
  CloseHandle(a);
  CloseHandle(b);
  // This opener refers to the local `other`, so it has to be removed before the test returns.
  plat::device::Unregister(u"fakex");

  // The opener's refusal is the open's error; unknown devices are not found.
  EXPECT_EQ(OpenDevice(u"\\\\.\\FAKE9"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(OpenDevice(u"\\\\.\\NOPE"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  // TearDown removes FAKE a second time, so unregistering a name that is gone has to be harmless.
  plat::device::Unregister(u"FAKE");
  EXPECT_EQ(OpenDevice(u"\\\\.\\FAKE1"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

// The fixture registers no NUL, so the system itself provides it, with or without a colon or the
// device prefix and in either case.
TEST_F(Devices, NulSwallowsWritesAndReadsNothing) {
  for (const char16_t* name : {u"NUL", u"nul:", u"\\\\.\\NUL"}) {
    SCOPED_TRACE(plat::ToUtf8(name));
    HANDLE h = OpenDevice(name);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(h, "data", 4, &n, nullptr));
    EXPECT_EQ(n, 4u);
    char buf[4];
    EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    // A successful read of 0 bytes is how end of file looks to the caller.
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(DeviceIoControl(h, 0x160000, nullptr, 0, nullptr, 0, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FUNCTION));
    COMMTIMEOUTS t{};
    EXPECT_FALSE(GetCommTimeouts(h, &t));
    // A device without time-outs answers ERROR_NOT_SUPPORTED, where the plain file in the next
    // test gives ERROR_INVALID_HANDLE.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
    CloseHandle(h);
  }
}

// Pins down which error each kind of handle gives: a plain file refuses control codes as an
// invalid function but time-outs as an invalid handle.
TEST_F(Devices, DeviceCallsOnOtherHandles) {
  HANDLE file = CreateFileW(u"C:\\plain.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  EXPECT_FALSE(DeviceIoControl(file, 0x160000, nullptr, 0, nullptr, 0, &n, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FUNCTION));
  COMMTIMEOUTS t{};
  EXPECT_FALSE(GetCommTimeouts(file, &t));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(SetCommTimeouts(file, &t));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  CloseHandle(file);
  // This value was not returned by any open here; even a control call must then report the handle
  // and not the function.
  EXPECT_FALSE(DeviceIoControl(UlongToHandle(0x7FF0), 0x160000, nullptr, 0, nullptr, 0, &n, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  // A file whose name only looks like a device's is a file.
  HANDLE lpt = CreateFileW(u"C:\\LPT1.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  EXPECT_NE(lpt, INVALID_HANDLE_VALUE);
  CloseHandle(lpt);
}

}  // namespace

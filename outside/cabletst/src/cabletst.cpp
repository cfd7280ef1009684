#include "cabletst.h"

#include <string>

#include <nt/file.h>
#include <nt/kernel.h>
#include <nt/parport.h>

namespace {

constexpr DWORD kIdBytes = 1026;  // a two-byte length and up to 1024 bytes of text

// An open port device, closed on every path.
class PortDevice {
 public:
  explicit PortDevice(const std::u16string& device)
      : h_(CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~PortDevice() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  PortDevice(const PortDevice&) = delete;
  PortDevice& operator=(const PortDevice&) = delete;
  bool open() const { return h_ != INVALID_HANDLE_VALUE; }

  // The device ID text; false when the request fails or its length field
  // does not match what came back.
  bool DeviceId(std::string* text) const {
    std::string buffer(kIdBytes, '\0');
    DWORD got = 0;
    if (!DeviceIoControl(h_, PAR_IOCTL_QUERY_DEVICE_ID, nullptr, 0, buffer.data(), kIdBytes, &got, nullptr))
      return false;
    if (got < 2) return false;
    const uint32_t declared = (uint32_t(uint8_t(buffer[0])) << 8) | uint8_t(buffer[1]);
    if (declared != got || declared == 2) return false;
    *text = buffer.substr(2, got - 2);
    return true;
  }

 private:
  HANDLE h_;
};

// "LPT1" or "LPT1:": letters and digits only, so the name cannot reach
// another device or a file.
bool DeviceName(const WCHAR* port, std::u16string* device) {
  if (!port) return false;
  std::u16string name(port);
  if (!name.empty() && name.back() == u':') name.pop_back();
  if (name.empty()) return false;
  for (char16_t c : name)
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))) return false;
  *device = u"\\\\.\\" + name;
  return true;
}

}  // namespace

LONG CableTest(const WCHAR* port, const WCHAR*, ULONG, CableTestProgress progress, ULONG) {
  std::u16string device;
  if (!DeviceName(port, &device)) return kCableTestBadPort;
  PortDevice printer(device);
  if (!printer.open()) return kCableTestNoPort;
  std::string first;
  for (int step = 1; step <= kCableTestSteps; ++step) {
    std::string answer;
    if (!printer.DeviceId(&answer)) return kCableTestNoAnswer;
    if (step == 1) first = answer;
    else if (answer != first) return kCableTestUnsteady;
    if (progress) progress(step, kCableTestSteps);
  }
  return kCableTestPassed;
}

// Escape functions, the printer-data pass-through, the device ID, the port
// type and the one-shot command read and write.
#include <cstring>

#include <nt/parport.h>
#include <plat/text.h>
#include <transport/dbmsg.h>
#include <vcomm/vcomm.h>

#include "vcomm_internal.h"

namespace vcomm {
namespace {

bool Valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

// Opens a port for one call with mode -1, and closes it again.
class OneShot {
 public:
  // A null port and a failed open both leave a null handle, so callers have one thing to test.
  explicit OneShot(const WCHAR* port) : h_(port ? VCOMM_OpenCommW(port, -1) : nullptr) {}
  ~OneShot() {
    if (h_) VCOMM_CloseComm(h_);
  }
  // A copy would close the same handle a second time.
  OneShot(const OneShot&) = delete;
  OneShot& operator=(const OneShot&) = delete;
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// Runs the wide form of a call on a narrow port name.
template <typename F>
BOOL Narrow(const char* port, F&& wide) {
  // The wide name lives only until this function returns, so the callable must not keep the
  // pointer.
  std::u16string w;
  if (!WidePort(port, &w)) return FALSE;
  return wide(w.c_str());
}

}  // namespace

// The byte count is passed back on failure as well as success. The cast is there because
// DeviceIoControl takes its input as a pointer to non-const.
BOOL PortControl(HANDLE handle, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) {
  DWORD n = 0;
  const BOOL ok = DeviceIoControl(handle, code, const_cast<void*>(in), inSize, out, outSize, &n, nullptr);
  if (returned) *returned = n;
  if (!ok && (wDbWin & DBG_ERROR)) DebugMsg("!PortControl(): Err: code %lx error %u\r\n", code, GetLastError());
  return ok ? TRUE : FALSE;
}

}  // namespace vcomm

using namespace vcomm;

// The function number decides what in and out mean: 15 to 17 read one byte from in, 19 fills two
// bytes of out, 20 and 21 fill four. Where a needed pointer is null the result is 0 and the device
// is not called.
BOOL VCOMM_EscapeCommFunction(HANDLE handle, int function, void* in, void* out) {
  if (!handle) return 0;
  DWORD n = 0;
  switch (function) {
    case 15:
    case 16:
      if (!in) return 0;
      return PortControl(handle, function == 15 ? PAR_IOCTL_SET_INPUT_MODE : PAR_IOCTL_SET_OUTPUT_MODE, in, 1, nullptr,
                         0, &n);
    case 17:
      if (!in) return 0;
      return PortControl(handle, PAR_IOCTL_SET_ECP_ADDRESS, in, 1, nullptr, 0, &n);
    // Here in works both ways: it brings the capacity as a DWORD and takes back the length of the
    // ID. A caller that passes 256 and gets a 40-byte ID finds 40 there, and has to set the
    // capacity again before the next call. The values are copied with memcpy because in need not
    // be aligned for a DWORD.
    case 18: {
      if (!in || !out) return 0;
      DWORD capacity = 0;
      std::memcpy(&capacity, in, sizeof capacity);
      if (!PortControl(handle, PAR_IOCTL_QUERY_DEVICE_ID, nullptr, 0, out, capacity, &n)) return 0;
      std::memcpy(in, &n, sizeof n);
      static_cast<char*>(out)[n] = '\0';  // the capacity leaves room for it
      return 1;
    }
    case 19:
      if (!out) return 0;
      return PortControl(handle, PAR_IOCTL_GET_CAPABILITIES, nullptr, 0, out, 2, &n);
    case 20:
    case 21:
      if (!out) return 0;
      return PortControl(handle, function == 20 ? PAR_IOCTL_GET_DEFAULT_MODES : PAR_IOCTL_GET_CURRENT_MODES, nullptr,
                         0, out, 4, &n);
    // Here in is a narrow port name, and the answer depends on that name alone; the handle merely
    // has to be non-null.
    case 22: {
      if (!out) return 0;
      const DWORD type = VCOMM_GetPortTypeA(static_cast<const char*>(in));
      std::memcpy(out, &type, sizeof type);
      return 1;
    }
    case 23:
      return PortControl(handle, PAR_IOCTL_PING, nullptr, 0, nullptr, 0, &n);
    default:
      // Functions 1 to 13 report success without doing anything; 14, numbers below 1 and numbers
      // above 23 give 0.
      return function >= 1 && function <= 13 ? 1 : 0;
  }
}

BOOL VCOMM_GetPrinterDataFromPortW(HANDLE handle, DWORD controlCode, const void* in, DWORD inSize, void* out,
                                   DWORD outSize, DWORD* returned) {
  // Refused here with a last error of its own, before the driver sees the call.
  if (controlCode == 0 || !Valid(handle)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Clearing comes before the call, so whatever a short or failed answer does not fill reads as
  // zero. It also means that in must not overlap out, or the request would be wiped before it is
  // sent.
  if (out) std::memset(out, 0, outSize);
  return PortControl(handle, controlCode, in, inSize, out, outSize, returned);
}

// The arguments hold no text to convert, so the narrow and wide forms do the same.
BOOL VCOMM_GetPrinterDataFromPortA(HANDLE handle, DWORD controlCode, const void* in, DWORD inSize, void* out,
                                   DWORD outSize, DWORD* returned) {
  return VCOMM_GetPrinterDataFromPortW(handle, controlCode, in, inSize, out, outSize, returned);
}

// The port is open for this one call: the result is computed first, then the destructor of h
// closes the port.
BOOL VCOMM_GetPrinterDataW(const WCHAR* port, DWORD controlCode, const void* in, DWORD inSize, void* out,
                           DWORD outSize, DWORD* returned) {
  OneShot h(port);
  if (!h.get()) return FALSE;
  return VCOMM_GetPrinterDataFromPortW(h.get(), controlCode, in, inSize, out, outSize, returned);
}

BOOL VCOMM_GetPrinterDataA(const char* port, DWORD controlCode, const void* in, DWORD inSize, void* out,
                           DWORD outSize, DWORD* returned) {
  // Capturing by reference works because Narrow runs the lambda before it returns.
  return Narrow(port, [&](const WCHAR* w) {
    return VCOMM_GetPrinterDataW(w, controlCode, in, inSize, out, outSize, returned);
  });
}

// TRUE means that the port could be opened, not that the printer answered. A caller judges the
// query by the returned count and by the buffer, which is zeroed beforehand.
BOOL VCOMM_GetDeviceIdW(const WCHAR* port, char* buffer, int size, DWORD* returned) {
  OneShot h(port);
  if (!h.get()) return FALSE;
  // A negative size counts as 0; converted directly it would become a huge unsigned capacity.
  const DWORD capacity = size > 0 ? DWORD(size) : 0;
  if (buffer) std::memset(buffer, 0, capacity);
  DWORD n = 0;
  if (PortControl(h.get(), PAR_IOCTL_QUERY_DEVICE_ID, nullptr, 0, buffer, capacity, &n) && buffer)
    buffer[n] = '\0';  // size leaves room for it
  if (returned) *returned = n;
  return TRUE;
}

BOOL VCOMM_GetDeviceIdA(const char* port, char* buffer, int size, DWORD* returned) {
  return Narrow(port, [&](const WCHAR* w) { return VCOMM_GetDeviceIdW(w, buffer, size, returned); });
}

DWORD VCOMM_GetPortTypeW(const WCHAR* port) { return PortType(plat::WideView(port)); }

DWORD VCOMM_GetPortTypeA(const char* port) {
  std::u16string w;
  // A name that cannot be converted is reported as a parallel port, so this result alone does not
  // prove that the name is valid.
  if (!WidePort(port, &w)) return VCOMM_PORT_PARALLEL;
  return PortType(w);
}

BOOL VCOMM_ReadCommandCommW(const WCHAR* port, BYTE* buffer, int count, DWORD* read) {
  OneShot h(port);
  if (!h.get()) return FALSE;
  // A count of zero or less skips the clearing, since a negative one would turn into a huge
  // size_t. VCOMM_ReadComm then refuses the negative count.
  if (buffer && count > 0) std::memset(buffer, 0, size_t(count));
  return VCOMM_ReadComm(h.get(), buffer, count, read);
}

BOOL VCOMM_ReadCommandA(const char* port, BYTE* buffer, int count, DWORD* read) {
  return Narrow(port, [&](const WCHAR* w) { return VCOMM_ReadCommandCommW(w, buffer, count, read); });
}

// Each call opens and closes the port by itself. When nobody else holds a parallel port, each
// command is therefore a first open and the port is prepared again; a caller with several commands
// can avoid that by keeping a handle open.
BOOL VCOMM_WriteCommandCommW(const WCHAR* port, const BYTE* data, int count, DWORD* written) {
  OneShot h(port);
  if (!h.get()) return FALSE;
  return VCOMM_WriteComm(h.get(), data, count, written);
}

BOOL VCOMM_WriteCommandCommA(const char* port, const BYTE* data, int count, DWORD* written) {
  return Narrow(port, [&](const WCHAR* w) { return VCOMM_WriteCommandCommW(w, data, count, written); });
}

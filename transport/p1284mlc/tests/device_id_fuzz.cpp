// A device-ID answer comes from the printer: whatever its bytes and count,
// the text found stays inside them and inside the kept block, and copying
// it out never writes past the caller's size.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <p1284mlc/mlc_codes.h>

#include "mlc_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the caller's size; the rest is the answer as read
  // into the library's buffer (at most the block's size less one).
  const int callerSize = int(data[0]) - 16;
  std::vector<char> raw(mlc::kDeviceIdBlock + 1, '\0');
  const size_t answer = std::min<size_t>(size - 1, mlc::kDeviceIdBlock - 1);
  if (answer) std::memcpy(raw.data(), data + 1, answer);
  int length = -1;
  const LONG r = mlc::DeviceIdText(raw.data(), DWORD(answer), &length);
  if (r == MLC_SUCCESS ? length < 0 || size_t(length) + 2 > answer : length != 0) std::abort();
  if (r != MLC_SUCCESS) return 0;
  std::vector<char> out(256 + 8, 'Z');
  mlc::CopyDeviceIdText(raw.data() + 2, length, out.data(), callerSize, true);
  const size_t room = callerSize > 0 ? size_t(callerSize) : 0;
  for (size_t i = room; i < out.size(); ++i)
    if (out[i] != 'Z') std::abort();
  return 0;
}

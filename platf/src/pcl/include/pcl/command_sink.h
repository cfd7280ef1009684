// Where the encapsulator's commands go: the job's data path in the plug-in,
// a memory stream in tests and benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pcl {

class CommandSink {
 public:
  virtual ~CommandSink() = default;
  // 0 or a negative code.
  virtual int32_t Write(const uint8_t* bytes, size_t length) = 0;
  virtual int32_t Flush() = 0;
};

// The page's black-only stretches (the page scan's answer).
class BlackAreaSource {
 public:
  virtual ~BlackAreaSource() = default;
  virtual bool IsColorOnPage() = 0;
  // The next stretch of black-only rows from startRow on; 0xFFFF, 0xFFFF when none.
  virtual void GetNextKArea(uint16_t startRow, uint16_t* first, uint16_t* last) = 0;
};

}  // namespace pcl

// Readable byte ranges over a capability file image.
#pragma once

#include <cstdint>

#include "vpcore_api.h"

class VPCORE_API CapStreamBase {
 public:
  virtual ~CapStreamBase() = default;
  virtual bool IsValid() const = 0;
  // Address of the byte at offset, or null (and -4 recorded) when it is not
  // readable. The base stream gives none.
  virtual const uint8_t* Pointer(uint32_t offset);
  virtual bool Open() { return true; }
  virtual bool Close() { return true; }
  // Copies length bytes at offset; -4 recorded and false when the source
  // range leaves the image or the destination is null.
  virtual bool Read(uint32_t offset, void* destination, uint32_t length) = 0;
  // A new stream starting offset bytes in; the caller owns it. Null only
  // when memory runs out.
  virtual CapStreamBase* SubStream(uint32_t offset) = 0;
  virtual int32_t TakeError();

  // Little-endian reads at the cursor, which then advances by the width.
  bool ReadU8(uint8_t* out);
  bool ReadU16(uint16_t* out);
  bool ReadU32(uint32_t* out);
  uint32_t Cursor() const { return cursor_; }
  void Seek(uint32_t position) { cursor_ = position; }
  int32_t Error() const { return error_; }

 protected:
  bool ReadAtCursor(uint32_t width, uint8_t* bytes);

  uint32_t cursor_ = 0;
  uint32_t maxAlignment_ = 1;
  int32_t error_ = 0;
};

// A view of the file buffer [begin, end) starting at base.
class VPCORE_API CapMemoryStream : public CapStreamBase {
 public:
  CapMemoryStream(const uint8_t* begin, const uint8_t* end, const uint8_t* base);
  bool IsValid() const override { return base_ != nullptr; }
  const uint8_t* Pointer(uint32_t offset) override;
  bool Read(uint32_t offset, void* destination, uint32_t length) override;
  CapStreamBase* SubStream(uint32_t offset) override;
  // True when length bytes from offset lie inside the image.
  bool Readable(uint32_t offset, uint64_t length) const;

 private:
  const uint8_t* begin_;
  const uint8_t* end_;
  const uint8_t* base_;
};

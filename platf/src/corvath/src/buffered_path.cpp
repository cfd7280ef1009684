// The buffered spooler path and its framed form.
#include <cstring>

#include <nt/kernel.h>

#include <csmemblk.h>

#include "comm_path.h"
#include "qz_wrappers.h"

BufferedCommPath::BufferedCommPath(HANDLE printer, EventList* events, LONG* err, const WCHAR* printerName,
                                   const WCHAR* spoolerModule)
    : DataCommPath(printer, events, err, printerName, spoolerModule),
      block_(nullptr),
      buffer_(nullptr),
      readPosition_(0),
      fillLevel_(0) {
  if (err && *err != 0) return;
  block_ = new CSMemBlock(kPathBufferSize, 0);
  if (block_ && block_->GetSize() >= kPathBufferSize) buffer_ = block_->Lock();
  if (!buffer_ && err) *err = kPathNoMemory;
}

BufferedCommPath::~BufferedCommPath() {
  if (block_) {
    if (buffer_) block_->Unlock();
    delete block_;
  }
}

LONG BufferedCommPath::Open() {
  if (pathOpen_) return 0;
  readPosition_ = 0;
  fillLevel_ = 0;
  LONG r = DeviceOpen();
  if (r != 0) {
    AbortPath();
    return r;
  }
  pathOpen_ = 1;
  return 0;
}

LONG BufferedCommPath::Close(DeviceContext* dc) {
  LONG r = fillLevel_ > readPosition_ ? FlushBuffer(dc) : 0;
  LONG c = DeviceClose();
  return r != 0 ? r : c;
}

LONG BufferedCommPath::Read(DeviceContext*, void*, ULONG* count) {
  if (count) *count = 0;
  return 0;
}

LONG BufferedCommPath::Write(DeviceContext* dc, const void* data, USHORT length, ULONG* written) {
  if (length == 0) return 0;
  if (!deviceOpen_) return kPathDeviceNotOpen;
  LONG r = 0;
  if (kPathBufferSize - fillLevel_ < length) r = FlushBuffer(dc);
  if (r == 0) {
    if (length <= kPathBufferSize - fillLevel_ && buffer_) {
      std::memcpy(buffer_ + fillLevel_, data, length);
      fillLevel_ = USHORT(fillLevel_ + length);
    } else {
      r = WriteAll(dc, static_cast<const unsigned char*>(data), length);
    }
  }
  if (r == kPathCancelled) {
    AbortPath();
    return kPathCancelled;
  }
  if (r == 0 && written) *written = length;
  return r;
}

LONG BufferedCommPath::Flush(DeviceContext* dc) {
  if (!deviceOpen_) return kPathDeviceNotOpen;
  LONG r = fillLevel_ > readPosition_ ? FlushBuffer(dc) : 0;
  if (r == kPathCancelled) AbortPath();
  return r;
}

LONG BufferedCommPath::AbortPath() {
  DataCommPath::AbortPath();
  readPosition_ = 0;
  fillLevel_ = 0;
  return 0;
}

LONG BufferedCommPath::IsMode1() { return 0; }
LONG BufferedCommPath::IsMode2() { return 0; }
LONG BufferedCommPath::IsMode3() { return 1; }

LONG BufferedCommPath::DeviceOpen() {
  deviceOpen_ = 1;
  return 0;
}

LONG BufferedCommPath::DeviceClose() {
  deviceOpen_ = 0;
  return 0;
}

// A write that reports success but takes nothing is a failure, so that no
// caller's loop can spin on it.
LONG BufferedCommPath::DeviceWrite(DeviceContext*, const void* data, USHORT length, USHORT* written) {
  USHORT taken = 0;
  LONG r = 0;
  if (!writePrinter_) {
    r = kPathSpoolerUnavailable;
  } else {
    DWORD count = 0;
    BOOL ok = writePrinter_(printer_, const_cast<void*>(data), length, &count);
    DWORD error = ok ? 0 : GetLastError();
    if (ok && (count > 0 || length == 0)) {
      taken = count < length ? USHORT(count) : length;
    } else if (!ok && (error == ERROR_OPERATION_ABORTED || error == ERROR_CANCELLED)) {
      taken = length;
    } else {
      ProcessEvent(kEventSpoolerWriteFailure);
      r = kPathSpoolerWriteFailed;
    }
  }
  if (written) *written = taken;
  return r;
}

// Drains the whole buffer: a short write is followed by the rest, so no
// later write can overtake buffered bytes.
LONG BufferedCommPath::FlushBuffer(DeviceContext* dc) {
  while (readPosition_ < fillLevel_) {
    USHORT count = 0;
    LONG r = DeviceWrite(dc, buffer_ + readPosition_, USHORT(fillLevel_ - readPosition_), &count);
    if (r != 0) return r;
    readPosition_ = USHORT(readPosition_ + count);
    if (PqxYield(dc, kYieldSpoolerBlock, 0) == kPqxCancelled) return kPathCancelled;
  }
  readPosition_ = 0;
  fillLevel_ = 0;
  return 0;
}

LONG BufferedCommPath::WriteAll(DeviceContext* dc, const unsigned char* data, USHORT length) {
  for (USHORT done = 0; done < length;) {
    USHORT count = 0;
    LONG r = DeviceWrite(dc, data + done, USHORT(length - done), &count);
    if (r != 0) return r;
    done = USHORT(done + count);
    if (PqxYield(dc, kYieldSpoolerBlock, 0) == kPqxCancelled) return kPathCancelled;
  }
  return 0;
}

FramedCommPath::FramedCommPath(HANDLE printer, EventList* events, LONG* err, const WCHAR* printerName,
                               uint8_t mode, const WCHAR* spoolerModule)
    : BufferedCommPath(printer, events, err, printerName, spoolerModule),
      mode_(mode),
      prefix0_{'$', 0},
      prefix1_{'$', 1} {}

LONG FramedCommPath::Read(DeviceContext*, void*, ULONG*) { return kPathNotSupported; }
LONG FramedCommPath::IsMode1() { return mode_ == 1; }
LONG FramedCommPath::IsMode2() { return mode_ == 2; }
LONG FramedCommPath::IsMode3() { return mode_ == 3; }

LONG FramedCommPath::DeviceOpen() {
  pathOpen_ = 1;
  if (deviceOpen_) return kPathDeviceAlreadyOpen;
  deviceOpen_ = 1;
  return 0;
}

LONG FramedCommPath::DeviceClose() {
  const bool wasOpen = deviceOpen_ != 0;
  deviceOpen_ = 0;
  pathOpen_ = 0;
  return wasOpen ? 0 : kPathCloseWithoutOpen;
}

LONG FramedCommPath::FramedWrite(DeviceContext* dc, const void* data, USHORT length, ULONG* written, BYTE kind) {
  if (!deviceOpen_) return kPathDeviceNotOpen;
  const uint8_t* prefix = kind ? prefix1_ : prefix0_;
  const uint8_t header[4] = {prefix[0], prefix[1], uint8_t(length >> 8), uint8_t(length)};
  if (written) *written = 0;
  ULONG headerWritten = 0;
  LONG r = Write(dc, header, sizeof header, &headerWritten);
  if (r == 0) r = Write(dc, data, length, written);
  if (r == kPathCancelled) AbortPath();
  return r;
}

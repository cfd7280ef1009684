// Devices behind "\\.\NAME" and the reserved names (LPT1, NUL...).
//
// An area that provides devices registers an opener for a name prefix
// ("LPT", "QZM", "NONSPOOLED_"); CreateFileW hands every device name to the
// opener of the longest matching prefix, which answers a Device object.
// ReadFile, WriteFile, DeviceIoControl and the comm time-out calls then go to
// that object; the device is closed when its last handle closes (the object
// is destroyed). A name no opener claims fails with ERROR_FILE_NOT_FOUND.
// "NUL" is built in: reads give end of file, writes are swallowed.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include <nt/file.h>
#include <nt/parport.h>
#include <plat/kobject.h>

namespace plat {

// Every object of kind Device derives from this class. The device calls
// answer ERROR_SUCCESS or an error code. A transfer stores
// what it moved in *done also when it fails (a partial write).
class PLATAPI Device : public KObject {
 public:
  KKind Kind() const final { return KKind::Device; }
  // Defaults: ERROR_INVALID_FUNCTION.
  virtual DWORD Read(void* buffer, DWORD bytes, DWORD* done);
  virtual DWORD Write(const void* data, DWORD bytes, DWORD* done);
  virtual DWORD IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned);
  // Defaults: ERROR_NOT_SUPPORTED.
  virtual DWORD GetTimeouts(COMMTIMEOUTS* timeouts);
  virtual DWORD SetTimeouts(const COMMTIMEOUTS& timeouts);
  virtual DWORD GetState(DCB* dcb);
  virtual DWORD SetState(const DCB& dcb);
  // A handle value of this process now names the device (added) or no
  // longer does. Default: nothing.
  virtual void OnHandle(uint32_t value, bool added);
};

}  // namespace plat

namespace plat::device {

// What CreateFileW was asked for.
struct OpenRequest {
  DWORD access;       // GENERIC_READ, GENERIC_WRITE
  DWORD share;        // FILE_SHARE_*
  DWORD disposition;  // CREATE_NEW ... TRUNCATE_EXISTING
  DWORD flags;        // FILE_FLAG_* and FILE_ATTRIBUTE_*
};

// name is the device name in upper case, without "\\.\" or a trailing
// colon ("LPT1", "NONSPOOLED_LPT1"). Answers ERROR_SUCCESS with *out set, or
// the error CreateFileW reports. Called without any lock of the registry.
using Opener = std::function<DWORD(std::u16string_view name, const OpenRequest& request, std::shared_ptr<Device>* out)>;

// The device behind handle `value` of process `owner`, for DuplicateHandle:
// ERROR_INVALID_HANDLE when the area knows no such handle.
using Duplicator = std::function<DWORD(uint32_t owner, uint32_t value, std::shared_ptr<Device>* out)>;

// Replaces an opener already registered for the same prefix (case-insensitive).
PLATAPI void Register(std::u16string_view prefix, Opener opener, Duplicator duplicator = {});
PLATAPI void Unregister(std::u16string_view prefix);
// The device of that name (as CreateFileW opens it).
PLATAPI DWORD Open(std::u16string_view name, const OpenRequest& request, std::shared_ptr<Device>* out);
// Asks every duplicator; ERROR_INVALID_HANDLE when none knows the handle.
PLATAPI DWORD DuplicateFrom(uint32_t owner, uint32_t value, std::shared_ptr<Device>* out);

}  // namespace plat::device

// Delivery journals: their bytes and files.
#include "journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "../kernel/file_util.h"
#include "spool_folder.h"

namespace plat::spool {
namespace {

constexpr uint8_t kTag[4] = {'B', 'J', 'N', 'L'};
constexpr size_t kSizeAt = 4;
constexpr size_t kStartAt = 12;
constexpr size_t kFixed = 21;  // tag, size, start, flags
constexpr uint8_t kDeviceFlag = 1;
constexpr size_t kMaxName = 0xFFFF;

// Cuts a name at 65535 units so that its length always fits the two-byte count in front of it.
void PutName(std::vector<uint8_t>& b, std::u16string_view s) {
  const size_t n = std::min(s.size(), kMaxName);
  PutLe(b, n, 2);
  for (size_t i = 0; i < n; ++i) PutLe(b, s[i], 2);
}

// Reads one name and moves *at past it, so the next call starts at the next name. With *at at 21
// and a count of 5, the units start at 23 and the record must hold at least 33 bytes.
bool GetName(const std::vector<uint8_t>& b, size_t* at, std::u16string* out) {
  if (b.size() < *at + 2) return false;
  const size_t n = size_t(b[*at]) | size_t(b[*at + 1]) << 8;
  *at += 2;
  if (b.size() < *at + 2 * n) return false;
  out->clear();
  for (size_t i = 0; i < n; ++i, *at += 2) out->push_back(char16_t(b[*at] | b[*at + 1] << 8));
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeJournal(const Journal& j) {
  std::vector<uint8_t> b(kTag, kTag + 4);
  PutLe(b, j.size, 8);
  PutLe(b, j.start, 8);
  b.push_back(j.device ? kDeviceFlag : 0);
  PutName(b, j.port);
  PutName(b, j.target);
  return b;
}

bool DecodeJournal(const std::vector<uint8_t>& b, Journal* out) {
  if (b.size() < kFixed || !std::equal(kTag, kTag + 4, b.begin())) return false;
  // Fields go into a local journal first, so *out keeps its old value when a later check fails.
  Journal j;
  j.size = Le64(&b[kSizeAt]);
  j.start = Le64(&b[kStartAt]);
  j.device = (b[20] & kDeviceFlag) != 0;
  size_t at = kFixed;
  // An empty port or target is refused too, while bytes left over after the target are ignored.
  if (!GetName(b, &at, &j.port) || !GetName(b, &at, &j.target) || j.port.empty() || j.target.empty()) return false;
  *out = std::move(j);
  return true;
}

DWORD WriteJournal(uint32_t id, const Journal& j) {
  Fd fd(::open(SpoolPath(id, ".jnl").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
               file::kTempFileMode));
  if (fd.get() < 0) return SpoolErrno();
  const std::vector<uint8_t> bytes = EncodeJournal(j);
  if (WriteAt(fd.get(), bytes.data(), bytes.size(), 0)) return ERROR_SUCCESS;
  // The error is taken before RemoveJournal, whose unlink may overwrite errno.
  const DWORD e = SpoolErrno();
  RemoveJournal(id);
  return e;
}

DWORD ReadJournal(uint32_t id, Journal* out) {
  Fd fd(::open(SpoolPath(id, ".jnl").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return SpoolErrno();
  // The longest record is 21 + 4 + 4 * 65535 = 262165 bytes: the fixed part, two length counts and
  // two names of two-byte units.
  return DecodeJournal(ReadHead(fd.get(), kFixed + 4 + 4 * kMaxName), out) ? DWORD(ERROR_SUCCESS)
                                                                           : DWORD(ERROR_INVALID_DATA);
}

namespace {

// Overwrites eight bytes in place. Without O_CREAT a missing journal is an error, not a new file
// that holds one field.
DWORD SetField(uint32_t id, uint64_t value, size_t at) {
  Fd fd(::open(SpoolPath(id, ".jnl").c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return SpoolErrno();
  std::vector<uint8_t> b;
  PutLe(b, value, 8);
  return WriteAt(fd.get(), b.data(), b.size(), at) ? DWORD(ERROR_SUCCESS) : SpoolErrno();
}

}  // namespace

DWORD SetJournalStart(uint32_t id, uint64_t start) { return SetField(id, start, kStartAt); }

DWORD SetJournalSize(uint32_t id, uint64_t size) { return SetField(id, size, kSizeAt); }

void RemoveJournal(uint32_t id) { ::unlink(SpoolPath(id, ".jnl").c_str()); }

std::vector<uint32_t> JournalIds() {
  std::vector<uint32_t> ids;
  // SpoolId gives 0 for a name to be skipped, so 0 is never listed as an id.
  for (const std::string& name : SpoolNames())
    if (uint32_t id = SpoolId(name, ".jnl")) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace plat::spool

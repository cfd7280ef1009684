// Free space of the machine's drives: the root's settings first, so tests can
// make a drive full or small, else the host file system under the drive.
#include <sys/statvfs.h>

#include <cstdlib>
#include <string>

#include <nt/disk.h>
#include <nt/kernel.h>
#include <plat/root.h>
#include <plat/text.h>

namespace {

// Fixed geometry: 512 * 8 gives clusters of 4096 bytes, whatever block size the host uses.
constexpr uint64_t kBytesPerSector = 512;
constexpr uint64_t kSectorsPerCluster = 8;

struct Space {
  uint64_t free = 0;
  uint64_t total = 0;
};

// Leaves *out alone when it returns false, so callers can chain keys. Base 0 lets a value be
// decimal or hex: "4096" and "0x1000" give the same number. A value without a leading number
// counts as not set.
bool Setting(const std::string& key, uint64_t* out) {
  if (!plat::machine::Has(key)) return false;
  std::string v = plat::machine::Get(key);
  char* end = nullptr;
  unsigned long long n = std::strtoull(v.c_str(), &end, 0);
  if (end == v.c_str()) return false;
  *out = n;
  return true;
}

// The drive letter of a root or directory, or 0 when it names none.
char DriveOf(LPCWSTR path) {
  std::u16string full;
  if (path && *path) {
    if (plat::path::Full(plat::WideView(path), &full) != ERROR_SUCCESS) return 0;
  } else {
    // A null or empty path stands for the drive of the current directory.
    full = plat::path::CurrentDirectory();
  }
  if (full.size() < 2 || full[1] != u':') return 0;
  char16_t c = plat::UpperChar(full[0]);
  return (c >= u'A' && c <= u'Z') ? char(c) : 0;
}

bool Query(LPCWSTR path, Space* s) {
  char letter = DriveOf(path);
  if (!letter) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  std::string host;
  const char16_t drive[] = {char16_t(letter), u':', u'\\', 0};
  if (plat::path::ToHost(drive, &host) != ERROR_SUCCESS) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  struct statvfs st {};
  // These stay zero if statvfs fails; the settings can still supply both figures, so that isn't an
  // error.
  uint64_t hostFree = 0, hostTotal = 0;
  if (::statvfs(host.c_str(), &st) == 0) {
    // f_bavail leaves out the blocks reserved for the superuser, and both counts are in units of
    // f_frsize.
    hostFree = uint64_t(st.f_bavail) * st.f_frsize;
    hostTotal = uint64_t(st.f_blocks) * st.f_frsize;
  }
  const std::string own(1, letter);
  // The drive's own key comes first, then the one shared by the drives, then the host: for C that
  // is DiskFree_C, DiskFree, hostFree.
  if (!Setting("DiskFree_" + own, &s->free) && !Setting("DiskFree", &s->free)) s->free = hostFree;
  if (!Setting("DiskTotal_" + own, &s->total) && !Setting("DiskTotal", &s->total)) s->total = hostTotal;
  // Free and total may come from different sources. With a free setting of 100 GB over a host disk
  // of 50 GB, the total is raised to 100 GB.
  if (s->total < s->free) s->total = s->free;
  return true;
}

// Rounds down to whole clusters and stops at the largest DWORD, which is reached at about 16 TB,
// rather than wrapping to a small number.
DWORD Clusters(uint64_t bytes) {
  uint64_t n = bytes / (kBytesPerSector * kSectorsPerCluster);
  return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : DWORD(n);
}

}  // namespace

BOOL WINAPI GetDiskFreeSpaceW(LPCWSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector, LPDWORD freeClusters,
                              LPDWORD totalClusters) {
  Space s;
  if (!Query(root, &s)) return FALSE;
  if (sectorsPerCluster) *sectorsPerCluster = DWORD(kSectorsPerCluster);
  if (bytesPerSector) *bytesPerSector = DWORD(kBytesPerSector);
  if (freeClusters) *freeClusters = Clusters(s.free);
  if (totalClusters) *totalClusters = Clusters(s.total);
  return TRUE;
}

BOOL WINAPI GetDiskFreeSpaceExW(LPCWSTR directory, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                                PULARGE_INTEGER totalFree) {
  Space s;
  if (!Query(directory, &s)) return FALSE;
  if (freeToCaller) freeToCaller->QuadPart = s.free;
  if (total) total->QuadPart = s.total;
  // No quotas are modelled, so the caller's share equals the drive's free space.
  if (totalFree) totalFree->QuadPart = s.free;
  return TRUE;
}

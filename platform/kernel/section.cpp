/*
 * Implements Win32 file mappings and page-level memory calls on top of mmap. A mapping handle
 * refers to a section object that holds a descriptor, a size and a data offset; mapping a view
 * turns these into a shared or private host mapping, recorded under its base address. Anonymous
 * allocations go into a second table of the same shape, and one mutex guards both. Unmapping,
 * flushing, freeing and querying start by finding the range that contains the given address, so a
 * pointer into the middle of a range still leads to its base.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include <nt/sync.h>
#include <plat/kobject.h>
#include <plat/named.h>
#include <plat/text.h>

namespace plat {
namespace {

// Required alignment of a view's offset. It is a multiple of kPage, so an accepted offset also
// meets mmap's need for a page-aligned one.
constexpr uint64_t kGranularity = 65536;
constexpr uint64_t kPage = 4096;

// The division drops the remainder: 5000 to 4096 gives (5000 + 4095) / 4096 * 4096 = 8192, while
// 4096 stays 4096 and 0 stays 0. The sum n + to - 1 must not wrap.
uint64_t RoundUp(uint64_t n, uint64_t to) { return (n + to - 1) / to * to; }

// What a mapping handle refers to. The descriptor comes either from the named object or from
// ownFd_; the destructor closes only ownFd_ and leaves the other to the named object.
class SectionObj : public KObject {
 public:
  ~SectionObj() override {
    if (ownFd_ >= 0) ::close(ownFd_);
  }
  KKind Kind() const override { return KKind::Section; }

  std::shared_ptr<named::Object> named;  // named page-file sections
  int ownFd_ = -1;                       // unnamed and file-backed sections
  // Bytes that views may cover, not counting dataOffset.
  uint64_t size = 0;
  // Where byte 0 of the section lies in the descriptor: named::kDataOffset for named sections,
  // otherwise 0. It is added to the view's offset at mmap time.
  uint64_t dataOffset = 0;
  // Limits shared writable views only; a copy-on-write view does not need it.
  bool writable = true;

  int fd() const { return named ? named->fd() : ownFd_; }
};

struct View {
  size_t length;
  std::shared_ptr<SectionObj> section;  // a view keeps its section alive
};

struct Region {  // VirtualAlloc reservations
  size_t length;
};

std::mutex gVmMu;
// Keyed by the address mmap returned. Ranges within one table must not overlap, because Containing
// looks at a single candidate.
std::map<uintptr_t, View> gViews;
std::map<uintptr_t, Region> gRegions;

template <typename M>
typename M::iterator Containing(M& m, uintptr_t a) {
  // upper_bound finds the first range that starts after a, so only the one before it can contain
  // a. For a range at 0x10000 of length 0x1000, 0x10FFF is found and 0x11000 gives end(). The
  // caller holds gVmMu.
  auto it = m.upper_bound(a);
  if (it == m.begin()) return m.end();
  --it;
  return (a < it->first + it->second.length) ? it : m.end();
}

}  // namespace
}  // namespace plat

using namespace plat;

HANDLE WINAPI CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                                 LPCWSTR name) {
  const uint64_t size = (uint64_t(sizeHigh) << 32) | sizeLow;
  const DWORD page = protect & 0xFF;
  if (page != PAGE_READWRITE && page != PAGE_READONLY && page != PAGE_WRITECOPY && page != PAGE_EXECUTE_READWRITE &&
      page != PAGE_EXECUTE_READ) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto sec = std::make_shared<SectionObj>();
  sec->writable = (page == PAGE_READWRITE || page == PAGE_EXECUTE_READWRITE || page == PAGE_WRITECOPY);
  // Set only once a handle exists, so a caller that met an existing section gets a usable handle
  // together with ERROR_ALREADY_EXISTS.
  DWORD lastError = ERROR_SUCCESS;

  if (file == INVALID_HANDLE_VALUE) {
    if (name) {
      bool created = false;
      DWORD e = named::Open(WideView(name), named::Kind::Section, size, true, nullptr, &sec->named, &created);
      // A size of 0 is an error only if this call created the section. Someone joining an existing
      // one may pass 0, since the size is read from the object below and the requested size is not
      // used.
      if (e == ERROR_SUCCESS && created && size == 0) e = ERROR_INVALID_PARAMETER;
      if (e) {
        SetLastError(e);
        return nullptr;
      }
      if (!created) lastError = ERROR_ALREADY_EXISTS;
      sec->size = sec->named->sectionSize();
      sec->dataOffset = named::kDataOffset;
    } else {
      if (size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      sec->ownFd_ = ::memfd_create("section", MFD_CLOEXEC);
      // On failure the destructor of sec closes the descriptor if memfd_create had delivered one.
      if (sec->ownFd_ < 0 || ::ftruncate(sec->ownFd_, off_t(size)) != 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
      }
      sec->size = size;
    }
  } else {
    // A mapping of an open file; it is private to this process.
    auto obj = LookupHandle(file);
    if (!obj || obj->HostFd() < 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    // The section takes a descriptor of its own, so it can still map views after the caller has
    // closed the file handle.
    sec->ownFd_ = ::fcntl(obj->HostFd(), F_DUPFD_CLOEXEC, 0);
    struct stat st {};
    if (sec->ownFd_ < 0 || ::fstat(sec->ownFd_, &st) != 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    // Size 0 means the whole file as it is now, which is why an empty file fails here. For a file
    // of 10000 bytes, 0 gives 10000, and 20000 makes a writable section grow the file to 20000
    // first.
    uint64_t want = size ? size : uint64_t(st.st_size);
    if (want == 0) {
      SetLastError(ERROR_FILE_INVALID);
      return nullptr;
    }
    if (want > uint64_t(st.st_size)) {
      if (!sec->writable || ::ftruncate(sec->ownFd_, off_t(want)) != 0) {
        SetLastError(ERROR_DISK_FULL);
        return nullptr;
      }
    }
    sec->size = want;
  }
  HANDLE h = AddHandle(sec);
  if (h) SetLastError(lastError);
  return h;
}

HANDLE WINAPI CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES sa, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                                 LPCSTR name) {
  std::u16string w = name ? AnsiToWide(name) : std::u16string();
  // A null name has to stay null, because it selects an unnamed section; an empty string would go
  // down the named path.
  return CreateFileMappingW(file, sa, protect, sizeHigh, sizeLow, name ? w.c_str() : nullptr);
}

HANDLE WINAPI OpenFileMappingW(DWORD access, BOOL, LPCWSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto sec = std::make_shared<SectionObj>();
  DWORD e = named::Open(WideView(name), named::Kind::Section, 0, false, nullptr, &sec->named, nullptr);
  if (e) {
    SetLastError(e);
    return nullptr;
  }
  sec->size = sec->named->sectionSize();
  sec->dataOffset = named::kDataOffset;
  // Writability follows the access asked for here, not how the section was created, so a handle
  // opened for reading refuses shared writable views.
  sec->writable = (access & FILE_MAP_WRITE) != 0 || access == FILE_MAP_ALL_ACCESS;
  return AddHandle(sec);
}

HANDLE WINAPI OpenFileMappingA(DWORD access, BOOL inherit, LPCSTR name) {
  if (!name) return OpenFileMappingW(access, inherit, nullptr);
  return OpenFileMappingW(access, inherit, AnsiToWide(name).c_str());
}

LPVOID WINAPI MapViewOfFile(HANDLE section, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
  auto sec = LookupHandleAs<SectionObj>(section, KKind::Section);
  if (!sec) return nullptr;
  const uint64_t offset = (uint64_t(offsetHigh) << 32) | offsetLow;
  if (offset % kGranularity) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  // Compares with the bytes left rather than offset + bytes, which could wrap. With a size of
  // 100000 and an offset of 65536 at most 34464 bytes can be mapped; an offset equal to the size
  // fails.
  if (offset >= sec->size || (bytes && bytes > sec->size - offset)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  size_t length = bytes ? bytes : size_t(sec->size - offset);
  bool write = (access & FILE_MAP_WRITE) || access == FILE_MAP_ALL_ACCESS;
  // Write access wins over copy. A copy view is writable too, but MAP_PRIVATE keeps its changes
  // out of the section.
  bool copy = (access & FILE_MAP_COPY) && !(access & FILE_MAP_WRITE);
  if (write && !sec->writable) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  int prot = PROT_READ | ((write || copy) ? PROT_WRITE : 0);
  void* p = ::mmap(nullptr, length, prot, copy ? MAP_PRIVATE : MAP_SHARED, sec->fd(), off_t(sec->dataOffset + offset));
  if (p == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(gVmMu);
  // The length is kept unrounded; munmap works on whole pages anyway, and VirtualQuery rounds it
  // when reporting.
  gViews[uintptr_t(p)] = View{length, sec};
  return p;
}

BOOL WINAPI UnmapViewOfFile(LPCVOID base) {
  std::shared_ptr<SectionObj> keep;  // released after the lock
  {
    std::lock_guard<std::mutex> lock(gVmMu);
    auto it = Containing(gViews, uintptr_t(base));
    if (it == gViews.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    ::munmap(reinterpret_cast<void*>(it->first), it->second.length);
    keep = std::move(it->second.section);
    // Unmapping and erasing share one lock. As soon as the range is unmapped, mmap in another
    // thread may return the same address, and its entry must be inserted after this erase or it
    // would be lost.
    gViews.erase(it);
  }
  return TRUE;
}

BOOL WINAPI FlushViewOfFile(LPCVOID base, SIZE_T bytes) {
  // Held during the msync so that the view cannot be unmapped meanwhile; other calls that need the
  // tables wait until the write is done.
  std::lock_guard<std::mutex> lock(gVmMu);
  auto it = Containing(gViews, uintptr_t(base));
  if (it == gViews.end()) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  // msync wants a page-aligned start, so the length grows by what is rounded off: base 0x1010 with
  // 0x20 bytes flushes 0x30 bytes from 0x1000. Zero bytes means up to the end of the view.
  uintptr_t start = uintptr_t(base) & ~uintptr_t(kPage - 1);
  size_t end = bytes ? uintptr_t(base) + bytes : it->first + it->second.length;
  ::msync(reinterpret_cast<void*>(start), end - start, MS_SYNC);
  return TRUE;
}

// Without an address this makes a new region; with one it commits pages inside an existing region
// by changing their protection. A new region cannot be placed at a chosen address.
LPVOID WINAPI VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect) {
  if (size == 0 || !(type & (MEM_COMMIT | MEM_RESERVE))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int prot = (protect & (PAGE_READWRITE | PAGE_EXECUTE_READWRITE | PAGE_WRITECOPY)) ? PROT_READ | PROT_WRITE
             : (protect & (PAGE_READONLY | PAGE_EXECUTE_READ))                     ? PROT_READ
                                                                                    : PROT_NONE;
  std::lock_guard<std::mutex> lock(gVmMu);
  if (address) {
    uintptr_t a = uintptr_t(address);
    uintptr_t start = a & ~uintptr_t(kPage - 1);
    if (Containing(gViews, a) != gViews.end()) return reinterpret_cast<void*>(start);  // sections commit on use
    auto r = Containing(gRegions, a);
    if (r == gRegions.end() || a + size > r->first + r->second.length || !(type & MEM_COMMIT)) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return nullptr;
    }
    // Both ends widen to whole pages: a = 0x1FF0 with size 0x20 gives start 0x1000 and length
    // 0x2000. The result stays inside the region, whose base and length are page multiples.
    size_t len = RoundUp(a + size, kPage) - start;
    if (::mprotect(reinterpret_cast<void*>(start), len, prot) != 0) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    return reinterpret_cast<void*>(start);
  }
  size_t len = RoundUp(size, kPage);
  // A mere reservation gets PROT_NONE, so touching it faults until a later commit. MAP_NORESERVE
  // avoids setting swap aside for large ranges.
  void* p = ::mmap(nullptr, len, (type & MEM_COMMIT) ? prot : PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
  if (p == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  gRegions[uintptr_t(p)] = Region{len};
  return p;
}

BOOL WINAPI VirtualFree(LPVOID address, SIZE_T size, DWORD type) {
  std::lock_guard<std::mutex> lock(gVmMu);
  auto r = Containing(gRegions, uintptr_t(address));
  if (r == gRegions.end()) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  if (type == MEM_RELEASE) {
    // Release takes the whole region only: size 0 and the exact base. Decommit below also accepts
    // addresses inside it.
    if (size != 0 || r->first != uintptr_t(address)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    ::munmap(address, r->second.length);
    gRegions.erase(r);
    return TRUE;
  }
  if (type == MEM_DECOMMIT) {
    // MADV_DONTNEED drops the contents, so pages committed again read as zero, and PROT_NONE makes
    // access fault until then. The table entry stays, which lets VirtualAlloc find the region
    // again.
    uintptr_t start = uintptr_t(address) & ~uintptr_t(kPage - 1);
    size_t len = size ? RoundUp(uintptr_t(address) + size, kPage) - start : r->first + r->second.length - start;
    ::madvise(reinterpret_cast<void*>(start), len, MADV_DONTNEED);
    ::mprotect(reinterpret_cast<void*>(start), len, PROT_NONE);
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

SIZE_T WINAPI VirtualQuery(LPCVOID address, PMEMORY_BASIC_INFORMATION info, SIZE_T length) {
  if (!info || length < sizeof(MEMORY_BASIC_INFORMATION)) {
    SetLastError(ERROR_BAD_LENGTH);
    return 0;
  }
  std::memset(info, 0, sizeof *info);
  const uintptr_t a = uintptr_t(address);
  const uintptr_t pageStart = a & ~uintptr_t(kPage - 1);
  info->BaseAddress = reinterpret_cast<void*>(pageStart);
  std::lock_guard<std::mutex> lock(gVmMu);
  auto v = Containing(gViews, a);
  if (v != gViews.end()) {
    info->AllocationBase = reinterpret_cast<void*>(v->first);
    info->AllocationProtect = info->Protect = PAGE_READWRITE;
    // Counts from the page of the address, not from the base: for a view at 0x10000 of length
    // 0x2800, address 0x11234 gives 0x13000 - 0x11000 = 0x2000.
    info->RegionSize = RoundUp(v->first + v->second.length, kPage) - pageStart;
    info->State = MEM_COMMIT;
    info->Type = MEM_MAPPED;
    return sizeof *info;
  }
  auto r = Containing(gRegions, a);
  if (r != gRegions.end()) {
    info->AllocationBase = reinterpret_cast<void*>(r->first);
    info->AllocationProtect = info->Protect = PAGE_READWRITE;
    info->RegionSize = r->first + r->second.length - pageStart;
    info->State = MEM_COMMIT;
    info->Type = MEM_PRIVATE;
    return sizeof *info;
  }
  // Anything else: what the process's own map says.
  FILE* maps = std::fopen("/proc/self/maps", "r");
  // The answer if the map cannot be read or no line covers the address: one free page.
  info->State = MEM_FREE;
  info->RegionSize = kPage;
  if (maps) {
    unsigned long lo, hi;
    char line[512];
    while (std::fgets(line, sizeof line, maps)) {
      // Each line begins with the range in hexadecimal, and the upper bound is exclusive.
      if (std::sscanf(line, "%lx-%lx", &lo, &hi) == 2 && a >= lo && a < hi) {
        info->AllocationBase = reinterpret_cast<void*>(lo);
        info->AllocationProtect = info->Protect = PAGE_READWRITE;
        info->RegionSize = hi - pageStart;
        info->State = MEM_COMMIT;
        info->Type = MEM_PRIVATE;
        break;
      }
    }
    std::fclose(maps);
  }
  return sizeof *info;
}

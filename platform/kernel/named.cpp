#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>

#include <plat/named.h>
#include <plat/root.h>
#include <plat/text.h>

namespace plat::named {
namespace {

constexpr uint32_t kMagic = 0x4F565242;  // "BRVO"

struct Header {
  uint32_t magic;
  uint32_t kind;
  uint64_t sectionSize;
  uint8_t pad[1024 - 16];
  uint8_t state[kStateSize];
};
static_assert(sizeof(Header) == kDataOffset);

std::mutex gOpenMu;  // one open at a time per process keeps the cache simple
std::map<std::string, std::weak_ptr<Object>> gCache;

uint64_t Fnv(std::string_view s, uint64_t h) {
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

// The file-system key of a name: readable when short, hashed when long.
DWORD KeyOf(std::u16string_view name, std::string* key) {
  if (name.empty()) return ERROR_INVALID_NAME;
  if (name.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  for (auto prefix : {std::u16string_view(u"Global\\"), std::u16string_view(u"Local\\")})
    if (name.substr(0, prefix.size()) == prefix) {
      name.remove_prefix(prefix.size());
      break;
    }
  if (name.empty()) return ERROR_INVALID_NAME;
  if (name.find(u'\\') != std::u16string_view::npos) return ERROR_BAD_PATHNAME;
  std::string u = ToUtf8(name);
  std::string k;
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : u) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
        c == '.') {
      k += char(c);
    } else {
      k += '%';
      k += kHex[c >> 4];
      k += kHex[c & 15];
    }
  }
  if (k.size() > 120) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "#%016llx%016llx", (unsigned long long)Fnv(u, 0xcbf29ce484222325ULL),
                  (unsigned long long)Fnv(u, 0x84222325cbf29ce4ULL));
    k = k.substr(0, 60) + buf;
  }
  *key = k;
  return ERROR_SUCCESS;
}

// A name's files, kept open across short lives of the object: programs open
// and close one mutex around every call, and opening, mapping and unmapping
// the files each time cost more than the work they guard. A dormant backing
// holds no lock, so to other processes the object is gone just as before.
struct Backing {
  std::string path;  // without the extension
  int guardFd = -1;
  int fd = -1;
  void* header = nullptr;

  void Close() {
    if (header) ::munmap(header, kDataOffset);
    if (fd >= 0) ::close(fd);
    if (guardFd >= 0) ::close(guardFd);
    header = nullptr;
    fd = guardFd = -1;
  }
};

constexpr size_t kDormantMax = 32;
std::mutex gDormantMu;  // taken after gOpenMu, or alone
std::vector<Backing> gDormant;

bool TakeDormant(const std::string& path, Backing* out) {
  std::lock_guard<std::mutex> lock(gDormantMu);
  for (size_t i = 0; i < gDormant.size(); ++i)
    if (gDormant[i].path == path) {
      *out = std::move(gDormant[i]);
      gDormant.erase(gDormant.begin() + std::ptrdiff_t(i));
      return true;
    }
  return false;
}

void PutDormant(Backing b) {
  Backing evicted;
  {
    std::lock_guard<std::mutex> lock(gDormantMu);
    if (gDormant.size() >= kDormantMax) {
      evicted = std::move(gDormant.front());
      gDormant.erase(gDormant.begin());
    }
    gDormant.push_back(std::move(b));
  }
  evicted.Close();
}

// An exclusive flock on the name's guard file while an open or a last close
// runs; the descriptor stays with the backing.
class Guard {
 public:
  explicit Guard(Backing& b) : b_(b) {
    if (b_.guardFd < 0) b_.guardFd = ::open((b_.path + ".lck").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (b_.guardFd >= 0)
      while (::flock(b_.guardFd, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~Guard() {
    if (b_.guardFd >= 0) ::flock(b_.guardFd, LOCK_UN);
  }
  bool ok() const { return b_.guardFd >= 0; }

 private:
  Backing& b_;
};

uint64_t PageRound(uint64_t n) { return (n + 4095) & ~uint64_t(4095); }

}  // namespace

void* Object::state() const { return static_cast<Header*>(header_)->state; }
uint64_t Object::sectionSize() const { return static_cast<Header*>(header_)->sectionSize; }

// The cache entry is left to expire: taking gOpenMu here could deadlock with
// an Open that drops the last reference while holding it.
Object::~Object() {
  Backing b;
  b.path = path_;
  b.guardFd = guardFd_;
  b.fd = fd_;
  b.header = header_;
  if (fd_ < 0) {
    b.Close();
    return;
  }
  if (kind_ != Kind::Section) {
    // The next creator initialises the header afresh, so dropping our lock is
    // the whole of a close.
    ::flock(fd_, LOCK_UN);
    PutDormant(std::move(b));
    return;
  }
  {
    Guard guard(b);
    // Our shared lock turns exclusive only when no other holder is left. A
    // failed conversion may drop our lock, which closing does anyway.
    // The last holder of a section gives its data back; the header page
    // stays, since other processes may keep it mapped.
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 && ::ftruncate(fd_, off_t(kDataOffset)) != 0) {
    }
    // Dropped before the guard: an opener that saw our exclusive lock would
    // otherwise wait for it and then join the life that just ended.
    ::flock(fd_, LOCK_UN);
  }
  b.Close();
}

DWORD Open(std::u16string_view name, Kind kind, uint64_t sectionSize, bool create,
           const std::function<void(void*)>& init, std::shared_ptr<Object>* out, bool* created) {
  if (created) *created = false;
  std::string key;
  if (DWORD e = KeyOf(name, &key)) return e;
  const std::string rootPath = root::Path();
  if (rootPath.empty()) return ERROR_PATH_NOT_FOUND;
  const std::string path = rootPath + "/objects/" + key;

  std::lock_guard<std::mutex> lock(gOpenMu);
  auto cached = gCache.find(path);
  if (cached != gCache.end()) {
    if (auto obj = cached->second.lock()) {
      if (obj->kind() != kind) return ERROR_INVALID_HANDLE;
      *out = obj;
      return ERROR_SUCCESS;
    }
  }

  Backing b;
  const bool dormant = TakeDormant(path, &b);
  // The folder is made only when no files of the name are at hand.
  if (!dormant && root::Folder("objects").empty()) return ERROR_PATH_NOT_FOUND;
  b.path = path;
  // Hands the files back for a later open unless they are still ours.
  struct Dormant {
    Backing& b;
    bool owned = false;
    ~Dormant() {
      if (!owned) PutDormant(std::move(b));
    }
  } dormancy{b};

  Guard guard(b);
  if (!guard.ok()) return ERROR_PATH_NOT_FOUND;
  // A failed open drops its lock while it still has the guard, for the same
  // reason as the last close.
  struct Unlock {
    Backing& b;
    bool owned = false;
    ~Unlock() {
      if (!owned && b.fd >= 0) ::flock(b.fd, LOCK_UN);
    }
  } unlock{b};
  struct stat st {};
  // Someone may have removed the file (and made another of that name).
  if (b.fd >= 0 && (::fstat(b.fd, &st) != 0 || st.st_nlink == 0)) {
    if (b.header) ::munmap(b.header, kDataOffset);
    ::close(b.fd);
    b.header = nullptr;
    b.fd = -1;
  }
  if (b.fd < 0) {
    b.fd = ::open((path + ".obj").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (b.fd < 0 || ::fstat(b.fd, &st) != 0) return ERROR_ACCESS_DENIED;
  }
  const int fd = b.fd;

  bool fresh = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (fresh && !create) return ERROR_FILE_NOT_FOUND;
  if (fresh) {
    // A section's data starts zeroed, which only a truncation gives cheaply.
    // Other kinds keep the header page of their last life and have it
    // cleared below: truncating on every short-lived open makes the file
    // system flush the file at each close.
    // The file never shrinks below the header page, which other processes
    // may keep mapped from an earlier life.
    const uint64_t total = kDataOffset + (kind == Kind::Section ? PageRound(sectionSize) : 0);
    const bool reuse = kind != Kind::Section && uint64_t(st.st_size) == total;
    const bool cut = kind == Kind::Section && uint64_t(st.st_size) > kDataOffset;
    if (!reuse && ((cut && ::ftruncate(fd, off_t(kDataOffset)) != 0) || ::ftruncate(fd, off_t(total)) != 0))
      return ERROR_NOT_ENOUGH_MEMORY;
  } else {
    // Another holder exists, and under the guard nobody holds the file
    // exclusively, so this never waits. Every change of size happens under
    // the guard, so the size seen above holds while we are joining.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) return ERROR_BUSY;
    if (uint64_t(st.st_size) < kDataOffset) return ERROR_INVALID_DATA;
  }
  if (!b.header) {
    void* hdr = ::mmap(nullptr, kDataOffset, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (hdr == MAP_FAILED) return ERROR_NOT_ENOUGH_MEMORY;
    b.header = hdr;
  }
  auto* h = static_cast<Header*>(b.header);
  if (fresh) {
    std::memset(h, 0, kDataOffset);
    h->magic = kMagic;
    h->kind = uint32_t(kind);
    h->sectionSize = sectionSize;
    if (init) init(h->state);
    ::flock(fd, LOCK_SH);  // still under the guard, so nobody sees the switch
  } else {
    if (h->magic != kMagic || h->kind != uint32_t(kind))
      return h->magic == kMagic ? ERROR_INVALID_HANDLE : ERROR_INVALID_DATA;
    if (kind == Kind::Section && uint64_t(st.st_size) < kDataOffset + PageRound(h->sectionSize))
      return ERROR_INVALID_DATA;
  }
  std::shared_ptr<Object> obj(new Object());
  obj->key_ = key;
  obj->path_ = path;
  obj->kind_ = kind;
  obj->fd_ = fd;
  obj->guardFd_ = b.guardFd;
  obj->header_ = b.header;
  dormancy.owned = unlock.owned = true;
  gCache[path] = obj;
  *out = std::move(obj);
  if (created) *created = fresh;
  return ERROR_SUCCESS;
}

}  // namespace plat::named

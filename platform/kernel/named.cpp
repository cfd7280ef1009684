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

// flock on a guard file for the duration of an open or a last close.
class Guard {
 public:
  explicit Guard(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~Guard() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

uint64_t PageRound(uint64_t n) { return (n + 4095) & ~uint64_t(4095); }

}  // namespace

void* Object::state() const { return static_cast<Header*>(header_)->state; }
uint64_t Object::sectionSize() const { return static_cast<Header*>(header_)->sectionSize; }

// The cache entry is left to expire: taking gOpenMu here could deadlock with
// an Open that drops the last reference while holding it.
Object::~Object() {
  Guard guard(dir_ + "/" + key_ + ".lck");
  if (header_) ::munmap(header_, kDataOffset);
  if (fd_ >= 0) ::close(fd_);
  // The last holder anywhere drops the data, so the next opener starts afresh.
  int fd = ::open((dir_ + "/" + key_ + ".obj").c_str(), O_RDWR | O_CLOEXEC);
  if (fd >= 0) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (::ftruncate(fd, 0) != 0) {
      }
    }
    ::close(fd);
  }
}

DWORD Open(std::u16string_view name, Kind kind, uint64_t sectionSize, bool create,
           const std::function<void(void*)>& init, std::shared_ptr<Object>* out, bool* created) {
  if (created) *created = false;
  std::string key;
  if (DWORD e = KeyOf(name, &key)) return e;
  std::string dir = root::Folder("objects");
  if (dir.empty()) return ERROR_PATH_NOT_FOUND;

  std::lock_guard<std::mutex> lock(gOpenMu);
  auto cached = gCache.find(dir + "/" + key);
  if (cached != gCache.end()) {
    if (auto obj = cached->second.lock()) {
      if (obj->kind() != kind) return ERROR_INVALID_HANDLE;
      *out = obj;
      return ERROR_SUCCESS;
    }
  }

  Guard guard(dir + "/" + key + ".lck");
  if (!guard.ok()) return ERROR_PATH_NOT_FOUND;
  int fd = ::open((dir + "/" + key + ".obj").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return ERROR_ACCESS_DENIED;

  bool fresh = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (fresh && !create) {
    ::close(fd);
    return ERROR_FILE_NOT_FOUND;
  }
  if (fresh) {
    uint64_t total = kDataOffset + (kind == Kind::Section ? PageRound(sectionSize) : 0);
    if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, off_t(total)) != 0) {
      ::close(fd);
      return ERROR_NOT_ENOUGH_MEMORY;
    }
  }
  void* hdr = ::mmap(nullptr, kDataOffset, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (hdr == MAP_FAILED) {
    ::close(fd);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  auto* h = static_cast<Header*>(hdr);
  if (fresh) {
    h->magic = kMagic;
    h->kind = uint32_t(kind);
    h->sectionSize = sectionSize;
    if (init) init(h->state);
    ::flock(fd, LOCK_SH);  // still under the guard, so nobody sees the switch
  } else {
    ::flock(fd, LOCK_SH);
    if (h->magic != kMagic || h->kind != uint32_t(kind)) {
      ::munmap(hdr, kDataOffset);
      ::close(fd);
      return h->magic == kMagic ? ERROR_INVALID_HANDLE : ERROR_INVALID_DATA;
    }
  }
  std::shared_ptr<Object> obj(new Object());
  obj->key_ = key;
  obj->dir_ = dir;
  obj->kind_ = kind;
  obj->fd_ = fd;
  obj->header_ = hdr;
  gCache[dir + "/" + key] = obj;
  *out = std::move(obj);
  if (created) *created = fresh;
  return ERROR_SUCCESS;
}

}  // namespace plat::named

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <plat/named.h>
#include <plat/root.h>
#include <plat/text.h>

namespace plat::named {
namespace {

constexpr uint32_t kMagic = 0x4F565242;  // "BRVO"
constexpr uint32_t kSlots = 224;

enum : uint32_t { kSlotFree = 0, kSlotKept = 1, kSlotHeld = 2 };

// Every process that maps the header owns a slot: held while it has the
// object open, kept while it only keeps the files for its next open. A
// slot's owner keeps a lock on byte 1 + slot of the backing file, so the
// slot of a process that died is known by its missing lock.
struct Book {
  pthread_mutex_t mu;  // robust and process-shared; guards the rest
  uint32_t held;       // slots held, counting dead ones until they are found
  uint32_t reserved;
  uint32_t slot[kSlots];
};

struct Header {
  uint32_t magic;
  uint32_t kind;
  uint64_t sectionSize;
  Book book;
  uint8_t pad[1024 - 16 - sizeof(Book)];
  uint8_t state[kStateSize];
};
static_assert(sizeof(Header) == kDataOffset);

std::mutex gOpenMu;  // one open at a time per process keeps the cache simple

// Set once the thread's LastNames are destroyed: a window or queue torn down
// later in the thread's exit still opens names, without the cache.
thread_local bool tLastNameGone = false;

// The files of a name a thread opened lately, under the root it opened it in.
struct LastName {
  std::u16string name;
  std::string root, key, path;  // path empty: none yet
};

// A few names, as a thread takes turns with them (the driver's spooler
// writes and the raster library's transfers each open their own).
struct LastNames {
  static constexpr size_t kNames = 4;
  LastName names[kNames];
  size_t next = 0;  // the one to replace
  ~LastNames() { tLastNameGone = true; }

  LastName& Find(std::u16string_view name, const std::string& root) {
    for (LastName& n : names)
      if (!n.path.empty() && n.name == name && n.root == root) return n;
    LastName& n = names[next];
    next = (next + 1) % kNames;
    n.path.clear();
    return n;
  }
};

LastNames& ThreadLastNames() {
  thread_local LastNames last;
  return last;
}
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

// Byte locks owned by the open file description, so that they go with its
// last descriptor, or with the process.
bool LockBytes(int fd, short type, off_t start, off_t length) {
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = start;
  l.l_len = length;
  return ::fcntl(fd, F_OFD_SETLK, &l) == 0;
}

bool SlotLive(int fd, uint32_t slot) {
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = 1 + off_t(slot);
  l.l_len = 1;
  if (::fcntl(fd, F_OFD_GETLK, &l) != 0) return true;  // unknown: kept as live
  return l.l_type != F_UNLCK;
}

class BookLock {
 public:
  explicit BookLock(Book& book) : book_(book) {
    // A process that died here left at most one slot half-written, and a
    // slot is only trusted together with its lock.
    if (::pthread_mutex_lock(&book_.mu) == EOWNERDEAD) ::pthread_mutex_consistent(&book_.mu);
  }
  ~BookLock() { ::pthread_mutex_unlock(&book_.mu); }
  BookLock(const BookLock&) = delete;
  BookLock& operator=(const BookLock&) = delete;

 private:
  Book& book_;
};

void InitBook(Book& book) {
  pthread_mutexattr_t a;
  ::pthread_mutexattr_init(&a);
  ::pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
  ::pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
  ::pthread_mutex_init(&book.mu, &a);
  ::pthread_mutexattr_destroy(&a);
}

// Whether another process holds the object; slots of the dead are freed on
// the way. Called under the book lock by a slot that is not held itself.
bool HeldByOthers(Book& book, int fd) {
  for (uint32_t i = 0; i < kSlots && book.held > 0; ++i) {
    if (book.slot[i] != kSlotHeld) continue;
    if (SlotLive(fd, i)) return true;
    book.slot[i] = kSlotFree;
    book.held--;
  }
  return false;
}

// A slot and its lock for a newcomer, under the book lock: a free one, else
// one whose owner died. -1 when every slot has a live owner.
int32_t ClaimSlot(Book& book, int fd) {
  for (int pass = 0; pass < 2; ++pass)
    for (uint32_t i = 0; i < kSlots; ++i) {
      if ((book.slot[i] == kSlotFree) != (pass == 0)) continue;
      // Taking the lock is also the test that no live process owns it.
      if (!LockBytes(fd, F_WRLCK, 1 + off_t(i), 1)) continue;
      if (book.slot[i] == kSlotHeld) book.held--;
      book.slot[i] = kSlotKept;
      return int32_t(i);
    }
  return -1;
}

// The count of backing files made in a root, bumped by every process that
// makes one: a process that keeps a closed object's files knows by it
// whether the name may have been made anew since. Mapped once per use of a
// root (a root made again at the same path has a new count file) and
// process, under gOpenMu; null when it cannot be, and then every reopen
// checks its files.
struct CreatedStamp {
  uint64_t generation;
  std::string root;
  std::atomic<uint64_t>* count;
};
std::vector<CreatedStamp> gStamps;

std::atomic<uint64_t>* CreatedCount(const std::string& rootPath) {
  const uint64_t generation = root::Generation();
  for (const CreatedStamp& s : gStamps)
    if (s.generation == generation && s.root == rootPath) return s.count;
  std::atomic<uint64_t>* count = nullptr;
  const int fd = ::open((rootPath + "/objects/created.stamp").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && (st.st_size >= 4096 || ::ftruncate(fd, 4096) == 0)) {
    void* page = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (page != MAP_FAILED) count = static_cast<std::atomic<uint64_t>*>(page);
  }
  ::close(fd);
  if (count) gStamps.push_back({generation, rootPath, count});
  return count;
}

// A name's files and mapped header, with this process's slot in them.
struct Backing {
  std::string path;  // without the extension
  int guardFd = -1;
  int fd = -1;
  void* header = nullptr;
  int32_t slot = -1;
  // The root's count, and its value when the files were last known linked.
  const std::atomic<uint64_t>* createdCount = nullptr;
  uint64_t created = 0;

  Header* h() const { return static_cast<Header*>(header); }

  // Gives the slot back and closes the backing file; its locks go with it,
  // after the mapping they protect.
  void CloseObject() {
    if (header && slot >= 0) {
      Book& book = h()->book;
      BookLock lock(book);
      if (book.slot[slot] == kSlotHeld) book.held--;
      book.slot[slot] = kSlotFree;
    }
    if (header) ::munmap(header, kDataOffset);
    if (fd >= 0) ::close(fd);
    header = nullptr;
    fd = slot = -1;
  }
  void Close() {
    CloseObject();
    if (guardFd >= 0) ::close(guardFd);
    guardFd = -1;
  }
};

// The files of recently closed objects, kept with their slot so that the next
// open of the name takes no system call beyond a status check: programs open
// and close one mutex around every call. A kept slot is no holder, so to other
// processes the object is gone just as after a real close.
constexpr size_t kKeptMax = 32;
std::mutex gKeptMu;  // taken after gOpenMu, or alone
std::vector<Backing> gKept;

bool TakeKept(const std::string& path, Backing* out) {
  std::lock_guard<std::mutex> lock(gKeptMu);
  for (size_t i = 0; i < gKept.size(); ++i)
    if (gKept[i].path == path) {
      *out = std::move(gKept[i]);
      gKept.erase(gKept.begin() + std::ptrdiff_t(i));
      return true;
    }
  return false;
}

void PutKept(Backing b) {
  Backing evicted;
  {
    std::lock_guard<std::mutex> lock(gKeptMu);
    if (gKept.size() >= kKeptMax) {
      evicted = std::move(gKept.front());
      gKept.erase(gKept.begin());
    }
    gKept.push_back(std::move(b));
  }
  evicted.Close();
}

// An exclusive flock on the name's guard file while an open that makes or
// finds the files, a section's resizing or its last close runs; the
// descriptor stays with the backing.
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
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  bool ok() const { return b_.guardFd >= 0; }

 private:
  Backing& b_;
};

uint64_t PageRound(uint64_t n) { return (n + 4095) & ~uint64_t(4095); }

// Sizes a section's file for a new life with zeroed data. The header page
// stays: other processes may keep it mapped. Under the guard, with no holder
// left, so no view of the data exists anywhere.
bool SizeSection(int fd, uint64_t fileSize, uint64_t sectionSize) {
  if (fileSize > kDataOffset && ::ftruncate(fd, off_t(kDataOffset)) != 0) return false;
  return ::ftruncate(fd, off_t(kDataOffset + PageRound(sectionSize))) == 0;
}

// Turns this process's kept slot into a holder: it joins the life another
// process holds, or starts one. Sections run it under the guard.
DWORD Enter(Backing& b, uint64_t fileSize, Kind kind, uint64_t sectionSize, bool create,
            const std::function<void(void*)>& init, bool* fresh) {
  Header* h = b.h();
  BookLock lock(h->book);
  if (HeldByOthers(h->book, b.fd)) {
    if (h->kind != uint32_t(kind)) return ERROR_INVALID_HANDLE;
    if (kind == Kind::Section && fileSize < kDataOffset + PageRound(h->sectionSize)) return ERROR_INVALID_DATA;
    *fresh = false;
  } else {
    if (!create) return ERROR_FILE_NOT_FOUND;
    if (kind == Kind::Section && !SizeSection(b.fd, fileSize, sectionSize)) return ERROR_NOT_ENOUGH_MEMORY;
    h->kind = uint32_t(kind);
    h->sectionSize = sectionSize;
    std::memset(h->state, 0, kStateSize);
    if (init) init(h->state);
    *fresh = true;
  }
  h->book.slot[b.slot] = kSlotHeld;
  h->book.held++;
  return ERROR_SUCCESS;
}

// Under the guard: opens the files of a name this process keeps nothing of,
// maps the header and claims a slot. The first process to map the file
// makes the header; the others find it.
DWORD Attach(Backing& b, Kind kind, bool create, uint64_t* fileSize, std::atomic<uint64_t>* created) {
  struct stat st {};
  const std::string file = b.path + ".obj";
  // Made here only when missing, so that making one is counted; a file
  // another hand made in between is opened as found.
  b.fd = ::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (b.fd < 0 && errno == ENOENT) {
    b.fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (b.fd >= 0 && created) created->fetch_add(1, std::memory_order_acq_rel);
    if (b.fd < 0 && errno == EEXIST) b.fd = ::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  }
  if (b.fd < 0 || ::fstat(b.fd, &st) != 0) return ERROR_ACCESS_DENIED;
  *fileSize = uint64_t(st.st_size);
  if (LockBytes(b.fd, F_WRLCK, 1, kSlots)) {
    // Nobody has it mapped: any size is ours to set.
    if (!create) return ERROR_FILE_NOT_FOUND;
    // A file of the right size is kept as it is: truncating it on every new
    // life makes the file system flush it at each close.
    if (*fileSize < kDataOffset || (kind != Kind::Section && *fileSize != kDataOffset)) {
      if (::ftruncate(b.fd, off_t(kDataOffset)) != 0) return ERROR_NOT_ENOUGH_MEMORY;
      *fileSize = kDataOffset;
    }
    void* hdr = ::mmap(nullptr, kDataOffset, PROT_READ | PROT_WRITE, MAP_SHARED, b.fd, 0);
    if (hdr == MAP_FAILED) return ERROR_NOT_ENOUGH_MEMORY;
    b.header = hdr;
    Header* h = b.h();
    std::memset(h, 0, kDataOffset);
    h->magic = kMagic;
    InitBook(h->book);
    h->book.slot[0] = kSlotKept;
    b.slot = 0;
    LockBytes(b.fd, F_UNLCK, 2, kSlots - 1);
    return ERROR_SUCCESS;
  }
  // Someone maps it, so it was made, and only under the guard does a size change.
  if (*fileSize < kDataOffset) return ERROR_INVALID_DATA;
  void* hdr = ::mmap(nullptr, kDataOffset, PROT_READ | PROT_WRITE, MAP_SHARED, b.fd, 0);
  if (hdr == MAP_FAILED) return ERROR_NOT_ENOUGH_MEMORY;
  b.header = hdr;
  Header* h = b.h();
  if (h->magic != kMagic) return ERROR_INVALID_DATA;
  BookLock lock(h->book);
  b.slot = ClaimSlot(h->book, b.fd);
  return b.slot < 0 ? ERROR_NOT_ENOUGH_MEMORY : ERROR_SUCCESS;
}

}  // namespace

void* Object::state() const { return static_cast<Header*>(header_)->state; }
uint64_t Object::sectionSize() const { return static_cast<Header*>(header_)->sectionSize; }

// The cache entry is left to expire: taking gOpenMu here could deadlock with
// an Open that drops the last reference while holding it.
Object::~Object() {
  Backing b;
  b.path = std::move(path_);  // the object is going: its path goes with the files
  b.guardFd = guardFd_;
  b.fd = fd_;
  b.header = header_;
  b.slot = slot_;
  b.createdCount = static_cast<const std::atomic<uint64_t>*>(createdCount_);
  b.created = created_;
  if (fd_ < 0 || slot_ < 0) {
    b.Close();
    return;
  }
  if (kind_ != Kind::Section) {
    // The next one to start a life initialises the state afresh, so giving
    // up the hold is the whole of a close.
    {
      Book& book = b.h()->book;
      BookLock lock(book);
      book.slot[slot_] = kSlotKept;
      book.held--;
    }
    PutKept(std::move(b));
    return;
  }
  {
    Guard guard(b);
    {
      Book& book = b.h()->book;
      BookLock lock(book);
      book.slot[slot_] = kSlotFree;
      book.held--;
      // The last holder of a section gives its data back; the header page
      // stays for the processes that keep it mapped.
      if (!HeldByOthers(book, fd_) && ::ftruncate(fd_, off_t(kDataOffset)) != 0) {
      }
    }
    b.slot = -1;
    b.CloseObject();
  }
  b.Close();
}

DWORD Open(std::u16string_view name, Kind kind, uint64_t sectionSize, bool create,
           const std::function<void(void*)>& init, std::shared_ptr<Object>* out, bool* created) {
  if (created) *created = false;
  const std::string rootPath = root::Path();
  // Programs open one name again and again: its key is worked out once per
  // root. (No open can nest in another on a thread: gOpenMu is not recursive.)
  LastName scratch;
  LastName& last = tLastNameGone ? scratch : ThreadLastNames().Find(name, rootPath);
  if (last.path.empty()) {
    std::string key;
    if (DWORD e = KeyOf(name, &key)) return e;
    if (rootPath.empty()) return ERROR_PATH_NOT_FOUND;
    last.path = rootPath + "/objects/" + key;
    last.name = name;
    last.root = rootPath;
    last.key = std::move(key);
  }
  const std::string& key = last.key;
  const std::string& path = last.path;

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
  bool kept = TakeKept(path, &b);
  uint64_t fileSize = 0;
  struct stat st {};
  // Someone may have removed the file and made another of that name; while
  // no process of the root has made a file since they were checked, the
  // kept files of a name that is not a section are still its own.
  std::atomic<uint64_t>* const made = kept ? CreatedCount(rootPath) : nullptr;
  const uint64_t madeSoFar = made ? made->load(std::memory_order_acquire) : 0;
  const bool checked = made && made == b.createdCount && madeSoFar == b.created && kind != Kind::Section;
  if (kept && !checked) {
    if (::fstat(b.fd, &st) != 0 || st.st_nlink == 0) {
      b.Close();
      kept = false;
    } else {
      b.createdCount = made;
      b.created = madeSoFar;
    }
  }
  // Hands the files back for a later open while they still have a slot.
  struct Keep {
    Backing& b;
    bool owned = false;
    ~Keep() {
      if (owned) return;
      if (b.slot >= 0)
        PutKept(std::move(b));
      else
        b.Close();
    }
  } keep{b};
  bool fresh = false;
  if (kept && kind != Kind::Section) {
    if (DWORD e = Enter(b, uint64_t(st.st_size), kind, sectionSize, create, init, &fresh)) return e;
  } else {
    // The folder is made only when no files of the name are at hand.
    if (!kept && root::Folder("objects").empty()) return ERROR_PATH_NOT_FOUND;
    b.path = path;
    Guard guard(b);
    if (!guard.ok()) return ERROR_PATH_NOT_FOUND;
    // Sizes change only under the guard, so a kept file's is taken again.
    if (kept && ::fstat(b.fd, &st) != 0) return ERROR_ACCESS_DENIED;
    fileSize = uint64_t(st.st_size);
    if (!kept) {
      std::atomic<uint64_t>* const count = CreatedCount(rootPath);
      // Read before the files are opened: a file made meanwhile, this
      // one included, makes the next reopen check them.
      b.createdCount = count;
      b.created = count ? count->load(std::memory_order_acquire) : 0;
      if (DWORD e = Attach(b, kind, create, &fileSize, count)) {
        // Closed under the guard, so no newcomer sees our lock on the slots.
        if (b.slot < 0) b.CloseObject();
        return e;
      }
    }
    if (DWORD e = Enter(b, fileSize, kind, sectionSize, create, init, &fresh)) return e;
  }
  std::shared_ptr<Object> obj(new Object());
  obj->key_ = key;
  obj->path_ = std::move(b.path);  // the name's, in either case
  obj->kind_ = kind;
  obj->fd_ = b.fd;
  obj->guardFd_ = b.guardFd;
  obj->header_ = b.header;
  obj->slot_ = b.slot;
  obj->createdCount_ = b.createdCount;
  obj->created_ = b.created;
  keep.owned = true;
  // The entry found above, if any, is still there: only opens change the cache.
  if (cached != gCache.end())
    cached->second = obj;
  else
    gCache.emplace(path, obj);
  *out = std::move(obj);
  if (created) *created = fresh;
  return ERROR_SUCCESS;
}

}  // namespace plat::named

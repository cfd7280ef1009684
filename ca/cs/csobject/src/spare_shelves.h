// Pieces of memory a thread let go, kept by a key (their size and
// alignment) for its next pieces of the same key, instead of a heap call
// each. A thread_local of plain data: still readable, as closed, while the
// thread's last destructors run after its owner has drained it.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define CS_SPARE_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define CS_SPARE_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define CS_SPARE_POISON(p, n) ((void)(p), (void)(n))
#define CS_SPARE_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// Closes shelves at the end of their thread: a thread_local made by the
// shelves' OwnBy.
class ShelvesOwner {
 public:
  explicit ShelvesOwner(void (*close)()) : close_(close) {}
  ~ShelvesOwner() { close_(); }
  ShelvesOwner(const ShelvesOwner&) = delete;
  ShelvesOwner& operator=(const ShelvesOwner&) = delete;
  void Touch() {}

 private:
  void (*close_)();
};

// A piece's first pointer-sized bytes hold the link while it is shelved;
// the rest of it reads as freed memory to the address sanitizer.
template <int kShelves, uint32_t kDepth>
class SpareShelves {
 public:
  // A piece of that key, or null.
  void* Take(uint64_t key, size_t bytes) {
    for (Shelf& s : shelf_) {
      if (s.count == 0 || s.key != key) continue;
      void* piece = s.top;
      CS_SPARE_UNPOISON(piece, bytes);
      std::memcpy(&s.top, piece, sizeof s.top);
      --s.count;
      return piece;
    }
    return nullptr;
  }

  // False when no shelf has room, or the thread is ending: the caller frees.
  bool Put(uint64_t key, void* piece, size_t bytes) {
    if (closed_) return false;
    Shelf* to = nullptr;
    for (Shelf& s : shelf_) {
      if (s.count && s.key == key) {
        to = &s;
        break;
      }
      if (!to && s.count == 0) to = &s;
    }
    if (!to || to->count >= kDepth) return false;
    to->key = key;
    std::memcpy(piece, &to->top, sizeof to->top);
    CS_SPARE_POISON(static_cast<unsigned char*>(piece) + sizeof to->top, bytes - sizeof to->top);
    to->top = piece;
    ++to->count;
    return true;
  }

  // Makes the thread's owner (a thread_local whose destructor calls Close)
  // once, before the first Put, so a thread that never shelves registers
  // nothing to run at its end.
  void OwnBy(ShelvesOwner& owner) {
    if (owned_) return;
    owner.Touch();
    owned_ = true;
  }

  // Hands every piece to release(key, piece) and shelves nothing more.
  template <typename Release>
  void Close(Release release) {
    closed_ = true;
    for (Shelf& s : shelf_) {
      while (s.count) {
        void* piece = s.top;
        CS_SPARE_UNPOISON(piece, sizeof s.top);
        std::memcpy(&s.top, piece, sizeof s.top);
        --s.count;
        release(s.key, piece);
      }
    }
  }

 private:
  struct Shelf {
    uint64_t key;
    uint32_t count;
    void* top;
  };

  Shelf shelf_[kShelves];
  bool owned_;
  bool closed_;
};

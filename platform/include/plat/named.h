// Named kernel objects shared by the processes of one root.
//
// Each name has a backing file in the root's objects/ folder: a header page
// (kind, size, who has it mapped, and the kind's state, such as a
// process-shared robust mutex) followed, for sections, by the section's data.
// Every process that maps the header has a slot in it, marked held while the
// process has the object open, and locks one byte of the file for it; the
// opener that finds no live holder starts a new life and initialises the
// state from zero. The kernel drops a dead process's locks, so a crashed
// process never keeps an object alive. A guard file per name serialises
// attaching to the files, a section's sizing and its last close. A process
// keeps the files of a few recently closed objects mapped, its slot no longer
// held, so that its next open of the name costs no system call while no
// process of the root has made a backing file since (a count in the root's
// objects/created.stamp): a file removed by hand and made again by another
// process is followed at the next open.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nt/base.h>

namespace plat::named {

enum class Kind : uint32_t { Mutex = 1, Event = 2, Semaphore = 3, Section = 4 };

// Room for a kind's shared state in the header page.
inline constexpr size_t kStateSize = 3072;
inline constexpr size_t kDataOffset = 4096;

class PLATAPI Object {
 public:
  ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  Kind kind() const { return kind_; }
  // The kind's shared state (kStateSize bytes, zero when created).
  void* state() const;
  // Sections: the size given by the creator.
  uint64_t sectionSize() const;
  // Sections: the backing file, whose data starts at kDataOffset.
  int fd() const { return fd_; }
  const std::string& key() const { return key_; }

 private:
  friend DWORD Open(std::u16string_view, Kind, uint64_t, bool, const std::function<void(void*)>&,
                    std::shared_ptr<Object>*, bool*);
  Object() = default;
  std::string key_, path_;  // path_: the backing files without their extension
  Kind kind_ = Kind::Mutex;
  int fd_ = -1;
  int guardFd_ = -1;
  void* header_ = nullptr;
  int32_t slot_ = -1;  // this process's place among those that map the header
  // The root's creation count, and its value when the files were last known linked.
  const void* createdCount_ = nullptr;
  uint64_t created_ = 0;
};

// Opens the object of that name, or creates it when no process holds it and
// create is set (init then runs on its zeroed state, before any other process
// can see it). Errors: ERROR_FILE_NOT_FOUND (missing and !create),
// ERROR_INVALID_HANDLE (the name belongs to another kind),
// ERROR_FILENAME_EXCED_RANGE (longer than MAX_PATH), ERROR_BAD_PATHNAME
// (a backslash outside the Global\ and Local\ prefixes), ERROR_INVALID_NAME
// (empty), ERROR_PATH_NOT_FOUND (no root), ERROR_INVALID_DATA (a backing
// file that is not one), ERROR_NOT_ENOUGH_MEMORY (also when every slot of the
// name belongs to a live process).
PLATAPI DWORD Open(std::u16string_view name, Kind kind, uint64_t sectionSize, bool create,
                   const std::function<void(void*)>& init, std::shared_ptr<Object>* out, bool* created);

}  // namespace plat::named

// The simulated printer of one port, kept in the machine root so that every
// process that opens the port drives the same printer, and the printersim
// program can set its faults and read what it recorded. Folder
// ports/<PORT>.sim/ holds:
//   settings     the Settings, "key=value" lines
//   received.bin every byte the printer took, in order
//   events.log   one line per thing the host did: "data <offset> <count>",
//                "input <mode>", "output <mode>", "address <n>", "deviceid",
//                "ping", each prefixed "refused " when the printer refused it
//   tohost.bin   bytes waiting for the host to read
//   mlc.state    the MLC half's link (see mlc.h); socket-2.bin what its
//                print-data socket took
// Every access runs under the folder's lock (a flock), taken with Lock.
//
// A state file (mlc.state, pml.state, tohost.bin) is rewritten for every message, so it
// is written in place, never created anew: a 16-byte header (generation and
// text length, little-endian uint64) and the text, in one write. The
// generation changes with every save, so a Store reads the text again only
// when some process saved since it last looked.
//
// A Store keeps the files it used open, and checks before each use that the
// one it holds is still the file of that name (a reset removes files, a
// settings save replaces its file), so a message costs no path look-ups; for
// the same reason a new printer's settings file is written at its first look.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <printersim/settings.h>

namespace printersim {

class PRINTERSIM_API Store {
 public:
  // The port's store in the current root (the folder is made on demand).
  explicit Store(std::string_view port);
  // A copy holds its own files and lock.
  Store(const Store& other);
  Store& operator=(const Store&) = delete;
  ~Store();
  const std::string& folder() const { return folder_; }

 private:
  struct LockFile;

 public:
  // Holds the store's lock for its lifetime.
  class PRINTERSIM_API Lock {
   public:
    explicit Lock(const Store& store);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    std::shared_ptr<LockFile> file_;  // kept: a Lock may outlive its Store
  };

  // Calls below expect the lock to be held.
  Settings LoadSettings() const;
  bool SaveSettings(const Settings& s) const;
  uint64_t ReceivedSize() const;
  std::string Received() const;
  bool AppendReceived(const uint8_t* data, size_t size) const;
  std::vector<std::string> Events() const;
  bool AppendEvent(std::string_view line) const;
  // The host's side of the printer's answers.
  bool QueueToHost(std::string_view bytes) const;
  std::string TakeToHost(size_t max) const;
  // The text of a state file; false when there is none yet.
  bool LoadState(const char* name, std::string* text) const;
  bool SaveState(const char* name, std::string_view text) const;
  // Back to a new printer: default settings, nothing recorded or waiting.
  bool Reset() const;

 private:
  std::string Path(const char* name) const { return folder_ + "/" + name; }
  // The descriptor of the named file, opened (with flags) when none is held
  // or the held one was removed or replaced; -1 when it cannot be opened.
  // Fills *st for the file.
  int Held(const char* name, int flags, struct stat* st) const;
  bool AppendHeld(const char* name, const void* data, size_t size) const;
  std::string folder_;
  struct HeldFile {
    std::string name;
    int fd;
  };
  mutable std::vector<HeldFile> held_;
  std::shared_ptr<LockFile> lock_;
  // The settings last read, and what their file was then.
  struct CachedSettings {
    dev_t device;
    ino_t inode;
    off_t size;
    int64_t modified;  // ns
    Settings settings;
  };
  mutable std::optional<CachedSettings> settings_;
  // The last state text this Store read or wrote, by file.
  struct CachedState {
    std::string name;
    uint64_t generation = 0;
    std::string text;
  };
  mutable std::vector<CachedState> cache_;
  CachedState& Cached(const char* name) const;
};

}  // namespace printersim

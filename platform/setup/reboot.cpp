// Delayed replacements and reboot requests, kept in the root so that every
// process of the machine and its restart see them.
#include <nt/msgbox.h>
#include <nt/setup.h>
#include <plat/root.h>
#include <plat/setup.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "file_queue.h"

namespace plat::setup {

namespace {

// Keeps two line-based lists in the setup folder of the root: file replacements that wait for a
// restart, and requests for that restart. Adding to a list, reading it and carrying out the
// restart each go through one lock file, so that processes don't mix their changes. Reboot
// performs the waiting renames, keeps the ones that failed and clears the requests.
// SetupPromptReboot turns a queue's delayed flag, or the lack of a queue, into a question and, on
// yes, into a reboot request.
std::string FilePath(const char* name) {
  std::string folder = root::Folder("setup");
  return folder.empty() ? std::string() : folder + "/" + name;
}

// Serialises the list's readers and writers across processes.
class ListLock {
 public:
  ListLock() {
    std::string path = FilePath("lock");
    fd_ = path.empty() ? -1 : ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~ListLock() {
    // Closing the descriptor also gives up the flock taken on it.
    if (fd_ >= 0) ::close(fd_);
  }
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

bool Append(const char* name, const std::string& line) {
  ListLock lock;
  std::string path = FilePath(name);
  if (!lock.held() || path.empty()) return false;
  std::ofstream out(path, std::ios::app | std::ios::binary);
  out << line << '\n';
  return bool(out.flush());
}

std::vector<std::string> Lines(const char* name) {
  std::vector<std::string> lines;
  std::ifstream in(FilePath(name), std::ios::binary);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// Takes no lock itself, because Reboot calls it with the lock held; a second ListLock opens its
// own descriptor and would wait for the first one for ever.
std::vector<std::pair<std::string, std::string>> Pairs() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& line : Lines("pending")) {
    size_t tab = line.find('\t');
    if (tab != std::string::npos) out.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> PendingReplacements() {
  ListLock lock;
  return Pairs();
}

bool AddPendingReplacement(const std::string& temporary, const std::string& target) {
  // A tab separates the two paths and a newline ends the record, so a path holding either can't be
  // stored.
  if (temporary.find_first_of("\t\n") != std::string::npos || target.find_first_of("\t\n") != std::string::npos)
    return false;
  return Append("pending", temporary + '\t' + target);
}

int RebootRequests() {
  ListLock lock;
  return int(Lines("reboot").size());
}

bool RequestReboot() { return Append("reboot", "restart"); }

bool Reboot() {
  ListLock lock;
  if (!lock.held()) return false;
  std::ostringstream left;
  bool ok = true;
  for (const auto& [temporary, target] : Pairs()) {
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
      ok = false;
      // A pair that fails is written back in the same format, so the next Reboot tries it again.
      left << temporary << '\t' << target << '\n';
    }
  }
  std::ofstream(FilePath("pending"), std::ios::trunc | std::ios::binary) << left.str();
  std::ofstream(FilePath("reboot"), std::ios::trunc | std::ios::binary);
  return ok;
}

}  // namespace plat::setup

INT WINAPI SetupPromptReboot(HSPFILEQ handle, HWND owner, BOOL scanOnly) {
  // Without a handle there is no queue to ask, and the restart counts as needed.
  bool needed = true;
  if (handle) {
    plat::setup::FileQueue* queue = plat::setup::FindQueue(handle);
    if (!queue) {
      SetLastError(ERROR_INVALID_HANDLE);
      return -1;
    }
    needed = queue->delayed;
  }
  if (!needed) return 0;
  if (scanOnly) return SPFILEQ_REBOOT_RECOMMENDED;
  int answer = MessageBoxW(owner, u"The new settings take effect after the computer restarts. Restart now?",
                           u"System Settings Change", MB_YESNO | MB_ICONQUESTION);
  // Declining still recommends the restart, but files no request.
  if (answer != IDYES) return SPFILEQ_REBOOT_RECOMMENDED;
  if (!plat::setup::RequestReboot()) return -1;
  return SPFILEQ_REBOOT_RECOMMENDED | SPFILEQ_REBOOT_IN_PROGRESS;
}

// The setup file queue: entries are only recorded until the commit, which
// runs them with the caller's callback deciding each step.
#include "file_queue.h"

#include <errno.h>
#include <fcntl.h>
#include <nt/file.h>
#include <nt/setup.h>
#include <plat/root.h>
#include <plat/setup.h>
#include <plat/text.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

using namespace plat;

namespace plat::setup {

namespace {

// Records copies and deletes in queues and carries them out in one commit. The queueing calls only
// append entries; SetupCommitFileQueueW marks the queue as committed, and Commit then runs the
// deletes before the copies. The callback is asked before each entry and after an error, and the
// first abort ends the run with the later entries untouched. A target in use gets its new content
// in a temporary file that is listed to replace it at the reboot. gQueuesMu guards the list of
// open queues, not the contents of a queue.
std::mutex gQueuesMu;
std::vector<FileQueue*> gQueues;

// Puts exactly one separator at the seam: "C:\src\" and "\a.txt" give "C:\src\a.txt", as do
// "C:\src" and "a.txt". An empty part returns the other unchanged.
std::u16string Joined(std::u16string_view a, std::u16string_view b) {
  if (a.empty()) return std::u16string(b);
  if (b.empty()) return std::u16string(a);
  bool aSep = a.back() == u'\\' || a.back() == u'/';
  bool bSep = b.front() == u'\\' || b.front() == u'/';
  std::u16string out(a);
  if (aSep && bSep)
    out.append(b.substr(1));
  else if (aSep || bSep)
    out.append(b);
  else
    out.append(u"\\").append(b);
  return out;
}

std::u16string Text(LPCWSTR s) { return s ? std::u16string(WideView(s)) : std::u16string(); }

// lastWrite means something only when exists is true.
struct HostFile {
  bool exists = false;
  struct timespec lastWrite {};
};

// A path that cannot be mapped, a missing file and a directory all come back as not existing.
HostFile Probe(const std::u16string& win) {
  HostFile f;
  std::string host;
  struct stat st;
  if (path::ToHost(win, &host) == ERROR_SUCCESS && ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    f.exists = true;
    f.lastWrite = st.st_mtim;
  }
  return f;
}

// <0, 0, >0 as a's version is older, the same or newer than b's.
int CompareVersions(const HostFile& a, const HostFile& b) {
  // The modification time stands for the version; nanoseconds decide only when the seconds are
  // equal.
  if (a.lastWrite.tv_sec != b.lastWrite.tv_sec) return a.lastWrite.tv_sec < b.lastWrite.tv_sec ? -1 : 1;
  if (a.lastWrite.tv_nsec != b.lastWrite.tv_nsec) return a.lastWrite.tv_nsec < b.lastWrite.tv_nsec ? -1 : 1;
  return 0;
}

// A file is in use while another open holds a lock on it.
bool InUse(const std::u16string& win) {
  std::string host;
  if (path::ToHost(win, &host) != ERROR_SUCCESS) return false;
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // If the lock is free this takes it for a moment, and the close gives it back. A file that
  // cannot be opened counts as not in use, so the actual delete or copy reports the error.
  bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return busy;
}

// The separator is dropped: "C:\a.txt" gives "C:", and a bare name gives an empty folder.
std::u16string FolderOf(const std::u16string& file) {
  size_t cut = file.find_last_of(u"\\/");
  return cut == std::u16string::npos ? std::u16string() : file.substr(0, cut);
}

std::u16string NameOf(const std::u16string& file) {
  size_t cut = file.find_last_of(u"\\/");
  return cut == std::u16string::npos ? file : file.substr(cut + 1);
}

// From Decide, kDone means that the copy may go ahead, not that it has been made.
enum class Outcome { kDone, kSkipped, kAborted };

class Commit {
 public:
  Commit(FileQueue& queue, PSP_FILE_CALLBACK_W callback, PVOID context)
      : queue_(queue), callback_(callback), context_(context) {}

  bool Run() {
    Notify(SPFILENOTIFY_STARTQUEUE, 0, 0);
    // An abort among the deletes keeps the copies from starting. The end notification below is
    // sent either way and carries the result.
    bool ok = RunDeletes() && RunCopies();
    Notify(SPFILENOTIFY_ENDQUEUE, ok ? TRUE : FALSE, 0);
    return ok;
  }

 private:
  UINT Notify(UINT notification, UINT_PTR p1, UINT_PTR p2) { return callback_(context_, notification, p1, p2); }

  bool RunDeletes() {
    if (queue_.deletes.empty()) return true;
    Notify(SPFILENOTIFY_STARTSUBQUEUE, FILEOP_DELETE, queue_.deletes.size());
    // Skipped entries do not stop the loop. An abort returns at once, without the notification
    // that ends the sub-queue.
    for (const std::u16string& target : queue_.deletes)
      if (Delete(target) == Outcome::kAborted) return false;
    Notify(SPFILENOTIFY_ENDSUBQUEUE, FILEOP_DELETE, 0);
    return true;
  }

  bool RunCopies() {
    if (queue_.copies.empty()) return true;
    Notify(SPFILENOTIFY_STARTSUBQUEUE, FILEOP_COPY, queue_.copies.size());
    for (QueuedCopy& copy : queue_.copies)
      if (Copy(copy) == Outcome::kAborted) return false;
    Notify(SPFILENOTIFY_ENDSUBQUEUE, FILEOP_COPY, 0);
    return true;
  }

  Outcome Delete(const std::u16string& target) {
    FILEPATHS_W paths{target.c_str(), nullptr, NO_ERROR, FILEOP_DELETE};
    UINT start = Notify(SPFILENOTIFY_STARTDELETE, UINT_PTR(&paths), FILEOP_DELETE);
    if (start == FILEOP_ABORT) return Outcome::kAborted;
    if (start == FILEOP_SKIP) return Outcome::kSkipped;
    for (;;) {
      DWORD error = NO_ERROR;
      // Tested before the delete so that a locked file is reported as a sharing violation.
      if (InUse(target))
        error = ERROR_SHARING_VIOLATION;
      else if (!DeleteFileW(target.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
        error = GetLastError();
      if (error == NO_ERROR) {
        Notify(SPFILENOTIFY_ENDDELETE, UINT_PTR(&paths), 0);
        return Outcome::kDone;
      }
      paths.Win32Error = error;
      UINT answer = Notify(SPFILENOTIFY_DELETEERROR, UINT_PTR(&paths), 0);
      if (answer == FILEOP_ABORT) return Outcome::kAborted;
      // An answer other than abort or retry leaves this file in place and moves on to the next
      // entry.
      if (answer != FILEOP_RETRY) return Outcome::kSkipped;
    }
  }

  // The copy-style rules that may keep the existing target.
  Outcome Decide(const QueuedCopy& copy, const std::u16string& source, const std::u16string& target) {
    HostFile src = Probe(source), dst = Probe(target);
    FILEPATHS_W paths{target.c_str(), source.c_str(), NO_ERROR, FILEOP_COPY};
    if ((copy.style & SP_COPY_REPLACEONLY) && !dst.exists) return Outcome::kSkipped;
    // Without an existing target there is nothing to protect or compare.
    if (!dst.exists || !src.exists) return Outcome::kDone;
    if (copy.style & SP_COPY_FORCE_NOOVERWRITE) return Outcome::kSkipped;
    if (copy.style & SP_COPY_NOOVERWRITE)
      return Notify(SPFILENOTIFY_TARGETEXISTS, UINT_PTR(&paths), 0) ? Outcome::kDone : Outcome::kSkipped;
    int order = CompareVersions(dst, src);
    // Equal times also keep the target here: a source must be strictly newer to replace it.
    if ((copy.style & SP_COPY_NEWER_ONLY) && order >= 0) return Outcome::kSkipped;
    // The target is newer: SP_COPY_FORCE_NEWER keeps it silently, SP_COPY_NEWER asks the callback,
    // and with neither flag it is overwritten.
    if (order > 0) {
      if (copy.style & SP_COPY_FORCE_NEWER) return Outcome::kSkipped;
      if (copy.style & SP_COPY_NEWER)
        return Notify(SPFILENOTIFY_TARGETNEWER, UINT_PTR(&paths), 0) ? Outcome::kDone : Outcome::kSkipped;
    }
    return Outcome::kDone;
  }

  Outcome Copy(QueuedCopy& copy) {
    std::u16string source = Joined(copy.sourceFolder, copy.sourceFile);
    std::u16string target = Joined(copy.targetFolder, copy.targetFile);
    FILEPATHS_W paths{target.c_str(), source.c_str(), NO_ERROR, FILEOP_COPY};
    UINT start = Notify(SPFILENOTIFY_STARTCOPY, UINT_PTR(&paths), FILEOP_COPY);
    if (start == FILEOP_ABORT) return Outcome::kAborted;
    if (start == FILEOP_SKIP) return Outcome::kSkipped;

    WCHAR newPath[MAX_PATH];
    // Repeats until the source is found or the callback aborts or skips. Other answers simply look
    // again, which gives the user time to insert a medium.
    while (!Probe(source).exists) {
      std::u16string folder = FolderOf(source), name = NameOf(source);
      SOURCE_MEDIA_W media{nullptr,
                           copy.tagfile.empty() ? nullptr : copy.tagfile.c_str(),
                           copy.description.c_str(),
                           folder.c_str(),
                           name.c_str(),
                           copy.style};
      newPath[0] = 0;
      UINT answer = Notify(SPFILENOTIFY_NEEDMEDIA, UINT_PTR(&media), UINT_PTR(newPath));
      if (answer == FILEOP_ABORT) return Outcome::kAborted;
      if (answer == FILEOP_SKIP) return Outcome::kSkipped;
      // The new path is taken as a folder and the old file name is kept: "D:\disk2" with "a.cab"
      // gives "D:\disk2\a.cab".
      if (answer == FILEOP_NEWPATH) source = Joined(Text(newPath), name);
      // Assigning to source may move its characters, so the pointer the callback sees has to be
      // fetched again.
      paths.Source = source.c_str();
    }

    // Runs only once the source exists, since the rules compare both files' times.
    Outcome decision = Decide(copy, source, target);
    if (decision != Outcome::kDone) return decision;

    for (;;) {
      DWORD error = NO_ERROR;
      bool delayed = false;
      std::u16string temporary;
      // SP_COPY_FORCE_IN_USE takes the delayed route even when nobody holds the target.
      if ((copy.style & SP_COPY_FORCE_IN_USE) || InUse(target)) {
        error = CopyBesideTarget(source, target, &temporary);
        delayed = error == NO_ERROR;
      } else if (!CopyFileW(source.c_str(), target.c_str(), FALSE)) {
        error = GetLastError();
      }
      if (error == NO_ERROR) {
        // The source is removed only after its content is in the target or in the temporary file.
        if (copy.style & SP_COPY_DELETESOURCE) DeleteFileW(source.c_str());
        if (delayed) {
          // Remembers on the queue that at least one file waits for the reboot.
          queue_.delayed = true;
          Notify(SPFILENOTIFY_FILEOPDELAYED, UINT_PTR(&paths), 0);
        } else {
          Notify(SPFILENOTIFY_ENDCOPY, UINT_PTR(&paths), 0);
        }
        return Outcome::kDone;
      }
      paths.Win32Error = error;
      newPath[0] = 0;
      UINT answer = Notify(SPFILENOTIFY_COPYERROR, UINT_PTR(&paths), UINT_PTR(newPath));
      if (answer == FILEOP_ABORT) return Outcome::kAborted;
      if (answer == FILEOP_NEWPATH) {
        source = Joined(Text(newPath), NameOf(source));
        paths.Source = source.c_str();
      } else if (answer != FILEOP_RETRY) {
        return Outcome::kSkipped;
      }
      // Clears the old error so that a later notification for a successful try does not carry it.
      paths.Win32Error = NO_ERROR;
    }
  }

  // Copies to a fresh temporary file in the target's folder and lists it to
  // replace the target at the reboot.
  DWORD CopyBesideTarget(const std::u16string& source, const std::u16string& target, std::u16string* temporary) {
    WCHAR name[MAX_PATH];
    std::u16string folder = FolderOf(target);
    // With 0 as the number, the call picks an unused name and creates the file, which reserves it.
    if (!GetTempFileNameW(folder.c_str(), u"stq", 0, name)) return GetLastError();
    *temporary = Text(name);
    // FALSE allows overwriting, which is needed because the temporary file already exists.
    if (!CopyFileW(source.c_str(), name, FALSE)) {
      // Saved first, because the cleanup delete may change the last error.
      DWORD e = GetLastError();
      DeleteFileW(name);
      return e;
    }
    std::string hostTemp, hostTarget;
    if (path::ToHost(*temporary, &hostTemp) != ERROR_SUCCESS || path::ToHost(target, &hostTarget) != ERROR_SUCCESS ||
        !AddPendingReplacement(hostTemp, hostTarget)) {
      DeleteFileW(name);
      return ERROR_WRITE_FAULT;
    }
    return NO_ERROR;
  }

  FileQueue& queue_;
  PSP_FILE_CALLBACK_W callback_;
  PVOID context_;
};

}  // namespace

// Compares the handle with the open queues without following it, so a closed or made-up handle
// yields null.
FileQueue* FindQueue(HSPFILEQ handle) {
  std::lock_guard<std::mutex> lock(gQueuesMu);
  for (FileQueue* q : gQueues)
    if (q == handle) return q;
  return nullptr;
}

}  // namespace plat::setup

using plat::setup::FileQueue;
using plat::setup::FindQueue;

HSPFILEQ WINAPI SetupOpenFileQueue(void) {
  auto* queue = new (std::nothrow) FileQueue;
  if (!queue) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  std::lock_guard<std::mutex> lock(plat::setup::gQueuesMu);
  plat::setup::gQueues.push_back(queue);
  // The handle is the queue's own address, which stays valid until SetupCloseFileQueue deletes it.
  return queue;
}

// Looks up and deletes under one lock, so a second close of the same handle finds nothing. Entries
// that were never committed are dropped.
BOOL WINAPI SetupCloseFileQueue(HSPFILEQ handle) {
  std::lock_guard<std::mutex> lock(plat::setup::gQueuesMu);
  auto& all = plat::setup::gQueues;
  for (auto it = all.begin(); it != all.end(); ++it) {
    if (*it != handle) continue;
    delete *it;
    all.erase(it);
    return TRUE;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

BOOL WINAPI SetupQueueCopyW(HSPFILEQ handle, LPCWSTR sourceRoot, LPCWSTR sourcePath, LPCWSTR sourceFile,
                            LPCWSTR sourceDescription, LPCWSTR sourceTagfile, LPCWSTR targetDirectory,
                            LPCWSTR targetFile, DWORD copyStyle) {
  FileQueue* queue = FindQueue(handle);
  // A queue accepts entries only before its commit.
  if (!queue || queue->committed) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!sourceFile || !*sourceFile || !targetDirectory || !*targetDirectory) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  plat::setup::QueuedCopy copy;
  copy.sourceFolder = plat::setup::Joined(plat::setup::Text(sourceRoot), plat::setup::Text(sourcePath));
  copy.sourceFile = plat::setup::Text(sourceFile);
  copy.description = plat::setup::Text(sourceDescription);
  copy.tagfile = plat::setup::Text(sourceTagfile);
  copy.targetFolder = plat::setup::Text(targetDirectory);
  // Without a target name the file keeps its source name.
  copy.targetFile = targetFile && *targetFile ? plat::setup::Text(targetFile) : copy.sourceFile;
  copy.style = copyStyle;
  queue->copies.push_back(std::move(copy));
  return TRUE;
}

BOOL WINAPI SetupQueueDeleteW(HSPFILEQ handle, LPCWSTR part1, LPCWSTR part2) {
  FileQueue* queue = FindQueue(handle);
  if (!queue || queue->committed) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!part1 || !*part1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // part2 may be null when part1 is already the full path; otherwise the two are joined as folder
  // and name.
  queue->deletes.push_back(plat::setup::Joined(plat::setup::Text(part1), plat::setup::Text(part2)));
  return TRUE;
}

BOOL WINAPI SetupCommitFileQueueW(HWND, HSPFILEQ handle, PSP_FILE_CALLBACK_W callback, PVOID context) {
  FileQueue* queue = FindQueue(handle);
  if (!queue || queue->committed) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!callback) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Set before the run, so a callback that tries to add to or commit this queue is refused. New
  // entries would otherwise invalidate the loops over the lists.
  queue->committed = true;
  // Fails only on an abort; skipped files still leave the commit successful.
  if (!plat::setup::Commit(*queue, callback, context).Run()) {
    SetLastError(ERROR_CANCELLED);
    return FALSE;
  }
  return TRUE;
}

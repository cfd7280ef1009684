// The queue record behind an HSPFILEQ (not part of any interface).
#pragma once

#include <nt/setup.h>

#include <string>
#include <vector>

namespace plat::setup {

struct QueuedCopy {
  std::u16string sourceFolder, sourceFile, description, tagfile, targetFolder, targetFile;
  DWORD style = 0;
};

struct FileQueue {
  std::vector<QueuedCopy> copies;
  std::vector<std::u16string> deletes;
  bool committed = false;
  // A file went to the reboot: the queue recommends one.
  bool delayed = false;
};

// The live queue of a handle, or null.
FileQueue* FindQueue(HSPFILEQ handle);

}  // namespace plat::setup

// Dropped files: each drop is a list of paths behind a handle of its own.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <plat/ui.h>

#include "controls.h"

namespace plat::user {
namespace {

// Stores each drop's path list in one process-wide map, keyed by a 32-bit handle number. NewDrop
// copies the paths in, DragQueryFileW reads them and DragFinish erases them, all under the same
// mutex, so a list lives until DragFinish. DragAcceptFiles works apart from the map and changes
// just a style bit of the window.
struct Drops {
  std::mutex mu;
  std::map<uint32_t, std::vector<std::u16string>> lists;
  uint32_t next = 0x00020000;
};

Drops& D() {
  static auto* d = new Drops();
  return *d;
}

}  // namespace

HDROP NewDrop(const std::vector<std::u16string>& paths) {
  std::lock_guard<std::mutex> lock(D().mu);
  uint32_t h = D().next++;
  D().lists[h] = paths;
  return HandleFrom32<HDROP>(h);
}

}  // namespace plat::user

using namespace plat::user;

void WINAPI DragAcceptFiles(HWND window, BOOL accept) {
  LONG ex = GetWindowLongW(window, GWL_EXSTYLE);
  SetWindowLongW(window, GWL_EXSTYLE, accept ? (ex | WS_EX_ACCEPTFILES) : (ex & ~LONG(WS_EX_ACCEPTFILES)));
}

UINT WINAPI DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT size) {
  std::lock_guard<std::mutex> lock(D().mu);
  auto it = D().lists.find(HandleToUlong(drop));
  if (it == D().lists.end()) return 0;
  if (index == 0xFFFFFFFF) return UINT(it->second.size());
  if (index >= it->second.size()) return 0;
  const std::u16string& path = it->second[index];
  if (!file || size == 0) return UINT(path.size());
  // One unit is kept for the terminator: with size 5, a 10-unit path gives 4 units and a return of
  // 4.
  size_t n = std::min<size_t>(path.size(), size - 1);
  path.copy(file, n);
  file[n] = 0;
  return UINT(n);
}

void WINAPI DragFinish(HDROP drop) {
  std::lock_guard<std::mutex> lock(D().mu);
  D().lists.erase(HandleToUlong(drop));
}

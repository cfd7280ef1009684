// The second process of the memsvc tests:
//   grow <area> <name> <result>: opens the area, checks that the named block
//     reads "parent", resizes it to 48 KB (it moves), writes "child" at its
//     end and says "<created> <handle>".
#include <cstring>
#include <string>

#include <memsvc/memsvc.h>
#include <nt/kernel.h>
#include <nt/winmain.h>
#include <plat/child_io.h>

extern "C" int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  const auto a = plat::testing::Split(GetCommandLineW());
  if (a.size() != 5 || a[1] != "grow") return 100;
  DWORD created = 7;
  const DWORD area = memCreateSharedArea(0x10000, a[2].c_str(), 0x10000, &created);
  if (!area) return 1;
  const DWORD block = memAllocNamedBlock(area, 16, a[3].c_str());
  auto* p = static_cast<char*>(memLockBlock(area, block));
  if (!p || std::strcmp(p, "parent") != 0) return 2;
  memUnlockBlock(area, block);
  if (memReAllocNamedBlock(area, 48 * 1024, a[3].c_str()) != block) return 3;
  p = static_cast<char*>(memLockBlock(area, block));
  std::memcpy(p + 48 * 1024 - 6, "child", 6);
  memUnlockBlock(area, block);
  plat::testing::Say(a[4], std::to_string(created) + " " + std::to_string(block));
  memFreeNamedBlock(area, a[3].c_str());
  memReleaseSharedArea(area);
  return 0;
}

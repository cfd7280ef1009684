// A second process on the monitor table.
//
//   statmon_table_child dump <file>            the data area as hex, one line
//   statmon_table_child register <model> <file> adds a window of its own for
//                                              the model, says "ready", ends
//   statmon_table_child send <hwnd> <msg> <wParam> <lParam>
//                                              sends the message; 0 when it
//                                              was served
#include <cstdio>
#include <string>

#include <nt/user.h>
#include <nt/winmain.h>
#include <plat/process.h>
#include <plat/text.h>

#include <csshmem.h>
#include <plat/child_io.h>

#include "instance_table.h"

namespace {

using plat::testing::Say;

int Dump(const std::string& file) {
  CSSharedMemBlock block;
  ULONG created = 0;
  if (block.Allocate(statmon::InstanceTable::kBlockName, statmon::InstanceTable::kDataSize, nullptr, 0, &created) !=
          0 ||
      created)
    return 3;
  const unsigned char* data = block.Lock();
  if (!data) return 4;
  std::string hex;
  char two[3];
  for (size_t i = 0; i < statmon::InstanceTable::kDataSize; ++i) {
    std::snprintf(two, sizeof two, "%02x", data[i]);
    hex += two;
  }
  block.Unlock();
  Say(file, hex);
  return 0;
}

int Register(int model, const std::string& file) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"TableChild";
  if (!RegisterClassW(&wc)) return 3;
  HWND window = CreateWindowExW(0, u"TableChild", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  statmon::InstanceTable table;
  if (!window || !table.Open() || table.Add(window, model) != statmon::kTableOk) return 4;
  table.Release();
  Say(file, "ready " + std::to_string(HandleToUlong(window)));
  return 0;
}

}  // namespace

extern "C" int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  const std::vector<std::u16string> args = plat::process::SplitCommandLine(commandLine);
  if (args.size() == 2 && args[0] == u"dump") return Dump(plat::ToUtf8(args[1]));
  if (args.size() == 5 && args[0] == u"send") {
    const auto number = [&args](size_t i) { return std::stoull(plat::ToUtf8(args[i])); };
    DWORD_PTR answer = 0;
    const LRESULT served = SendMessageTimeoutW(reinterpret_cast<HWND>(uintptr_t(number(1))), UINT(number(2)),
                                               WPARAM(number(3)), LPARAM(number(4)), SMTO_NORMAL, 60000, &answer);
    return served ? 0 : 5;
  }
  if (args.size() == 3 && args[0] == u"register")
    return Register(std::stoi(plat::ToUtf8(args[1])), plat::ToUtf8(args[2]));
  return 2;
}

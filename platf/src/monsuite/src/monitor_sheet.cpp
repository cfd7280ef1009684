#include "monitor_sheet.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <plat/root.h>
#include <plat/text.h>

#include "instance_table.h"
#include "monitor_messages.h"

namespace statmon {
namespace {

constexpr char16_t kSheetClass[] = u"StatmonSheet";
constexpr LONG_PTR kModelWord = 0;

// One line per event, appended whole so processes never interleave.
void Record(HWND sheet, const std::string& what) {
  const std::string folder = plat::root::Folder("log");
  if (folder.empty()) return;
  const int fd = ::open((folder + "/statmon.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string line = std::to_string(GetWindowLongPtrW(sheet, kModelWord)) + " " + what + "\n";
  [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
  ::close(fd);
}

int32_t ModelOf(HWND sheet) { return static_cast<int32_t>(GetWindowLongPtrW(sheet, kModelWord)); }

std::string TakenText(HWND sheet) {
  InstanceTable table;
  std::u16string text;
  if (table.Open()) table.TakeText(ModelOf(sheet), text);
  return plat::ToUtf8(text);
}

LRESULT CALLBACK SheetProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_CREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
      const int32_t model = static_cast<int32_t>(reinterpret_cast<intptr_t>(create->lpCreateParams));
      SetWindowLongPtrW(h, kModelWord, model);
      InstanceTable table;
      if (!table.Open() || table.Add(h, model) != kTableOk) return -1;
      Record(h, "created");
      return 0;
    }
    case WM_CLOSE: {
      InstanceTable table;
      if (table.Open()) table.Remove(ModelOf(h));
      table.Release();
      Record(h, "close");
      DestroyWindow(h);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  if (m == UM_MON_SHOW) {
    ShowMonitorSheet(h, static_cast<int>(w));
    return 0;
  }
  if (m == UM_MON_ATTACH) {
    // Said before the table is opened: from here on the monitor serves no
    // message until its handler is done.
    Record(h, "attaching");
    Record(h, "attach " + TakenText(h));
    return 0;
  }
  if (m == UM_MON_REQUEST) {
    Record(h, "request " + std::to_string(w) + " " + TakenText(h));
    return 0;
  }
  if (m == UM_MON_KILL) {
    Record(h, "kill");
    DestroyWindow(h);
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

}  // namespace

HWND CreateMonitorSheet(int32_t modelCode) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = SheetProc;
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.lpszClassName = kSheetClass;
  RegisterClassW(&wc);
  return CreateWindowExW(0, kSheetClass, u"Status monitor", WS_OVERLAPPEDWINDOW, 100, 100, 320, 240, nullptr,
                         nullptr, nullptr, reinterpret_cast<void*>(intptr_t{modelCode}));
}

void ShowMonitorSheet(HWND sheet, int showCommand) {
  ShowWindow(sheet, showCommand);
  Record(sheet, "show " + std::to_string(showCommand));
}

}  // namespace statmon

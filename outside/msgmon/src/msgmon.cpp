#include "msgmon.h"

#include <nt/gdi.h>
#include <nt/kernel.h>
#include <nt/msgbox.h>
#include <nt/resource.h>
#include <plat/prompts.h>
#include <plat/root.h>
#include <plat/text.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr const char16_t* kTextLibrary = u"msgmonres.DLL";
constexpr DWORD kMaxMonitors = 256;

struct State {
  std::mutex lock;
  std::vector<std::u16string> monitors;  // handle = index + 1; empty = free
  std::vector<DWORD> lastShown;          // per handle: the code its last box showed, 0 none
  HMODULE texts = nullptr;
};

State& Shared() {
  static State state;
  return state;
}

std::string Utf8(const char16_t* s) { return s ? plat::ToUtf8(std::u16string_view(s)) : std::string("(null)"); }

// One line per call, appended whole so processes never interleave lines.
void Record(const std::string& line) {
  const std::string folder = plat::root::Folder("log");
  if (folder.empty()) return;
  const int fd = ::open((folder + "/msgmon.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string text = line + "\n";
  [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
  ::close(fd);
}

std::u16string MonitorName(DWORD monitor) {
  State& s = Shared();
  std::lock_guard guard(s.lock);
  if (monitor == 0 || monitor > s.monitors.size()) return {};
  return s.monitors[monitor - 1];
}

// A status monitor reports its printer's event code on every trap and poll:
// a box is worth showing only for a code that tells something (bit 31, or
// anything in the low 28 bits: not 0 or a bare page completion), and only
// once while the same monitor keeps reporting the same code.
bool WorthABox(DWORD monitor, DWORD code) {
  const bool tells = (code & 0x8FFFFFFFu) != 0;
  State& s = Shared();
  std::lock_guard guard(s.lock);
  if (monitor == 0 || monitor > s.lastShown.size()) return tells;
  DWORD& last = s.lastShown[monitor - 1];
  const bool repeat = tells && last == code;
  last = tells ? code : 0;
  return tells && !repeat;
}

HMODULE Texts() {
  State& s = Shared();
  std::lock_guard guard(s.lock);
  if (!s.texts) s.texts = LoadLibraryW(kTextLibrary);
  return s.texts;
}

// The text of a message id: resource "ERRORTEXT" named by its low word,
// whose first four bytes repeat the whole id.
std::u16string ErrorText(DWORD id) {
  HMODULE module = Texts();
  if (!module) return {};
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id & 0xFFFF), u"ERRORTEXT");
  const DWORD size = found ? SizeofResource(module, found) : 0;
  const auto* data = found ? static_cast<const uint8_t*>(LockResource(LoadResource(module, found))) : nullptr;
  if (!data || size < 6) return {};
  const DWORD stored = data[0] | data[1] << 8 | data[2] << 16 | DWORD(data[3]) << 24;
  if (stored != id) return {};
  std::u16string text;
  for (DWORD at = 4; at + 1 < size; at += 2) {
    const char16_t c = static_cast<char16_t>(data[at] | data[at + 1] << 8);
    if (c == 0) break;
    text += c;
  }
  return text;
}

std::string Hex(DWORD v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(v));
  return buf;
}

}  // namespace

DWORD MonUseMonitor(const WCHAR* name) {
  if (!name) return 0;
  State& s = Shared();
  DWORD handle = 0;
  {
    std::lock_guard guard(s.lock);
    for (size_t i = 0; i < s.monitors.size() && !handle; ++i)
      if (s.monitors[i].empty()) handle = static_cast<DWORD>(i + 1);
    if (!handle && s.monitors.size() < kMaxMonitors) {
      s.monitors.emplace_back();
      handle = static_cast<DWORD>(s.monitors.size());
    }
    // An empty name still needs a live slot: keep a marker.
    if (handle) {
      s.monitors[handle - 1] = *name ? std::u16string(name) : std::u16string(u"\x1");
      s.lastShown.resize(s.monitors.size());
      s.lastShown[handle - 1] = 0;
    }
  }
  Record("MonUseMonitor name=\"" + Utf8(name) + "\" handle=" + std::to_string(handle));
  return handle;
}

void MonFreeMonitor(DWORD monitor) {
  State& s = Shared();
  {
    std::lock_guard guard(s.lock);
    if (monitor == 0 || monitor > s.monitors.size()) return;
    s.monitors[monitor - 1].clear();
    s.lastShown[monitor - 1] = 0;
  }
  Record("MonFreeMonitor handle=" + std::to_string(monitor));
}

int MonLoadString(DWORD monitor, UINT id, WCHAR* buffer, int size) {
  if (!buffer || size < 1) return 0;
  buffer[0] = 0;
  if (MonitorName(monitor).empty()) return 0;
  HMODULE module = Texts();
  const int n = module ? LoadStringW(module, id, buffer, size) : 0;
  Record("MonLoadString handle=" + std::to_string(monitor) + " id=" + std::to_string(id) + " found=" +
         std::to_string(n > 0));
  return n > 0 ? n : 0;
}

int MonDoError(DWORD monitor, DWORD messageId, WORD line, WORD extra, DWORD owner, const WCHAR* sourceFile,
               SHORT severity) {
  const std::u16string name = MonitorName(monitor);
  std::u16string text = ErrorText(messageId);
  if (text.empty()) text = u"Message " + plat::ToUtf16(Hex(messageId));
  Record("MonDoError monitor=\"" + plat::ToUtf8(name) + "\" id=" + Hex(messageId) + " line=" +
         std::to_string(line) + " extra=" + std::to_string(static_cast<int16_t>(extra)) + " file=\"" +
         Utf8(sourceFile) + "\" severity=" + std::to_string(severity) + " text=\"" + plat::ToUtf8(text) + "\"");
  std::u16string shown = text;
  if (sourceFile && *sourceFile) shown += u"\n\n" + std::u16string(sourceFile) + u" (" + plat::ToUtf16(std::to_string(line)) + u")";
  if (!WorthABox(monitor, messageId)) return 1;
  const std::u16string caption = name.empty() ? std::u16string(u"Printing") : name;
  MessageBoxW(reinterpret_cast<HWND>(static_cast<uintptr_t>(owner)), shown.c_str(), caption.c_str(),
              MB_OK | MB_ICONSTOP);
  return 1;
}

int MonDoMessage(DWORD monitor, const WCHAR* first, const WCHAR* second, UINT style) {
  const std::u16string name = MonitorName(monitor);
  std::u16string shown = first ? first : u"";
  if (second && *second) shown += (shown.empty() ? u"" : u"\n\n") + std::u16string(second);
  const int answer = MessageBoxW(nullptr, shown.c_str(), name.empty() ? u"Printing" : name.c_str(), style);
  Record("MonDoMessage monitor=\"" + plat::ToUtf8(name) + "\" first=\"" + Utf8(first) + "\" second=\"" +
         Utf8(second) + "\" style=" + Hex(style) + " answer=" + plat::prompts::AnswerName(answer));
  return answer;
}

HANDLE MonLoadErrorBitmap(HMODULE module, UINT bitmapId) {
  // An error bitmap id above 16 bits carries the resource id in its high
  // word; as it stands it would be taken for a name pointer.
  const UINT resource = bitmapId > 0xFFFF ? bitmapId >> 16 : bitmapId;
  HBITMAP bitmap = module ? LoadBitmapW(module, MAKEINTRESOURCEW(resource)) : nullptr;
  Record("MonLoadErrorBitmap module=" + Hex(static_cast<DWORD>(reinterpret_cast<uintptr_t>(module))) + " id=" +
         std::to_string(bitmapId) + " found=" + std::to_string(bitmap != nullptr));
  return bitmap;
}

int MonDoQuintorLink(int letter, int context, int modelCode) {
  Record("MonDoQuintorLink letter=" + std::to_string(letter) + " context=" + std::to_string(context) + " model=" +
         std::to_string(modelCode));
  return 1;
}

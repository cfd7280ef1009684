// The font manager's installer: copies the fonts that a list file names
// (one file name a line, beside the list) into the Windows font folder and
// announces its end to the window it was given with the registered message
// "GlyforaExiting" (wParam: the number of fonts copied).
//
//   glyfinst /b <list file> /h <window handle, unsigned decimal>
//
// Exit codes: 0 every font copied, 1 a font or the list could not be read
// (the end is still announced), 2 a bad command line (nothing announced).
#include <nt/file.h>
#include <nt/process.h>
#include <nt/sysinfo.h>
#include <nt/user.h>
#include <nt/winmain.h>
#include <plat/process.h>
#include <plat/root.h>
#include <plat/text.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kAllCopied = 0, kSomeMissing = 1, kBadCommandLine = 2;

struct Arguments {
  std::u16string list;
  HWND window = nullptr;
};

bool ParseWindow(const std::u16string& text, HWND* window) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + uint64_t(c - u'0');
  }
  if (value == 0 || value > 0xFFFFFFFFu) return false;
  *window = reinterpret_cast<HWND>(uintptr_t(value));
  return true;
}

bool Parse(const std::vector<std::u16string>& args, Arguments* out) {
  bool haveList = false, haveWindow = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::u16string& a = args[i];
    const bool next = i + 1 < args.size();
    if ((a == u"/b" || a == u"/B") && next && !haveList) {
      out->list = args[++i];
      haveList = !out->list.empty();
    } else if ((a == u"/h" || a == u"/H") && next && !haveWindow) {
      haveWindow = ParseWindow(args[++i], &out->window);
      if (!haveWindow) return false;
    } else {
      return false;
    }
  }
  return haveList && haveWindow;
}

std::u16string Folder(const std::u16string& path) {
  size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

// The font files' names, one a line (blank lines skipped); false when the
// list cannot be read.
bool ReadList(const std::u16string& list, std::vector<std::u16string>* fonts) {
  std::string host;
  if (plat::path::ToHost(list, &host) != 0) return false;
  std::ifstream in(host, std::ios::binary);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (line.empty()) continue;
    std::u16string name = plat::ToUtf16(line);
    // Only a bare name beside the list: a list never writes elsewhere.
    if (name.find_first_of(u"\\/:") != std::u16string::npos) return false;
    fonts->push_back(name);
  }
  return true;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  Arguments args;
  // The whole line: the program first, then the switches.
  if (!Parse(plat::process::SplitCommandLine(GetCommandLineW()), &args)) return kBadCommandLine;
  int code = kAllCopied;
  std::vector<std::u16string> fonts;
  if (!ReadList(args.list, &fonts)) code = kSomeMissing;
  WCHAR windows[MAX_PATH];
  UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
  const std::u16string fontFolder = std::u16string(windows, n) + u"\\Fonts\\";
  CreateDirectoryW(fontFolder.c_str(), nullptr);
  const std::u16string from = Folder(args.list);
  WPARAM copied = 0;
  for (const std::u16string& font : fonts) {
    if (CopyFileW((from + font).c_str(), (fontFolder + font).c_str(), FALSE)) {
      ++copied;
    } else {
      code = kSomeMissing;
    }
  }
  const UINT exiting = RegisterWindowMessageW(u"GlyforaExiting");
  if (exiting) PostMessageW(args.window, exiting, copied, 0);
  return code;
}

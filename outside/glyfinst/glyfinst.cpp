// The font manager's installer: copies the fonts that a list file names
// (one file name a line, beside the list) into the Windows font folder and
// announces its end to the window it was given with the registered message
// "GlyforaExiting" (wParam: the number of fonts copied).
//
//   glyfinst /b <list file> /h <window handle, unsigned decimal>
//
// Exit codes: 0 every font copied, 1 a font or the list could not be read
// (the end is still announced), 2 a bad command line (nothing announced).
#include "arguments.h"

#include <nt/file.h>
#include <nt/process.h>
#include <nt/sysinfo.h>
#include <nt/user.h>
#include <nt/winmain.h>
#include <plat/process.h>
#include <plat/root.h>
#include <plat/text.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kAllCopied = 0, kSomeMissing = 1, kBadCommandLine = 2;

std::u16string Folder(const std::u16string& path) {
  size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

bool ReadList(const std::u16string& list, std::vector<std::u16string>* fonts) {
  std::string host;
  if (plat::path::ToHost(list, &host) != 0) return false;
  std::ifstream in(host, std::ios::binary);
  if (!in) return false;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ParseFontList(text, fonts);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  GlyfinstArguments args;
  // The whole line: the program first, then the switches.
  if (!ParseGlyfinstArguments(plat::process::SplitCommandLine(GetCommandLineW()), &args)) return kBadCommandLine;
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

/*
 * Turns one command line into one started program or help topic. InitInstance sets the INI path
 * first, since the later steps read and write through it, then parses the line. ChooseSection must
 * run before Launch, which looks up the link's type and file name in section_.
 */
#include "link_app.h"

#include <nt/file.h>
#include <nt/msgbox.h>
#include <nt/resource.h>
#include <nt/shell.h>

#include <cssystem.h>

namespace linkman {

namespace {

constexpr char16_t kDefaults[] = u"Defaults";
constexpr char16_t kPrinterSection[] = u"PrinterSection";
constexpr SHORT kShowNormal = SW_SHOWNORMAL;

std::u16string ProfilePath() {
  WCHAR dir[MAX_PATH] = {};
  UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  // A result of MAX_PATH or more is the size needed, not a length written, so dir holds no usable
  // path then.
  if (n == 0 || n >= MAX_PATH) return u"linkman.INI";
  return std::u16string(dir, n) + u"\\linkman.INI";
}

}  // namespace

BOOL LinkApp::InitInstance() {
  profileName = ProfilePath();
  if (std::optional<LinkRequest> request = ParseLinkCommand(commandLine())) {
    ChooseSection(*request);
    Launch(*request);
  }
  return FALSE;
}

void LinkApp::ChooseSection(const LinkRequest& request) {
  // The remembered section is read even for an explicit model, to tell whether a write is needed.
  // With no entry yet, last is P14Links, so asking for model 14 writes nothing while 21 stores
  // P21Links.
  const std::u16string last = GetProfileText(kDefaults, kPrinterSection, std::u16string(kDefaultSection));
  section_ = request.lastModel ? last : std::u16string(ModelSection(request.modelCode));
  if (section_ != last) WriteProfileText(kDefaults, kPrinterSection, section_);
}

void LinkApp::Launch(const LinkRequest& request) {
  const std::u16string letter(1, request.letter);
  const LinkType type = ParseLinkType(GetProfileText(section_, letter + u"linktype"));
  fileName_ = GetProfileText(section_, letter + u"filename");
  if (type == LinkType::None) return;
  if (type == LinkType::WinHelp) {
    // Help reports a missing file itself; the link manager never does.
    WinHelpW(nullptr, fileName_.c_str(), HELP_CONTEXT, ULONG_PTR(request.contextNumber));
    return;
  }
  const std::u16string line = LinkStartLine(type, fileName_, request, commandLine());
  if (CSCreateProcess(line.c_str(), kShowNormal) != 0) ShowFailure();
}

void LinkApp::ShowFailure() {
  ULONG module = 0;
  if (CSLoadLibrary(u"linkres.DLL", &module) != 0) return;
  SetResourceModule(HandleFrom32<HINSTANCE>(module));
  WCHAR text[512] = {};
  LoadStringW(fw::ResourceModule(), kLinkFailedText, text, 512);
  MessageBoxW(nullptr, text, u"", MB_OK);
  // The application's own module is put back before linkres is freed, so the resource module never
  // refers to an unloaded library.
  SetResourceModule(instance());
  CSFreeLibrary(module);
}

}  // namespace linkman

// The link manager's command line and what each link type starts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace linkman {

// What the command line asks for: a component letter with its help
// context, and the printer model (0 when "/" asks for the last one used).
struct LinkRequest {
  char16_t letter = 0;          // upper case, one of D H P R T V X
  std::u16string contextText;   // the digits after the letter, as given
  int contextNumber = 0;
  int modelCode = 0;
  bool lastModel = false;       // token 2 was "/"
};

// The parse of a command line (the part after the program name). Empty
// when it launches nothing: an empty line, a letter outside the set, no
// second token, a model code outside the model table.
std::optional<LinkRequest> ParseLinkCommand(std::u16string_view commandLine);

// The INI section of a model code; null for a code outside the table.
const char16_t* ModelSection(int modelCode);

// The section read when linkman.INI names none.
inline constexpr std::u16string_view kDefaultSection = u"P14Links";

enum class LinkType { Simple, Quintor, HelpExe, WinHelp, None };
// "simple", "quintor", "helpexe", "winhelp", compared case-sensitively.
LinkType ParseLinkType(std::u16string_view text);

// The command line a started link runs (simple, quintor, helpexe); empty
// for the other types. `received` is linkman's command line as it came.
std::u16string LinkStartLine(LinkType type, std::u16string_view fileName, const LinkRequest& request,
                             std::u16string_view received);

}  // namespace linkman

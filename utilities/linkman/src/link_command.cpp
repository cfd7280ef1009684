/*
 * Parses the command line into a request and builds the line that a started link runs. The letter
 * and context come from the first token, the model from the second, and further tokens are ignored
 * here. A model is accepted only if ModelSection finds it, so the table decides both which codes
 * are valid and which section they read.
 */
#include "link_command.h"

#include <nt/strings.h>

#include <csstring.h>

namespace linkman {

namespace {

struct ModelRow {
  int code;
  const char16_t* section;
};

constexpr ModelRow kModels[] = {
    {14, u"P14Links"}, {15, u"P15Links"}, {16, u"P16Links"}, {17, u"P17Links"}, {19, u"P19Links"},
    {20, u"P20Links"}, {21, u"P21Links"}, {22, u"P22Links"}, {25, u"P25Links"},
};

constexpr std::u16string_view kLetters = u"DHPRTVX";

int DecimalValue(const std::u16string& text) { return CSiTexttoint(text.c_str()); }

}  // namespace

const char16_t* ModelSection(int modelCode) {
  for (const ModelRow& row : kModels)
    if (row.code == modelCode) return row.section;
  return nullptr;
}

std::optional<LinkRequest> ParseLinkCommand(std::u16string_view commandLine) {
  std::u16string line(commandLine);
  if (line.empty()) return std::nullopt;
  // Only this copy is upper-cased, so "d50 20" matches the letter set while the caller's text
  // keeps its case for quintor links.
  CharUpperW(line.data());

  const size_t blank = line.find(u' ');
  const std::u16string token1 = line.substr(0, blank);
  if (token1.empty() || kLetters.find(token1[0]) == std::u16string_view::npos) return std::nullopt;
  LinkRequest r;
  r.letter = token1[0];
  r.contextText = token1.substr(1);
  r.contextNumber = DecimalValue(r.contextText);
  if (blank == std::u16string::npos) return std::nullopt;

  // A single blank separates the tokens. "D50  20" with two blanks leaves token2 empty, which is
  // refused like a missing model.
  std::u16string rest = line.substr(blank + 1);
  const std::u16string token2 = rest.substr(0, rest.find(u' '));
  if (token2 == u"/") {
    r.lastModel = true;
    return r;
  }
  r.modelCode = DecimalValue(token2);
  if (!ModelSection(r.modelCode)) return std::nullopt;
  return r;
}

LinkType ParseLinkType(std::u16string_view text) {
  if (text == u"simple") return LinkType::Simple;
  if (text == u"quintor") return LinkType::Quintor;
  if (text == u"helpexe") return LinkType::HelpExe;
  if (text == u"winhelp") return LinkType::WinHelp;
  return LinkType::None;
}

std::u16string LinkStartLine(LinkType type, std::u16string_view fileName, const LinkRequest& request,
                             std::u16string_view received) {
  std::u16string out;
  switch (type) {
    case LinkType::Simple: out = fileName; break;
    case LinkType::Quintor:
      out = fileName;
      out += u' ';
      out += received;
      break;
    case LinkType::HelpExe:
      // The context goes in as text, not as the converted number: "D50 20" with file x.hlp gives
      // "winhelp -n 50 x.hlp".
      out = u"winhelp -n " + request.contextText + u" ";
      out += fileName;
      break;
    // Launch handles these two types before asking for a line, so they leave it empty.
    case LinkType::WinHelp:
    case LinkType::None: break;
  }
  return out;
}

}  // namespace linkman

// The Windows command-line rules: splitting a line into arguments the way
// the C runtime of the original system does, and quoting arguments so that
// the split gives them back.
#include <cstring>

#include <nt/memory.h>
#include <nt/module.h>
#include <nt/process.h>
#include <plat/process.h>
#include <plat/text.h>

namespace plat::process {
namespace {

bool Blank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

size_t ProgramTokenEnd(std::u16string_view cmd) {
  bool quoted = false;
  size_t i = 0;
  for (; i < cmd.size(); ++i) {
    if (cmd[i] == u'"')
      quoted = !quoted;
    else if (!quoted && Blank(cmd[i]))
      break;
  }
  return i;
}

std::u16string_view ArgumentsOf(std::u16string_view cmd) {
  size_t i = ProgramTokenEnd(cmd);
  while (i < cmd.size() && Blank(cmd[i])) ++i;
  return cmd.substr(i);
}

std::vector<std::u16string> SplitCommandLine(std::u16string_view cmd) {
  std::vector<std::u16string> out;
  if (cmd.empty()) return out;

  // The program name is a path: quotes only group, backslashes are literal.
  const size_t end = ProgramTokenEnd(cmd);
  std::u16string program;
  for (size_t i = 0; i < end; ++i)
    if (cmd[i] != u'"') program += cmd[i];
  out.push_back(std::move(program));

  const size_t n = cmd.size();
  size_t i = end;
  for (;;) {
    while (i < n && Blank(cmd[i])) ++i;
    if (i >= n) break;
    std::u16string arg;
    bool quoted = false;
    while (i < n) {
      const char16_t c = cmd[i];
      if (c == u'\\') {
        size_t j = i;
        while (j < n && cmd[j] == u'\\') ++j;
        // Backslashes are special only in front of a quote, where each two give one. Four and a
        // quote give two backslashes and a delimiter; three and a quote give one backslash and a
        // literal quote.
        const size_t count = j - i;
        if (j < n && cmd[j] == u'"') {
          arg.append(count / 2, u'\\');
          if (count % 2) {
            arg += u'"';
            i = j + 1;
          } else {
            i = j;  // the quote is a delimiter: the next round handles it
          }
        } else {
          arg.append(count, u'\\');
          i = j;
        }
      } else if (c == u'"') {
        // Inside quotes a doubled quote is one literal quote and the quoting goes on: "a""b c" is
        // the single argument a"b c.
        if (quoted && i + 1 < n && cmd[i + 1] == u'"') {
          arg += u'"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else if (!quoted && Blank(c)) {
        break;
      } else {
        arg += c;
        ++i;
      }
    }
    // Pushed even when empty, so that "" on the line counts as an argument.
    out.push_back(std::move(arg));
  }
  return out;
}

namespace {

void AppendQuoted(std::u16string& out, std::u16string_view a) {
  // An empty argument must take the quoted path, since bare it would vanish between the blanks.
  if (!a.empty() && a.find_first_of(u" \t\"") == std::u16string_view::npos) {
    out += a;
    return;
  }
  out += u'"';
  for (size_t i = 0; i < a.size();) {
    size_t j = i;
    while (j < a.size() && a[j] == u'\\') ++j;
    const size_t count = j - i;
    if (j == a.size()) {
      out.append(count * 2, u'\\');  // before the closing quote
      break;
    }
    if (a[j] == u'"') {
      // The run is doubled and one more backslash escapes the quote, so one backslash and a quote
      // become three backslashes and a quote.
      out.append(count * 2 + 1, u'\\');
      out += u'"';
    } else {
      out.append(count, u'\\');
      out += a[j];
    }
    i = j + 1;
  }
  out += u'"';
}

}  // namespace

std::u16string JoinCommandLine(const std::vector<std::u16string>& args) {
  std::u16string out;
  if (args.empty()) return out;
  // A program name cannot hold a quote; blanks are grouped by quotes.
  std::u16string program;
  for (char16_t c : args[0])
    if (c != u'"') program += c;
  if (program.empty() || program.find_first_of(u" \t") != std::u16string::npos)
    out += u'"' + program + u'"';
  else
    out += program;
  for (size_t k = 1; k < args.size(); ++k) {
    out += u' ';
    AppendQuoted(out, args[k]);
  }
  return out;
}

}  // namespace plat::process

LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR commandLine, int* count) {
  if (!count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<std::u16string> args;
  if (commandLine && *commandLine) {
    args = plat::process::SplitCommandLine(plat::WideView(commandLine));
  } else {
    // A null or empty line stands for the program itself. A path that fills the buffer may be cut,
    // so it is replaced by an empty string.
    WCHAR self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    args.emplace_back(self, n < MAX_PATH ? n : 0);
  }
  size_t chars = 0;
  for (auto& a : args) chars += a.size() + 1;
  // Pointers and strings share one block, so the caller releases everything with a single
  // LocalFree. The extra slot holds the closing null pointer.
  const size_t table = (args.size() + 1) * sizeof(LPWSTR);
  auto* block = static_cast<uint8_t*>(LocalAlloc(LMEM_FIXED, table + chars * sizeof(WCHAR)));
  if (!block) return nullptr;
  auto** argv = reinterpret_cast<LPWSTR*>(block);
  auto* text = reinterpret_cast<WCHAR*>(block + table);
  for (size_t i = 0; i < args.size(); ++i) {
    argv[i] = text;
    std::memcpy(text, args[i].data(), args[i].size() * sizeof(WCHAR));
    text[args[i].size()] = 0;
    text += args[i].size() + 1;
  }
  argv[args.size()] = nullptr;
  *count = int(args.size());
  return argv;
}

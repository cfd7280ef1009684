// brvprint: prints page descriptions and images to a named printer, playing
// the application and the kernel-mode half of the graphics driver.
//
//   brvprint [-c COPIES] [-o portrait|landscape] [-p PAPER] [-q draft|normal|best]
//            [-m MEDIA] [-n DOCUMENT] PRINTER FILE...
//
// FILE is a page description or a PNG, PPM or PGM image (one page, fitted
// to the printable area). Exit codes: 0 printed, 1 the job failed, 2 a wrong
// command line, 3 bad input.
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include <nt/memory.h>
#include <nt/process.h>
#include <nt/winmain.h>
#include <plat/text.h>

#include "description.h"
#include "print_run.h"

namespace {

constexpr int kUsage = 2, kBadInput = 3;

int Usage() {
  std::fprintf(stderr,
               "usage: brvprint [-c COPIES] [-o portrait|landscape] [-p PAPER] [-q draft|normal|best]\n"
               "                [-m MEDIA] [-n DOCUMENT] PRINTER FILE...\n"
               "FILE: a page description, or a PNG, PPM or PGM image printed as one page\n");
  return kUsage;
}

template <typename T>
bool Set(std::optional<T>& field, std::optional<T> value, const char* what, const std::string& text) {
  if (!value) {
    std::fprintf(stderr, "brvprint: unknown %s '%s'\n", what, text.c_str());
    return false;
  }
  field = value;
  return true;
}

}  // namespace

extern "C" int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(commandLine, &argc);
  std::vector<std::string> args;
  for (int i = 0; argv && i < argc; ++i) args.push_back(plat::ToUtf8(argv[i]));
  if (argv) LocalFree(argv);

  brvprint::JobSettings overrides;
  size_t i = 0;
  for (; i < args.size() && args[i].size() == 2 && args[i][0] == '-'; i += 2) {
    if (i + 1 >= args.size()) return Usage();
    const std::string& v = args[i + 1];
    bool ok = true;
    switch (args[i][1]) {
      case 'c': {
        char* end = nullptr;
        long n = std::strtol(v.c_str(), &end, 10);
        ok = !v.empty() && *end == 0 && n >= 1 && n <= 99;
        if (ok) overrides.copies = int16_t(n);
        else std::fprintf(stderr, "brvprint: copies must be 1 to 99, not '%s'\n", v.c_str());
        break;
      }
      case 'o': ok = Set(overrides.orientation, brvprint::OrientationByName(v), "orientation", v); break;
      case 'p': ok = Set(overrides.paper, brvprint::PaperByName(v), "paper", v); break;
      case 'q': ok = Set(overrides.quality, brvprint::QualityByName(v), "quality", v); break;
      case 'm': ok = Set(overrides.media, brvprint::MediaByName(v), "media", v); break;
      case 'n': overrides.name = v; break;
      default: return Usage();
    }
    if (!ok) return kUsage;
  }
  if (args.size() < i + 2) return Usage();
  const std::string printer = args[i];
  const std::vector<std::string> files(args.begin() + long(i) + 1, args.end());

  std::string error;
  std::optional<brvprint::Description> description = brvprint::LoadInputs(files, &error);
  if (!description) {
    std::fprintf(stderr, "brvprint: %s\n", error.c_str());
    return kBadInput;
  }
  brvprint::Override(description->job, overrides);

  brvprint::RunOptions options;
  options.printer = plat::ToUtf16(printer);
  options.document = plat::ToUtf16(files.front());
  options.log = stderr;
  options.terminal = isatty(2) != 0;
  brvprint::RunResult result = brvprint::PrintDescription(*description, options);
  if (!result.ok) {
    std::fprintf(stderr, "brvprint: %s\n", result.error.c_str());
    return result.badInput ? kBadInput : 1;
  }
  return 0;
}

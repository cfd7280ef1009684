// printersim: sets up and inspects the simulated printer of a port.
//   printersim PORT attach             the port's backend becomes the simulator
//   printersim PORT set KEY=VALUE...   changes settings (see settings.h)
//   printersim PORT show               prints the settings
//   printersim PORT received           writes the bytes received to stdout
//   printersim PORT events             prints what the host did, one a line
//   printersim PORT pml KEY=VALUE...   changes the printer's objects and state,
//                                      raising traps (see pml.h)
//   printersim PORT reset              a new printer: defaults, nothing recorded
//   printersim PORT netserve           serves the port's objects as a network
//                                      printer on loopback until stdin ends
// Exit codes: 0 done, 1 usage, 2 bad setting, 3 the root could not be written.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <nt/kernel.h>
#include <nt/winmain.h>
#include <plat/process.h>
#include <plat/root.h>
#include <plat/text.h>
#include <printersim/net_printer.h>
#include <printersim/pml.h>
#include <printersim/store.h>

namespace {

int Usage() {
  std::fputs("usage: printersim PORT attach|set KEY=VALUE...|pml KEY=VALUE...|show|received|events|reset|netserve\n", stderr);
  return 1;
}

bool PortName(std::string* port) {
  if (port->empty() || port->size() > 64) return false;
  for (char& c : *port) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

}  // namespace

extern "C" int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  std::vector<std::string> a;
  for (const auto& w : plat::process::SplitCommandLine(GetCommandLineW())) a.push_back(plat::ToUtf8(w));
  if (a.size() < 3 || !PortName(&a[1])) return Usage();
  if (!plat::root::Valid()) {
    std::fputs("printersim: no machine root (BREVANT_ROOT)\n", stderr);
    return 3;
  }
  const std::string& cmd = a[2];
  if (cmd == "netserve" && a.size() == 3) {
    printersim::NetPrinter printer(a[1]);
    if (!printer.ok()) return 3;
    std::printf("serving %s\n", printersim::NetAddressFile(a[1]).c_str());
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
  }
  printersim::Store store(a[1]);
  printersim::Store::Lock lock(store);
  if (cmd == "attach" && a.size() == 3) {
    std::ofstream conf(plat::root::Folder("ports") + "/" + a[1] + ".conf");
    conf << "Backend=sim\n";
    return conf.good() ? 0 : 3;
  }
  if (cmd == "set" && a.size() > 3) {
    printersim::Settings s = store.LoadSettings();
    for (size_t i = 3; i < a.size(); ++i) {
      const size_t eq = a[i].find('=');
      std::string error = "expected KEY=VALUE: " + a[i];
      if (eq == std::string::npos || !printersim::ApplySetting(&s, a[i].substr(0, eq), a[i].substr(eq + 1), &error)) {
        std::fprintf(stderr, "printersim: %s\n", error.c_str());
        return 2;
      }
    }
    return store.SaveSettings(s) ? 0 : 3;
  }
  if (cmd == "pml" && a.size() > 3) {
    for (size_t i = 3; i < a.size(); ++i) {
      const size_t eq = a[i].find('=');
      std::string error = "expected KEY=VALUE: " + a[i];
      if (eq == std::string::npos || !printersim::ApplyPmlScript(store, a[i].substr(0, eq), a[i].substr(eq + 1), &error)) {
        std::fprintf(stderr, "printersim: %s\n", error.c_str());
        return 2;
      }
    }
    return 0;
  }
  if (cmd == "show" && a.size() == 3) {
    std::fputs(printersim::FormatSettings(store.LoadSettings()).c_str(), stdout);
    return 0;
  }
  if (cmd == "received" && a.size() == 3) {
    const std::string bytes = store.Received();
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return 0;
  }
  if (cmd == "events" && a.size() == 3) {
    for (const std::string& line : store.Events()) std::printf("%s\n", line.c_str());
    return 0;
  }
  if (cmd == "reset" && a.size() == 3) return store.Reset() ? 0 : 3;
  return Usage();
}

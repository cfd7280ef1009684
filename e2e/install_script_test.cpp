// The system's install script against the program that runs it: every
// display, the display thread's starter and every routine a DLL step calls
// (to install and to undo) are names the setup program's routine table has.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nt/module.h>

#include "routines.h"

namespace {

struct Named {
  std::string section, name;
  RoutineKind kind;
};

std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> out(1);
  for (char c : text) {
    if (c == by)
      out.emplace_back();
    else
      out.back().push_back(c);
  }
  return out;
}

// The routine names of the script, by what calls them.
std::vector<Named> RoutinesOf(const std::string& path) {
  std::ifstream script(path);
  std::vector<Named> out;
  std::string section;
  for (std::string line; std::getline(script, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "StartDisplay" || key == "UninstallStartDisplay") {
      out.push_back({section, value, RoutineKind::kDisplay});
    } else if (value.rfind("!StartAsThread!", 0) == 0) {
      out.push_back({section, Split(value, '!')[2], RoutineKind::kThreadStarter});
    } else if (value.rfind("|DLL|", 0) == 0) {
      // |DLL|module|routine|copy list|undo routine
      const std::vector<std::string> fields = Split(value, '|');
      for (size_t i : {size_t(3), size_t(5)})
        if (i < fields.size() && !fields[i].empty()) out.push_back({section, fields[i], RoutineKind::kScript});
    }
  }
  return out;
}

TEST(InstallScript, NamesOnlyRoutinesTheSetupProgramHas) {
  const std::vector<Named> named = RoutinesOf(E2E_INSTALL_SCRIPT);
  // The script's displays (alert, check, licence, summary, confirmation and
  // its uninstall form), the starter and the DLL steps' routines.
  int displays = 0, starters = 0, steps = 0;
  for (const Named& n : named) {
    (n.kind == RoutineKind::kDisplay ? displays : n.kind == RoutineKind::kScript ? steps : starters)++;
    EXPECT_NE(GetProcByName(GetModuleHandleW(nullptr), std::u16string(n.name.begin(), n.name.end()), n.kind), nullptr)
        << "[" << n.section << "] " << n.name;
  }
  EXPECT_EQ(displays, 6);
  EXPECT_EQ(starters, 1);
  EXPECT_GE(steps, 10);
}

}  // namespace

/*
 * Starts programs for the tests and reads back what they left in two tab-separated logs. Starts
 * and Boxes reread their whole log on each call, so results accumulate over a test and counts must
 * include earlier runs.
 */
#include "util_testing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <plat/prompts.h>
#include <plat/root.h>
#include <plat/testing.h>

namespace utiltest {

namespace {

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream s(line);
  std::string f;
  while (std::getline(s, f, '\t')) out.push_back(f);
  return out;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A lone backslash at the end has nothing to escape and is kept as it is.
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

}  // namespace

std::vector<Start> Starts() {
  std::vector<Start> out;
  std::ifstream f(plat::root::Path() + "/started.log");
  std::string line;
  // Reaching end of file while reading a line means its newline is not there yet, so an entry
  // still being written is left for a later call.
  while (std::getline(f, line) && !f.eof()) {
    std::vector<std::string> v = Fields(line);
    if (v.size() != 3) continue;
    out.push_back({v[0], std::stoi(v[1]), v[2]});
  }
  return out;
}

std::vector<Start> WaitForStarts(size_t count) {
  // 6000 rounds of 5 ms make up the 30 s. On timeout the caller gets the shorter list, so it has
  // to check the size.
  for (int waited = 0; waited < 30000; waited += 5) {
    std::vector<Start> s = Starts();
    if (s.size() >= count) return s;
    ::usleep(5000);
  }
  return Starts();
}

std::vector<Box> Boxes() {
  std::vector<Box> out;
  std::ifstream f(plat::prompts::MessageBoxLogPath());
  std::string line;
  while (std::getline(f, line)) {
    std::vector<std::string> v = Fields(line);
    if (v.size() < 3) continue;
    // The type is logged in hexadecimal: "10" becomes 16.
    out.push_back({Unescape(v[0]), Unescape(v[1]), unsigned(std::stoul(v[2], nullptr, 16))});
  }
  return out;
}

int RunProgram(const std::string& name, const std::vector<std::string>& args) {
  plat::testing::Child child(name, args);
  return child.Wait();
}

bool PlaceRecorder(const std::u16string& windowsPath) {
  std::string host;
  if (plat::path::ToHost(windowsPath, &host) != 0) return false;
  std::error_code e;
  std::filesystem::create_directories(std::filesystem::path(host).parent_path(), e);
  return std::filesystem::copy_file(plat::testing::ModuleDir() + "/startrec", host,
                                    std::filesystem::copy_options::overwrite_existing, e) &&
         !e;
}

}  // namespace utiltest

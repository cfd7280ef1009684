/*
 * Builds and tears down the global state an engine test runs on: a symbol table naming the install
 * path and the message library, and a setup directory under the host path that stands for C:\. The
 * file helpers translate machine paths to host paths before touching the disk, and the text
 * helpers turn symbols and error objects into values a test can compare.
 */
#include "engine_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <plat/root.h>
#include <plat/text.h>

#include "cfgfile.h"
#include "engine_lock.h"
#include "environment.h"
#include "errors.h"
#include "log.h"
#include "symbol.h"

namespace {

std::string Host(const std::u16string& winPath) {
  std::string host;
  EXPECT_EQ(plat::path::ToHost(winPath, &host), 0u);
  return host;
}

}  // namespace

std::string Narrow(WView text) { return plat::ToUtf8(text); }

void EngineTest::SetUp() {
  CSymbol* root = new CSymbol(u"OWNNAME", u"setupeng", u"string", u"");
  SetSymbolTable(root);
  ASSERT_EQ(GetSymbolTable(), root);
  ASSERT_TRUE(StoreSymbol(u"EXEPATH", u"C:\\setup\\", u"string", false));
  ASSERT_TRUE(StoreSymbol(u"CErrorObjectResourceDLL", u"setupmsg", u"string", false));
  std::string dir = Host(u"C:\\");
  std::filesystem::create_directories(dir + "/setup");
}

void EngineTest::TearDown() {
  DeleteErrorObjects();
  DeleteAlertDispatcher();
  DeleteSymbolTable();
  DeleteEnvironment();
  CloseLog();
  FreeCfgFiles();
}

void EngineTest::WriteFile(const std::u16string& winPath, const std::string& text) {
  // Binary mode keeps line ends as given, so tests can compare exact bytes.
  std::ofstream out(Host(winPath), std::ios::binary | std::ios::trunc);
  out << text;
}

std::string EngineTest::ReadFile(const std::u16string& winPath) {
  // A file that cannot be opened reads as an empty string, the same as an empty file.
  std::ifstream in(Host(winPath), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

WString EngineTest::Value(WView name) {
  WString v;
  return ResolveSymbol(name, v) ? v : WString(u"<none>");
}

std::vector<std::string> EngineTest::Errors() {
  std::vector<std::string> out;
  for (CErrorObject* e : ErrorObjects()) out.push_back(Narrow(e->GetText()));
  return out;
}

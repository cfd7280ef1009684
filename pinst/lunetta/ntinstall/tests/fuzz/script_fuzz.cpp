// Hand-written install scripts read and run: symbol lines, references of any
// depth, child lists and conditions. Whatever the text, the run ends with a
// result, and the tree and the table are freed.
#include <cstddef>
#include <cstdint>
#include <fstream>

#include <plat/root.h>
#include <plat/testing.h>

#include "cfgfile.h"
#include "errors.h"
#include "feature.h"
#include "log.h"
#include "symbol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static plat::testing::TempRoot root;
  {
    std::ofstream f(plat::root::Path() + "/drive_c/fuzz.ini", std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  SetSymbolTable(new CSymbol(u"OWNNAME", u"setupeng", u"string", u""));
  StoreSymbol(u"INIFILE", u"C:\\fuzz.ini", u"string", false);
  StoreSymbol(u"CErrorObjectResourceDLL", u"setupmsg", u"string", false);
  CCfgFile* script = OpenCfgFile(u"$(INIFILE)");
  CCfgFile* uninstall = OpenCfgFile(u"C:\\fuzz-uninstall.ini");
  std::vector<CSymbol*> symbols;
  LoadSymbolSection(u"InstallSymbols", *script, symbols);
  CFeature* product = new CFeature(u"Step", u"Product", false);
  if (product->ReadFromCfg(*script)) {
    CInstallObjectDoVisitor run(uninstall);
    product->Accept(run);
  }
  CDeleteVisitor freeAll(kVisitLeave);
  product->Accept(freeAll);
  DeleteErrorObjects();
  DeleteAlertDispatcher();
  DeleteSymbolTable();
  CloseLog();
  FreeCfgFiles();
  std::remove((plat::root::Path() + "/drive_c/fuzz-uninstall.ini").c_str());
  return 0;
}

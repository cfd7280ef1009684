// Command lines of any text: the argument text is cut after the program and
// its switches parsed; whatever the text, parsing ends with a result.
#include <plat/testing.h>
#include <plat/text.h>

#include <cstddef>
#include <cstdint>

#include "controller.h"
#include "errors.h"
#include "symbol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static plat::testing::TempRoot root;
  SetSymbolTable(new CSymbol(u"OWNNAME", u"setupeng", u"string", u""));
  StoreSymbol(u"CErrorObjectResourceDLL", u"setupmsg", u"string", false);
  const std::u16string line = plat::ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  const WString arguments = ArgumentText(line);
  CController controller;
  controller.ParseCommandLine(arguments);
  DeleteErrorObjects();
  DeleteAlertDispatcher();
  DeleteSymbolTable();
  return 0;
}

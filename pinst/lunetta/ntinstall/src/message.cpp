#include "message.h"

#include <cssystem.h>

#include "expandable.h"

WString LoadWholeString(ULONG module, uint32_t id) {
  // A string that fills the buffer may have been cut: grow and read again.
  constexpr size_t kStep = 255;
  WString buffer(kStep, u'\0');
  for (;;) {
    const size_t size = buffer.size() > 0xFFFF ? 0xFFFF : buffer.size();
    LONG n = CSLoadString(module, id, buffer.data(), USHORT(size));
    if (n <= 0) return WString();
    if (size_t(n) < size - 1 || size == 0xFFFF) {
      buffer.resize(size_t(n));
      return buffer;
    }
    buffer.resize(buffer.size() + kStep);
  }
}

bool LoadMessage(WView library, uint32_t id, const FormatArg* args, size_t count, WString& text) {
  text.clear();
  WString name(library);
  ExpandText(name);
  ULONG module = 0;
  if (CSLoadLibrary(name.c_str(), &module) != 0) return false;
  WString format = LoadWholeString(module, id);
  CSFreeLibrary(module);
  text = FormatText(format, args, count);
  // Messages refer to the symbols their reporters store (CurrentName...).
  ExpandText(text);
  return true;
}

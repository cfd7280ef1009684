// main() of every program of the system.
#include <cstdlib>
#include <string>

#include <nt/winmain.h>
#include <plat/text.h>

int main(int argc, char** argv) {
  std::u16string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += u' ';
    tail += plat::ToUtf16(argv[i]);
  }
  return wWinMain(HandleFrom32<HINSTANCE>(0x00400000), nullptr, tail.data(), 10 /* SW_SHOWDEFAULT */);
}

// GetKeyboardType: the keyboard is a setting of the machine, so tests can
// make it a national variant.
#include <nt/keyboard.h>

#include <plat/root.h>

int WINAPI GetKeyboardType(int typeFlag) {
  switch (typeFlag) {
    case 0:
      return int(plat::machine::GetInt("KeyboardType", 4));
    case 1:
      return int(plat::machine::GetInt("KeyboardSubtype", 0));
    case 2:
      return int(plat::machine::GetInt("KeyboardFunctionKeys", 12));
    default:
      return 0;
  }
}

// The library's registry values and the ECP switch.
#include <algorithm>

#include <nt/registry.h>
#include <plat/text.h>
#include <vcomm/vcomm.h>
#include <transport/dbmsg.h>

#include "vcomm_internal.h"

namespace vcomm {
namespace {

// Creates the key if it does not exist. Null means failure; otherwise the caller closes the key.
// tRegistryRoot must be set beforehand.
HKEY OpenRoot() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, tRegistryRoot, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return nullptr;
  return key;
}

bool WriteDword(HKEY key, const WCHAR* name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
         ERROR_SUCCESS;
}

// Reads the value into *var; when it cannot be read, 1, written back.
bool Load(HKEY key, const WCHAR* name, DWORD* var) {
  DWORD type = 0, value = 0, size = sizeof value;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
      size == sizeof value) {
    *var = value;
    return true;
  }
  *var = 1;
  // The variable is already 1 at this point, so false means only that the default could not be
  // stored.
  return WriteDword(key, name, 1);
}

}  // namespace

// Only the presence of PORTLIFT counts, not its content. A value longer than the 20 bytes makes
// the query fail and reads as off.
BOOL QZECPIsOn() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                    u"System\\CurrentControlSet\\Control\\Print\\Monitors\\QZ Mirrak Language Monitor\\", 0,
                    KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return FALSE;
  BYTE data[20];
  DWORD type = 0, size = sizeof data;
  const LONG r = RegQueryValueExW(key, u"PORTLIFT", nullptr, &type, data, &size);
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

void SetBidiModeInRegistry() {
  // The root is empty until VCOMM_InitializeRegistryValues stores one, and until then the mode is
  // not recorded.
  if (!tRegistryRoot[0]) return;
  HKEY key = OpenRoot();
  if (!key || !WriteDword(key, u"CurrentBidiMode", dwBidiMode)) {
    if (wDbWin & DBG_ERROR) DebugMsg("!SetBidiModeInRegistry(): Err: CurrentBidiMode not written\r\n");
  }
  if (key) RegCloseKey(key);
}

}  // namespace vcomm

using namespace vcomm;

BOOL VCOMM_InitializeRegistryValues(const WCHAR* keyPath) {
  const size_t len = keyPath ? plat::WideLength(keyPath) : 0;
  // The terminator is written at index len, so the limit has to leave room for one more character
  // than the longest path.
  if (len == 0 || len > kMaxRegistryRoot) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::copy(keyPath, keyPath + len, tRegistryRoot);
  tRegistryRoot[len] = 0;
  HKEY key = OpenRoot();
  if (!key) return FALSE;
  // The second value is loaded only if the first succeeded. A missing DigitalFilterEnable becomes
  // 1, which makes SetPort send the filter sequence.
  const bool ok = Load(key, u"DigitalFilterEnable", &dwUseDigitalFilter) && Load(key, u"CurrentBidiMode", &dwBidiMode);
  RegCloseKey(key);
  return ok ? TRUE : FALSE;
}

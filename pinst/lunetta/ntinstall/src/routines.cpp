#include "routines.h"

#include <array>
#include <cstring>
#include <string>

#include "errors.h"

namespace {

constexpr char16_t kSource[] = u"routines";

struct RoutineRow {
  const char* name;
  RoutineKind kind;
  void* routine;
};

// The routines join this table as their parts arrive: the printer, port and
// driver routines as kScript, the display classes as kDisplay, the display
// thread as kThreadStarter.
constexpr std::array<RoutineRow, 0> kRoutines{};

}  // namespace

void* GetProcByName(HMODULE module, WView name, RoutineKind kind) {
  std::string narrow;
  narrow.reserve(name.size());
  for (char16_t c : name) narrow += char(c & 0xFF);
  void* found = nullptr;
  if (module && module == GetModuleHandleW(nullptr)) {
    for (const RoutineRow& row : kRoutines)
      if (row.kind == kind && narrow == row.name) found = row.routine;
  } else if (module) {
    found = reinterpret_cast<void*>(GetProcAddress(module, narrow.c_str()));
  }
  if (!found) ReportError(0, __LINE__, kSource, kMsgRoutineNotFound, WString(name));
  return found;
}

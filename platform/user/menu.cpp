// System menus: a list of items per menu, in handles of their own.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "controls.h"

namespace plat::user {
namespace {

// Keeps menus as item lists in a process-wide map, keyed by handle numbers. GetSystemMenu builds a
// window's menu on first request and remembers its handle in the window; the other calls find the
// list by handle through MenuOf and an item in it through ItemOf. Both helpers return pointers
// into the map's data, so their callers hold the mutex for as long as they use them.
struct MenuItem {
  UINT flags = 0;
  UINT_PTR id = 0;
  std::u16string text;
};

struct Menus {
  std::mutex mu;
  std::map<uint32_t, std::vector<MenuItem>> menus;
  uint32_t next = 0x00010000;
};

Menus& M() {
  static auto* m = new Menus();
  return *m;
}

constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED;

// The item a call names, or null.
MenuItem* ItemOf(std::vector<MenuItem>& items, UINT item, UINT flags) {
  // By position, separators count like other items; by command they are skipped, since they are
  // stored with id 0 and would match a search for 0.
  if (flags & MF_BYPOSITION) return item < items.size() ? &items[item] : nullptr;
  for (MenuItem& i : items)
    if (!(i.flags & MF_SEPARATOR) && i.id == item) return &i;
  return nullptr;
}

std::vector<MenuItem>* MenuOf(HMENU menu) {
  auto it = M().menus.find(HandleToUlong(menu));
  return it == M().menus.end() ? nullptr : &it->second;
}

}  // namespace

void ForgetMenu(HMENU menu) {
  std::lock_guard<std::mutex> lock(M().mu);
  M().menus.erase(HandleToUlong(menu));
}

}  // namespace plat::user

using namespace plat::user;

HMENU WINAPI GetSystemMenu(HWND window, BOOL revert) {
  auto w = LocalWindow(HandleToUlong(window));
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(M().mu);
  if (revert) {
    // The menu goes at once and its handle is no longer found; the next call without revert builds
    // a fresh one under a new number.
    if (w->systemMenu) M().menus.erase(HandleToUlong(w->systemMenu));
    w->systemMenu = nullptr;
    return nullptr;
  }
  if (!w->systemMenu) {
    uint32_t h = M().next++;
    M().menus[h] = {{MF_STRING, SC_RESTORE, u"&Restore"},   {MF_STRING, SC_MOVE, u"&Move"},
                    {MF_STRING, SC_SIZE, u"&Size"},         {MF_STRING, SC_MINIMIZE, u"Mi&nimize"},
                    {MF_STRING, SC_MAXIMIZE, u"Ma&ximize"}, {MF_SEPARATOR, 0, {}},
                    {MF_STRING, SC_CLOSE, u"&Close"}};
    w->systemMenu = HandleFrom32<HMENU>(h);
  }
  return w->systemMenu;
}

BOOL WINAPI AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
  std::lock_guard<std::mutex> lock(M().mu);
  auto* items = MenuOf(menu);
  if (!items) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  // MF_BYPOSITION says how to look an item up, so it is not stored; a separator gets no id or
  // text, whatever the caller passed.
  items->push_back(MenuItem{flags & ~UINT(MF_BYPOSITION), (flags & MF_SEPARATOR) ? 0 : id,
                            (flags & MF_SEPARATOR) || !text ? std::u16string() : std::u16string(text)});
  return TRUE;
}

DWORD WINAPI EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::mutex> lock(M().mu);
  auto* items = MenuOf(menu);
  MenuItem* i = items ? ItemOf(*items, item, flags) : nullptr;
  if (!i) return DWORD(-1);
  DWORD old = i->flags & (MF_GRAYED | MF_DISABLED);
  // Just the two enabling bits are replaced: a checked and grayed item given flags 0 stays
  // checked, and MF_GRAYED is returned as its old state.
  i->flags = (i->flags & ~UINT(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return old;
}

int WINAPI GetMenuItemCount(HMENU menu) {
  std::lock_guard<std::mutex> lock(M().mu);
  auto* items = MenuOf(menu);
  return items ? int(items->size()) : -1;
}

UINT WINAPI GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::mutex> lock(M().mu);
  auto* items = MenuOf(menu);
  MenuItem* i = items ? ItemOf(*items, item, flags) : nullptr;
  return i ? (i->flags & (kStateBits | MF_SEPARATOR)) : UINT(-1);
}

UINT WINAPI GetMenuItemID(HMENU menu, int position) {
  std::lock_guard<std::mutex> lock(M().mu);
  auto* items = MenuOf(menu);
  if (!items || position < 0 || size_t(position) >= items->size()) return UINT(-1);
  const MenuItem& i = (*items)[size_t(position)];
  return (i.flags & MF_SEPARATOR) ? 0 : UINT(i.id);
}

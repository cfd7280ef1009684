// The tree control: items in a tree of their own, each with a handle that
// stays valid until the item is deleted; one item is selected.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <nt/treeview.h>

#include "controls.h"

namespace plat::user {
namespace {

// A parent owns its children through unique_ptr, so an item's address stays the same while the
// vector around it grows or shifts. The raw `parent` and `selected` pointers rely on that.
struct TreeItem {
  uintptr_t id = 0;
  std::u16string text;
  LPARAM data = 0;
  TreeItem* parent = nullptr;
  std::vector<std::unique_ptr<TreeItem>> children;
};

struct TreeState : WindowState {
  TreeItem root;
  // Handles are these numbers, not addresses. They start at 1, so no item has a null handle, and
  // deleting does not give a number back.
  uintptr_t nextId = 1;
  // Points into the tree without owning; it must be cleared before the item it names is freed.
  TreeItem* selected = nullptr;
  size_t count = 0;

  TreeItem* Find(TreeItem& under, HTREEITEM h) {
    // Searches depth first by comparing ids and never follows the handle as a pointer, so a handle
    // of a deleted item simply finds nothing.
    for (auto& c : under.children) {
      if (c->id == reinterpret_cast<uintptr_t>(h)) return c.get();
      if (TreeItem* found = Find(*c, h)) return found;
    }
    return nullptr;
  }
  // The root is not an item to callers: null and TVI_ROOT both give null here, and those who
  // accept them handle them beforehand.
  TreeItem* Find(HTREEITEM h) { return h && h != TVI_ROOT ? Find(root, h) : nullptr; }
  size_t Count(const TreeItem& item) {
    size_t n = item.children.size();
    for (auto& c : item.children) n += Count(*c);
    return n;
  }
  bool Holds(const TreeItem& item, const TreeItem* other) {
    if (&item == other) return true;
    for (auto& c : item.children)
      if (Holds(*c, other)) return true;
    return false;
  }
};

HTREEITEM HandleOf(const TreeItem* item) { return item ? reinterpret_cast<HTREEITEM>(item->id) : nullptr; }

HTREEITEM Insert(TreeState& s, const TVINSERTSTRUCTW* insert) {
  if (!insert) return nullptr;
  // No parent or TVI_ROOT means a top-level item, while an unknown parent handle makes the
  // insertion fail.
  TreeItem* parent = insert->hParent && insert->hParent != TVI_ROOT ? s.Find(insert->hParent) : &s.root;
  if (!parent) return nullptr;
  auto item = std::make_unique<TreeItem>();
  item->id = s.nextId++;
  item->parent = parent;
  if ((insert->item.mask & TVIF_TEXT) && insert->item.pszText) item->text = insert->item.pszText;
  if (insert->item.mask & TVIF_PARAM) item->data = insert->item.lParam;
  auto& list = parent->children;
  auto at = list.end();
  if (insert->hInsertAfter == TVI_FIRST) {
    at = list.begin();
  } else if (insert->hInsertAfter != TVI_LAST && insert->hInsertAfter) {
    // With children 1, 2, 3 and a request to insert after 2, `at` steps on to 3 and the new item
    // lands between them. A handle not found among this parent's children leaves `at` at the end,
    // so the item is appended.
    at = std::find_if(list.begin(), list.end(),
                      [&](const auto& c) { return c->id == reinterpret_cast<uintptr_t>(insert->hInsertAfter); });
    if (at != list.end()) ++at;
  }
  // Kept because `item` is empty once it has been moved into the list.
  TreeItem* made = item.get();
  list.insert(at, std::move(item));
  return HandleOf(made);
}

HTREEITEM Next(TreeState& s, UINT code, HTREEITEM h) {
  // These two codes do not depend on `h`, so they are answered before the lookup that would reject
  // a null handle.
  if (code == TVGN_ROOT) return s.root.children.empty() ? nullptr : HandleOf(s.root.children.front().get());
  if (code == TVGN_CARET) return HandleOf(s.selected);
  TreeItem* item = s.Find(h);
  if (!item) return nullptr;
  if (code == TVGN_CHILD) return item->children.empty() ? nullptr : HandleOf(item->children.front().get());
  // The internal root has no handle to give out, so a top-level item reports no parent.
  if (code == TVGN_PARENT) return item->parent == &s.root ? nullptr : HandleOf(item->parent);
  if (code == TVGN_NEXT) {
    auto& list = item->parent->children;
    // The last sibling is left out of the loop and falls through to null.
    for (size_t i = 0; i + 1 < list.size(); ++i)
      if (list[i].get() == item) return HandleOf(list[i + 1].get());
  }
  return nullptr;
}

bool GetItem(TreeState& s, TVITEMW* out) {
  if (!out) return false;
  TreeItem* item = s.Find(out->hItem);
  if (!item) return false;
  if (out->mask & TVIF_PARAM) out->lParam = item->data;
  if ((out->mask & TVIF_TEXT) && out->pszText && out->cchTextMax > 0) {
    // cchTextMax includes the terminator: with room for 4, "Tree" is cut to "Tre" and a zero.
    size_t n = std::min(item->text.size(), size_t(out->cchTextMax - 1));
    std::memcpy(out->pszText, item->text.data(), n * sizeof(char16_t));
    out->pszText[n] = 0;
  }
  return true;
}

bool Delete(TreeState& s, HTREEITEM h) {
  if (h == TVI_ROOT || !h) {
    s.root.children.clear();
    s.selected = nullptr;
    return true;
  }
  TreeItem* item = s.Find(h);
  if (!item) return false;
  // Must come before the erase, which frees the item with everything below it; a selection
  // anywhere in that subtree would be left dangling.
  if (s.selected && s.Holds(*item, s.selected)) s.selected = nullptr;
  auto& list = item->parent->children;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& c) { return c.get() == item; }), list.end());
  return true;
}

void Flatten(const TreeItem& under, int depth, const TreeItem* selected, std::vector<TreeLine>* out, int* at) {
  for (const auto& c : under.children) {
    // The size before the push is the index this line is about to get. For A with child B, then C,
    // the lines are A, B, C at depths 0, 1, 0, and a selected C gives 2.
    if (c.get() == selected) *at = int(out->size());
    out->push_back({c->text, depth});
    Flatten(*c, depth + 1, selected, out, at);
  }
}

}  // namespace

std::vector<TreeLine> TreeLinesOf(HWND h, int* selected) {
  std::vector<TreeLine> lines;
  *selected = -1;
  if (auto s = StateOf<TreeState>(h)) Flatten(s->root, 0, s->selected, &lines, selected);
  return lines;
}

LRESULT CALLBACK TreeViewProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  auto s = EnsureState<TreeState>(h);
  if (!s) return 0;
  switch (message) {
    case TVM_INSERTITEMW: return reinterpret_cast<LRESULT>(Insert(*s, reinterpret_cast<const TVINSERTSTRUCTW*>(lParam)));
    case TVM_GETNEXTITEM: return reinterpret_cast<LRESULT>(Next(*s, UINT(wParam), reinterpret_cast<HTREEITEM>(lParam)));
    case TVM_SELECTITEM: {
      if (wParam != TVGN_CARET) return FALSE;
      TreeItem* item = s->Find(reinterpret_cast<HTREEITEM>(lParam));
      // A zero lParam clears the selection; a handle that finds no item is refused and the
      // selection stays.
      if (!item && lParam) return FALSE;
      s->selected = item;
      return TRUE;
    }
    case TVM_GETITEMW: return GetItem(*s, reinterpret_cast<TVITEMW*>(lParam));
    case TVM_DELETEITEM: return Delete(*s, reinterpret_cast<HTREEITEM>(lParam));
    // Counted afresh by walking the whole tree; the root itself is not included.
    case TVM_GETCOUNT: return LRESULT(s->Count(s->root));
  }
  return DefWindowProcW(h, message, wParam, lParam);
}

}  // namespace plat::user

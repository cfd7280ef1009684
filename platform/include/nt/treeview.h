// The tree control (class "SysTreeView32"): items with text and data under
// a parent item or at the root, one selected item (the caret).
#pragma once

#include <nt/propsheet.h>

// Callers drive the tree through messages: TVM_INSERTITEMW takes a TVINSERTSTRUCTW naming parent
// and position, and the HTREEITEM it answers identifies the item in later messages.
DECLARE_HANDLE(HTREEITEM);

#define WC_TREEVIEWW u"SysTreeView32"

// The negative constants widen to the full pointer size: with 64 bits TVI_ROOT is
// 0xFFFFFFFFFFFF0000 and TVI_FIRST 0xFFFFFFFFFFFF0001.
#define TVI_ROOT (reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(-0x10000)))
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(-0x0FFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(-0x0FFFE)))

#define TVIF_TEXT 0x0001
#define TVIF_PARAM 0x0004
#define TVIF_HANDLE 0x0010

#define TVGN_ROOT 0x0000
#define TVGN_NEXT 0x0001
#define TVGN_PARENT 0x0003
#define TVGN_CHILD 0x0004
#define TVGN_CARET 0x0009

#define TV_FIRST 0x1100
#define TVM_DELETEITEM (TV_FIRST + 1)
#define TVM_GETCOUNT (TV_FIRST + 5)
#define TVM_GETNEXTITEM (TV_FIRST + 10)
#define TVM_SELECTITEM (TV_FIRST + 11)
#define TVM_INSERTITEMW (TV_FIRST + 50)
#define TVM_GETITEMW (TV_FIRST + 62)

typedef struct tagTVITEMW {
  // The TVIF_ bits select which fields take part, such as TVIF_TEXT for pszText.
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
} TVITEMW, *LPTVITEMW;

typedef struct tagTVINSERTSTRUCTW {
  HTREEITEM hParent;
  HTREEITEM hInsertAfter;
  TVITEMW item;
} TVINSERTSTRUCTW, *LPTVINSERTSTRUCTW;

/*
 * Finds the installed printers of a model and keeps one context and one hidden or visible status
 * window for each. BuildContexts lists the printers, allocates a single zeroed block for the
 * contexts, publishes it in the settings and then creates the windows; if that fails it undoes all
 * of these steps. The settings hold a bare pointer to the contexts, from which FreeContexts
 * recovers the owning memory block. Windows must go before the block, because their messages still
 * use the contexts.
 */
#include "printer_list.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <nt/dialog.h>

#include <cisstringlist.h>
#include <csmemblk.h>
#include <cssystem.h>
#include <fw/app.h>
#include <msgmon.h>
#include <perprinter.h>

#include "monitor_settings.h"
#include "printer_access.h"
#include "status_window.h"

namespace statmon {
namespace {

constexpr UINT kModelNameStrings = 528;
constexpr unsigned short kListPortChars = 256;  // as read; the fields hold 127 and a terminator
constexpr DWORD kNoPrinterReport = 0x11010040;
constexpr DWORD kNoContextsReport = 0x14002400;
constexpr WORD kNoPrinterLine = 146;
constexpr WORD kNoContextsLine = 156;
constexpr WCHAR kDevicesSource[] = u"u:\\vcs\\platf\\src\\monsuite\\devices";
constexpr int kPrinterTitle = 954;
constexpr int kPrinterChoice = 924;

size_t Length(const WCHAR* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// False (out emptied) when the text does not fit.
bool CopyFitting(WCHAR* out, size_t capacity, const WCHAR* in) {
  // Null counts as empty text. The terminator needs room too, so with a capacity of 128 a text of
  // 127 characters fits and one of 128 leaves the output empty.
  const size_t n = in ? Length(in) : 0;
  if (n >= capacity) {
    out[0] = 0;
    return false;
  }
  std::copy(in, in + n, out);
  out[n] = 0;
  return true;
}

bool Same(const WCHAR* a, std::u16string_view b) { return std::u16string_view(a) == b; }

void Report(HWND parent, DWORD code, WORD line) {
  MonDoError(ProgramMonitor(), code, line, WORD(-1), HandleToUlong(parent), kDevicesSource, 0);
}

// Recovers the block object from the address that Lock returned, so the settings need not store
// the object as well.
CSMemBlock* BlockOf(void* contexts) {
  return contexts ? CSMemBlock::GetMemBlockObjPtr(static_cast<unsigned char*>(contexts)) : nullptr;
}

// Unlocks before freeing, and deletes the block object last because both calls go through it. Null
// is accepted, which lets cleanup paths call this without a test.
void ReleaseBlock(CSMemBlock* block) {
  if (!block) return;
  block->Unlock();
  block->Free();
  delete block;
}

void DestroyStatusWindows(PRTCONTEXT* contexts, uint32_t count, bool forgetHandles = true) {
  // Each window's WM_DESTROY still finds its context.
  for (uint32_t i = 0; i < count; ++i) {
    // The handle may be stale if the window has already been destroyed, hence the IsWindow test.
    if (contexts[i].statusWindow && IsWindow(contexts[i].statusWindow)) DestroyWindow(contexts[i].statusWindow);
    // With forgetHandles false the handle stored outside the contexts stays as it is; only the
    // context's own copy is cleared.
    if (contexts[i].statusWindow && forgetHandles)
      StoreWindowHandle(nullptr, contexts[i].modelName, contexts[i].port);
    contexts[i].statusWindow = nullptr;
  }
}

}  // namespace

// Fills the list from its start and returns how many entries are valid; entries beyond that are
// untouched. A missing model name or a failed enumeration gives 0, the same answer as having no
// printer.
uint32_t ListPrintersOfModel(int32_t modelCode, ListedPrinter (&list)[kMaxListedPrinters]) {
  WCHAR modelName[kModelNameChars] = {};
  if (!MonLoadString(ProgramMonitor(), UINT(kModelNameStrings + modelCode), modelName, int(kModelNameChars)))
    return 0;
  CISStringList names;
  if (EnumerateFriendlyNames(modelName, &names) != PerPrinterOK) return 0;
  // Printers beyond the fixed size of the list are left out.
  const uint32_t count = std::min<uint32_t>(names.Count(), kMaxListedPrinters);
  for (uint32_t i = 0; i < count; ++i) {
    ListedPrinter& entry = list[i];
    entry = ListedPrinter{};
    // Find counts from 1 while the list counts from 0, so entry 0 takes name 1.
    CopyFitting(entry.printerName, kPrinterNameChars, names.Find(static_cast<unsigned char>(i + 1)));
    PerPrinterErr e = PerPrinterOK;
    // The constructor reports through e, and the port is read only if that went well.
    PerPrinter printer(&e, u"", entry.printerName);
    WCHAR port[kListPortChars + 1] = {};
    if (e == PerPrinterOK) e = printer.GetStr(PerPrinterPort, port, kListPortChars);
    // A cut port is kept as read; one too long for the fields counts as unreadable.
    if (e != PerPrinterOK && e != PerPrinterCut) port[0] = 0;
    // The identity keeps a port cut to its own field; whether the printer's
    // port really fits ours is asked of the spooler.
    if (Length(port) >= PerPrinter::kMaxPort &&
        GetPortName(entry.printerName, nullptr, port, kListPortChars + 1) != PerPrinterOK)
      port[0] = 0;
    // A port of 140 characters, though read in full, is stored as empty rather than cut to 127.
    // The printer remains listed either way.
    CopyFitting(entry.port, kPortChars, port);
  }
  return count;
}

// Uses one locked dialog template for all the windows and stops at the first that cannot be made.
// Windows already created stay in their contexts, so the caller has to destroy them on failure.
LONG CreateStatusWindows(PRTCONTEXT* contexts, uint32_t count, HWND parent) {
  const UINT id = Settings().showStatus ? kStatusTemplateShown : kStatusTemplate;
  const ULONG module = HandleToUlong(fw::ResourceModule());
  const ULONG found = CSFindResource(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5));
  const ULONG loaded = found ? CSLoadResource(module, found) : 0;
  const auto* dialogTemplate = static_cast<LPCDLGTEMPLATEW>(loaded ? CSLockResource(loaded) : nullptr);
  if (!dialogTemplate) return kStatusWindowFailed;
  LONG result = kContextsOk;
  for (uint32_t i = 0; i < count; ++i) {
    PRTCONTEXT& c = contexts[i];
    // StatusDlgProc receives the context as the creation parameter and runs before this call
    // returns, when c.statusWindow is not yet set.
    HWND window = CreateDialogIndirectParamW(fw::ResourceModule(), dialogTemplate, parent, StatusDlgProc,
                                             reinterpret_cast<LPARAM>(&c));
    if (!window) {
      c.statusWindow = nullptr;
      result = kStatusWindowFailed;
      break;
    }
    c.statusWindow = window;
    // BuildContexts leaves modelName empty, so the handle is stored only after the dialog's
    // creation has had its chance to work on the context.
    StoreWindowHandle(window, c.modelName, c.port);
  }
  CSUnlockResource(loaded);
  CSFreeResource(loaded);
  return result;
}

// Returns kContextsOk with the settings pointing at live contexts. On either failure contextCount
// is 0; the report flag silences only the case of no printer.
LONG BuildContexts(HWND parent, MonitorSettings& settings, int32_t modelCode, BOOL report,
                   const PrinterLinkSource* links) {
  ListedPrinter list[kMaxListedPrinters];
  const uint32_t count = ListPrintersOfModel(modelCode, list);
  settings.contextCount = count;
  if (count == 0) {
    if (report) Report(parent, kNoPrinterReport, kNoPrinterLine);
    return kNoPrinterOfModel;
  }
  auto* block = new CSMemBlock(ULONG(count * sizeof(PRTCONTEXT)), CSMemNewBlkZero);
  auto* contexts = block && block->Valid() ? reinterpret_cast<PRTCONTEXT*>(block->Lock()) : nullptr;
  LONG created = kStatusWindowFailed;
  if (contexts) {
    // Zeroed handles let the cleanup below tell contexts that got a window from those that did
    // not.
    std::memset(static_cast<void*>(contexts), 0, count * sizeof(PRTCONTEXT));
    for (uint32_t i = 0; i < count; ++i) {
      CopyFitting(contexts[i].printerName, kPrinterNameChars, list[i].printerName);
      CopyFitting(contexts[i].port, kPortChars, list[i].port);
      contexts[i].links = links;
    }
    // The settings are filled before the windows exist, since creating a dialog already runs its
    // procedure.
    settings.contextBlock = contexts;
    settings.currentContext = contexts;
    created = CreateStatusWindows(contexts, count, parent);
  }
  if (created != kContextsOk) {
    // After a failure at the third of five printers, this destroys the first two windows and
    // passes over the null handles of the rest.
    if (contexts) DestroyStatusWindows(contexts, count);
    ReleaseBlock(block);
    settings.contextBlock = nullptr;
    settings.currentContext = nullptr;
    settings.contextCount = 0;
    Report(parent, kNoContextsReport, kNoContextsLine);
    return kContextsFailed;
  }
  if (count > 1) {
    // A choice between printers makes sense only with two or more, so a single printer's list is
    // not filled.
    FillPrinterLists(contexts, count);
  } else if (!settings.showStatus) {
    ShowWindow(GetDlgItem(contexts[0].statusWindow, kPrinterTitle), SW_HIDE);
  }
  return kContextsOk;
}

// Each window lists the ports of all contexts and selects its own row. Row j has to remain context
// j, so the combo box must not sort its entries.
void FillPrinterLists(PRTCONTEXT* contexts, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    HWND list = GetDlgItem(contexts[i].statusWindow, kPrinterChoice);
    if (!list) continue;
    // Emptying the list first keeps a repeated call from doubling the entries.
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    for (uint32_t j = 0; j < count; ++j)
      SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(contexts[j].port));
    SendMessageW(list, CB_SETCURSEL, i, 0);
    ShowWindow(list, SW_SHOWNOACTIVATE);
  }
}

void SelectCurrentPrinter(MonitorSettings& settings, PRTCONTEXT* contexts) {
  std::u16string printer;
  std::u16string port;
  ReadCurrentPrinter(printer, port);
  // The first context is the fallback when no pair matches. Both name and port must agree, so a
  // printer since moved to another port is not selected.
  settings.currentContext = contexts;
  for (uint32_t i = 0; i < settings.contextCount; ++i) {
    if (Same(contexts[i].printerName, printer) && Same(contexts[i].port, port)) {
      settings.currentContext = &contexts[i];
      return;
    }
  }
}

PRTCONTEXT* ContextOfWindow(HWND statusWindow, PRTCONTEXT* contexts, uint32_t count) {
  if (!contexts || !statusWindow) return nullptr;
  for (uint32_t i = 0; i < count; ++i)
    if (contexts[i].statusWindow == statusWindow) return &contexts[i];
  return nullptr;
}

BOOL AllPrintersReady(const PRTCONTEXT* contexts, uint32_t count) {
  // The busy states form one inclusive range; a state below or above it counts as ready, and so
  // does an empty array.
  for (uint32_t i = 0; i < count; ++i)
    if (contexts[i].procedureState >= kProcedurePrinting && contexts[i].procedureState <= kProcedureLastBusy)
      return FALSE;
  return TRUE;
}

void FreeContexts(MonitorSettings& settings, bool forgetHandles) {
  auto* contexts = static_cast<PRTCONTEXT*>(settings.contextBlock);
  // The windows go while contextCount and the block are still valid; the fields are cleared last.
  // A second call then finds null and does nothing more than clear them again.
  if (contexts) DestroyStatusWindows(contexts, settings.contextCount, forgetHandles);
  ReleaseBlock(BlockOf(contexts));
  settings.contextBlock = nullptr;
  settings.currentContext = nullptr;
  settings.contextCount = 0;
}

}  // namespace statmon

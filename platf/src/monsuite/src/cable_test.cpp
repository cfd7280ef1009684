/*
 * Takes the user through a cable test: ask, run, show the outcome and store it. CableTestOnce
 * shows a modeless dialog and calls the test in a library loaded just for that call, with
 * StatusMeterUpdate as its callback. RunCableTest surrounds this with the question and result
 * dialogs and calls a procedure hook before and after. The overloads taking a PRTCONTEXT supply
 * the names from it, and the hook that keeps the context and the meter in step. The dialog's
 * picture and handle are in the shared DialogState.
 */
#include "cable_test.h"

#include <cabletst.h>
#include <crossinstancestore.h>
#include <cssystem.h>

#include "dialog_drawing.h"
#include "monitor_settings.h"
#include "printer_context.h"
#include "dialog_templates.h"
#include "procedures.h"
#include "resource_dialog.h"
#include "status_meter.h"
#include "status_window.h"

namespace statmon {
namespace {

constexpr unsigned char kCableTestObject = 2;
constexpr UINT kPassedPicture = 732;
constexpr UINT kFailedPicture = 733;
constexpr char kCableTestEntry[] = "CableTest";

// What one open cable-test dialog holds (DWLP_USER).
struct CableTestState {
  PRTCONTEXT* context = nullptr;
  // Owned; deleted with the state in WM_DESTROY.
  HFONT font = nullptr;
};

void DrawItem(HWND dialog, const DRAWITEMSTRUCT& item) {
  switch (int(item.CtlID)) {
    case kSharedPictureControl: DrawBitmapCentred(dialog, &item, Dialogs().sharedPicture); break;
    case int(kCableTestPicture): DrawBitmapCentred(dialog, &item, Dialogs().cableTestPicture); break;
    case kEtchedFrameControl:
      if (item.itemAction & ODA_DRAWENTIRE)
        DrawEtchedFrame(item.hDC, item.rcItem.left, item.rcItem.top, item.rcItem.right, item.rcItem.bottom);
      break;
    default: break;
  }
}

// cabletst, loaded for one call.
class CableTestLibrary {
 public:
  CableTestLibrary() {
    // After a failed load module_ is 0, which makes entry() return null and leaves the destructor
    // nothing to free.
    if (CSLoadLibrary(kCableTestLibrary, &module_) != 0) module_ = 0;
  }
  ~CableTestLibrary() {
    if (module_) CSFreeLibrary(module_);
  }
  // A copy would free the same module twice.
  CableTestLibrary(const CableTestLibrary&) = delete;
  CableTestLibrary& operator=(const CableTestLibrary&) = delete;
  // The pointer is good only while this object lives, since the destructor releases the module.
  // Null means the library or its entry point was not found.
  decltype(&CableTest) entry() const {
    FARPROC proc = nullptr;
    if (!module_ || CSGetProcAddress(module_, kCableTestEntry, &proc) != 0 || !proc) return nullptr;
    // The step through a plain function pointer type avoids a direct cast between unrelated
    // function types.
    return reinterpret_cast<decltype(&CableTest)>(reinterpret_cast<void (*)()>(proc));
  }

 private:
  ULONG module_ = 0;
};

}  // namespace

INT_PTR CALLBACK CableTestDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG has stored it, and again after WM_DESTROY.
  auto* state = reinterpret_cast<CableTestState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      DialogState& shared = Dialogs();
      // A picture left in the shared state is deleted before its pointer is overwritten, or it
      // would leak.
      if (shared.cableTestPicture) DeleteObject(shared.cableTestPicture);
      shared.cableTestPicture = LoadBitmapW(static_cast<HINSTANCE>(UlongToHandle(shared.resources)),
                                            MAKEINTRESOURCEW(kCableTestPicture));
      auto* fresh = new CableTestState{reinterpret_cast<PRTCONTEXT*>(lParam), SetNormalWeightFont(dialog, {887, 888})};
      SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(fresh));
      CentreOnDesktop(dialog);
      return TRUE;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // This pair marks the window as painted. The separator comes afterwards because it draws
      // through its own DC, which is not clipped to the update region.
      if (BeginPaint(dialog, &ps)) EndPaint(dialog, &ps);
      DrawEtchedSeparator(dialog);
      return FALSE;
    }
    case WM_DRAWITEM: DrawItem(dialog, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)); return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORMSGBOX:
      return reinterpret_cast<INT_PTR>(DialogCtlColor(reinterpret_cast<HDC>(wParam)));
    case WM_DESTROY: {
      DialogState& shared = Dialogs();
      // Cleared only if it still names this window, so that another dialog's handle survives.
      if (shared.cableTestDialog == dialog) shared.cableTestDialog = nullptr;
      if (shared.cableTestPicture) DeleteObject(shared.cableTestPicture);
      shared.cableTestPicture = nullptr;
      if (state) {
        if (state->font) DeleteObject(state->font);
        delete state;
        SetWindowLongPtrW(dialog, DWLP_USER, 0);
      }
      return FALSE;
    }
    default: return FALSE;
  }
}

// Returns the test's own result, or kCableTestNotRun if the meter, template, dialog, library or
// entry point can't be had. The caller takes 0 as passed.
LONG CableTestOnce(HWND statusWindow, PRTCONTEXT* context, const std::u16string& port,
                   const std::u16string& printerName) {
  if (!InitUIMeter(nullptr)) return kCableTestNotRun;
  // The template has to stay loaded until the dialog has been created; each path after this one
  // reaches CSFreeResource.
  const ULONG loaded = LoadDialogTemplate(kCableTestRunTemplate);
  if (!loaded) return kCableTestNotRun;
  LONG result = kCableTestNotRun;
  const auto* dialogTemplate = static_cast<LPCDLGTEMPLATEW>(CSLockResource(loaded));
  // Modeless, so that this function goes on to run the test while the dialog is on screen.
  HWND dialog = dialogTemplate ? CreateDialogIndirectParamW(static_cast<HINSTANCE>(UlongToHandle(Dialogs().resources)),
                                                            dialogTemplate, statusWindow, CableTestDlgProc,
                                                            reinterpret_cast<LPARAM>(context))
                               : nullptr;
  // Set before the test starts; the WM_DESTROY branch resets it when DestroyWindow is called
  // below.
  Dialogs().cableTestDialog = dialog;
  if (dialog) {
    ShowWindow(dialog, SW_SHOW);
    // Lives to the end of this block, so the module is released only after the test has returned
    // and the dialog is gone.
    CableTestLibrary library;
    if (auto test = library.entry()) result = test(port.c_str(), printerName.c_str(), 0, StatusMeterUpdate, 0);
    DestroyWindow(dialog);
  }
  CSFreeResource(loaded);
  return result;
}

// The store's constructor reports failure through `e`, so that is checked before writing. TRUE
// means that the word was written.
BOOL StoreCableTestResult(uint16_t value, const std::u16string& port, const std::u16string& name) {
  CISErr e = CISErrOK;
  CrossInstanceStore store(&e, port.c_str(), name.c_str(), kCableTestObject, CISTypeStatmon, u"");
  if (e != CISErrOK) return FALSE;
  unsigned short word = value;
  return store.StoreWord(kCableTestKey, word) == CISErrOK;
}

// Returns false only if the user declines the opening question. A failed test still returns true,
// since the procedure did run.
bool RunCableTest(HWND statusWindow, PRTCONTEXT* context, const std::u16string& port,
                  const std::u16string& printerName, const std::u16string& storeName,
                  const std::function<void(bool running)>& procedure) {
  {
    // The inner block destroys the question dialog before the test begins.
    ResourceDialog ask(kCableTestAskTemplate, kCableTestPicture, context);
    ask.SetParentWindow(statusWindow);
    if (ask.DoModal() != IDOK) return false;
  }
  // Set before the hook is called and cleared before its second call, so the hook sees the flag
  // agree with its `running` argument.
  ProcedureRunning() = true;
  if (procedure) procedure(true);
  if (CableTestOnce(statusWindow, context, port, printerName) != 0) {
    LinkDialog failed(kCableTestFailedTemplate, kFailedPicture, context);
    failed.SetParentWindow(statusWindow);
    // A failure is stored only if the user leaves the dialog with IDOK, while a pass is stored
    // however its dialog is closed.
    if (failed.DoModal() == IDOK) StoreCableTestResult(kCableTestFailedValue, port, storeName);
  } else {
    ResourceDialog passed(kCableTestPassedTemplate, kPassedPicture, context);
    passed.SetParentWindow(statusWindow);
    passed.DoModal();
    StoreCableTestResult(kCableTestPassedValue, port, storeName);
  }
  ProcedureRunning() = false;
  if (procedure) procedure(false);
  return true;
}

LONG CableTestOnce(HWND statusWindow, PRTCONTEXT& context) {
  return CableTestOnce(statusWindow, &context, context.port, context.printerName);
}

BOOL StoreCableTestResult(uint16_t value, const PRTCONTEXT& context) {
  // Results are filed under the model name, whereas the test itself is given the printer name.
  return StoreCableTestResult(value, context.port, context.modelName);
}

bool RunCableTest(HWND statusWindow, PRTCONTEXT& context) {
  // UpdateWindow paints the meter at once rather than when the queue next runs empty, so the new
  // state shows before the test occupies this thread. Without a meter control nothing happens.
  const auto redrawMeter = [&context] {
    if (HWND meter = GetDlgItem(context.statusWindow, kMeterControl)) {
      InvalidateRect(meter, nullptr, TRUE);
      UpdateWindow(meter);
    }
  };
  return RunCableTest(statusWindow, &context, context.port, context.printerName, context.modelName,
                      [&](bool running) {
                        if (running) {
                          // The state is changed before the redraw, so that the meter is painted
                          // with the new one. The end of the test follows the same order.
                          StartProcedure(context, kCableTestState);
                          redrawMeter();
                          return;
                        }
                        context.procedureState = kProcedureIdle;
                        context.deviceState.jobOpen = 0;
                        ProcedureRunning() = false;
                        redrawMeter();
                        MonitorSettings& s = Settings();
                        HWND sheet = SheetOfStatusWindow(context.statusWindow);
                        // A devices change put off earlier is taken up now. The flag is cleared
                        // only if there is a sheet distinct from the status window; otherwise it
                        // stays set.
                        if (s.devicesChangeDeferred && sheet && sheet != context.statusWindow) {
                          s.devicesChangeDeferred = 0;
                          PostMessageW(sheet, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(kDevicesSection));
                        }
                      });
}

}  // namespace statmon

// The modal wait of a message box inside a message loop: where the root asks
// for real boxes the box is a modal dialog; otherwise it is answered by the
// responder at once, but first the thread's queue is served
// as a shown box would serve it, so a sender in another process or thread
// is not kept waiting by the box. A WM_QUIT met there belongs to the loop
// outside the box and is posted again after the answer.
#include <nt/user.h>
#include <plat/prompts.h>

#include "message_box.h"
#include "queue.h"

namespace plat::user {
namespace {

int ModalLoop(HWND owner, std::u16string_view caption, std::u16string_view text, UINT type,
              const std::function<int()>& answer) {
  if (ShowsMessageBoxes() && Queue::Current())
    if (int shown = ShowMessageBox(owner, caption, text, type)) return shown;
  bool quit = false;
  int code = 0;
  if (Queue::CurrentIfAny()) {  // a thread without a queue has no loop to keep going
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        quit = true;
        code = int(m.wParam);
        break;
      }
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  int result = answer();
  if (quit) PostQuitMessage(code);
  return result;
}

// Installed when the library loads, before any box can be shown.
const bool kInstalled = (prompts::SetModalLoop(&ModalLoop), true);

}  // namespace
}  // namespace plat::user

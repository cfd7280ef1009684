// The seam to a real display. The headless model is complete without it; a
// backend shows the visible top-level windows of each thread and turns the
// display's input into the layer's own input calls. It starts no thread:
// every call comes from the thread that owns the windows, out of its
// message loop.
#pragma once

#include <cstdint>

namespace plat::user {

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  // Serves the display's events that arrived for this thread's windows.
  virtual void Serve() = 0;
  // Brings what the display shows of this thread's windows up to date with
  // the model; true when events came in meanwhile (serve before waiting).
  virtual bool Refresh() = 0;
  // The descriptor that joins this thread's message wait, -1 when none.
  virtual int Descriptor() = 0;
  // A window of this thread is destroyed.
  virtual void Forget(uint32_t hwnd) = 0;
};

// The Shift and Control keys as GetKeyState answers them on this thread,
// set by a backend with each key it turns into a message.
void SetModifierKeys(bool shift, bool control);

// The backend the root's configuration chooses ("Windows=x11" in
// machine.ini, with a display in DISPLAY); null: headless.
WindowBackend* Backend();

// The X11 backend, or null when no display can be reached.
WindowBackend* X11Backend();

}  // namespace plat::user

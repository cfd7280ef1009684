// The application object, a library's start-up, and user-interface threads.
#include <nt/module.h>
#include <nt/process.h>
#include <nt/profile.h>
#include <nt/sync.h>

#include <fw/app.h>

namespace fw {

// Keeps the application object reachable through the module state and runs it in one of two ways:
// a program goes through RunProgram into the message loop and leaves by ExitInstance, while a
// library is started and ended by LibraryDllMain and gets no loop here. The constructor registers
// the object, so it must exist before an entry point calls App(). UiThread runs a second loop on a
// thread of its own, with events that settle when the object may be used or deleted.
Application::Application() { Module().app = this; }

Application::~Application() {
  if (Module().app == this) Module().app = nullptr;
  if (Module().dialogBrush) DeleteObject(Module().dialogBrush);
  Module().dialogBrush = nullptr;
}

Application* App() { return Module().app; }

BOOL Application::OnIdle(LONG) { return FALSE; }

BOOL Application::PreTranslateMessage(MSG* msg) {
  // A modeless dialog as the main window takes its keyboard messages.
  return mainWindow && IsDialogMessageW(mainWindow, msg);
}

// PM_NOREMOVE only looks, so GetMessageW still receives the message. While the queue is empty
// OnIdle gets 0, 1, 2 and so on until it answers FALSE; then GetMessageW blocks, and the next
// message starts the count at 0 again. The code carried by WM_QUIT is dropped: the result is that
// of ExitInstance.
int Application::Run() {
  MSG msg;
  for (LONG idle = 0;;) {
    while (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!OnIdle(idle++)) break;
    }
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) break;
    idle = 0;
    if (!PreTranslateMessage(&msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return ExitInstance();
}

void Application::SetDialogBackground(COLORREF background, COLORREF text) {
  ModuleState& m = Module();
  if (m.dialogBrush) DeleteObject(m.dialogBrush);
  m.dialogBrush = CreateSolidBrush(background);
  m.dialogText = text;
}

std::u16string Application::GetProfileText(const std::u16string& section, const std::u16string& key,
                                           const std::u16string& fallback) const {
  // The 1024 counts the terminator, so a stored value longer than 1023 characters comes back cut.
  WCHAR buffer[1024];
  if (profileName.empty())
    GetProfileStringW(section.c_str(), key.c_str(), fallback.c_str(), buffer, 1024);
  else
    GetPrivateProfileStringW(section.c_str(), key.c_str(), fallback.c_str(), buffer, 1024, profileName.c_str());
  return buffer;
}

// The answer is unsigned: a fallback of -1 comes back as 4294967295, so a caller that expects
// negatives converts to int.
UINT Application::GetProfileNumber(const std::u16string& section, const std::u16string& key, int fallback) const {
  if (profileName.empty()) return GetProfileIntW(section.c_str(), key.c_str(), fallback);
  return GetPrivateProfileIntW(section.c_str(), key.c_str(), fallback, profileName.c_str());
}

BOOL Application::WriteProfileText(const std::u16string& section, const std::u16string& key,
                                   const std::u16string& value) {
  if (profileName.empty()) return WriteProfileStringW(section.c_str(), key.c_str(), value.c_str());
  return WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), profileName.c_str());
}

BOOL Application::WriteProfileNumber(const std::u16string& section, const std::u16string& key, int value) {
  std::string digits = std::to_string(value);
  return WriteProfileText(section, key, std::u16string(digits.begin(), digits.end()));
}

int Application::RunProgram(HINSTANCE instance, const std::u16string& commandLine, int show) {
  instance_ = instance;
  commandLine_ = commandLine;
  showCommand_ = show;
  Module().instance = instance;
  // FALSE, or TRUE without a main window, ends the program: there is
  // nothing for a loop to serve.
  if (!InitInstance() || !mainWindow) return ExitInstance();
  return Run();
}

BOOL Application::StartLibrary(HINSTANCE instance) {
  instance_ = instance;
  Module().instance = instance;
  if (!InitInstance()) {
    ExitInstance();
    return FALSE;
  }
  // Set only after success, so the detach that follows a failed attach does not call ExitInstance
  // a second time.
  started_ = true;
  return TRUE;
}

void Application::EndLibrary() {
  if (started_) ExitInstance();
  started_ = false;
}

// Runs under the loader lock, and so do InitInstance and ExitInstance from here: neither may call
// UiThread::CreateThread, whose wait for the new thread would not end.
BOOL WINAPI LibraryDllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  Application* app = App();
  if (reason == DLL_PROCESS_ATTACH) {
    Module().instance = instance;
    return app ? app->StartLibrary(instance) : TRUE;
  }
  if (reason == DLL_PROCESS_DETACH && app) app->EndLibrary();
  return TRUE;
}

const RuntimeClass UiThread::classUiThread = {"UiThread", &Object::classObject, nullptr};
const RuntimeClass* UiThread::GetRuntimeClass() const { return &classUiThread; }

// A detached thread is not joinable, so an object that deletes itself skips the join and only
// closes its event.
UiThread::~UiThread() {
  if (thread_.joinable()) {
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  if (ended_) CloseHandle(ended_);
}

int UiThread::Run() {
  MSG msg;
  for (;;) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) break;
    if (!PreTranslateMessage(&msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return ExitInstance();
}

bool UiThread::CreateThread() {
  // An object starts one thread in its life: threadId_ stays set after the end, so a second call
  // fails even after Join.
  if (thread_.joinable() || threadId_) return false;
  if (!ended_) ended_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!started || !go || !ended_) {
    if (started) CloseHandle(started);
    if (go) CloseHandle(go);
    return false;
  }
  // Copied because an object that deletes itself may be gone soon after SetEvent(go); from there
  // this function touches only locals.
  const bool deletes = autoDelete;
  thread_ = std::thread([this, started, go, deletes] {
    // A thread that deletes its object must not run before it is detached.
    WaitForSingleObject(go, INFINITE);
    CloseHandle(go);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists before anyone posts to it
    threadId_ = GetCurrentThreadId();
    SetEvent(started);
    exitCode_ = InitInstance() ? Run() : ExitInstance();
    // Must come before the delete, whose destructor closes this handle; a duplicate held by the
    // caller of BeginThread stays signalled.
    SetEvent(ended_);
    if (deletes) delete this;
  });
  // Nobody joins a thread that deletes its object: nothing may touch the
  // object once it has ended.
  if (deletes) thread_.detach();
  SetEvent(go);
  WaitForSingleObject(started, INFINITE);
  CloseHandle(started);
  return true;
}

int UiThread::Join() {
  if (thread_.joinable()) thread_.join();
  return exitCode_;
}

// The object may have run and deleted itself before the caller sees the pointer, so waiting goes
// through *threadHandle, which the caller closes.
UiThread* BeginThread(const RuntimeClass* threadClass, HANDLE* threadHandle) {
  if (threadHandle) *threadHandle = nullptr;
  if (!threadClass || !threadClass->create || !threadClass->IsDerivedFrom(&UiThread::classUiThread)) return nullptr;
  auto* thread = static_cast<UiThread*>(threadClass->create());
  if (!thread) return nullptr;
  thread->autoDelete = true;
  // The caller's handle is made before the thread runs, so it stays valid
  // after the object has deleted itself.
  thread->ended_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE own = nullptr;
  if (!thread->ended_ ||
      (threadHandle && !DuplicateHandle(GetCurrentProcess(), thread->ended_, GetCurrentProcess(), &own, 0, FALSE,
                                        DUPLICATE_SAME_ACCESS))) {
    delete thread;
    return nullptr;
  }
  if (!thread->CreateThread()) {
    if (own) CloseHandle(own);
    delete thread;
    return nullptr;
  }
  if (threadHandle) *threadHandle = own;
  return thread;
}

}  // namespace fw

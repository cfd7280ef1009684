// The application framework, in the shape of the GUI class library the
// system was written for: the application object, module state, user-
// interface threads and run-time classes.
//
// The framework is a static library: each program or library that links
// it has its own copy of the module state, so a library's application
// object, resource module and run-time classes never change its host's.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include <nt/dialog.h>
#include <nt/module.h>

namespace fw {

class Application;

// What each module (program or library) keeps of the framework.
struct ModuleState {
  HINSTANCE instance = nullptr;        // the module itself
  // Where templates, strings and pictures come from; one for every thread
  // of the module, so a thread that switches it switches it for all.
  std::atomic<HINSTANCE> resourceModule{nullptr};
  Application* app = nullptr;
  HBRUSH dialogBrush = nullptr;        // SetDialogBackground: answers the WM_CTLCOLOR messages
  COLORREF dialogText = 0;
};

// The state of the module this code is linked into.
ModuleState& Module();
// The module's resource module (the module itself until switched).
HINSTANCE ResourceModule();
// Switches it for the whole module, with or without an application object.
void SetResourceModule(HINSTANCE module);

// One per module, a static object as in the original: its constructor
// makes it the module's application. A program's entry (wWinMain, from
// the framework) runs it; a library's start-up (FW_LIBRARY_MAIN) calls
// InitInstance at load, where FALSE fails the load, and ExitInstance at
// unload.
class Application {
 public:
  Application();
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // FALSE ends the program at once (after ExitInstance).
  virtual BOOL InitInstance() { return TRUE; }
  // The program's exit code.
  virtual int ExitInstance() { return 0; }
  // Called when the loop has nothing to do; TRUE asks for more idle calls.
  virtual BOOL OnIdle(LONG count);
  // TRUE when the message was handled and must not be dispatched.
  virtual BOOL PreTranslateMessage(MSG* msg);
  // The message loop; ends at WM_QUIT with ExitInstance's answer.
  virtual int Run();

  HINSTANCE instance() const { return instance_; }
  const std::u16string& commandLine() const { return commandLine_; }
  int showCommand() const { return showCommand_; }
  HWND mainWindow = nullptr;

  void SetResourceModule(HINSTANCE module) { Module().resourceModule = module; }
  // The colours of every dialog of the module.
  void SetDialogBackground(COLORREF background, COLORREF text);

  // Profile strings: the private profile file `profileName` (a bare name
  // lies in the Windows directory), WIN.INI while it is empty.
  std::u16string profileName;
  std::u16string GetProfileText(const std::u16string& section, const std::u16string& key,
                                const std::u16string& fallback = {}) const;
  UINT GetProfileNumber(const std::u16string& section, const std::u16string& key, int fallback) const;
  BOOL WriteProfileText(const std::u16string& section, const std::u16string& key, const std::u16string& value);
  BOOL WriteProfileNumber(const std::u16string& section, const std::u16string& key, int value);

  // The entry of a program (called by the framework's wWinMain).
  int RunProgram(HINSTANCE instance, const std::u16string& commandLine, int show);
  // A library's start-up and end (FW_LIBRARY_MAIN).
  BOOL StartLibrary(HINSTANCE instance);
  void EndLibrary();

 private:
  HINSTANCE instance_ = nullptr;
  std::u16string commandLine_;
  int showCommand_ = SW_SHOWNORMAL;
  bool started_ = false;
};

// The current module's application object.
Application* App();

BOOL WINAPI LibraryDllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

class Object;
struct RuntimeClass;

// Starts a user-interface thread of the class (a UiThread) made from its
// run-time class; null when it cannot be made or started. The object
// belongs to its thread and deletes itself once the thread has ended, so
// the caller keeps only *threadHandle: a handle of its own (to close),
// signalled when the thread has ended.
class UiThread;
UiThread* BeginThread(const RuntimeClass* threadClass, HANDLE* threadHandle);

// Run-time classes: a record per class with its name, base and a creator,
// so an object can be made from its class name.
class Object;
struct RuntimeClass {
  const char* name;
  const RuntimeClass* base;
  Object* (*create)();
  bool IsDerivedFrom(const RuntimeClass* other) const;
};

class Object {
 public:
  virtual ~Object() = default;
  virtual const RuntimeClass* GetRuntimeClass() const;
  bool IsKindOf(const RuntimeClass* c) const { return GetRuntimeClass()->IsDerivedFrom(c); }
  static const RuntimeClass classObject;
};

// A thread with a message loop of its own.
class UiThread : public Object {
 public:
  UiThread() = default;
  ~UiThread() override;
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;
  const RuntimeClass* GetRuntimeClass() const override;
  static const RuntimeClass classUiThread;

  // On the new thread: FALSE ends it at once (after ExitInstance).
  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance() { return 0; }
  virtual BOOL PreTranslateMessage(MSG*) { return FALSE; }
  // The loop, until WM_QUIT.
  virtual int Run();

  // Starts the thread; false when it could not start.
  bool CreateThread();
  // The thread's id once it runs (0 before).
  DWORD threadId() const { return threadId_; }
  // Waits for the thread to end; its exit code (ExitInstance's answer).
  // Not for a thread that deletes itself.
  int Join();
  // Signalled once the thread has ended (its exit code is known); owned by
  // the object. BeginThread gives the caller a handle of its own.
  HANDLE threadHandle() const { return ended_; }

  HWND mainWindow = nullptr;
  // The object deletes itself on its thread once the thread has ended.
  bool autoDelete = false;

 private:
  std::thread thread_;
  std::atomic<DWORD> threadId_{0};
  int exitCode_ = 0;
  HANDLE ended_ = nullptr;
  friend UiThread* BeginThread(const RuntimeClass* threadClass, HANDLE* threadHandle);
};

// Records a class for creation by name in this module; returns true.
bool RegisterRuntimeClass(const RuntimeClass* c);
const RuntimeClass* FindRuntimeClass(const char* name);
// A new object of the named class, or null (unknown name, no creator).
Object* CreateObject(const char* name);

}  // namespace fw

// In a class: its run-time class record and creation by name.
#define FW_DECLARE_DYNCREATE(cls)                                   \
 public:                                                            \
  static const ::fw::RuntimeClass class##cls;                       \
  const ::fw::RuntimeClass* GetRuntimeClass() const override;       \
  static ::fw::Object* CreateInstance()

// At file scope, once per class.
#define FW_IMPLEMENT_DYNCREATE(cls, baseClassRecord)                                     \
  const ::fw::RuntimeClass cls::class##cls = {#cls, &(baseClassRecord), &cls::CreateInstance}; \
  const ::fw::RuntimeClass* cls::GetRuntimeClass() const { return &class##cls; }         \
  ::fw::Object* cls::CreateInstance() { return new cls; }                                \
  namespace {                                                                           \
  [[maybe_unused]] const bool registered##cls = ::fw::RegisterRuntimeClass(&cls::class##cls); \
  }

// Once in a library whose application object starts with the library.
#define FW_LIBRARY_MAIN() BREVANT_DLLMAIN(::fw::LibraryDllMain)

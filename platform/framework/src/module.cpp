// The module state and the run-time class records of this module. Each
// module that links the framework has its own copy of these objects.
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include <fw/app.h>
#include <fw/dialog.h>

namespace fw {
namespace {

struct Registry {
  std::mutex mu;
  std::vector<const RuntimeClass*> classes;
  std::map<HWND, Window*> windows;
};

Registry*& Instance() {
  static Registry* r = nullptr;
  return r;
}

Registry& R() {
  Registry*& r = Instance();
  if (!r) r = new Registry();  // windows may outlive the module's statics at exit
  return *r;
}

// A library that unloads with no window attached takes its registry with
// it; one whose windows outlive it keeps the registry for them.
struct RegistryRelease {
  ~RegistryRelease() {
    Registry*& r = Instance();
    if (!r) return;
    {
      std::lock_guard<std::mutex> lock(r->mu);
      if (!r->windows.empty()) return;
    }
    delete r;
    r = nullptr;
  }
} release;

}  // namespace

ModuleState& Module() {
  static ModuleState state;
  return state;
}

HINSTANCE ResourceModule() {
  ModuleState& m = Module();
  HINSTANCE resources = m.resourceModule;
  return resources ? resources : m.instance;
}

void SetResourceModule(HINSTANCE module) { Module().resourceModule = module; }

const RuntimeClass Object::classObject = {"Object", nullptr, nullptr};
const RuntimeClass* Object::GetRuntimeClass() const { return &classObject; }

bool RuntimeClass::IsDerivedFrom(const RuntimeClass* other) const {
  for (const RuntimeClass* c = this; c; c = c->base)
    if (c == other) return true;
  return false;
}

bool RegisterRuntimeClass(const RuntimeClass* c) {
  std::lock_guard<std::mutex> lock(R().mu);
  R().classes.push_back(c);
  return true;
}

const RuntimeClass* FindRuntimeClass(const char* name) {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> lock(R().mu);
  for (const RuntimeClass* c : R().classes)
    if (std::strcmp(c->name, name) == 0) return c;
  return nullptr;
}

Object* CreateObject(const char* name) {
  const RuntimeClass* c = FindRuntimeClass(name);
  return c && c->create ? c->create() : nullptr;
}

void Window::Attach(HWND h) {
  hwnd_ = h;
  std::lock_guard<std::mutex> lock(R().mu);
  R().windows[h] = this;
}

void Window::Detach() {
  if (!hwnd_) return;
  std::lock_guard<std::mutex> lock(R().mu);
  auto it = R().windows.find(hwnd_);
  if (it != R().windows.end() && it->second == this) R().windows.erase(it);
  hwnd_ = nullptr;
}

Window* Window::FromHandle(HWND h) {
  std::lock_guard<std::mutex> lock(R().mu);
  auto it = R().windows.find(h);
  return it == R().windows.end() ? nullptr : it->second;
}

}  // namespace fw

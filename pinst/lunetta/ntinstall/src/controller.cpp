#include "controller.h"

#include <memory>
#include <new>

#include "engine_lock.h"

namespace {

std::unique_ptr<CController>& Instance() {
  static std::unique_ptr<CController> controller;
  return controller;
}

}  // namespace

CController* GetController() {
  CEngineLock lock;
  auto& c = Instance();
  if (!c) c.reset(new (std::nothrow) CController);
  return c.get();
}

void DeleteController() {
  CEngineLock lock;
  Instance().reset();
}

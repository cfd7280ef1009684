// A library with its own application object: at load it makes another
// library its resource module, which its host must not notice. Built a
// second time with FW_TEST_FAIL, its start-up refuses, failing the load.
#include <nt/kernel.h>

#include <fw/app.h>

namespace {

class LibraryApp : public fw::Application {
 public:
  BOOL InitInstance() override {
#ifdef FW_TEST_FAIL
    return FALSE;
#else
    resources_ = LoadLibraryW(u"fw_reslib.dll");
    if (!resources_) return FALSE;
    SetResourceModule(resources_);
    return TRUE;
#endif
  }
  int ExitInstance() override {
    if (resources_) FreeLibrary(resources_);
    resources_ = nullptr;
    return 0;
  }

 private:
  HMODULE resources_ = nullptr;
};

LibraryApp theApp;

}  // namespace

FW_LIBRARY_MAIN()

extern "C" __attribute__((visibility("default"))) HINSTANCE FwTestResourceModule() { return fw::ResourceModule(); }

// The entry of a program built on the framework: the platform's main calls
// it, and it runs the module's application object.
#include <nt/winmain.h>

#include <fw/app.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int show) {
  fw::Application* app = fw::App();
  if (!app) return -1;
  return app->RunProgram(instance, commandLine ? std::u16string(commandLine) : std::u16string(), show);
}

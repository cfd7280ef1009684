// A program on the framework whose start-up the tests choose by its
// command line: "false" (InitInstance fails), "nowindow" (succeeds without a
// main window), "window" (a modeless main dialog that closes itself), and
// "icon" (looks up its own icon group), "modal" (a modal dialog whose result
// becomes the exit code).
#include <nt/dialog.h>

#include <fw/app.h>
#include <fw/dialog.h>

namespace {

class MainDialog : public fw::Dialog {
 public:
  MainDialog() : fw::Dialog(300, nullptr) {}
  BOOL OnInitDialog() override {
    PostMessageW(hwnd(), WM_CLOSE, 0, 0);
    return Dialog::OnInitDialog();
  }
  BOOL OnMessage(UINT message, WPARAM, LPARAM, LRESULT*) override {
    if (message == WM_CLOSE) {
      DestroyWindow();
      return TRUE;
    }
    return FALSE;
  }
  void PostNcDestroy() override { PostQuitMessage(0); }
};

class TestApp : public fw::Application {
 public:
  BOOL InitInstance() override {
    const std::u16string& mode = commandLine();
    if (mode == u"false") {
      code_ = 7;
      return FALSE;
    }
    if (mode == u"nowindow") {
      code_ = 9;
      return TRUE;
    }
    if (mode == u"icon") {
      code_ = LoadIconW(instance(), u"IDQZICON") ? 5 : 6;
      return FALSE;
    }
    if (mode == u"modal") {  // answered by the root's dialog script
      fw::Dialog dialog(300, nullptr);
      code_ = 20 + int(dialog.DoModal());
      return FALSE;
    }
    if (mode == u"window") {
      code_ = 11;
      if (!dialog_.Create()) return FALSE;
      mainWindow = dialog_.hwnd();
      return TRUE;
    }
    return FALSE;
  }
  int ExitInstance() override { return code_; }

 private:
  int code_ = 1;
  MainDialog dialog_;
};

TestApp theApp;

}  // namespace

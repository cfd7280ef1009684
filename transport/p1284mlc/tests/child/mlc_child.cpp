// The second process of the p1284mlc tests. It links the library's core
// and attaches by hand, as the library entry would. Commands:
//   report <result>: attaches, says "<count> <revisions> <last commands>
//     <mapped ports>" and detaches.
//   lazy <result> <go>: attaches, says which ports it mapped, waits for the
//     go file, takes LPT2's record and says again, with LPT2's device-ID
//     text, then detaches.
//   join <result>: attaches, detaches and says "done".
// Started with no command (as "VEILHOST.EXE"), it stands in for a companion
// program that never sets up: with "busy" in the root's stub.mode it never
// reaches a message loop, with "idle" it idles in one; either way until the
// root has stub.stop (or is gone).
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include <nt/kernel.h>
#include <nt/user.h>
#include <nt/winmain.h>
#include <plat/child_io.h>
#include <plat/root.h>

#include "mlc_internal.h"

namespace {

using namespace mlc;

std::string Mapped() {
  std::string s;
  for (int port = 0; port < kPorts; ++port) s += std::string(port ? "," : "") + (PortMapMemInfo[port] ? "1" : "0");
  return s;
}

std::string Report() {
  const MlcGlobalData* g = pMlcGlobalData;
  std::string s = std::to_string(g->dwMlcAttachCount) + " ";
  for (int port = 0; port < kPorts; ++port) s += std::to_string(pPerPortInfo[port].bHostMlcRevision) + (port < 2 ? "," : " ");
  for (int port = 0; port < kPorts; ++port) s += std::to_string(pPerPortInfo[port].bLastMlcCommand) + (port < 2 ? "," : " ");
  return s + Mapped();
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

void WaitFor(const std::string& path) {
  for (int i = 0; i < 30000 && !Exists(path); ++i) ::usleep(1000);
}

int Stub() {
  std::string mode;
  std::ifstream(plat::root::Path() + "/stub.mode") >> mode;
  const std::string root = plat::root::Path(), stop = root + "/stub.stop";
  // A stand-in that starts late may find its test, and the root, gone.
  for (int i = 0; i < 60000 && Exists(root) && !Exists(stop); ++i) {
    if (mode == "idle") {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    ::usleep(1000);
  }
  return 0;
}

}  // namespace

extern "C" int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  const auto a = plat::testing::Split(GetCommandLineW());
  if (a.size() == 1) return Stub();
  if (a.size() < 3 || !ProcessAttach(instance)) return 100;
  if (a[1] == "report") {
    plat::testing::Say(a[2], Report());
  } else if (a[1] == "lazy" && a.size() == 4) {
    plat::testing::Say(a[2], Mapped());
    WaitFor(a[3]);
    PerPortInfo* p = ObtainPPI(1);
    const char* text = static_cast<const char*>(LockMLCCheck(1, p->hDeviceId));
    const std::string id = text ? text : "(none)";
    UnlockMLCCheck(1, p->hDeviceId);
    ReleasePPI(1);
    plat::testing::Say(a[2] + "2", Mapped() + " " + id);
  } else if (a[1] == "join") {
    ProcessDetach();
    plat::testing::Say(a[2], "done");
    return 0;
  } else {
    return 101;
  }
  ProcessDetach();
  return 0;
}

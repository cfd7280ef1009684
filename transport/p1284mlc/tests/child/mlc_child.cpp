// The second process of the p1284mlc tests. It links the library's core
// and attaches by hand, as the library entry would. Commands:
//   report <result>: attaches, says "<count> <revisions> <last commands>
//     <mapped ports>" and detaches.
//   lazy <result> <go>: attaches, says which ports it mapped, waits for the
//     go file, takes LPT2's record and says again, with LPT2's device-ID
//     text, then detaches.
//   join <result>: attaches, detaches and says "done".
//   stream <bytes> <result>: opens a stream channel to LPT1's print-data
//     socket, writes that many bytes of the test pattern, closes it and says
//     "sent <bytes>" (or "failed <code>").
// Started with no command (as "VEILHOST.EXE"), it stands in for a companion
// program that never sets up: with "busy" in the root's stub.mode it never
// reaches a message loop, with "idle" it idles in one; either way until the
// root has stub.stop (or is gone).
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>
#include <algorithm>

#include <nt/kernel.h>
#include <nt/user.h>
#include <nt/winmain.h>
#include <plat/child_io.h>
#include <plat/root.h>

#include <p1284mlc/p1284mlc.h>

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

// The test pattern: byte i of the stream.
BYTE Pattern(size_t i) { return BYTE((i * 7 + i / 251) & 0xFF); }

std::string Stream(size_t total) {
  WORD h = 0;
  const LONG opened = MLCOpenChannel(0, 2, MLC_STREAM_CHANNEL, nullptr, &h, nullptr, 0, 0, nullptr, nullptr);
  if (opened != MLC_SUCCESS) return "failed open " + std::to_string(opened);
  std::vector<BYTE> chunk(60 * 1024);
  for (size_t sent = 0; sent < total;) {
    const size_t n = std::min(chunk.size(), total - sent);
    for (size_t i = 0; i < n; ++i) chunk[i] = Pattern(sent + i);
    const LONG w = MLCWrite(h, chunk.data(), LONG(n), 0, 0);
    if (w < 0) return "failed write " + std::to_string(w);
    sent += size_t(w);
  }
  const LONG closed = MLCCloseChannel(h);
  if (closed != MLC_SUCCESS) return "failed close " + std::to_string(closed);
  return "sent " + std::to_string(total);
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
  } else if (a[1] == "stream" && a.size() == 4) {
    plat::testing::Say(a[3], Stream(std::stoul(a[2])));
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

/*
 * Runs child processes against one simulated printer to check what the clients of separate
 * processes share: the companion program, the handle numbers and the open channel. The tests pass
 * signals through small files under the test root, which the children receive by name, and wait
 * for a line in a child's own file before looking at the shared state. The fixture attaches this
 * process beforehand, so the state can be read here directly.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <plat/testing.h>

#include "pml_fixture.h"

namespace {

using namespace pml;
using Processes = pmltest::PmlClientsBase;

// Live processes of the companion program in this test's root.
int Hosts() {
  const std::string mine = "BREVANT_ROOT=" + plat::root::Path();
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::error_code ec;
    // Entries that are no process, have exited or may not be read fail here through ec instead of
    // throwing, and are skipped.
    const auto exe = std::filesystem::read_symlink(entry.path() / "exe", ec);
    if (ec || exe.filename() != "veilhost") continue;
    std::ifstream in(entry.path() / "environ", std::ios::binary);
    for (std::string var; std::getline(in, var, '\0');) n += var == mine;
  }
  return n;
}

TEST_F(Processes, ThreeFirstRegistrationsAtOnceStartOneCompanion) {
  ASSERT_EQ(Hosts(), 0);
  std::vector<std::unique_ptr<plat::testing::Child>> children;
  for (int i = 0; i < 3; ++i)
    children.push_back(std::make_unique<plat::testing::Child>(
        "pml_child", std::vector<std::string>{"register", "said" + std::to_string(i), "go"}));
  std::ofstream(plat::root::Path() + "/go") << "go\n";
  std::set<std::string> lines;
  for (int i = 0; i < 3; ++i)
    lines.insert(plat::testing::WaitForFileLine(plat::root::Path() + "/said" + std::to_string(i)));
  // A set hides order but also drops duplicates: two children given the same number would leave
  // two lines and fail the comparison.
  EXPECT_EQ(lines, (std::set<std::string>{"1 1", "1 2", "1 3"}));
  EXPECT_EQ(pGlobalData->managerState, unsigned(PML_MANAGER_RUNNING));
  EXPECT_EQ(Hosts(), 1);
  std::ofstream(plat::root::Path() + "/stop") << "stop\n";
  for (auto& c : children) EXPECT_EQ(c->Wait(), 0);
  Clients t;
  for (int slot = 0; slot < 3; ++slot) EXPECT_TRUE(EmptyClientPort(t[slot]));
}

TEST_F(Processes, TwoProcessesShareOnePrinter) {
  const WORD mine = Register();
  const BYTE state[] = {1, 4, 1, 2, 20};
  const BYTE seven[] = {7, 0, 0, 0};
  BYTE reply[4];
  WORD length = 0;
  ASSERT_EQ(PMLSetObjectValue(mine, state, sizeof state, seven, PML_TYPE_UNSIGNED, 4, reply, 4, &length), 1);
  plat::testing::Child child("pml_child", {"get", "said"});
  EXPECT_EQ(plat::testing::WaitForFileLine(plat::root::Path() + "/said"), "4 7");  // handle 2 read it
  EXPECT_EQ(child.Wait(), 0);
  // The other process's unregistration left this client and the channel.
  Clients t;
  // Handles count from 1 and slots from 0, so t[1] is the slot that the child's handle 2 occupied.
  EXPECT_FALSE(EmptyClientPort(t[mine - 1]));
  EXPECT_TRUE(EmptyClientPort(t[1]));
  EXPECT_NE(pPortsArray[0].channel, 0);
}

}  // namespace

/*
 * Checks how one open parallel port is shared between processes: a child that duplicates the
 * handle writes through the same open port, a wrong or closed handle value cannot be duplicated,
 * and killing the holder frees the port. Each test sets LPT1 up to print to a file, starts
 * parport_child with its arguments, and judges it by its exit code or by a line it writes under
 * the root.
 */
#include <gtest/gtest.h>

#include <string>

#include <nt/kernel.h>
#include <nt/parport.h>
#include <plat/testing.h>

#include "ports.h"

namespace {

using plat::testing::Child;
using porttest::FilePort;
using porttest::OpenPort;
using porttest::Put;
using porttest::Slurp;

TEST(PortShare, AnotherProcessDuplicatesTheOpenDevice) {
  const std::string out = FilePort("LPT1");
  HANDLE h = OpenPort(u"\\\\.\\LPT1");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const uint8_t in = 4, outMode = 8;
  DWORD n = 0;
  ASSERT_TRUE(DeviceIoControl(h, PAR_IOCTL_SET_INPUT_MODE, const_cast<uint8_t*>(&in), 1, nullptr, 0, &n, nullptr));
  ASSERT_TRUE(
      DeviceIoControl(h, PAR_IOCTL_SET_OUTPUT_MODE, const_cast<uint8_t*>(&outMode), 1, nullptr, 0, &n, nullptr));
  ASSERT_TRUE(Put(h, "parent;"));
  const std::string result = plat::root::Path() + "/result";
  // The child gets this process's id and the handle's value as decimal text, and with these two it
  // finds the handle to duplicate.
  Child child("parport_child", {"dup", std::to_string(GetCurrentProcessId()),
                                std::to_string(reinterpret_cast<uintptr_t>(h)), "child;", result});
  ASSERT_TRUE(child.started());
  EXPECT_EQ(child.Wait(), 0);
  // The child saw the first opener's modes and could not open the port anew.
  EXPECT_EQ(plat::testing::WaitForFileLine(result, 5000), "4/8 32");
  ASSERT_TRUE(Put(h, "parent again"));
  CloseHandle(h);
  EXPECT_EQ(Slurp(out), "parent;child;parent again");
}

TEST(PortShare, UnknownAndClosedHandlesDoNotDuplicate) {
  FilePort("LPT1");
  HANDLE h = OpenPort(u"\\\\.\\LPT1");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // A value 4 above the open handle, which this test never received from any open.
  const std::string value = std::to_string(reinterpret_cast<uintptr_t>(h) + 4);
  Child wrong("parport_child", {"dup", std::to_string(GetCurrentProcessId()), value, "x", "unused"});
  EXPECT_EQ(wrong.Wait(), 3);
  const std::string closed = std::to_string(reinterpret_cast<uintptr_t>(h));
  CloseHandle(h);
  Child late("parport_child", {"dup", std::to_string(GetCurrentProcessId()), closed, "x", "unused"});
  EXPECT_EQ(late.Wait(), 3);
}

TEST(PortShare, AHolderThatDiesFreesThePort) {
  FilePort("LPT1");
  const std::string said = plat::root::Path() + "/said";
  Child holder("parport_child", {"hold", said});
  // Waiting for the child's line first makes sure that it holds the port. An open tried earlier
  // could succeed and the conflict would never show.
  ASSERT_EQ(plat::testing::WaitForFileLine(said), "open");
  EXPECT_EQ(OpenPort(u"\\\\.\\LPT1"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  holder.Kill();
  holder.Wait();
  HANDLE h = OpenPort(u"\\\\.\\LPT1");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Filled with 9 so that a 0 read back must have been written by the call.
  uint8_t modes[4] = {9, 9, 9, 9};
  DWORD n = 0;
  ASSERT_TRUE(DeviceIoControl(h, PAR_IOCTL_GET_CURRENT_MODES, nullptr, 0, modes, 4, &n, nullptr));
  EXPECT_EQ(modes[0], 0);  // a fresh open, not the dead holder's
  CloseHandle(h);
}

}  // namespace

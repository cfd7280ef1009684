#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <nt/kernel.h>
#include <plat/root.h>
#include <plat/testing.h>
#include <plat/text.h>

using plat::testing::Child;

namespace {

std::string RootFile(const std::string& name) { return plat::root::Path() + "/" + name; }

void Touch(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

SIZE_T RegionSize(const void* p) {
  MEMORY_BASIC_INFORMATION mbi{};
  EXPECT_EQ(VirtualQuery(p, &mbi, sizeof mbi), sizeof mbi);
  return mbi.RegionSize;
}

TEST(Section, CreatedZeroFilledAndFoundByName) {
  HANDLE s = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | SEC_RESERVE, 0, 100000, u"area");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  auto* p = static_cast<uint8_t*>(MapViewOfFile(s, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(VirtualAlloc(p, 100000, MEM_COMMIT, PAGE_READWRITE), p);
  for (size_t i = 0; i < 100000; i += 997) ASSERT_EQ(p[i], 0);
  EXPECT_EQ(RegionSize(p), 102400u);  // page-rounded view
  p[99999] = 0x5A;

  // A second create with a larger size gets the existing section.
  HANDLE again = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 500000, u"area");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  auto* q = static_cast<uint8_t*>(MapViewOfFile(again, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(RegionSize(q), 102400u);
  EXPECT_EQ(q[99999], 0x5A);
  // A view past the real size fails.
  EXPECT_EQ(MapViewOfFile(again, FILE_MAP_READ, 0, 0, 200000), nullptr);
  EXPECT_EQ(MapViewOfFile(again, FILE_MAP_READ, 0, 4096, 10), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MAPPED_ALIGNMENT);

  EXPECT_TRUE(UnmapViewOfFile(p));
  EXPECT_FALSE(UnmapViewOfFile(p));
  EXPECT_TRUE(UnmapViewOfFile(q));
  CloseHandle(s);
  CloseHandle(again);
}

TEST(Section, SharedAcrossProcessesAndGoneAfterLastClose) {
  const std::string said = RootFile("said"), go = RootFile("go"), read = RootFile("read");
  {
    Child writer("plat_child", {"section-write", "board", "hello-from-child", said, go});
    ASSERT_EQ(plat::testing::WaitForFileLine(said), "created");
    HANDLE s = OpenFileMappingW(FILE_MAP_READ, FALSE, u"board");
    ASSERT_NE(s, nullptr);
    const char* p = static_cast<const char*>(MapViewOfFile(s, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(p, nullptr);
    Touch(go);
    EXPECT_EQ(writer.Wait(), 0);
    // This process still holds it: the data stays.
    EXPECT_STREQ(p, "hello-from-child");
    Child reader("plat_child", {"section-read", "board", read});
    EXPECT_EQ(reader.Wait(), 0);
    EXPECT_EQ(plat::testing::WaitForFileLine(read), "hello-from-child");
    // The view alone keeps it alive after the handle closes.
    CloseHandle(s);
    EXPECT_STREQ(p, "hello-from-child");
    UnmapViewOfFile(p);
  }
  // Nobody holds it now: it is gone, and the next creator starts from zero.
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"board"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  HANDLE s = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"board");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  const char* p = static_cast<const char*>(MapViewOfFile(s, FILE_MAP_READ, 0, 0, 0));
  EXPECT_EQ(p[0], 0);
  UnmapViewOfFile(p);
  CloseHandle(s);
}

TEST(Section, CrashedHolderDoesNotKeepItAlive) {
  const std::string said = RootFile("said"), never = RootFile("never");
  Child writer("plat_child", {"section-write", "orphan", "data", said, never});
  ASSERT_EQ(plat::testing::WaitForFileLine(said), "created");
  writer.Kill();
  writer.Wait();
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"orphan"), nullptr);
}

// Processes that create or open a section and close it again at once: each
// last close gives the data back while other processes are opening the name.
// Nobody may then map a life whose file another process has cut back.
TEST(Section, LivesEndingWhileOthersOpenNeverFault) {
  struct Case {
    const char* what;
    std::vector<std::string> modes;
  };
  const Case cases[] = {
      {"creators", {"create", "create", "create"}},
      {"creator and openers", {"create", "open", "open", "open"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = std::string("churn-") + c.what[0] + std::to_string(c.modes.size());
    std::vector<std::unique_ptr<Child>> children;
    for (const std::string& mode : c.modes)
      children.push_back(std::make_unique<Child>("plat_child", std::vector<std::string>{"section-churn", name, mode, "3000"}));
    for (auto& child : children) EXPECT_EQ(child->Wait(120000), 0);  // a bus error ends a churner
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, plat::ToUtf16(name).c_str()), nullptr);
  }
}

// A name whose files this process keeps from a closed mutex, made a section
// and back again: each section starts zeroed.
TEST(Section, NameOfAClosedObjectOfAnotherKindStartsZeroed) {
  for (int round = 0; round < 2; ++round) {
    HANDLE m = CreateMutexW(nullptr, FALSE, u"turncoat");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(m);
    HANDLE s = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 3 * 65536, u"turncoat");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    auto* p = static_cast<uint8_t*>(MapViewOfFile(s, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(p, nullptr);
    for (size_t i = 0; i < 3 * 65536; i += 4093) ASSERT_EQ(p[i], 0) << i;
    std::memset(p, 0xA5, 3 * 65536);
    EXPECT_TRUE(UnmapViewOfFile(p));
    CloseHandle(s);
  }
}

TEST(Section, BadArguments) {
  EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, u"empty"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, 0x77, 0, 10, nullptr), nullptr);
  EXPECT_EQ(MapViewOfFile(nullptr, FILE_MAP_READ, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  EXPECT_EQ(MapViewOfFile(ev, FILE_MAP_READ, 0, 0, 0), nullptr);
  CloseHandle(ev);
  // An unnamed section is private memory of its own.
  HANDLE s = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 5000, nullptr);
  ASSERT_NE(s, nullptr);
  char* p = static_cast<char*>(MapViewOfFile(s, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(p, nullptr);
  std::strcpy(p, "x");
  UnmapViewOfFile(p);
  CloseHandle(s);
}

TEST(VirtualMemory, ReserveCommitRelease) {
  void* p = VirtualAlloc(nullptr, 1 << 20, MEM_RESERVE, PAGE_NOACCESS);
  ASSERT_NE(p, nullptr);
  auto* c = static_cast<char*>(VirtualAlloc(static_cast<char*>(p) + 8192, 100, MEM_COMMIT, PAGE_READWRITE));
  ASSERT_EQ(c, static_cast<char*>(p) + 8192);
  c[99] = 1;
  EXPECT_EQ(RegionSize(p), size_t(1 << 20));
  EXPECT_FALSE(VirtualFree(c, 0, MEM_RELEASE));
  EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
  EXPECT_FALSE(VirtualFree(p, 0, MEM_RELEASE));
}

}  // namespace

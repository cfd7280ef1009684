#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include <nt/kernel.h>
#include <plat/kobject.h>

#include "host.h"

using namespace filetest;

namespace {

class File : public ::testing::Test {
 protected:
  // The umask belongs to the whole process, so it is set again before each test. Under 022 a file
  // asked for with 0666 ends up as 0644, the mode DispositionsTable compares with.
  void SetUp() override { ::umask(022); }
};

// Fixes the share mode and passes no security attributes or template, so the cases vary only in
// name, access, disposition and flags. The caller has to close the handle.
HANDLE Open(const char16_t* name, DWORD access, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  return CreateFileW(name, access, FILE_SHARE_READ, nullptr, disposition, flags, nullptr);
}

// existed says whether the test puts a file there first. A null content means that no file may be
// there afterwards, while "" means that an empty one must be.
struct DispositionCase {
  DWORD disposition;
  bool existed;
  DWORD error;  // the last error, after success too
  bool opens;
  const char* content;  // afterwards
};

TEST_F(File, DispositionsTable) {
  // Each disposition runs once without and once with the file. On an existing file CREATE_ALWAYS
  // and OPEN_ALWAYS both succeed and still set ERROR_ALREADY_EXISTS; the content tells them apart,
  // as the first empties "old" and the second keeps it.
  const DispositionCase cases[] = {
      {CREATE_NEW, false, ERROR_SUCCESS, true, ""},
      {CREATE_NEW, true, ERROR_FILE_EXISTS, false, "old"},
      {CREATE_ALWAYS, false, ERROR_SUCCESS, true, ""},
      {CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, true, ""},
      {OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, false, nullptr},
      {OPEN_EXISTING, true, ERROR_SUCCESS, true, "old"},
      {OPEN_ALWAYS, false, ERROR_SUCCESS, true, ""},
      {OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, true, "old"},
      {TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, false, nullptr},
      {TRUNCATE_EXISTING, true, ERROR_SUCCESS, true, ""},
  };
  const std::string host = OnC("case.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "disposition " << c.disposition << " existed " << c.existed);
    ::unlink(host.c_str());
    if (c.existed) Put(host, "old");
    // No row expects this value, so a call that succeeds without setting the last error fails the
    // ERROR_SUCCESS rows.
    SetLastError(0xDEAD);
    HANDLE h = Open(u"C:\\case.txt", GENERIC_READ | GENERIC_WRITE, c.disposition);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    EXPECT_EQ(Exists(host), c.content != nullptr);
    if (c.content) {
      EXPECT_EQ(Get(host), c.content);
      // Only a file that the call created got its mode from the call; one made by Put got it from
      // the host stream.
      if (!c.existed) {
        EXPECT_EQ(Mode(host), 0644u);
      }
    }
  }
}

TEST_F(File, OpeningIsRefusedWithTheDocumentedErrors) {
  MakeDir(OnC("folder"));
  // Written before the chmod takes the write bits away, since an ordinary user could not open a
  // 0444 file for writing.
  Put(OnC("locked.txt"), "ro");
  ::chmod(OnC("locked.txt").c_str(), 0444);
  struct Case {
    const char16_t* name;
    DWORD access, disposition, error;
  };
  // The test never creates x.txt, yet TRUNCATE_EXISTING without GENERIC_WRITE gives
  // ERROR_INVALID_PARAMETER and not ERROR_FILE_NOT_FOUND, so the arguments are judged before the
  // file is looked for. The same goes for 0 and 6, the values on either side of the valid range
  // from CREATE_NEW (1) to TRUNCATE_EXISTING (5).
  const Case cases[] = {
      {u"C:\\folder", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {u"C:\\folder", GENERIC_READ, OPEN_ALWAYS, ERROR_ACCESS_DENIED},
      {u"C:\\missing\\x.txt", GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {u"C:\\missing\\x.txt", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {u"C:\\locked.txt", GENERIC_WRITE, OPEN_EXISTING, ERROR_ACCESS_DENIED},  // read-only, even for root
      {u"C:\\locked.txt", GENERIC_READ, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
      {u"C:\\x.txt", GENERIC_READ, TRUNCATE_EXISTING, ERROR_INVALID_PARAMETER},
      {u"C:\\x.txt", GENERIC_READ, 0, ERROR_INVALID_PARAMETER},
      {u"C:\\x.txt", GENERIC_READ, 6, ERROR_INVALID_PARAMETER},
      {u"C:\\a<b", GENERIC_READ, OPEN_ALWAYS, ERROR_INVALID_NAME},
      {u"Q:\\x.txt", GENERIC_READ, OPEN_ALWAYS, ERROR_PATH_NOT_FOUND},
      {u"\\\\server\\share\\x", GENERIC_READ, OPEN_EXISTING, ERROR_BAD_NETPATH},
      {u"", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plat::ToUtf8(c.name));
    EXPECT_EQ(Open(c.name, c.access, c.disposition), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(CreateFileW(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  // The read-only file still opens for reading, so the refusals in the table come from the access
  // or disposition asked for.
  HANDLE h = Open(u"C:\\locked.txt", GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

TEST_F(File, NamesMatchCaseInsensitively) {
  MakeDir(OnC("Data"));
  Put(OnC("Data/Report.TXT"), "report");
  // Folder and file both differ in case from the host names, so every part of the path has to be
  // matched, not just the last.
  HANDLE h = Open(u"c:\\DATA\\report.txt", GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buf[16] = {};
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &got, nullptr));
  EXPECT_EQ(std::string(buf, got), "report");
  CloseHandle(h);
  // A new file goes into the folder that exists, with the case given.
  h = CreateFileA("C:\\data\\New.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(Exists(OnC("Data/New.txt")));
  // On a case-sensitive host NEW.TXT could be created beside New.txt, so exclusive creation has to
  // look for a match in any case first.
  EXPECT_EQ(Open(u"C:\\DATA\\NEW.TXT", GENERIC_READ, CREATE_NEW), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
}

TEST_F(File, ReadsWritesAndEndOfFile) {
  HANDLE h = Open(u"C:\\io.bin", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
  EXPECT_EQ(n, 11u);
  // A write of zero bytes succeeds even with a null buffer, and it sets n from 11 back to 0.
  EXPECT_TRUE(WriteFile(h, nullptr, 0, &n, nullptr));
  EXPECT_EQ(n, 0u);

  char buf[100];
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));  // at the end: success with nothing
  EXPECT_EQ(n, 0u);
  // Offset 6 skips "hello ", so the next read asks for 100 bytes and succeeds with the 5 that are
  // left.
  EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "world");
  EXPECT_TRUE(ReadFile(h, buf, 0, &n, nullptr));

  // Even a zeroed OVERLAPPED is refused, for reading and for writing; only the null pointer is
  // accepted.
  OVERLAPPED ov{};
  EXPECT_FALSE(ReadFile(h, buf, 1, &n, &ov));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
  EXPECT_FALSE(WriteFile(h, buf, 1, &n, &ov));
  CloseHandle(h);

  // Access is what the handle was opened with.
  h = Open(u"C:\\io.bin", GENERIC_READ, OPEN_EXISTING);
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  // Changing the length counts as writing, so it needs GENERIC_WRITE as well.
  EXPECT_FALSE(SetEndOfFile(h));
  CloseHandle(h);
  h = Open(u"C:\\io.bin", GENERIC_WRITE, OPEN_EXISTING);
  EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(FlushFileBuffers(h));
  CloseHandle(h);
  // Neither the refused writes nor the two openings with OPEN_EXISTING changed the eleven bytes.
  EXPECT_EQ(Get(OnC("io.bin")), "hello world");

  // Handles that are no files.
  HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The event is a live handle of the wrong kind, and 0x7FF0 is a number that no call here
  // returned. INVALID_HANDLE_VALUE doubles as the current process's pseudo handle, so it must not
  // pass as a file either.
  const HANDLE bad[] = {ev, UlongToHandle(0x7FF0), INVALID_HANDLE_VALUE, nullptr};
  for (HANDLE b : bad) {
    EXPECT_FALSE(ReadFile(b, buf, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(WriteFile(b, buf, 1, &n, nullptr));
    EXPECT_EQ(SetFilePointer(b, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetFileSize(b, nullptr), INVALID_FILE_SIZE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  }
  CloseHandle(ev);
}

TEST_F(File, FilePointerCases) {
  HANDLE h = Open(u"C:\\seek.bin", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  // Ten digits make the results easy to follow: each digit equals its offset, and FILE_END counts
  // from 10.
  ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
  struct Case {
    LONG distance;
    DWORD method;
    DWORD result, error;
  };
  // The rows continue from each other's position: 3, then 3 + 2 = 5, 5 - 1 = 4, 10 - 4 = 6 and 10
  // + 5 = 15. The three failing rows must leave 15 for the last one, so rows cannot be reordered
  // or dropped singly.
  const Case cases[] = {
      {3, FILE_BEGIN, 3, NO_ERROR},
      {2, FILE_CURRENT, 5, NO_ERROR},
      {-1, FILE_CURRENT, 4, NO_ERROR},
      {-4, FILE_END, 6, NO_ERROR},
      {5, FILE_END, 15, NO_ERROR},  // past the end is allowed
      {-20, FILE_END, INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK},
      {-1, FILE_BEGIN, INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK},
      {0, 3, INVALID_SET_FILE_POINTER, ERROR_INVALID_PARAMETER},
      {0, FILE_CURRENT, 15, NO_ERROR},  // failed moves left the position
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.distance << " from " << c.method);
    // Success has to clear the last error, because a caller can tell a valid low part of
    // 0xFFFFFFFF from a failure only by that.
    SetLastError(0xDEAD);
    EXPECT_EQ(SetFilePointer(h, c.distance, nullptr, c.method), c.result);
    EXPECT_EQ(GetLastError(), c.error);
  }

  // The high part: beyond 4 GiB, and back.
  LONG high = 1;
  // high goes in as the upper 32 bits and comes back as the upper half of the new position. 1 and
  // 0x10 make 0x100000010, which SetEndOfFile then turns into the size.
  EXPECT_EQ(SetFilePointer(h, 0x10, &high, FILE_BEGIN), 0x10u);
  EXPECT_EQ(high, 1);
  ASSERT_TRUE(SetEndOfFile(h));  // sparse
  DWORD sizeHigh = 0;
  EXPECT_EQ(GetFileSize(h, &sizeHigh), 0x10u);
  EXPECT_EQ(sizeHigh, 1u);
  LARGE_INTEGER size{};
  EXPECT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 0x100000010LL);
  // Without a high part the new position must fit 32 bits.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  high = -1;  // a negative 64-bit distance
  // High -1 and low 0xFFFFFFF0 together are the 64-bit distance -0x10. From the end at 0x100000010
  // that leads to 0x100000000, so the low half is 0 and the high half 1.
  EXPECT_EQ(SetFilePointer(h, -0x10, &high, FILE_END), 0u);
  EXPECT_EQ(high, 1);
  // A low part equal to INVALID_SET_FILE_POINTER is a success when the error says so.
  high = 0;
  // With a high part of 0 the low half counts as unsigned: this is position 4294967295, not a move
  // to one byte before the start.
  EXPECT_EQ(SetFilePointer(h, LONG(0xFFFFFFFF), &high, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), DWORD(NO_ERROR));

  LARGE_INTEGER to{}, now{};
  to.QuadPart = 4;
  EXPECT_TRUE(SetFilePointerEx(h, to, &now, FILE_BEGIN));
  EXPECT_EQ(now.QuadPart, 4);
  to.QuadPart = -5;
  EXPECT_FALSE(SetFilePointerEx(h, to, &now, FILE_BEGIN));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
  // The failed move left the position at 4, so this cuts the file from over 4 GiB to its first
  // four bytes.
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 4u);
  CloseHandle(h);
  EXPECT_EQ(Get(OnC("seek.bin")), "0123");
}

TEST_F(File, DeleteOnCloseWaitsForTheLastHandle) {
  HANDLE h = Open(u"C:\\scratch.tmp", GENERIC_READ | GENERIC_WRITE, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  HANDLE dup = nullptr;
  const HANDLE self = INVALID_HANDLE_VALUE;  // the current process's pseudo handle
  // DUPLICATE_SAME_ACCESS makes the access argument of 0 irrelevant. Both handles now stand for
  // one open file, so closing h is not yet the last close.
  ASSERT_TRUE(DuplicateHandle(self, h, self, &dup, 0, FALSE, DUPLICATE_SAME_ACCESS));
  CloseHandle(h);
  EXPECT_TRUE(Exists(OnC("scratch.tmp")));
  CloseHandle(dup);
  EXPECT_FALSE(Exists(OnC("scratch.tmp")));

  // A file put in its place meanwhile is not the one to delete.
  h = Open(u"C:\\scratch.tmp", GENERIC_WRITE, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ::unlink(OnC("scratch.tmp").c_str());
  // The name now leads to another file than the one h holds open, so a deletion that went by name
  // alone would remove this one.
  Put(OnC("scratch.tmp"), "other");
  CloseHandle(h);
  EXPECT_EQ(Get(OnC("scratch.tmp")), "other");
}

TEST_F(File, TimesRoundTrip) {
  HANDLE h = Open(u"C:\\times.txt", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The third field is the day of the week. It is 0 although 14 July 2001 was a Saturday, because
  // SystemTimeToFileTime ignores it.
  SYSTEMTIME st{2001, 7, 0, 14, 12, 30, 45, 500};
  FILETIME when{};
  ASSERT_TRUE(SystemTimeToFileTime(&st, &when));
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &when));
  FILETIME created{}, accessed{}, written{};
  ASSERT_TRUE(GetFileTime(h, &created, &accessed, &written));
  EXPECT_EQ(written.dwLowDateTime, when.dwLowDateTime);
  EXPECT_EQ(written.dwHighDateTime, when.dwHighDateTime);
  // The high half counts steps of 2^32 times 100 ns, about seven minutes each, from 1601, so it is
  // nonzero for any present-day time.
  EXPECT_NE(created.dwHighDateTime, 0u);
  struct stat s {};
  ASSERT_EQ(::stat(OnC("times.txt").c_str(), &s), 0);
  EXPECT_EQ(s.st_mtim.tv_sec, 995113845);  // 2001-07-14 12:30:45 UTC
  // The 500 milliseconds must arrive too; a conversion that stops at whole seconds fails here.
  EXPECT_EQ(s.st_mtim.tv_nsec, 500000000);
  // A null or zero time leaves the time as it is.
  FILETIME zero{};
  ASSERT_TRUE(SetFileTime(h, nullptr, &zero, nullptr));
  ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &written));
  EXPECT_EQ(written.dwLowDateTime, when.dwLowDateTime);
  CloseHandle(h);
}

TEST_F(File, HostDescriptorIsCloseOnExecAndMapsTheFile) {
  HANDLE h = Open(u"C:\\mapped.bin", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  auto obj = plat::LookupHandle(h);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->Kind(), plat::KKind::File);
  ASSERT_GE(obj->HostFd(), 0);
  // Without this flag the descriptor would stay open in a program that the process starts through
  // exec.
  EXPECT_TRUE(::fcntl(obj->HostFd(), F_GETFD) & FD_CLOEXEC);

  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "mapped data", 11, &n, nullptr));
  // Sizes of 0 and 0 take the file's current length, so the data has to be written first; an empty
  // file cannot be mapped this way.
  HANDLE section = CreateFileMappingW(h, nullptr, PAGE_READWRITE, 0, 0, nullptr);
  ASSERT_NE(section, nullptr);
  auto* view = static_cast<char*>(MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::memcmp(view, "mapped data", 11), 0);
  std::memcpy(view, "MAPPED", 6);
  EXPECT_TRUE(UnmapViewOfFile(view));
  CloseHandle(section);
  // The write left the position at 11, so without this move the read would return nothing. What it
  // returns shows that the change made through the view reached the file.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), 0u);
  char buf[11];
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "MAPPED data");
  CloseHandle(h);
}

}  // namespace

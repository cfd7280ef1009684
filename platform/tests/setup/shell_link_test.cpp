/*
 * Exercises the shell link object through COM, first its creation rules and then a round trip
 * through a file. The round trip fills a link by IShellLinkW, saves it by IPersistFile, compares
 * the raw bytes on the host, and loads them into a second object. COM must be initialised on the
 * thread before any object is created.
 */
#include <gtest/gtest.h>
#include <nt/com.h>

#include "setup_host.h"

using namespace setuptest;

namespace {

TEST(ShellLink, NeedsAnInitialisedThread) {
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, &object),
            CO_E_NOTINITIALIZED);
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  // S_FALSE still counts as an initialisation, so this undoes only the second one. The thread
  // stays initialised, and the next call fails for its class id instead.
  CoUninitialize();
  EXPECT_EQ(CoCreateInstance(IID_IPersistFile, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, &object),
            REGDB_E_CLASSNOTREG);
  OleUninitialize();
}

// The link file is the documented text, byte for byte, and loads back.
TEST(ShellLink, SavesTheTextForm) {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  IShellLinkW* link = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                             reinterpret_cast<void**>(&link)),
            S_OK);
  link->SetPath(u"C:\\App\\tool.exe");
  // The percent sign and the newline below test the escaping: they are saved as %25 and %0A, so
  // each value keeps to one line.
  link->SetArguments(u"-a 100%");
  link->SetDescription(u"Two\nlines");
  link->SetIconLocation(u"C:\\App\\tool.ico", 3);
  link->SetShowCmd(7);
  IPersistFile* file = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
  EXPECT_EQ(file->Save(u"C:\\Tool.lnk", TRUE), S_OK);
  EXPECT_EQ(Get(OnC("Tool.lnk")),
            "[ShellLink]\r\nPath=C:\\App\\tool.exe\r\nArguments=-a 100%25\r\nWorkingDirectory=\r\n"
            "Description=Two%0Alines\r\nIconLocation=C:\\App\\tool.ico\r\nIconIndex=3\r\nShowCommand=7\r\n");
  LPWSTR current = nullptr;
  ASSERT_EQ(file->GetCurFile(&current), S_OK);
  EXPECT_EQ(std::u16string(current), u"C:\\Tool.lnk");
  // GetCurFile hands over a string that the caller must free.
  CoTaskMemFree(current);
  // A folder that does not exist fails the save.
  EXPECT_EQ(file->Save(u"C:\\nowhere\\Tool.lnk", TRUE), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  file->Release();
  link->Release();

  IPersistFile* reader = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile,
                             reinterpret_cast<void**>(&reader)),
            S_OK);
  ASSERT_EQ(reader->Load(u"c:\\tool.LNK", 0), S_OK);
  IShellLinkW* back = nullptr;
  ASSERT_EQ(reader->QueryInterface(IID_IShellLinkW, reinterpret_cast<void**>(&back)), S_OK);
  WCHAR text[64];
  int index = 0, show = 0;
  back->GetDescription(text, 64);
  EXPECT_EQ(std::u16string(text), u"Two\nlines");
  back->GetArguments(text, 64);
  EXPECT_EQ(std::u16string(text), u"-a 100%");
  // Five characters of room leave four for text and one for the terminator, hence C:\A. The index
  // still arrives whole.
  back->GetIconLocation(text, 5, &index);
  EXPECT_EQ(std::u16string(text), u"C:\\A") << "cut to the buffer";
  back->GetShowCmd(&show);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(show, 7);
  back->Release();
  reader->Release();
  OleUninitialize();
}

}  // namespace

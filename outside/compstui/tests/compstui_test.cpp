// A session of the common property sheet library with a test callback, as
// the driver's entry points drive it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <nt/compstui.h>
#include <nt/kernel.h>
#include <plat/testing.h>
#include <plat/ui.h>

namespace {

// The entry point is bound by name at run time, so each test goes through the library's export. A
// failed ASSERT in SetUp skips the test body but TearDown still runs, hence its null check.
class CompstuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = LoadLibraryW(u"compstui.dll");
    ASSERT_NE(library_, nullptr);
    entry_ = reinterpret_cast<PFNCOMMONPROPERTYSHEETUIW>(
        reinterpret_cast<void*>(GetProcAddress(library_, "CommonPropertySheetUIW")));
    ASSERT_NE(entry_, nullptr);
  }
  void TearDown() override {
    if (library_) FreeLibrary(library_);
  }
  plat::testing::TempRoot root_;
  HMODULE library_ = nullptr;
  PFNCOMMONPROPERTYSHEETUIW entry_ = nullptr;
};

// A page record of the caller's own, larger than the structure.
struct CallerPage {
  // Must stay the first member: the callback hands out the address of psp, and PageProc casts the
  // record it receives back to CallerPage.
  PROPSHEETPAGEW psp;
  uint32_t extra[3];
};

// What one session leaves behind for the test to compare. The reasons are kept as plain numbers: 0
// init, 1 info header, 2 destroy, 3 set result. Entry i of added is the handle of the page whose
// lParam is i.
struct Trace {
  std::vector<int> reasons;
  std::vector<LONG_PTR> added;
  std::vector<HANDLE> resultPages;
  std::vector<LRESULT> resultValues;
  std::vector<bool> infoFound;  // per page: the page-info record sat at the record's size
  std::vector<uint32_t> extraSeen;
  LPARAM init = 0;
  PPROPSHEETUI_INFO info = nullptr;
  int pages = 2;
};
// Shared by Callback and PageProc, which both dereference it unchecked. It points at a local of
// the running test, so it is set before the entry is called and cleared before that local goes.
Trace* gTrace = nullptr;

INT_PTR CALLBACK PageProc(HWND h, UINT m, WPARAM, LPARAM l) {
  if (m == WM_INITDIALOG) {
    auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(l);
    // dwSize covers the whole CallerPage, so this address lies past the extra words, not just past
    // PROPSHEETPAGEW.
    auto* info = reinterpret_cast<const PSPINFO*>(reinterpret_cast<const uint8_t*>(psp) + psp->dwSize);
    // The lookup in added needs the page's handle to be there already, so a page's dialog may only
    // be created after the call that added it has returned.
    gTrace->infoFound.push_back(info->cbSize == sizeof(PSPINFO) &&
                                info->hComPropSheet == gTrace->info->hComPropSheet &&
                                info->pfnComPropSheet == gTrace->info->pfnComPropSheet &&
                                LONG_PTR(info->hCPSUIPage) == gTrace->added[size_t(psp->lParam)]);
    gTrace->extraSeen.push_back(reinterpret_cast<const CallerPage*>(psp)->extra[2]);
    // The page keeps its page-info record, as the driver's pages do.
    SetWindowLongPtrW(h, DWLP_USER, reinterpret_cast<LONG_PTR>(info));
    return TRUE;
  }
  if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == PSN_APPLY) {
    auto* info = reinterpret_cast<const PSPINFO*>(GetWindowLongPtrW(h, DWLP_USER));
    // Comes back to Callback as a set-result reason naming this page, which is how one OK yields
    // one such reason per page.
    info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_RESULT, reinterpret_cast<LPARAM>(info->hCPSUIPage),
                          CPSUI_OK);
    SetWindowLongPtrW(h, DWLP_MSGRESULT, PSNRET_NOERROR);
    return TRUE;
  }
  return FALSE;
}

// Answers 1 for each reason it handles and -1 for any other. The values it leaves in info at init,
// UserData and Result, are expected to last until destroy.
LONG CALLBACK Callback(PPROPSHEETUI_INFO info, LPARAM lParam) {
  Trace& t = *gTrace;
  t.reasons.push_back(info->Reason);
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      t.init = info->lParamInit;
      t.info = info;
      info->UserData = 0x5EED;
      info->Result = 0;
      for (int i = 0; i < t.pages; ++i) {
        CallerPage page{};
        // The size of the whole record, not of psp: it tells the library to keep the extra words
        // too.
        page.psp.dwSize = sizeof page;
        page.psp.hInstance = GetModuleHandleW(nullptr);
        page.psp.pszTemplate = MAKEINTRESOURCEW(130);
        page.psp.pfnDlgProc = PageProc;
        page.psp.lParam = i;
        page.extra[2] = 0xC0DE0000u + uint32_t(i);
        t.added.push_back(info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW,
                                                reinterpret_cast<LPARAM>(&page.psp), 0));
      }
      return 1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* header = reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lParam);
      static WCHAR title[] = u"Brevant 1400";
      header->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
      header->pTitle = title;
      header->hInst = GetModuleHandleW(nullptr);
      header->IconID = 64082;
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT: {
      auto* r = reinterpret_cast<PSETRESULT_INFO>(lParam);
      t.resultPages.push_back(r->hSetResult);
      t.resultValues.push_back(r->Result);
      // Each page's report overwrites the one before, so the last page to apply decides the
      // session's result.
      info->Result = ULONG_PTR(r->Result);
      return 1;
    }
    case PROPSHEETUI_REASON_DESTROY: EXPECT_EQ(info->UserData, 0x5EEDu); return 1;
  }
  return -1;
}

TEST_F(CompstuiTest, OkRunsReasonsInOrderAndSetResultReachesTheResultWord) {
  Trace t;
  gTrace = &t;
  int step = 0;
  plat::ui::ScopedModalHook hook([&](HWND sheet) {
    WCHAR caption[64];
    GetWindowTextW(sheet, caption, 64);
    EXPECT_EQ(std::u16string(caption), u"Properties for Brevant 1400");
    EXPECT_EQ(GetDlgItem(sheet, ID_APPLY_NOW), nullptr);
    // The first call shows the second page, since a sheet creates a page's dialog only when it is
    // first shown; later calls click OK. Without the switch only page 0 would be initialised and
    // report a result.
    return step++ == 0 ? plat::ui::SwitchPage(sheet, 1) : plat::ui::Click(GetDlgItem(sheet, IDOK));
  });
  // A value neither outcome produces, so a result word that was never written shows up.
  DWORD result = 77;
  EXPECT_EQ(entry_(nullptr, Callback, 0x1234, &result), CPSUI_OK);
  EXPECT_EQ(t.init, 0x1234);
  EXPECT_EQ(t.reasons, (std::vector<int>{0, 1, 3, 3, 2}));
  ASSERT_EQ(t.added.size(), 2u);
  EXPECT_NE(t.added[0], 0);
  EXPECT_NE(t.added[0], t.added[1]);
  EXPECT_EQ(t.infoFound, (std::vector<bool>{true, true}));
  EXPECT_EQ(t.extraSeen, (std::vector<uint32_t>{0xC0DE0000u, 0xC0DE0001u}));  // the caller's tail was kept
  EXPECT_EQ(t.resultPages, (std::vector<HANDLE>{reinterpret_cast<HANDLE>(t.added[0]),
                                                 reinterpret_cast<HANDLE>(t.added[1])}));
  EXPECT_EQ(t.resultValues, (std::vector<LRESULT>{CPSUI_OK, CPSUI_OK}));
  EXPECT_EQ(result, DWORD(CPSUI_OK));
  gTrace = nullptr;
}

// Cancelling sends the pages no PSN_APPLY, so reason 3 is absent and the 0 stored at init replaces
// the 77.
TEST_F(CompstuiTest, CancelLeavesTheResultAsTheCallbackSetIt) {
  Trace t;
  gTrace = &t;
  plat::ui::ScopedModalHook hook([](HWND sheet) { return plat::ui::Click(GetDlgItem(sheet, IDCANCEL)); });
  DWORD result = 77;
  EXPECT_EQ(entry_(nullptr, Callback, 0, &result), CPSUI_CANCEL);
  EXPECT_EQ(t.reasons, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(result, DWORD(0));
  gTrace = nullptr;
}

// Three ways to fail: a negative answer to init, no pages added, and no callback at all. Only the
// second gets as far as asking for the header.
TEST_F(CompstuiTest, ARefusedInitOrASheetWithoutPagesFails) {
  struct Refuse {
    static LONG CALLBACK Proc(PPROPSHEETUI_INFO, LPARAM) { return -1; }
  };
  DWORD result = 0;
  EXPECT_EQ(entry_(nullptr, Refuse::Proc, 0, &result), ERR_CPSUI_GETLASTERROR);
  Trace t;
  t.pages = 0;
  gTrace = &t;
  EXPECT_EQ(entry_(nullptr, Callback, 0, &result), ERR_CPSUI_GETLASTERROR);
  EXPECT_EQ(t.reasons, (std::vector<int>{0, 1, 2}));  // destroy follows a successful init
  gTrace = nullptr;
  EXPECT_EQ(entry_(nullptr, nullptr, 0, &result), ERR_CPSUI_GETLASTERROR);
}

}  // namespace

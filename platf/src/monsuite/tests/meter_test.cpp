// The cable test's meter: its range and position as the progress callback
// sets them, its text and the inverse done part.
#include "cable_test.h"
#include "dialog_fixture.h"
#include "dialog_templates.h"
#include "status_meter.h"

namespace {

using statmon_test::DialogTest;

// Drives the meter in a modeless cable test dialog, through StatusMeterUpdate and through messages
// of its own, and checks both the numbers the meter reports and the pixels it paints. InitUIMeter
// has to register the meter's window class before the dialog is created from its template.
// StatusMeterUpdate reaches the meter through Dialogs().cableTestDialog, which SetUp stores last;
// with that pointer null it changes nothing.
class MeterTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(statmon::InitUIMeter(nullptr));
    loaded_ = statmon::LoadDialogTemplate(180);
    ASSERT_NE(loaded_, 0u);
    dialog_ = CreateDialogIndirectParamW(Instance(), static_cast<LPCDLGTEMPLATEW>(CSLockResource(loaded_)), nullptr,
                                         statmon::CableTestDlgProc, 0);
    ASSERT_NE(dialog_, nullptr);
    ShowWindow(dialog_, SW_SHOW);
    statmon::Dialogs().cableTestDialog = dialog_;
  }
  void TearDown() override {
    // A test may have destroyed the dialog already. The template is freed only after the dialog is
    // gone.
    if (IsWindow(dialog_)) DestroyWindow(dialog_);
    CSFreeResource(loaded_);
    DialogTest::TearDown();
  }
  LRESULT Meter(UINT message) const { return SendDlgItemMessageW(dialog_, statmon::kMeterControl, message, 0, 0); }
  // Columns of the meter's middle row that show the done colour.
  int DoneColumns() const {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    EXPECT_TRUE(plat::ui::Picture(GetDlgItem(dialog_, statmon::kMeterControl), &width, &height, &rgba));
    const COLORREF done = GetSysColor(COLOR_WINDOWTEXT);
    int columns = 0;
    // The top row inside the border lies above the text.
    for (int x = 0; x < width; ++x) {
      // Four bytes a pixel, row 1: in a meter 100 wide, column 3 starts at byte (100 + 3) * 4 =
      // 412.
      const uint8_t* p = &rgba[(size_t(1) * size_t(width) + size_t(x)) * 4];
      if (RGB(p[0], p[1], p[2]) == done) ++columns;
    }
    // Kept for the caller's expected share of the width; mutable because counting is const.
    meterWidth_ = width;
    return columns;
  }

  ULONG loaded_ = 0;
  HWND dialog_ = nullptr;
  mutable int meterWidth_ = 0;
};

TEST_F(MeterTest, TheFirstStepSetsTheRangeAndLaterStepsOnlyThePosition) {
  statmon::StatusMeterUpdate(1, 40);
  EXPECT_EQ(Meter(statmon::kMeterGetRange), 40);
  EXPECT_EQ(Meter(statmon::kMeterGetPosition), 1);
  // 1 * 100 / 40 is 2.5, cut to 2.
  EXPECT_EQ(statmon::MeterText(1, 40), u"2%");
  const int early = DoneColumns();
  EXPECT_NEAR(early, meterWidth_ / 40, 2);
  // A step after the first passes 0 as its range, and the meter keeps 40, so position 20 is half.
  statmon::StatusMeterUpdate(20, 0);
  EXPECT_EQ(Meter(statmon::kMeterGetRange), 40);
  EXPECT_EQ(Meter(statmon::kMeterGetPosition), 20);
  // The width was set by the count above, so the order in which these arguments are evaluated does
  // not matter.
  EXPECT_NEAR(DoneColumns(), meterWidth_ / 2, 2);
  Snapshot(dialog_, "cable_test_running");
  // A later first step starts the meter over.
  statmon::StatusMeterUpdate(1, 10);
  EXPECT_EQ(Meter(statmon::kMeterGetRange), 10);
  EXPECT_EQ(Meter(statmon::kMeterGetPosition), 1);
}

TEST_F(MeterTest, TheDialogKeepsItsPictureWhileItIsOpen) {
  EXPECT_NE(statmon::Dialogs().cableTestPicture, nullptr);
  // Closing the dialog clears both of its entries in the dialog state, which is what makes the
  // later update harmless.
  DestroyWindow(dialog_);
  EXPECT_EQ(statmon::Dialogs().cableTestDialog, nullptr);
  EXPECT_EQ(statmon::Dialogs().cableTestPicture, nullptr);
  statmon::StatusMeterUpdate(1, 40);  // nothing to update any more
  EXPECT_EQ(statmon::Dialogs().meterRange, 0);
}

TEST_F(MeterTest, ARangeOfZeroShowsNothingDone) {
  SendDlgItemMessageW(dialog_, statmon::kMeterControl, statmon::kMeterSetPosition, 7, 0);
  // Position 7 of range 0 has no share to work out; not one column is painted as done.
  SendDlgItemMessageW(dialog_, statmon::kMeterControl, statmon::kMeterSetRange, 0, 0);
  EXPECT_EQ(DoneColumns(), 0);
  // 256 is DLGC_STATIC, the dialog code of a static control.
  EXPECT_EQ(SendDlgItemMessageW(dialog_, statmon::kMeterControl, WM_GETDLGCODE, 0, 0), 256);
}

TEST_F(MeterTest, WithoutTheDialogTheCallbackDoesNothing) {
  statmon::Dialogs().cableTestDialog = nullptr;
  statmon::StatusMeterUpdate(1, 40);
  EXPECT_EQ(statmon::Dialogs().meterRange, 0);
  EXPECT_EQ(statmon::Dialogs().meterPosition, 0);
  EXPECT_TRUE(statmon::InitUIMeter(nullptr));  // a second registration finds the class
}

TEST(MeterText, IsThePercentDoneAndZeroForNoRange) {
  struct Case {
    uint16_t position, range;
    const char16_t* text;
  };
  // The 65535 row needs a product wider than 16 bits: 65535 * 100 is 6553500. One of three is
  // 33.3, cut to 33.
  const Case cases[] = {{1, 40, u"2%"},   {20, 40, u"50%"},        {40, 40, u"100%"},
                        {0, 0, u"0%"},    {5, 0, u"0%"},           {65535, 65535, u"100%"},
                        {1, 3, u"33%"},   {60, 40, u"150%"}};  // a position past the range is shown as it is
  for (const Case& c : cases)
    EXPECT_EQ(statmon::MeterText(c.position, c.range), c.text) << c.position << "/" << c.range;
}

}  // namespace

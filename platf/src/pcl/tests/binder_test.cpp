// The encapsulator's printer-management binder: made when the model's
// option word asks for it, and reached by the calls that go to a binder.
#include "pml_fixture.h"

#include "encapsulator_fixture.h"

namespace {

using pcltest::FakeBinder;
using pcltest::TestEncapsulator;
using pmltest::PmlCapsChanges;

struct EncapsulatorBinderTest : pmltest::PmlTest {
  std::unique_ptr<TestEncapsulator> Make(const PmlCapsChanges& c, const char16_t* port = u"LPT1:") {
    UseCaps(c);
    long err = 1;
    std::unique_ptr<TestEncapsulator> e(new TestEncapsulator(caps.get(), &err, port, pmltest::kPrinter));
    EXPECT_EQ(err, 0);
    return e;
  }
  LONG BeginJob(TestEncapsulator& e) {
    DeviceContext dc{};
    return e.BeginJob(&dc, 1, nullptr, pmltest::W(pmltest::kPrinter), 0, pmltest::W(u"LPT1:"), 0);
  }
};

TEST_F(EncapsulatorBinderTest, OptionBitTwoOfWordOneAsksForTheBinder) {
  PmlCapsChanges c;
  for (uint32_t option : {0x00u, 0x01u, 0xFDu}) {
    c.option1 = option;
    EXPECT_EQ(Make(c)->Binder(), nullptr) << option;
  }
  c.option1 = 0x02;
  auto e = Make(c);
  ASSERT_NE(e->Binder(), nullptr);
  EXPECT_EQ(e->StatusLevel(), 0);  // a local printer has no printer management
}

TEST_F(EncapsulatorBinderTest, ALocalPrintersControlCodesGoInBandToItsPrinter) {
  PmlCapsChanges c;
  c.option1 = 0x02;
  c.pathFlags1 = 1;
  auto e = Make(c);
  ASSERT_NE(e->Binder(), nullptr);
  EXPECT_EQ(e->RegisterEventMessage(55, nullptr, 0), 0);  // status level 0: no registration
  EXPECT_EQ(e->ControlPrinter(110, 0, pmltest::W(u"LPT1:")), 0);
  const pmltest::Bytes r300 = {0x04, 0x00, 0x06, 0x01, 0x04, 0x01, 0x05, 0x01, 0x01, 0x04, 0x02, 0x01, 0x2C};
  EXPECT_EQ(pmltest::PortBytes(), pmltest::Concat({{0x1B}, pmltest::Text("&b17WPML "), r300}));
  EXPECT_TRUE(pmltest::PortBytes(pmltest::kOtherPort).empty());
  // Codes the encapsulator answers itself do not reach the binder.
  EXPECT_EQ(e->ControlPrinter(122, 0, pmltest::W(u"LPT1:")), 0);
  EXPECT_EQ(pmltest::PortBytes().size(), 1 + 9 + r300.size());
}

TEST_F(EncapsulatorBinderTest, ATableWithoutTheObjectAnswersThroughTheEncapsulator) {
  PmlCapsChanges c;
  c.option1 = 0x02;
  auto e = Make(c);
  EXPECT_EQ(e->ControlPrinter(112, 3, pmltest::W(u"LPT1:")), -1805);  // row 30 is table 4's only
  USHORT pen = 0;
  EXPECT_EQ(e->Binder()->QueryCCMPen(1, &pen), 0);
  EXPECT_EQ(pen, 23);
}

TEST_F(EncapsulatorBinderTest, JobsOpenAndCloseTheBindersJob) {
  PmlCapsChanges c;
  auto e = Make(c);
  FakeBinder binder;
  e->SetBinder(&binder);
  ASSERT_EQ(BeginJob(*e), 0);
  EXPECT_EQ(e->EndJob(0), 0);
  EXPECT_EQ(binder.jobCalls, (std::vector<std::string>{"open", "close"}));
  binder.jobCalls.clear();
  ASSERT_EQ(BeginJob(*e), 0);
  e->EndJob(1);
  EXPECT_EQ(binder.jobCalls, (std::vector<std::string>{"open", "cancel", "close"}));
  binder.jobCalls.clear();
  binder.openResult = -1804;
  e->path = nullptr;
  EXPECT_EQ(BeginJob(*e), -1804);
  EXPECT_EQ(e->path, nullptr);  // no data path for a job that did not open
}

TEST_F(EncapsulatorBinderTest, ANetworkPortWithoutItsPrinterHasNoStatusLevel) {
  PmlCapsChanges c;
  c.option1 = 0x02;
  // The binder of the encapsulator uses the system's libraries; without a
  // network printer behind the port its status level is 0.
  auto e = Make(c, u"NETPRN9");
  ASSERT_NE(e->Binder(), nullptr);
  EXPECT_EQ(e->StatusLevel(), 0);
  HWND window = reinterpret_cast<HWND>(uintptr_t(0x1234));
  EXPECT_EQ(e->RegisterEventMessage(55, window, 0x406), 0);
  EXPECT_EQ(e->UnregisterEventMessage(55, window), 0);
}

}  // namespace

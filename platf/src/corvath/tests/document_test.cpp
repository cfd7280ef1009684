// The document: page order, copies, collation, blank sheets, options and
// the job around the pages.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dc_functions.h"
#include "document.h"
#include "virtual_printer.h"
#include "vp_fixture.h"

using namespace vptest;

namespace {

using Strings = std::vector<std::string>;

// The page order as the printed table states it, written out per case.
std::vector<int> ModelOrder(unsigned flags, int count) {
  std::vector<int> out;
  const bool duplex = flags & 0x08;
  // A duplex pass prints one side of each sheet, so it has half as many positions as pages,
  // rounded up: five pages give three.
  const int positions = duplex ? (count + 1) / 2 : count;
  const bool odd = count % 2 == 1;
  for (int n = 1; n <= positions; ++n) {
    int k = n;
    if (!duplex) {
      k = (flags & 0x20) ? count - n + 1 : n;
    } else {
      // The mask leaves out 0x04, so 0x0c orders pages exactly as 0x08 does.
      switch (flags & 0x2B) {
        case 0x08: case 0x09: case 0x29: k = 2 * n - 1; break;
        // An odd count adds 1 so that the sheet without a back comes first: five pages give 6, 4,
        // 2, and the 6 becomes 0 below. Four pages give 4, 2.
        case 0x0a: k = count - 2 * n + 2 + (odd ? 1 : 0); break;
        case 0x0b: case 0x2b: k = count - 2 * n + 2; break;
        case 0x28: k = count - 2 * n + 1 + (odd ? 1 : 0); break;
        case 0x2a: k = 2 * n; break;
      }
    }
    // A number past the last page stands for a blank sheet and is stored as 0.
    out.push_back(k > count ? 0 : k);
  }
  return out;
}

TEST(PageOrder, MatchesTheTableForOneToSixPages) {
  for (unsigned flags : {0x00u, 0x20u, 0x08u, 0x09u, 0x0au, 0x0bu, 0x28u, 0x29u, 0x2au, 0x2bu, 0x04u, 0x24u, 0x0cu}) {
    for (int count = 1; count <= 6; ++count) {
      const std::vector<int> expected = ModelOrder(flags, count);
      std::vector<int> got;
      for (int n = 1; n <= int(expected.size()); ++n) {
        const int k = DocPageAt(USHORT(flags), USHORT(count), USHORT(n));
        // DocPageAt may answer with a number above the count for a blank sheet, so it is brought
        // to the model's 0 before comparing.
        got.push_back(k > count ? 0 : k);
      }
      EXPECT_EQ(got, expected) << "flags " << flags << " count " << count;
    }
  }
  // Hand-checked: five pages, the odd pass and the reverse even pass.
  EXPECT_EQ(ModelOrder(0x08, 5), (std::vector<int>{1, 3, 5}));
  // Fixed lists check the model itself, since the loop above would also pass if model and code
  // shared a mistake.
  EXPECT_EQ(ModelOrder(0x0a, 5), (std::vector<int>{0, 4, 2}));
}

// Runs each test against a bound context whose pages write what happens to them into log. log may
// be used by pages until TearDown has destroyed the document, which happens before the members go
// away.
class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    printers::AddDriver();
    InstallModel(3);
    AddPrinter(kPrinter);
    ASSERT_TRUE(plugin.ok());
    // The factory setting outlasts the test, so the earlier one is kept and put back in TearDown.
    previous = VPSetRendererFactory(MakeRecordingRenderer);
    dc = std::make_unique<DeviceContext>();
    std::memset(static_cast<void*>(dc.get()), 0, sizeof(DeviceContext));
    DCDriverSettings s{};
    ASSERT_EQ(DCCreate(kDCOrdinary, 2, dc.get(), W(kPrinter), W(u"LPT1:"), nullptr, &s, nullptr, 1, 0), 0);
    // Drops what the setup recorded, so the plugin lines checked later come from the document
    // alone.
    plugin.Clear();
  }
  void TearDown() override {
    // A test that stops short of completion aborts like the driver does.
    if (doc) DocAbortDocument(doc, dc.get(), 0, 1);
    // The document goes before the context it was created on.
    DocDestroy(doc);
    DCDestroy(dc.get(), 1);
    VPSetRendererFactory(previous);
  }
  // Overwrites doc, so a test that creates a second document must destroy the first one
  // beforehand.
  LONG Create(USHORT presentation = 0, USHORT flags = 0) { return DocCreate(&doc, dc.get(), presentation, flags); }
  // Hands each new page to the document, which deletes it; the log's delete entries show when.
  void Register(int pages, LONG renderResult = 0) {
    for (int i = 1; i <= pages; ++i)
      ASSERT_EQ(DocRegisterPage(doc, dc.get(), new RecordingPage(i, &log, renderResult)), 0);
  }
  // Only the renderings, as "id:number final".
  Strings Renders() const {
    Strings out;
    // Turns "3:render 1 1" into "3:1 1", which is page id, number and final flag, and skips the
    // other entries.
    for (const std::string& s : log)
      if (s.find(":render ") != std::string::npos) out.push_back(s.substr(0, s.find(':')) + ":" + s.substr(s.find("render ") + 7));
    return out;
  }

  Plugin plugin;
  VPRendererFactory previous = nullptr;
  std::unique_ptr<DeviceContext> dc;
  Document* doc = nullptr;
  Strings log;
};

// Each page is rendered, destroyed and deleted before the next is registered, so no page has to be
// held until completion.
TEST_F(DocumentTest, DefaultOptionsRenderEachPageOnRegistration) {
  ASSERT_EQ(Create(), 0);
  Register(3);
  EXPECT_EQ(log, (Strings{"1:render 1 1", "1:destroy 0", "1:destroy 1", "1:delete", "2:render 2 1", "2:destroy 0",
                          "2:destroy 1", "2:delete", "3:render 3 1", "3:destroy 0", "3:destroy 1", "3:delete"}));
  EXPECT_EQ(+dc->currentPage, nullptr);
  EXPECT_EQ(DocDocumentComplete(doc, dc.get()), 0);
  EXPECT_FALSE(dc->virtualPrinter->JobOpen());
  EXPECT_EQ(plugin.Lines({"EndJob"}), (Strings{"EndJob 0"}));
}

TEST_F(DocumentTest, ReverseRegistrationWaitsForCompletion) {
  ASSERT_EQ(Create(kDocReverseRegistration), 0);
  Register(3);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(DocDocumentComplete(doc, dc.get()), 0);
  // The last page registered comes out first, while the number counts output positions: page 3
  // gets number 1.
  EXPECT_EQ(Renders(), (Strings{"3:1 1", "2:2 1", "1:3 1"}));
}

TEST_F(DocumentTest, CopiesRenderEachPageAgainKeepingItUntilTheLast) {
  ASSERT_EQ(Create(), 0);
  ASSERT_EQ(DocSetCopyCount(doc, 3), 0);
  Register(1);
  // The final flag is 1 only on the last copy, and an init comes before each repeat, so three
  // copies need two inits.
  EXPECT_EQ(log, (Strings{"1:render 1 0", "1:init 1", "1:render 1 0", "1:init 1", "1:render 1 1", "1:destroy 0",
                          "1:destroy 1", "1:delete"}));
}

TEST_F(DocumentTest, CollatedCopiesRepeatThePassWithInitPage) {
  ASSERT_EQ(Create(0, kDocCollate), 0);
  ASSERT_EQ(DocSetCopyCount(doc, 3), 0);
  Register(2);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(DocDocumentComplete(doc, dc.get()), 0);
  // Only the last pass is final; a page is destroyed after its final rendering alone.
  EXPECT_EQ(Renders(), (Strings{"1:1 0", "2:2 0", "1:1 0", "2:2 0", "1:1 1", "2:2 1"}));
  int inits = 0, destroys = 0;
  for (const std::string& s : log) {
    inits += s.find(":init ") != std::string::npos;
    destroys += s.find(":destroy 0") != std::string::npos;
  }
  // Three passes over two pages need an init before each repeat: 2 pages * 2 repeats = 4.
  EXPECT_EQ(inits, 4);
  EXPECT_EQ(destroys, 2);
}

TEST_F(DocumentTest, ManualDuplexReversePassStartsWithABlankSheet) {
  // Flags 0x0a with five pages give the order 0, 4, 2, where 0 is the blank sheet. Copies are made
  // sheet by sheet, so the blank one is also doubled.
  ASSERT_EQ(Create(0, 0x0a), 0);
  ASSERT_EQ(DocSetCopyCount(doc, 2), 0);
  Register(5);
  EXPECT_EQ(DocRenderRegisteredPages(doc, dc.get()), 0);
  // Blank sheet twice (two copies), then pages 4 and 2 twice each.
  EXPECT_EQ(plugin.Lines({"PickAndKick"}).size(), 2u);
  EXPECT_EQ(Renders(), (Strings{"4:4 0", "4:4 1", "2:2 0", "2:2 1"}));
}

TEST_F(DocumentTest, OptionCodes) {
  ASSERT_EQ(Create(), 0);
  EXPECT_EQ(DocSetCopyCount(doc, 0), kDocNoCopies);
  // 0x02 means nothing without the duplex bit 0x08: it is dropped with a warning and the options
  // read back as 0. The same bit within 0x0a is accepted, while 0x40 is refused outright.
  EXPECT_EQ(DocSetOutputOptions(doc, 0x02), kDocWarningFlagDropped);
  EXPECT_EQ(DocGetOutputOptions(doc) & 0xFFFF, 0);
  EXPECT_EQ(DocSetOutputOptions(doc, 0x40), kDocBadFlags);
  EXPECT_EQ(DocSetOutputOptions(doc, 0x0a), 0);
  EXPECT_EQ(DocGetOutputOptions(doc) & 0xFFFF, 0x0a);
  EXPECT_EQ(DocSetPresentationOptions(doc, 2), kDocBadPresentation);
  EXPECT_EQ(DocSetPresentationOptions(doc, 1), 0);
  EXPECT_EQ(DocGetPresentationOptions(doc) & 0xFFFF, 1);
  EXPECT_EQ(DisplayDuplexDlg(nullptr, 0x04), 2);
  EXPECT_EQ(DocDocumentComplete(doc, dc.get()), 0);
}

TEST_F(DocumentTest, BadCreationsOpenNoJob) {
  EXPECT_EQ(Create(2, 0), kDocBadPresentation);
  EXPECT_FALSE(dc->virtualPrinter->JobOpen());
  // A refused creation is still followed by DocDestroy, and doc is cleared so that TearDown does
  // not destroy it a second time.
  DocDestroy(doc);
  doc = nullptr;
  EXPECT_EQ(Create(0, 0x80), kDocBadFlags);
  EXPECT_FALSE(dc->virtualPrinter->JobOpen());
  DocDestroy(doc);
  doc = nullptr;
  EXPECT_EQ(DocCreate(nullptr, dc.get(), 0, 0), -4);
  EXPECT_FALSE(dc->virtualPrinter->JobOpen());
  dc->version = 1905;
  EXPECT_EQ(Create(), -4);
  // Put back before TearDown, which still has to destroy this context.
  dc->version = kDeviceContextVersion;
  EXPECT_FALSE(dc->virtualPrinter->JobOpen());
  EXPECT_TRUE(plugin.Lines({"BeginJob"}).empty());
}

TEST_F(DocumentTest, RenderErrorEndsTheJobAndTheNextJobPrints) {
  ASSERT_EQ(Create(kDocReverseRegistration), 0);
  Register(2, -1400);
  // The page's own error comes back unchanged and the job is closed with EndJob 1 during
  // completion. The second document then shows that the same context can print again.
  EXPECT_EQ(DocDocumentComplete(doc, dc.get()), -1400);
  EXPECT_FALSE(dc->virtualPrinter->JobOpen());
  EXPECT_EQ(plugin.Lines({"EndJob"}), (Strings{"EndJob 1"}));
  DocDestroy(doc);
  doc = nullptr;
  log.clear();
  ASSERT_EQ(Create(), 0);
  Register(1);
  EXPECT_EQ(Renders(), (Strings{"1:1 1"}));
  EXPECT_EQ(DocDocumentComplete(doc, dc.get()), 0);
  EXPECT_EQ(plugin.Lines({"BeginJob", "EndJob"}),
            (Strings{"BeginJob 0 LPT1: Office 0 LPT1: 0", "EndJob 1", "BeginJob 0 LPT1: Office 0 LPT1: 0", "EndJob 0"}));
}

TEST_F(DocumentTest, AbortDestroysPagesAndAbortsTheJob) {
  ASSERT_EQ(Create(kDocReverseRegistration), 0);
  Register(2);
  EXPECT_EQ(DocAbortDocument(doc, dc.get(), 1, 1), 0);
  // Pages that were never rendered get only "destroy 1", without the "destroy 0" that follows a
  // final rendering.
  EXPECT_EQ(log, (Strings{"2:destroy 1", "2:delete", "1:destroy 1", "1:delete"}));
  EXPECT_FALSE(dc->virtualPrinter->JobOpen());
  EXPECT_EQ(DocAbortDocument(nullptr, dc.get(), 1, 1), 0);
}

}  // namespace

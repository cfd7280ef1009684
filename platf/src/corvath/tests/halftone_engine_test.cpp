// The engine binding over the three built engine libraries.
#include <gtest/gtest.h>

#include <plat/root.h>

#include "halftone_engine.h"
#include "halftone_fixture.h"
#include "vp_job_renderer.h"

namespace {

TEST(HalftoneEngineBinding, LibraryFollowsTheOS) {
  EXPECT_EQ(std::u16string(EngineLibraryFor(TQZOSWin32s).fileName), u"htengine1.DLL");
  EXPECT_EQ(std::u16string(EngineLibraryFor(TQZOSWinNT).fileName), u"htengine2.DLL");
  EXPECT_EQ(std::u16string(EngineLibraryFor(TQZOSWin95).fileName), u"htengine3.DLL");
  // An unknown system falls back to the same library as TQZOSWin95.
  EXPECT_EQ(std::u16string(EngineLibraryFor(TQZOSUnknown).fileName), u"htengine3.DLL");
  EXPECT_STREQ(EngineLibraryFor(TQZOSWin95).names[8], "TKHTHalfToneBand");
  EXPECT_STREQ(EngineLibraryFor(TQZOSWin95).toolkitNames[2], "TKSetHTCB");
  EXPECT_STREQ(EngineLibraryFor(TQZOSWinNT).names[13], "HTSetHTCB");
  // The NT entry has no toolkit names, which the noToolkit case below relies on.
  EXPECT_EQ(EngineLibraryFor(TQZOSWinNT).toolkitNames[0], nullptr);

  for (const char* platform : {"0", "2"}) {
    // Set before the engine is built, since the default constructor picks its library from this
    // setting. Platform 1 has a test of its own below.
    plat::machine::Set("OSPlatform", platform);
    HalftoneEngine engine;
    EXPECT_EQ(engine.State(), EngineState::Usable) << platform;
    EXPECT_EQ(engine.StartJob(nullptr), 0);
    EXPECT_EQ(engine.FlushRasters(0), 0);
    EXPECT_EQ(engine.MemoryReq(0, 0, 0), 0);
    EXPECT_EQ(engine.EndJob(nullptr), 0);
  }
}

// Whatever makes the engine unusable, every call answers -1400 and the job
// does not open.
TEST(HalftoneEngineBinding, UnusableEngineAnswersNotLoaded) {
  // Each case starts from the working NT entry and spoils one thing, so a failure can be traced to
  // a single cause.
  EngineLibrary absent = EngineLibraryFor(TQZOSWinNT);
  absent.fileName = u"htabsent.DLL";
  EngineLibrary misnamed = EngineLibraryFor(TQZOSWinNT);
  // Spelled with a small s in "space", unlike the engine method SkipWhiteSpace; a difference in
  // case alone is enough for the entry not to be found.
  misnamed.names[9] = "HTSkipWhitespace";
  EngineLibrary noToolkit = EngineLibraryFor(TQZOSWinNT);  // OS code 1 needs the toolkit names
  struct Case {
    const char* what;
    const EngineLibrary* library;
    TQZOS os;
  } cases[] = {{"missing library", &absent, TQZOSWinNT},
               {"missing entry", &misnamed, TQZOSWinNT},
               {"missing toolkit entries", &noToolkit, TQZOSWin95}};
  for (const Case& c : cases) {
    auto engine = std::make_unique<HalftoneEngine>(*c.library, c.os);
    EXPECT_EQ(engine->State(), EngineState::Failed) << c.what;
    EXPECT_EQ(engine->StartPage(nullptr), kEngineNotLoaded) << c.what;
    EXPECT_EQ(engine->SkipWhiteSpace(4, nullptr), kEngineNotLoaded);
    EXPECT_EQ(engine->SaveState(0), kEngineNotLoaded);
    EXPECT_EQ(engine->SetCallbacks(&engine->Callbacks(), 0), kEngineNotLoaded);
    long err = 0;
    // The renderer takes over the engine and passes the failure of the job start out through err,
    // so the engine pointer is empty from here on.
    VPRenderer renderer(std::move(engine), err);
    EXPECT_EQ(err, kEngineNotLoaded) << c.what;
  }
}

// A virtual printer's default renderer binds this machine's engine.
TEST(HalftoneEngineBinding, DefaultJobRendererBindsTheEngine) {
  VPJobRenderer* renderer = nullptr;
  ASSERT_EQ(VPMakeEngineRenderer(nullptr, nullptr, &renderer), 0);
  ASSERT_NE(renderer, nullptr);
  // Both values start at 5 so that the zeros below prove EndPage wrote them, even though no page
  // was started.
  long saved = 5;
  ULONG info = 5;
  EXPECT_EQ(renderer->ReceiveText(nullptr, 0), -4);
  renderer->EndPage(&saved, &info);
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(info, 0u);
  delete renderer;
  EXPECT_EQ(VPMakeEngineRenderer(nullptr, nullptr, nullptr), -4);
}

// The engine holds 64 worlds: the next InitWorld fails, and that engine
// stays failed instead of reaching a world it does not have.
TEST(HalftoneEngineBinding, FailedWorldLeavesTheEngineFailed) {
  // Holding the engines in the vector keeps all 64 worlds taken while the extra one is built.
  std::vector<std::unique_ptr<HalftoneEngine>> engines;
  for (int i = 0; i < 64; ++i) {
    engines.push_back(std::make_unique<HalftoneEngine>());
    ASSERT_EQ(engines.back()->State(), EngineState::Usable) << i;
  }
  HalftoneEngine extra;
  EXPECT_EQ(extra.State(), EngineState::Failed);
  EXPECT_EQ(extra.StartJob(nullptr), kEngineNotLoaded);
  // Destroying one engine gives its world back, and the next engine built can use it. The failed
  // one stays alive meanwhile without getting in the way.
  engines.pop_back();
  HalftoneEngine again;
  EXPECT_EQ(again.State(), EngineState::Usable);
}

TEST(HalftoneEngineBinding, CallbacksTableInOrder) {
  HalftoneCallbacks t;
  FillHalftoneCallbacks(&t);
  EXPECT_EQ(t.sendRasterMayYield, &HTCBSendRasterMayYield);
  EXPECT_EQ(t.getQZRaster, &HTCBGetQZRaster);
  EXPECT_EQ(t.sendQZRaster, &HTCBSendQZRaster);
  EXPECT_EQ(t.getIndexColor, &HTCBGetIndexColor);
  // With a null argument this callback reports 0, while the ones below answer -5.
  EXPECT_EQ(HTCBSendRasterMayYield(nullptr), 0);
  EXPECT_EQ(HTCBGetInputRaster32(nullptr, nullptr), -5);
  EXPECT_EQ(t.saveData(nullptr, 0, 0), -5);
  EXPECT_EQ(t.restoreData(nullptr, 0, 0), -5);
}

struct EnginePage : HalftonedPage {
  void FourPlanes() {
    // Black at 600 against colour at 300 gives the black plane two sample rows for each colour
    // row.
    Mode({{0, 600, 600, 1}, {2, 300, 300, 1}, {4, 300, 300, 1}, {6, 300, 300, 1}}, 600, 300);
  }
};

// The renderer's calls in order, through a real engine.
TEST_F(EnginePage, CallOrder) {
  Use(std::make_unique<HalftoneEngine>());
  ASSERT_EQ(err, 0);
  FourPlanes();
  // The bands cover the same area: 32 by 8 black pixels at 600 match 16 by 4 colour pixels at 300.
  // A fill of 0xFF means no ink in either.
  auto black = Band(32, 8, 1, 1, 0xFF);
  auto colour = Band(16, 4, 3, 8, 0xFF);
  ASSERT_EQ(Start(black.get(), colour.get()), 0);
  ASSERT_EQ(Receive(black.get(), colour.get()), 0);
  ASSERT_EQ(renderer->ReceiveBlankBand(240), 0);
  ASSERT_EQ(renderer->EndPage(), 0);
  // Destroying the renderer is what ends the job, so this has to happen before the log is
  // compared, or EndJob would be absent.
  renderer.reset();
  EXPECT_EQ(calls, (std::vector<std::string>{"StartJob", "StartPage", "SetConfiguration", "HalfToneBand",
                                             "SkipWhiteSpace", "EndPage", "EndJob"}));
}

// OS code 1 binds htengine3 and registers the callbacks through the toolkit
// as well; the band goes through as on the other systems.
TEST_F(EnginePage, ToolkitEngineForOSCode1) {
  plat::machine::Set("OSPlatform", "1");
  auto ht = std::make_unique<HalftoneEngine>();
  EXPECT_EQ(ht->OSCode(), TQZOSWin95);
  EXPECT_EQ(ht->State(), EngineState::Usable);
  EXPECT_EQ(ht->SetCallbacks(&ht->Callbacks(), 0), 0);
  // A null table is refused with the same code as an unloaded engine, although this engine is
  // usable.
  EXPECT_EQ(ht->SetCallbacks(nullptr, 0), kEngineNotLoaded);
  Use(std::move(ht));
  ASSERT_EQ(err, 0);
  FourPlanes();
  auto black = Band(32, 8, 1, 1, 0xFF);
  auto colour = Band(16, 4, 3, 8, 0x00);
  ASSERT_EQ(Start(black.get(), colour.get()), 0);
  ASSERT_EQ(Receive(black.get(), colour.get()), 0);
  // One output row for each of the four colour rows.
  ASSERT_EQ(enc->rows.size(), 4u);
  // The slots are two for black and one for each of three colours, five in all, so 4 is the index
  // of the last one.
  EXPECT_EQ(enc->rows[0].last, 4);  // black source: ink everywhere
  EXPECT_EQ(renderer->EndPage(), 0);
}

TEST_F(EnginePage, IndexColorBoundsItsIndex) {
  Use(nullptr);
  FourPlanes();
  page.palette[3] = 0xAABBCCDD;
  page.palette[255] = 0x11223344;
  // The palette is filled first, and the page has to be started before the callback can look a
  // colour up through the renderer.
  ASSERT_EQ(Start(nullptr, nullptr), 0);
  // The colour moves up by one byte: 0xAABBCCDD loses its top byte AA and gets a zero byte at the
  // bottom.
  EXPECT_EQ(HTCBGetIndexColor(3, renderer.get()), 0xBBCCDD00u);
  EXPECT_EQ(HTCBGetIndexColor(255, renderer.get()), 0x22334400u);
  // An index past the table gives the colour of entry 255. Keeping only the low byte of 0x10000
  // would have given entry 0 instead.
  EXPECT_EQ(HTCBGetIndexColor(0x10000, renderer.get()), 0x22334400u);
}

}  // namespace

#include <gtest/gtest.h>

#include <nt/profile.h>

#include "comm_path.h"
#include "core_caps.h"

namespace {

TEST(PortType, FromTheName) {
  const std::pair<const char16_t*, PORTTYPE> cases[] = {
      {u"lpt1:", PortTypeLpt},    {u"COM2", PortTypeCom},          {u"FILE:", PortTypeFile},
      {u"c:\\out.prn", PortTypeFile}, {u"\\\\server\\printer", PortTypeNetwork}, {u"Ne00:", PortTypeNetwork},
      {u"", PortTypeNetwork},
  };
  for (auto& [name, type] : cases) EXPECT_EQ(GetPortType(const_cast<WCHAR*>(name)), type);
}

struct Choice {
  uint32_t pathFlags1;
  const char16_t* port;
  bool printToFile;
  bool framed;
  int mode;  // of a framed path
};

// Framing only when the model asks for it (bit 1 of the second path word);
// then mode 3 for network and file ports or print-to-file, else mode 2
// (mode 1 would need bidirectional use, which this system never reports).
TEST(PathChoice, Matrix) {
  const Choice cases[] = {
      {0, u"LPT1:", false, false, 0},      {0, u"FILE:", true, false, 0},
      {2, u"LPT1:", false, true, 2},       {2, u"FILE:", false, true, 3},
      {2, u"\\\\srv\\pr", false, true, 3}, {2, u"LPT1:", true, true, 3},
      {0xFFFFFFFD, u"LPT1:", false, false, 0},
  };
  for (const Choice& c : cases) {
    coretest::CapsChanges changes;
    changes.pathFlags1 = c.pathFlags1;
    long err = 0;
    auto caps = coretest::OpenCaps(changes, &err);
    ASSERT_EQ(err, 0);
    WriteProfileStringW(u"pathmon,COMMON", u"PrintToFile", c.printToFile ? u"1" : nullptr);
    DataCommPath* path = nullptr;
    // No printer of that name: the path exists but has no spooler document.
    EXPECT_EQ(CreateAndOpenStreamPath(nullptr, &path, const_cast<WCHAR*>(c.port), caps.get(), nullptr,
                                      const_cast<WCHAR*>(u"No Such Printer")),
              kPathSpoolerUnavailable);
    ASSERT_NE(path, nullptr);
    auto* framed = dynamic_cast<FramedCommPath*>(path);
    EXPECT_EQ(framed != nullptr, c.framed) << c.pathFlags1;
    if (framed) {
      const int mode = framed->IsMode1() ? 1 : framed->IsMode2() ? 2 : framed->IsMode3() ? 3 : 0;
      EXPECT_EQ(mode, c.mode);
    } else {
      EXPECT_NE(dynamic_cast<BufferedCommPath*>(path), nullptr);
    }
    EXPECT_EQ(path->IsPathOpen(), 0);
    delete path;
  }
}

}  // namespace

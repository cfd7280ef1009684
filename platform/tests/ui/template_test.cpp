// The template reader refuses what is not a whole template.
#include <gtest/gtest.h>

#include <vector>

#include <nt/resource.h>

#include "dialog_template.h"

namespace {

// Copies dialog resource 102 out of the running module. An empty vector means the resource was not
// found, so callers assert on that first: with no bytes the prefix loop below would pass without
// testing anything.
std::vector<uint8_t> Template102() {
  HRSRC r = FindResourceW(nullptr, MAKEINTRESOURCEW(102), RT_DIALOG);
  if (!r) return {};
  auto* p = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, r)));
  return std::vector<uint8_t>(p, p + SizeofResource(nullptr, r));
}

TEST(DialogTemplateReader, ReadsTheCompiledTemplate) {
  std::vector<uint8_t> t = Template102();
  ASSERT_FALSE(t.empty());
  plat::user::DialogTemplate d;
  ASSERT_TRUE(plat::user::ParseDialogTemplate(t.data(), t.size(), &d));
  EXPECT_EQ(d.caption, u"QZ Printer Setup Program");
  EXPECT_EQ(d.pointSize, 8);
  EXPECT_EQ(d.face, u"DejaVu Sans");
  ASSERT_EQ(d.items.size(), 4u);
  EXPECT_EQ(d.items[1].id, 1000);
  EXPECT_TRUE(d.items[1].className.ordinal);
  EXPECT_EQ(d.items[1].className.id, 0x85);
  // 0xFFFF is -1 in sixteen bits; the comparison holds only while ids are kept unsigned.
  EXPECT_EQ(d.items[0].id, 0xFFFF);
}

TEST(DialogTemplateReader, RefusesEveryCutAndTheExtendedLayout) {
  std::vector<uint8_t> t = Template102();
  ASSERT_FALSE(t.empty());
  plat::user::DialogTemplate d;
  // Every proper prefix is short somewhere (the last item's creation-data
  // count is its last two bytes).
  for (size_t n = 0; n < t.size(); ++n) EXPECT_FALSE(plat::user::ParseDialogTemplate(t.data(), n, &d)) << n;
  std::vector<uint8_t> extended = t;
  // The little-endian words 1 and 0xFFFF open an extended template. They overwrite the style of
  // the plain one and leave the length as it was.
  extended[0] = 1, extended[1] = 0, extended[2] = 0xFF, extended[3] = 0xFF;
  EXPECT_FALSE(plat::user::ParseDialogTemplate(extended.data(), extended.size(), &d));
  // A null pointer with a nonzero size has to be refused before the first byte is read.
  EXPECT_FALSE(plat::user::ParseDialogTemplate(nullptr, 10, &d));
}

}  // namespace

// The seven object tables against a copy typed from the printed table, in
// its own notation: "row identifier type flags tables events", flags and
// events given per table where they differ ("1:6 *:2"), e/m/v a masked
// event row (hex mask and value), "trap:e" an event raised on every trap.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pml_tables.h"

namespace {

// Turns each printed line into the row it stands for under one selector and compares the result
// with the built table. ExpectedRows does the parsing with Split and ListHas, and writes events as
// text in the same form that the test produces from the real rows, so identifiers, types, flags
// and the order of events are all compared. Two further tests cover unknown selectors and the
// event conditions themselves.
const char* const kPrinted[] = {
    "0 1.1.2.4 8 *:1 all",
    "1 1.1.2.6 1 *:2 all",
    "2 1.1.2.11 1 *:2 all",
    "3 1.1.2.21 2 *:1 all",
    "4 1.1.3.2 4 *:1 all",
    "5 1.1.3.6 4 *:1 all",
    "6 1.1.6.1.2 2 1:6,*:2 all 1=trap:1",
    "7 1.1.11.1.2 2 *:1 all",
    "9 1.3.3.2.4 2 *:5 1 *=trap:25",
    "10 1.4.1.2.1 8 *:5 all 1,2,4=10/1/1,19/400/400,18/1000/1000,2/4000/4000"
    " 16,32=10/1/1,14/40/40,19/400/400,18/1000/1000,2/4000/4000 64,128=10/1/1,18/1000/1000,2/4000/4000",
    "11 1.4.1.2.5 2 *:5 all *=trap:6",
    "12 1.4.1.2.8 8 *:5 2,4,16,32,64,128 2,4,64,128=11/1/1 16,32=11/1/1,39/10/10",
    "13 1.4.1.2.14 2 *:1 all",
    "14 1.4.1.2.15 2 *:1 all",
    "15 1.4.1.2.17 2 *:1 all",
    "16 1.4.1.2.19 2 *:5 1,2,4,64,128 *=trap:43",
    "17 1.4.1.2.20 1 *:3 1,2,4,64,128",
    "18 1.4.1.4.3.1.5 2 *:1 all",
    "19 1.4.1.4.3.1.6 2 *:1 all",
    "20 1.4.1.5.1.1 1 *:3 all",
    "21 1.4.1.5.1.4 8 1:7,*:3 1,2,64,128 *=22/1/0,23/2/0",
    "22 1.4.1.5.2.3 8 *:5 1,2,4,64,128 1,2,64,128=14/1/1,15/2/2 4=14/1/1",
    "23 1.4.1.5.2.4 8 *:5 1,2,64,128 1=16/1/1,17/2/2 2,64,128=17/2/2",
    "24 1.4.1.5.2.6 8 *:5 1 *=12/1/1,13/2/2",
    "27 1.4.1.5.2.10 8 *:5 1,2,4,64,128 1,2,64,128=39/1/1,40/2/2 4=38/1/1",
    "28 1.4.1.5.2.11 8 *:5 1 *=41/1/1,42/2/2",
    "29 1.4.1.5.3.1.1 4 *:1 1,2,4,16,32,64",
    "30 1.4.1.5.3.1.7 2 *:3 4",
    "31 1.4.1.5.3.2.1 4 *:1 1,2,64",
    "32 1.4.1.5.3.2.5 2 *:3 1,2,64,128",
    "33 1.4.1.5.3.2.6 2 *:3 1,2,64,128",
    "35 1.4.1.2.4 8 *:5 64,128 *=19/2/2,51/20/20,52/40/40",
    "36 1.4.1.5.3.1.3 8 *:1 128",
    "37 1.4.1.5.3.2.3 8 *:1 128",
};

const uint32_t kSelectors[] = {1, 2, 4, 16, 32, 64, 128};

// An empty string gives no parts, and a separator at the end adds no empty one.
std::vector<std::string> Split(const std::string& s, char c) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, c)) out.push_back(part);
  return out;
}

// Numbers are compared whole, so a list holding 16 does not match selector 1.
bool ListHas(const std::string& list, uint32_t selector) {
  if (list == "*" || list == "all") return true;
  for (const std::string& s : Split(list, ','))
    if (std::stoul(s) == selector) return true;
  return false;
}

struct Expected {
  std::vector<uint8_t> item;
  uint8_t type = 0;
  uint16_t flags = 0;
  std::string events;  // "e/test/mask/value;" in order
};

// A printed row that does not list the selector is left out of the map, and the test takes that as
// a row the table must leave empty.
std::map<int, Expected> ExpectedRows(uint32_t selector) {
  std::map<int, Expected> rows;
  for (const char* line : kPrinted) {
    std::vector<std::string> f = Split(line, ' ');
    if (!ListHas(f[4], selector)) continue;
    Expected e;
    std::vector<std::string> id = Split(f[1], '.');
    // An item is a zero, the count of identifier numbers and then one byte for each: 1.4.1.2.1
    // becomes 0, 5, 1, 4, 1, 2, 1.
    e.item = {0, uint8_t(id.size())};
    for (const std::string& n : id) e.item.push_back(uint8_t(std::stoul(n)));
    e.type = uint8_t(std::stoul(f[2]));
    // The first matching choice wins, so a special case must stand before the star: 1:6,*:2 gives
    // 6 for selector 1 and 2 for the others.
    for (const std::string& choice : Split(f[3], ',')) {
      auto kv = Split(choice, ':');
      if (ListHas(kv[0], selector)) {
        e.flags = uint16_t(std::stoul(kv[1]));
        break;
      }
    }
    // Fields from the sixth on are event choices, and again only the first one that fits the
    // selector counts.
    for (size_t i = 5; i < f.size(); ++i) {
      auto kv = Split(f[i], '=');
      if (!ListHas(kv[0], selector)) continue;
      for (const std::string& ev : Split(kv[1], ',')) {
        if (ev.rfind("trap:", 0) == 0) {
          // An event raised on every trap has test 3 and no mask or value: trap:25 becomes
          // 25/3/0/0.
          e.events += ev.substr(5) + "/3/0/0;";
        } else {
          auto p = Split(ev, '/');
          // Mask and value are printed in hex but compared in decimal: 19/400/400 becomes
          // 19/1/1024/1024.
          e.events += p[0] + "/1/" + std::to_string(std::stoul(p[1], nullptr, 16)) + "/" +
                      std::to_string(std::stoul(p[2], nullptr, 16)) + ";";
        }
      }
      break;
    }
    // Keyed by the printed number because the numbering has gaps, for example at 8 and 34.
    rows[std::stoi(f[0])] = e;
  }
  return rows;
}

TEST(PmlTables, EveryRowOfEveryTableIsThePrintedOne) {
  for (uint32_t selector : kSelectors) {
    SCOPED_TRACE(selector);
    const PMLObjectTable* table = PMLTableFor(selector);
    ASSERT_NE(table, nullptr);
    const std::map<int, Expected> expected = ExpectedRows(selector);
    for (int row = 0; row < kPMLTableRows; ++row) {
      SCOPED_TRACE(row);
      const PMLTableRow& r = (*table)[size_t(row)];
      auto it = expected.find(row);
      if (it == expected.end()) {
        EXPECT_EQ(r.item, nullptr);
        continue;
      }
      // Stops the test here, as the next line reads through the pointer.
      ASSERT_NE(r.item, nullptr);
      EXPECT_EQ(std::vector<uint8_t>(r.item, r.item + r.itemLength), it->second.item);
      EXPECT_EQ(r.type, it->second.type);
      EXPECT_EQ(r.flags, it->second.flags);
      std::string events;
      for (uint16_t i = 0; i < r.eventCount; ++i)
        events += std::to_string(r.events[i].event) + "/" + std::to_string(r.events[i].test) + "/" +
                  std::to_string(r.events[i].mask) + "/" + std::to_string(r.events[i].value) + ";";
      EXPECT_EQ(events, it->second.events);
    }
  }
}

TEST(PmlTables, OtherSelectorsChooseNoTable) {
  // 3 would be selectors 1 and 2 together, which shows that selectors are not combined as bits.
  for (uint32_t selector : {0u, 3u, 8u, 256u, 0xFFFFFFFFu}) EXPECT_EQ(PMLTableFor(selector), nullptr) << selector;
}

TEST(PmlTables, EventTests) {
  // A masked test compares the masked bits with the value, so clear holds while bit 0 is off: 0x2
  // passes and 0x3 fails.
  const PMLEventRow masked{10, kTestMasked, 0x1, 0x1}, clear{22, kTestMasked, 0x1, 0x0};
  const PMLEventRow equal{5, kTestEqual, 0, 7}, onTrap{6, kTestOnTrap, 0, 0};
  EXPECT_TRUE(EventTestHolds(masked, 0x4001, false));
  EXPECT_FALSE(EventTestHolds(masked, 0x4000, false));
  EXPECT_TRUE(EventTestHolds(clear, 0x2, false));
  EXPECT_FALSE(EventTestHolds(clear, 0x3, false));
  EXPECT_TRUE(EventTestHolds(equal, 7, false));
  // The whole value is compared, not just its low byte 7.
  EXPECT_FALSE(EventTestHolds(equal, 0x107, false));
  EXPECT_TRUE(EventTestHolds(onTrap, 0, true));
  EXPECT_FALSE(EventTestHolds(onTrap, 0xFFFFFFFF, false));
}

}  // namespace

/*
 * Checks the printer's PML objects by sending raw request bytes to PmlAnswer and comparing whole
 * answers, by changing objects through ApplyPmlScript, and by taking the state through its text
 * form. Requests and scripts meet in the files of one Store, so the steps within a test build on
 * each other and their order matters. Each helper call takes the store's lock for itself.
 */
#include <gtest/gtest.h>

#include <string>

#include <printersim/mlc.h>
#include <printersim/pml.h>
#include <printersim/store.h>

namespace {

using namespace printersim;

// Builds a string from byte values, keeping the zero bytes at which a plain literal would be cut
// off.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += char(b);
  return s;
}

// Ask and Script lock the store themselves, so a test must not hold a Lock on it while calling
// them.
class Pml : public ::testing::Test {
 protected:
  Store store{"LPT1"};
  std::string Ask(const std::string& request) {
    Store::Lock lock(store);
    return PmlAnswer(store, request);
  }
  bool Script(const std::string& key, const std::string& value, std::string* error) {
    Store::Lock lock(store);
    return ApplyPmlScript(store, key, value, error);
  }
};

// The cases run in order on one store: "get after set" and the two after "text" expect the 2 that
// "set" wrote. An answer repeats the request code with 0x80 added, then gives a status, the
// identifier and a value as type, length and bytes. The error answers end in an empty value of
// type 0x10, and a trap reply gets no answer but does leave an event.
TEST_F(Pml, RequestsAndTheirAnswers) {
  // 1.4.1.2.20 (unsigned, 0 at first); 1.1.3.2 (text); 9.9 (unknown).
  const std::string state = B({0x00, 0x05, 1, 4, 1, 2, 20});
  const std::string text = B({0x00, 0x04, 1, 1, 3, 2});
  struct Case {
    const char* what;
    std::string request, answer;
  } cases[] = {
      {"get", B({0x00}) + state, B({0x80, 0x00}) + state + B({0x04, 0x00})},
      {"set", B({0x04}) + state + B({0x04, 0x01, 0x02}), B({0x84, 0x00}) + state + B({0x04, 0x01, 0x02})},
      {"get after set", B({0x00}) + state, B({0x80, 0x00}) + state + B({0x04, 0x01, 0x02})},
      {"text", B({0x00}) + text, B({0x80, 0x00}) + text + B({0x10, 0x06}) + "INKJET"},
      {"enable", B({0x05}) + state, B({0x85, 0x00}) + state + B({0x04, 0x01, 0x02})},
      {"disable", B({0x06}) + state, B({0x86, 0x00}) + state + B({0x04, 0x01, 0x02})},
      {"unknown", B({0x00, 0x00, 0x02, 9, 9}), B({0x80, 0x83, 0x00, 0x02, 9, 9, 0x10, 0x00})},
      {"identifier past the end", B({0x00, 0x00, 0x05, 1}), B({0x80, 0x89, 0x00, 0x00, 0x10, 0x00})},
      {"set without a value", B({0x04}) + state, B({0x84, 0x89}) + state + B({0x10, 0x00})},
      {"trap reply", B({0x87, 0x00}), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Ask(c.request), c.answer) << c.what;
  Store::Lock lock(store);
  const std::vector<std::string> events = store.Events();
  // Events write the identifier in hex, so the final 20 of 1.4.1.2.20 appears as 14.
  EXPECT_NE(std::find(events.begin(), events.end(), "pml enable 0104010214"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "pml trapreply"), events.end());
}

// A peer answers from the object store as it last saw it: what a script, a
// reset or another peer changed must still show in its next answer.
TEST_F(Pml, APeersKeptStoreFollowsChangesMadeElsewhere) {
  const std::string state = B({0x00, 0x05, 1, 4, 1, 2, 20});
  const std::string get = B({0x00}) + state, head = B({0x80, 0x00}) + state;
  PmlStateCache cache;
  // Keeps one cache across requests, as a long-lived peer would, while Ask and Script work without
  // it. A stale cache would show up as the value before the last change.
  auto askKept = [&](const std::string& request) {
    Store::Lock lock(store);
    return PmlAnswer(store, request, &cache);
  };
  EXPECT_EQ(askKept(get), head + B({0x04, 0x00}));
  std::string error;
  ASSERT_TRUE(Script("1.4.1.2.20", "5", &error)) << error;
  EXPECT_EQ(askKept(get), head + B({0x04, 0x01, 0x05}));
  EXPECT_EQ(askKept(B({0x04}) + state + B({0x04, 0x01, 0x07})), B({0x84, 0x00}) + state + B({0x04, 0x01, 0x07}));
  // Read without the cache, so the 7 set through it must have reached the store.
  EXPECT_EQ(Ask(get), head + B({0x04, 0x01, 0x07}));
  {
    Store::Lock lock(store);
    ASSERT_TRUE(store.Reset());
  }
  EXPECT_EQ(askKept(get), head + B({0x04, 0x00}));
}

TEST_F(Pml, ErrorStatusesOnDemand) {
  std::string error;
  // While a status is forced, the answer still names the object but carries an empty value of type
  // 0x10. Setting it to 0 below brings back the object's own type, 0x08.
  for (int status = 0x80; status <= 0x88; ++status) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", status);
    ASSERT_TRUE(Script("status.1.4.1.2.5", hex, &error)) << error;
    EXPECT_EQ(Ask(B({0x00, 0x00, 0x05, 1, 4, 1, 2, 5})), B({0x80, status, 0x00, 0x05, 1, 4, 1, 2, 5, 0x10, 0x00}));
  }
  ASSERT_TRUE(Script("status.1.4.1.2.5", "0", &error));
  EXPECT_EQ(Ask(B({0x00, 0x00, 0x05, 1, 4, 1, 2, 5})), B({0x80, 0x00, 0x00, 0x05, 1, 4, 1, 2, 5, 0x08, 0x00}));
  EXPECT_FALSE(Script("status.1.4.1.2.5", "7f", &error));
  // 80 was accepted for the other object above, so what is refused here is the identifier.
  EXPECT_FALSE(Script("status.1.2.3", "80", &error));
  EXPECT_FALSE(Script("paperout", "2", &error));
  EXPECT_FALSE(Script("1.4.1.2.1", "x", &error));
}

TEST_F(Pml, StatesSetTheirBitsOfTheDeviceStatus) {
  std::string error;
  const std::string get = B({0x00, 0x00, 0x05, 1, 4, 1, 2, 1});
  const std::string head = B({0x80, 0x00, 0x00, 0x05, 1, 4, 1, 2, 1});
  ASSERT_TRUE(Script("paperout", "1", &error));
  EXPECT_EQ(Ask(get), head + B({0x20, 0x01, 0x01}));
  ASSERT_TRUE(Script("door", "1", &error));
  // Paper out is 0x0001 and the open door adds 0x1000, giving 0x1001, sent high byte first and in
  // as few bytes as it needs. Busy adds 0x4000, and clearing paper out then leaves 0x5000.
  EXPECT_EQ(Ask(get), head + B({0x20, 0x02, 0x10, 0x01}));
  ASSERT_TRUE(Script("busy", "1", &error));
  ASSERT_TRUE(Script("paperout", "0", &error));
  EXPECT_EQ(Ask(get), head + B({0x20, 0x02, 0x50, 0x00}));
  ASSERT_TRUE(Script("pens", "3", &error));
  // The first 10 bytes are the code, the status, two bytes ahead of the identifier and its six
  // numbers; the value starts after them.
  EXPECT_EQ(Ask(B({0x00, 0x00, 0x06, 1, 4, 1, 5, 2, 3})).substr(10), B({0x20, 0x01, 0x03}));
}

TEST_F(Pml, TheStoreSurvivesItsTextForm) {
  PmlState s = DefaultPmlState();
  s.objects[0].trap = true;
  s.objects[0].status = 0x85;
  // A zero byte and 0xFF would be lost or changed if the text form treated values as plain text.
  s.objects[0].value = B({0x00, 0xFF});
  const PmlState back = ParsePmlState(FormatPmlState(s));
  ASSERT_EQ(back.objects.size(), s.objects.size());
  EXPECT_EQ(back.objects[0].value, s.objects[0].value);
  EXPECT_TRUE(back.objects[0].trap);
  EXPECT_EQ(back.objects[0].status, 0x85);
  // Relies on the default order, in which the fifth object is the text, and shows that the objects
  // after the changed one are still read correctly.
  EXPECT_EQ(back.objects[4].value, "INKJET");
}

TEST(PmlIds, DottedForms) {
  std::string id;
  EXPECT_TRUE(ParseDottedId("1.4.1.2.20", &id));
  EXPECT_EQ(id, B({1, 4, 1, 2, 20}));
  // Each part must be a plain decimal number that fits a byte: this covers an empty text, an empty
  // part in the middle or at the end, 256, letters and a sign.
  for (const char* bad : {"", "1..2", "1.", "256", "a.b", "1.-2"}) EXPECT_FALSE(ParseDottedId(bad, &id)) << bad;
}

}  // namespace

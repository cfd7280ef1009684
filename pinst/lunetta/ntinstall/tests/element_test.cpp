#include <gtest/gtest.h>

#include <string>

#include "element.h"

namespace {

// A leaf or list node that records its visits.
struct Node : CSTree {
  explicit Node(char n) : name(n) {}
  int Trace() override { return 1; }
  char name;
};

struct Leaf : CSElement {
  explicit Leaf(char n) : name(n) {}
  int Trace() override { return 1; }
  char name;
};

struct BNode : CSBinaryTree {
  explicit BNode(char n) : name(n) {}
  int Trace() override { return 1; }
  char name;
};

char NameOf(CSElement* e) {
  if (auto* n = dynamic_cast<Node*>(e)) return n->name;
  if (auto* b = dynamic_cast<BNode*>(e)) return b->name;
  return dynamic_cast<Leaf*>(e)->name;
}

// Records "name kind" per visit and fails the visits it is told to.
struct Recorder : CSVisitor {
  std::string log;
  std::string failing;  // "A1" fails A's enter, "b0" fails leaf b
  int Visit(CSElement* e, int32_t kind) override {
    std::string v = std::string(1, NameOf(e)) + char('0' + kind);
    log += v + " ";
    return failing.find(v) == std::string::npos ? 1 : 0;
  }
};

TEST(SetupTree, ListWalkVisitsEnterChildrenBetweenAndLeave) {
  Node a('A'), c('C');
  Leaf b('b'), d('d'), e('e');
  a.AddChild(&b);
  a.AddChild(&c);
  c.AddChild(&d);
  a.AddChild(&e);
  struct Row {
    const char* failing;
    const char* log;
    int result;
  } rows[] = {
      {"", "A1 b0 A3 C1 d0 C3 C2 A3 e0 A3 A2 ", 1},
      // A failed enter still gets its leave, whose answer is the walk's.
      {"A1", "A1 A2 ", 1},
      {"A2", "A1 b0 A3 C1 d0 C3 C2 A3 e0 A3 A2 ", 0},
      // A failing child ends its parent's loop without a between visit.
      {"b0", "A1 b0 A2 ", 1},
      {"d0", "A1 b0 A3 C1 d0 C2 A3 e0 A3 A2 ", 1},
  };
  for (auto& r : rows) {
    Recorder v;
    v.failing = r.failing;
    EXPECT_EQ(a.Accept(v), r.result) << r.failing;
    EXPECT_EQ(v.log, r.log) << r.failing;
  }
  Node empty('E');
  Recorder v;
  empty.Accept(v);
  EXPECT_EQ(v.log, "E1 E2 ");
}

// A search that orders nodes by name and inserts a new node where it ends.
struct NameSearch : CSVisitor {
  explicit NameSearch(char n) : name(n) {}
  char name;
  int Compare(CSElement* e, int32_t& direction) override {
    char here = NameOf(e);
    direction = name < here ? kSearchFirst : name > here ? kSearchSecond : kSearchMatch;
    if (direction == kSearchMatch) found_ = e;
    return 1;
  }
  int CreateElement(CSElement*& created) override {
    created = new BNode(name);
    found_ = created;
    return 1;
  }
};

TEST(SetupTree, BinaryWalkIsInOrderAndStopsAtTheFirstFailure) {
  BNode* root = new BNode('m');
  for (char c : std::string("fqaht")) {
    NameSearch s(c);
    ASSERT_TRUE(root->FindOrInsert(s, &s));
    EXPECT_EQ(NameOf(s.GetFound()), c);
  }
  NameSearch again('h');
  root->FindOrInsert(again, nullptr);
  EXPECT_EQ(NameOf(again.GetFound()), 'h');

  struct Row {
    const char* failing;
    const char* log;
    int result;
  } rows[] = {
      {"", "m1 f1 a1 a3 a2 f3 h1 h3 h2 f2 m3 q1 q3 t1 t3 t2 q2 m2 ", 1},
      // A failed first subtree: no between and no leave visit of its parents.
      {"a1", "m1 f1 a1 ", 0},
      {"f3", "m1 f1 a1 a3 a2 f3 ", 0},
  };
  for (auto& r : rows) {
    Recorder v;
    v.failing = r.failing;
    EXPECT_EQ(root->Accept(v), r.result) << r.failing;
    EXPECT_EQ(v.log, r.log) << r.failing;
  }
  CDeleteVisitor freeAll(kVisitLeave);
  EXPECT_EQ(root->Accept(freeAll), 1);  // the sanitizer sees every node freed once
}

}  // namespace

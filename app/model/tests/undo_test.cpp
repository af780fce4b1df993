// Undoable objects and the page undo stack, with a test object that logs
// its snapshots: records of both lists are checked after each step.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/doc_page.h"
#include "model/undo.h"
#include "xlib/x_mem.h"

namespace {

// State: x (kind 3 covers x), x and y (kind 4 covers both).
class TestObj : public CUndoObject {
 public:
  explicit TestObj(CDocPage* page) : m_page(page) {}
  const fc::CRuntimeClass* GetRuntimeClass() const override { return nullptr; }
  int SaveUndoState(int kind, int noStackEntry) override {
    if (kind != 3 && kind != 4) return 0;
    if (!noStackEntry) m_page->GetUndoStack().AppendObject(kind == 3 ? "Move" : "Edit", this);
    int n = kind == 3 ? 1 : 2;
    auto* d = static_cast<int32_t*>(x_malloc(sizeof(int32_t) * size_t(n)));
    if (!d) return 0;
    d[0] = x;
    if (n == 2) d[1] = y;
    log.push_back("S" + std::to_string(kind));
    if (!AddUndoRecord(kind, d, n * 4)) {
      x_free(d);
      return 0;
    }
    return 1;
  }
  void RestoreUndoState(UNDORECORD* r) override {
    auto* d = static_cast<int32_t*>(r->data);
    x = d[0];
    if (r->kind == 4) y = d[1];
  }
  int Release() override { return --m_refCount; }  // the test owns it
  CDocPage* GetPage() const override { return m_page; }

  // A change of kind k to (nx, ny).
  void Change(int kind, int nx, int ny = -1) {
    SaveUndoState(kind, 0);
    x = nx;
    if (ny >= 0) y = ny;
  }
  // The undo or redo list as "kind:x[,y]" with a * for a resume snapshot.
  static std::string Dump(const std::deque<UNDORECORD*>& l) {
    std::string s;
    for (const UNDORECORD* r : l) {
      auto* d = static_cast<int32_t*>(r->data);
      s += (s.empty() ? "" : " ") + std::to_string(r->kind) + ":" + std::to_string(d[0]);
      if (r->kind == 4) s += "," + std::to_string(d[1]);
      if (r->flags & 1) s += "*";
      if (r->link) s += "+link";
    }
    return s;
  }
  std::string U() const { return Dump(UndoRecords()); }
  std::string R() const { return Dump(RedoRecords()); }

  int x = 0, y = 0;
  std::vector<std::string> log;

 private:
  CDocPage* m_page;
};

// The objects outlive the page, whose destructor releases what its stack holds.
struct UndoFixture : ::testing::Test {
  std::deque<std::unique_ptr<TestObj>> objects;
  CDocPage page;
  CUndoStack& st = page.GetUndoStack();
  TestObj& New() { return *objects.emplace_back(std::make_unique<TestObj>(&page)); }
};

TEST_F(UndoFixture, RedoAcrossAKindChangeRestoresTheLinkedState) {
  TestObj& o = New();
  o.Change(4, 1, 1);  // A
  o.Change(3, 2);     // B: its record carries the kind-4 state A left
  EXPECT_EQ(o.U(), "3:1+link 4:0,0");
  ASSERT_NE(o.UndoRecords()[0]->link, nullptr);
  EXPECT_EQ(o.UndoRecords()[0]->link->kind, 4);
  EXPECT_EQ(st.Undo(), 1);
  EXPECT_EQ(o.U(), "4:0,0");
  EXPECT_EQ(o.R(), "3:1+link 3:2*");
  EXPECT_EQ(st.Undo(), 1);
  EXPECT_EQ((std::pair{o.x, o.y}), (std::pair{0, 0}));
  EXPECT_EQ(st.Redo(), 1);
  EXPECT_EQ((std::pair{o.x, o.y}), (std::pair{1, 1}));  // the whole state A produced
  EXPECT_EQ(st.Redo(), 1);
  EXPECT_EQ((std::pair{o.x, o.y}), (std::pair{2, 1}));
  EXPECT_EQ(o.U(), "3:2* 3:1+link 4:0,0");
  EXPECT_EQ(o.R(), "");
  EXPECT_EQ(st.Redo(), 0);
}

TEST_F(UndoFixture, SameKindMakesNoLink) {
  TestObj& o = New();
  o.Change(3, 1);
  o.Change(3, 2);
  EXPECT_EQ(o.U(), "3:1 3:0");
}

TEST_F(UndoFixture, NewChangeAfterRedoingEverythingDropsTheResumeSnapshot) {
  TestObj& o = New();
  o.Change(3, 1);
  st.Undo();
  st.Redo();
  EXPECT_EQ(o.U(), "3:1* 3:0");
  o.Change(3, 5);
  EXPECT_EQ(o.U(), "3:1 3:0");
  EXPECT_EQ(o.R(), "");
  st.Undo();
  EXPECT_EQ(o.x, 1);  // straight back to the state before the new change
  st.Undo();
  EXPECT_EQ(o.x, 0);
}

TEST_F(UndoFixture, NewChangeAfterUndoClearsEveryRedoRecord) {
  TestObj &a = New(), &b = New();
  a.Change(3, 1);
  b.Change(3, 7);
  st.Undo();
  st.Undo();
  EXPECT_EQ(a.R(), "3:0 3:1*");
  EXPECT_EQ(b.R(), "3:0 3:7*");
  a.Change(4, 3, 3);
  EXPECT_EQ(st.RedoEntries().size(), 0u);
  EXPECT_EQ(a.R(), "");
  EXPECT_EQ(b.R(), "");
  EXPECT_EQ(a.U(), "4:0,0");
  EXPECT_EQ(b.U(), "");
  EXPECT_EQ(st.Undo(), 1);
  EXPECT_EQ(a.x, 0);
}

TEST_F(UndoFixture, DiscardingTheOldestRecordTakesAResumeSnapshotAlong) {
  TestObj& o = New();
  o.Change(3, 1);
  st.Undo();
  st.Redo();
  ASSERT_EQ(o.U(), "3:1* 3:0");
  o.DiscardUndoRecord();
  EXPECT_EQ(o.U(), "");
}

TEST_F(UndoFixture, CapacityKeepsThatManySteps) {
  ASSERT_EQ(st.SetCapacity(2), 1);
  TestObj& o = New();
  o.Change(3, 1);
  o.Change(3, 2);
  o.Change(3, 3);
  EXPECT_EQ(st.StepCount(), 2);
  EXPECT_EQ(o.U(), "3:2 3:1");  // the oldest change's record went too
  EXPECT_EQ(o.RefCount(), 2);
  st.Undo();
  st.Undo();
  EXPECT_EQ(o.x, 1);
  EXPECT_EQ(st.Undo(), 0);

  ASSERT_EQ(st.SetCapacity(0), 1);
  o.Change(3, 9);
  o.Change(3, 10);
  EXPECT_EQ(st.StepCount(), 0);
  EXPECT_FALSE(st.CanUndo());
  EXPECT_EQ(o.RefCount(), 0);
}

TEST_F(UndoFixture, RefusedCapacitiesKeepTheLists) {
  TestObj& o = New();
  o.Change(3, 1);
  st.Undo();
  o.Change(3, 2);
  st.Undo();
  for (int bad : {-1, 1025}) {
    EXPECT_EQ(st.SetCapacity(bad), 0);
    EXPECT_EQ(st.GetCapacity(), 256);
    EXPECT_TRUE(st.CanRedo());
  }
  EXPECT_EQ(st.SetCapacity(1024), 1);
  EXPECT_FALSE(st.CanUndo());
  EXPECT_FALSE(st.CanRedo());
  EXPECT_EQ(o.R(), "");
}

TEST_F(UndoFixture, GroupsNestAndEmptyGroupsDisappear) {
  TestObj &a = New(), &b = New();
  st.AppendStart("Empty");
  EXPECT_EQ(st.AppendEnd(), 1);
  EXPECT_TRUE(st.UndoEntries().empty());
  EXPECT_EQ(st.AppendEnd(), 0);  // no open group: nothing changes

  st.AppendStart("Outer");
  a.Change(3, 1);
  st.AppendStart("Inner");
  b.Change(3, 2);
  a.Change(3, 3);
  EXPECT_EQ(st.AppendEnd(), 1);
  EXPECT_EQ(st.Nesting(), 1);
  EXPECT_EQ(st.AppendEnd(), 1);
  // end, objects newest first, start; only the outer start has a name
  ASSERT_EQ(st.UndoEntries().size(), 5u);
  EXPECT_EQ(st.UndoEntries()[0]->kind, UNDO_GROUP_END);
  EXPECT_EQ(st.UndoEntries()[4]->kind, UNDO_GROUP_START);
  EXPECT_STREQ(st.UndoEntries()[4]->text, "Outer");
  EXPECT_EQ(st.UndoEntries()[1]->text, nullptr);  // inside a group the name stands for it
  EXPECT_EQ(st.StepCount(), 1);
  EXPECT_EQ(st.GetUndoName(), "Outer");
  st.Undo();
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(b.x, 0);
  EXPECT_EQ(st.GetRedoName(), "Outer");
  st.Redo();
  EXPECT_EQ(a.x, 3);  // a stepped through both its records in order
  EXPECT_EQ(b.x, 2);
}

TEST_F(UndoFixture, UndoClosesAnOpenGroupFirst) {
  TestObj& a = New();
  a.Change(3, 1);
  st.AppendStart("Open");
  st.AppendStart("Nested");
  a.Change(3, 2);
  a.Change(3, 3);
  EXPECT_EQ(st.Undo(), 1);
  EXPECT_EQ(st.Nesting(), 0);
  EXPECT_EQ(a.x, 1);
  EXPECT_EQ(st.GetUndoName(), "Move");
  EXPECT_EQ(st.GetRedoName(), "Open");
}

TEST_F(UndoFixture, NamesAreCutToTheBuffer) {
  TestObj& a = New();
  std::string longName(200, 'n');
  st.AppendStart(longName.c_str());
  a.Change(3, 1);
  st.AppendEnd();
  char buf[80];
  st.GetUndoName(buf);
  EXPECT_EQ(std::strlen(buf), 79u);
  EXPECT_EQ(st.GetRedoName(), "");
}

TEST_F(UndoFixture, EmptyUndoBeepsThroughTheHook) {
  static int beeps = 0;
  SetUndoBeepHook([] { ++beeps; });
  EXPECT_EQ(st.Undo(), 0);
  EXPECT_EQ(st.Redo(), 0);
  EXPECT_EQ(beeps, 2);
  SetUndoBeepHook(nullptr);
}

TEST_F(UndoFixture, OutOfMemoryLeavesEverythingAsItWas) {
  TestObj& a = New();
  a.Change(3, 1);
  x_malloc_fail_after(0);
  int* d = static_cast<int*>(std::malloc(4));
  EXPECT_EQ(a.AddUndoRecord(3, d, 4), 0);  // the data stays the caller's
  EXPECT_EQ(st.AppendStart("G"), 0);
  EXPECT_EQ(st.Nesting(), 0);
  EXPECT_EQ(st.AppendObject("X", &a), 0);
  x_malloc_fail_after(-1);
  std::free(d);
  EXPECT_EQ(a.U(), "3:0");
  EXPECT_EQ(st.StepCount(), 1);
  EXPECT_EQ(a.RefCount(), 1);
}

TEST_F(UndoFixture, DestroyingTheStackDoesNotCallItsObjects) {
  TestObj& a = New();
  a.Change(3, 1);
  auto* s = new CUndoStack();
  s->AppendObject("Held", &a);
  EXPECT_EQ(a.RefCount(), 2);
  delete s;  // the stack goes without Release or Discard calls
  EXPECT_EQ(a.RefCount(), 2);
  EXPECT_EQ(a.U(), "3:0");
}

TEST_F(UndoFixture, APageReleasesWhatItsStackHolds) {
  auto* p = new CDocPage();
  TestObj a(p);
  a.Change(3, 1);
  EXPECT_EQ(a.RefCount(), 1);
  delete p;  // the page clears its stack while the objects still live
  EXPECT_EQ(a.RefCount(), 0);
  EXPECT_EQ(a.U(), "");
}

}  // namespace

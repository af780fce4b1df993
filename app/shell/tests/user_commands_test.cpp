// The user command table.
#include <gtest/gtest.h>

#include <string>

#include "shell/user_commands.h"

namespace {

// The command table belongs to the process, not to an object, so it is reset on both sides of a
// case: entries left by one case would shift the positions and automatic ids the next one expects.
struct Fresh : ::testing::Test {
  void SetUp() override { ResetUserCommands(); }
  void TearDown() override { ResetUserCommands(); }
};

TEST_F(Fresh, LookupsBeforeTheTableExistReportNothing) {
  int id = 12345;
  EXPECT_EQ(FindUserCommand("Plot", &id), 0);
  // Without a table the caller's id stays as it was; a miss in an existing table writes -1
  // instead, as the next case shows.
  EXPECT_EQ(id, 12345);
  EXPECT_EQ(GetUserCommandTooltip(1), nullptr);
}

TEST_F(Fresh, DefineFindAndCaseSensitivity) {
  // The result is a position counted from 1, which leaves 0 free to mean failure.
  // GetUserCommandEntry counts from 0, hence the pos - 1 in later cases.
  int pos = DefineUserCommand(40010, "Plot(1, 2)", "tip", "status", "Plot it", "x", "plot.bmp");
  ASSERT_GT(pos, 0);
  int id = 0;
  EXPECT_EQ(FindUserCommand("Plot", &id), pos);
  EXPECT_EQ(id, 40010);
  EXPECT_EQ(FindUserCommand("Plot()", &id), pos);  // cut at "("
  EXPECT_EQ(FindUserCommand("plot", &id), 0);
  EXPECT_EQ(id, -1);
  const char* text = nullptr;
  EXPECT_EQ(FindUserCommandText("Plot", &id, &text), pos);
  EXPECT_STREQ(text, "Plot it");
  char buf[300];
  EXPECT_EQ(GetUserCommandFunction(40010, buf), pos);
  EXPECT_STREQ(buf, "Plot");
  EXPECT_EQ(GetUserCommandStatus(40010, buf), 1);
  EXPECT_STREQ(buf, "status\n");
  EXPECT_STREQ(GetUserCommandTooltip(pos), "tip");
}

TEST_F(Fresh, AutomaticIdsStartAt40256AndAreReused) {
  int first = DefineUserCommand(-1, "A", nullptr, nullptr, nullptr, nullptr, nullptr);
  int id = 0;
  ASSERT_TRUE(FindUserCommand("A", &id));
  EXPECT_EQ(id, 40256);
  // "A()" is cut to "A" and so finds the existing entry: the same position comes back and the id
  // 40256 is kept, which leaves 40257 for "B".
  EXPECT_EQ(DefineUserCommand(-1, "A()", nullptr, "again", nullptr, nullptr, nullptr), first);
  ASSERT_TRUE(FindUserCommand("A", &id));
  EXPECT_EQ(id, 40256);
  DefineUserCommand(-1, "B", nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(FindUserCommand("B", &id));
  EXPECT_EQ(id, 40257);
  // Every id lives in one entry only: the entries that hold data are the
  // reserved slots themselves.
  int count = 0;
  for (int p = 0; p < USER_COMMAND_SLOTS; ++p) {
    int eid;
    GetUserCommandEntry(p, &eid, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    count += eid == 40256;
  }
  EXPECT_EQ(count, 1);
}

TEST_F(Fresh, ReserveThenDefineFillsTheReservedSlot) {
  int slot = AllocUserCommandId();
  // The reservation returns 256, the offset of id 40256 from 40000. Defining that id then returns
  // 257, the same slot counted from 1.
  ASSERT_EQ(slot, 256);
  char fn[80] = "untouched";
  EXPECT_EQ(GetUserCommandFunction(40256, fn), 0);  // reserved, no function: absent
  EXPECT_STREQ(fn, "");
  EXPECT_EQ(DefineUserCommand(40256, "Go", nullptr, nullptr, nullptr, nullptr, nullptr), 257);
  EXPECT_EQ(GetUserCommandFunction(40256, fn), 257);
  EXPECT_STREQ(fn, "Go");
}

TEST_F(Fresh, RemoveAndRedefineLeavesNothingOfTheOldEntry) {
  int pos = DefineUserCommand(40001, "Old", "tip", "st", "txt", "ex", "bm.bmp");
  // An empty function name removes the entry and returns its old position, or 0 for an unknown id.
  // A null name, tested last, is refused with 0.
  EXPECT_EQ(DefineUserCommand(40001, "", nullptr, nullptr, nullptr, nullptr, nullptr), pos);
  char fn[80] = "x";
  EXPECT_EQ(GetUserCommandFunction(40001, fn), 0);
  EXPECT_EQ(DefineUserCommand(40099, "", nullptr, nullptr, nullptr, nullptr, nullptr), 0);  // not there
  EXPECT_EQ(DefineUserCommand(40001, "New", nullptr, nullptr, nullptr, nullptr, nullptr), pos);
  int id;
  char f[80], st[300], tip[300], text[300], extra[300], bitmap[300];
  GetUserCommandEntry(pos - 1, &id, f, st, tip, text, extra, bitmap);
  EXPECT_EQ(id, 40001);
  EXPECT_STREQ(f, "New");
  for (const char* s : {st, tip, text, extra, bitmap}) EXPECT_STREQ(s, "");
  EXPECT_EQ(DefineUserCommand(40001, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(Fresh, EntryOutsideTheRangeAndLongTexts) {
  int id = 0;
  // The buffers start with "x" so that the checks prove the failed call emptied them.
  char f[80] = "x", st[300] = "x";
  EXPECT_EQ(GetUserCommandEntry(1024, &id, f, st, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(id, -1);
  EXPECT_STREQ(f, "");
  EXPECT_STREQ(st, "");
  // Each text is cut to its own limit: 100 characters of name become 78, 400 of status become 253
  // plus the newline, and 400 of tooltip become 255.
  std::string longname(100, 'f'), longtext(400, 't');
  int pos = DefineUserCommand(40002, longname.c_str(), longtext.c_str(), longtext.c_str(), nullptr, nullptr, nullptr);
  ASSERT_GT(pos, 0);
  char tip[300];
  GetUserCommandEntry(pos - 1, &id, f, st, tip, nullptr, nullptr, nullptr);
  EXPECT_EQ(std::string(f).size(), 78u);
  EXPECT_EQ(std::string(st).size(), 254u);  // 253 and the "\n"
  EXPECT_EQ(std::string(tip).size(), 255u);
}

TEST_F(Fresh, FullTable) {
  // Explicit ids from 40000 up occupy the slots that automatic ids would take, so afterwards both
  // an automatic definition and a reservation must report 0.
  for (int i = 0; i < USER_COMMAND_SLOTS; ++i)
    ASSERT_GT(DefineUserCommand(40000 + i, ("F" + std::to_string(i)).c_str(), nullptr, nullptr, nullptr, nullptr,
                                nullptr),
              0);
  EXPECT_EQ(DefineUserCommand(-1, "More", nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(AllocUserCommandId(), 0);
}

}  // namespace

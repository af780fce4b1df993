// The command window and what it stands on: the console buffer, the console
// bridge, the home folder and script search, the history, and the window's
// keys, both on their own and with the interpreter running behind them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMdiArea>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>

#include "desktop_fixture.h"
#include "xlib/x_msgbox.h"
#include "dialogs/small_dialogs.h"
#include "editors/user_home.h"
#include "event/event_log.h"
#include "model/app_services.h"
#include "lm_sl/quillet.h"
#include "dialogs/app_help.h"
#include "shell/format_bar.h"
#include "shell/main_frame.h"
#include "shell/user_commands.h"
#include "util/util_profile.h"
#include "xlib/x_mem.h"

namespace {

int g_beeps[3];  // default, hand, question

void count_beep(unsigned style) {
  ++g_beeps[style == CONSOLE_BEEP_HAND ? 1 : style == CONSOLE_BEEP_QUESTION ? 2 : 0];
}

void reset_beeps() {
  g_beeps[0] = g_beeps[1] = g_beeps[2] = 0;
  SetConsoleBeepHook(count_beep);
}

std::string read_file(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string utf8_of(const std::string& cp1252) {
  char* u = ql_cp1252_to_utf8(cp1252.c_str());
  std::string out = u ? u : "";
  x_free(u);
  return out;
}

std::string scratch(const char* prefix) {
  std::string tmpl = std::string("/tmp/") + prefix + "XXXXXX";
  return mkdtemp(tmpl.data());
}

void remove_tree(const std::string& dir) {
  std::string cmd = "rm -rf '" + dir + "'";
  [[maybe_unused]] int rc = std::system(cmd.c_str());
}

// ---- console buffer ---------------------------------------------------------

TEST(ConsoleBuffer, WritesEditsAndWraps) {
  struct Case {
    const char* name;
    std::string output;  // written first; the input starts after it
    std::string typed;   // then typed
    int back;            // cursor moved back this many characters
    int insert;          // insert mode for the last write
    std::string write;
    std::string text;    // the whole text afterwards (UTF-8, lines by "\n")
    int column, lines, inputLength, beeps;
  } cases[] = {
      {"137 characters wrap", "", "", 0, 1, std::string(137, 'a'), std::string(136, 'a') + "\na", 1, 1, 137, 0},
      {"TAB at column 0", "", "", 0, 1, "\t", "    ", 4, 0, 4, 0},
      {"TAB at column 5", "abcde", "", 0, 1, "\t", "abcde   ", 8, 0, 3, 0},
      {"BS at the input start drops the rest", "* ", "", 0, 1, "\bxyz", "* ", 2, 0, 0, 0},
      {"BS inside the input", "* ", "ab", 0, 1, "\bc", "* ac", 4, 0, 2, 0},
      {"ESC leaves the prompt", "* ", "abc", 0, 1, "\x1b", "* ", 2, 0, 0, 0},
      {"ESC then typing", "* ", "abc", 1, 1, "\x1bxy", "* xy", 4, 0, 2, 0},
      {"insert inside", "* ", "ac", 1, 1, "b", "* abc", 4, 0, 3, 0},
      {"overwrite keeps the length", "* ", "abc", 2, 0, "X", "* aXc", 4, 0, 3, 0},
      {"CR LF gives an empty line", "", "", 0, 1, "a\r\nb", "a\n\nb", 1, 2, 1, 0},
      {"BEL beeps, other controls are ignored", "", "", 0, 1, "a\x01\x07\x0c" "b", "ab", 2, 0, 2, 1},
      // 0x1A stands for a character lost on the way into a script's text.
      {"a lost character shows as '?'", "", "", 0, 1, "a\x1a" "b", "a?b", 3, 0, 3, 0},
      {"Windows-1252 characters show, byte 255 is ignored", "", "", 0, 1, "\xe9\xff\x80\xfe", "\xc3\xa9\xe2\x82\xac\xc3\xbe",
       3, 0, 3, 0},
      // A typed line that wraps keeps its start, and BS joins it again.
      {"BS over a wrap inside the input", "", std::string(137, 'x'), 0, 1, "\b\b", std::string(136, 'x'), 136, 0, 136,
       0},
      {"ESC over a wrap inside the input", "* ", std::string(140, 'x'), 0, 1, "\x1b", "* ", 2, 0, 0, 0},
  };
  for (const Case& c : cases) {
    reset_beeps();
    CConsoleBuffer b;
    ASSERT_EQ(b.Allocate(), 1);
    b.Write(c.output.data(), int(c.output.size()));
    b.MarksToEnd();
    b.Write(c.typed.data(), int(c.typed.size()));
    b.cursor -= c.back;
    b.UpdateColumn();
    b.insertMode = c.insert;
    b.Write(c.write.data(), int(c.write.size()));
    EXPECT_EQ(b.ToUtf8(), c.text) << c.name;
    EXPECT_EQ(b.column, c.column) << c.name;
    EXPECT_EQ(b.lastLineIndex, c.lines) << c.name;
    EXPECT_EQ(b.InputLength(), c.inputLength) << c.name;
    EXPECT_EQ(b.text[b.length], 0) << c.name;
    EXPECT_EQ(g_beeps[0], c.beeps) << c.name;
  }
  SetConsoleBeepHook(nullptr);
}

TEST(ConsoleBuffer, FullBufferDropsWholeOldLines) {
  struct Case {
    int lineLength;  // characters before each line end
    int dropped;     // the first line that begins after offset 2000
  } cases[] = {{99, 2100}, {22, 2001}};
  for (const Case& c : cases) {
    CConsoleBuffer b;
    ASSERT_EQ(b.Allocate(), 1);
    std::string line = std::string(size_t(c.lineLength), 'a') + "\n";
    while (b.length + int(line.size()) < 31000) b.Write(line.data(), int(line.size()));
    b.Write("* ", 2);
    b.MarksToEnd();
    const int length = b.length, lines = b.lastLineIndex;
    // Just below the boundary nothing moves.
    b.MakeRoom(b.capacity - 5 - length);
    EXPECT_EQ(b.length, length);
    EXPECT_EQ(b.firstColumn, 0);
    b.MakeRoom(b.capacity - 4 - length);
    EXPECT_EQ(b.length, length - c.dropped) << c.lineLength;
    EXPECT_EQ(b.inputStart, length - c.dropped);
    EXPECT_EQ(b.cursor, b.length);
    EXPECT_EQ(b.firstColumn, CConsoleBuffer::kRepaintRequest);
    EXPECT_EQ(b.lastLineIndex, lines - c.dropped / int(line.size()));
    EXPECT_EQ(b.topLineIndex, b.lastLineIndex - 20);
    EXPECT_EQ(b.topLine, b.LineAt(b.topLineIndex));
    EXPECT_EQ(b.text[0], 'a');
    EXPECT_EQ(b.ToUtf8().substr(size_t(b.length) - 2), "* ");
  }
}

TEST(ConsoleBuffer, FloodKeepsTheNewestTextAndFindsItsLines) {
  CConsoleBuffer b;
  ASSERT_EQ(b.Allocate(), 1);
  std::string chunk;
  for (int i = 0; i < 200000; ++i) {
    chunk += "line " + std::to_string(i) + "\n";
    if (chunk.size() > 400) {
      b.Write(chunk.data(), int(chunk.size()));
      chunk.clear();
      ASSERT_LT(b.length, b.capacity - 1);
    }
  }
  b.Write(chunk.data(), int(chunk.size()));
  const std::string all = b.ToUtf8();
  EXPECT_GT(all.size(), 28000u);
  EXPECT_EQ(all.substr(all.size() - 12), "line 199999\n");
  // Lines are found both ways.
  const char* last = b.LineAt(b.lastLineIndex);
  EXPECT_STREQ(b.PreviousLine(last), "line 199999");
  EXPECT_EQ(b.NextLine(b.PreviousLine(last)), last);
  EXPECT_EQ(b.NextLine(last), nullptr);
  EXPECT_EQ(b.PreviousLine(b.text), nullptr);
  EXPECT_EQ(b.LineAt(0), b.text);
  // A single write larger than the whole buffer still fits.
  std::string huge(100000, 'z');
  b.Write(huge.data(), int(huge.size()));
  EXPECT_LT(b.length, b.capacity - 1);
  EXPECT_EQ(b.text[b.length - 1], 'z');
}

// ---- console bridge --------------------------------------------------------

struct Host : CMessageTarget {
  std::vector<std::pair<unsigned, uintptr_t>> got;
  std::function<intptr_t()> onWait;
  intptr_t SendMessage(unsigned m, uintptr_t w, intptr_t) override {
    got.emplace_back(m, w);
    if (m == WM_USER + 2) return onWait ? onWait() : 0;
    return 1;
  }
  int Count(unsigned m) const {
    return int(std::count_if(got.begin(), got.end(), [m](auto& p) { return p.first == m; }));
  }
};

struct Output : CMessageTarget {
  std::string got;
  std::vector<int> pieces;
  intptr_t SendMessage(unsigned m, uintptr_t w, intptr_t) override {
    if (m != WM_COMMAND || w != 35003) return 0;
    char buf[512];
    int n = ConsoleFetchOutput(buf, sizeof buf);
    got.append(buf, size_t(n));
    pieces.push_back(n);
    return 1;
  }
};

class Bridge : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConsoleBridge();
    ctx_ = ql_create();
    ASSERT_TRUE(ctx_);
    SetHostWindow(&host_);
  }
  void TearDown() override {
    SetHostWindow(nullptr);
    SetOutputWindow(nullptr, 0);
    ResetConsoleBridge();
    ql_destroy(ctx_);
  }
  ScriptContext* ctx_ = nullptr;
  Host host_;
};

TEST_F(Bridge, InputLinesWaitCutAndReplace) {
  char buf[512];
  // Handed over before the wait: taken at once; a second line replaces the first.
  EXPECT_EQ(ConsoleSupplyInputLine("first"), 5);
  ConsoleSupplyInputLine("second");
  EXPECT_EQ(InputHook(ctx_, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "second\n");
  EXPECT_EQ(host_.Count(WM_USER + 2), 0);
  ASSERT_GE(host_.got.size(), 3u);
  EXPECT_EQ(host_.got.back(), std::make_pair(unsigned(WM_USER + 1), uintptr_t(1)));
  // Waiting: the host's loop runs until a line comes.
  int waits = 0;
  host_.onWait = [&waits] {
    if (++waits == 2) ConsoleSupplyInputLine("x = \xc3\xa9");
    return intptr_t(1);
  };
  EXPECT_EQ(InputHook(ctx_, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "x = \xe9\n");
  EXPECT_EQ(waits, 2);
  // Longer than the buffer: cut to size - 1, and flagged.
  ConsoleSupplyInputLine("0123456789abcdef");
  EXPECT_EQ(InputHook(ctx_, buf, 8), QL_INPUT_TOO_LONG);
  EXPECT_STREQ(buf, "0123456");
  // The program ends while waiting: an empty line and 0.
  host_.onWait = [] { return intptr_t(0); };
  EXPECT_EQ(InputHook(ctx_, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
}

TEST_F(Bridge, EscapesBetweenPollsInterruptOnce) {
  RequestScriptAbort();
  RequestScriptAbort();
  EXPECT_EQ(AbortHook(ctx_), 1);
  EXPECT_EQ(AbortHook(ctx_), 0);
}

TEST_F(Bridge, OutputArrivesWholeInPieces) {
  Output out;
  SetOutputWindow(&out, 35003);
  std::string text;
  for (int i = 0; i < 2000; ++i) text += i % 50 == 49 ? '\n' : i % 7 == 0 ? '\xe9' : char('a' + i % 26);
  OutputHook(ctx_, text.c_str(), int(text.size()));
  EXPECT_EQ(out.got, utf8_of(text));
  EXPECT_GE(out.pieces.size(), 5u);
  for (int n : out.pieces) EXPECT_LE(n, 511);
  // The length bounds the text, and so does its NUL.
  out.got.clear();
  OutputHook(ctx_, "abc\0def", 7);
  OutputHook(ctx_, "xyz", 2);
  EXPECT_EQ(out.got, "abcxy");
}

TEST_F(Bridge, UnfetchedOutputIsReplacedAndCutOnFetch) {
  char buf[512];
  EXPECT_EQ(ConsoleFetchOutput(buf, sizeof buf), 0);
  OutputHook(ctx_, "one", 3);
  OutputHook(ctx_, "two", 3);
  EXPECT_EQ(ConsoleFetchOutput(buf, sizeof buf), 3);
  EXPECT_STREQ(buf, "two");
  EXPECT_EQ(ConsoleFetchOutput(buf, sizeof buf), 0);
  // A small buffer takes what fits, never half a character; the rest goes.
  OutputHook(ctx_, "ab\xe9z", 4);
  EXPECT_EQ(ConsoleFetchOutput(buf, 4), 2);
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(ConsoleFetchOutput(buf, sizeof buf), 0);
}

// The wait cursor: a statement sets the forced-wait flag and shows it, a
// poll shows it again only while the flag is set, the prompt clears both;
// the event loop takes it away when nothing reaches the prompt.
TEST_F(Bridge, BusyStatesShowTheWaitCursor) {
  EnsureGuiTestApp();
  auto shape = [] { return QApplication::overrideCursor() ? int(QApplication::overrideCursor()->shape()) : -1; };
  BusyHook(ctx_, 1);
  EXPECT_EQ(shape(), -1);
  BusyHook(ctx_, 3);
  EXPECT_EQ(shape(), int(Qt::WaitCursor));
  EXPECT_TRUE(BusyWaitCursorShown());
  BusyHook(ctx_, 3);
  BusyHook(ctx_, 2);
  EXPECT_EQ(shape(), -1);
  BusyHook(ctx_, 1);
  EXPECT_EQ(shape(), -1);
  // A hook that ran statements and returned without the prompt: the loop
  // restores the arrow; the next poll of a running script shows it again.
  BusyHook(ctx_, 3);
  QApplication::processEvents();
  EXPECT_EQ(shape(), -1);
  BusyHook(ctx_, 1);
  EXPECT_EQ(shape(), int(Qt::WaitCursor));
  BusyHook(ctx_, 2);
  EXPECT_EQ(shape(), -1);
  EXPECT_FALSE(BusyWaitCursorShown());
}

// ---- home folder and script search ------------------------------------------

class HomeFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch("kvhome");
    old_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", (dir_ + "/home").c_str(), 1);
    mkdir((dir_ + "/home").c_str(), 0700);
    unsetenv("KORVANE_USER_NAME");
    util_set_profile_location((dir_ + "/p.ini").c_str(), nullptr);
    event_log_set_echo(0);
  }
  void TearDown() override {
    unsetenv("KORVANE_USER_NAME");
    setenv("HOME", old_home_.c_str(), 1);
    util_set_profile_location(nullptr, nullptr);
    event_log_set_echo(1);
    remove_tree(dir_);
  }
  static bool IsDir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  std::string dir_, old_home_;
};

TEST_F(HomeFolder, FromSettingEnvironmentAndUser) {
  struct Case {
    const char* setting;  // "@..." below the scratch folder; null: none
    const char* user;     // KORVANE_USER_NAME; null: unset
    std::string want;     // "@..." below the scratch folder
    bool event;
  } cases[] = {
      {nullptr, nullptr, "@/home/Korvane/", false},
      {nullptr, "anna", "@/home/Korvane/anna/", false},
      {nullptr, "a.b_c-1", "@/home/Korvane/a.b_c-1/", false},
      {nullptr, "", "@/home/Korvane/", false},
      {nullptr, "../x", "@/home/Korvane/", true},
      {nullptr, "../../esc", "@/home/Korvane/", true},
      {nullptr, "a/b", "@/home/Korvane/", true},
      {nullptr, ".", "@/home/Korvane/", true},
      {nullptr, "..", "@/home/Korvane/", true},
      {nullptr, "a b", "@/home/Korvane/", true},
      {"@/set", nullptr, "@/set/", false},
      {"@/set/", "bob", "@/set/bob/", false},
      {"/proc/no/such", nullptr, "/proc/no/such/", true},
  };
  for (const Case& c : cases) {
    util_write_profile_string("Settings", "User-Home-Directory",
                              c.setting ? (c.setting[0] == '@' ? dir_ + (c.setting + 1) : std::string(c.setting)).c_str()
                                        : "");
    if (c.user) setenv("KORVANE_USER_NAME", c.user, 1);
    else unsetenv("KORVANE_USER_NAME");
    size_t events = event_log_count();
    std::string want = c.want[0] == '@' ? dir_ + c.want.substr(1) : c.want;
    std::string got = GetUserHomeDirectory();
    EXPECT_EQ(got, want) << (c.user ? c.user : "(no user)");
    EXPECT_EQ(event_log_count() > events, c.event) << (c.user ? c.user : "(no user)");
    if (!c.event) {
      EXPECT_TRUE(IsDir(want)) << want;
    }
  }
  // Nothing was made outside the home folder.
  EXPECT_FALSE(IsDir(dir_ + "/home/esc"));
  EXPECT_FALSE(IsDir(dir_ + "/esc"));
  unsetenv("HOME");
  util_write_profile_string("Settings", "User-Home-Directory", "");
  EXPECT_EQ(GetUserHomeDirectory(), "");
}

TEST_F(HomeFolder, ScriptSearchTakesTheHomeFolderFirstAndNeverPath) {
  const std::string home = GetUserHomeDirectory();
  // The program directory is the installation folder above the program's
  // own (<install>/bin/korvane searches <install>/script/).
  const std::string prog = zdxapp::GetProgramDirectory();
  const std::string bin = ProgramFolder();
  ASSERT_EQ(prog + "bin/", bin);
  const std::string name = "kvsearch" + std::to_string(getpid()) + ".vn";
  mkdir((home + "script").c_str(), 0700);
  bool made_prog_script = mkdir((prog + "script").c_str(), 0700) == 0;
  bool made_bin_script = mkdir((bin + "script").c_str(), 0700) == 0;
  std::ofstream(home + "script/" + name) << "1\n";
  std::ofstream(prog + "script/" + name) << "2\n";
  std::ofstream(prog + "script/inst_" + name) << "2\n";
  std::ofstream(bin + "script/bin_" + name) << "2\n";
  std::ofstream(prog + "only_" + name) << "3\n";
  mkdir((dir_ + "/onpath").c_str(), 0700);
  std::ofstream(dir_ + "/onpath/path_" + name) << "4\n";
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir_ + "/onpath:" + old_path).c_str(), 1);
  struct Case {
    std::string name;
    std::string want;  // "" not found
  } cases[] = {
      {name, home + "script/" + name},
      {"only_" + name, prog + "only_" + name},
      {"inst_" + name, prog + "script/inst_" + name},
      {"bin_" + name, ""},
      {"path_" + name, ""},
      {name.substr(0, name.size() - 3), ""},  // no extension is added
      {dir_ + "/onpath/path_" + name, dir_ + "/onpath/path_" + name},
      {dir_ + "/onpath/none.vn", ""},
  };
  for (const Case& c : cases) {
    std::string got;
    EXPECT_EQ(FindScriptFile(c.name.c_str(), &got), !c.want.empty()) << c.name;
    if (!c.want.empty()) {
      EXPECT_EQ(got, c.want);
    }
  }
  char out[QL_PATH_MAX];
  EXPECT_EQ(FileNameHook(nullptr, name.c_str(), out), 1);
  EXPECT_EQ(std::string(out), home + "script/" + name);
  setenv("PATH", old_path.c_str(), 1);
  std::remove((prog + "script/" + name).c_str());
  std::remove((prog + "script/inst_" + name).c_str());
  std::remove((bin + "script/bin_" + name).c_str());
  std::remove((prog + "only_" + name).c_str());
  if (made_prog_script) rmdir((prog + "script").c_str());
  if (made_bin_script) rmdir((bin + "script").c_str());
}

// ---- history -----------------------------------------------------------------

TEST(CommandHistory, FileRoundTripKeepsLinesWhole) {
  std::string dir = scratch("kvhist");
  std::string path = dir + "/korvane.his";
  std::string longLine(600, 'z');
  std::ofstream(path, std::ios::binary) << "one\r\n" << longLine << "\ncaf\xe9\n\n\xc3\xbc ber\nlast";
  CCmdHistory h;
  h.Load(path);
  std::vector<std::string> want = {"one", longLine, "caf\xc3\xa9", "\xc3\xbc ber", "last"};
  EXPECT_EQ(h.entries, want);
  EXPECT_EQ(h.position, 0);
  ASSERT_TRUE(h.Save(path));
  EXPECT_EQ(read_file(path), "one\n" + longLine + "\ncaf\xc3\xa9\n\xc3\xbc ber\nlast\n");
  CCmdHistory again;
  again.Load(path);
  EXPECT_EQ(again.entries, want);
  // At most 101 entries are read: the oldest go.
  std::ofstream many(path, std::ios::binary | std::ios::trunc);
  for (int i = 0; i < 150; ++i) many << "line " << i << "\n";
  many.close();
  h.Load(path);
  ASSERT_EQ(h.entries.size(), 101u);
  EXPECT_EQ(h.entries.front(), "line 49");
  // A missing file: no entries.
  h.Load(dir + "/none.his");
  EXPECT_TRUE(h.entries.empty());
  remove_tree(dir);
}

TEST(CommandHistory, AddMovesRepeatsAndSkipsSingleCharacters) {
  CCmdHistory h;
  for (const char* l : {"ab", "x", "cd", "ab", "\xc3\xa9"}) h.Add(l);
  EXPECT_EQ(h.entries, (std::vector<std::string>{"cd", "ab"}));
  EXPECT_EQ(h.position, 1);
  for (int i = 0; i < 120; ++i) h.Add("line " + std::to_string(i));
  EXPECT_EQ(h.entries.size(), 101u);
  EXPECT_EQ(h.entries.back(), "line 119");
  EXPECT_EQ(h.position, 100);
}

TEST(CommandHistory, FailingWriteKeepsTheOldFile) {
  std::string dir = scratch("kvhistfail");
  std::string path = dir + "/korvane.his";
  std::ofstream(path) << "old entry\n";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A file-size limit below the history's size: the write fails.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {64, 64};
    setrlimit(RLIMIT_FSIZE, &lim);
    CCmdHistory h;
    for (int i = 0; i < 50; ++i) h.Add("a long enough history line " + std::to_string(i));
    _exit(h.Save(path) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(read_file(path), "old entry\n");
  remove_tree(dir);
}

// ---- the window ------------------------------------------------------------------

const char* kStartup =
    "app = ObjGetFirst(0, \"OBJ_APPLICATION\");\n"
    "ObjSet(app, 39);\n"
    "ObjSet(app, 33, 1);\n"
    "def Plot() { print \"plotted\" }\n"
    "def Quiet() { q = 1 }\n";

class CmdWindow : public DesktopFixture {
 protected:
  void SetUp() override {
    dir_ = MakeScratchHome("kvcmdw");
    unsetenv("KORVANE_INI");
    unsetenv("KORVANE_USER_NAME");
    UsePolicy(dir_);
    util_set_profile_location(nullptr, nullptr);
    ResetUserCommands();
    ResetConsoleBridge();
    CConsoleBuffer::Free();
    CCmdHistory::Global() = CCmdHistory{};
    reset_beeps();
    SetMessageBoxScript([this](const std::string& text, unsigned) {
      boxes_.push_back(text);
      if (answers_.empty()) return int(IDOK);
      int a = answers_.front();
      answers_.pop_front();
      return a;
    });
  }
  void TearDown() override {
    // The program ends as it does for a user: closed at the prompt.
    if (app_ && g_mainFrame) {
      g_atPrompt = 1;
      g_mainFrame->close();
      app_->Run();
    }
    app_.reset();
    SetMessageBoxScript(nullptr);
    SetConsoleBeepHook(nullptr);
    CHistoryDlg::SetAnswerer(nullptr);
    SetHelpOpener(nullptr);
    SetHelpRoot("");
    util_set_policy_file_for_testing(nullptr, 1);
    util_set_profile_location(nullptr, nullptr);
    CCmdHistory::Global() = CCmdHistory{};
    remove_tree(dir_);
  }

  std::string Write(const std::string& name, const std::string& text) {
    std::string p = dir_ + "/" + name;
    std::ofstream(p) << text;
    return p;
  }

  static std::string ProgramDir() {
    const char* d = std::getenv("KV_BIN_DIR");
    return d ? std::string(d) + "/" : "./";
  }

  // The program up to its first prompt, with the command window open.
  CCmd* Start() {
    app_ = std::make_unique<CZdxApp>();
    app_->m_programFolder = ProgramDir();
    if (!app_->InitInstance({"-ini", Write("startup.vn", kStartup)})) return nullptr;
    return g_mainFrame ? g_mainFrame->CommandWindow() : nullptr;
  }

  // A prompt written as the interpreter writes it, and the window waiting.
  static void Prompt() {
    CConsoleBuffer& b = CConsoleBuffer::Global();
    b.cursor = b.length;
    b.WriteUtf8("* ", 2);
    b.MarksToEnd();
    g_atPrompt = 1;
  }

  static void Key(CCmd* cmd, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent e(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(cmd->View(), &e);
  }
  static void TypeKeys(CCmd* cmd, const QString& text) {
    for (QChar c : text) Key(cmd, 0, Qt::NoModifier, QString(c));
  }
  static std::string Input() { return utf8_of(CConsoleBuffer::Global().Input()); }

  // The line the window handed over (taken as the interpreter would).
  static std::string HandedOver() {
    char buf[1024];
    if (InputHook(GetInterpreter(), buf, sizeof buf) != 1) return "(none)";
    std::string s = utf8_of(buf);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }

  std::string dir_;
  std::vector<std::string> boxes_;
  std::deque<int> answers_;
};

TEST_F(CmdWindow, TypingLimitEnterAndHistory) {
  CCmd* cmd = Start();
  ASSERT_TRUE(cmd);
  Prompt();
  // 132 characters at most, non-ASCII and TAB included; controls still act.
  TypeKeys(cmd, QString(140, QLatin1Char('a')));
  EXPECT_EQ(CConsoleBuffer::Global().InputLength(), 132);
  EXPECT_EQ(g_beeps[1], 8);
  TypeKeys(cmd, QString::fromUtf8("\xc3\xa9"));
  Key(cmd, Qt::Key_Tab, Qt::NoModifier, "\t");
  EXPECT_EQ(g_beeps[1], 10);
  EXPECT_EQ(CConsoleBuffer::Global().InputLength(), 132);
  Key(cmd, Qt::Key_Backspace, Qt::NoModifier, "\b");
  TypeKeys(cmd, QString::fromUtf8("\xc3\xa9"));
  EXPECT_EQ(Input(), std::string(131, 'a') + "\xc3\xa9");
  Key(cmd, Qt::Key_Escape, Qt::NoModifier, "\x1b");
  EXPECT_EQ(Input(), "");
  // A one-character line is handed over but not kept.
  TypeKeys(cmd, "x");
  Key(cmd, Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_EQ(g_atPrompt, 0);
  EXPECT_EQ(HandedOver(), "x");
  EXPECT_TRUE(CCmdHistory::Global().entries.empty());
  // A repeated line moves to the end.
  for (const char* line : {"ab", "cd", "ab"}) {
    Prompt();
    TypeKeys(cmd, line);
    Key(cmd, Qt::Key_Enter, Qt::KeypadModifier, "\r");
    EXPECT_EQ(HandedOver(), line);
  }
  EXPECT_EQ(CCmdHistory::Global().entries, (std::vector<std::string>{"cd", "ab"}));
  // Up starts at the newest, beeps at the oldest; Down comes back.
  Prompt();
  reset_beeps();
  Key(cmd, Qt::Key_Up);
  EXPECT_EQ(Input(), "ab");
  Key(cmd, Qt::Key_Up);
  EXPECT_EQ(Input(), "cd");
  EXPECT_EQ(g_beeps[2], 1);
  Key(cmd, Qt::Key_Down);
  EXPECT_EQ(Input(), "ab");
  Key(cmd, Qt::Key_Down);
  EXPECT_EQ(g_beeps[2], 2);
  // The typed lines are in the window, each after its prompt.
  EXPECT_NE(Console().find("* ab\n* cd\n* ab\n* ab"), std::string::npos) << Console();
  // Keys other than Escape do nothing while a script runs.
  g_atPrompt = 0;
  TypeKeys(cmd, "zz");
  Key(cmd, Qt::Key_Up);
  EXPECT_EQ(Input(), "ab");
}

TEST_F(CmdWindow, EditingKeysAndInsertMode) {
  CCmd* cmd = Start();
  ASSERT_TRUE(cmd);
  Prompt();
  TypeKeys(cmd, "abcd");
  Key(cmd, Qt::Key_Home);
  Key(cmd, Qt::Key_Delete);
  EXPECT_EQ(Input(), "bcd");
  Key(cmd, Qt::Key_Left);  // never before the input start
  Key(cmd, Qt::Key_Backspace, Qt::NoModifier, "\b");
  EXPECT_EQ(Input(), "bcd");
  Key(cmd, Qt::Key_End);
  Key(cmd, Qt::Key_Right);  // never past the end
  Key(cmd, Qt::Key_Left);
  TypeKeys(cmd, "X");
  EXPECT_EQ(Input(), "bcXd");
  Key(cmd, Qt::Key_Insert);
  EXPECT_EQ(CConsoleBuffer::Global().insertMode, 0);
  TypeKeys(cmd, "Y");
  EXPECT_EQ(Input(), "bcXY");
  Key(cmd, Qt::Key_Insert);
  EXPECT_EQ(CConsoleBuffer::Global().insertMode, 1);
  // The caret column follows the cursor.
  EXPECT_EQ(CConsoleBuffer::Global().column, 2 + 4);
}

TEST_F(CmdWindow, ActivationEmptiesTheFormatBarsFaceList) {
  CCmd* cmd = Start();
  ASSERT_TRUE(cmd);
  CFormatBar* bar = g_mainFrame->FormatBar();
  ASSERT_TRUE(bar);
  bar->SetFormatBarMode(2);  // as a text view leaves it
  ASSERT_GT(bar->FaceBox()->count(), 0);
  QMdiArea* mdi = g_mainFrame->MdiArea();
  mdi->setActiveSubWindow(nullptr);
  mdi->setActiveSubWindow(cmd);
  EXPECT_EQ(bar->FaceBox()->count(), 0);
}

TEST_F(CmdWindow, PrefixSearchListAndLongEntries) {
  CCmd* cmd = Start();
  ASSERT_TRUE(cmd);
  CCmdHistory& h = CCmdHistory::Global();
  h.entries = {"plot(1)", "print 2", "Plot(3)", std::string(600, 'q')};
  h.position = 0;
  Prompt();
  reset_beeps();
  // F8 cycles through the entries that begin with the typed text, letter
  // case aside, and leaves the cursor behind it.
  TypeKeys(cmd, "pl");
  Key(cmd, Qt::Key_F8);
  EXPECT_EQ(Input(), "Plot(3)");
  EXPECT_EQ(CConsoleBuffer::Global().column, 4);
  Key(cmd, Qt::Key_F8);
  EXPECT_EQ(Input(), "plot(1)");
  Key(cmd, Qt::Key_F8);
  EXPECT_EQ(Input(), "Plot(3)");
  Key(cmd, Qt::Key_Escape, Qt::NoModifier, "\x1b");
  TypeKeys(cmd, "zz");
  Key(cmd, Qt::Key_F8);
  EXPECT_EQ(Input(), "zz");
  EXPECT_EQ(g_beeps[2], 1);
  // Without a prefix F8 steps back, the cursor at the input start.
  Key(cmd, Qt::Key_Home);
  h.position = 0;
  Key(cmd, Qt::Key_F8);
  EXPECT_EQ(Input(), std::string(132, 'q'));  // a long entry is cut to what may be typed
  EXPECT_EQ(CConsoleBuffer::Global().cursor, CConsoleBuffer::Global().inputStart);
  Key(cmd, Qt::Key_F8);
  EXPECT_EQ(Input(), "Plot(3)");
  // F7: the list; OK takes the chosen entry, Cancel nothing.
  int shown_at = -1;
  CHistoryDlg::SetAnswerer([&shown_at](const std::vector<std::string>& e, int* pos) {
    shown_at = *pos;
    EXPECT_EQ(e.size(), 4u);
    *pos = 1;
    return 1;
  });
  Key(cmd, Qt::Key_F7);
  EXPECT_EQ(shown_at, 2);
  EXPECT_EQ(Input(), "print 2");
  CHistoryDlg::SetAnswerer([](const std::vector<std::string>&, int* pos) {
    *pos = 0;
    return 2;
  });
  Key(cmd, Qt::Key_F7);
  EXPECT_EQ(Input(), "print 2");
  EXPECT_EQ(h.position, 1);
  // After start (position 0) Up shows the oldest entry and beeps.
  reset_beeps();
  h.position = 0;
  Key(cmd, Qt::Key_Up);
  EXPECT_EQ(Input(), "plot(1)");
  EXPECT_EQ(g_beeps[2], 1);
}

TEST_F(CmdWindow, ClipboardAndHelp) {
  CCmd* cmd = Start();
  ASSERT_TRUE(cmd);
  QClipboard* clip = QGuiApplication::clipboard();
  Prompt();
  TypeKeys(cmd, "sin(1)");
  Key(cmd, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clip->text().toStdString(), "sin(1)");
  Key(cmd, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(clip->text().toStdString(), Console() + "\n");
  // Only the first line is typed, through the same limit.
  Key(cmd, Qt::Key_Escape, Qt::NoModifier, "\x1b");
  clip->setText(QString::fromUtf8("x = \xe2\x82\xac\xe2\x88\x9a\r\nsecond line"));
  // The square root cannot be held in a script's text: it is not typed (as
  // '?' it would be another character), with a beep.
  reset_beeps();
  Key(cmd, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Input(), "x = \xe2\x82\xac");
  EXPECT_EQ(g_beeps[1], 1);
  // Said on the event log under the window's name, the Source column.
  static std::vector<std::pair<std::string, std::string>> logged;
  logged.clear();
  const x_log_handler outer = x_log_set_handler([](int, const char* source, const char* text) {
    logged.emplace_back(source ? source : "", text ? text : "");
  });
  TypeKeys(cmd, QString::fromUtf8("\xce\xa9"));
  x_log_set_handler(outer);
  EXPECT_EQ(Input(), "x = \xe2\x82\xac");
  EXPECT_EQ(g_beeps[1], 2);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].first, "Command Window");
  EXPECT_EQ(logged[0].second, "'\xce\xa9' cannot be held in a script's text; it is not typed");
  // A paste that does not fit the line is refused whole, with a message.
  clip->setText(QString(200, QLatin1Char('w')));
  Key(cmd, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(Input(), "x = \xe2\x82\xac");
  ASSERT_EQ(boxes_.size(), 1u);
  boxes_.clear();
  // F1: the word at the cursor goes to the keyword lookup; elsewhere the
  // window's own help context.
  std::string help = dir_ + "/help/";
  mkdir(help.c_str(), 0700);
  mkdir((help + "en").c_str(), 0700);
  mkdir((help + "de").c_str(), 0700);
  std::ofstream(help + "en/keywords.txt") << "sin\tsin.html\n";
  std::ofstream(help + "de/keywords.txt") << "sin\tsin.html\n";
  SetHelpRoot(help);
  std::vector<std::string> opened;
  SetHelpOpener([&opened](const QUrl& url) {
    opened.push_back(url.toString().toStdString());
    return true;
  });
  Key(cmd, Qt::Key_Escape, Qt::NoModifier, "\x1b");
  TypeKeys(cmd, "y = sin(2)");
  for (int i = 0; i < 6; ++i) Key(cmd, Qt::Key_Left);
  int keywords = HelpCallLog().keywords;
  Key(cmd, Qt::Key_F1);
  EXPECT_EQ(HelpCallLog().keywords, keywords + 1);
  EXPECT_STREQ(HelpCallLog().lastKeyword, "sin");
  int winHelp = HelpCallLog().winHelp;
  Key(cmd, Qt::Key_End);
  Key(cmd, Qt::Key_F1);
  EXPECT_EQ(HelpCallLog().winHelp, winHelp + 1);
  EXPECT_EQ(HelpCallLog().lastData, 0x20074u);
}

// A statement pasted longer than the line is never run cut: the paste is
// refused whole (a beep and a message) and Enter hands over nothing of it;
// one that fits to the last character is typed whole.
TEST_F(CmdWindow, PasteThatDoesNotFitIsRefusedWhole) {
  CCmd* cmd = Start();
  ASSERT_TRUE(cmd);
  QClipboard* clip = QGuiApplication::clipboard();
  QStringList terms;
  for (int i = 1; i <= 30; ++i) terms << QString::number(i);
  const QString spaced = "x = " + terms.join(" + ") + ";";  // 143 characters
  const QString tight = "x = " + terms.join("+") + ";";     // 85 characters
  Prompt();
  reset_beeps();
  clip->setText(spaced);
  Key(cmd, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Input(), "");
  EXPECT_EQ(g_beeps[1], 1);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].find("143"), std::string::npos) << boxes_[0];
  EXPECT_NE(boxes_[0].find("132"), std::string::npos) << boxes_[0];
  Key(cmd, Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_EQ(HandedOver(), "");
  // What is typed already counts: 47 + 85 = 132 fits, 48 + 85 does not.
  Prompt();
  TypeKeys(cmd, QString(48, QLatin1Char(' ')));
  clip->setText(tight);
  Key(cmd, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(CConsoleBuffer::Global().InputLength(), 48);
  EXPECT_EQ(boxes_.size(), 2u);
  Key(cmd, Qt::Key_Backspace, Qt::NoModifier, "\b");
  Key(cmd, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(CConsoleBuffer::Global().InputLength(), 132);
  EXPECT_EQ(boxes_.size(), 2u);
  Key(cmd, Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_EQ(HandedOver(), std::string(47, ' ') + tight.toStdString());
}

TEST_F(CmdWindow, RunsLinesKeepsOutputAndHistoryAcrossRuns) {
  // A history from an earlier run.
  mkdir((dir_ + "/home/Korvane").c_str(), 0700);
  std::ofstream(dir_ + "/home/Korvane/korvane.his") << "earlier line\n";
  CCmd* cmd = Start();
  ASSERT_TRUE(cmd);
  EXPECT_EQ(CCmdHistory::Global().entries, std::vector<std::string>{"earlier line"});
  DefineUserCommand(40010, "Plot", nullptr, nullptr, nullptr, nullptr, nullptr);
  bool reopened_shows = false, stayed_open = false;
  size_t flood_length = 0;
  Drive({
      [] {
        if (!AtPrompt()) return false;
        CCmd* c = g_mainFrame->CommandWindow();
        TypeKeys(c, "1+2");
        Key(c, Qt::Key_Return, Qt::NoModifier, "\r");
        return true;
      },
      // Closed at the prompt; output made meanwhile shows on opening.
      [] {
        if (!AtPrompt() || Console().find("3.0000") == std::string::npos) return false;
        g_mainFrame->CommandWindow()->close();
        return true;
      },
      [] {
        if (g_mainFrame->CommandWindow() || !g_atPrompt) return false;
        return g_mainFrame->SendMessage(WM_COMMAND, 40010, 0) == 1;
      },
      [&reopened_shows] {
        if (!g_atPrompt || Console().find("plotted") == std::string::npos) return false;
        g_mainFrame->SendMessage(WM_COMMAND, ID_COMMAND_WINDOW, 0);
        reopened_shows = g_mainFrame->CommandWindow() && Console().find("plotted") != std::string::npos;
        return true;
      },
      // A flood of output keeps the newest text; Escape stops it.
      [] {
        if (!AtPrompt()) return false;
        CCmd* c = g_mainFrame->CommandWindow();
        TypeKeys(c, "for (i in 1:1000000) print i");
        Key(c, Qt::Key_Return, Qt::NoModifier, "\r");
        return true;
      },
      [&flood_length] {
        if (g_atPrompt || CConsoleBuffer::Global().length < 25000) return false;
        flood_length = size_t(CConsoleBuffer::Global().length);
        Key(g_mainFrame->CommandWindow(), Qt::Key_Escape, Qt::NoModifier, "\x1b");
        return true;
      },
      // Closing while a script runs asks; No interrupts, the window stays.
      [this] {
        if (!AtPrompt()) return false;
        CCmd* c = g_mainFrame->CommandWindow();
        TypeKeys(c, "while (1) {}");
        Key(c, Qt::Key_Return, Qt::NoModifier, "\r");
        answers_ = {IDNO};
        return true;
      },
      [&stayed_open] {
        if (g_atPrompt || !ScriptRunning()) return false;
        g_mainFrame->CommandWindow()->close();
        stayed_open = g_mainFrame->CommandWindow() != nullptr;
        return true;
      },
      [] {
        if (!AtPrompt()) return false;
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_TRUE(reopened_shows);
  EXPECT_TRUE(stayed_open);
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_GT(flood_length, 20000u);
  EXPECT_LT(flood_length, 32000u);
  // The lines typed in both runs, kept for the next.
  EXPECT_EQ(read_file(dir_ + "/home/Korvane/korvane.his"),
            "earlier line\n1+2\nfor (i in 1:1000000) print i\nwhile (1) {}\n");
}

// A menu command picked at an empty prompt runs in place of a typed line:
// the window shows one prompt afterwards, whether the command printed or
// not (before, "* * " for a silent one).
TEST_F(CmdWindow, MenuCommandAtAnEmptyPromptLeavesOnePrompt) {
  ASSERT_TRUE(Start());
  DefineUserCommand(40011, "Quiet", nullptr, nullptr, nullptr, nullptr, nullptr);
  DefineUserCommand(40010, "Plot", nullptr, nullptr, nullptr, nullptr, nullptr);
  std::string quiet, loud;
  auto tail = [] {
    const std::string c = Console();
    return c.substr(c.size() > 20 ? c.size() - 20 : 0);
  };
  Drive({
      [] { return AtPrompt() && g_mainFrame->SendMessage(WM_COMMAND, 40011, 0) == 1; },
      [&] {
        if (!AtPrompt() || g_mainFrame->CommandWindow() == nullptr) return false;
        quiet = tail();
        return g_mainFrame->SendMessage(WM_COMMAND, 40010, 0) == 1;
      },
      [&] {
        if (!AtPrompt() || Console().find("plotted") == std::string::npos) return false;
        loud = tail();
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_EQ(quiet.find("* * "), std::string::npos) << quiet;
  EXPECT_EQ(quiet.substr(quiet.size() - 2), "* ") << quiet;
  EXPECT_EQ(loud.substr(loud.size() - 10), "plotted\n* ") << loud;
}

// A start-up script that ends the program (File > Exit posted) while a
// document of its own is modified: the box that asks about the document
// runs the program's events while it is up, and the prompt must not start
// inside it, or the exit the box answered never ends (the program stayed
// with its windows after "No").
TEST_F(CmdWindow, ExitPostedByTheStartUpScriptEndsAfterItsBox) {
  bool prompt_in_box = false;
  int asked = 0;
  SetMessageBoxScript([&](const std::string& text, unsigned) {
    if (text.find("Save changes") == std::string::npos) return int(IDOK);
    ++asked;
    // The box's own loop. A prompt reached meanwhile is noted and left
    // (its loop ends on the quit), so that the test itself ends.
    QTimer look;
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, [&] {
      if (g_atPrompt && !prompt_in_box) {
        prompt_in_box = true;
        PostQuitMessage();
      }
    });
    look.start();
    for (int k = 0; k < 20; ++k) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(5);
    }
    return int(IDNO);
  });
  app_ = std::make_unique<CZdxApp>();
  app_->m_programFolder = ProgramDir();
  ASSERT_TRUE(app_->InitInstance({"-ini", Write("exit.vn",
                                                "app = ObjGetFirst(0, \"OBJ_APPLICATION\");\n"
                                                "d = ObjCreate(\"OBJ_DOCUMENT\"); p = ObjCreate(\"OBJ_PAGE\"); "
                                                "ObjSet(d, 1, p);\n"
                                                "ObjSet(app, 7, 57665);\n")}));
  app_->Run();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(prompt_in_box) << "the prompt started inside the box that the exit asked";
  EXPECT_EQ(g_mainFrame, nullptr) << "the program did not end after No";
}

}  // namespace

// Host handlers for message boxes and logs, and option parsing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xlib/x_getopt.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_text.h"

namespace {
// One call as box_handler saw it. The text is copied into a std::string, so the tests can read it
// after the handler has returned.
struct Box {
  int kind, flags;
  std::string text;
};
// Nothing empties these lists, so the sizes and indexes checked below count from the first box or
// log entry the handlers receive.
std::vector<Box> g_boxes;
std::vector<std::string> g_logs;
int g_answer = X_MB_ANSWER_NO;

int box_handler(void*, int kind, int flags, const char* text) {
  g_boxes.push_back({kind, flags, text});
  return g_answer;
}
void log_handler(int kind, const char* source, const char* text) {
  // A null source is written as "-", because adding a null pointer to a std::string is undefined.
  // A warning without a source thus becomes "3|-|careful".
  g_logs.push_back(std::to_string(kind) + "|" + (source ? source : "-") + "|" + text);
}
}  // namespace

TEST(XMsgBox, HandlersReceiveBoxesAndLogEntries) {
  x_message_box_set_handler(box_handler);
  x_log_set_handler(log_handler);
  x_message_box_error_0(nullptr, "bad %d", 1);
  x_message_box_error("plain %s", "error");  // the older entry point reaches the same handler
  EXPECT_EQ(x_message_box_question_yesno_0(nullptr, X_MB_ANSWER_NO, "sure?"), X_MB_ANSWER_NO);
  // The default here is Cancel while the handler answers No, so the result shows that the
  // handler's answer wins. The default reaches it only as a flag.
  EXPECT_EQ(x_message_box_question_yesnocancel_0(nullptr, X_MB_ANSWER_CANCEL, "save?"), X_MB_ANSWER_NO);
  ASSERT_EQ(g_boxes.size(), 4u);
  EXPECT_EQ(g_boxes[0].kind, X_MB_ERROR);
  EXPECT_EQ(g_boxes[0].text, "bad 1");
  EXPECT_EQ(g_boxes[1].text, "plain error");
  EXPECT_EQ(g_boxes[2].kind, X_MB_QUESTION);
  EXPECT_EQ(g_boxes[2].flags, X_MB_YESNO | X_MB_DEFAULT_SECOND);
  EXPECT_EQ(g_boxes[3].flags, X_MB_YESNOCANCEL | X_MB_DEFAULT_THIRD);
  // Long texts reach the handler whole.
  std::string longer(5000, 'x');
  x_message_box_info_0(nullptr, "%s|", longer.c_str());
  ASSERT_EQ(g_boxes.size(), 5u);
  EXPECT_EQ(g_boxes[4].text, longer + "|");

  x_log_entry(X_REPORT_ERROR, "Quillet: a.vn(3)", "Unknown function %s", "f");
  x_log_warning("careful");
  EXPECT_EQ(g_logs, (std::vector<std::string>{"2|Quillet: a.vn(3)|Unknown function f", "3|-|careful"}));

  // Without handlers questions answer their default.
  EXPECT_EQ(x_message_box_set_handler(nullptr), &box_handler);
  x_log_set_handler(nullptr);
  x_set_report_handler([](int, const char*) {});  // keep the test output quiet
  EXPECT_EQ(x_message_box_question_yesno_0(nullptr, X_MB_ANSWER_NO, "q"), X_MB_ANSWER_NO);
  EXPECT_EQ(x_message_box_question_yesnocancel_0(nullptr, 0, "q"), X_MB_ANSWER_YES);
  x_set_report_handler(nullptr);
}

TEST(XGetopt, OptionsOperandsAndErrors) {
  struct Case {
    std::vector<const char*> args;
    const char* optstring;
    std::string want;  // each result as letter[=operand], then "|" and the first non-option word
  } cases[] = {
      {{"convert", "-i", "a.zdx"}, "is:", "i|a.zdx"},
      {{"convert", "-s", "4096", "a", "b"}, "is:", "s=4096|a"},
      {{"convert", "-s512", "a"}, "is:", "s=512|a"},
      {{"convert", "-is", "512", "a"}, "is:", "i s=512|a"},
      {{"convert", "-x", "a"}, "is:", "?x|a"},
      {{"convert", "-s"}, "is:", "?s|"},
      {{"convert", "-s"}, ":is:", ":s|"},
      {{"convert", "--", "-i"}, "is:", "|-i"},
      {{"convert", "a", "-i"}, "is:", "|a"},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv;
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    // A fresh state for each case, so no position inside a bundle such as -is carries over.
    // Scanning starts at 1, past the program name.
    x_getopt_state st{1, nullptr, 0, 0};
    std::string got;
    for (int r; (r = x_getopt(int(c.args.size()), argv.data(), c.optstring, &st)) != -1;) {
      if (!got.empty()) got += ' ';
      // For an error the result is only '?' or ':', and the letter at fault is in optopt: "-s"
      // without its operand gives "?s", or ":s" when optstring begins with a colon.
      if (r == '?' || r == ':') got += char(r), got += char(st.optopt);
      else got += char(r);
      // "-is 512 a" gives "i" with a null optarg, then "s" with "512", hence "i s=512|a".
      if (st.optarg) got += std::string("=") + st.optarg;
    }
    got += "|";
    // optind may equal the argument count, as after a lone "-s", and then nothing follows the bar.
    if (st.optind < int(c.args.size())) got += c.args[size_t(st.optind)];
    EXPECT_EQ(got, c.want) << c.args[1];
  }
}

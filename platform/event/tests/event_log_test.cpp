// The event log: entries kept in order with their texts, the limit, the listener.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event/event_log.h"

namespace {

// Drives the log through its public calls, with a listener that flattens each entry to one string
// in this list. The log is global to the process, so each test silences the echo and clears old
// entries first.
std::vector<std::string> g_heard;
void listen(const EventEntry* e, void* user) {
  g_heard.push_back(std::string(e->source) + "|" + e->text + "|" + std::to_string(e->category) + "|" +
                    static_cast<const char*>(user));
}

TEST(EventLog, KeepsEntriesAndTellsTheListener) {
  event_log_set_echo(0);
  event_log_clear();
  static char tag[] = "main";
  event_log_init(listen, tag);
  EXPECT_EQ(event_log_add(EVENT_ERROR, "Quillet", "bad thing"), 1);
  EXPECT_EQ(event_log_add(EVENT_INFO, nullptr, nullptr), 1);
  ASSERT_EQ(event_log_count(), 2u);
  EXPECT_STREQ(event_log_at(0)->text, "bad thing");
  EXPECT_STREQ(event_log_at(1)->source, "");
  EXPECT_EQ(std::string(event_log_at(0)->date).size(), 10u);
  EXPECT_EQ(std::string(event_log_at(0)->time).size(), 8u);
  EXPECT_EQ(event_log_at(2), nullptr);
  ASSERT_EQ(g_heard.size(), 2u);
  EXPECT_EQ(g_heard[0], "Quillet|bad thing|2|main");
  // Unbinding stops the calls but not the logging: the next add is stored, while the heard count
  // stays at 2.
  event_log_init(nullptr, nullptr);
  event_log_add(EVENT_INFO, "x", "y");
  EXPECT_EQ(g_heard.size(), 2u);
}

TEST(EventLog, KeepsOnlyTheNewestEntries) {
  event_log_set_echo(0);
  event_log_clear();
  // Adds "0" to "5002", three over the limit, so "0", "1" and "2" are dropped and "3" is the
  // oldest left.
  for (int i = 0; i < EVENT_LOG_LIMIT + 3; ++i) event_log_add(EVENT_INFO, "s", std::to_string(i).c_str());
  ASSERT_EQ(event_log_count(), size_t(EVENT_LOG_LIMIT));
  EXPECT_STREQ(event_log_at(0)->text, "3");
}

}  // namespace

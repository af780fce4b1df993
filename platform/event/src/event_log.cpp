// The event log kept in memory, with its echo to standard error.
#include "event/event_log.h"

#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <new>
#include <string>

namespace {

// Keeps a process-wide, bounded queue of entries behind one mutex, which also guards the listener
// and the echo flag. An add stamps the local time, stores its own copies of the texts, echoes the
// line while still locked and calls the listener after unlocking. Readers get pointers into the
// queue, not copies.
struct Stored {
  EventEntry entry;
  std::string source, text;
};

std::mutex g_lock;  // the log may be written from worker threads too
std::deque<Stored> g_entries;
EventLogListener g_listener = nullptr;
void* g_user = nullptr;
int g_echo = 1;

const char* category_name(int c) {
  switch (c) {
    case EVENT_ERROR: return "error";
    case EVENT_WARNING: return "warning";
    case EVENT_MESSAGE: return "message";
    default: return "info";
  }
}

}  // namespace

void event_log_init(EventLogListener listener, void* user) {
  std::lock_guard<std::mutex> g(g_lock);
  g_listener = listener;
  g_user = user;
}

int event_log_add(int category, const char* source, const char* text) {
  EventLogListener listener;
  void* user;
  EventEntry copy;
  try {
    std::lock_guard<std::mutex> g(g_lock);
    Stored s;
    s.source = source ? source : "";
    s.text = text ? text : "";
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(s.entry.date, sizeof s.entry.date, "%Y-%m-%d", &tm);
    std::strftime(s.entry.time, sizeof s.entry.time, "%H:%M:%S", &tm);
    s.entry.category = category;
    // Trimming before the push holds the size at the limit: with 5000 entries the oldest goes, and
    // what was index 1 becomes index 0.
    if (g_entries.size() >= EVENT_LOG_LIMIT) g_entries.pop_front();
    g_entries.push_back(std::move(s));
    Stored& b = g_entries.back();
    // The pointers are set only once the strings sit in the queue: moving a short string can move
    // its characters, so pointers taken from s earlier could dangle.
    b.entry.source = b.source.c_str();
    b.entry.text = b.text.c_str();
    if (g_echo)
      std::fprintf(stderr, "%s %s %s: %s%s%s\n", b.entry.date, b.entry.time, category_name(category),
                   b.source.c_str(), b.source.empty() ? "" : ": ", b.text.c_str());
    listener = g_listener;
    user = g_user;
    // Copies the struct alone; its source and text still point into the stored entry's strings.
    copy = b.entry;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // The listener runs without the lock so that it may read the log.
  if (listener) listener(&copy, user);
  return 1;
}

size_t event_log_count(void) {
  std::lock_guard<std::mutex> g(g_lock);
  return g_entries.size();
}

const EventEntry* event_log_at(size_t index) {
  std::lock_guard<std::mutex> g(g_lock);
  return index < g_entries.size() ? &g_entries[index].entry : nullptr;
}

void event_log_clear(void) {
  std::lock_guard<std::mutex> g(g_lock);
  g_entries.clear();
}

void event_log_set_echo(int flag) {
  std::lock_guard<std::mutex> g(g_lock);
  g_echo = flag;
}

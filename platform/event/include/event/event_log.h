// The event log: errors and notes of long operations, kept in memory for
// the event window and echoed to standard error. Entries carry the local
// date and time at which they were added.
#pragma once
#include <stddef.h>
#include "xlib/x_export.h"

X_BEGIN_DECLS

// Categories (the kinds of x_text.h's reports): 1 a message a box would
// have shown, 2 error, 3 warning, 4 note.
enum { EVENT_MESSAGE = 1, EVENT_ERROR = 2, EVENT_WARNING = 3, EVENT_INFO = 4 };

typedef struct EventEntry {
  char date[16];  // "YYYY-MM-DD"
  char time[16];  // "HH:MM:SS"
  int category;
  const char* source;  // never null
  const char* text;    // never null
} EventEntry;

// Called for each entry added after event_log_init (the main window shows it).
typedef void (*EventLogListener)(const EventEntry* entry, void* user);

// Binds the log to a listener (null unbinds). Entries added before stay in
// the log.
X_API void event_log_init(EventLogListener listener, void* user);
// Adds an entry (null texts are kept as ""). The log keeps the newest
// EVENT_LOG_LIMIT entries. Returns 1, or 0 when memory runs out.
X_API int event_log_add(int category, const char* source, const char* text);
#define EVENT_LOG_LIMIT 5000
// Number of entries kept, and the entry at a 0-based index (oldest first),
// valid until the next add or clear; null outside the range.
X_API size_t event_log_count(void);
X_API const EventEntry* event_log_at(size_t index);
X_API void event_log_clear(void);
// 1 (the default) echoes each entry as one line to standard error.
X_API void event_log_set_echo(int flag);

X_END_DECLS

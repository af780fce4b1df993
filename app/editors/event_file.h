// The rows of the event window and the event file "korvane.evt" that keeps
// them across runs.
#pragma once
#include <string>
#include <vector>

// Kinds of event rows (the row's icon).
enum { EVENT_ROW_INFORMATION = 0, EVENT_ROW_WARNING = 1, EVENT_ROW_ERROR = 2 };
// The row kind of an event log category (EVENT_ERROR, EVENT_WARNING, ...).
int EventRowKind(int category);

// One row: kind and the four column texts (UTF-8).
struct EventRow {
  int kind = EVENT_ROW_INFORMATION;
  std::string date, time, source, text;
  bool operator==(const EventRow&) const = default;
};

// The event file: one line per row, newest first, "kind$date$time$source$text".
// A column text loses a trailing line end and its other line ends become
// blanks, so that a row stays one line; a "$" inside a text is written as
// is. Reading splits a line at its first four "$" (so the text keeps any
// further "$"), accepts LF and CR LF ends, reads a line that is no UTF-8 as
// Windows-1252, and skips a malformed line (fewer than five fields, a kind
// that is no number) without losing the lines after it.
std::string FormatEventLine(const EventRow& row);
bool ParseEventLine(std::string line, EventRow* row);
std::string FormatEventFile(const std::vector<EventRow>& rows);
std::vector<EventRow> ParseEventFile(const std::string& bytes);

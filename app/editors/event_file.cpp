// The event window's rows and the event file (see the header).
#include "event_file.h"

#include <cstdlib>

#include "event/event_log.h"
#include "lm_sl/quillet.h"
#include "xlib/x_mem.h"

namespace {

std::string without_trailing_newline(std::string s) {
  if (!s.empty() && s.back() == '\n') s.pop_back();
  if (!s.empty() && s.back() == '\r') s.pop_back();
  return s;
}

// A column text as it goes into the file: one line, no line end.
std::string one_line(const std::string& text) {
  std::string s = without_trailing_newline(text);
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

bool is_utf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t more = c < 0x80 ? 0 : (c >= 0xC2 && c <= 0xDF) ? 1 : (c >> 4) == 0xE ? 2 : (c >= 0xF0 && c <= 0xF4) ? 3 : 9;
    if (more == 9 || i + more >= s.size() + (more ? 0 : 1)) return false;
    for (size_t k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += more + 1;
  }
  return true;
}

}  // namespace

int EventRowKind(int category) {
  switch (category) {
    case EVENT_ERROR: return EVENT_ROW_ERROR;
    case EVENT_WARNING: return EVENT_ROW_WARNING;
    default: return EVENT_ROW_INFORMATION;
  }
}

std::string FormatEventLine(const EventRow& row) {
  return std::to_string(row.kind) + "$" + one_line(row.date) + "$" + one_line(row.time) + "$" + one_line(row.source) +
         "$" + one_line(row.text) + "\n";
}

bool ParseEventLine(std::string line, EventRow* row) {
  line = without_trailing_newline(line);
  if (!is_utf8(line)) {
    char* utf8 = ql_cp1252_to_utf8(line.c_str());
    if (!utf8) return false;
    line = utf8;
    x_free(utf8);
  }
  size_t at[4];
  size_t from = 0;
  for (size_t& a : at) {
    a = line.find('$', from);
    if (a == std::string::npos) return false;
    from = a + 1;
  }
  const std::string kind = line.substr(0, at[0]);
  char* end = nullptr;
  long k = std::strtol(kind.c_str(), &end, 10);
  if (kind.empty() || !end || *end || k < 0 || k > 2) return false;
  row->kind = int(k);
  row->date = line.substr(at[0] + 1, at[1] - at[0] - 1);
  row->time = line.substr(at[1] + 1, at[2] - at[1] - 1);
  row->source = line.substr(at[2] + 1, at[3] - at[2] - 1);
  row->text = line.substr(at[3] + 1);
  return true;
}

std::string FormatEventFile(const std::vector<EventRow>& rows) {
  std::string s;
  for (const EventRow& r : rows) s += FormatEventLine(r);
  return s;
}

std::vector<EventRow> ParseEventFile(const std::string& bytes) {
  std::vector<EventRow> rows;
  size_t from = 0;
  while (from < bytes.size()) {
    size_t nl = bytes.find('\n', from);
    std::string line = bytes.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
    from = nl == std::string::npos ? bytes.size() : nl + 1;
    EventRow row;
    if (ParseEventLine(line, &row)) rows.push_back(std::move(row));
  }
  return rows;
}


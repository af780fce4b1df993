// The process-wide breakpoint list (see the header).
#include "breakpoints.h"

#include <algorithm>
#include <cstdlib>
#include <strings.h>

#include "lm_sl/ql_debug.h"
#include "xlib/x_ascii.h"

namespace {

// Keeps breakpoints as "path@line" texts in one list and brings the interpreter into step with it.
// Toggle, Apply and Reapply pass the interpreter the file title and drop or adjust entries by its
// answer, while the plain list methods leave it alone. Order is that of insertion, and Add is the
// one place that appends, which keeps the entries unique.
std::vector<std::string> g_entries;

std::string entry_of(const std::string& path, int line) { return path + "@" + std::to_string(line); }
// The last '@' separates, so a path may contain one itself: "/a@b/run.txt@12" splits into
// "/a@b/run.txt" and 12.
std::string path_of(const std::string& entry) { return entry.substr(0, entry.rfind('@')); }
int line_of(const std::string& entry) {
  size_t at = entry.rfind('@');
  return at == std::string::npos ? 0 : std::atoi(entry.c_str() + at + 1);
}

}  // namespace

const std::vector<std::string>& CBreakPointList::Entries() { return g_entries; }

bool CBreakPointList::Add(const std::string& path, int line) {
  std::string e = entry_of(path, line);
  if (std::find(g_entries.begin(), g_entries.end(), e) != g_entries.end()) return false;
  g_entries.push_back(e);
  return true;
}

bool CBreakPointList::Remove(const std::string& path, int line) { return std::erase(g_entries, entry_of(path, line)) > 0; }

void CBreakPointList::RemoveAt(size_t index) {
  if (index < g_entries.size()) g_entries.erase(g_entries.begin() + long(index));
}

void CBreakPointList::Clear() { g_entries.clear(); }

// The first match in list order wins when files in different folders share a title. *path is
// written only on success.
bool CBreakPointList::FindFullPath(const char* name, std::string* path) {
  if (!name) return false;
  for (const std::string& e : g_entries)
    if (x_ascii_casecmp(ScriptFileTitle(path_of(e)).c_str(), name) == 0) {
      *path = path_of(e);
      return true;
    }
  return false;
}

std::string CBreakPointList::GetNextBreakPoint(size_t* pos, int* line) {
  if (*pos >= g_entries.size()) return "";
  // The position moves on before the caller acts, so a caller that removes this entry has to set
  // it back, as Reapply does.
  const std::string& e = g_entries[(*pos)++];
  *line = line_of(e);
  return ScriptFileTitle(path_of(e));
}

std::vector<int> CBreakPointList::LinesOf(const std::string& path) {
  std::vector<int> lines;
  for (const std::string& e : g_entries)
    if (path_of(e) == path) lines.push_back(line_of(e));
  return lines;
}

void CBreakPointList::SetLinesOf(const std::string& path, const std::vector<int>& lines) {
  if (path.empty()) return;
  // The file's old entries go first and the new ones are appended, so they move behind those of
  // other files. Two markers on the same line become one entry, since Add refuses duplicates.
  std::erase_if(g_entries, [&](const std::string& e) { return path_of(e) == path; });
  for (int line : lines)
    if (line >= 1) Add(path, line);
}

CBreakPointList::ToggleResult CBreakPointList::Toggle(ScriptContext* ctx, const std::string& path, int line,
                                                      bool hasMarker) {
  ToggleResult result;
  if (!ctx || path.empty()) return result;
  const std::string name = ScriptFileTitle(path);
  if (hasMarker) {
    // The last argument 0 clears. The answer is the line the interpreter used, and the entry is
    // removed under that line while the marker goes from the clicked one.
    int r = ql_set_breakpoint(ctx, name.c_str(), line, 0);
    // A breakpoint the interpreter no longer knows (its code was compiled
    // again) goes from the line the user sees it on.
    if (r < 1) r = line;
    Remove(path, r);
    result.kind = ToggleResult::Cleared;
    result.markerLine = line;
    return result;
  }
  int r = ql_set_breakpoint(ctx, name.c_str(), line, 1);
  if (r < 1) {
    // A blank line or a comment inside a function: its next statement.
    const int next = ql_next_code_line(ctx, name.c_str(), line);
    if (next > line) r = ql_set_breakpoint(ctx, name.c_str(), next, 1);
  }
  if (r < 1) return result;
  // Reached only once a breakpoint is really set, so a refused toggle leaves the debug flags
  // alone.
  ql_set_debug_flag(ctx, QL_DEBUG_BREAKPOINTS);
  Add(path, r);
  result.kind = ToggleResult::Set;
  result.markerLine = r;
  return result;
}

std::vector<int> CBreakPointList::Apply(ScriptContext* ctx, const std::string& path) {
  std::vector<int> marks;
  if (path.empty()) return marks;
  const std::string name = ScriptFileTitle(path);
  for (size_t i = 0; i < g_entries.size();) {
    if (path_of(g_entries[i]) != path) {
      ++i;
      continue;
    }
    int r = ctx ? ql_set_breakpoint(ctx, name.c_str(), line_of(g_entries[i]), 1) : -1;
    if (r < 1) {
      // The index stays put after erasing, because the next entry has moved into this place.
      g_entries.erase(g_entries.begin() + long(i));
      continue;
    }
    // Several entries may land on the same line in the interpreter; it is marked once.
    if (std::find(marks.begin(), marks.end(), r) == marks.end()) marks.push_back(r);
    ++i;
  }
  return marks;
}

void CBreakPointList::Reapply(ScriptContext* ctx) {
  if (!ctx) return;
  // Clearing first removes breakpoints that have no entry in the list.
  ql_clear_breakpoints(ctx);
  for (size_t pos = 0; pos < g_entries.size();) {
    size_t here = pos;
    int line = 0;
    std::string name = GetNextBreakPoint(&pos, &line);
    if (line < 1 || ql_set_breakpoint(ctx, name.c_str(), line, 1) == -1) {
      RemoveAt(here);  // no code on that line any more
      // The following entry has slid into the freed place; without this step it would be skipped.
      pos = here;
    }
  }
}

void CBreakPointList::RemoveAll(ScriptContext* ctx) {
  g_entries.clear();
  if (ctx) ql_clear_breakpoints(ctx);
}

// Both slash kinds end a folder, and only the last extension is cut: "/work/run.sim.txt" gives
// "run.sim". A leading dot is kept, so ".profile" stays whole.
std::string ScriptFileTitle(const std::string& path) {
  std::string p = path;
  size_t slash = p.find_last_of("/\\");
  if (slash != std::string::npos) p.erase(0, slash + 1);
  size_t dot = p.rfind('.');
  if (dot != std::string::npos && dot > 0) p.erase(dot);
  return p;
}

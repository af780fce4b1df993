// The process-wide breakpoint list of the script debugger: entries
// "full path@line" (line from 1, as the interpreter accepted it), each text
// only once, kept from program start to exit so that breakpoints outlive
// recompiling a script and closing its editor. The interpreter knows a
// source by its file name without folder and extension; the list keeps the
// full path of the editor in which a breakpoint was set. Paths compare
// exactly.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct ScriptContext;

class CBreakPointList {
 public:
  static const std::vector<std::string>& Entries();
  // Adds "path@line" at the end unless present; false when it was there.
  static bool Add(const std::string& path, int line);
  // Removes "path@line"; false when it was not there.
  static bool Remove(const std::string& path, int line);
  static void RemoveAt(size_t index);
  static void Clear();
  // The full path of the first entry whose file name (without folder and
  // extension) equals name, ignoring case.
  static bool FindFullPath(const char* name, std::string* path);
  // The file name (without folder and extension) of the entry at *pos, its
  // line in *line; *pos moves on. "" past the end.
  static std::string GetNextBreakPoint(size_t* pos, int* line);
  // The lines of the entries of a file, in list order.
  static std::vector<int> LinesOf(const std::string& path);
  // After a document was saved: its entries become the lines its markers
  // stand on now (markers move with edited text, entries do not), so that
  // the next recompile sets them where the user sees them.
  static void SetLinesOf(const std::string& path, const std::vector<int>& lines);

  // The editor's F9 on line `line` (from 1) of the file at `path`, whose
  // line carries a breakpoint marker or not. An untitled document (empty
  // path) and a line without code (the interpreter answers -1) change
  // nothing: Refused. Setting puts the interpreter into breakpoint mode and
  // adds the entry for the line the interpreter chose (the next statement
  // from a blank line); clearing removes the entry and the marker, on
  // `line` itself when the interpreter no longer knows the breakpoint.
  struct ToggleResult {
    enum Kind { Refused, Set, Cleared } kind = Refused;
    int markerLine = 0;  // the line whose marker goes on (Set) or off (Cleared)
  };
  static ToggleResult Toggle(ScriptContext* ctx, const std::string& path, int line, bool hasMarker);
  // Sets every entry of the file again in the interpreter; entries it
  // rejects leave the list. The lines that carry a breakpoint marker now.
  static std::vector<int> Apply(ScriptContext* ctx, const std::string& path);
  // After compiling (debug event 5): every breakpoint of the interpreter
  // cleared and every entry set again; entries without code leave the list.
  static void Reapply(ScriptContext* ctx);
  // Ctrl+F9: the list emptied and every breakpoint of the interpreter cleared.
  static void RemoveAll(ScriptContext* ctx);
};

// The file name of a path without folder and extension (the interpreter's
// name of a source).
std::string ScriptFileTitle(const std::string& path);

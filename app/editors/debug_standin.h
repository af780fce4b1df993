// Stand-in for what the debugger of the main frame uses of the debugger
// windows: the process-wide breakpoint list, the formatting of variable
// values and the variable window. The script documents and their views
// with the markers are the script editor's (sci_doc.h, sci_view.h).
#pragma once
#include <QDialog>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct Datum;
struct ScriptContext;
class QTreeWidget;

// The breakpoint list: entries "full path@line", each text only once.
class CBreakPointList {
 public:
  static const std::vector<std::string>& Entries();
  // Adds "path@line" unless present; false when it was there.
  static bool Add(const std::string& path, int line);
  static void RemoveAt(size_t index);
  static void Clear();
  // The full path of the first entry whose file name (without folder and
  // extension) equals name, ignoring case.
  static bool FindFullPath(const char* name, std::string* path);
  // The file name (without folder and extension) of the entry at *pos, its
  // line in *line; *pos moves on. "" past the end.
  static std::string GetNextBreakPoint(size_t* pos, int* line);
};

// The file name of a path without folder and extension.
std::string ScriptFileTitle(const std::string& path);

// "name = value" of a variable; one-line with the limits the variable
// window uses (1 line, 160 characters) or multi-line for data tips.
std::string FormatScriptValue(const Datum* value, const char* name, bool oneLine, int lineLimit, int charLimit);

// The variable window: a list of names and values, used modelessly.
class CDebugVarWindow : public QDialog {
 public:
  explicit CDebugVarWindow(QWidget* parent);
  void DeleteAllItems();
  void AddVariable(const std::string& name, const std::string& value);
  QTreeWidget* List() const { return m_list; }

 private:
  QTreeWidget* m_list;
};

// The debugger's variable window ("Variables", Alt+3): a modeless tool
// window with one row per local variable or parameter of the function the
// interpreter stopped in, its name and its value. Closing only hides it;
// its place is kept in the settings (section "DebugVarWindow").
#pragma once
#include <QDialog>

#include <string>

class QTreeWidget;

// The control id of the variables window's list.
enum DebugVarWindowControl : int { kDebugVarList = 2150 };

class CDebugVarWindow : public QDialog {
 public:
  // Created hidden, at the place the settings keep.
  explicit CDebugVarWindow(QWidget* parent);
  void DeleteAllItems();
  void AddVariable(const std::string& name, const std::string& value);
  // A row from a formatted "name = value" text, split at its first "=": the
  // blanks around it stay with the parts; a text without "=" is a name.
  void AddVariableText(const std::string& text);
  QTreeWidget* List() const { return m_list; }
  // Escape and the close box: the place is stored and the window hidden.
  void reject() override;

 private:
  void StorePlacement();
  QTreeWidget* m_list;
};

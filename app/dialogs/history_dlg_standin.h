// Stand-in of the history dialog (CHistoryDlg, dialog 116) until the small
// dialogs come: a list of the command window's history with the current
// entry selected, OK and Cancel. Tests answer it instead of a person.
#pragma once
#include <functional>
#include <string>
#include <vector>

class QWidget;

enum : int { IDD_HISTORY = 116 };

class CHistoryDlg {
 public:
  // Over the entries (UTF-8) and the position, which OK sets to the chosen entry.
  CHistoryDlg(const std::vector<std::string>* entries, int* position, QWidget* parent);
  // 1 OK (the position is the chosen entry), 2 Cancel. Without a display
  // and without an answerer: Cancel.
  int DoModal();

  // Answers instead of the dialog: gets the entries and the position, may
  // change the position, returns 1 or 2. Null: the dialog shows.
  using Answerer = std::function<int(const std::vector<std::string>& entries, int* position)>;
  static void SetAnswerer(Answerer answer);

 private:
  const std::vector<std::string>* m_entries;
  int* m_position;
  QWidget* m_parent;
};

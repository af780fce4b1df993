// Small dialogs of the desktop: "About Korvane" (form 125), the command
// window's "History" (116) and the event window's configuration (161).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "dialog_bases.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTreeWidget;

// The control ids of "About Korvane".
enum AboutDlgControl : int { kAboutVersion = 501, kAboutNotices = 8808 };

// The version line, the program's terms and the notices of the libraries
// it contains, in the interface language.
class CAboutDlg : public CModalDialog1 {
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
  int DoModal();
  QLabel* VersionLine() const { return m_version; }
  QPlainTextEdit* Notices() const { return m_notices; }
  // "%d.%d.%d  (build %d)" of a four-part version "a.b.c.d"; the text
  // unchanged when it is not one.
  static std::string VersionText(const std::string& fileVersion);
  // The terms and notices: English when `english`, else German.
  static std::string Terms(bool english);

 private:
  QLabel* m_version;
  QPlainTextEdit* m_notices;
};

// The control ids of "History". They are the controls' object names,
// which scripts and tests look up.
enum HistoryDlgControl : int { kHistoryList = 1016, kHistoryDelete = 1017, kHistoryDeleteAll = 1018 };

// The earlier input lines of the command window: the selected line
// becomes the history position; lines can be deleted one by one or all.
class CHistoryDlg : public CModalDialog1 {
 public:
  // Over the command window's lines and history position (both are
  // written after OK only).
  CHistoryDlg(std::vector<std::string>* lines, int* position, QWidget* parent = nullptr);
  // 1 after OK, 2 after Cancel; an installed answerer answers instead of
  // a person (tests), with the lines and the position it may change.
  int DoModal();
  using Answerer = std::function<int(const std::vector<std::string>& lines, int* position)>;
  static void SetAnswerer(Answerer answer);
  QListWidget* List() const { return m_list; }
  void OnDelete();
  void OnDeleteAll();
  void accept() override;

 private:
  std::vector<std::string>* m_lines;
  int* m_position;
  QListWidget* m_list;
};

// The control ids of "Event Window Configuration"; the five check boxes
// follow each other from kEventsOnInformation in the order of the flags.
enum EventViewerDlgControl : int {
  kEventsOnInformation = 30033,
  kEventsOnWarning = 30034,
  kEventsOnError = 30035,
  kEventsBeep = 30036,
  kEventsIgnoreRepeats = 30037,
  kEventsLimit = 8808,
  kEventsClearAll = 226,
};

// "Event Window Configuration": when the event window pops up, beeps,
// ignores repeats, and how many events it keeps (1 to 1000, refused
// outside with the framework's range message).
class CDLG_EventViewer : public CModalDialog1 {
 public:
  CDLG_EventViewer(QTreeWidget* eventList, QWidget* parent = nullptr);
  // The five flags (bits 0x1 .. 0x10 of the settings' "Flags") and the
  // limit, loaded before the dialog runs and read back after OK.
  int m_showInformation = 1, m_showWarning = 1, m_showError = 1, m_beep = 1, m_ignoreRepeats = 0;
  int m_maxEvents = 100;
  void Load();
  void accept() override;
  int Flags() const;
  void SetFlags(int flags);

 private:
  QTreeWidget* m_events;
  QCheckBox* m_boxes[5];
  QLineEdit* m_limit;
};

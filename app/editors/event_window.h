// The event window: the visible part of the program's event log, docked in
// the main frame. Rows of information, warning and error events with date,
// time, source and text, the newest on top, kept across runs in the file
// "korvane.evt" of the user's home folder. The settings (section
// "EventViewer": "Flags", "MaxEvents") say on which kinds of event the
// window pops up, whether a new event beeps, whether repeats are dropped
// and how many rows are kept. A double click hands the row to the script
// function "Event_OnDblClickCallback".
#pragma once
#include <QIcon>
#include <QWidget>

#include <string>
#include <vector>

class QDockWidget;
struct ScriptContext;
class QTreeWidget;
class QTreeWidgetItem;

#include "event_file.h"

class QDate;

// A row's date as the interface's language writes it short (German
// 16.12.26, English 12/16/26), whatever locale the environment names.
std::string EventDateText(const QDate& date);

// The control id of the event window's list.
enum EventViewerControl : int { kEventList = 2150 };

class CEventViewer : public QWidget {
 public:
  // `bar` is the main frame's dock that holds the window (may be null);
  // the rows of the event file are loaded.
  CEventViewer(QWidget* parent, QDockWidget* bar);
  // The rows are saved to the event file.
  ~CEventViewer() override;

  // Adds a row on top (date and time of now when null); see the settings
  // above. show: the window may pop up for this event.
  void AddEvent(const char* date, const char* time, int kind, const std::string& source, const std::string& text,
                bool show);
  // The event file, in the home folder. Loading replaces the rows; a
  // missing or unreadable file gives none. Saving writes the file whole or
  // leaves the old one (false then).
  bool LoadEvents();
  bool SaveEvents() const;
  // Forgets the rows and the last event and empties the event file.
  void ClearEvents();
  // The menu with "Event Window Configuration..." at a screen point, and
  // the configuration dialog itself (settings read again after OK).
  void OnConfigure(const QPoint& at);
  void RunConfiguration();
  // The double-click hook on a row: "Event_OnDblClickCallback" with a 1 x 5
  // string matrix (kind, date, time, source, text) in the interpreter the
  // host names (none: nothing happens).
  void OnDoubleClick(QTreeWidgetItem* item);
  static void SetInterpreterSource(ScriptContext* (*source)());

  QTreeWidget* List() const { return m_list; }
  std::vector<EventRow> Rows() const;
  int Flags() const { return m_flags; }
  int MaxEvents() const { return m_maxEvents; }
  // Re-reads "Flags" and "MaxEvents" (a limit below 0 or above 1000 is 100).
  void ReadSettings();
  // The path of the event file.
  static std::string EventFilePath();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void InsertRow(const EventRow& row);
  // The floating window's place and the date column's width ("EVENTDIALOG").
  void StorePlacement() const;
  QDockWidget* m_bar;
  QTreeWidget* m_list;
  QIcon m_icons[3];
  std::string m_lastSource, m_lastText;
  bool m_haveLast = false;
  int m_flags = 255;
  int m_maxEvents = 100;
};

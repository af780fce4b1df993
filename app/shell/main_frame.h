// CMainFrame: the program's MDI frame window: menu, MDI area, status bar,
// the command window, the window title and placement, closing, and the
// messages that join it to the interpreter.
#pragma once
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QToolBar>

#include <map>
#include <vector>
#include <string>

#include "cmd_window.h"
#include "console_bridge.h"

class QLabel;
class QMenu;
struct ResMenuItem;

// The MDI client: grey 128 with picture 200 of the language library in the
// middle (cut at the edges when the client is smaller).
class CMyMdi : public QMdiArea {
 public:
  explicit CMyMdi(QWidget* parent);
  const QPixmap& Picture() const { return m_picture; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPixmap m_picture;
  int m_lastWidth = 0, m_lastHeight = 0;
};

class CMainFrame : public QMainWindow, public CMessageTarget {
 public:
  CMainFrame();
  ~CMainFrame() override;

  // Creation (menu 10, MDI area, status bar, accelerators); false on failure.
  bool LoadFrame();
  // Messages: WM_COMMAND, WM_USER+1 (prompt state), WM_USER+2 (nested
  // loop), WM_USER+4 (debugger), WM_USER+5 (log entry), WM_USER+6, WM_USER+7.
  intptr_t SendMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override;
  // The command path: user commands, then the frame's own commands. 1 when handled.
  int OnCommand(uintptr_t wParam, intptr_t lParam);
  // Whether the frame has a handler for a command id (menu items without one are disabled).
  bool HasCommandHandler(int id) const;

  void ShowWithPlacement(int showCommand);
  void SetTitleText(const std::string& text);
  void GetTitleText(char* buffer, int size);
  void SetStatusTexts(const char* text0, const char* text1, const char* text2);
  // The frame's timer 1234 that calls g_timerFunction; true when it runs.
  bool StartScriptTimer(int interval_ms);
  bool StopScriptTimer();
  // Handlers of the timer and of a file-watch notification.
  void OnTimer();
  intptr_t OnFileWatchNotify(int watch, const char* path);

  CMyMdi* MdiArea() const { return m_mdi; }
  class QDockWidget* EventWindow() const { return m_eventWindow; }
  // A log entry for the event window (the event log's listener).
  void AddEventRow(const struct EventEntry& entry);
  CCmd* CommandWindow() const { return m_cmd; }
  void CommandWindowClosed(CCmd* cmd);
  int CommandWindowCalls() const { return m_commandWindowCalls; }
  QMenu* FindMenuForCommand(int id) const;
  // The toolbars (ids 0xE800...), their layouts and their saved state.
  QToolBar* Bar(int id) const;
  const std::vector<QToolBar*>& Bars() const { return m_bars; }
  void InitialLayout(int screenWidth);
  void ResetBarLayout();
  void DockBarNextTo(QToolBar* bar, QToolBar* neighbour);
  void ShowCursorBar(bool show);
  // The bars' rows of an area, top row first, each left to right.
  std::vector<std::vector<QToolBar*>> BarRows(Qt::ToolBarArea area) const;
  bool LoadBarState();
  void SaveBarState();
  // Repaints the colour bars of the table bar's buttons 33841 (border line,
  // g_menuColors[1]) and 33843 (cell fill, g_menuColors[2]); "no colour"
  // (above 0xFFFFFF) shows white.
  void UpdateTableBarColours();
  // The buttons' update pass (enabled while the frame or a script handles the command).
  void UpdateBarButtons();
  // The screen width the bar layout is made for (0: the primary screen's).
  static int s_layoutScreenWidth;

  // Dropped files: the frame is activated and each file opened, in the
  // order of the drop, through the application's document opening.
  void OpenDroppedFiles(const std::vector<std::string>& paths);

  // The frame has been destroyed (closed): the program ends.
  bool IsDestroyed() const { return m_destroyed; }
  // The window text of the frame (the product title, and the user).
  static std::string ProductTitle();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void OnCommandWindow();
  void OnRunInterpreter();
  void OnInterpreterOutput();
  void OnDestroy();
  void BuildMenu(QMenu* into, const ResMenuItem& item);
  void UpdateMenu(QMenu* menu);
  void WritePlacement();
  bool CreateBars();
  void ApplyRows(Qt::ToolBarArea area, const std::vector<std::vector<QToolBar*>>& rows);
  int LayoutWidth() const;

  CMyMdi* m_mdi = nullptr;
  QLabel* m_panes[3] = {nullptr, nullptr, nullptr};
  QPointer<CCmd> m_cmd;
  int m_commandWindowCalls = 0;
  bool m_destroyed = false;
  std::map<int, QAction*> m_actions;
  class QTimer* m_scriptTimer = nullptr;
  class QDockWidget* m_eventWindow = nullptr;
  std::vector<QToolBar*> m_bars;
  class QTreeWidget* m_eventList = nullptr;
};

extern CMainFrame* g_mainFrame;

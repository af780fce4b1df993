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

#include "editors/cmd_window.h"
#include "editors/console_bridge.h"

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
  // Keeps what the next start restores: the tool bars' layout and the
  // window's place (File > Exit, and a quit by signal, which closes no
  // window).
  void SaveFrameState();
  void SetTitleText(const std::string& text);
  void GetTitleText(char* buffer, int size);
  void SetStatusTexts(const char* text0, const char* text1, const char* text2);
  // The text of the first pane (the messages' pane).
  QString StatusText() const;
  // The frame's timer 1234 that calls g_timerFunction; true when it runs.
  bool StartScriptTimer(int interval_ms);
  bool StopScriptTimer();
  // Handlers of the timer and of a file-watch notification.
  void OnTimer();
  intptr_t OnFileWatchNotify(int watch, const char* path);

  CMyMdi* MdiArea() const { return m_mdi; }
  // The windows the Window menu numbers: the shown child windows in the
  // order they were opened, at most nine.
  std::vector<QMdiSubWindow*> NumberedWindows() const;
  class QDockWidget* EventWindow() const { return m_eventWindow; }
  // A log entry for the event window (the event log's listener).
  void AddEventRow(const struct EventEntry& entry);
  class CEventViewer* EventViewer() const { return m_eventViewer; }
  CCmd* CommandWindow() const { return m_cmd; }
  void CommandWindowClosed(CCmd* cmd);
  int CommandWindowCalls() const { return m_commandWindowCalls; }
  QMenu* FindMenuForCommand(int id) const;
  // Builds a resource menu's items into a menu, wired to the command path.
  void BuildMenu(QMenu* into, const ResMenuItem& item);
  // Gives a menu the item update pass (user-command states) before it shows.
  void WatchMenu(QMenu* menu);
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
  // The format bar and the user toolbar.
  class CFormatBar* FormatBar() const;
  class CUserBar3* UserBar() const;
  // Drop-down menus of the table commands 33842 (border lines, menu 526)
  // and 33844 (text alignment, menu 529) under their table-bar buttons; the
  // picked command, 0 for none.
  int ShowBorderMenu();
  int ShowAlignMenu();
  // Full screen on or off (command 32784).
  void OnViewFullScreen();
  bool IsFullScreen() const { return m_fullScreen; }
  // The status text of a command: for user commands 40000 to 41023 their
  // status text up to its first line break, else the prompt of the string
  // with the command's id.
  std::string GetMessageString(int id) const;
  // The status bar's progress control over panes 1 and 2 (null when none):
  // range lo .. hi, step, style 1 smooth. A new one replaces the old.
  class QProgressBar* Progress() const { return m_progress; }
  void CreateProgress(int lo, int hi, int step, int style);
  void StepProgress();
  void DestroyProgress();
  // User list 1 (combo 35006) or 2 (35007); null for other numbers.
  class QComboBox* UserList(int n) const;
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
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void OnCommandWindow();
  void OnRunInterpreter();
  void OnInterpreterOutput();
  void OnDestroy();
  void UpdateMenu(QMenu* menu);
  void FillRecentFileItems(QMenu* menu);
  void FillWindowListItems(QMenu* menu);
  void WritePlacement();
  bool CreateBars();
  void ApplyRows(Qt::ToolBarArea area, const std::vector<std::vector<QToolBar*>>& rows);
  int LayoutWidth() const;
  void OnToolbarDropDown(int barId, QMenu* menu);
  int TrackTableMenu(unsigned menuId, int button);
  void OnEventWindowConfigure();

  CMyMdi* m_mdi = nullptr;
  QLabel* m_panes[3] = {nullptr, nullptr, nullptr};
  QPointer<CCmd> m_cmd;
  int m_commandWindowCalls = 0;
  bool m_destroyed = false;
  std::map<int, QAction*> m_actions;
  class QTimer* m_scriptTimer = nullptr;
  class QDockWidget* m_eventWindow = nullptr;
  std::vector<QToolBar*> m_bars;
  class CEventViewer* m_eventViewer = nullptr;
  // Full screen: on, and the bars and status bar that were visible before.
  class QProgressBar* m_progress = nullptr;
  int m_progressStep = 1;
  bool m_fullScreen = false;
  bool m_wasMaximized = false;
  std::vector<QWidget*> m_hiddenForFullScreen;
};

extern CMainFrame* g_mainFrame;

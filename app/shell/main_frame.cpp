// CMainFrame: creation, the command path, the interpreter's messages, the
// title, window placement and closing.
#include "main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QDockWidget>
#include <QHeaderView>
#include <QPainter>
#include <QTreeWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstring>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QProgressBar>
#include <QToolButton>

#include "editors/sci_view.h"
#include "fc/fc_codepage.h"
#include "editors/cmd_window.h"
#include "editors/event_window.h"
#include "doc_templates.h"
#include "dialogs/dialog_owner.h"
#include "editors/console_bridge.h"
#include "dialogs/event_viewer_config.h"
#include "dialogs/mdi_place.h"
#include "format_bar.h"
#include "app_commands.h"
#include "dialogs/app_help.h"
#include "lm_lib/lm_lib.h"
#include "menu_trees.h"
#include "script_menus.h"
#include "script_text.h"
#include "shell_frame_host.h"
#include "toolbar_classes.h"
#include "editors/console_buffer.h"
#include "debugger_control.h"
#include "editors/file_watch.h"
#include "editors/menu_item_state.h"
#include "page_commands.h"
#include "page_window.h"
#include "file_command_ids.h"
#include "rich_editor_host.h"
#include "menu_switch.h"
#include "event/event_log.h"
#include "fc/fc_resource.h"
#include "lm_sl/ql_debug.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "res_menu.h"
#include "dialogs/shell_base.h"
#include "ncdf/ncdf_host.h"
#include "user_commands.h"
#include "view_commands.h"
#include "choose_font.h"
#include "window_list.h"
#include "util/util_profile.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_text.h"
#include "zdx_app.h"
#include "measure_window.h"
#include "rich/ruler_bar.h"
#include "shell_misc.h"
#include "kv_version.h"
#include "kv_command_ids.h"

CMainFrame* g_mainFrame = nullptr;

namespace {

enum { WPF_RESTORETOMAXIMIZED = 2, WM_TIMER = 0x0113, WM_CONTEXTMENU = 0x007B, WM_COMMANDHELP = 0x0365 };

// A dialog box or a menu the user has open runs a loop of its own over the
// objects it shows (a page's diagrams, a dataset): a script the timer or a
// file watch started meanwhile could take them away under it. The timer's
// ticks pass and a watch's notice waits until it closes.
bool UserInterfaceBusy() { return QApplication::activeModalWidget() || QApplication::activePopupWidget(); }

// Re-entry guards of the timer call and the file-watch call: 1 when idle.
int g_timerGuard = 1;
int g_watchGuard = 1;

// Room beside a status pane's text: its frame on both sides and a little air.
int PaneMargin(const QLabel* pane) { return 2 * pane->frameWidth() + 8; }

QString menu_text(const std::string& text) {
  // The shortcut after the tab is shown by the action's shortcut.
  return QString::fromUtf8(text.substr(0, text.find('\t')).c_str());
}

}  // namespace

CMyMdi::CMyMdi(QWidget* parent) : QMdiArea(parent) {
  size_t size = 0;
  if (const unsigned char* d = fc::FindResourceData(kvres::BITMAP, 200, nullptr, &size)) m_picture.loadFromData(d, uint(size));
  setBackground(QColor(128, 128, 128));
}

void CMyMdi::paintEvent(QPaintEvent* event) {
  QMdiArea::paintEvent(event);
  if (m_picture.isNull()) return;
  QPainter p(viewport());
  QRect r = viewport()->rect();
  // Halved with an arithmetic shift: a picture larger than the client keeps
  // its middle in the middle.
  p.drawPixmap((r.right() + 1 - m_picture.width()) >> 1, (r.bottom() + 1 - m_picture.height()) >> 1, m_picture);
}

void CMyMdi::resizeEvent(QResizeEvent* event) {
  QMdiArea::resizeEvent(event);
  QSize s = viewport()->size();
  if ((m_lastWidth || m_lastHeight) && (s.width() != m_lastWidth || s.height() != m_lastHeight))
    viewport()->update();  // the picture moves to the new middle
  m_lastWidth = s.width();
  m_lastHeight = s.height();
}

std::string CMainFrame::ProductTitle() { return "Korvane " KV_VERSION " "; }

CMainFrame::CMainFrame() {
  g_mainFrame = this;
  InstallShellFrameHost();
}

CMainFrame::~CMainFrame() {
  RemoveMenuSwitch();
  // The command window tells the frame when it goes: let it go while the
  // frame is still whole.
  delete m_cmd.data();
  if (g_mainFrame == this) {
    g_mainFrame = nullptr;
    event_log_init(nullptr, nullptr);
  }
  if (GetHostWindow() == this) SetHostWindow(nullptr);
  SetDebugWindow(nullptr);
  if (GetOutputWindow() == this) SetOutputWindow(nullptr, 0);
}

bool CMainFrame::LoadFrame() {
  // 1: the title, with the user named on the command line.
  std::string title = ProductTitle();
  if (CZdxApp* app = GetApp(); app && app->m_userNamed) title += " (" + app->m_userName + ")";
  setWindowTitle(QString::fromStdString(title));
  setObjectName("CMainFrame");
  // Data cursors show their value tables in tool windows over the frame.
  InstallMeasureWindows(this);
  InstallFontChooser(this);
  // The rich-text rulers measure with the application's units.
  CRulerBar::SetUnitTable(RulerUnits());
  // 2: the MDI client.
  m_mdi = new CMyMdi(this);
  m_mdi->setObjectName("CMyMdi");
  setCentralWidget(m_mdi);
  // 5: the status bar: the message pane stretches, panes 1 and 2 are sized
  // by their indicator strings.
  QStatusBar* bar = statusBar();
  bar->setObjectName("StatusBar");
  m_panes[0] = new QLabel(QString::fromStdString(ResString(57345)));
  bar->addWidget(m_panes[0], 1);
  for (int i = 1; i <= 2; ++i) {
    m_panes[i] = new QLabel;
    m_panes[i]->setFrameShape(QFrame::Panel);
    m_panes[i]->setFrameShadow(QFrame::Sunken);
    unsigned id = i == 1 ? ID_INDICATOR_1 : ID_INDICATOR_2;
    // Sized by the indicator string: a longer text is cut at that width.
    m_panes[i]->setFixedWidth(m_panes[i]->fontMetrics().horizontalAdvance(QString::fromStdString(ResString(id))) +
                              PaneMargin(m_panes[i]));
    bar->addPermanentWidget(m_panes[i]);
  }
  // 4: the event window, docked at the bottom; failures are ignored.
  m_eventWindow = new QDockWidget(QString::fromStdString(ResString(IDS_EVENT_VIEWER)), this);
  m_eventWindow->setObjectName(QString::number(0xE821));
  m_eventWindow->setAllowedAreas(Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
  CEventViewer::SetInterpreterSource(&GetInterpreter);
  m_eventViewer = new CEventViewer(m_eventWindow, m_eventWindow);
  m_eventWindow->setWidget(m_eventViewer);
  addDockWidget(Qt::BottomDockWidgetArea, m_eventWindow);
  resizeDocks({m_eventWindow}, {110}, Qt::Vertical);
  for (size_t i = 0; i < event_log_count(); ++i) AddEventRow(*event_log_at(i));
  // 3, 7 to 9: the toolbars, their layout, then the saved state when it fits.
  if (!CreateBars()) return false;
  InitialLayout(LayoutWidth());
  LoadBarState();
  UpdateBarButtons();
  UpdateTableBarColours();
  // 11: menu 10 is the frame's menu while no document window is active.
  ResMenuItem menu;
  if (!LoadResMenu(10, &menu)) return false;
  for (const ResMenuItem& popup : menu.items) {
    QMenu* m = menuBar()->addMenu(menu_text(popup.text));
    BuildMenu(m, popup);
  }
  // The bar follows the active child window from now on ("Main" and
  // "Command" name menu 10's kept menu).
  InstallMenuSwitch(this);
  // File-watch notices wait until the interpreter is back at its prompt.
  SetFileWatchReadyTest([] { return g_atPrompt != 0 && !UserInterfaceBusy(); });
  // 6: the accelerators come with the menus of each window kind (above).
  // The named trees of the child windows' menus (the switch shows them).
  CreateMenuTrees(this);
  // The first size fits the screen (a saved placement replaces it).
  QSize size(1000, 720);
  if (QScreen* screen = QGuiApplication::primaryScreen()) size = size.boundedTo(screen->availableGeometry().size());
  resize(size);
  return true;
}

void CMainFrame::BuildMenu(QMenu* into, const ResMenuItem& item) {
  for (const ResMenuItem& i : item.items) {
    if (i.separator) {
      into->addSeparator();
    } else if (!i.items.empty() || i.id == 0) {
      BuildMenu(into->addMenu(menu_text(i.text)), i);
    } else {
      QAction* a = into->addAction(menu_text(i.text));
      a->setData(i.id);
      // User commands change their prompts at any time.
      connect(a, &QAction::hovered, this, [this, a] { a->setStatusTip(QString::fromStdString(GetMessageString(a->data().toInt()))); });
      std::string prompt = ResString(unsigned(i.id));
      a->setStatusTip(QString::fromStdString(prompt.substr(0, prompt.find('\n'))));
      if (i.id == ID_VIEW_STATUS_BAR || i.id == ID_VIEW_EVENT_WINDOW) a->setCheckable(true);
      connect(a, &QAction::triggered, this, [this, a, id = i.id] {
        // A key reaches the command even while its item shows an old
        // state: the command's state now decides, as when the menu opens.
        if (!a->shortcuts().isEmpty() && (id < 40000 || id > 41023) && !HasCommandHandler(id)) return;
        SendMessage(WM_COMMAND, uintptr_t(id), 0);
      });
      m_actions.emplace(i.id, a);  // the main tree's item, built first, keeps the id
    }
  }
  WatchMenu(into);
}

void CMainFrame::WatchMenu(QMenu* menu) {
  if (menu->property("watched").toBool()) return;
  menu->setProperty("watched", true);
  connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });
  // A greyed item keeps its key working once the menu is closed: the key
  // asks the command's state when it is pressed.
  connect(menu, &QMenu::aboutToHide, this, [menu] {
    for (QAction* a : menu->actions()) {
      const int id = a->data().toInt();
      if (id && (id < 40000 || id > 41023) && !a->shortcuts().isEmpty()) a->setEnabled(true);
    }
  });
}

// The menu's update pass: items without a handler are disabled, user
// commands are enabled while an entry holds their id.
void CMainFrame::UpdateMenu(QMenu* menu) {
  FillRecentFileItems(menu);
  FillWindowListItems(menu);
  for (QAction* a : menu->actions()) {
    int id = a->data().toInt();
    if (!id) continue;
    if (id >= 40000 && id <= 41023) {
      char fn[80];
      if (g_debuggerContext) {
        a->setEnabled(true);
      } else if (!GetUserCommandFunction(id, fn)) {
        a->setEnabled(false);
      } else {
        // The command's "UI" function sets the item's state; without one
        // (or when it fails) the item is enabled.
        bool hidden = false;
        int flags = 0;
        std::string label;
        std::string hook = std::string(fn) + "UI";
        // While a script runs the item keeps its last state.
        if (!ScriptHooksMayRun()) continue;
        HookRun run;
        if (QueryMenuItemState(hook.c_str(), &hidden, &flags, &label)) {
          a->setCheckable(true);
          a->setChecked(flags & MENU_STATE_CHECKED);
          a->setEnabled(!(flags & MENU_STATE_GRAYED));
          if (!label.empty()) a->setText(QString::fromStdString(label));
        } else {
          a->setEnabled(true);
        }
      }
      continue;
    }
    a->setEnabled(HasCommandHandler(id));
    // The page view's texts and marks (Undo's "Undo: ..." among them) belong
    // to the page's menu only: an editor's Edit menu keeps its own.
    if (IsViewCommand(id) && ShownMenuKind() == MENU_KIND_PAGE) ApplyViewCommandState(a, id);
    if (const int check = ShownMenuKind() == MENU_KIND_RICH ? RichEditorCommandCheck(id) : -1; check >= 0) {
      a->setCheckable(true);
      a->setChecked(check == 1);
    }
    if (id == ID_VIEW_STATUS_BAR) a->setChecked(statusBar()->isVisible());
    if (id == ID_VIEW_EVENT_WINDOW) a->setChecked(m_eventWindow && m_eventWindow->isVisible());
  }
}

// The recent-file entries take the place of the "Recent File" item: one
// entry per file ("&1 name"), or the item itself, greyed, while the list is
// empty.
void CMainFrame::FillRecentFileItems(QMenu* menu) {
  std::vector<QAction*> old;
  for (QAction* a : menu->actions()) {
    const int id = a->data().toInt();
    if (id >= ID_FILE_MRU_FIRST && id <= ID_FILE_MRU_LAST) old.push_back(a);
  }
  if (old.empty()) return;
  // The item from the menu resource stays as the first entry.
  QAction* first = old[0];
  if (!first->property("kvPlaceholder").isValid()) first->setProperty("kvPlaceholder", first->text());
  const QList<QAction*> all = menu->actions();
  const qsizetype lastAt = all.indexOf(old.back());
  QAction* after = lastAt + 1 < all.size() ? all[lastAt + 1] : nullptr;
  for (size_t i = 1; i < old.size(); ++i) {
    menu->removeAction(old[i]);
    old[i]->deleteLater();
  }
  const std::vector<std::string>& files = RecentFileList();
  const int count = std::min<int>(int(files.size()), int(ID_FILE_MRU_LAST) - int(ID_FILE_MRU_FIRST) + 1);
  first->setData(ID_FILE_MRU_FIRST);
  if (count == 0) {
    first->setText(first->property("kvPlaceholder").toString());
    return;
  }
  auto label = [&](int i) {
    return QString("&%1 %2").arg(i + 1).arg(QString::fromStdString(RecentFileMenuName(files[size_t(i)])));
  };
  first->setText(label(0));
  for (int i = 1; i < count; ++i) {
    auto* a = new QAction(label(i), menu);
    a->setData(ID_FILE_MRU_FIRST + i);
    connect(a, &QAction::triggered, this, [this, i] { SendMessage(WM_COMMAND, uintptr_t(ID_FILE_MRU_FIRST + i), 0); });
    menu->insertAction(after, a);
  }
}

std::vector<QMdiSubWindow*> CMainFrame::NumberedWindows() const {
  std::vector<QMdiSubWindow*> out;
  if (!m_mdi) return out;
  for (QMdiSubWindow* w : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
    if (w->isHidden()) continue;
    if (int(out.size()) == ID_WINDOW_LIST - ID_WINDOW_FIRST_CHILD) break;
    out.push_back(w);
  }
  return out;
}

// The open windows, numbered ("&1 Quillet", "&2 Diagram1", ...), stand in
// front of "Windows..." in whichever menu holds it; the active one is
// checked.
void CMainFrame::FillWindowListItems(QMenu* menu) {
  QAction* windows = nullptr;
  std::vector<QAction*> old;
  for (QAction* a : menu->actions()) {
    const int id = a->data().toInt();
    if (id == ID_WINDOW_LIST) windows = a;
    else if (id >= ID_WINDOW_FIRST_CHILD && id < ID_WINDOW_LIST) old.push_back(a);
  }
  if (!windows) return;
  for (QAction* a : old) {
    menu->removeAction(a);
    a->deleteLater();
  }
  const std::vector<QMdiSubWindow*> list = NumberedWindows();
  for (size_t i = 0; i < list.size(); ++i) {
    QString title = list[i]->windowTitle();
    title.replace(QStringLiteral("[*]"), QString());
    title.replace(QLatin1Char('&'), QStringLiteral("&&"));
    auto* a = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(title), menu);
    const int id = ID_WINDOW_FIRST_CHILD + int(i);
    a->setData(id);
    // Only the active window carries a mark.
    const bool active = list[i] == m_mdi->activeSubWindow();
    a->setCheckable(active);
    a->setChecked(active);
    connect(a, &QAction::triggered, this, [this, id] { SendMessage(WM_COMMAND, uintptr_t(id), 0); });
    menu->insertAction(windows, a);
  }
}

QMenu* CMainFrame::FindMenuForCommand(int id) const {
  auto it = m_actions.find(id);
  if (it == m_actions.end()) return nullptr;
  for (QObject* w : it->second->associatedObjects())
    if (auto* m = qobject_cast<QMenu*>(w)) return m;
  return nullptr;
}

bool CMainFrame::HasCommandHandler(int id) const {
  switch (id) {
    case ID_COMMAND_WINDOW:
    case ID_RUN_INTERPRETER:
    case ID_INTERPRETER_OUTPUT:
    case ID_APP_EXIT:
    case ID_VIEW_STATUS_BAR:
    case ID_VIEW_EVENT_WINDOW:
    case ID_WINDOW_LIST:
    case ID_WINDOW_CASCADE:
    case ID_WINDOW_TILE_HORZ:
    case ID_VIEW_FULLSCREEN:
    case ID_HELP_CONTENTS:
    case ID_APP_ABOUT:
    case ID_OPTIONS:
    case ID_EVENT_WINDOW_CONFIGURE:
      return true;
    default:
      if (id >= ID_WINDOW_FIRST_CHILD && id < ID_WINDOW_LIST) return true;
      if (const int state = SciViewCommandState(id); state >= 0) return state != 0;
      return IsDebugCommand(id) || (IsPageCommand(id) && PageCommandEnabled(GetActivePageDocument(), id)) ||
             FileCommandEnabled(id) || KindMenuCommandAvailable(id);
  }
}

intptr_t CMainFrame::SendMessage(unsigned message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case WM_COMMAND:
      return OnCommand(wParam, lParam);
    case WM_USER + 1:  // the interpreter waits for input (1) or not (0)
      g_atPrompt = int(wParam);
      if (wParam && m_cmd) m_cmd->PromptReady();
      return 1;
    case WM_USER + 2:  // run the loop until a line is ready
      return GetApp() ? GetApp()->Run() : 0;
    case WM_USER + 4:  // debugger events
      return OnDebugEvent(this, wParam, lParam);
    case WM_USER + 5: {  // a log entry for the event window
      const auto* e = reinterpret_cast<const LogEntryMessage*>(lParam);
      if (e) event_log_add(e->kind, e->source, e->text);
      return 1;
    }
    case WM_USER + 6:  // the first script-defined popup menu
      return ScriptPopupHandle(0);
    case WM_CONTEXTMENU:  // lParam: the screen point, x in the low word
      ShowScriptContextMenu("AppWndOnShowMenu", 0, int(int16_t(lParam & 0xFFFF)), int(int16_t((lParam >> 16) & 0xFFFF)));
      return 0;
    case WM_COMMANDHELP:
      // A script dialog with its own help answers first; then the plain
      // dialog's help context, when one has the focus.
      if (!SLDialogHasHelp() && g_plainDialogHelpContext)
        AppWinHelp(0x20000 + g_plainDialogHelpContext, HELP_CONTEXT);
      return 1;
    case WM_TIMER:
      OnTimer();
      return 0;
    case WM_USER + 7: {  // owner window of script dialogs
      if (lParam == 1) {
        QMdiSubWindow* active = m_mdi ? m_mdi->activeSubWindow() : nullptr;
        if (active && active == static_cast<QMdiSubWindow*>(m_cmd.data())) return 0;
        return reinterpret_cast<intptr_t>(static_cast<QWidget*>(this));
      }
      if (lParam == 2) return reinterpret_cast<intptr_t>(GetNCBrowserWnd());
      // The active page document's frame, else the safe owner.
      if (CZdxDoc* doc = GetActivePageDocument())
        if (CZdFrame* frame = GetPageTemplate() ? GetPageTemplate()->FrameOf(doc) : nullptr)
          return reinterpret_cast<intptr_t>(static_cast<QWidget*>(frame));
      return reinterpret_cast<intptr_t>(GetDialogOwner());
    }
    default:
      if (message == FileWatchNotifyMessage())
        return OnFileWatchNotify(int(wParam), reinterpret_cast<const char*>(lParam));
      return 0;
  }
}

bool CMainFrame::StartScriptTimer(int interval_ms) {
  if (interval_ms <= 0) return false;
  if (!m_scriptTimer) {
    m_scriptTimer = new QTimer(this);
    connect(m_scriptTimer, &QTimer::timeout, this, [this] { SendMessage(WM_TIMER, 1234, 0); });
  }
  m_scriptTimer->start(interval_ms);
  return true;
}

bool CMainFrame::StopScriptTimer() {
  if (!m_scriptTimer || !m_scriptTimer->isActive()) return false;
  m_scriptTimer->stop();
  return true;
}

void CMainFrame::OnTimer() {
  if (g_timerGuard != 1) return;
  g_timerGuard = 0;
  ScriptContext* ctx = GetInterpreter();
  if (ctx && !g_timerFunction.empty() && g_atPrompt && !UserInterfaceBusy()) {
    g_atPrompt = 0;
    Datum* result = nullptr;
    CallInfo ci{0, 0, 1, ctx};
    const bool typing = m_cmd && m_cmd->IsActiveChild();
    int ok = vn_ExecuteFunction_2(ctx, g_timerFunction.c_str(), nullptr, &result, &ci);
    g_atPrompt = 1;
    // A window the timer's function opens does not take the keys of the
    // user who types at the prompt.
    if (typing && m_cmd && !m_cmd->IsActiveChild()) m_cmd->TakeKeyboard();
    if (ok)
      ql_FreeArgs(nullptr, result, &ci);
    else
      g_timerFunction.clear();  // a failing function is forgotten; the timer ticks on
  }
  g_timerGuard = 1;
}

intptr_t CMainFrame::OnFileWatchNotify(int watch, const char* path) {
  if (g_watchGuard != 1 || !g_atPrompt || UserInterfaceBusy()) return 0;  // dropped while a script runs
  ScriptContext* ctx = GetInterpreter();
  std::string fn;
  if (!ctx || !GetFileWatchCallback(watch, &fn)) return 0;
  g_watchGuard = 0;
  int inputs = 0, outputs = 0;
  ql_get_max_args(ctx, fn.c_str(), &inputs, &outputs);
  Datum* args = nullptr;
  CallInfo ci{0, 0, 1, ctx};
  int n = inputs >= 2 ? 2 : 1;
  if (ql_CreateArgs(&args, n, 0, 1, &ci)) {
    ql_String(&args[1], ScriptTextOf(std::string(path ? path : "")).c_str());  // the file's name as scripts write it
    if (n == 2) ql_Number(&args[2], GetFileWatchValue(watch));
    ci.ctx = ctx;
    g_atPrompt = 0;
    Datum* result = nullptr;
    const bool typing = m_cmd && m_cmd->IsActiveChild();
    int ok = vn_ExecuteFunction_2(ctx, fn.c_str(), args, &result, &ci);
    g_atPrompt = 1;
    if (typing && m_cmd && !m_cmd->IsActiveChild()) m_cmd->TakeKeyboard();
    ql_FreeArgs(args, ok ? result : nullptr, &ci);
    if (!ok) RemoveFileWatch(watch);
  }
  g_watchGuard = 1;
  return 1;
}

int CMainFrame::OnCommand(uintptr_t wParam, intptr_t) {
  unsigned id = unsigned(wParam & 0xFFFF);
  char fn[80];
  if (GetUserCommandFunction(int(id), fn)) {
    ScriptContext* ctx = GetInterpreter();
    if (g_atPrompt) {
      g_leaveLoop = 1;
      // The call ends in ";": a menu command's answer is not printed at the
      // prompt, as it would be for a line the user typed.
      std::string line = std::string(fn) + "();";
      ConsoleSupplyInputLine(line.c_str());
      // The prompt waiting for the line goes: the interpreter prompts again
      // when the command is done.
      if (CConsoleBuffer::Global().DropPrompt("* ") && m_cmd) m_cmd->WriteAndRefresh("", 0);
      if (g_logCommands) x_log_entry(X_REPORT_INFO, "AppSendCommandMessage", "Command: %u (%s)", id, fn);
    } else if (ScriptRunning() && g_debuggerContext) {
      Datum* result = nullptr;
      CallInfo ci{0, 0, 1, ctx};
      if (vn_ExecuteFunction_2(ctx, fn, nullptr, &result, &ci)) {
        ql_FreeArgs(nullptr, result, &ci);
        if (g_logCommands) x_log_entry(X_REPORT_INFO, "AppSendCommandMessage", "Command: %u (%s)", id, fn);
      }
    } else if (ScriptRunning()) {
      // "No" interrupts the script at its next abort poll: the interrupt is
      // raised inside the interpreter, never through the window system.
      if (AppMessageBox(this, ResString(IDS_QUILLET_BUSY), MB_YESNO | MB_ICONQUESTION) == IDNO)
        RequestScriptAbort();
    }
    return 1;
  }
  if (g_logCommands) x_log_entry(X_REPORT_INFO, "AppSendCommandMessage", "Command: %u", id);
  // The active script editor takes its menu's commands first.
  if (SciViewCommand(int(id)) > 0) return 1;
  if (IsDebugCommand(int(id))) return OnDebugCommand(this, int(id)) ? 1 : 0;
  switch (id) {
    case ID_COMMAND_WINDOW:
      OnCommandWindow();
      return 1;
    case ID_RUN_INTERPRETER:
      OnRunInterpreter();
      return 1;
    case ID_INTERPRETER_OUTPUT:
      OnInterpreterOutput();
      return 1;
    case ID_APP_EXIT:
      close();
      return 1;
    case ID_VIEW_STATUS_BAR:
      statusBar()->setVisible(!statusBar()->isVisible());
      return 1;
    case ID_VIEW_EVENT_WINDOW:
      if (m_eventWindow) m_eventWindow->setVisible(!m_eventWindow->isVisible());
      return 1;
    case ID_WINDOW_CASCADE:
      CascadeChildWindows(m_mdi);
      return 1;
    case ID_WINDOW_FIRST_CHILD + 0:
    case ID_WINDOW_FIRST_CHILD + 1:
    case ID_WINDOW_FIRST_CHILD + 2:
    case ID_WINDOW_FIRST_CHILD + 3:
    case ID_WINDOW_FIRST_CHILD + 4:
    case ID_WINDOW_FIRST_CHILD + 5:
    case ID_WINDOW_FIRST_CHILD + 6:
    case ID_WINDOW_FIRST_CHILD + 7:
    case ID_WINDOW_FIRST_CHILD + 8: {
      const std::vector<QMdiSubWindow*> list = NumberedWindows();
      const size_t i = size_t(id - ID_WINDOW_FIRST_CHILD);
      if (i >= list.size()) return 1;
      QMdiSubWindow* w = list[i];
      if (w->isMinimized()) w->showNormal();
      // The window's own control takes the keys back (the prompt, the page).
      m_mdi->setActiveSubWindow(w);
      return 1;
    }
    case ID_WINDOW_LIST: {
      CWindowsManagerDlg dlg(m_mdi, this);
      dlg.exec();
      return 1;
    }
    case ID_WINDOW_TILE_HORZ:
      m_mdi->tileSubWindows();
      return 1;
    case ID_VIEW_FULLSCREEN:
      OnViewFullScreen();
      return 1;
    case ID_HELP_CONTENTS:
      AppHelpContents();
      return 1;
    case ID_EVENT_WINDOW_CONFIGURE:
      OnEventWindowConfigure();
      return 1;
    default:
      // The active page document and text editor keep their own paper and
      // margins: their print setup comes before the application's.
      if (id == ID_FILE_PRINT_SETUP && (GetActivePageDocument() || GetActiveRichDocument())) return DocCommand(id);
      if (int r = AppServiceCommand(id); r >= 0) return 1;
      return DocCommand(id);
  }
}

void CMainFrame::OnCommandWindow() {
  if (!CConsoleBuffer::Global().Allocate()) return;
  SetOutputWindow(this, ID_INTERPRETER_OUTPUT);
  // Every call opens the window, start-up's first one too: a start-up
  // script of the user's own ("-ini FILE") need not open it for its print
  // output and the prompt to show.
  ++m_commandWindowCalls;
  if (m_cmd) {
    if (m_cmd->isMinimized()) m_cmd->showNormal();
    m_cmd->show();
    m_cmd->raise();
    m_mdi->setActiveSubWindow(m_cmd);
    m_cmd->widget()->setFocus();
    SetOutputWindow(m_cmd, ID_INTERPRETER_OUTPUT);
    return;
  }
  m_cmd = CCmd::Create(this, this, Tr("Quillet").c_str());
  if (!m_cmd) return;
  m_mdi->setActiveSubWindow(m_cmd);
  m_cmd->InputLine()->setFocus();
}

void CMainFrame::CommandWindowClosed(CCmd* cmd) {
  if (m_cmd == cmd) m_cmd = nullptr;
}

void CMainFrame::OnRunInterpreter() {
  ScriptContext* ctx = GetInterpreter();
  if (!ctx) return;
  ql_set_stdin(ctx);
  CZdxApp* app = GetApp();
  ++app->m_interpreterRuns;
  ql_run(ctx);
  --app->m_interpreterRuns;
  g_exitRequest = 1;
  PostQuitMessage();  // wakes the loop so that it sees the request
}

void CMainFrame::OnInterpreterOutput() {
  if (!ScriptRunning()) return;
  char buf[kConsoleOutputPiece + 1];
  int n = ConsoleFetchOutput(buf, sizeof buf);
  CConsoleBuffer& console = CConsoleBuffer::Global();
  console.cursor = console.length;
  if (n) console.WriteUtf8(buf, n);
  console.MarksToEnd();
}

void CMainFrame::AddEventRow(const EventEntry& e) {
  if (m_eventViewer) m_eventViewer->AddEvent(nullptr, nullptr, EventRowKind(e.category), e.source, e.text, true);
}

void CMainFrame::SetTitleText(const std::string& text) {
  std::string t = text.empty() ? ProductTitle() : text;
  setWindowTitle(QString::fromStdString(t));
}

void CMainFrame::GetTitleText(char* buffer, int size) {
  if (!buffer || size <= 0) return;
  QByteArray t = windowTitle().toUtf8();
  int n = std::min(int(t.size()), size - 1);
  while (n > 0 && n < t.size() && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80) --n;
  std::memcpy(buffer, t.constData(), size_t(n));
  buffer[n] = 0;
  setWindowTitle(QString::fromUtf8(buffer));
}

void CMainFrame::SetStatusTexts(const char* text0, const char* text1, const char* text2) {
  if (!statusBar()) return;
  if (text0) m_panes[0]->setText(QString::fromUtf8(text0));
  // Panes 1 and 2 start at the width of their indicator strings and grow to
  // a longer text (a drag's readout with its distances), so none is cut;
  // they keep the larger width, so the bar does not jump while the mouse moves.
  const char* texts[3] = {nullptr, text1, text2};
  for (int i = 1; i <= 2; ++i) {
    if (!texts[i]) continue;
    const QString t = QString::fromUtf8(texts[i]);
    m_panes[i]->setText(t);
    const int need = m_panes[i]->fontMetrics().horizontalAdvance(t) + PaneMargin(m_panes[i]);
    if (need > m_panes[i]->width()) m_panes[i]->setFixedWidth(need);
  }
  if (ScriptRunning()) statusBar()->repaint();
}

QString CMainFrame::StatusText() const { return m_panes[0] ? m_panes[0]->text() : QString(); }

void CMainFrame::ShowWithPlacement(int showCommand) {
  char buf[256];
  util_get_profile_string("Settings", "WindowPos", "", buf, sizeof buf);
  unsigned flags = 0, show = 0;
  int minx, miny, maxx, maxy, l, t, r, b;
  char tail;
  bool parsed = std::sscanf(buf, "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d%c", &flags, &show, &minx, &miny, &maxx, &maxy, &l,
                            &t, &r, &b, &tail) == 10;
  if (!parsed || r <= l || b <= t) {
    if (showCommand == SW_SHOWMAXIMIZED) showMaximized();
    else if (showCommand == SW_SHOWMINIMIZED || showCommand == SW_MINIMIZE) showMinimized();
    else if (showCommand == SW_HIDE) hide();
    else showNormal();
    return;
  }
  if (showCommand == SW_SHOWMINIMIZED) show = SW_SHOWMINIMIZED;
  // A maximised window is placed again (the splash closing does that): a
  // new size given to it now would lay the contents out at the restored
  // size while the window manager keeps it maximised, leaving the rest of
  // the window unpainted. The saved rectangle is where it restores to.
  if (isVisible() && isMaximized()) {
    if (show == SW_SHOWMAXIMIZED) return;
    showNormal();
  }
  setGeometry(l, t, r - l, b - t);
  if (show == SW_SHOWMAXIMIZED || (show == SW_SHOWMINIMIZED && (flags & WPF_RESTORETOMAXIMIZED)))
    show == SW_SHOWMAXIMIZED ? showMaximized() : showMinimized();
  else if (show == SW_SHOWMINIMIZED)
    showMinimized();
  else
    showNormal();
}

void CMainFrame::WritePlacement() {
  QRect n = isMaximized() || isMinimized() ? normalGeometry() : geometry();
  if (!n.isValid()) n = geometry();
  unsigned flags = isMaximized() ? WPF_RESTORETOMAXIMIZED : 0;
  unsigned show = isMaximized() ? SW_SHOWMAXIMIZED : isMinimized() ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
  char buf[256];
  std::snprintf(buf, sizeof buf, "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", flags, show, -1, -1, -1, -1, n.left(), n.top(),
                n.left() + n.width(), n.top() + n.height());
  util_write_profile_string("Settings", "WindowPos", buf);
}

void CMainFrame::SaveFrameState() {
  if (m_fullScreen) OnViewFullScreen();
  SaveBarState();
  WritePlacement();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (m_destroyed) {
    event->accept();
    return;
  }
  // A script held by the debugger is interrupted and the program ends once
  // it has unwound.
  if (g_debugStopped) DebugRequestQuit();
  // A running script never lets the window close; it may be interrupted.
  if (!g_atPrompt && ScriptRunning() && !DebugQuitting()) {
    event->ignore();
    if (AppMessageBox(this, ResString(IDS_QUILLET_BUSY), MB_YESNO | MB_ICONQUESTION) == IDNO) RequestScriptAbort();
    return;
  }
  // Each modified document is asked about, in the order they were opened;
  // Cancel keeps the program and every document open.
  if (!AppSaveAllModified()) {
    event->ignore();
    return;
  }
  // 3 (in-place items): there is no OLE server here, so none to close.
  SaveFrameState();
  if (m_cmd) {
    m_cmd->setAttribute(Qt::WA_DeleteOnClose, false);
    delete m_cmd.data();
  }
  event->accept();
  OnDestroy();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths;
  for (const QUrl& u : event->mimeData()->urls())
    if (u.isLocalFile()) paths.push_back(u.toLocalFile().toStdString());
  event->acceptProposedAction();
  OpenDroppedFiles(paths);
}

void CMainFrame::OpenDroppedFiles(const std::vector<std::string>& paths) {
  activateWindow();
  for (const std::string& p : paths)
    if (CZdxApp* app = GetApp()) app->OpenDocumentFile(p);
}

void CMainFrame::OnDestroy() {
  m_destroyed = true;
  event_log_init(nullptr, nullptr);
  StopFileWatchThread();
  SetFileWatchReadyTest(nullptr);
  StopScriptTimer();
  g_exitRequest = 1;
  if (g_mainFrame == this) g_mainFrame = nullptr;
  if (GetHostWindow() == this) SetHostWindow(nullptr);
  SetDebugWindow(nullptr);
  if (GetOutputWindow() == this) SetOutputWindow(nullptr, 0);
  hide();
  PostQuitMessage();
}

void CMainFrame::OnViewFullScreen() {
  if (m_fullScreen) {
    m_fullScreen = false;
    for (QWidget* w : m_hiddenForFullScreen) w->show();
    m_hiddenForFullScreen.clear();
    m_wasMaximized ? showMaximized() : showNormal();
    return;
  }
  // The MDI area takes the whole screen; the menu stays to come back.
  m_fullScreen = true;
  m_wasMaximized = isMaximized();
  for (QToolBar* b : m_bars)
    if (b->isVisible()) m_hiddenForFullScreen.push_back(b);
  if (statusBar()->isVisible()) m_hiddenForFullScreen.push_back(statusBar());
  if (m_eventWindow && m_eventWindow->isVisible()) m_hiddenForFullScreen.push_back(m_eventWindow);
  for (QWidget* w : m_hiddenForFullScreen) w->hide();
  showFullScreen();
}

std::string CMainFrame::GetMessageString(int id) const {
  if (id >= USER_COMMAND_FIRST && id <= USER_COMMAND_LAST) {
    char buf[256];
    GetUserCommandStatus(id, buf);
    std::string s = fc::Cp1252ToUtf8(buf);  // a script's text
    return s.substr(0, s.find('\n'));
  }
  std::string s = ResString(unsigned(id));
  return s.substr(0, s.find('\n'));
}

bool CMainFrame::event(QEvent* e) {
  // Hovering a menu item or a button shows its prompt; user commands take
  // theirs from the user command table, which scripts change at any time.
  if (e->type() == QEvent::StatusTip) {
    auto* tip = static_cast<QStatusTipEvent*>(e);
    if (m_panes[0]) m_panes[0]->setText(tip->tip().isEmpty() ? QString::fromStdString(ResString(57345)) : tip->tip());
    return true;
  }
  return QMainWindow::event(e);
}

void CMainFrame::contextMenuEvent(QContextMenuEvent* event) {
  QPoint g = event->globalPos();
  SendMessage(WM_CONTEXTMENU, 0, intptr_t(uint32_t(uint16_t(g.x())) | uint32_t(uint16_t(g.y())) << 16));
}

int CMainFrame::TrackTableMenu(unsigned menuId, int button) {
  ResMenuItem res;
  if (!LoadResMenu(menuId, &res) || res.items.empty()) return 0;
  QMenu menu(this);
  for (const ResMenuItem& i : res.items[0].items) {
    if (i.separator) {
      menu.addSeparator();
      continue;
    }
    QAction* a = menu.addAction(menu_text(i.text));
    a->setData(i.id);
  }
  // Under the table bar's button, kept clear of it.
  QPoint at = mapToGlobal(QPoint(0, 0));
  if (QToolBar* bar = Bar(0xE80C))
    for (QAction* a : bar->actions())
      if (a->data().toInt() == button)
        if (QWidget* w = bar->widgetForAction(a)) at = w->mapToGlobal(QPoint(0, w->height()));
  QAction* picked = menu.exec(at);
  if (!picked) return 0;
  int id = picked->data().toInt();
  SendMessage(WM_COMMAND, uintptr_t(id), 0);
  return id;
}

int CMainFrame::ShowBorderMenu() { return TrackTableMenu(526, 33842); }
int CMainFrame::ShowAlignMenu() { return TrackTableMenu(529, 33844); }

void CMainFrame::OnEventWindowConfigure() {
  // The configuration opens at the event window's top-left corner.
  QPoint at = m_eventWindow ? m_eventWindow->mapToGlobal(QPoint(0, 0)) : mapToGlobal(QPoint(0, 0));
  if (m_eventViewer) m_eventViewer->OnConfigure(at);
}

void CMainFrame::CreateProgress(int lo, int hi, int step, int style) {
  DestroyProgress();
  // The bar takes the place of panes 1 and 2, as wide as both.
  int width = m_panes[1]->width() + m_panes[2]->width() + statusBar()->layout()->spacing();
  m_progress = new QProgressBar(statusBar());
  m_progress->setObjectName("1");
  m_progress->setTextVisible(false);
  m_progress->setProperty("style", style);
  m_progress->setFixedWidth(width);
  m_progress->setRange(lo, std::max(lo, hi));
  m_progress->setValue(lo);
  m_progressStep = step;
  m_panes[1]->hide();
  m_panes[2]->hide();
  statusBar()->addPermanentWidget(m_progress);
  m_progress->show();
}

void CMainFrame::StepProgress() {
  if (!m_progress) return;
  // Past the end the bar starts over from the beginning.
  long v = long(m_progress->value()) + m_progressStep;
  if (v > m_progress->maximum()) v = m_progress->minimum() + (v - m_progress->maximum()) - 1;
  if (v < m_progress->minimum()) v = m_progress->minimum();
  m_progress->setValue(int(v));
  if (ScriptRunning()) m_progress->repaint();
}

void CMainFrame::DestroyProgress() {
  if (!m_progress) return;
  statusBar()->removeWidget(m_progress);
  delete m_progress;
  m_progress = nullptr;
  m_panes[1]->show();
  m_panes[2]->show();
}

QComboBox* CMainFrame::UserList(int n) const {
  QToolBar* bar = Bar(n == 1 ? 0xE803 : n == 2 ? 0xE804 : 0);
  return bar ? bar->findChild<QComboBox*>(
                   QString::number(n == 1 ? kvcmd::ID_TOOL_IMPORT : kvcmd::ID_TOOL_DATASET_STYLE))
             : nullptr;
}

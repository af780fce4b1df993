// The menu bar's switch between the kept menus of the child-window kinds.
#include "menu_switch.h"

#include <QAction>
#include <QActionEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QShortcut>

#include <map>
#include <string>
#include <vector>

#include "fc/fc_resource.h"
#include "main_frame.h"
#include "model/doc_page.h"
#include "model/undo.h"
#include "page_frame.h"
#include "page_window.h"
#include "res_menu.h"
#include "script_menus.h"
#include "view_commands.h"
#include "kv_command_ids.h"

namespace {

const char* const kKindProperty = "kvMenuKind";

struct Switch;

// Keeps the bar in step with the kind on show when a script adds or
// removes one of its top-level items.
class KeptMenuWatch : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
};

struct Switch {
  CMainFrame* frame = nullptr;  // cleared by the frame's destructor
  std::map<int, QPointer<QMenu>> kept;
  // The frame's keys of each kind that no item of its menu carries.
  std::map<int, std::vector<QPointer<QShortcut>>> shortcuts;
  int shown = MENU_KIND_NONE;
  QPointer<KeptMenuWatch> watch;
  bool filling = false;
};

Switch& state() {
  // Never destroyed: when the display goes away Qt ends the program with
  // exit(), and windows still being torn down after the static destructors
  // report their activation here.
  static Switch* s = new Switch;
  return *s;
}

QString top_text(const std::string& text) { return QString::fromUtf8(text.substr(0, text.find('\t')).c_str()); }

// A kind's own table (pages 3, text editors 5, script editors 21); false
// when the language library has none.
bool own_accels(int kind, std::vector<ResAccel>* accels) {
  if (kind == MENU_KIND_NONE) return false;
  size_t size = 0;
  const unsigned char* d = fc::FindResourceData(kvres::ACCELERATOR, unsigned(kind), nullptr, &size);
  std::string error;
  return d && ParseResAccels(std::string(reinterpret_cast<const char*>(d), size), accels, &error);
}

}  // namespace

std::vector<ResAccel> KindAccelerators(int kind) {
  // The window's own table is translated first, then the frame's: a key of
  // both is the window's.
  std::vector<ResAccel> out;
  own_accels(kind, &out);
  std::vector<ResAccel> frame;
  if (LoadResAccels("IDR_MAINFRAME", &frame)) {
    for (const ResAccel& a : frame) {
      const QKeySequence key(QString::fromStdString(a.keys));
      bool taken = false;
      for (const ResAccel& o : out) taken = taken || QKeySequence(QString::fromStdString(o.keys)) == key;
      if (!taken) out.push_back(a);
    }
  }
  return out;
}

void DropCollidingAccessKeys(QMenu* kept, const std::vector<ResAccel>& accels) {
  if (!kept) return;
  for (QAction* top : kept->actions()) {
    QString text = top->text();
    for (int at = text.indexOf('&'); at >= 0 && at + 1 < text.size(); at = text.indexOf('&', at + 2)) {
      if (text[at + 1] == '&') continue;  // a literal ampersand
      const QKeySequence access(Qt::ALT | QKeySequence(text.mid(at + 1, 1))[0].key());
      bool taken = false;
      for (const ResAccel& a : accels) taken = taken || QKeySequence(QString::fromStdString(a.keys)) == access;
      if (taken) top->setText(text.remove(at, 1));
      break;
    }
  }
}

namespace {

QAction* find_action(QMenu* menu, int id) {
  for (QAction* a : menu->actions()) {
    if (QMenu* sub = a->menu()) {
      if (QAction* found = find_action(sub, id)) return found;
      continue;
    }
    if (a->data().toInt() == id) return a;
  }
  return nullptr;
}

// The kind's keys: on the item of its menu that carries the command (the
// menu then shows the key), else on a shortcut of the frame that works
// only while the kind is on show.
void apply_accels(CMainFrame* frame, int kind, QMenu* kept) {
  std::map<QAction*, QList<QKeySequence>> keys;
  std::vector<ResAccel> accels = KindAccelerators(kind);
  for (const ResAccel& a : accels) {
    const QKeySequence key(QString::fromStdString(a.keys));
    if (key.isEmpty()) continue;
    if (QAction* action = find_action(kept, a.id)) {
      if (!keys[action].contains(key)) keys[action].append(key);
      continue;
    }
    auto* sc = new QShortcut(key, frame);
    sc->setObjectName(QString("Accel%1-%2").arg(kind).arg(a.id));
    sc->setEnabled(false);
    QObject::connect(sc, &QShortcut::activated, frame, [frame, id = a.id] {
      if (frame->HasCommandHandler(id)) frame->SendMessage(WM_COMMAND, uintptr_t(id), 0);
    });
    state().shortcuts[kind].push_back(sc);
  }
  for (auto& [action, list] : keys) action->setShortcuts(list);
  DropCollidingAccessKeys(kept, accels);
}

QMenu* build_kept(CMainFrame* frame, int kind) {
  ResMenuItem menu;
  if (!LoadResMenu(unsigned(kind), &menu)) return nullptr;
  auto* kept = new QMenu(frame);
  kept->setObjectName(QString("KeptMenu%1").arg(kind));
  for (const ResMenuItem& popup : menu.items) {
    auto* sub = new QMenu(top_text(popup.text), kept);
    frame->BuildMenu(sub, popup);
    kept->addAction(sub->menuAction());
  }
  apply_accels(frame, kind, kept);
  return kept;
}

void fill_bar(QMenu* kept) {
  Switch& s = state();
  if (!s.frame || !kept) return;
  QMenuBar* bar = s.frame->menuBar();
  s.filling = true;
  for (QAction* a : bar->actions()) bar->removeAction(a);
  bar->addActions(kept->actions());
  s.filling = false;
}

bool KeptMenuWatch::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() != QEvent::ActionAdded && e->type() != QEvent::ActionRemoved) return false;
  Switch& s = state();
  if (s.filling) return false;
  auto it = s.kept.find(s.shown);
  if (it != s.kept.end() && it->second == watched) fill_bar(it->second);
  return false;
}

void on_activated(QMdiSubWindow* window) {
  // Qt reports null while the area itself loses the focus: the menu stays
  // as long as a child window remains active.
  Switch& s = state();
  if (!s.frame) return;
  if (!window && s.frame->MdiArea() && s.frame->MdiArea()->activeSubWindow()) return;
  ShowKindMenu(MenuKindOf(window));
}

}  // namespace

void InstallMenuSwitch(CMainFrame* frame) {
  Switch& s = state();
  RemoveMenuSwitch();
  s.frame = frame;
  s.shown = MENU_KIND_NONE;
  s.watch = new KeptMenuWatch(frame);
  // Menu 10 is already on the bar: its kept menu takes the same items.
  auto* none = new QMenu(frame);
  none->setObjectName(QString("KeptMenu%1").arg(MENU_KIND_NONE));
  none->addActions(frame->menuBar()->actions());
  s.kept[MENU_KIND_NONE] = none;
  apply_accels(frame, MENU_KIND_NONE, none);
  for (int kind : {MENU_KIND_PAGE, MENU_KIND_RICH, MENU_KIND_SCRIPT})
    if (QMenu* m = build_kept(frame, kind)) s.kept[kind] = m;
  for (QShortcut* sc : s.shortcuts[MENU_KIND_NONE]) sc->setEnabled(true);
  for (auto& [kind, m] : s.kept) m->installEventFilter(s.watch);
  SetNamedMenu("Main", none);
  SetNamedMenu("Command", none);
  if (CMyMdi* mdi = frame->MdiArea())
    QObject::connect(mdi, &QMdiArea::subWindowActivated, s.watch, [](QMdiSubWindow* w) { on_activated(w); });
}

void RemoveMenuSwitch() {
  Switch& s = state();
  delete s.watch.data();  // also ends the activation connection
  for (auto& [kind, m] : s.kept) delete m.data();
  s.kept.clear();
  for (auto& [kind, list] : s.shortcuts)
    for (QShortcut* sc : list) delete sc;
  s.shortcuts.clear();
  s.frame = nullptr;
  s.shown = MENU_KIND_NONE;
}

int MenuKindOf(const QMdiSubWindow* window) {
  if (!window) return MENU_KIND_NONE;
  if (dynamic_cast<const CZdFrame*>(window)) return MENU_KIND_PAGE;
  bool ok = false;
  int kind = window->property(kKindProperty).toInt(&ok);
  return ok && (kind == MENU_KIND_RICH || kind == MENU_KIND_SCRIPT || kind == MENU_KIND_PAGE) ? kind : MENU_KIND_NONE;
}

void SetWindowMenuKind(QMdiSubWindow* window, int kind) {
  if (window) window->setProperty(kKindProperty, kind);
}

QWidget* KindMenu(int kind) {
  auto it = state().kept.find(kind);
  return it == state().kept.end() ? nullptr : it->second.data();
}

int ShownMenuKind() { return state().shown; }

bool ShowKindMenu(int kind) {
  Switch& s = state();
  auto it = s.kept.find(kind);
  if (it == s.kept.end() || !it->second) return false;
  if (kind != s.shown || s.frame->menuBar()->actions() != it->second->actions()) fill_bar(it->second);
  s.shown = kind;
  for (auto& [k, list] : s.shortcuts)
    for (QShortcut* sc : list)
      if (sc) sc->setEnabled(k == kind);
  return true;
}

bool KindMenuCommandAvailable(int id) {
  switch (id) {
    case kvcmd::ID_FILE_NEW:
    case kvcmd::ID_FILE_OPEN:
      return true;
    case kvcmd::ID_VIEW_REPLOT:
    case kvcmd::ID_VIEW_ZOOM_IN:
    case kvcmd::ID_VIEW_ZOOM_OUT:
    case kvcmd::ID_FILE_PRINT:
    case kvcmd::ID_FILE_PRINT_PREVIEW:
      return state().shown == MENU_KIND_PAGE && GetActivePageView() != nullptr;
    case kvcmd::ID_TOOL_UNDO:  // the undo drop-down
    case kvcmd::ID_TOOL_REDO:  // the redo drop-down
      if (state().shown != MENU_KIND_PAGE || !GetActivePageView() || !GetActivePageView()->GetPage()) return false;
      return id == 32850 ? GetActivePageView()->GetPage()->GetUndoStack().CanUndo() != 0
                         : GetActivePageView()->GetPage()->GetUndoStack().CanRedo() != 0;
    default:
      // The axis range, axis zoom and layout commands need a current diagram.
      if ((id >= 32942 && id <= 32952) || id == 32823)
        return state().shown == MENU_KIND_PAGE && GetActivePageView() && GetActivePageView()->AxisRangeEnabled();
      // The page view's own commands by their update rules.
      if (IsViewCommand(id))
        return state().shown == MENU_KIND_PAGE && UpdateViewCommand(GetActivePageView(), id).enabled;
      return false;
  }
}

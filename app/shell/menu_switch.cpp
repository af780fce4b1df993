// The menu bar's switch between the kept menus of the child-window kinds.
#include "menu_switch.h"

#include <QAction>
#include <QActionEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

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

bool accels_of(int kind, std::vector<ResAccel>* accels) {
  // The page template has its own table; the editors' templates use the
  // frame's until they bring theirs.
  if (kind == MENU_KIND_PAGE) {
    size_t size = 0;
    const unsigned char* d = fc::FindResourceData(kvres::ACCELERATOR, unsigned(kind), nullptr, &size);
    std::string error;
    if (d && ParseResAccels(std::string(reinterpret_cast<const char*>(d), size), accels, &error)) return true;
  }
  return LoadResAccels("IDR_MAINFRAME", accels);
}

void apply_accels(QMenu* menu, const std::map<int, QKeySequence>& keys) {
  for (QAction* a : menu->actions()) {
    if (QMenu* sub = a->menu()) {
      apply_accels(sub, keys);
      continue;
    }
    auto it = keys.find(a->data().toInt());
    if (it != keys.end()) a->setShortcut(it->second);
  }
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
  std::vector<ResAccel> accels;
  std::map<int, QKeySequence> keys;
  if (accels_of(kind, &accels))
    for (const ResAccel& a : accels) keys.emplace(a.id, QKeySequence(QString::fromStdString(a.keys)));
  apply_accels(kept, keys);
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
  for (int kind : {MENU_KIND_PAGE, MENU_KIND_RICH, MENU_KIND_SCRIPT})
    if (QMenu* m = build_kept(frame, kind)) s.kept[kind] = m;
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
  return true;
}

bool KindMenuCommandAvailable(int id) {
  switch (id) {
    case 57600:  // File New
    case 57601:  // File Open
      return true;
    case 32780:  // Replot
    case 32781:  // Zoom In
    case 32782:  // Zoom Out
    case 57607:  // Print
    case 57609:  // Print Preview
      return state().shown == MENU_KIND_PAGE && GetActivePageView() != nullptr;
    case 32850:  // the undo drop-down
    case 32851:  // the redo drop-down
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

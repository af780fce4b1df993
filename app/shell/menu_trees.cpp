// The frame's menu-bar trees and their swapping on child activation.
#include "menu_trees.h"

#include <QEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <map>

#include "debug_standin.h"
#include "main_frame.h"
#include "page_frame.h"
#include "res_menu.h"
#include "script_menus.h"

namespace {

// Keeps the menu bar in step with the tree it shows: scripts add and remove
// top-level items of the tree, never of the bar.
class TreeMirror : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* e) override;
};

struct Trees {
  // The frame the trees belong to (compared, never followed: the frame
  // reports activations while it is being destroyed).
  const void* frame = nullptr;
  QPointer<QMenuBar> bar;
  std::map<std::string, QPointer<QMenu>> menus;
  std::string shown;
  TreeMirror* mirror = nullptr;
};

void ShowTreeOfWindow(CMainFrame* frame, QMdiSubWindow* active);

Trees& trees() {
  static Trees t;
  return t;
}

void show_tree(const std::string& name) {
  Trees& t = trees();
  QMenuBar* bar = t.bar;
  QMenu* tree = t.menus[name];
  if (!bar || !tree) return;
  t.shown = name;
  // The bar only borrows the tree's actions: they stay the tree's.
  for (QAction* a : bar->actions()) bar->removeAction(a);
  bar->addActions(tree->actions());
}

void recheck_soon(CMainFrame* frame);

bool TreeMirror::eventFilter(QObject* watched, QEvent* e) {
  // A child window that goes away while active activates no other one and
  // says nothing: look at what is active once it is gone.
  if (e->type() == QEvent::ChildRemoved && trees().frame && !qobject_cast<QMenu*>(watched)) {
    recheck_soon(static_cast<CMainFrame*>(const_cast<void*>(trees().frame)));
    return false;
  }
  if (e->type() == QEvent::ActionAdded || e->type() == QEvent::ActionRemoved) {
    Trees& t = trees();
    auto it = t.menus.find(t.shown);
    if (it != t.menus.end() && it->second == watched) show_tree(t.shown);
  }
  return false;
}

// The shortcut of the action with this command id in the tree, or none.
QKeySequence shortcut_in(QMenu* tree, int id) {
  for (QAction* a : tree->actions()) {
    if (a->menu()) {
      QKeySequence k = shortcut_in(a->menu(), id);
      if (!k.isEmpty()) return k;
    } else if (a->data().toInt() == id && !a->shortcut().isEmpty()) {
      return a->shortcut();
    }
  }
  return {};
}

// Items of a new tree take the keys their command has in the main tree
// (only the shown tree's keys work, so the same key never fires twice).
void copy_shortcuts(QMenu* tree, QMenu* main) {
  for (QAction* a : tree->actions()) {
    if (a->menu()) {
      copy_shortcuts(a->menu(), main);
    } else if (int id = a->data().toInt(); id && a->shortcut().isEmpty()) {
      a->setShortcut(shortcut_in(main, id));
    }
  }
}

QMenu* new_tree(CMainFrame* frame, const char* name) {
  auto* tree = new QMenu(frame);  // a holder of top-level items, never shown
  tree->setObjectName(QString("MenuTree%1").arg(name));
  tree->installEventFilter(trees().mirror);
  trees().menus[name] = tree;
  SetNamedMenu(name, tree);
  return tree;
}

}  // namespace

void CreateMenuTrees(CMainFrame* frame) {
  Trees& t = trees();
  t.frame = frame;
  t.bar = frame->menuBar();
  t.menus.clear();
  // Made before the trees, so it is gone before they go with the frame.
  t.mirror = new TreeMirror(frame);
  if (frame->MdiArea()) frame->MdiArea()->viewport()->installEventFilter(t.mirror);
  // The bar holds the main tree (menu 10) as the frame built it; the
  // command window's menu is the same tree here. Its menus move to the
  // tree, so that the bar owns nothing and only shows.
  QMenu* main = new_tree(frame, "Main");
  for (QAction* a : t.bar->actions()) {
    if (QMenu* m = a->menu(); m && m->parent() == t.bar) m->setParent(main, m->windowFlags());
    main->addAction(a);
  }
  t.menus["Command"] = main;
  SetNamedMenu("Command", main);
  t.shown = "Main";
  const std::pair<const char*, unsigned> kinds[] = {{"Document", 3}, {"Editor", 5}, {"SynEditor", 21}};
  for (const auto& [name, id] : kinds) {
    ResMenuItem res;
    if (!LoadResMenu(id, &res) && !LoadResMenu(10, &res)) continue;
    QMenu* tree = new_tree(frame, name);
    frame->BuildMenu(tree, res);
    copy_shortcuts(tree, main);
  }
}

void ShowMenuTreeFor(CMainFrame* frame, QMdiSubWindow* active) {
  if (!frame || trees().frame != static_cast<const void*>(frame) || !trees().bar) return;
  // Windows are activated before their documents know them (a script
  // document joins its list after its frame showed): look again once the
  // activation is over.
  recheck_soon(frame);
  ShowTreeOfWindow(frame, active);
}

namespace {

// The call goes with the frame (the mirror is the frame's).
void recheck_soon(CMainFrame* frame) {
  QMetaObject::invokeMethod(
      trees().mirror,
      [frame] {
        if (trees().frame == static_cast<const void*>(frame) && trees().bar && frame->MdiArea())
          ShowTreeOfWindow(frame, frame->MdiArea()->activeSubWindow());
      },
      Qt::QueuedConnection);
}

void ShowTreeOfWindow(CMainFrame* frame, QMdiSubWindow* active) {
  std::string name = "Main";
  if (dynamic_cast<CZdFrame*>(active)) name = "Document";
  // Rich-text windows ("Editor") come with the rich-text editor.
  for (CSciDoc* d : ScriptDocuments())
    if (active && d->Frame() == active) name = "SynEditor";
  if (active && active == static_cast<QMdiSubWindow*>(frame->CommandWindow())) name = "Command";
  if (name != trees().shown) show_tree(name);
}

}  // namespace

std::string ShownMenuTree() { return trees().bar ? trees().shown : ""; }

QMenu* MenuTree(const std::string& name) {
  auto it = trees().menus.find(name);
  return it == trees().menus.end() ? nullptr : it->second.data();
}

// The named menu-bar trees, on the kept menus of the menu switch.
#include "menu_trees.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>

#include "main_frame.h"
#include "menu_switch.h"
#include "script_menus.h"

namespace {

const struct {
  const char* name;
  int kind;
} kTrees[] = {{"Main", MENU_KIND_NONE}, {"Command", MENU_KIND_NONE}, {"Document", MENU_KIND_PAGE},
              {"Editor", MENU_KIND_RICH}, {"SynEditor", MENU_KIND_SCRIPT}};

QPointer<CMainFrame>& frame_of_trees() {
  static QPointer<CMainFrame> frame;
  return frame;
}

}  // namespace

void CreateMenuTrees(CMainFrame* frame) {
  frame_of_trees() = frame;
  // The switch keeps one menu per window kind; the tree names point at them.
  for (const auto& t : kTrees)
    if (auto* m = qobject_cast<QMenu*>(KindMenu(t.kind))) SetNamedMenu(t.name, m);
}

std::string ShownMenuTree() {
  CMainFrame* frame = frame_of_trees();
  if (!frame) return "";
  const int kind = ShownMenuKind();
  if (kind == MENU_KIND_NONE) {
    // The command window shows menu 10 under its own name.
    QMdiSubWindow* active = frame->MdiArea() ? frame->MdiArea()->activeSubWindow() : nullptr;
    return active && active == static_cast<QMdiSubWindow*>(frame->CommandWindow()) ? "Command" : "Main";
  }
  for (const auto& t : kTrees)
    if (t.kind == kind) return t.name;
  return "";
}

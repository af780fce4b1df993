// The main frame's menu follows the kind of the active child window: menu
// 10 with no document window (and for the command window), the page
// template's menu 3 over a page window, the rich-text template's menu 5 and
// the script template's menu 21 over their editors. Each kind's menu is
// built once from the language library and kept: scripts that change a
// kind's menu (the named menus) change that kept menu, and the bar shows
// the change as soon as the kind is on show.
#pragma once
#include <QWidget>

#include <vector>

#include "dialogs/frame_host.h"
#include "res_menu.h"

class CMainFrame;
class QMdiSubWindow;
class QMenu;

// Builds the kept menus of the frame: the frame's own bar becomes menu 10's
// kept menu, "Main" and "Command" name it; the bar switches on every
// activation of a child window from then on. Each kind's keys are its
// template's table (3, 5, 21) followed by the frame's (IDR_MAINFRAME): a
// key goes on the menu item of its command, or on a shortcut of the frame
// that works while the kind is on show.
void InstallMenuSwitch(CMainFrame* frame);
// The keys of a kind, in the order they are translated: its own table,
// then the frame's entries whose keys it does not hold.
std::vector<ResAccel> KindAccelerators(int kind);
// A top-level item's access key (Alt plus its underlined letter) that is
// also one of the kind's keys would make Qt refuse both as ambiguous: the
// key wins and the item loses its underline (the mouse, and the arrows from
// a neighbouring open menu, still reach it). Done to every kind's kept menu
// when it is built.
void DropCollidingAccessKeys(QMenu* kept, const std::vector<ResAccel>& accels);
// Forgets the frame's menus (the frame's destructor calls it).
void RemoveMenuSwitch();

// The resource menu a child window shows: a page frame 3; a window marked
// with SetWindowMenuKind its mark; any other window and none 10.
int MenuKindOf(const QMdiSubWindow* window);
// Marks an editor's window with its template's menu (5 or 21).
void SetWindowMenuKind(QMdiSubWindow* window, int kind);

// The kept menu of a kind: a widget whose actions are the menu bar's
// top-level items (the named menus "Document", "Editor", "SynEditor" hang
// on these). Null for an unknown kind or before InstallMenuSwitch.
QWidget* KindMenu(int kind);
// The kind on show.
int ShownMenuKind();
// Puts the kind's menu on the bar (done on activation; scripts may call it
// after changing a menu of another kind). False for an unknown kind.
bool ShowKindMenu(int kind);
// Whether a command of the kind menus has a handler now: File New and Open
// always, the page-view commands (Replot, Zoom In and Out, Print, Print
// Preview) while a page window is active, the axis commands 32942 to 32952
// while its view has a current diagram that is not blocks-only.
bool KindMenuCommandAvailable(int id);

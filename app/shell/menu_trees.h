// The frame's menu-bar trees: one tree of top-level menus per kind of child
// window ("Main" with no child or the command window active, "Document"
// for page windows, "Editor" for rich-text windows, "SynEditor" for script
// windows). The menu bar shows the tree of the active child; scripts edit
// the trees by name (set 2, 3, 4), also while another tree is shown.
// "DocumentServer" and "DocumentServerInPlace" name no tree: pages are not
// embedded in or edited inside other programs here.
#pragma once
#include <string>

class CMainFrame;
class QMdiSubWindow;
class QMenu;

// Takes the frame's menu bar as the "Main" (and "Command") tree and builds
// the "Document", "Editor" and "SynEditor" trees from the language
// library's menus 3, 5 and 21 (each from menu 10 while the library has no
// such menu), registering all of them as named menus.
void CreateMenuTrees(CMainFrame* frame);
// The frame calls this when a child window becomes active (null: none).
void ShowMenuTreeFor(CMainFrame* frame, QMdiSubWindow* active);
// The name of the tree the menu bar shows now ("" before CreateMenuTrees).
std::string ShownMenuTree();
// The container whose actions are a tree's top-level menus, or null.
QMenu* MenuTree(const std::string& name);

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

// Names the kept menus of the menu switch (menu_switch.h, installed first):
// "Main" and "Command" menu 10, "Document" menu 3, "Editor" menu 5 and
// "SynEditor" menu 21.
void CreateMenuTrees(CMainFrame* frame);
// The name of the tree the menu bar shows now ("" before CreateMenuTrees).
std::string ShownMenuTree();

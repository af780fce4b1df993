// Menus and accelerator tables of the language library, read from their
// resource-script text.
#pragma once
#include <string>
#include <vector>

struct ResMenuItem {
  std::string text;  // with "&" marks; a tab separates the shortcut text
  int id = 0;        // command id; 0 for a popup or a separator
  bool separator = false;
  std::vector<ResMenuItem> items;  // a popup's items
};

struct ResAccel {
  std::string keys;  // a key sequence in Qt's portable text ("Ctrl+N")
  int id = 0;
};

// Parses a menu block (the lines after "MENU id"); false with a reason in
// *error (line number and what was expected) on bad syntax.
bool ParseResMenu(const std::string& text, ResMenuItem* menu, std::string* error);
bool ParseResAccels(const std::string& text, std::vector<ResAccel>* accels, std::string* error);
// Menu and accelerators of the current language library; false when missing or bad.
bool LoadResMenu(unsigned id, ResMenuItem* menu);
bool LoadResAccels(const char* name, std::vector<ResAccel>* accels);
// Every command id of a menu, in order.
void CollectMenuIds(const ResMenuItem& menu, std::vector<int>* ids);

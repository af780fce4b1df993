// Reading menus and accelerator tables of the language library.
#include "res_menu.h"

#include <sstream>

#include "fc/fc_resource.h"

namespace {

// Turns resource-script text into menu trees and accelerator lists. The text is split into lines
// once, and a cursor over them is shared by the nested calls, so a popup's block is read by
// recursion and its caller goes on at the line after the popup's END. Small helpers take quoted
// texts and numbers off a line. The Load functions find the text among the library's resources and
// give it to the same parsers.
std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

// A quoted text with the escapes \t \" \\ ; *rest gets what follows it.
bool quoted(const std::string& s, std::string* text, std::string* rest) {
  if (s.empty() || s[0] != '"') return false;
  text->clear();
  for (size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      *rest = trim(s.substr(i + 1));
      return true;
    }
    // An escaped quote is taken here and so does not end the text. A backslash as the last
    // character has nothing to escape and is kept as it is; the missing closing quote then makes
    // the result false.
    if (c == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      text->push_back(n == 't' ? '\t' : n);
      continue;
    }
    text->push_back(c);
  }
  return false;
}

bool number_after_comma(const std::string& rest, int* id) {
  if (rest.empty() || rest[0] != ',') return false;
  std::string n = trim(rest.substr(1));
  // Digits only, at most six, so std::stoi can neither throw nor overflow; a sign or a further
  // field after the number is refused.
  if (n.empty() || n.size() > 6 || n.find_first_not_of("0123456789") != std::string::npos) return false;
  *id = std::stoi(n);
  return true;
}

struct Lines {
  std::vector<std::string> lines;
  size_t at = 0;
  // The next line that is neither blank nor a comment.
  bool next(std::string* out) {
    while (at < lines.size()) {
      std::string t = trim(lines[at++]);
      if (!t.empty() && t[0] != '#') {
        *out = t;
        return true;
      }
    }
    return false;
  }
  // next() has already moved past the line it returned, so `at` is that line's number counted from
  // 1.
  std::string where() const { return "line " + std::to_string(at); }
};

Lines split(const std::string& text) {
  Lines l;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    l.lines.push_back(line);
  }
  return l;
}

// Reads "BEGIN" items "END" into `into`.
bool parse_block(Lines& l, ResMenuItem* into, std::string* error) {
  std::string t;
  if (!l.next(&t) || t != "BEGIN") {
    *error = l.where() + ": expected BEGIN";
    return false;
  }
  while (l.next(&t)) {
    if (t == "END") return true;
    ResMenuItem item;
    // Tested before the general MENUITEM form, whose prefix this line also matches but which needs
    // a quoted text.
    if (t == "MENUITEM SEPARATOR") {
      item.separator = true;
    } else if (t.rfind("MENUITEM ", 0) == 0) {
      std::string rest;
      if (!quoted(trim(t.substr(9)), &item.text, &rest) || !number_after_comma(rest, &item.id)) {
        *error = l.where() + ": expected MENUITEM \"text\", id";
        return false;
      }
    } else if (t.rfind("POPUP ", 0) == 0) {
      std::string rest;
      if (!quoted(trim(t.substr(6)), &item.text, &rest) || !rest.empty()) {
        *error = l.where() + ": expected POPUP \"text\"";
        return false;
      }
      if (!parse_block(l, &item, error)) return false;
    } else {
      *error = l.where() + ": expected MENUITEM, POPUP or END";
      return false;
    }
    into->items.push_back(std::move(item));
  }
  *error = l.where() + ": missing END";
  return false;
}

}  // namespace

bool ParseResMenu(const std::string& text, ResMenuItem* menu, std::string* error) {
  Lines l = split(text);
  *menu = ResMenuItem{};
  // On failure *menu keeps the top-level items completed before the bad line; a popup that fails
  // inside is dropped whole.
  if (!parse_block(l, menu, error)) return false;
  std::string t;
  if (l.next(&t)) {
    *error = l.where() + ": text after the menu's END";
    return false;
  }
  return true;
}

bool ParseResAccels(const std::string& text, std::vector<ResAccel>* accels, std::string* error) {
  Lines l = split(text);
  accels->clear();
  std::string t;
  if (!l.next(&t) || t != "BEGIN") {
    *error = l.where() + ": expected BEGIN";
    return false;
  }
  while (l.next(&t)) {
    // True when nothing but blank lines and comments follows END; otherwise the comma expression
    // stores the reason and yields false.
    if (t == "END") return !l.next(&t) || (*error = l.where() + ": text after END", false);
    ResAccel a;
    std::string rest;
    if (!quoted(t, &a.keys, &rest) || !number_after_comma(rest, &a.id)) {
      *error = l.where() + ": expected \"keys\", id";
      return false;
    }
    accels->push_back(a);
  }
  *error = l.where() + ": missing END";
  return false;
}

bool LoadResMenu(unsigned id, ResMenuItem* menu) {
  size_t size = 0;
  const unsigned char* d = fc::FindResourceData(kvres::MENU, id, nullptr, &size);
  std::string error;
  return d && ParseResMenu(std::string(reinterpret_cast<const char*>(d), size), menu, &error);
}

bool LoadResAccels(const char* name, std::vector<ResAccel>* accels) {
  size_t size = 0;
  const unsigned char* d = fc::FindResourceData(kvres::ACCELERATOR, 0, name, &size);
  std::string error;
  return d && ParseResAccels(std::string(reinterpret_cast<const char*>(d), size), accels, &error);
}

void CollectMenuIds(const ResMenuItem& menu, std::vector<int>* ids) {
  for (const ResMenuItem& i : menu.items) {
    // Ids of 0 are left out; a popup's entries follow at the popup's place, and repeated ids stay
    // repeated.
    if (i.id) ids->push_back(i.id);
    CollectMenuIds(i, ids);
  }
}

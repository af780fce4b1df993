// Script-shaped menus: named menus edited in place, the ten script popups
// built from text lists, and the context-menu request.
#include "script_menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <strings.h>

#include <map>

#include "editors/console_bridge.h"
#include "script_text.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "main_frame.h"
#include "editors/menu_item_state.h"
#include "user_commands.h"
#include "zdx_app.h"
#include "xlib/x_ascii.h"

namespace {

std::vector<QPointer<QMenu>>& handles() {
  static std::vector<QPointer<QMenu>> table;
  return table;
}

std::map<std::string, QPointer<QWidget>>& named() {
  static std::map<std::string, QPointer<QWidget>> menus;
  return menus;
}

QMenu* g_popups[10];
void (*g_showHook)(QMenu*, int, int) = nullptr;

const char* const kNames[] = {"Main", "Command", "Document", "DocumentServer", "DocumentServerInPlace",
                              "Editor", "SynEditor"};

// The canonical spelling of a name, or "" for none of the seven.
std::string canonical(const std::string& name) {
  for (const char* n : kNames)
    if (!x_ascii_casecmp(n, name.c_str())) return n;
  return "";
}

void send_command(int id) {
  if (g_mainFrame) g_mainFrame->SendMessage(WM_COMMAND, uintptr_t(id), 0);
}

QAction* command_item(QWidget* owner, const QString& label, int id) {
  auto* a = new QAction(label, owner);
  a->setData(id);
  if (id) QObject::connect(a, &QAction::triggered, [id] { send_command(id); });
  return a;
}

// The item of one element of a popup's text list; null when its hook hides it.
QAction* parse_item(QMenu* owner, const char* element, bool define) {
  std::string text = std::string(element).substr(0, 255);
  size_t at = text.find('@');
  std::string flagPart = at == std::string::npos ? "" : text.substr(0, at);
  std::string command = at == std::string::npos ? text : text.substr(at + 1);
  bool checked = false, grayed = false, error = false;
  std::string label;
  int popup = -1;
  // The definition comes from a script (or a context-menu hook), which
  // calls the item-state hooks itself: they run here whatever the prompt.
  if (GetInterpreter()) {
    bool hidden = false;
    int flags = 0;
    std::string hookLabel;
    std::string hook = command + "UI";
    HookRun run;
    if (QueryMenuItemState(hook.c_str(), &hidden, &flags, &hookLabel)) {
      if (hidden) return nullptr;
      grayed = flags & MENU_STATE_GRAYED;
      checked = flags & MENU_STATE_CHECKED;
      if (!hookLabel.empty()) label = hookLabel;
    }
  }
  for (size_t i = 0; i < flagPart.size() && !error; ++i) {
    char c = flagPart[i];
    if (c >= '1' && c <= '9') {
      popup = c - '0';
      if (!g_popups[popup]) error = true;
    } else if (c == 'c') {
      checked = true;
    } else if (c == 'g') {
      grayed = true;
    } else if (c == 't') {
      label = flagPart.substr(i + 1);
      break;
    } else {
      error = true;
    }
  }
  if (error) {
    QAction* a = command_item(owner, ScriptQText(text), 0);
    a->setEnabled(false);
    return a;
  }
  QAction* a = nullptr;
  if (popup > 0) {
    a = new QAction(ScriptQText(command), owner);
    a->setMenu(g_popups[popup]);
  } else {
    int id = -1;
    const char* itemText = nullptr;
    if (FindUserCommandText(command.c_str(), &id, &itemText)) {
      a = command_item(owner, ScriptQText(label.empty() ? (itemText ? itemText : "") : label), id);
    } else {
      std::string shown = at == std::string::npos ? text : text.substr(0, at);
      a = command_item(owner, ScriptQText(shown), 0);
      grayed = true;
      // Registered now, so that the next definition of the menu finds it.
      if (define && !command.empty()) DefineUserCommand(-1, command.c_str(), nullptr, nullptr, command.c_str(), nullptr, nullptr);
    }
  }
  if (checked) {
    a->setCheckable(true);
    a->setChecked(true);
  }
  if (grayed) a->setEnabled(false);
  return a;
}

void fill(QMenu* menu, const std::vector<const char*>& elements, bool define) {
  bool pending = false;
  for (size_t i = 0; i < elements.size(); ++i) {
    const char* e = elements[i];
    if (!e || !*e) {
      if (!define) {  // built popups take every separator as it comes
        menu->addSeparator();
        continue;
      }
      if (i > 0 && !menu->isEmpty()) pending = true;
      continue;
    }
    QAction* a = parse_item(menu, e, define);
    if (!a) continue;  // a hidden item leaves the separator for the next one
    if (pending) menu->addSeparator();
    pending = false;
    menu->addAction(a);
  }
}

// Top-level position p (1-based) to a 0-based index; -1 when out of range.
// Qt puts no system-menu item into a menu bar: positions count from the first item.
int index_of(QWidget* menu, int p) {
  int n = int(menu->actions().size());
  return p >= 1 && p <= n ? p - 1 : -1;
}

QMenu* submenu_at(QWidget* menu, int p) {
  int i = index_of(menu, p);
  return i < 0 ? nullptr : menu->actions()[i]->menu();
}

QAction* new_item(QWidget* owner, int id, const std::string& label, int kind) {
  QString text = ScriptQText(label.substr(0, 123));
  switch (kind) {
    case 1: {
      auto* a = new QAction(owner);
      a->setSeparator(true);
      return a;
    }
    case 4: {
      QMenu* sub = MenuOfHandle(id);
      if (!sub) return nullptr;
      auto* a = new QAction(text, owner);
      a->setMenu(sub);
      return a;
    }
    default:  // 2 and 3 start a new column where the menu supports one: Qt's do not
      return command_item(owner, text, 40000 + id);
  }
}

}  // namespace

int MenuHandle(QMenu* menu) {
  if (!menu) return 0;
  auto& t = handles();
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i] == menu) return int(i) + 1;
  t.push_back(menu);
  return int(t.size());
}

QMenu* MenuOfHandle(int handle) {
  auto& t = handles();
  return handle >= 1 && size_t(handle) <= t.size() ? t[size_t(handle) - 1].data() : nullptr;
}

QWidget* GetNamedMenu(const std::string& name) {
  std::string n = canonical(name);
  if (n.empty()) return nullptr;
  auto it = named().find(n);
  return it == named().end() ? nullptr : it->second.data();
}

void SetNamedMenu(const std::string& name, QWidget* menu) {
  std::string n = canonical(name);
  if (!n.empty()) named()[n] = menu;
}

int MenuInsert(const std::string& name, int pos1, int pos2, int id, const std::string& label, int kind) {
  QWidget* menu = GetNamedMenu(name.substr(0, 123));
  if (!menu) return 0;
  if (pos1 == -1 && pos2 == -1) {
    QAction* a = new_item(menu, id, label, kind);
    if (!a) return 0;
    menu->addAction(a);
    return 1;
  }
  if (pos1 == -1) {
    int i = index_of(menu, pos2);
    if (i < 0) return 0;
    QAction* a = new_item(menu, id, label, kind);
    if (!a) return 0;
    menu->insertAction(menu->actions()[i], a);
    return 1;
  }
  int i = index_of(menu, pos1);
  if (i < 0) return 0;
  QAction* top = menu->actions()[i];
  if (pos2 == -1) {
    if (QMenu* sub = top->menu()) {
      QAction* a = new_item(sub, id, label, kind);
      if (!a) return 0;
      sub->addAction(a);
      return 1;
    }
    // The top-level item becomes one that opens a menu, keeping its text.
    QMenu* sub = kind == 4 ? MenuOfHandle(id) : new QMenu(top->text(), menu);
    if (!sub) return 0;
    if (kind != 4) {
      QAction* a = new_item(sub, id, label, kind);
      if (!a) return 0;
      sub->addAction(a);
      WireScriptMenu(sub);
    }
    auto* opener = new QAction(top->text(), menu);
    opener->setMenu(sub);
    menu->insertAction(top, opener);
    menu->removeAction(top);
    return 1;
  }
  QMenu* sub = top->menu();
  if (!sub) return 0;
  int n = int(sub->actions().size());
  if (pos2 < 1 || pos2 > n) return 0;
  QAction* a = new_item(sub, id, label, kind);
  if (!a) return 0;
  sub->insertAction(sub->actions()[pos2 - 1], a);
  return 1;
}

int MenuCheck(const std::string& name, int pos1, int pos2, bool checked) {
  QWidget* menu = GetNamedMenu(name);
  if (!menu) return 0;
  QMenu* sub = submenu_at(menu, pos1);
  if (!sub || pos2 < 1 || pos2 > int(sub->actions().size())) return 0;
  QAction* a = sub->actions()[pos2 - 1];
  a->setCheckable(true);
  a->setChecked(checked);
  return 1;
}

int MenuDelete(const std::string& name, int pos1, int pos2) {
  QWidget* menu = GetNamedMenu(name);
  if (!menu) return 0;
  QWidget* from = menu;
  int i = -1;
  if (pos2 == -1) {
    i = index_of(menu, pos1);
  } else {
    QMenu* sub = submenu_at(menu, pos1);
    if (!sub) return 0;
    from = sub;
    i = pos2 >= 1 && pos2 <= int(sub->actions().size()) ? pos2 - 1 : -1;
  }
  if (i < 0) return 0;
  QAction* a = from->actions()[i];
  from->removeAction(a);
  // Deleting an item that opens a menu destroys that menu; script popups
  // are never destroyed, so theirs is only detached.
  if (QMenu* sub = a->menu()) {
    bool popup = false;
    for (QMenu* p : g_popups) popup = popup || p == sub;
    if (!popup) sub->deleteLater();
  }
  if (a->parent() == from) a->deleteLater();
  return 1;
}

bool GetMenuTexts(const std::string& name, int pos, std::vector<std::string>* texts, int* rows) {
  QWidget* menu = GetNamedMenu(name);
  if (!menu) return false;
  texts->clear();
  if (pos == 0) {
    *rows = int(menu->actions().size());
    for (QAction* a : menu->actions())
      if (!a->text().isEmpty()) texts->push_back(ScriptTextOf(a->text()).substr(0, 99));
    return true;
  }
  QMenu* sub = submenu_at(menu, pos);
  if (!sub) return false;
  for (QAction* a : sub->actions()) texts->push_back(a->isSeparator() ? "" : ScriptTextOf(a->text()).substr(0, 99));
  *rows = int(texts->size());
  return true;
}

int DefineScriptPopup(int k, const std::vector<const char*>& elements) {
  if (k < 0 || k > 9) return 0;
  if (g_popups[k]) {
    // Menus that its items open are kept.
    for (QAction* a : g_popups[k]->actions()) {
      g_popups[k]->removeAction(a);
      if (a->parent() == g_popups[k]) a->deleteLater();
    }
  }
  if (elements.size() == 1 && (!elements[0] || !*elements[0])) return 1;
  if (!g_popups[k]) {
    g_popups[k] = new QMenu;  // lives while the program runs
    g_popups[k]->setObjectName(QString("ScriptPopup%1").arg(k));
    MenuHandle(g_popups[k]);
  }
  fill(g_popups[k], elements, true);
  return 1;
}

int BuildScriptPopup(const std::vector<const char*>& elements) {
  auto* menu = new QMenu;  // the script inserts it into a named menu
  fill(menu, elements, false);
  return MenuHandle(menu);
}

int ScriptPopupHandle(int k) { return k >= 0 && k <= 9 && g_popups[k] ? MenuHandle(g_popups[k]) : 0; }

void SetScriptMenuShowHook(void (*hook)(QMenu*, int, int)) { g_showHook = hook; }

int ShowScriptContextMenu(const char* function, int, int x, int y) {
  ScriptContext* ctx = GetInterpreter();
  // While a script runs no context menu opens.
  if (!ctx || !function || !ScriptHooksMayRun()) return 0;
  {
    HookRun run;
    Datum* result = nullptr;
    CallInfo ci{0, 0, 1, ctx};
    if (!vn_ExecuteFunction_2(ctx, function, nullptr, &result, &ci)) return 0;
    ql_FreeArgs(nullptr, result, &ci);
  }
  QMenu* popup = g_popups[0];
  if (!popup) return 0;
  if (g_showHook) {
    g_showHook(popup, x, y);
    return 0;
  }
  popup->exec(QPoint(x, y));
  return 0;
}

void WireScriptMenu(QMenu* menu) {
  if (g_mainFrame && menu) g_mainFrame->WatchMenu(menu);
}

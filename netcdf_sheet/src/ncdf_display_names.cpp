// The display-name map of the worksheet: an OBJ_MAP that the script hands
// over, read through the map type's own get messages (the map's code lives
// in a library above this one).
#include "ncdf_display_names.h"

#include <QApplication>
#include <string>

#include "lm_lib/lm_windows.h"
#include "lm_sl/ql_extension.h"
#include "ncdf_dialog.h"
#include "obj/objreg.h"

namespace ncdf {

namespace {

// The handle of the map (0: none). The handle, not the object, is kept:
// a map the script destroyed meanwhile then simply answers nothing.
int g_map = 0;

// Get message `method` of the map with an optional text argument; the
// caller frees the result with free_result.
Datum* map_get(int method, const char* key) {
  if (g_map <= 0 || objreg_get_type(g_map) != OBJ_MAP) return nullptr;
  Datum* args = nullptr;
  CallInfo ci{};
  int nargs = key ? 1 : 0;
  if (!ql_CreateArgs(&args, nargs, 0, 1, &ci)) return nullptr;
  if (key && !ql_String(&args[1], key)) {
    ql_FreeArgs(args, nullptr, &ci);
    return nullptr;
  }
  ObjStatus st{0, nargs};
  intptr_t result = 0;
  int called = objreg_call(g_map, OBJ_MSG_GET, method, args, &st, &result);
  ql_FreeArgs(args, nullptr, &ci);
  if (!called || st.error) return nullptr;
  return reinterpret_cast<Datum*>(result);
}

void free_result(Datum* r) {
  if (!r) return;
  CallInfo ci{0, 0, 1, nullptr};
  ql_FreeArgs(nullptr, r, &ci);
}

QString lookup(const char* prefix, const QString& text) {
  if (g_map <= 0) return text;
  Datum* count = map_get(2, nullptr);
  bool empty = !count || count[1].type != DT_REAL_MATRIX || count[1].u.m.count < 1 || count[1].u.m.re[1] <= 0;
  free_result(count);
  if (empty) return text;
  std::string key = prefix + lmlib::text_from_screen(text);
  Datum* value = map_get(1, key.c_str());
  QString out = text;
  if (value && value[1].type == DT_STRING_MATRIX && value[1].u.m.count >= 1 && value[1].u.m.str[1])
    out = lmlib::text_to_screen(value[1].u.m.str[1]);
  free_result(value);
  return out;
}

}  // namespace

void LoadDisplayNameMap(int ncid) {
  struct Wait {
    Wait() {
      if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~Wait() {
      if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::restoreOverrideCursor();
    }
  } wait;
  ForgetDisplayNameMap();
  ScriptValue r = call_script("DI_OnGetMapCallback", "d", double(ncid));
  if (!r.ok || !r.is_real || !(r.number >= 1) || r.number > 2147483647.0) return;
  int handle = int(r.number);
  if (objreg_lookup_typed(handle, "OBJ_MAP")) g_map = handle;
}

void ForgetDisplayNameMap() { g_map = 0; }

QString ToDisplayName(const QString& name) { return lookup("i:", name); }
QString FromDisplayName(const QString& display) { return lookup("d:", display); }

}  // namespace ncdf

// The object-registry built-ins: scripts create, walk, name, read and write
// the system's objects by integer handle through the class callbacks that
// the registry keeps per type.
#include <cmath>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <new>
#include <string>
#include <vector>

#include "obj/objreg.h"
#include "services.h"
#include "xlib/x_mem.h"
#include "xlib/x_text.h"

using namespace ql;

namespace {

// Process-wide like the registry itself: whether the last ObjGet produced a
// value, and the position of the registry walk of ObjGetFirst/ObjGetNext
// with handle 0.
int g_get_ok = 0;
int g_enum_after = 0;

int handle_of(const Datum& d) {
  double x = real_of(d);
  if (!(std::fabs(x) < 2147483647.0)) return 0;
  return int(x);
}

// The host's deferred registration of its object types; null once it ran.
std::atomic<void (*)(void)> g_types_loader{nullptr};

// A type given by number or by name; 0 when unknown.
bool type_arg(Datum* a, int k, CallInfo* ci, int* type) {
  if (a[k].type == DT_STRING_MATRIX) {
    if (!check_string(a, k, ci)) return false;
    *type = objreg_find_type(string_of(a[k]));
    return true;
  }
  if (!check_real(a, k, ci)) return false;
  *type = handle_of(a[k]);
  return true;
}

// The outermost context keeps the handle, so that an object the scripts
// never gave to a document is freed when the context ends. Handles of
// objects gone meanwhile leave the list whenever it has doubled.
void remember_made_object(ScriptContext* ctx, int handle) {
  ScriptContext* root = ql_root_context(ctx);
  if (!root) return;
  std::vector<int>& made = root->made_objects;
  if (made.size() >= 64 && made.size() >= 2 * root->made_objects_checked) {
    std::erase_if(made, [](int h) { return objreg_lookup(h) == nullptr; });
    root->made_objects_checked = made.size();
  }
  try {
    made.push_back(handle);
  } catch (const std::bad_alloc&) {
    // Out of memory: the object stays the registry's, as before, until the process ends.
  }
}

// A call the object refused: its error, with the reason the object gave
// when it gave one ("ObjSetName: REASON: parameter format incorrect"). The
// reason is the system's text (UTF-8); this is the one place it enters a
// script's error text, which is a script's text (Windows-1252): converted
// here once, and back once where the error is shown or logged. A character
// Windows-1252 lacks reads as '?' in the error, as in every script text.
Datum* status_failure(CallInfo* ci, const ObjStatus& st, const char* function) {
  char reason[256];
  if (objreg_take_reason(st.error, reason, sizeof reason))
    raise_error_text(uint32_t(st.error), (std::string(function) + ": " + utf8_to_cp1252(reason, std::strlen(reason))).c_str());
  return fail_with(ci, uint32_t(st.error));
}

// A call the object refused as its method fails (it answers 0 and the
// script goes on): the reason it gave is said beside the answer, as a
// warning on the event log ("ObjSet: REASON"), in the system's text as it
// came. True when there was one.
bool said_refusal(const char* function) {
  char reason[256];
  if (!objreg_take_reason(0, reason, sizeof reason)) return false;
  x_log_warning("%s: %s", function, reason);
  return true;
}

Datum* bi_obj_create(Datum* a, CallInfo* ci) {
  if (ci->nargs < 1) return fail_with(ci, QL_E_NARGS);
  int type = 0;
  if (!type_arg(a, 1, ci, &type)) return nullptr;
  ObjStatus st{0, ci->nargs - 1};
  intptr_t h = 0;
  if (type <= 0 || !objreg_call_type(type, OBJ_MSG_CREATE, 0, reinterpret_cast<struct Datum*>(a + 1), &st, &h))
    return make_number(ci, 0);
  if (st.error) return status_failure(ci, st, "ObjCreate");
  said_refusal("ObjCreate");
  if (h > 0) remember_made_object(ci->ctx, int(h));
  return make_number(ci, double(h));
}

Datum* bi_obj_class_index(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail_with(ci, QL_E_NARGS);
  if (!check_string(a, 1, ci)) return nullptr;
  return make_number(ci, objreg_find_type(string_of(a[1])));
}

Datum* bi_obj_destroy(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail_with(ci, QL_E_NARGS);
  if (!check_real(a, 1, ci)) return nullptr;
  ObjStatus st{0, 0};
  intptr_t r = 0;
  if (!objreg_call(handle_of(a[1]), OBJ_MSG_DESTROY, 0, reinterpret_cast<struct Datum*>(a + 1), &st, &r))
    return make_number(ci, 0);
  if (st.error) return status_failure(ci, st, "ObjDestroy");
  said_refusal("ObjDestroy");
  return make_number(ci, double(r));
}

Datum* bi_obj_begin_enum(Datum*, CallInfo* ci) {
  if (ci->nargs != 0) return fail_with(ci, QL_E_NARGS);
  g_enum_after = 0;
  return make_number(ci, objreg_handle_count(0));
}

// ObjGetFirst(handle [, type]) and ObjGetNext: the children of an object
// (messages 3 and 4; the type name, when given, goes to the callback), or
// with handle 0 the registry's own handles of one type or of all.
Datum* child_walk(Datum* a, CallInfo* ci, bool first) {
  if (ci->nargs < 1 || ci->nargs > 2) return fail_with(ci, QL_E_NARGS);
  if (!check_real(a, 1, ci)) return nullptr;
  int h = handle_of(a[1]);
  if (h == 0) {
    int type = 0;
    if (ci->nargs == 2 && !type_arg(a, 2, ci, &type)) return nullptr;
    if (ci->nargs == 2 && type == 0) return make_number(ci, 0);
    if (first) g_enum_after = 0;
    int next = objreg_next_handle(type, g_enum_after);
    if (next) g_enum_after = next;
    return make_number(ci, next);
  }
  if (ci->nargs == 2 && !check_string(a, 2, ci)) return nullptr;
  ObjStatus st{0, ci->nargs - 1};
  intptr_t r = 0;
  if (!objreg_call(h, first ? OBJ_MSG_FIRST_CHILD : OBJ_MSG_NEXT_CHILD, 0,
                   reinterpret_cast<struct Datum*>(a + 1), &st, &r))
    return make_number(ci, 0);
  if (st.error) return status_failure(ci, st, first ? "ObjGetFirst" : "ObjGetNext");
  said_refusal(first ? "ObjGetFirst" : "ObjGetNext");
  return make_number(ci, double(r));
}
Datum* bi_obj_first(Datum* a, CallInfo* ci) { return child_walk(a, ci, true); }
Datum* bi_obj_next(Datum* a, CallInfo* ci) { return child_walk(a, ci, false); }

Datum* bi_obj_class(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail_with(ci, QL_E_NARGS);
  if (!check_real(a, 1, ci)) return nullptr;
  char buf[OBJREG_TYPE_NAME_SIZE];
  objreg_get_type_name(handle_of(a[1]), buf, sizeof buf);
  return make_text(ci, buf);
}

Datum* bi_obj_name(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail_with(ci, QL_E_NARGS);
  if (!check_real(a, 1, ci)) return nullptr;
  char buf[512];
  objreg_get_name(handle_of(a[1]), buf, sizeof buf);
  return make_text(ci, buf);
}

// The name is kept by the registry; the object hears of it (message 7 with
// the new name as its argument).
Datum* bi_obj_set_name(Datum* a, CallInfo* ci) {
  if (ci->nargs != 2) return fail_with(ci, QL_E_NARGS);
  if (!check_real(a, 1, ci) || !check_string(a, 2, ci)) return nullptr;
  int h = handle_of(a[1]);
  // An object that refuses the name (one its stored form could not keep)
  // keeps its old one, and the answer is 0.
  ObjStatus st{0, 1};
  if (!objreg_rename(h, string_of(a[2]), reinterpret_cast<struct Datum*>(a + 1), &st)) return make_number(ci, 0);
  if (st.error) return status_failure(ci, st, "ObjSetName");
  return make_number(ci, said_refusal("ObjSetName") ? 0 : 1);
}

// ObjGet(handle, id, arguments...): the object's value for the method id;
// 0 when the object gives none (ObjGetOk() then says 0).
Datum* bi_obj_get(Datum* a, CallInfo* ci) {
  g_get_ok = 0;
  if (ci->nargs < 2) return fail_with(ci, QL_E_NARGS);
  if (!check_real(a, 1, ci) || !check_real(a, 2, ci)) return nullptr;
  ObjStatus st{0, ci->nargs - 2};
  intptr_t r = 0;
  const int called = objreg_call(handle_of(a[1]), OBJ_MSG_GET, handle_of(a[2]), reinterpret_cast<struct Datum*>(a + 2),
                                 &st, &r);
  // Objects the get handed over (members taken out of a group) are the
  // script's to free at its end, as those it made; each is kept once.
  objreg_take_handed(
      [](int h, void* c) {
        ScriptContext* root = ql_root_context(static_cast<ScriptContext*>(c));
        if (root && std::find(root->made_objects.begin(), root->made_objects.end(), h) == root->made_objects.end())
          remember_made_object(root, h);
      },
      ci->ctx);
  if (!called) return make_number(ci, 0);
  auto* res = reinterpret_cast<Datum*>(r);
  if (st.error) {
    if (res) {
      free_datum_data(&res[1]);
      x_free(res);
    }
    return status_failure(ci, st, "ObjGet");
  }
  said_refusal("ObjGet");
  if (!res) return make_number(ci, 0);
  g_get_ok = 1;
  return res;
}

Datum* bi_obj_get_ok(Datum*, CallInfo* ci) {
  if (ci->nargs != 0) return fail_with(ci, QL_E_NARGS);
  return make_number(ci, g_get_ok);
}

Datum* bi_obj_set(Datum* a, CallInfo* ci) {
  if (ci->nargs < 2) return fail_with(ci, QL_E_NARGS);
  if (!check_real(a, 1, ci) || !check_real(a, 2, ci)) return nullptr;
  ObjStatus st{0, ci->nargs - 2};
  intptr_t r = 0;
  if (!objreg_call(handle_of(a[1]), OBJ_MSG_SET, handle_of(a[2]), reinterpret_cast<struct Datum*>(a + 2), &st,
                   &r))
    return make_number(ci, 0);
  if (st.error) return status_failure(ci, st, "ObjSet");
  said_refusal("ObjSet");
  return make_number(ci, double(r));
}

struct Row {
  const char* name;
  BuiltinFunction fn;
  int max_in, max_out;
};

// Every row first lets the host register the types it deferred.
template <BuiltinFunction F>
Datum* with_types(Datum* a, CallInfo* ci) {
  ensure_object_types();
  return F(a, ci);
}

const Row kRows[] = {
    {"ObjCreate", with_types<bi_obj_create>, 9999, 1},
    {"ObjGetClassIndex", with_types<bi_obj_class_index>, 1, 1},
    {"ObjDestroy", with_types<bi_obj_destroy>, 1, 1},
    {"ObjBeginEnum", with_types<bi_obj_begin_enum>, 0, 1},
    {"ObjGetFirst", with_types<bi_obj_first>, 2, 1},
    {"ObjGetNext", with_types<bi_obj_next>, 2, 1},
    {"ObjGetClass", with_types<bi_obj_class>, 1, 1},
    {"ObjGetName", with_types<bi_obj_name>, 1, 1},
    {"ObjSetName", with_types<bi_obj_set_name>, 2, 1},
    {"ObjGet", with_types<bi_obj_get>, 9999, 1},
    {"ObjGetOk", with_types<bi_obj_get_ok>, 0, 1},
    {"ObjSet", with_types<bi_obj_set>, 9999, 1},
};

}  // namespace

namespace ql {

void ensure_object_types() {
  if (auto load = g_types_loader.exchange(nullptr)) load();
}

void install_obj_builtins(ScriptContext* ctx) {
  for (const Row& r : kRows)
    if (!ql_register_builtin(ctx, r.name, r.fn, r.max_in, r.max_out, 0)) raise_error(QL_E_NOMEM);
}

}  // namespace ql

void ql_set_object_types_loader(void (*load)(void)) { g_types_loader.store(load); }

// The host closes its documents before the context ends, and whatever a
// document held went with it; what is left of the objects the scripts made
// is held by nothing but other such objects. They go the latest first
// (a member of a layer or group made after it leaves it first); one that
// went with its holder has left the registry and is skipped, so nothing is
// freed twice. Detached ones live in their holder's undo steps: the holder
// frees them.
void ql::free_made_objects(ScriptContext* ctx) {
  std::vector<int> made;
  made.swap(ctx->made_objects);
  ctx->made_objects_checked = 0;
  Datum none[3]{};  // no arguments (a callback reading past nargs still finds empty values)
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    if (!objreg_lookup(*it) || objreg_is_detached(*it)) continue;
    ObjStatus st{0, 0};
    intptr_t r = 0;
    objreg_call(*it, OBJ_MSG_DESTROY, 0, reinterpret_cast<struct Datum*>(none + 1), &st, &r);
  }
}

// lm_date: the container and map script objects for hosts without the main
// program. The objects, their storage and their files are the page model's
// (lm_kvstore); what differs here: variant matrices may be stored (a
// variant holding collected objects may not: nothing would keep them
// alive), numbers come back as 1 x 1 real matrices, maps have no owner, and
// a container or map that holds a variant matrix is never saved (its
// stored forms have no record for one, and leaving it out would lose it
// silently). Where the host registers its own containers and maps, those
// stay.
#include <cmath>
#include <cstring>

#include "lm_sl/ql_extension.h"
#include "kvstore/container.h"
#include "kvstore/kv_map.h"
#include "kvstore/kv_values.h"
#include "obj/objreg.h"
#include "xlib/x_mem.h"

namespace {


intptr_t fail(ObjStatus* st, int32_t code) {
  st->error = code;
  return 0;
}

bool storable_variant(const Datum& d) {
  if (d.type != DT_VARIANT_MATRIX) return false;
  for (int k = 1; k <= d.u.m.count; ++k)
    if (d.u.m.var[k].type == DT_GC_OBJECT) return false;
  return true;
}

// A copy of a value this library keeps; null for other types.
Datum* copy_value(const Datum& d) {
  if (d.type == DT_VARIANT_MATRIX) return storable_variant(d) ? ql_CopyDatum(&d) : nullptr;
  return KvCopyValue(d);
}

bool is_variant(const Datum* d) { return d && d[1].type == DT_VARIANT_MATRIX; }

Datum* new_number(double x) {
  Datum* r = static_cast<Datum*>(x_malloc_0(2 * sizeof(Datum)));
  if (r && !ql_Number(&r[1], x)) {
    x_free(r);
    return nullptr;
  }
  return r;
}

// A get result with a real scalar becomes a 1 x 1 real matrix.
intptr_t as_matrix(intptr_t result, ObjStatus* st) {
  auto* r = reinterpret_cast<Datum*>(result);
  if (!r || r[1].type != DT_REAL_SCALAR) return result;
  double x = r[1].u.num;
  x_free(r);
  Datum* m = new_number(x);
  return m ? reinterpret_cast<intptr_t>(m) : fail(st, QL_E_NOMEM);
}

// A text argument: count checked by the caller; type, then element count.
bool text_arg(Datum* args, int k, ObjStatus* st, const char** out) {
  if (args[k].type != DT_STRING_MATRIX) return fail(st, QL_E_ARGTYPE), false;
  if (args[k].u.m.count != 1) return fail(st, QL_E_ARGFORMAT), false;
  *out = args[k].u.m.str[1];
  return true;
}

// ---- containers

intptr_t container_callback(void* object, int message, int method, Datum* args, ObjStatus* st) {
  auto* c = static_cast<KvContainer*>(object);
  if (message == OBJ_MSG_CREATE) {
    auto* n = new KvContainer();
    for (int k = 1; k <= st->nargs; ++k) {
      Datum* v = copy_value(args[k]);
      if (!v) {
        delete n;
        return 0;
      }
      n->items.push_back(v);
    }
    int h = objreg_create_handle(OBJ_CONTAINER, n, "Container");
    if (!h) delete n;
    return h;
  }
  if (!c) return 0;
  if (message == OBJ_MSG_GET && method == 2) return reinterpret_cast<intptr_t>(new_number(double(c->items.size())));
  if (message == OBJ_MSG_GET && method == 1 && st->nargs == 1 &&
      (args[1].type == DT_REAL_MATRIX || args[1].type == DT_REAL_SCALAR)) {
    double v = args[1].type == DT_REAL_SCALAR ? args[1].u.num : args[1].u.m.count == 1 ? args[1].u.m.re[1] : 0;
    double i = std::trunc(v);
    if (i >= 1 && i <= double(c->items.size()) && is_variant(c->items[size_t(i) - 1])) {
      Datum* copy = ql_CopyDatum(&c->items[size_t(i) - 1][1]);
      return copy ? reinterpret_cast<intptr_t>(copy) : fail(st, QL_E_NOMEM);
    }
  }
  if (message == OBJ_MSG_SET && method == 1) {
    for (int k = 1; k <= st->nargs; ++k) {
      Datum* v = copy_value(args[k]);
      if (!v) return 0;
      c->items.push_back(v);
    }
    return 1;
  }
  if (message == OBJ_MSG_SET && method == 5) {
    for (Datum* d : c->items)
      if (is_variant(d)) return 0;
  }
  intptr_t r = ObjContainerCallback(object, message, method, args, st);
  return message == OBJ_MSG_GET ? as_matrix(r, st) : r;
}

// ---- maps

intptr_t map_callback(void* object, int message, int method, Datum* args, ObjStatus* st) {
  auto* map = static_cast<KvMap*>(object);
  if (message == OBJ_MSG_CREATE) return ObjMapCallback(nullptr, message, method, args, st);
  if (!map) return 0;
  if (message == OBJ_MSG_DESTROY) map->attached = 0;  // no owner here
  const char* key = nullptr;
  if (message == OBJ_MSG_GET && (method == 1 || method == 4)) {
    if (st->nargs != 1) return fail(st, QL_E_NARGS);
    if (!text_arg(args, 1, st, &key)) return 0;
    auto it = key ? map->values.find(key) : map->values.end();
    bool found = it != map->values.end() && it->second;
    if (method == 4 || !found) return reinterpret_cast<intptr_t>(new_number(method == 4 && found ? 1 : 0));
    Datum* v = is_variant(it->second) ? ql_CopyDatum(&it->second[1]) : KvCopyValue(it->second[1]);
    return reinterpret_cast<intptr_t>(v ? v : new_number(0));
  }
  if (message == OBJ_MSG_SET && method >= 1 && method <= 4) {
    int want = method == 1 ? 2 : 1;
    if (st->nargs != want) return fail(st, QL_E_NARGS);
    if (!text_arg(args, 1, st, &key)) return 0;
    if (!key) return 0;
    if (method == 1) {
      Datum* v = copy_value(args[2]);
      if (!v) return 0;
      auto it = map->values.find(key);
      if (it != map->values.end()) {
        KvFreeValue(it->second);
        it->second = v;
      } else {
        map->values.emplace(key, v);
      }
      return 1;
    }
    if (method == 3)
      for (const auto& kv : map->values)
        if (is_variant(kv.second)) return 0;
  }
  intptr_t r = ObjMapCallback(object, message, method, args, st);
  return message == OBJ_MSG_GET ? as_matrix(r, st) : r;
}

// Registers the type unless the host already has its own under the name.
bool offer(int type, const char* name, ObjClassCallback cb) {
  ObjClassCallback have = objreg_get_type_callback(type);
  if (have && have != cb) {
    char buf[OBJREG_TYPE_NAME_SIZE];
    objreg_get_type_name_of(type, buf, sizeof buf);
    return std::strcmp(buf, name) == 0;
  }
  return objreg_register_type(type, name, cb) != 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int ql_autoload(ScriptContext*) {
  bool ok = offer(OBJ_CONTAINER, "OBJ_CONTAINER", container_callback);
  ok = offer(OBJ_MAP, "OBJ_MAP", map_callback) && ok;
  return ok ? 1 : 0;
}

// Extension libraries: finding and loading shared objects by name, the
// per-context module cache, ql_register_function and the built-in loadlib.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "services.h"
#include "xlib/x_str.h"
#include "xlib/x_text.h"
#include "xlib/x_file.h"
#include "xlib/x_regular.h"

using namespace ql;

namespace {

bool ends_with(const std::string& s, const char* tail) {
  size_t n = std::strlen(tail);
  return s.size() >= n && x_str_cmp_nocase(s.c_str() + s.size() - n, tail) == 0;
}

bool readable_file(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

std::string program_dir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  buf[n] = 0;
  char* slash = std::strrchr(buf, '/');
  if (!slash) return "";
  *slash = 0;
  return buf;
}

std::vector<std::string> search_dirs() {
  std::vector<std::string> dirs;
  std::string own = program_dir();
  if (!own.empty()) dirs.push_back(own);
  // an empty entry would mean the working directory: never implicitly
  if (char** list = x_path_list_split(std::getenv("QUILLET_LIBPATH"))) {
    for (char** d = list; *d; ++d) dirs.push_back(*d);
    x_path_list_free(list);
  }
  return dirs;
}

// File names a bare library name stands for: "lm_xml" and "lm_xml.dll" are
// liblm_xml.so or lm_xml.so.
std::vector<std::string> file_candidates(const std::string& n) {
  std::string base = n;
  if (ends_with(base, ".dll")) base.resize(base.size() - 4);
  std::vector<std::string> candidates;
  if (base.empty()) return candidates;
  if (ends_with(base, ".so")) {
    candidates.push_back(base);
  } else {
    if (base.compare(0, 3, "lib") != 0) candidates.push_back("lib" + base + ".so");
    candidates.push_back(base + ".so");
  }
  return candidates;
}

// The file to load for a library name: an absolute or explicitly relative
// path as given; a bare name through the search folders; a system library
// name ("libm.so.6") as given to the system loader. Empty when not found.
std::string locate(const char* name) {
  std::string n = name;
  if (n.empty()) return "";
  if (n.find('/') != std::string::npos) return n;
  std::vector<std::string> candidates = file_candidates(n);
  if (candidates.empty()) return "";
  for (const std::string& d : search_dirs())
    for (const std::string& c : candidates)
      if (readable_file(d + "/" + c)) return d + "/" + c;
  // a versioned system name is left to the system loader's own search
  if (n.find(".so") != std::string::npos) return n;
  return "";
}

bool is_kept_loaded(const std::string& key) {
  std::string b = key.substr(key.find_last_of('/') + 1);
  return b == "liblm_xmlrpc.so" || b == "lm_xmlrpc.so";
}

}  // namespace

namespace ql {

// Cache entries are global symbols of type DT_DLL_MODULE named by the file
// that was loaded; a located file always holds a '/' or a '.', so the entry
// can never take the name of a script variable.
void* load_dll_cached(ScriptContext* ctx, const char* name, std::string* err) {
  if (err) err->clear();
  if (!name || !name[0]) {
    if (err) *err = "no library name";
    return nullptr;
  }
  while (ctx->parent) ctx = ctx->parent;  // modules belong to the outermost context
  ScriptContext* holder = ctx;
  while (holder->child) holder = holder->child;  // it holds the symbols while it runs
  // a bare name also means a library already loaded from elsewhere under
  // that file name (a library loaded by path registers by its own name)
  if (!std::strchr(name, '/')) {
    std::vector<std::string> candidates = file_candidates(name);
    for (Symbol* s : holder->symbols) {
      if (s->d.type != DT_DLL_MODULE || !s->d.u.ptr) continue;
      const char* slash = std::strrchr(s->d.name, '/');
      std::string b = slash ? slash + 1 : s->d.name;
      for (const std::string& c : candidates)
        if (b == c) return s->d.u.ptr;
    }
  }
  std::string file = locate(name);
  if (file.empty()) {
    if (err) *err = "library not found";
    return nullptr;
  }
  if (Symbol* s = lookup_global(holder, file.c_str(), file.size()))
    if (s->d.type == DT_DLL_MODULE && s->d.u.ptr) return s->d.u.ptr;
  // a library may look up or offer object types: the host's come first
  ensure_object_types();
  dlerror();
  // A library may leave callbacks in process-wide tables (object types of
  // the registry, hooks): its code stays mapped after the last dlclose.
  void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!h) {
    const char* e = dlerror();
    if (err) *err = e ? e : "cannot load";
    return nullptr;
  }
  Symbol* s = install_global(holder, file.c_str(), DT_DLL_MODULE);
  if (!s) {
    dlclose(h);
    if (err) *err = "out of memory";
    return nullptr;
  }
  s->d.u.ptr = h;
  return h;
}

std::vector<void*> dll_modules_of(ScriptContext* ctx) {
  std::vector<void*> mods;
  for (Symbol* s : ctx->symbols) {
    if (s->d.type != DT_DLL_MODULE || !s->d.u.ptr) continue;
    if (is_kept_loaded(s->d.name)) {
      x_debug_trace("lm_xmlrpc.dll wird nicht bereinigt\n");
      continue;
    }
    mods.push_back(s->d.u.ptr);
    s->d.u.ptr = nullptr;
  }
  return mods;
}

void call_autounload(ScriptContext* ctx) {
  for (Symbol* s : ctx->symbols) {
    if (s->d.type != DT_DLL_MODULE || !s->d.u.ptr) continue;
    if (auto fn = reinterpret_cast<QlAutounloadFunction>(dlsym(s->d.u.ptr, "ql_autounload"))) fn(ctx);
  }
}

void unload_dll_modules(const std::vector<void*>& modules) {
  for (auto it = modules.rbegin(); it != modules.rend(); ++it) dlclose(*it);
}

}  // namespace ql

int ql_register_function_ex(ScriptContext* ctx, const char* dll, const char* export_name,
                            const char* script_name, int max_in, int max_out, int flags) {
  if (!ctx || ctx->magic != kMagic || !script_name || !script_name[0]) return 0;
  std::string err;
  void* h = nullptr;
  try {  // nothing of C++ crosses the C interface
    h = load_dll_cached(ctx, dll, &err);
  } catch (...) {
    // Out of memory: as a library that cannot be loaded (0, traced below).
  }
  if (!h) {
    x_debug_trace("%s cant load DLL\n", dll ? dll : "");
    return 0;
  }
  // ELF has no export ordinals: "#n" names nothing
  void* fn = export_name && export_name[0] != '#' ? dlsym(h, export_name) : nullptr;
  if (!fn) {
    x_debug_trace("%s unnkown ProcAddress\n", export_name ? export_name : "");
    return 0;
  }
  ScriptContext* holder = ctx;
  while (holder->child) holder = holder->child;
  if (!ql_register_builtin(holder, script_name, reinterpret_cast<BuiltinFunction>(fn), max_in, max_out,
                           flags)) {
    x_debug_trace("Install failt\n");
    return 0;
  }
  return 1;
}

int ql_register_function(ScriptContext* ctx, const char* dll, const char* export_name,
                         const char* script_name, int max_in, int max_out) {
  return ql_register_function_ex(ctx, dll, export_name, script_name, max_in, max_out, 0);
}

namespace {

Datum* bi_loadlib(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail_with(ci, QL_E_NARGS);
  if (!check_string(a, 1, ci)) return nullptr;
  // A path is the system's (UTF-8); the messages name it the same way. A
  // name that lost a character would load another library: refused.
  const std::optional<xtext::SystemName> file = ql::system_file_name("loadlib", string_of(a[1]));
  if (!file) return make_number(ci, 0);
  const char* name = file->c_str();
  // A path that names a folder, a FIFO or a device is refused before the
  // system's loader sees it, whose text about it is its own English; the
  // box says what the file is, as every reader of a named file does.
  x_error* refused = nullptr;
  if (std::strchr(name, '/') && !x_is_regular_file(name, &refused)) {
    const int code = x_error_get_code(refused);
    if (code == EISDIR || code == EINVAL) {
      char head[1024];
      std::snprintf(head, sizeof head, x_get_text("lm_sl", "cannot load DLL '%s'\nError-Code: %d"), name, code);
      x_message_box_error("%s\n%s", head, x_error_get_message(refused));
      x_error_free(refused);
      return make_number(ci, 0);
    }
  }
  x_error_free(refused);
  std::string err;
  void* h = load_dll_cached(ci->ctx, name, &err);
  if (!h) {
    int code = errno;  // of the failed search or load
    x_message_box_error(x_get_text("lm_sl", "cannot load DLL '%s'\nError-Code: %d"), name, code);
    x_debug_trace("%s\n", err.c_str());
    return make_number(ci, 0);
  }
  auto autoload = reinterpret_cast<QlAutoloadFunction>(dlsym(h, "ql_autoload"));
  if (!autoload) {
    x_message_box_error(x_get_text("lm_sl", "cannot load DLL '%s'.\nMissing ql_autoload()"), name);
    return make_number(ci, 0);
  }
  return make_number(ci, autoload(ci->ctx));
}

}  // namespace

namespace ql {

void install_extlib_builtins(ScriptContext* ctx) {
  if (!ql_register_builtin(ctx, "loadlib", bi_loadlib, 1, 1, 0)) raise_error(QL_E_NOMEM);
}

}  // namespace ql

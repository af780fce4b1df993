// The OBJ_FILE script object: a read-only binary stream behind a handle.
#include "ncdf_file_object.h"

#include <sys/stat.h>

#include <optional>
#include <string>

#include "lm_sl/ql_extension.h"
#include "ncdf_args.h"
#include "obj/objreg.h"
#include "xlib/x_crossing.h"
#include "xlib/x_file.h"
#include "xlib/x_mem.h"
#include "xlib/x_text.h"
#include "xlib/x_utf8.h"

namespace ncdf {
namespace {

constexpr const char* kTypeName = "OBJ_FILE";
int g_type = 0;

intptr_t fail_status(ObjStatus* st, uint32_t code) {
  st->error = int32_t(code);
  return 0;
}

// Paths from scripts are Windows-1252; the file system speaks UTF-8. A name
// that lost a character on the way into the script opens nothing (said).
std::FILE* open_read(const char* path) {
  const auto name = xtext::name_for("ObjCreate", xtext::ScriptText::of_bytes(path));
  // A FIFO whose writer is there is read as it comes, through the read of
  // pipes a request to stop ends; one no program writes to, a folder or a
  // device is refused at once instead of waited on.
  return name ? x_file_fopen_input(name->c_str(), nullptr) : nullptr;
}

// The byte count argument of methods 1 and 4.
bool count_arg(Datum* args, ObjStatus* st, long* n) {
  if (st->nargs != 1) return fail_status(st, QL_E_NARGS), false;
  if (args[1].type != DT_REAL_MATRIX) return fail_status(st, QL_E_ARGTYPE), false;
  if (args[1].u.m.count != 1) return fail_status(st, QL_E_ARGFORMAT), false;
  int64_t v = to_int64(args[1].u.m.re[1]);
  *n = v < 0 ? 0 : v > INT32_MAX ? INT32_MAX : long(v);
  return true;
}

intptr_t value(Datum* d, ObjStatus* st) {
  if (!d) return fail_status(st, QL_E_NOMEM);
  return reinterpret_cast<intptr_t>(d);
}

intptr_t get(FileObject* f, int method, Datum* args, ObjStatus* st) {
  switch (method) {
    case 1:
    case 4: {
      long n = 0;
      if (!count_arg(args, st, &n)) return 0;
      std::string bytes(size_t(n), '\0');
      size_t got = std::fread(bytes.data(), 1, size_t(n), f->stream);
      bytes.resize(got);
      if (method == 4) return value(CreateString(bytes.c_str()), st);
      Datum* r = new_real_matrix(1, int(got));
      if (!r) return fail_status(st, QL_E_NOMEM);
      for (size_t k = 0; k < got; ++k) r[1].u.m.re[k + 1] = static_cast<unsigned char>(bytes[k]);
      return value(r, st);
    }
    case 2:
      if (st->nargs != 0) return fail_status(st, QL_E_NARGS);
      return value(ql_number(double(std::ftell(f->stream))), st);
    case 3: {
      if (st->nargs != 0) return fail_status(st, QL_E_NARGS);
      struct stat sb {};
      if (fstat(fileno(f->stream), &sb) != 0) return value(ql_number(-1), st);
      return value(ql_number(double(sb.st_size)), st);
    }
    default: return 0;  // an unknown id: no value, no error
  }
}

intptr_t callback(void* object, int message, int method, Datum* args, ObjStatus* st) {
  auto* f = static_cast<FileObject*>(object);
  switch (message) {
    case OBJ_MSG_CREATE: {
      if (st->nargs != 1) return fail_status(st, QL_E_NARGS);
      if (args[1].type != DT_STRING_MATRIX) return fail_status(st, QL_E_ARGTYPE);
      if (args[1].u.m.count != 1) return fail_status(st, QL_E_ARGFORMAT);
      const char* path = args[1].u.m.str[1];
      std::FILE* stream = path && *path ? open_read(path) : nullptr;
      if (!stream) return 0;
      auto* obj = new FileObject{stream};
      int h = objreg_create_handle(g_type, obj, nullptr);
      if (!h) {
        std::fclose(stream);
        delete obj;
      }
      return h;
    }
    case OBJ_MSG_DESTROY:
      objreg_destroy_handle(objreg_find_handle(f));
      std::fclose(f->stream);
      delete f;
      return 1;
    case OBJ_MSG_GET: return get(f, method, args, st);
    case OBJ_MSG_SET: {
      if (method != 2) return 0;
      if (st->nargs != 1) return fail_status(st, QL_E_NARGS);
      if (args[1].type != DT_REAL_MATRIX) return fail_status(st, QL_E_ARGTYPE);
      if (args[1].u.m.count != 1) return fail_status(st, QL_E_ARGFORMAT);
      int64_t pos = to_int64(args[1].u.m.re[1]);
      if (pos < 0) return 0;
      return std::fseek(f->stream, long(pos), SEEK_SET) == 0 ? 1 : 0;
    }
    default: return 0;
  }
}

}  // namespace

bool RegisterFileObjectType() {
  if (int t = objreg_find_type(kTypeName)) {
    g_type = t;
    return true;
  }
  // The first free number from 100 on: the system's own types stay below.
  char name[OBJREG_TYPE_NAME_SIZE];
  for (int t = 100; t < 1000; ++t) {
    if (objreg_get_type_name_of(t, name, sizeof name)) continue;
    if (objreg_register_type(t, kTypeName, callback)) {
      g_type = t;
      return true;
    }
  }
  return false;
}

std::FILE* FileObjectStream(int handle) {
  // Whoever registered the type, its record starts with the stream.
  auto* f = static_cast<FileObject*>(objreg_lookup_typed(handle, kTypeName));
  return f ? f->stream : nullptr;
}

}  // namespace ncdf

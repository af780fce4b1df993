// The Application object's file ids (see the header).
#include "app_object_files.h"

#include <crypt.h>

#include <cstring>
#include <memory>
#include <string.h>

#include "editors/app_object_args.h"
#include "model/doc_sniff.h"
#include "lm_sl/quillet.h"
#include "xlib/x_mem.h"

using namespace appobj;

namespace {

OptionsFileAccess g_options;

std::string script_text(const std::string& utf8) {
  char* cp = ql_utf8_to_cp1252(utf8.c_str());
  std::string out = cp ? cp : utf8;
  x_free(cp);
  return out;
}

}  // namespace

void SetOptionsFileAccess(OptionsFileAccess access) { g_options = std::move(access); }

std::string PasswordHash(const char* text) {
  if (!text) return "";
  // crypt_r keeps its work in our own block, which is wiped afterwards so
  // that nothing derived from the text stays in memory.
  auto data = std::make_unique<crypt_data>();
  std::memset(data.get(), 0, sizeof(crypt_data));
  const char* h = crypt_r(text, "qZ", data.get());
  std::string out = h && h[0] != '*' ? std::string(h) : std::string();
  explicit_bzero(data.get(), sizeof(crypt_data));
  return out;
}

bool FilesGetProperty(int id, Datum* a, ObjStatus* st, Datum** result) {
  switch (id) {
    case 12:  // the path of the loaded options file
      if (check_args("", a, st)) *result = text(script_text(g_options.loadedPath ? g_options.loadedPath() : ""), st);
      return true;
    case 27: {  // the document version of a file, and its sector size
      if (st->nargs < 1 || st->nargs > 2) {
        st->error = QL_E_NARGS;
        return true;
      }
      if (!check_some(st->nargs == 1 ? "T" : "TN", a, st)) return true;
      // A name that lost a character is no file's: refused, answered 0.
      const auto named = file_name_of("ObjGet", text_of(a[1]));
      const std::string path = named ? *named : std::string();
      uint16_t major = 0;
      int version = path.empty() ? 0 : SniffDocumentVersion(path, &major);
      // Negative codes read as unsigned: 65535 for a damaged compound file.
      double v = double(uint16_t(version));
      if (st->nargs == 1) {
        *result = number(v, st);
        return true;
      }
      double sector = major == 3 ? 512 : major == 4 ? 4096 : 0;  // set for compound files only
      Datum* r = CreateNumber2(v, sector);
      if (!r) st->error = QL_E_NOMEM;
      *result = r;
      return true;
    }
    case 69:  // password hash
      if (check_args("t", a, st)) *result = text(PasswordHash(text_of(a[1])), st);
      return true;
    default:
      return false;
  }
}

bool FilesSetProperty(int id, Datum* a, ObjStatus* st, int* result) {
  switch (id) {
    case 16: {  // load an options file in place of the current options
      *result = 0;
      if (!check_args("t", a, st)) return true;
      const char* t = text_of(a[1]);
      if (!t || !g_options.loadReplacing) return true;
      if (const auto path = file_name_of("ObjSet", t)) *result = g_options.loadReplacing(*path) ? 1 : 0;
      return true;
    }
    case 17: {  // write the options
      *result = 0;
      if (!check_args("t", a, st)) return true;
      const char* t = text_of(a[1]);
      if (!t || !g_options.save) return true;
      if (const auto path = file_name_of("ObjSet", t)) *result = g_options.save(*path);
      return true;
    }
    default:
      return false;
  }
}

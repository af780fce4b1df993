// The Application object's printer and help ids (see the header).
#include "app_object_printers.h"

#include <string>
#include <vector>

#include "dialogs/app_help.h"
#include "editors/app_object_args.h"
#include "lm_sl/quillet.h"
#include "printers.h"
#include "xlib/x_mem.h"

using namespace appobj;

namespace {

// Scripts hold Windows-1252 texts; printer names and paths are UTF-8.
std::string Utf8(const char* text) {
  if (!text) return "";
  char* utf8 = ql_cp1252_to_utf8(text);
  std::string out = utf8 ? utf8 : text;
  x_free(utf8);
  return out;
}

std::string ScriptText(const std::string& utf8) {
  char* cp = ql_utf8_to_cp1252(utf8.c_str());
  std::string out = cp ? cp : utf8;
  x_free(cp);
  return out;
}

bool IsNumber(const Datum& d) { return d.type == DT_REAL_SCALAR || (d.type == DT_REAL_MATRIX && d.u.m.count >= 1); }

}  // namespace

bool PrintersGetProperty(int id, Datum* a, ObjStatus* st, Datum** result) {
  if (id != 28) return false;
  // One nonzero number asks for the default printer; anything else lists.
  if (st->nargs == 1 && IsNumber(a[1]) && num_of(a[1]) != 0) {
    *result = text(ScriptText(DefaultPrinterName()), st);
    return true;
  }
  const std::vector<std::string> names = PrinterNames();
  if (names.empty()) {
    *result = text("", st);
    return true;
  }
  std::vector<std::string> texts;
  for (const std::string& n : names) texts.push_back(ScriptText(n));
  *result = text_list(1, int(texts.size()), texts, st);
  return true;
}

bool PrintersSetProperty(int id, Datum* a, ObjStatus* st, int* result) {
  switch (id) {
    case 26:  // the application's printer, by name
      if (!check_args("t", a, st)) return true;
      *result = text_of(a[1]) && SelectPrinter(Utf8(text_of(a[1]))) ? 1 : 0;
      return true;
    case 28:  // PostScript pass-through: the printing system takes no raw PostScript escape
      if (!check_args("t", a, st)) return true;
      *result = 0;
      return true;
    case 54: {  // help on a keyword, in the program's or the given help
      if (st->nargs == 2 ? !check_args("tt", a, st) : !check_args("t", a, st)) return true;
      const std::string keyword = Utf8(text_of(a[1]));
      const std::string file = st->nargs == 2 ? Utf8(text_of(a[2])) : std::string();
      if (st->nargs == 2 && file.empty()) {
        *result = 0;
        return true;
      }
      *result = ShowHelpKeyword(keyword.c_str(), file) ? 1 : 0;
      return true;
    }
    default:
      return false;
  }
}

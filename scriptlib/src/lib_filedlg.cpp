// GetOpenFileName and GetSaveFileName: Qt's own file dialog (not the
// desktop's, so that it behaves the same everywhere and tests can drive
// it), with the filter pairs, initial folder and name, and results of the
// system's dialogs.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <string>
#include <vector>

#include "lib_args.h"
#include "lib_functions.h"
#include "lib_paths.h"
#include "lib_text.h"
#include "lm_lib/lm_windows.h"
#include "xlib/x_mem.h"

using namespace lmlib;

namespace {

struct Filter {
  std::vector<std::pair<std::string, std::string>> pairs;  // description, patterns
  int count = 0;                                            // separators / 2
};

// The last character is the separator; every occurrence ends an item.
Filter parse_filter(const std::string& text) {
  Filter f;
  if (text.empty()) return f;
  char sep = text.back();
  std::vector<std::string> items;
  std::string cur;
  int seps = 0;
  for (char c : text) {
    if (c == sep) {
      items.push_back(cur);
      cur.clear();
      ++seps;
    } else {
      cur += c;
    }
  }
  f.count = seps / 2;
  for (int i = 0; i + 1 < int(items.size()) && i / 2 < f.count; i += 2) f.pairs.push_back({items[size_t(i)], items[size_t(i) + 1]});
  return f;
}

QString name_filter(const std::pair<std::string, std::string>& p) {
  QString pat = text_to_screen(p.second.c_str());
  pat.replace(';', ' ');
  QStringList globs = pat.split(' ', Qt::SkipEmptyParts);
  for (QString& g : globs)
    if (g == "*.*") g = "*";
  // A description that shows its patterns in parentheses ("CSV files
  // (*.csv)") gets them replaced, so they are neither shown twice nor read
  // as written ("*.*" would want a dot in every name).
  QString desc = text_to_screen(p.first.c_str()).trimmed();
  if (desc.endsWith(')')) {
    qsizetype open = desc.lastIndexOf('(');
    if (open >= 0) desc = desc.left(open).trimmed();
  }
  return desc + " (" + globs.join(' ') + ")";
}

// Results: the path (text, or a column of paths), and with two requested
// results the filter index, as consecutive records.
Datum* results(CallInfo* ci, const std::vector<std::string>& paths, bool column, int index) {
  int n = ci->nresults;
  auto* r = static_cast<Datum*>(x_malloc_0(size_t(n + 1) * sizeof(Datum)));
  if (!r) return fail(ci, QL_E_NOMEM);
  r[1].type = DT_STRING_MATRIX;
  int32_t rows = column ? int32_t(paths.size()) : 1;
  bool ok = vn_AllocStringMatrix(&r[1].u.m, rows, 1);
  for (int32_t k = 0; ok && k < rows; ++k) {
    r[1].u.m.str[k + 1] = ql_StrDup(paths.empty() ? "" : paths[size_t(k)].c_str());
    ok = r[1].u.m.str[k + 1] != nullptr;
  }
  if (ok && n == 2) {
    r[2].type = DT_REAL_MATRIX;
    ok = vn_AllocRealMatrix(&r[2].u.m, 1, 1);
    if (ok) r[2].u.m.re[1] = index;
  }
  if (!ok) {
    vn_FreeMatrix(&r[1]);
    if (n == 2) vn_FreeMatrix(&r[2]);
    x_free(r);
    return fail(ci, QL_E_NOMEM);
  }
  return r;
}

Datum* file_dialog(Datum* a, CallInfo* ci, bool save) {
  int max_args = save ? 4 : 5;
  if (ci->nargs > max_args) return fail(ci, QL_E_NARGS);
  // Argument forms: path, filter, index, then multi-select and title (open)
  // or title (save).
  for (int k = 1; k <= ci->nargs; ++k) {
    bool number = k == 3 || (!save && k == 4);
    if (uint32_t e = number ? check_number(a[k]) : check_text(a[k])) return fail(ci, e);
  }
  if (ci->nresults < 1 || ci->nresults > 2) return fail(ci, QL_E_NRESULTS);
  // The title as the screen shows it (UTF-8): the catalogue's own
  // ("Datei öffnen"), or the script's converted once.
  std::string title = tr(save ? "File Save As" : "File Open");
  int title_arg = save ? 4 : 5;
  if (ci->nargs >= title_arg && text_of(a[title_arg]))
    title = script_text_to_utf8(std::string(text_of(a[title_arg])).substr(0, 259).c_str());
  // The initial folder and name as the system writes them (UTF-8): a
  // script's text converted once, the current folder as it is.
  std::string path;
  if (ci->nargs >= 1 && text_of(a[1]) && *text_of(a[1]))
    path = script_text_to_utf8(std::string(text_of(a[1])).substr(0, 259).c_str());
  else if (char* cwd = getcwd(nullptr, 0)) {
    path = cwd;
    free(cwd);
  }
  std::string filter_text = tr("All Files (*.*)|*.*|");
  if (ci->nargs >= 2 && text_of(a[2]) && *text_of(a[2])) filter_text = std::string(text_of(a[2])).substr(0, 2047);
  int index = ci->nargs >= 3 ? to_int(number_of(a[3])) : 1;
  bool multi = !save && ci->nargs >= 4 && number_of(a[4]) != 0;
  Filter filter = parse_filter(filter_text);
  // Kept within 1 and the pair count (an index below 1 would select nothing).
  if (index > filter.count) index = filter.count;
  if (index < 1 && filter.count >= 1) index = 1;

  if (!can_ask()) return results(ci, {}, false, index);  // no display, or none seen: as cancelled

  // Initial folder and proposed name; "\" given by a script separates too.
  for (char& c : path)
    if (c == '\\') c = '/';
  bool test_dir = !(save && ci->nargs == 0);
  if (test_dir && QFileInfo(QString::fromStdString(path)).isDir() && !path.empty() && path.back() != '/') path += '/';
  auto parts = split_path(path);
  QString folder = QString::fromStdString(parts[0] + parts[1]);
  QString name = QString::fromStdString(parts[2] + parts[3]);

  QWidget* owner = save ? owner_query_window() : nullptr;
  if (!owner && QApplication::focusWidget()) owner = QApplication::focusWidget()->window();
  QFileDialog dlg(owner, QString::fromStdString(title), folder.isEmpty() ? QDir::currentPath() : folder);
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  mark_script_dialog(&dlg);
  QStringList filters;
  for (const auto& p : filter.pairs) filters << name_filter(p);
  if (!filters.isEmpty()) {
    dlg.setNameFilters(filters);
    if (index >= 1 && index <= filters.size()) dlg.selectNameFilter(filters[index - 1]);
  }
  if (save) {
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
  } else {
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(multi ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  }
  if (!name.isEmpty()) dlg.selectFile(name);
  if (exec_modal(&dlg) != QDialog::Accepted) return results(ci, {}, false, index);
  int chosen = int(filters.indexOf(dlg.selectedNameFilter())) + 1;
  if (chosen >= 1) index = chosen;
  std::vector<std::string> paths;
  for (const QString& f : dlg.selectedFiles()) paths.push_back(text_from_screen(QDir::cleanPath(f)));
  if (paths.empty()) return results(ci, {}, false, index);
  return results(ci, paths, multi, index);
}

}  // namespace

Datum* GetOpenFileName_(Datum* a, CallInfo* ci) { return file_dialog(a, ci, false); }
Datum* GetSaveFileName_(Datum* a, CallInfo* ci) { return file_dialog(a, ci, true); }

// The Application object's dialog ids. The folder and colour dialogs are
// the toolkit's; the program's own dialogs (file list, add-ins, colour
// steps, 3D view and layout, dataset styles, date format) come with the
// dialogs subsystem: until then their ids check the arguments as the
// dialogs would and answer as after cancel.
#include "app_object_dialogs.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <cstdio>

#include "app_object_args.h"
#include "date_formats.h"
#include "main_frame.h"
#include "shell_base.h"
#include "util/util_profile.h"
#include "zdx_app.h"

using namespace appobj;

namespace {

std::function<int(QDialog*)> g_hook;

int run(QDialog* dlg) { return g_hook ? g_hook(dlg) : dlg->exec(); }

uint32_t pack(const Datum& d, int first) {
  auto b = [&](int k) { return uint32_t(int(elem_of(d, k))) & 0xFF; };
  return b(first) | b(first + 1) << 8 | b(first + 2) << 16;
}

QColor color_of(uint32_t c) { return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); }
uint32_t ref_of(const QColor& c) { return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16; }

Datum* folder_dialog(Datum* a, ObjStatus* st) {
  if (st->nargs > 4) {
    st->error = E_NARGS;
    return nullptr;
  }
  if (!check_some("tttn", a, st)) return nullptr;
  char buf[1024];
  util_get_profile_string("Settings", "LastDir", "", buf, sizeof buf);
  std::string start = buf;
  if (start.empty()) start = QDir::homePath().toStdString();  // the home folder stands for "c:\"
  std::string title = ResString(61231), prompt = ResString(61232);
  if (title.empty()) title = "Browse for Folder";
  if (prompt.empty()) prompt = "Folder Name:";
  if (st->nargs >= 1 && text_of(a[1]) && *text_of(a[1])) start = text_of(a[1]);
  if (st->nargs >= 2 && text_of(a[2]) && *text_of(a[2])) title = text_of(a[2]);
  if (st->nargs >= 3 && text_of(a[3]) && *text_of(a[3])) prompt = text_of(a[3]);
  if (start.size() > 3 && (start.back() == '\\' || start.back() == '/')) start.pop_back();
  QFileDialog dlg(nullptr, QString::fromStdString(title), QString::fromStdString(start));
  dlg.setFileMode(QFileDialog::Directory);
  dlg.setOption(QFileDialog::ShowDirsOnly);
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  dlg.setLabelText(QFileDialog::FileName, QString::fromStdString(prompt));
  if (run(&dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return text("DLG_CANCEL", st);
  QString chosen = dlg.selectedFiles().front();
  QFileInfo info(chosen);
  std::string path;
  if (info.isDir()) {
    path = chosen.toStdString();
    if (path.empty() || path.back() != '/') path += '/';
  } else {
    path = info.absolutePath().toStdString() + "/";
  }
  util_write_profile_string("Settings", "LastDir", path.c_str());
  return text(path, st);
}

Datum* colour_dialog(Datum* a, ObjStatus* st) {
  if (st->nargs > 1) {
    st->error = E_NARGS;
    return nullptr;
  }
  if (st->nargs == 1 && !check_args("V", a, st)) return nullptr;
  if (st->nargs == 1 && count_of(a[1]) != 3) return number(0, st);
  uint32_t initial = st->nargs == 1 ? pack(a[1], 1) : 0;
  for (int i = 0; i < 16; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "custcolor%d", i);
    g_customColors[i] = uint32_t(util_get_profile_int("Settings", key, 0xFFFFFF));
    QColorDialog::setCustomColor(i, color_of(g_customColors[i]));
  }
  QColorDialog dlg(color_of(initial), g_mainFrame);
  dlg.setOption(QColorDialog::DontUseNativeDialog);
  if (run(&dlg) != QDialog::Accepted) return number(0, st);
  for (int i = 0; i < 16; ++i) {
    g_customColors[i] = ref_of(QColorDialog::customColor(i));
    char key[16];
    std::snprintf(key, sizeof key, "custcolor%d", i);
    util_write_profile_int("Settings", key, int(g_customColors[i]));
  }
  QColor c = dlg.selectedColor().isValid() ? dlg.selectedColor() : dlg.currentColor();
  return real_matrix(1, 3, {double(c.red()), double(c.green()), double(c.blue())}, st);
}

}  // namespace

void SetScriptDialogHook(std::function<int(QDialog*)> hook) { g_hook = std::move(hook); }

bool DialogGetProperty(int id, Datum* a, ObjStatus* st, Datum** result) {
  *result = nullptr;
  switch (id) {
    case 11:  // file list
      if (st->nargs > 1) {
        st->error = E_NARGS;
        return true;
      }
      if (st->nargs == 1 && !check_args("L", a, st)) return true;
      *result = text("DLG_CANCEL", st);
      return true;
    case 16:  // add-in manager
      if (!check_args("LV", a, st)) return true;
      if (count_of(a[2]) == 0 || a[1].u.m.cols != 5 || a[1].u.m.rows != count_of(a[2])) {
        *result = number(0, st);
        return true;
      }
      *result = text("DLG_CANCEL", st);
      return true;
    case 19: {  // colour steps
      if (!check_args("VVn", a, st)) return true;
      int n = int_of(a[3]);
      *result = number(-1, st);  // wrong shapes, and cancel, give -1
      (void)n;
      return true;
    }
    case 21: {  // the date and time formats
      CDateStringArray& f = GetDateFormats();
      if (f.Count() == 0) {
        *result = text("", st);
        return true;
      }
      std::vector<std::string> all;
      for (int i = 0; i < f.Count(); ++i) all.push_back(f.GetFormat(i));
      *result = text_list(1, f.Count(), all, st);
      return true;
    }
    case 22: {  // replace the user's formats
      if (!check_args("L", a, st)) return true;
      CDateStringArray& f = GetDateFormats();
      f = CDateStringArray();
      std::vector<double> pos;
      for (const char* e : list_of(a[1])) pos.push_back(f.AddFormat(e ? e : "") + 1);
      *result = real_matrix(1, int(pos.size()), pos, st);
      return true;
    }
    case 23:
      *result = folder_dialog(a, st);
      return true;
    case 24:
      *result = colour_dialog(a, st);
      return true;
    case 62:  // 3D view
      if (!check_args("V", a, st)) return true;
      *result = number(0, st);
      return true;
    case 63:  // 3D layout
      if (!check_args("V", a, st)) return true;
      *result = number(0, st);
      return true;
    case 64: {  // dataset styles
      if (!check_args("tVL", a, st)) return true;
      *result = number(count_of(a[2]) != 85 || a[3].u.m.count != 3 ? -1 : 0, st);
      return true;
    }
    case 72:  // date and time format
      if (!check_args("t", a, st)) return true;
      *result = text("DLG_CANCEL", st);
      return true;
    default:
      return false;
  }
}

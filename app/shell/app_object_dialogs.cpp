// The Application object's dialog ids. The folder and colour dialogs are
// the toolkit's; the file list, add-ins, colour steps, 3D view and layout
// and date format dialogs are the program's (app/dialogs/script_dialogs.*),
// as is the dataset style-order dialog (app/dialogs/dataset_style_dlg.*).
#include "app_object_dialogs.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <cmath>
#include <cstdio>

#include "editors/app_object_args.h"
#include "model/axis_data.h"
#include "model/date_formats.h"
#include "diagram/stored_texts.h"
#include "dialogs/dialog_owner.h"
#include "dialogs/owner_drawn.h"
#include "main_frame.h"
#include "dialogs/dataset_style_dlg.h"
#include "dialogs/script_dialogs.h"
#include "dialogs/shell_base.h"
#include "util/util_profile.h"
#include "script_text.h"
#include "zdx_app.h"

using namespace appobj;

namespace {

std::function<int(QDialog*)> g_hook;

int run(QDialog* dlg) { return g_hook ? g_hook(dlg) : dlg->exec(); }

// A vector element truncated to an integer; one outside the integer range
// (or not a number) counts as 0 rather than overflowing.
int int_elem(const Datum& d, int k) {
  const double x = elem_of(d, k);
  return std::fabs(x) < 2147483648.0 ? int(x) : 0;
}

uint32_t pack(const Datum& d, int first) {
  auto b = [&](int k) { return uint32_t(int_elem(d, k)) & 0xFF; };
  return b(first) | b(first + 1) << 8 | b(first + 2) << 16;
}

QColor color_of(uint32_t c) { return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); }
uint32_t ref_of(const QColor& c) { return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16; }

Datum* folder_dialog(Datum* a, ObjStatus* st) {
  if (st->nargs > 4) {
    st->error = QL_E_NARGS;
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
  // The script's texts are Windows-1252, the dialog's and the profile's UTF-8.
  if (st->nargs >= 1 && text_of(a[1]) && *text_of(a[1])) {
    // The folder the dialog opens in is a name of the file system: one that
    // lost a character is refused, and the dialog does not show.
    const auto folder = file_name_of("ObjGet", text_of(a[1]));
    if (!folder) return text("DLG_CANCEL", st);
    start = *folder;
  }
  if (st->nargs >= 2 && text_of(a[2]) && *text_of(a[2])) title = SystemTextOf(text_of(a[2]));
  if (st->nargs >= 3 && text_of(a[3]) && *text_of(a[3])) prompt = SystemTextOf(text_of(a[3]));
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
  return text(ScriptTextOf(path), st);
}

Datum* colour_dialog(Datum* a, ObjStatus* st) {
  if (st->nargs > 1) {
    st->error = QL_E_NARGS;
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

// get 64: 17 colours (elements 1..51), 17 markers (52..68), 6 line
// styles (69..74), line width, edge width, marker size, edge colour
// (78..80), the two marker flags and the three 1-based assignments.
Datum* dataset_styles(Datum* a, ObjStatus* st) {
  const Datum& v = a[2];
  DatasetStyles in;
  for (int k = 0; k < 17; ++k) {
    in.colours[k] = pack(v, 3 * k + 1);
    in.markers[k] = int_elem(v, 52 + k);
  }
  for (int k = 0; k < 6; ++k) in.lines[k] = int_elem(v, 69 + k);
  in.lineWidth = int_elem(v, 75);
  in.edgeWidth = int_elem(v, 76);
  in.markerSize = elem_of(v, 77);
  in.edgeColour = pack(v, 78);
  in.noFill = elem_of(v, 81) != 0;
  in.edgeIsFill = elem_of(v, 82) != 0;
  for (int k = 0; k < 3; ++k) in.assign[k] = int_elem(v, 83 + k) - 1;
  std::vector<std::string> names;
  for (const char* e : list_of(a[3])) names.push_back(SystemTextOf(e));
  CDatasetStyleDlg dlg(SystemTextOf(text_of(a[1])), in, names, GetDialogOwner());
  if (run(&dlg) != QDialog::Accepted) return number(0, st);
  const DatasetStyles out = dlg.Values();
  std::vector<double> r;
  auto rgb = [&](uint32_t c) {
    for (int shift = 0; shift <= 16; shift += 8) r.push_back(double(c >> shift & 0xFF));
  };
  for (uint32_t c : out.colours) rgb(c);
  for (int m : out.markers) r.push_back(m);
  for (int l : out.lines) r.push_back(l);
  r.push_back(out.lineWidth);
  r.push_back(out.edgeWidth);
  r.push_back(out.markerSize);
  rgb(out.edgeColour);
  r.push_back(out.noFill ? 1 : 0);
  r.push_back(out.edgeIsFill ? 1 : 0);
  for (int k : out.assign) r.push_back(k + 1);
  return real_matrix(1, 85, r, st);
}

}  // namespace

void SetScriptDialogHook(std::function<int(QDialog*)> hook) { g_hook = std::move(hook); }

bool DialogGetProperty(int id, Datum* a, ObjStatus* st, Datum** result) {
  *result = nullptr;
  switch (id) {
    case 11: {  // file list
      if (st->nargs > 1) {
        st->error = QL_E_NARGS;
        return true;
      }
      if (st->nargs == 1 && !check_args("L", a, st)) return true;
      std::vector<std::string> names;
      if (st->nargs == 1)
        for (const char* e : list_of(a[1])) names.push_back(SystemTextOf(e));
      CDropFileDlg dlg(names, g_mainFrame);
      if (run(&dlg) != QDialog::Accepted) {
        *result = text("DLG_CANCEL", st);
        return true;
      }
      names = dlg.Names();
      for (std::string& n : names) n = ScriptTextOf(n);
      *result = names.empty() ? text("", st) : text_list(int(names.size()), 1, names, st);
      return true;
    }
    case 16: {  // add-in manager
      if (!check_args("LV", a, st)) return true;
      const int n = count_of(a[2]);
      if (n == 0 || a[1].u.m.cols != 5 || a[1].u.m.rows != n) {
        *result = number(0, st);
        return true;
      }
      std::vector<std::vector<std::string>> columns(5);
      std::vector<const char*> all = list_of(a[1]);
      for (int k = 0; k < 5; ++k)
        for (int r = 0; r < n; ++r) columns[size_t(k)].push_back(SystemTextOf(all[size_t(k * n + r)]));
      std::vector<double> states;
      for (int r = 1; r <= n; ++r) states.push_back(elem_of(a[2], r) != 0 ? 1 : 0);
      CAddInDlg dlg(columns, states, g_mainFrame);
      if (run(&dlg) != QDialog::Accepted) {
        *result = text("DLG_CANCEL", st);
        return true;
      }
      *result = real_matrix(n, 1, dlg.States(), st);
      return true;
    }
    case 19: {  // colour steps
      if (!check_args("VVn", a, st)) return true;
      const int n = int_of(a[3]);
      if (count_of(a[1]) != 3 || count_of(a[2]) != 3 || n < 1 || n > 100) {
        *result = number(-1, st);
        return true;
      }
      CColorDlg dlg(pack(a[1], 1), pack(a[2], 1), n, g_mainFrame);
      if (run(&dlg) != QDialog::Accepted) {
        *result = number(-1, st);
        return true;
      }
      // Row j holds colour j: storage order is column by column.
      std::vector<uint32_t> colours = dlg.Colours();
      std::vector<double> v(size_t(3 * n));
      for (int j = 0; j < n; ++j)
        for (int c = 0; c < 3; ++c) v[size_t(c * n + j)] = double(colours[size_t(j)] >> (8 * c) & 0xFF);
      *result = real_matrix(n, 3, v, st);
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
      // A format's literal text lands in the first tick label of a date
      // axis, which is stored in front of the separator: refused, the
      // formats stay as they were.
      for (const char* e : list_of(a[1]))
        if (e && !StorableOrRefused(st, e, kAxisDateFormatSeparator)) return true;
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
    case 62: {  // 3D view: projection, distance, elevation, rotation
      if (!check_args("V", a, st)) return true;
      if (count_of(a[1]) != 4) {
        *result = number(0, st);
        return true;
      }
      const int projection = uint16_t(int(elem_of(a[1], 1)));
      C3dAnsichtDlg dlg(projection, elem_of(a[1], 2), elem_of(a[1], 3), elem_of(a[1], 4), nullptr);
      if (run(&dlg) != QDialog::Accepted) {
        *result = number(0, st);
        return true;
      }
      *result = real_matrix(4, 1, {double(dlg.Projection()), dlg.Distance(), dlg.Elevation(), dlg.Rotation()}, st);
      return true;
    }
    case 63: {  // 3D layout: box, labels, three lengths in cm
      if (!check_args("V", a, st)) return true;
      if (count_of(a[1]) != 5) {
        *result = number(0, st);
        return true;
      }
      // The dialog edits hundredths of a centimetre, as the diagram keeps
      // them: rounded half away from zero on the way in; a length that is
      // not a number or would not fit shows as 0 (OK then asks for another).
      auto hundredths = [&](int k) {
        const double t = std::round(elem_of(a[1], k) * 100.0);
        return std::fabs(t) < 2147483648.0 ? int(t) : 0;
      };
      C3DLayerDlg dlg(elem_of(a[1], 1) != 0, elem_of(a[1], 2) != 0, hundredths(3), hundredths(4), hundredths(5),
                      nullptr);
      if (run(&dlg) != QDialog::Accepted) {
        *result = number(0, st);
        return true;
      }
      *result = real_matrix(5, 1,
                            {dlg.ClosedBox() ? 1.0 : 0.0, dlg.HorizontalLabels() ? 1.0 : 0.0, dlg.Length(0) / 100.0,
                             dlg.Length(1) / 100.0, dlg.Length(2) / 100.0},
                            st);
      return true;
    }
    case 64: {  // dataset styles
      if (!check_args("tVL", a, st)) return true;
      if (count_of(a[2]) != 85 || a[3].u.m.count != 3) {
        *result = number(-1, st);
        return true;
      }
      *result = dataset_styles(a, st);
      return true;
    }
    case 72: {  // date and time format
      if (!check_args("t", a, st)) return true;
      const char* wanted = text_of(a[1]);
      CDateStringArray& formats = GetDateFormats();
      int select = 0;
      for (int i = 0; wanted && i < formats.Count(); ++i)
        if (formats.GetFormat(i) == wanted) {
          select = i;
          break;
        }
      CDateTimeDlg dlg(select, g_mainFrame);
      if (run(&dlg) != QDialog::Accepted || dlg.Selected() < 0) {
        *result = text("DLG_CANCEL", st);
        return true;
      }
      *result = text(formats.GetFormat(dlg.Selected()), st);
      return true;
    }
    default:
      return false;
  }
}

// Stand-in for the script editors' side of the debugger (see the header).
#include "debug_standin.h"

#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextBlock>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <strings.h>

#include "lm_sl/ql_debug.h"
#include "lm_sl/quillet.h"
#include "shell/main_frame.h"
#include "shell/zdx_app.h"
#include "lm_sl/ql_value.h"
#include "obj/objreg.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"
#include "shell/menu_switch.h"

namespace {

std::vector<std::string> g_entries;

bool same_name(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

std::string path_of(const std::string& entry) { return entry.substr(0, entry.rfind('@')); }
int line_of(const std::string& entry) {
  size_t at = entry.rfind('@');
  return at == std::string::npos ? 0 : std::atoi(entry.c_str() + at + 1);
}

std::string fmt_g(double x) {
  char b[64];
  std::snprintf(b, sizeof b, "%-g", x);
  return b;
}

std::string name40(const char* name) {
  std::string n = name ? name : "";
  return n.substr(0, 40);
}

std::string escaped(const char* s) {
  if (!s) return "";
  char* e = x_str_escape(s);
  std::string out = e ? e : s;
  x_free(e);
  return out;
}

}  // namespace

const std::vector<std::string>& CBreakPointList::Entries() { return g_entries; }

bool CBreakPointList::Add(const std::string& path, int line) {
  std::string e = path + "@" + std::to_string(line);
  if (std::find(g_entries.begin(), g_entries.end(), e) != g_entries.end()) return false;
  g_entries.push_back(e);
  return true;
}

void CBreakPointList::RemoveAt(size_t index) {
  if (index < g_entries.size()) g_entries.erase(g_entries.begin() + long(index));
}

void CBreakPointList::Clear() { g_entries.clear(); }

bool CBreakPointList::FindFullPath(const char* name, std::string* path) {
  if (!name) return false;
  for (const std::string& e : g_entries)
    if (same_name(ScriptFileTitle(path_of(e)), name)) {
      *path = path_of(e);
      return true;
    }
  return false;
}

std::string CBreakPointList::GetNextBreakPoint(size_t* pos, int* line) {
  if (*pos >= g_entries.size()) return "";
  const std::string& e = g_entries[(*pos)++];
  *line = line_of(e);
  return ScriptFileTitle(path_of(e));
}

std::string ScriptFileTitle(const std::string& path) {
  std::string p = path;
  size_t slash = p.find_last_of("/\\");
  if (slash != std::string::npos) p.erase(0, slash + 1);
  size_t dot = p.rfind('.');
  if (dot != std::string::npos && dot > 0) p.erase(dot);
  return p;
}

std::string FormatScriptValue(const Datum* v, const char* name, bool oneLine, int lineLimit, int charLimit) {
  std::string n = name40(name);
  if (!v) return std::string(name ? name : "") + "=";
  auto handle_or_number = [&](double x) {
    char type[80];
    if (x == std::floor(x) && std::fabs(x) < 2e9 && objreg_get_type_name(int(x), type, sizeof type))
      return n + " = " + std::to_string(int(x)) + " or " + type;
    return n + " = " + fmt_g(x);
  };
  // The one-line listing of a matrix: rows joined by "; ", cut at the limit.
  auto listing = [&](const MatrixDesc& m, const std::string& sep_rows, auto elem) {
    std::string s = n + "[" + std::to_string(m.rows) + ";" + std::to_string(m.cols) + "] = [";
    bool cut = false;
    for (int r = 0; r < m.rows && !cut; ++r) {
      for (int c = 0; c < m.cols; ++c) {
        if (c) s += ", ";
        s += elem(1 + r + c * m.rows);
        if (int(s.size()) > charLimit) {
          s += "...";
          break;
        }
      }
      if (int(s.size()) > charLimit) {
        if (s.size() < 3 || s.compare(s.size() - 3, 3, "...") != 0) s += "...";
        cut = true;
      } else if (r + 1 < m.rows) {
        s += sep_rows;
      }
    }
    return s + "]";
  };
  switch (v->type) {
    case DT_REAL_MATRIX: {
      const MatrixDesc& m = v->u.m;
      if (m.count == 1) return handle_or_number(m.re[1]);
      if (!oneLine) {
        std::string s = n + "[" + std::to_string(m.rows) + ";" + std::to_string(m.cols) + "]";
        for (int k = 1; k <= std::min(m.count, lineLimit); ++k)
          s += "\n [" + std::to_string((k - 1) % m.rows + 1) + ";" + std::to_string((k - 1) / m.rows + 1) + "] = " + fmt_g(m.re[k]);
        return s;
      }
      return listing(m, "; ", [&](int k) { return fmt_g(m.re[k]); });
    }
    case DT_STRING_MATRIX: {
      const MatrixDesc& m = v->u.m;
      if (m.count == 1) {
        const char* s = m.str[1];
        if (!s) return n + " = \"\"";
        std::string t = std::string(s).substr(0, size_t(std::max(charLimit, 0)));
        return n + " = \"" + escaped(t.c_str()) + "\"";
      }
      return listing(m, "; ", [&](int k) { return "\"" + escaped(m.str[k]).substr(0, 40) + "\""; });
    }
    case DT_COMPLEX_MATRIX: {
      const MatrixDesc& m = v->u.m;
      auto cx = [&](int k) { return fmt_g(m.cx[k].re) + "+" + fmt_g(m.cx[k].im) + "i"; };
      if (m.count == 1) return n + " = " + cx(1);
      return listing(m, ";", cx);
    }
    case DT_REAL_SCALAR:
      if (oneLine) return n + " = " + fmt_g(v->u.num);
      return handle_or_number(v->u.num);
    case DT_GC_OBJECT: {
      char b[64];
      std::snprintf(b, sizeof b, "=(object at 0x%0lX)", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(v->u.gc)));
      return std::string(name ? name : "") + b;
    }
    case DT_UNDEFINED:
      return n + "=???undefined???";
    default:
      return std::string(name ? name : "") + "=";
  }
}

CDebugVarWindow::CDebugVarWindow(QWidget* parent) : QDialog(parent) {
  setObjectName("182");
  setWindowTitle(QStringLiteral("Variables"));
  m_list = new QTreeWidget(this);
  m_list->setRootIsDecorated(false);
  m_list->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
  m_list->header()->setStretchLastSection(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_list);
}

void CDebugVarWindow::DeleteAllItems() { m_list->clear(); }

void CDebugVarWindow::AddVariable(const std::string& name, const std::string& value) {
  m_list->addTopLevelItem(new QTreeWidgetItem({QString::fromStdString(name), QString::fromStdString(value)}));
}

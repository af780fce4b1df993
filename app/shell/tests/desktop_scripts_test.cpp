// The desktop program offscreen as a user meets it first: a document made,
// saved and opened again from the command window, the shipped start-up
// script's menu entries, documents that cannot be read, and script errors
// in the event window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QStatusBar>
#include <QTimer>
#include <QPushButton>
#include <QDockWidget>
#include <QMdiArea>
#include <QMouseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTreeWidget>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <thread>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>

#include "damaged_streams.h"
#include "file_dialog_choice.h"
#include "desktop_fixture.h"
#include "dialogs/dataset_dialogs.h"
#include "dialogs/frame_host.h"
#include "diagram/data_cursor.h"
#include "diagram/axis_list.h"
#include "diagram/axis_titles.h"
#include "diagram/dataset.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "model/axis_data.h"
#include "model/doc_page.h"
#include "model/page_view.h"
#include "ncdf/ncdf_dialog_ids.h"
#include "duv2a/duv2a.h"
#include "lm_data/xy.h"
#include "shell/page_window.h"
#include "shell/doc_templates.h"
#include "shell/page_frame.h"
#include "dialogs/shell_base.h"
#include "editors/debug_var_window.h"
#include "xlib/x_text.h"
#include "shell/toolbar_classes.h"
#include "shell/user_commands.h"
#include "util/util_profile.h"
#include "zd_doc/zd_doc.h"

namespace {

std::string bin_dir() {
  const char* d = std::getenv("KV_BIN_DIR");
  return d ? std::string(d) + "/" : "./";
}

class DesktopScripts : public DesktopCase {
 protected:
  void SetUp() override { StartCase("kvscripts"); }
  void TearDown() override { EndCase(); }

  CZdxApp* Start(const std::vector<std::string>& args, bool german = false) {
    app_ = std::make_unique<CZdxApp>();
    app_->m_programFolder = bin_dir();
    app_->m_userLanguageIsGerman = [german] { return german; };
    if (!app_->InitInstance(args)) return nullptr;
    return app_.get();
  }


  // The texts of the event window's rows (source, then text).
  static std::vector<std::string> EventRows() {
    std::vector<std::string> rows;
    if (!g_mainFrame || !g_mainFrame->EventWindow()) return rows;
    auto* list = g_mainFrame->EventWindow()->findChild<QTreeWidget*>();
    for (int i = 0; list && i < list->topLevelItemCount(); ++i)
      rows.push_back(list->topLevelItem(i)->text(2).toStdString() + "|" + list->topLevelItem(i)->text(3).toStdString());
    return rows;
  }

  // Steps that type each line at the prompt in turn.
  static std::vector<std::function<bool()>> Typing(const std::vector<std::string>& lines) {
    std::vector<std::function<bool()>> steps;
    for (const std::string& l : lines) steps.push_back([l] { return Type(l.c_str()); });
    return steps;
  }

  // A picture of the screen for looking at, when KV_SHOT_DIR names a folder
  // (run under Xvfb with the xcb platform for the real window system).
  static void Shot(const char* name) {
    const char* dir = std::getenv("KV_SHOT_DIR");
    if (!dir) return;
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    if (QScreen* screen = QGuiApplication::primaryScreen())
      screen->grabWindow(0).save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
  }

  static bool ConsoleHas(const std::string& text) { return Console().find(text) != std::string::npos; }

  // Triggers the menu bar's item with that command (or, for 0, that text).
  static bool Menu(int id, const QString& text = {}) {
    for (QAction* top : g_mainFrame->menuBar()->actions())
      if (top->menu())
        for (QAction* a : top->menu()->actions())
          if (id ? a->data().toInt() == id : a->text() == text) {
            emit top->menu()->aboutToShow();  // the menu's update, as when it opens
            a->trigger();
            return true;
          }
    return false;
  }

};

const char* kPlainStartup =
    "app = ObjGetFirst(0, \"OBJ_APPLICATION\");\n"
    "ObjSet(app, 39);\n"
    "ObjSet(app, 33, 1);\n";

TEST_F(DesktopScripts, CommandWindowMakesSavesAndReopensADocument) {
  ASSERT_TRUE(Start({"-ini", Write("s.vn", kPlainStartup)}));
  const std::string file = dir_ + "/made.zdx";
  std::vector<std::function<bool()>> steps = Typing({
      "d = ObjCreate(\"OBJ_DOCUMENT\"); p = ObjCreate(\"OBJ_PAGE\"); ObjSet(d, 1, p);",
      "L = ObjCreate(\"OBJ_LAYER\"); ObjSet(p, 1, L); e = ObjCreate(\"OBJ_ELLIPSE\");",
      "if (d != 0 && p != 0 && L != 0 && e != 0) { print \"all made\" }",
      "ObjSet(L, 20, ObjCreate(\"OBJ_XYDATASET\", \"line\", 1:10, (1:10) .* 2));",
      "if (ObjSet(d, 18, \"" + file + "\")) { print \"saved\" }",
      "ObjDestroy(d);",
      "d2 = ObjCreate(\"OBJ_DOCUMENT\", \"" + file + "\");",
      "if (d2 != 0 && ObjGet(d2, 13) == 1) { print \"reopened\" }",
  });
  size_t windowsWhileMade = 0, windowsAfterReopen = 0;
  bool reopenedHasWindow = false;
  steps.insert(steps.begin() + 3, [&] {
    if (!AtPrompt()) return false;
    windowsWhileMade = GetPageTemplate()->Documents().size();
    return true;
  });
  steps.push_back([&] {
    if (!AtPrompt() || !ConsoleHas("reopened")) return false;
    windowsAfterReopen = GetPageTemplate()->Documents().size();
    for (CZdxDoc* d : GetPageTemplate()->Documents())
      if (d->GetPathName() == file) reopenedHasWindow = GetPageTemplate()->FrameOf(d) != nullptr;
    g_mainFrame->close();
    return true;
  });
  Drive(steps);
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_TRUE(ConsoleHas("all made")) << Console();
  EXPECT_TRUE(ConsoleHas("saved")) << Console();
  EXPECT_TRUE(ConsoleHas("reopened")) << Console();
  // The script's documents live in page windows, as the user's do.
  EXPECT_EQ(windowsWhileMade, 1u);
  EXPECT_EQ(windowsAfterReopen, 1u);
  EXPECT_TRUE(reopenedHasWindow);
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

// A start-up script of the user's own that never opens the command window
// itself: the program has opened it before the script runs, so the
// script's print output and then the prompt are on show.
TEST_F(DesktopScripts, OwnStartupScriptPrintsIntoAnOpenCommandWindow) {
  ASSERT_TRUE(Start({"-ini", Write("own.vn",
                                   "ObjSet(ObjGetFirst(0, \"OBJ_APPLICATION\"), 39);\n"  // output is shown
                                   "print \"own start-up ran\"\n")}));
  ASSERT_NE(g_mainFrame->CommandWindow(), nullptr);
  EXPECT_FALSE(g_mainFrame->CommandWindow()->isHidden());
  EXPECT_TRUE(ConsoleHas("own start-up ran")) << Console();
  bool prompt = false;
  Drive({[&prompt] {
    if (!AtPrompt()) return false;
    prompt = true;
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_TRUE(prompt);
}

TEST_F(DesktopScripts, ShippedStartupScriptMenuEntriesMakeDocuments) {
  // The start-up script beside the program, as installed.
  const std::string shipped = bin_dir() + "startup/startup.vn";
  ASSERT_EQ(access(shipped.c_str(), R_OK), 0) << shipped;
  Write("columns.txt", "time volts amps\n0 1 5\n1 2 4\n2 4 3\n3 8 2\n");
  ASSERT_TRUE(Start({"-ini", shipped}));
  QStringList plotMenu;
  for (QAction* a : g_mainFrame->menuBar()->actions())
    if (a->text() == "&Plot" && a->menu())
      for (QAction* item : a->menu()->actions()) plotMenu << item->text();
  EXPECT_EQ(plotMenu, (QStringList{"&New diagram page", "&Plot text file..."}));
  std::vector<std::string> names;
  int diagrams = 0, datasets = -1;
  Drive({
      [] { return AtPrompt() && g_mainFrame->SendMessage(WM_COMMAND, 40001, 0) == 1; },
      [&] {
        if (!AtPrompt() || GetPageTemplate()->Documents().size() != 1) return false;
        return Type(("PlotColumns(\"" + dir_ + "/columns.txt\")").c_str());
      },
      [&] {
        if (!AtPrompt() || GetPageTemplate()->Documents().size() != 2) return false;
        for (CZdxDoc* d : GetPageTemplate()->Documents()) names.push_back(d->GetTitle());
        if (std::getenv("KV_SHOT_DIR")) {
          g_mainFrame->resize(1200, 900);
          g_mainFrame->MdiArea()->tileSubWindows();
          Shot("plotted_tiled");
          if (QMdiSubWindow* w = g_mainFrame->MdiArea()->subWindowList().isEmpty() ? nullptr
                                                                                 : g_mainFrame->MdiArea()->subWindowList().back())
            w->showMaximized();
          Shot("plotted_maximised");
          g_mainFrame->resize(700, 500);
          Shot("plotted_small");
        }
        CZdxDoc* plotted = GetPageTemplate()->Documents().back();
        CDocPage* page = plotted->GetCurrentPage();
        // The diagrams holding datasets, and their datasets.
        datasets = 0;
        for (CLayer* l : page && page->GetLayerList() ? page->GetLayerList()->Layers() : std::vector<CLayer*>()) {
          const int n = int(l->DataSets().Items().size());
          diagrams += n > 0;
          datasets += n;
        }
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_EQ(names.size(), 2u);
  EXPECT_EQ(diagrams, 1);
  EXPECT_EQ(datasets, 2);  // volts and amps against time
  // Leaving the program asks about each unsaved document in the order they
  // were opened; the fixture's answer (OK) counts as No.
  ASSERT_EQ(boxes_.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    std::string title = names[i];  // the caption's title carries the " *" of a modified document
    if (title.size() > 2 && title.compare(title.size() - 2, 2, " *") == 0) title.resize(title.size() - 2);
    EXPECT_EQ(boxes_[i], "Save changes to " + title + "?");
  }
}

// A measurement file chosen in File > Open opens in the netCDF dialog with
// the shipped start-up script: its "Type" box offers the import types and
// "Load" plots the y variable (scaled) against the time axis on a new page.
// A file the program cannot open is answered with a message.
TEST_F(DesktopScripts, FileOpenOfAMeasurementFileOpensTheDialogAndLoadPlots) {
  const std::string shipped = bin_dir() + "startup/startup.vn";
  const std::string cdl = Write("m.cdl",
                                "netcdf m {\n"
                                "dimensions:\n  time = UNLIMITED ;\n"
                                "variables:\n"
                                "  double time(time) ;\n    time:units = \"seconds since 2024-01-01 00:00:00\" ;\n"
                                "  short volts(time) ;\n    volts:scale_factor = 0.01 ;\n    volts:add_offset = 1. ;\n"
                                "    volts:units = \"V\" ;\n"
                                "data:\n  time = 0, 1, 2, 3 ;\n  volts = 100, 200, 300, 400 ;\n}\n");
  const std::string nc = dir_ + "/m.nc";
  ASSERT_EQ(std::system(("ncgen -o '" + nc + "' '" + cdl + "'").c_str()), 0);
  const std::string junk = Write("junk.bin", std::string("\x01\x02not a measurement", 19));
  ASSERT_TRUE(Start({"-ini", shipped}));
  std::string chosen = nc;
  // The first time the netCDF filter is picked; the next open starts with it.
  QStringList filters, startFilters;
  SetFileDialogHook([&](QFileDialog* d) {
    filters = d->nameFilters();
    startFilters << d->selectedNameFilter();
    if (chosen == nc) d->selectNameFilter("netCDF files (*.nc)");
    d->selectFile(QString::fromStdString(chosen));
    return int(QDialog::Accepted);
  });
  auto dialog = []() -> QWidget* {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->findChild<QComboBox*>(QString::number(ncdf::kIdType))) return w;
    return nullptr;
  };
  QStringList types;
  QString chosenType;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  std::string xtitle, ytitle;
  size_t documents = 0;
  Drive({
      [] { return AtPrompt() && g_mainFrame->SendMessage(WM_COMMAND, 57601, 0) == 1; },
      [&] {
        QWidget* dlg = dialog();
        if (!dlg) return false;
        auto* type = dlg->findChild<QComboBox*>(QString::number(ncdf::kIdType));
        for (int k = 0; k < type->count(); ++k) types << type->itemText(k);
        chosenType = type->currentText();
        auto pick = [dlg](int id, const char* name) {
          auto* combo = dlg->findChild<QComboBox*>(QString::number(id));
          combo->setCurrentIndex(combo->findText(name, Qt::MatchStartsWith));
        };
        pick(ncdf::kIdX, "time");
        pick(ncdf::kIdY, "volts");
        Shot("netcdf_dialog");
        dlg->findChild<QPushButton*>(QString::number(ncdf::kIdLoad))->click();
        return true;
      },
      [&] {
        if (!AtPrompt() || GetPageTemplate()->Documents().empty()) return false;
        documents = GetPageTemplate()->Documents().size();
        CDocPage* page = GetPageTemplate()->Documents().back()->GetCurrentPage();
        for (CLayer* l : page && page->GetLayerList() ? page->GetLayerList()->Layers() : std::vector<CLayer*>())
          for (auto* d : l->DataSets().Items()) {
            d->GetXRange(&x0, &x1, 0);
            d->GetYRange(&y0, &y1, 0);
          }
        Shot("netcdf_plotted");
        chosen = junk;
        return g_mainFrame->SendMessage(WM_COMMAND, 57601, 0) == 1;
      },
      [&] {
        if (!AtPrompt() || boxes_.empty()) return false;
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0);
  SetFileDialogHook(nullptr);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_EQ(filters, QStringList({"Korvane File (*.zdx *.vn)", "Diagram File (*.zdx)", "Quillet File (*.vn)",
                                   "Rich Text Format (*.rtf)", "Data File (*.asc *.dat *.csv)", "Text File (*.txt)",
                                   "netCDF files (*.nc)", "All Files (*.*)"}));
  ASSERT_EQ(startFilters.size(), 2);
  EXPECT_EQ(startFilters[1], "netCDF files (*.nc)");
  EXPECT_EQ(types, QStringList({"Time series", "XY"}));
  EXPECT_EQ(chosenType, "XY");
  EXPECT_EQ(documents, 1u);
  EXPECT_DOUBLE_EQ(x0, 0);
  EXPECT_DOUBLE_EQ(x1, 3);
  EXPECT_NEAR(y0, 2, 1e-9);
  EXPECT_NEAR(y1, 5, 1e-9);
  ASSERT_FALSE(boxes_.empty());
  EXPECT_NE(boxes_.front().find("junk.bin: this file cannot be opened"), std::string::npos) << boxes_.front();
}

// The values the netCDF "Load" plots (the shipped start-up script's
// NcPhysicalValues): a cell that holds no measurement is a gap, not a
// number scaled like one. Compared as stored: a "missing_value" 9999 of a
// scaled short, a "_FillValue", the fill of the type in cells never
// written, values outside "valid_range" or "valid_min"/"valid_max", the
// file's own "missing_value" for a variable without one.
TEST_F(DesktopScripts, NetCdfValuesMakeFillAndMissingCellsGaps) {
  const std::string shipped = bin_dir() + "startup/startup.vn";
  const std::string cdl = Write("f.cdl",
                                "netcdf f {\n"
                                "dimensions:\n  n = 5 ;\n"
                                "variables:\n"
                                "  short temp(n) ;\n    temp:scale_factor = 0.5 ;\n    temp:add_offset = 20. ;\n"
                                "    temp:missing_value = 9999s ;\n"
                                "  float unwritten(n) ;\n"
                                "  double twice(n) ;\n"
                                "  int coded(n) ;\n    coded:_FillValue = -1 ;\n    coded:valid_range = 0, 100 ;\n"
                                "  double bounded(n) ;\n    bounded:valid_min = 0. ;\n    bounded:valid_max = 10. ;\n"
                                "  float filled(n) ;\n    filled:_FillValue = -999.f ;\n    filled:missing_value = 7.f ;\n"
                                "  short plain(n) ;\n"
                                "// global attributes:\n    :missing_value = 3. ;\n"
                                "data:\n"
                                "  temp = 0, 10, 9999, 20, _ ;\n"
                                "  twice = 1, _, 3, _, 5 ;\n"
                                "  coded = 1, -1, 50, 200, 100 ;\n"
                                "  bounded = -1, 0, 5, 10, 11 ;\n"
                                "  filled = -999, 1, 7, 2, 0 ;\n"
                                "  plain = 1, 2, 3, 4, -32767 ;\n"
                                "}\n");
  const std::string nc = dir_ + "/f.nc";
  ASSERT_EQ(std::system(("ncgen -o '" + nc + "' '" + cdl + "'").c_str()), 0);
  ASSERT_TRUE(Start({"-ini", shipped}));
  const char* names[] = {"temp", "unwritten", "twice", "coded", "bounded", "filled", "plain"};
  // Each variable's values on a line of their own, a gap as "gap".
  std::vector<std::string> lines = {"id = nc_open(\"" + nc + "\", 0);"};
  for (const char* name : names)
    lines.push_back(std::string("v = NcPhysicalValues(id, nc_varid(id, \"") + name +
                    "\")); t = \"" + name + ":\"; for (e in v) { if (isnan(e)) { t = t + \" gap\" } else { t = t + "
                    "\" \" + WholeText(e) } }; print t");
  lines.push_back("nc_close(id); print \"all \" + \"read\"");
  std::vector<std::function<bool()>> steps = Typing(lines);
  steps.push_back([&] {
    if (!AtPrompt() || !ConsoleHas("all read")) return false;
    g_mainFrame->close();
    return true;
  });
  Drive(steps);
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  for (const char* want : {"temp: 20 25 gap 30 gap", "unwritten: gap gap gap gap gap", "twice: 1 gap gap gap 5",
                           "coded: 1 gap 50 gap 100", "bounded: gap 0 5 10 gap", "filled: gap 1 gap 2 0",
                           "plain: 1 2 gap 4 gap"})
    EXPECT_TRUE(ConsoleHas(want)) << want << "\n" << Console();
}

// The values the netCDF "Load" plots, read as other netCDF readers read
// them, over every numeric type and the attributes that decide a gap: a
// byte is signed (the worksheet functions give its bits as 0 to 255),
// "_Unsigned" turns a signed type unsigned ("true") or an unsigned one
// signed ("false"), and the fill, the missing value and the valid range are
// compared in that signedness before scaling. Each row's values are worked
// out by hand from the stored bits.
TEST_F(DesktopScripts, NetCdfValuesReadInTheVariablesOwnSignedness) {
  struct Row {
    const char* type;
    const char* name;
    std::vector<std::string> attributes;
    const char* data;
    const char* want;
  };
  const std::vector<Row> rows = {
      {"byte", "b_scaled", {"_FillValue = -127b", "scale_factor = 0.5", "valid_range = -100b, 100b"},
       "-5, 50, -100, 100, 101, -127", "-2.5 25 -50 50 gap gap"},
      {"byte", "b_plain", {}, "-5, -1, 0, 5", "-5 -1 0 5"},
      {"byte", "b_unsigned", {"_Unsigned = \"true\"", "_FillValue = -1b", "valid_max = -56b"}, "-1, -55, -56, 10",
       "gap gap 200 10"},
      {"byte", "b_unsigned_scaled", {"_Unsigned = \"true\"", "scale_factor = 0.5", "add_offset = 1."}, "-2, 4",
       "128 3"},
      {"short", "s_unsigned", {"_Unsigned = \"true\""}, "-1, -2, 1, -25536", "65535 65534 1 40000"},
      {"short", "s_fill", {}, "_, -3", "gap -3"},
      {"short", "s_unsigned_fill", {"_Unsigned = \"true\""}, "_, -1", "gap 65535"},
      {"int", "i_unsigned", {"_Unsigned = \"True\"", "missing_value = -2"}, "-1, -2, 7", "4294967295 gap 7"},
      {"int", "i_range", {"valid_range = -10, 10"}, "-11, -10, 10, 11", "gap -10 10 gap"},
      {"int64", "l_unsigned", {"_Unsigned = \"true\"", "valid_max = 10LL"}, "-1, 3", "gap 3"},
      {"int64", "l_fill", {}, "_, -4", "gap -4"},
      {"ubyte", "ub_plain", {}, "255, 0", "255 0"},
      {"ubyte", "ub_signed", {"_Unsigned = \"false\"", "_FillValue = 255UB"}, "255, 254, 1", "gap -2 1"},
      {"ushort", "us_fill", {}, "_, 4", "gap 4"},
      {"ushort", "us_signed", {"_Unsigned = \"false\"", "valid_min = 65534US"}, "65534, 65533, 3", "-2 gap 3"},
      {"uint", "ui_range", {"valid_range = 10U, 4000000000U"}, "5, 3000000000, 4294967295",
       "gap 3000000000 gap"},
      {"uint", "ui_fill", {}, "_, 4294967294", "gap 4294967294"},
      {"uint64", "ul_max", {"valid_max = 10ULL"}, "18446744073709551615, 2", "gap 2"},
      {"uint64", "ul_signed", {"_Unsigned = \"false\"", "valid_min = 0ULL"}, "18446744073709551615, 4", "gap 4"},
      {"float", "f_nan_fill", {"_FillValue = NaNf"}, "1, NaN, 2", "1 gap 2"},
      {"float", "f_byte_min", {"valid_min = -5b"}, "-6, -5, 0.5", "gap -5 0.5"},
      {"double", "d_scaled", {"missing_value = -1.", "scale_factor = 2.", "add_offset = 1."}, "-1, 3", "gap 7"},
      {"double", "d_fill", {}, "_, 2", "gap 2"},
  };
  // Every numeric type of a netCDF file has its rows.
  for (const char* type : {"byte", "short", "int", "int64", "ubyte", "ushort", "uint", "uint64", "float", "double"})
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return std::string(r.type) == type; }))
        << type;
  std::string dims, vars, data;
  for (const Row& r : rows) {
    const size_t count = std::count(r.data, r.data + std::strlen(r.data), ',') + 1;
    dims += "  n_" + std::string(r.name) + " = " + std::to_string(count) + " ;\n";
    vars += "  " + std::string(r.type) + " " + r.name + "(n_" + r.name + ") ;\n";
    for (const std::string& a : r.attributes) vars += "    " + std::string(r.name) + ":" + a + " ;\n";
    data += "  " + std::string(r.name) + " = " + r.data + " ;\n";
  }
  const std::string cdl =
      Write("s.cdl", "netcdf s {\ndimensions:\n" + dims + "variables:\n" + vars + "data:\n" + data + "}\n");
  const std::string nc = dir_ + "/s.nc";
  ASSERT_EQ(std::system(("ncgen -k nc4 -o '" + nc + "' '" + cdl + "'").c_str()), 0);
  ASSERT_TRUE(Start({"-ini", bin_dir() + "startup/startup.vn"}));
  // Each value as decimal text (whole numbers and short fractions), a gap
  // as "gap".
  const std::string shown = Write("shown.vn",
                                  "def Shown(v) {\n"
                                  "  digit = [\"0\", \"1\", \"2\", \"3\", \"4\", \"5\", \"6\", \"7\", \"8\", \"9\"];\n"
                                  "  t = \"\";\n"
                                  "  for (e in v) {\n"
                                  "    if (isnan(e)) { t = t + \" gap\"; continue }\n"
                                  "    s = \"\";\n"
                                  "    if (e < 0) { s = \"-\"; e = -e; }\n"
                                  "    p = 1;\n"
                                  "    while (p * 10 <= e) { p = p * 10; }\n"
                                  "    while (p >= 1) {\n"
                                  "      d = 0;\n"
                                  "      while (e >= p) { e = e - p; d = d + 1; }\n"
                                  "      s = s + digit[d + 1];\n"
                                  "      p = p / 10;\n"
                                  "    }\n"
                                  "    if (e > 0) { s = s + \".\"; }\n"
                                  "    k = 0;\n"
                                  "    while (e > 0 && k < 6) {\n"
                                  "      e = e * 10;\n"
                                  "      d = 0;\n"
                                  "      while (e >= 1) { e = e - 1; d = d + 1; }\n"
                                  "      s = s + digit[d + 1];\n"
                                  "      k = k + 1;\n"
                                  "    }\n"
                                  "    t = t + \" \" + s;\n"
                                  "  }\n"
                                  "  return t\n"
                                  "}\n");
  std::vector<std::string> lines = {"load(\"" + shown + "\");", "id = nc_open(\"" + nc + "\", 0);"};
  for (const Row& r : rows)
    lines.push_back(std::string("print \"") + r.name + ":\" + Shown(NcPhysicalValues(id, nc_varid(id, \"" + r.name +
                    "\")));");
  lines.push_back("nc_close(id); print \"all \" + \"read\"");
  std::vector<std::function<bool()>> steps = Typing(lines);
  steps.push_back([&] {
    if (!AtPrompt() || !ConsoleHas("all read")) return false;
    g_mainFrame->close();
    return true;
  });
  Drive(steps);
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  for (const Row& r : rows) {
    const std::string want = std::string(r.name) + ": " + r.want + "\n";
    EXPECT_TRUE(ConsoleHas(want)) << want << Console();
  }
}

// A page whose window painted it before its curves came (here the prompt
// returned in between; a long script lets the window paint as well) is
// drawn again once they are added in one call, on axes scaled to them.
TEST_F(DesktopScripts, CurvesAddedToAPaintedPageAreDrawnOnAxesScaledToThem) {
  ASSERT_TRUE(Start({"-ini", bin_dir() + "startup/startup.vn"}));
  CZdxViewWnd* view = nullptr;
  CLayer* layer = nullptr;
  int before = 0, after = 0;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  Drive({
      [] { return Type("L = NewDiagramPage();"); },
      [&] {
        if (!AtPrompt() || GetPageTemplate()->Documents().empty()) return false;
        CZdxDoc* doc = GetPageTemplate()->Documents().back();
        CZdFrame* frame = GetPageTemplate()->FrameOf(doc);
        view = frame ? frame->ViewOf(doc->GetCurrentPage()) : nullptr;
        if (!view) return false;
        // The page window shown as a click on it shows it: the prompt takes
        // the keyboard back for the line typed there, and where windows open
        // maximized (the last page window was) the command window takes the
        // maximized place before the new page ever painted.
        g_mainFrame->MdiArea()->setActiveSubWindow(frame);
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
        if (view->RenderCount() == 0) return false;
        before = view->RenderCount();
        layer = doc->GetCurrentPage()->GetLayerList()->Layers().back();
        return Type("h = 1:2000;");
      },
      [] { return AtPrompt() && Type("for (k in 1:2000) { h[k] = ObjCreate(\"OBJ_XYDATASET\", \"c\", [0, 50], [0, k]); }"); },
      [] { return AtPrompt() && Type("ObjSet(L, 20, h); print \"added \" + \"all\""); },
      [&] {
        if (!AtPrompt() || !ConsoleHas("added all")) return false;
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
        after = view->RenderCount();
        x0 = layer->AxisData(0)->range.minimum, x1 = layer->AxisData(0)->range.maximum;
        y0 = layer->AxisData(1)->range.minimum, y1 = layer->AxisData(1)->range.maximum;
        Shot("curves_added");
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_GT(after, before) << "the window kept its picture of the empty diagram";
  EXPECT_LE(x0, 0);
  EXPECT_GE(x1, 50);
  EXPECT_LE(y0, 0);
  EXPECT_GE(y1, 2000);
}

// What a standard install answers: Page > New Page... puts a page after the
// active one, a double click on a curve opens its dataset dialog (whose
// Cancel leaves the document unchanged), and the
// Application object's page document is the page window last active while
// the command window has the focus.
TEST_F(DesktopScripts, ShippedStartupScriptAnswersNewPageAndCurveDoubleClick) {
  const std::string shipped = bin_dir() + "startup/startup.vn";
  ASSERT_EQ(access(shipped.c_str(), R_OK), 0) << shipped;
  ASSERT_TRUE(Start({"-ini", shipped}));
  CZdxDoc* doc = nullptr;
  std::vector<std::string> pagesAfter;
  bool dialogSeen = false, busy = false, modifiedAfterCancel = true;
  auto pageNames = [](CZdxDoc* d) {
    std::vector<std::string> v;
    for (int i = 0; i < d->GetPageCount(); ++i) v.push_back(d->GetPageName(d->LoadPage(i)));
    return v;
  };
  std::vector<std::string> pagesBefore;
  Drive({
      [] {
        return Type("L = NewDiagramPage(); ObjSet(L, 20, ObjCreate(\"OBJ_XYDATASET\", \"line\", 0:10, 0:10)); "
                    "d = ObjGet(ObjGet(L, 65), 13); ObjSet(d, 1, ObjCreate(\"OBJ_PAGE\")); ObjSet(d, 3, 1);");
      },
      // The command window has the focus: the page window last active is
      // still the Application object's page document.
      [&] {
        if (!AtPrompt() || GetPageTemplate()->Documents().size() != 1) return false;
        g_mainFrame->MdiArea()->setActiveSubWindow(g_mainFrame->CommandWindow());
        QApplication::processEvents();
        return Type("app = ObjGetFirst(0, \"OBJ_APPLICATION\"); "
                    "if (ObjGet(app, 4) == ObjGet(L, 65) && ObjGet(app, 1) == d) { print \"active page \" + \"found\" }");
      },
      // Page > New Page... in the page window.
      [&] {
        if (!AtPrompt() || !ConsoleHas("active page found")) return false;
        doc = GetPageTemplate()->Documents().front();
        pagesBefore = pageNames(doc);
        g_mainFrame->MdiArea()->setActiveSubWindow(GetPageTemplate()->FrameOf(doc));
        QApplication::processEvents();
        QAction* item = nullptr;
        for (QAction* a : g_mainFrame->menuBar()->actions())
          if (a->menu())
            for (QAction* b : a->menu()->actions())
              if (b->text() == "&New Page...") item = b;
        if (!item) {
          ADD_FAILURE() << "no New Page... entry";
          g_mainFrame->close();
          return true;
        }
        item->trigger();
        return true;
      },
      [&] {
        if (!AtPrompt() || doc->GetPageCount() != 3) return false;
        pagesAfter = pageNames(doc);
        return true;
      },
      // A double click on the curve.
      [&] {
        if (busy || !AtPrompt()) return false;
        busy = true;
        doc->ShowPage(0);
        CZdFrame* frame = GetPageTemplate()->FrameOf(doc);
        frame->SyncWithDocument();
        g_mainFrame->MdiArea()->setActiveSubWindow(frame);
        QApplication::processEvents();
        CZdxViewWnd* view = frame->ViewOf(doc->GetCurrentPage());
        CLayerList* list = doc->GetCurrentPage()->GetLayerList();
        CLayer* layer = nullptr;
        for (CLayer* l : list->Layers())
          if (!l->DataSets().Items().empty()) layer = l;
        if (!view || !layer) {
          ADD_FAILURE() << "no diagram with the curve";
          g_mainFrame->close();
          return true;
        }
        GdiDC* dc = view->GetDC();
        HANDL gc = layer->SetupGraphics(dc);
        GdiPoint p{0, 0};
        G_WCtoLC(gc, 5, 5, &p);
        dc->LPtoDP(&p, 1);
        auto* closer = new QTimer(g_mainFrame);
        QObject::connect(closer, &QTimer::timeout, [&dialogSeen, closer, tries = 0]() mutable {
          if (auto* dlg = dynamic_cast<CXYDataDlgUi*>(QApplication::activeModalWidget())) {
            dialogSeen = true;
            dlg->reject();
            closer->stop();
          } else if (++tries > 250) {
            closer->stop();
          }
        });
        closer->start(20);
        doc->SetModifiedFlag(false);
        const QPointF at(p.x, p.y);
        const QPointF global = view->viewport()->mapToGlobal(at);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease}) {
          const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
          QMouseEvent e(type, at, global, Qt::LeftButton, held, Qt::NoModifier);
          QApplication::sendEvent(view->viewport(), &e);
        }
        modifiedAfterCancel = doc->IsModified();
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_TRUE(ConsoleHas("active page found")) << Console();
  EXPECT_FALSE(modifiedAfterCancel);
  // The new page lies between the first (active) page and the second.
  ASSERT_EQ(pagesBefore.size(), 2u);
  ASSERT_EQ(pagesAfter.size(), 3u);
  EXPECT_EQ(pagesAfter.front(), pagesBefore.front());
  EXPECT_EQ(pagesAfter.back(), pagesBefore.back());
  EXPECT_TRUE(dialogSeen);
}

// The data cursor driven from the command window runs in the page window:
// the lines are drawn there and the ids answer what the cursor does.
TEST_F(DesktopScripts, DataCursorIdsDriveTheCursorInThePageWindow) {
  ASSERT_TRUE(Start({"-ini", Write("s.vn", kPlainStartup)}));
  CLayer* layer = nullptr;
  bool ranInWindow = false, stopped = false;
  std::vector<std::function<bool()>> steps = Typing({
      "d = ObjCreate(\"OBJ_DOCUMENT\"); p = ObjCreate(\"OBJ_PAGE\"); ObjSet(d, 1, p); L = ObjCreate(\"OBJ_LAYER\"); "
      "ObjSet(p, 1, L); a = ObjCreate(\"OBJ_XYDATASET\", \"a\", 0:10, (0:10) .^ 2); ObjSet(L, 20, a); "
      "ObjSet(a, 12, 1);",
  });
  // The page window in front, as the user sees it.
  steps.push_back([&] {
    if (!AtPrompt() || GetPageTemplate()->Documents().empty()) return false;
    CZdFrame* frame = GetPageTemplate()->FrameOf(GetPageTemplate()->Documents().front());
    if (!frame) return false;
    frame->SyncWithDocument();
    g_mainFrame->MdiArea()->setActiveSubWindow(frame);
    QApplication::processEvents();
    return true;
  });
  for (auto& step : Typing({
      "ObjSet(L, 61, 1); if (ObjGet(L, 73) == 1) { print \"cursor \" + \"on\" }",
      "ObjSet(L, 62, 5); if (ObjGet(L, 74) == 5) { print \"word \" + \"5\" }",
  }))
    steps.push_back(step);
  steps.push_back([&] {
    if (!AtPrompt() || !ConsoleHas("cursor on")) return false;
    CZdxDoc* doc = GetPageTemplate()->Documents().empty() ? nullptr : GetPageTemplate()->Documents().front();
    CDocPage* page = doc ? doc->GetCurrentPage() : nullptr;
    for (CLayer* l : page && page->GetLayerList() ? page->GetLayerList()->Layers() : std::vector<CLayer*>())
      if (!l->DataSets().Items().empty()) layer = l;
    CM2Cursor* c = layer ? FindDataCursor(layer) : nullptr;
    ranInWindow = c && c->IsActive() && page->m_view && c->view == page->m_view && c->dialog && c->dialog->shown;
    return Type("ObjSet(L, 64, 2.5); s = ObjGet(L, 76); if (s[2; 1] == 2.5 && ObjSet(L, 61, 0) == 1) { print \"line at \" + \"2.5\" }");
  });
  steps.push_back([&] {
    if (!AtPrompt()) return false;
    CM2Cursor* c = layer ? FindDataCursor(layer) : nullptr;
    stopped = c && !c->IsActive();
    g_mainFrame->close();
    return true;
  });
  Drive(steps);
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_TRUE(ranInWindow);
  EXPECT_TRUE(stopped);
  const std::string console = Console();
  // The word set is the word read; a free line stands at 2.5 itself.
  EXPECT_TRUE(ConsoleHas("word 5")) << console;
  EXPECT_TRUE(ConsoleHas("line at 2.5")) << console;
}

TEST_F(DesktopScripts, BrokenStartupScriptIsToldAndTheProgramStarts) {
  ASSERT_TRUE(Start({"-ini", Write("broken.vn", std::string(kPlainStartup) + "x = 1 + \"two\";\n")}));
  std::vector<std::string> rows;
  Drive({[&] {
    if (!AtPrompt()) return false;
    rows = EventRows();
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_TRUE(ConsoleHas("broken.vn")) << Console();
  EXPECT_FALSE(timed_out_);  // the prompt came: the program started
  bool logged = false;
  for (const std::string& r : rows) logged |= r.find("broken.vn(4)") != std::string::npos;
  EXPECT_TRUE(logged) << testing::PrintToString(rows);
}

// A start-up script saved as UTF-8 with a byte-order mark, as editors on
// Linux may save it: its texts reach the console as the characters typed.
TEST_F(DesktopScripts, StartupScriptInUtf8) {
  ASSERT_TRUE(Start({"-ini", Write("utf8.vn", "\xEF\xBB\xBF" + std::string(kPlainStartup) +
                                                  "print \"Temperatur \xC2\xB0" "C \xC2\xB5s \xC3\xA4 \xE2\x82\xAC\"\n")}));
  Drive({[&] {
    if (!AtPrompt()) return false;
    Shot("startup_utf8");
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_);
  EXPECT_TRUE(ConsoleHas("Temperatur \xC2\xB0" "C \xC2\xB5s \xC3\xA4 \xE2\x82\xAC")) << Console();
  EXPECT_FALSE(ConsoleHas("rror")) << Console();
}

TEST_F(DesktopScripts, ErrorsOfLoadedFilesAndThePromptReachTheUser) {
  ASSERT_TRUE(Start({"-ini", Write("s.vn", kPlainStartup)}));
  const std::string bad = Write("bad.vn", "a = 1;\nb = a + [1, 2] * [3, 4];\n");
  std::vector<std::string> rows;
  std::string afterLoad;
  Drive({
      [&] { return Type(("r = load(\"" + bad + "\"); print r;").c_str()); },
      [&] {
        if (!AtPrompt()) return false;
        afterLoad = Console();
        return Type(("eval_file(\"" + bad + "\")").c_str());
      },
      [&] { return ConsoleHas("eval_file:") && Type("y = undefined_thing + 1"); },
      [&] {
        if (!AtPrompt()) return false;
        rows = EventRows();
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  const std::string console = Console();
  // load answers 0 and reports nothing.
  EXPECT_EQ(afterLoad.find(">>>"), std::string::npos) << afterLoad;
  EXPECT_EQ(afterLoad.find("Line:"), std::string::npos) << afterLoad;
  // eval_file: its name before the file's message, reported where in the file
  // it happened.
  EXPECT_NE(console.find("File: " + bad + " Line: 2"), std::string::npos) << console;
  EXPECT_NE(console.find("eval_file: *: operator format incorrect"), std::string::npos) << console;
  EXPECT_EQ(console.find("(File: "), std::string::npos) << console;
  int fileRows = 0, promptRows = 0;
  for (const std::string& r : rows) {
    fileRows += r.find("bad.vn(2)") != std::string::npos;
    promptRows += r.find("Quillet|line ") != std::string::npos;  // source, then text
  }
  EXPECT_GE(fileRows, 1);
  EXPECT_GE(promptRows, 1);
}

// Files that carry the compound-file signature but cannot be read, and one
// that cannot be read at all: File > Open (here the application's opening)
// says why once, in a box and in the event window, and the program goes on.
TEST_F(DesktopScripts, DamagedDocumentsSayWhyAndTheProgramGoesOn) {
  std::string header(512, '\0');
  const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  for (int i = 0; i < 8; ++i) header[size_t(i)] = char(sig[i]);
  header[26] = 3;
  header[28] = char(0xFE), header[29] = char(0xFF);
  struct Case {
    const char* name;
    std::string bytes;
    bool readable;
  } cases[] = {
      {"cut.zdx", header.substr(0, 100), true},
      {"damaged.zdx", header + std::string(1024, 'x'), true},
      {"locked.zdx", header, false},
  };
  ASSERT_TRUE(Start({"-ini", Write("s.vn", kPlainStartup)}));
  std::vector<size_t> boxesPerFile;
  std::vector<std::string> rows;
  Drive({[&] {
    if (!AtPrompt()) return false;
    for (const Case& c : cases) {
      const std::string p = Write(c.name, c.bytes);
      if (!c.readable) chmod(p.c_str(), 0);
      const size_t before = boxes_.size();
      EXPECT_EQ(AppOpenDocumentFile(p), nullptr) << c.name;
      boxesPerFile.push_back(boxes_.size() - before);
      EXPECT_FALSE(LastOpenFailure().empty()) << c.name;
    }
    rows = EventRows();
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_);
  const bool root = geteuid() == 0;  // root reads a file without permissions
  for (size_t i = 0; i < boxesPerFile.size(); ++i) {
    if (cases[i].readable || !root) {
      EXPECT_EQ(boxesPerFile[i], 1u) << cases[i].name;
    }
  }
  ASSERT_GE(boxes_.size(), 2u);
  EXPECT_NE(boxes_[0].find("cut.zdx: unexpected file format; the file is damaged"), std::string::npos) << boxes_[0];
  int openRows = 0;
  for (const std::string& r : rows) openRows += r.rfind("Open|", 0) == 0;
  EXPECT_EQ(openRows, int(boxes_.size()));
  // A file of another kind is no damaged document: the script callback
  // ("OnOpenDocumentCallback") may take it.
  EXPECT_EQ(UnreadableDocumentReason(dir_ + "/s.vn"), "");
}

// On the command line a document that cannot be opened ends start-up, and
// the reason is on standard error.
TEST_F(DesktopScripts, DamagedDocumentOnTheCommandLineEndsStartUpWithItsReason) {
  std::string header(100, '\0');
  const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  for (int i = 0; i < 8; ++i) header[size_t(i)] = char(sig[i]);
  const std::string p = Write("cut.zdx", header);
  const std::string err = dir_ + "/stderr.txt";
  // The program itself, offscreen, as a user starts it.
  const std::string cmd = "cd '" + dir_ + "' && QT_QPA_PLATFORM=offscreen '" + bin_dir() + "korvane' '" + p +
                          "' >/dev/null 2>'" + err + "' </dev/null";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream in(err);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("korvane: " + p + ": unexpected file format; the file is damaged"), std::string::npos)
      << text.str();
}

// A saved document cut short (its later curves lie past the cut) and files
// that are no document at all: every way in (File > Open, the recent-file
// list, a script's ObjCreate) refuses them with one box naming the file and
// what is wrong, and the document cut short never opens with curves
// missing.
TEST_F(DesktopScripts, CutAndForeignFilesAreRefusedByEveryWayIn) {
  ASSERT_TRUE(Start({"-ini", Write("s.vn", kPlainStartup)}));
  const std::string whole = dir_ + "/two.zdx", cut = dir_ + "/cut.zdx";
  std::string noise;
  for (uint32_t i = 0, x = 7; i < 3000; ++i) noise.push_back(char((x = x * 1103515245u + 12345) >> 16));
  const std::string garbage = Write("garbage.zdx", noise), line = Write("line.zdx", "one line of text\n");
  struct Seen {
    std::string path;
    bool refused = false;
    size_t boxes = 0;
    std::string box;
  };
  std::vector<Seen> seen;
  auto open = [&](const std::string& p, const std::function<void*()>& how) {
    Seen s{p};
    const size_t before = boxes_.size();
    s.refused = how() == nullptr;
    s.boxes = boxes_.size() - before;
    if (s.boxes) s.box = boxes_.back();
    seen.push_back(s);
  };
  size_t recentAfter = 99, boxesBeforeScript = 0;
  std::vector<std::function<bool()>> steps = Typing({
      "d = ObjCreate(\"OBJ_DOCUMENT\"); x = (1:4000) / 100;",
      "for (k in 1:2) { p = ObjCreate(\"OBJ_PAGE\"); ObjSet(d, 1, p); U = ObjCreate(\"OBJ_LAYER\"); "
      "L = ObjCreate(\"OBJ_LAYER\"); ObjSet(p, 1, [U, L]); ObjSet(U, 20, ObjCreate(\"OBJ_XYDATASET\", \"u\", x, x)); "
      "ObjSet(L, 20, ObjCreate(\"OBJ_XYDATASET\", \"a\", x, k * x)); "
      "ObjSet(L, 20, ObjCreate(\"OBJ_XYDATASET\", \"b\", x, x / k)); }",
      "if (ObjSet(d, 18, \"" + whole + "\")) { print \"saved\" }",
      "ObjDestroy(d);",
  });
  steps.push_back([&] {
    if (!AtPrompt() || !ConsoleHas("saved")) return false;
    std::ifstream in(whole, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Write("cut.zdx", bytes.substr(0, bytes.size() / 2));
    for (const std::string& p : {cut, garbage, line}) open(p, [&] { return AppOpenDocumentFile(p); });
    // The recent-file list: the entry goes when its file does not open.
    AddToRecentFileList(cut);
    for (size_t i = 0; i < RecentFileList().size(); ++i)
      if (RecentFileList()[i] == cut) open(cut, [&] {
          OpenRecentFile(int(i));
          return GetPageTemplate()->FindDocument(cut, false);
        });
    recentAfter = size_t(std::count(RecentFileList().begin(), RecentFileList().end(), cut));
    boxesBeforeScript = boxes_.size();
    return Type(("d3 = ObjCreate(\"OBJ_DOCUMENT\", \"" + cut + "\"); if (d3 == 0) { print \"no document\" }").c_str());
  });
  size_t documentsLeft = 99;
  steps.push_back([&] {
    if (!AtPrompt() || !ConsoleHas("no document")) return false;
    documentsLeft = GetPageTemplate()->Documents().size();
    g_mainFrame->close();
    return true;
  });
  Drive(steps);
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  ASSERT_EQ(seen.size(), 4u);
  for (const Seen& s : seen) {
    EXPECT_TRUE(s.refused) << s.path;
    EXPECT_EQ(s.boxes, 1u) << s.path;
    EXPECT_EQ(s.box.rfind(s.path, 0), 0u) << s.box;  // the box starts with the file's name
  }
  for (size_t i : {size_t(0), size_t(3)}) {
    EXPECT_NE(seen[i].box.find("damaged"), std::string::npos) << seen[i].box;
    EXPECT_NE(seen[i].box.find("\"Data "), std::string::npos) << seen[i].box;
  }
  for (size_t i : {size_t(1), size_t(2)})
    EXPECT_NE(seen[i].box.find("is not a Korvane document"), std::string::npos) << seen[i].box;
  EXPECT_EQ(recentAfter, 0u);
  // The script's attempt: 0, and its own box naming the damage.
  ASSERT_GT(boxes_.size(), boxesBeforeScript);
  EXPECT_NE(boxes_.back().find(cut + ": the file is damaged"), std::string::npos) << boxes_.back();
  EXPECT_EQ(documentsLeft, 0u);
}

// Damage that does not stop an open, met through File > Open: a document
// whose named maps were overwritten (one of them the properties of the
// shown layer, read at every drawing), and one whose summary information
// the file no longer holds whole. Both open without a box; the Event
// Viewer names each damaged part once, with its file.
TEST_F(DesktopScripts, DamagedMapsAndSummaryOpenAndAreSaidOnce) {
  const std::string good = dir_ + "/good.zdx";
  const std::string made = "cd '" + dir_ + "' && '" + bin_dir() +
                           "quillet' -e 'd = ObjCreate(\"OBJ_DOCUMENT\"); p = ObjCreate(\"OBJ_PAGE\"); "
                           "ObjSet(d, 1, p); L = ObjCreate(\"OBJ_LAYER\"); ObjSet(p, 1, L); "
                           "m = ObjCreate(\"OBJ_MAP\"); ObjSet(m, 1, \"k\", \"kept\"); ObjSet(d, 300, m, \"notes\"); "
                           "n = ObjCreate(\"OBJ_MAP\"); ObjSet(n, 1, \"clip-xmax\", 5); ObjSet(L, 300, n, \"props\"); "
                           "ObjSet(d, 18, \"good.zdx\");' >/dev/null 2>&1";
  ASSERT_EQ(std::system(made.c_str()), 0);
  const std::string maps = dir_ + "/maps.zdx", summary = dir_ + "/summary.zdx";
  for (const std::string& p : {maps, summary}) ASSERT_EQ(std::system(("cp '" + good + "' '" + p + "'").c_str()), 0);
  const std::vector<std::string> zeroed = ZeroStreams(maps, "Map ");
  ASSERT_EQ(zeroed.size(), 2u);
  ASSERT_TRUE(ClaimMoreThanHeld(summary, "\005SummaryInformation"));
  ASSERT_TRUE(Start({"-ini", Write("s.vn", kPlainStartup)}));
  std::string chosen;
  SetFileDialogHook([&](QFileDialog* d) {
    d->selectFile(QString::fromStdString(chosen));
    return int(QDialog::Accepted);
  });
  auto open = [&](const std::string& p) {
    chosen = p;
    return g_mainFrame->SendMessage(WM_COMMAND, 57601, 0) == 1;
  };
  std::vector<std::string> rows;
  size_t documents = 0;
  int redraws = 0;
  Drive({
      [&] { return AtPrompt() && open(maps); },
      [&] {
        // Drawn a few times over: the layer's properties are read each time.
        if (GetPageTemplate()->Documents().size() != 1) return false;
        CZdxDoc* doc = GetPageTemplate()->Documents().front();
        if (doc->GetCurrentPage() && doc->GetCurrentPage()->m_view) doc->GetCurrentPage()->m_view->RedrawPage(nullptr);
        return ++redraws == 5;
      },
      [&] { return open(summary); },
      [&] {
        if (GetPageTemplate()->Documents().size() != 2) return false;
        documents = GetPageTemplate()->Documents().size();
        Shot("damaged_maps_and_summary");
        rows = EventRows();
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_EQ(documents, 2u);
  EXPECT_TRUE(boxes_.empty()) << testing::PrintToString(boxes_);
  auto count = [&rows](const std::string& text) {
    return std::count_if(rows.begin(), rows.end(), [&](const std::string& r) { return r.find(text) != std::string::npos; });
  };
  for (const std::string& stream : zeroed)
    EXPECT_EQ(count("The stream \"" + stream + "\" of " + maps + " is damaged"), 1) << stream << ": "
                                                                                   << testing::PrintToString(rows);
  EXPECT_EQ(count("The summary information of " + summary + " is damaged"), 1) << testing::PrintToString(rows);
}

// On the command line a document cut short, and a file that is no
// document, end start-up with the reason on standard error.
TEST_F(DesktopScripts, CutAndForeignFilesOnTheCommandLineSayWhy) {
  // A saved document from the page model, cut in half.
  const std::string whole = dir_ + "/two.zdx";
  const std::string made = "cd '" + dir_ + "' && '" + bin_dir() +
                           "quillet' -e 'd = ObjCreate(\"OBJ_DOCUMENT\"); p = ObjCreate(\"OBJ_PAGE\"); "
                           "ObjSet(d, 1, p); L = ObjCreate(\"OBJ_LAYER\"); ObjSet(p, 1, L); x = (1:4000) / 100; "
                           "ObjSet(L, 20, ObjCreate(\"OBJ_XYDATASET\", \"a\", x, x)); "
                           "ObjSet(L, 20, ObjCreate(\"OBJ_XYDATASET\", \"b\", x, 2 * x)); ObjSet(d, 18, \"two.zdx\");' "
                           ">/dev/null 2>&1";
  [[maybe_unused]] const int rc = std::system(made.c_str());
  std::ifstream in(whole, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 20000u);
  struct Case {
    std::string path, reason;
  } cases[] = {
      {Write("cut.zdx", bytes.substr(0, bytes.size() / 2)), ": the file is damaged"},
      // Under a document's name, in the words every way of opening says it.
      {Write("garbage.zdx", std::string("\x01\xfe\x7fgarbage\x00\x10", 12) + std::string(500, '\x9c')),
       " is not a Korvane document."},
      {Write("line.zdx", "one line of text\n"), " is not a Korvane document."},
  };
  for (const Case& c : cases) {
    const std::string err = dir_ + "/stderr.txt";
    // A box nobody closes would hold start-up: the time-out ends it.
    const std::string cmd = "cd '" + dir_ + "' && QT_QPA_PLATFORM=offscreen timeout 120 '" + bin_dir() +
                            "korvane' '" + c.path + "' >/dev/null 2>'" + err + "' </dev/null";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << c.path;
    std::ifstream e(err);
    std::stringstream text;
    text << e.rdbuf();
    EXPECT_NE(text.str().find("korvane: " + c.path + c.reason), std::string::npos) << text.str();
    // Said once.
    size_t said = 0;
    for (size_t at = text.str().find(c.path + c.reason); at != std::string::npos;
         at = text.str().find(c.path + c.reason, at + 1))
      ++said;
    EXPECT_EQ(said, 1u) << text.str();
  }
}

// The shipped start-up script by the menus: File > Open of a data file
// (filter "Data File (*.asc *.dat *.csv)") plots its columns as Plot > Plot text
// file... does, and neither that nor Plot > New diagram page leaves an
// answer at the prompt, as if the user had typed it.
TEST_F(DesktopScripts, FileOpenPlotsADataFileAndMenuCommandsPrintNothing) {
  const std::string shipped = bin_dir() + "startup/startup.vn";
  const std::string data = Write("run.dat", "time volts amps\n0 1 5\n1 2 4\n2 4 3\n3 8 2\n");
  ASSERT_TRUE(Start({"-ini", shipped}));
  SetFileDialogHook([&](QFileDialog* d) {
    d->selectFile(QString::fromStdString(data));
    return int(QDialog::Accepted);
  });
  std::string before, added;
  std::vector<std::string> plotted;
  Drive({
      [&] {
        if (!AtPrompt()) return false;
        before = Console();
        return Menu(57601);
      },
      [&] {
        if (!AtPrompt() || GetPageTemplate()->Documents().size() != 1) return false;
        CDocPage* page = GetPageTemplate()->Documents().front()->GetCurrentPage();
        for (CLayer* l : page->GetLayerList()->Layers())
          for (diagram::CDataSet* ds : l->DataSets().Items()) plotted.push_back(ds->GetInfoText());
        return Menu(0, "&New diagram page");
      },
      [&] {
        if (!AtPrompt() || GetPageTemplate()->Documents().size() != 2) return false;
        added = Console().substr(before.size());
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0);
  SetFileDialogHook(nullptr);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_EQ(plotted, (std::vector<std::string>{"volts", "amps"}));
  EXPECT_EQ(added.find_first_of("0123456789"), std::string::npos) << added;
  for (const std::string& b : boxes_) EXPECT_EQ(b.rfind("Save changes to ", 0), 0u) << b;
}

// Data files by both ways in, with the shipped start-up script: the lines
// before the first line of numbers are a header, whose text names the
// curves and the x axis (a unit in brackets or parentheses with its name);
// below it an empty cell or a line of text is a gap (a line of text said in
// the Event Viewer), never a 0 and never the start of the data. Semicolons
// between numbers with decimal commas are read as such, a column without a
// number is left out and said, a wide file says how many curves it made. A
// file with nothing to plot is refused in a box, and no empty document
// stays behind.
TEST_F(DesktopScripts, DataFilesPlotTheirNumbersWithGapsOrSayWhyNot) {
  const std::string shipped = bin_dir() + "startup/startup.vn";
  ASSERT_TRUE(Start({"-ini", shipped}));
  // A file of 102 columns: 101 curves.
  std::string wide, widePlot = "column 1";
  for (int line = 0; line < 2; ++line) {
    for (int k = 0; k < 102; ++k) wide += std::to_string(line + k) + (k < 101 ? " " : "\n");
  }
  for (int k = 1; k < 102; ++k)
    widePlot += " | column " + std::to_string(k + 1) + ": 0 " + std::to_string(k) + ", 1 " + std::to_string(k + 1);
  enum Way { kOpen, kMenu };  // File > Open; Plot > Plot text file...
  struct Case {
    const char* name;
    std::string text;
    Way way;
    std::string plot;   // the x title, then each curve: "name: x y, x y"; "" when nothing is made
    std::string event;  // the Event Viewer's new row (source|text), the path left out
    std::string box;    // the box's text, the path left out
  } cases[] = {
      {"plain.dat", "0 1\n1 2\n2 3\n", kOpen, "column 1 | column 2: 0 1, 1 2, 2 3", "", ""},
      {"plain.dat", "0 1\n1 2\n2 3\n", kMenu, "column 1 | column 2: 0 1, 1 2, 2 3", "", ""},
      {"header.dat", "time volts amps\n0 1 5\n1 2 4\n", kOpen, "time | volts: 0 1, 1 2 | amps: 0 5, 1 4", "", ""},
      {"logger.dat", "t v\n1 1\n2 2\nlogger restart\n4 4\n5 5\n", kOpen, "t | v: 1 1, 2 2, nan nan, 4 4, 5 5",
       "Plot text file|: 1 line below the header holds text where numbers belong, plotted as gaps (the first: "
       "line 4, \"logger restart\").",
       ""},
      // A first line of numbers with a cell of text and no names above it
      // is a row, File > Open as the menu; the note quotes it.
      {"errcell.csv", "1;ERR;5\n2;3;6\n3;4;7\n", kOpen, "column 1 | column 2: 1 nan, 2 3, 3 4 | column 3: 1 5, 2 6, 3 7",
       "Plot text file|: 1 line holds text where numbers belong, plotted as gaps (the first: line 1, \"1;ERR;5\").",
       ""},
      // ", " makes a column blank on every line, which is left out.
      {"cells.csv", "time, volts\n0, 1\n1,\n2, 4\n", kMenu, "time | volts: 0 1, 1 nan, 2 4", "", ""},
      {"words.dat", "a b\nc d\n", kOpen, "", "Open|: nothing to plot: no line holds two numbers, a value of x and one of y.",
       ": nothing to plot: no line holds two numbers, a value of x and one of y."},
      {"words.dat", "a b\nc d\n", kMenu, "", "",
       ": nothing to plot: no line holds two numbers, a value of x and one of y."},
      // Units stay with their names: split at runs of blanks, at tabs, or
      // joined to the name before them. The file is UTF-8, the dataset's
      // text Windows-1252, as every script text.
      {"units.dat", "t [s]  T [\u00b0C]\n0 20\n1 21\n", kOpen, "t [s] | T [\xb0" "C]: 0 20, 1 21", "", ""},
      {"units.dat", "t [s] T [\u00b0C] p (bar)\n0 20 1\n1 21 2\n", kMenu,
       "t [s] | T [\xb0" "C]: 0 20, 1 21 | p (bar): 0 1, 1 2", "", ""},
      {"tabs.dat", "Zeit (s)\tWert 1\n0\t5\n1\t6\n", kOpen, "Zeit (s) | Wert 1: 0 5, 1 6", "", ""},
      // Decimal commas between semicolons, by File > Open as by the menu;
      // a file that reads neither way is refused.
      {"de.csv", "Zeit;Wert\n1,5;2,5\n3;4,25\n", kOpen, "Zeit | Wert: 1.5 2.5, 3 4.25", "", ""},
      {"de.csv", "Zeit (s);Wert\n1,5;2,5\n", kMenu, "Zeit (s) | Wert: 1.5 2.5", "", ""},
      {"mixed.csv", "x;y\n1,5;2,5\n1,5,2;3\n", kOpen, "",
       "Open|: nothing to plot: line 2 reads as numbers with semicolons between them and decimal commas, line 3 "
       "only with blanks, commas and semicolons mixed; read either way, values would be wrong.",
       ": nothing to plot: line 2 reads as numbers with semicolons between them and decimal commas, line 3 only "
       "with blanks, commas and semicolons mixed; read either way, values would be wrong."},
      // One way of writing numbers for the whole file: thousands grouped as
      // a spreadsheet saves them, decimal commas between tabs, lines of only
      // x among decimal commas gaps in y (preambles of any length:
      // data_dialects).
      {"grouped.csv", "Zeit;Druck\n0;1.013,25\n1;1.136,71\n", kOpen, "Zeit | Druck: 0 1013.25, 1 1136.71", "", ""},
      {"tabs.csv", "Zeit\tWert\n1,5\t2,5\n", kMenu, "Zeit | Wert: 1.5 2.5", "", ""},
      {"pairs.csv", "a;b\n1,5;2,5\n2,5;3,5\n3,4\n4,5\n", kMenu, "a | b: 1.5 2.5, 2.5 3.5, 3.4 nan, 4.5 nan", "",
       ""},
      {"quoted.csv", "\"Zeit\";\"Wert\";\"Kommentar\"\n0,5;1,5;\"ok\"\n", kMenu, "", "",
       ": nothing to plot: column 3 holds text on every line with numbers (the first: line 2, \"ok\"); a data file "
       "holds only numbers in its columns, x first, then one or more of y."},
      // Units close names; a split that does not line up names nothing.
      {"channels.dat", "ch 1 [V] ch 2 [V] ch 3 [V]\n1 2 3\n", kOpen, "ch 1 [V] | ch 2 [V]: 1 2 | ch 3 [V]: 1 3", "",
       ""},
      {"loose.dat", "a b c d e\n1 2 3\n", kOpen, "column 1 | column 2: 1 2 | column 3: 1 3", "", ""},
      {"cells.csv", "t,a,b\n1,,2\n2,,3\n", kOpen, "t | b: 1 2, 2 3",
       "Plot text file|: column 2 (\"a\") holds no number, left out.", ""},
      {"dates.csv", "1990-01-01,1,2\n1990-01-02,3,4\n", kMenu, "", "",
       ": nothing to plot: column 1 holds text on every line with numbers (the first: line 1, \"1990-01-01\"); a "
       "data file holds only numbers in its columns, x first, then one or more of y."},
      {"wide.dat", wide.c_str(), kMenu, widePlot, "Plot text file|: 101 curves made, one for each column after the first.",
       ""},
      // Separators mixed on every line are refused with the reason; words
      // that mark a missing value and quoted empty cells are gaps in a line
      // of numbers, never its header (the rest: data_dialects).
      {"mixed2.csv", "1, 2;3\n2, 3;4\n", kOpen, "",
       "Open|: nothing to plot: line 1 reads as numbers only with blanks, commas and semicolons mixed, not one way "
       "for every line; read so, values would be wrong.",
       ": nothing to plot: line 1 reads as numbers only with blanks, commas and semicolons mixed, not one way for "
       "every line; read so, values would be wrong."},
      {"missing.csv", "x;y;z\n1;n/a;3\n2;\"\";6\n3;5;-\n", kMenu, "x | y: 1 nan, 2 nan, 3 5 | z: 1 3, 2 6, 3 nan", "",
       ""},
  };
  std::string chosen;
  SetFileDialogHook([&](QFileDialog* d) {
    d->selectFile(QString::fromStdString(chosen));
    return int(QDialog::Accepted);
  });
  // The start-up script's own file dialog (Plot text file...).
  QTimer answer;
  answer.setInterval(20);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      AcceptInFileDialog(d, QString::fromStdString(chosen));
    }
  });
  answer.start();
  auto plotOf = [](CZdxDoc* doc) {
    std::string out;
    CDocPage* page = doc ? doc->GetCurrentPage() : nullptr;
    for (CLayer* l : page && page->GetLayerList() ? page->GetLayerList()->Layers() : std::vector<CLayer*>()) {
      if (l->DataSets().Items().empty()) continue;
      out += reinterpret_cast<CTextBlock*>(l->GetAxisList().GetXTitle())->GetText();
      for (diagram::CDataSet* ds : l->DataSets().Items()) {
        out += " | " + ds->GetInfoText() + ":";
        int32_t n = 0;
        XY_GetNPoints(ds->LibraryHandle(), &n, 0);
        std::vector<double> x(size_t(n) + 1), y(size_t(n) + 1);
        if (n > 0 && XY_GetData(ds->LibraryHandle(), x.data(), y.data(), 0, 0, 0) != 1) return out + " unreadable";
        for (int32_t i = 1; i <= n; ++i) {
          char point[64];
          std::snprintf(point, sizeof point, "%s %g %g", i > 1 ? "," : "", std::isnan(x[i]) ? NAN : x[i],
                        std::isnan(y[i]) ? NAN : y[i]);
          out += point;
        }
      }
    }
    return out;
  };
  // Per case: the file chosen by its way in; then, once the command has
  // ended with a new document or a box, what it made and said.
  std::vector<std::string> seen;
  bool busy = false;
  size_t documents = 0, events = 0;
  std::vector<std::function<bool()>> steps;
  for (const Case& c : cases) {
    steps.push_back([&] {
      if (busy || !AtPrompt()) return false;  // a file dialog's own loop comes here too
      busy = true;
      chosen = Write(c.name, c.text);
      boxes_.clear();
      documents = GetPageTemplate()->Documents().size();
      events = EventRows().size();
      if (c.way == kOpen) Menu(57601);
      else Menu(0, "&Plot text file...");
      busy = false;
      return true;
    });
    steps.push_back([&] {
      const size_t now = GetPageTemplate()->Documents().size();
      if (busy || !AtPrompt() || (now == documents && boxes_.empty())) return false;
      for (int i = 0; i < 20; ++i) QApplication::processEvents();
      std::string event;
      std::vector<std::string> rows = EventRows();
      for (size_t k = 0; k + events < rows.size(); ++k) event += rows[k];  // the newest stand on top
      std::string line = std::string(c.name) + (c.way == kOpen ? " open" : " menu") + " | " +
                         (now == documents + 1 ? plotOf(GetPageTemplate()->Documents().back())
                                               : "documents " + std::to_string(now - documents)) +
                         " | event " + event + " | box " + (boxes_.empty() ? "" : boxes_.front());
      for (size_t at; (at = line.find(chosen)) != std::string::npos;) line.erase(at, chosen.size());  // paths vary
      seen.push_back(line);
      return true;
    });
  }
  steps.push_back([&] {
    if (!AtPrompt()) return false;
    boxes_.clear();
    g_mainFrame->close();
    return true;
  });
  Drive(steps);
  EXPECT_EQ(app_->Run(), 0);
  answer.stop();
  SetFileDialogHook(nullptr);
  EXPECT_FALSE(timed_out_) << Console();
  std::vector<std::string> wanted;
  for (const Case& c : cases)
    wanted.push_back(std::string(c.name) + (c.way == kOpen ? " open" : " menu") + " | " +
                     (c.plot.empty() ? "documents 0" : c.plot) + " | event " + c.event + " | box " + c.box);
  EXPECT_EQ(seen, wanted);
}

// A start-up script's OnOpenDocumentCallback takes the file it is handed
// whatever it answers (also with no return at all), except a text: the
// reason it declines, which the user is told.
TEST_F(DesktopScripts, OpenCallbackTakesTheFileUnlessItAnswersAText) {
  const std::string script = std::string(kPlainStartup) +
                             "def OnOpenDocumentCallback(path) {\n"
                             "  if (path == \"" + dir_ + "/text.csv\") { return \"not mine\" }\n"
                             "  if (path == \"" + dir_ + "/zero.csv\") { return 0 }\n"
                             "  taken = path;\n"
                             "}\n";
  ASSERT_TRUE(Start({"-ini", Write("s.vn", script)}));
  struct Case {
    const char* name;
    bool taken;
    std::string box;
  } cases[] = {{"none.csv", true, ""}, {"zero.csv", true, ""}, {"text.csv", false, "not mine"}};
  std::string chosen;
  SetFileDialogHook([&](QFileDialog* d) {
    d->selectFile(QString::fromStdString(chosen));
    return int(QDialog::Accepted);
  });
  std::vector<std::string> seen;
  Drive({[&] {
    if (!AtPrompt()) return false;
    for (const Case& c : cases) {
      chosen = Write(c.name, "1,2\n");
      boxes_.clear();
      Menu(57601);
      seen.push_back(std::string(c.name) + "|" + (LastOpenFailure().empty() ? "taken" : "refused") + "|" +
                     (boxes_.empty() ? "" : boxes_.front()));
    }
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app_->Run(), 0);
  SetFileDialogHook(nullptr);
  EXPECT_FALSE(timed_out_) << Console();
  std::vector<std::string> wanted;
  for (const Case& c : cases)
    wanted.push_back(std::string(c.name) + "|" + (c.taken ? "taken" : "refused") + "|" + c.box);
  EXPECT_EQ(seen, wanted);
}

// What the event window says of an opening the user or a signal stopped.
const char* const kInterrupted = ": the opening was interrupted; nothing of the file was opened.";

// File > Open of a FIFO whose writer sends a burst and then nothing: the
// script function that reads it (ReadDataColumns) is ended by SIGTERM, sent
// amid the burst, and the opening is noted as interrupted, with no box and
// no error in the event window; the program then ends.
TEST_F(DesktopScripts, OpenOfAFifoEndedBySignalIsInterrupted) {
  const std::string script = std::string(kPlainStartup) + "loadlib(\"lm_lib\");\n" +
                             "def OnOpenDocumentCallback(path) {\n"
                             "  values = ReadDataColumns(path);\n"
                             "}\n";
  ASSERT_TRUE(Start({"-ini", Write("s.vn", script)}));
  const std::string fifo = dir_ + "/run.csv";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  // The writer's end, held until the program has ended: the read waits on
  // it once the burst is taken.
  const int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::atomic<bool> ended{false};
  std::thread writer([fd, &ended] {
    std::string lines;
    while (lines.size() < 65536) lines += "3;4\n";
    // Past the pipe's room each write waits until the program reads, so
    // that the signal comes while it takes in the burst; a program that
    // never reads leaves the writer once it has ended.
    if (write(fd, "x;y\n", 4) != 4) return;
    for (size_t sent = 0; sent < (size_t(1) << 20);) {
      pollfd room{fd, POLLOUT, 0};
      if (poll(&room, 1, 100) <= 0) {
        if (ended) return;
        continue;
      }
      const ssize_t n = write(fd, lines.data(), lines.size());
      if (n < 0 && errno == EAGAIN) continue;
      if (n <= 0) return;
      sent += size_t(n);
    }
    kill(getpid(), SIGTERM);
  });
  SetFileDialogHook([&](QFileDialog* d) {
    d->selectFile(QString::fromStdString(fifo));
    return int(QDialog::Accepted);
  });
  std::string failure;
  std::vector<std::string> rows;
  Drive({[&] {
    if (!AtPrompt()) return false;
    boxes_.clear();
    Menu(57601);
    failure = LastOpenFailure();
    rows = EventRows();
    // Not ended by the signal: closed here, the test failing below.
    if (failure != fifo + kInterrupted) g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app_->Run(), 0);
  SetFileDialogHook(nullptr);
  ended = true;
  writer.join();
  close(fd);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_EQ(failure, fifo + kInterrupted);
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Open|" + fifo + kInterrupted), rows.end())
      << ::testing::PrintToString(rows);
  for (const std::string& r : rows) EXPECT_EQ(r.find("failed (error"), std::string::npos) << r;
}

// File > Open of a data file that is a FIFO whose writer sends two lines
// and then waits, with the shipped start-up script: the windows go on
// painting while it reads, the status bar counting the lines read; Escape
// ends the reading as it ends a running script, with one sentence in the
// event window, no box and no document begun; the program goes on, and the
// next data file opened plots. A second File > Open while the file reads
// asks whether to stop, and "Yes" lets the reading go on.
TEST_F(DesktopScripts, FileOpenOfASlowFifoPaintsAndEndsOnEscape) {
  ASSERT_TRUE(Start({"-ini", bin_dir() + "startup/startup.vn"}));
  const std::string fifo = dir_ + "/slow.csv";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  // The writer's end, open for the whole case: the reading waits on it once
  // the two lines are taken.
  const int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(8, write(fd, "x,y\n1,2\n", 8));
  const std::string data = Write("run.csv", "x,y\n1,2\n2,4\n3,9\n");
  std::string chosen = fifo;
  SetFileDialogHook([&](QFileDialog* d) {
    d->selectFile(QString::fromStdString(chosen));
    return int(QDialog::Accepted);
  });
  auto openLater = [] { QTimer::singleShot(0, [] { Menu(57601); }); };
  std::string reading, failure, statusAfter;
  std::vector<std::string> rows, plotted, boxesWhileReading;
  size_t documentsAfterEscape = 9;
  int paints = 0;
  struct PaintCount : QObject {
    int* count;
    explicit PaintCount(int* c) : count(c) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++*count;
      return false;
    }
  } painted(&paints);
  Drive({
      [&] {
        if (!AtPrompt()) return false;
        openLater();
        return true;
      },
      [&] {
        const std::string status = g_mainFrame->StatusText().toStdString();
        if (status.find("2 lines read") == std::string::npos) return false;
        reading = status;
        Shot("fifo_reading");
        // The status bar's pane is painted again while the file reads.
        g_mainFrame->statusBar()->installEventFilter(&painted);
        g_mainFrame->statusBar()->update();
        return true;
      },
      [&] {
        if (paints == 0) return false;
        g_mainFrame->statusBar()->removeEventFilter(&painted);
        // A second File > Open meanwhile asks, and "Yes" (the boxes' OK
        // here) lets the reading go on.
        Menu(57601);
        boxesWhileReading = boxes_;
        boxes_.clear();
        QCoreApplication::postEvent(g_mainFrame, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        return true;
      },
      [&] {
        if (!AtPrompt() || LastOpenFailure().empty()) return false;
        failure = LastOpenFailure();
        rows = EventRows();
        documentsAfterEscape = GetPageTemplate()->Documents().size();
        statusAfter = g_mainFrame->StatusText().toStdString();
        chosen = data;
        openLater();
        return true;
      },
      [&] {
        if (!AtPrompt() || GetPageTemplate()->Documents().size() != 1) return false;
        CDocPage* page = GetPageTemplate()->Documents().front()->GetCurrentPage();
        for (CLayer* l : page->GetLayerList()->Layers())
          for (diagram::CDataSet* ds : l->DataSets().Items()) plotted.push_back(ds->GetInfoText());
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0);
  SetFileDialogHook(nullptr);
  close(fd);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_EQ(reading, "Reading " + fifo + ": 2 lines read");
  EXPECT_EQ(boxesWhileReading.size(), 1u) << testing::PrintToString(boxesWhileReading);
  if (!boxesWhileReading.empty()) {
    EXPECT_EQ(boxesWhileReading.front().rfind("Please wait.", 0), 0u) << boxesWhileReading.front();
  }
  EXPECT_EQ(failure, fifo + kInterrupted);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "Open|" + fifo + kInterrupted), 1) << testing::PrintToString(rows);
  EXPECT_EQ(documentsAfterEscape, 0u);
  EXPECT_EQ(statusAfter.find("Reading"), std::string::npos) << statusAfter;
  EXPECT_EQ(plotted, (std::vector<std::string>{"y"}));
  for (const std::string& b : boxes_) EXPECT_EQ(b.rfind("Save changes to ", 0), 0u) << b;
}

// A script function that had begun its page when Escape stopped its
// reading leaves nothing: the shown page document it made closes unsaved,
// and the program goes on at the prompt.
TEST_F(DesktopScripts, EscapeAmidAnOpeningClosesThePageItBegan) {
  const std::string script = std::string(kPlainStartup) + "loadlib(\"lm_lib\");\n" +
                             "def OnOpenDocumentCallback(path) {\n"
                             "  d = ObjCreate(\"OBJ_DOCUMENT\"); p = ObjCreate(\"OBJ_PAGE\"); ObjSet(d, 1, p);\n"
                             "  values = ReadDataColumns(path);\n"
                             "}\n";
  ASSERT_TRUE(Start({"-ini", Write("s.vn", script)}));
  const std::string fifo = dir_ + "/slow.csv";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  const int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(4, write(fd, "x,y\n", 4));
  SetFileDialogHook([&](QFileDialog* d) {
    d->selectFile(QString::fromStdString(fifo));
    return int(QDialog::Accepted);
  });
  size_t whileReading = 0, afterEscape = 9;
  Drive({
      [&] {
        if (!AtPrompt()) return false;
        QTimer::singleShot(0, [] { Menu(57601); });
        return true;
      },
      [&] {
        if (g_mainFrame->StatusText().toStdString().find("1 line read") == std::string::npos) return false;
        whileReading = GetPageTemplate()->Documents().size();
        QCoreApplication::postEvent(g_mainFrame, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        return true;
      },
      [&] {
        if (!AtPrompt() || LastOpenFailure().empty()) return false;
        afterEscape = GetPageTemplate()->Documents().size();
        return Type("print \"still here\"");
      },
      [&] {
        if (!AtPrompt() || !ConsoleHas("still here")) return false;
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0);
  SetFileDialogHook(nullptr);
  close(fd);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_EQ(whileReading, 1u);
  EXPECT_EQ(afterEscape, 0u);
  EXPECT_TRUE(boxes_.empty()) << testing::PrintToString(boxes_);
}

}  // namespace

namespace {

// Files whose names hold characters of Western European languages ("ä", in a
// folder "Ordner_ä") open by every way in with the shipped start-up script:
// the command line, File > Open of a data file, a netCDF file and a
// document, the recent-file list and the start-up script's own file dialog
// (Plot text file...). A name scripts cannot hold ("Δt_data.dat") is refused
// with that reason and never reaches the script as another name; such a name
// that is not there is said to be missing.
TEST_F(DesktopScripts, NamesWithUmlautsOpenByEveryWayIn) {
  const std::string folder = dir_ + "/Ordner_\xC3\xA4";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string points = "0 1\n1 2\n2 3\n";
  const std::string dat = Write("Ordner_\xC3\xA4/Messung_\xC3\xA4.dat", points);
  const std::string greek = Write("Ordner_\xC3\xA4/\xCE\x94t_data.dat", points);
  Write("Ordner_\xC3\xA4/?t_data.dat", "0 7\n1 8\n");  // what the Greek name would read as
  const std::string cdl = Write("m.cdl",
                                "netcdf m {\ndimensions:\n  time = 3 ;\nvariables:\n  double time(time) ;\n"
                                "  double volts(time) ;\ndata:\n  time = 0, 1, 2 ;\n  volts = 1, 2, 3 ;\n}\n");
  const std::string nc = folder + "/Messung_\xC3\xA4.nc";
  ASSERT_EQ(std::system(("ncgen -o '" + nc + "' '" + cdl + "'").c_str()), 0);
  const std::string zdx = folder + "/Messung_\xC3\xA4.zdx";
  // The command line: the data file plotted while the program starts.
  ASSERT_TRUE(Start({dat})) << LastOpenFailure();
  const size_t fromCommandLine = GetPageTemplate()->Documents().size();
  auto ncDialog = []() -> QWidget* {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->findChild<QComboBox*>(QString::number(ncdf::kIdType))) return w;
    return nullptr;
  };
  std::string chosen;
  SetFileDialogHook([&](QFileDialog* d) {
    d->selectFile(QString::fromStdString(chosen));
    return int(QDialog::Accepted);
  });
  QTimer answer;  // the start-up script's own file dialog
  answer.setInterval(20);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      AcceptInFileDialog(d, QString::fromStdString(chosen));
    }
  });
  answer.start();
  std::vector<std::string> seen;
  size_t documents = 0;
  bool busy = false;
  // One way in: `act` opens, then the new page document (or the netCDF
  // dialog, or a box) is what it did.
  auto way = [&](const char* name, std::function<void()> act) {
    return std::vector<std::function<bool()>>{
        [&, act] {
          if (busy || !AtPrompt()) return false;
          busy = true;
          boxes_.clear();
          documents = GetPageTemplate()->Documents().size();
          act();
          busy = false;
          return true;
        },
        [&, name] {
          const size_t now = GetPageTemplate()->Documents().size();
          QWidget* dlg = ncDialog();
          if (busy || !AtPrompt() || (now == documents && boxes_.empty() && !dlg)) return false;
          std::string what;
          if (now == documents + 1) {
            const std::string file = GetPageTemplate()->Documents().back()->GetPathName();
            what = "opened " + (file.empty() ? std::string("a new page") : file);
          } else {
            what = dlg ? std::string("netCDF dialog") : "box " + (boxes_.empty() ? std::string() : boxes_.front());
          }
          for (size_t at; (at = what.find(dir_)) != std::string::npos;) what.replace(at, dir_.size(), "DIR");
          seen.push_back(std::string(name) + ": " + what);
          if (dlg)
            if (auto* close = dlg->findChild<QPushButton*>(QString::number(ncdf::kIdClose))) close->click();
          return true;
        }};
  };
  std::vector<std::function<bool()>> steps = Typing({
      "d = ObjCreate(\"OBJ_DOCUMENT\"); p = ObjCreate(\"OBJ_PAGE\"); ObjSet(d, 1, p);",
      // typed, so in the system's UTF-8
      "if (ObjSet(d, 18, \"" + zdx + "\")) { print \"saved\" }",
      "ObjDestroy(d);",
  });
  for (auto& ways : {way("open dat", [&] { chosen = dat; Menu(57601); }),
                     way("open nc", [&] { chosen = nc; Menu(57601); }),
                     way("open zdx", [&] { chosen = zdx; Menu(57601); }),
                     way("recent", [&] {
                       AddToRecentFileList(dat);
                       OpenRecentFile(0);
                     }),
                     way("plot text file", [&] { chosen = dat; Menu(0, "&Plot text file..."); }),
                     way("open greek", [&] { chosen = greek; Menu(57601); }),
                     way("open missing greek", [&] { chosen = folder + "/\xCE\xA9_none.dat"; Menu(57601); })})
    steps.insert(steps.end(), ways.begin(), ways.end());
  steps.push_back([&] {
    if (!AtPrompt()) return false;
    boxes_.clear();
    g_mainFrame->close();
    return true;
  });
  Drive(steps);
  EXPECT_EQ(app_->Run(), 0);
  answer.stop();
  SetFileDialogHook(nullptr);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_EQ(fromCommandLine, 1u);
  EXPECT_TRUE(ConsoleHas("saved")) << Console();
  const std::vector<std::string> wanted = {
      "open dat: opened a new page",
      "open nc: netCDF dialog",
      "open zdx: opened DIR/Ordner_\xC3\xA4/Messung_\xC3\xA4.zdx",
      "recent: opened a new page",
      "plot text file: opened a new page",
      "open greek: box DIR/Ordner_\xC3\xA4/\xCE\x94t_data.dat: the file's name holds a character scripts cannot "
      "hold, so no script can open it. Rename the file (the characters of Western European languages can be "
      "held).",
      // A name that is not there is said to be missing before anything else.
      "open missing greek: box DIR/Ordner_\xC3\xA4/\xCE\xA9_none.dat\nThe file or its folder cannot be found.",
  };
  EXPECT_EQ(seen, wanted);
}

// The German interface: the shipped start-up script's Plot menu, its file
// dialog, its Event Viewer line and its box speak German (the script asks
// the interface's language), as do the debugger's variable window and the
// script editor's refusal to save a character Windows-1252 lacks.
TEST_F(DesktopScripts, TheStartupScriptAndTheDebuggerSpeakGerman) {
  ASSERT_TRUE(Start({}, true));
  const std::string gaps = Write("gaps.dat", "0 1\n1 2\nabc def\n2 3\n");
  const std::string none = Write("none.dat", "abc\n");
  std::string chosen, dialogTitle;
  QTimer answer;  // the start-up script's own file dialog
  answer.setInterval(20);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      dialogTitle = d->windowTitle().toStdString();
      AcceptInFileDialog(d, QString::fromStdString(chosen));
    }
  });
  answer.start();
  std::vector<std::string> menu, events;
  size_t documents = 0;
  bool busy = false;
  Drive({[&] {
           if (!AtPrompt()) return false;
           for (QAction* top : g_mainFrame->menuBar()->actions())
             if (top->text() == QString::fromUtf8("&Darstellen") && top->menu())
               for (QAction* a : top->menu()->actions()) menu.push_back(a->text().toStdString());
           return true;
         },
         [&] {
           if (busy || !AtPrompt()) return false;
           busy = true;
           chosen = gaps;
           documents = GetPageTemplate()->Documents().size();
           Menu(0, "&Textdatei darstellen...");
           busy = false;
           return true;
         },
         [&] {
           if (busy || !AtPrompt() || GetPageTemplate()->Documents().size() != documents + 1) return false;
           for (int i = 0; i < 20; ++i) QApplication::processEvents();
           events = EventRows();
           return true;
         },
         [&] {
           if (busy || !AtPrompt()) return false;
           busy = true;
           boxes_.clear();
           chosen = none;
           Menu(0, "&Textdatei darstellen...");
           busy = false;
           return true;
         },
         [&] {
           if (busy || !AtPrompt() || boxes_.empty()) return false;
           boxes_.clear();
           g_mainFrame->close();
           return true;
         }});
  std::vector<std::string> box;
  SetMessageBoxScript([&](const std::string& text, unsigned) {
    box.push_back(text);
    boxes_.push_back(text);
    return int(IDOK);
  });
  EXPECT_EQ(app_->Run(), 0);
  answer.stop();
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_EQ(menu, (std::vector<std::string>{"&Neue Diagrammseite", "&Textdatei darstellen..."}));
  EXPECT_EQ(dialogTitle, "Die Spalten einer Textdatei darstellen");
  const std::string row = "Textdatei darstellen|" + gaps +
                          ": 1 Zeile enthält Text, wo Zahlen stehen sollten, als Lücke "
                          "dargestellt (Zeile 3, \"abc def\").";
  EXPECT_NE(std::find(events.begin(), events.end(), row), events.end()) << ::testing::PrintToString(events);
  ASSERT_FALSE(box.empty());
  EXPECT_EQ(box[0].rfind(none + ": nichts darzustellen: ", 0), 0u) << box[0];
  // The debugger's variable window and the script editor's refusal.
  CDebugVarWindow vars(nullptr);
  EXPECT_EQ(vars.windowTitle().toStdString(), "Variablen");
  EXPECT_EQ(vars.List()->headerItem()->text(0).toStdString(), "Name");
  EXPECT_EQ(vars.List()->headerItem()->text(1).toStdString(), "Wert");
  EXPECT_EQ(Tr("Line %1 holds a character that Windows-1252 cannot store; the file was not saved."),
            "Zeile %1 enthält ein Zeichen, das Windows-1252 nicht speichern kann; die Datei wurde nicht gespeichert.");
  x_get_text_set_lang(nullptr);  // the cases after this one read English texts
}

// The text editor hands a double-clicked line (UTF-8, as Qt holds it) to
// "EdLButtonDblClkCallback" in Windows-1252, as scripts hold text.
TEST_F(DesktopScripts, EditorLineReachesTheScriptAsScriptText) {
  const std::string script = std::string(kPlainStartup) +
                             "got = \"\";\n"
                             "def EdLButtonDblClkCallback(handle, line) { global got; got = line; }\n";
  ASSERT_TRUE(Start({"-ini", Write("s.vn", script)}));
  bool called = false;
  std::vector<std::function<bool()>> steps;
  steps.push_back([&] {
    if (!AtPrompt()) return false;
    called = GetFrameHost().CallEditorScript("EdLButtonDblClkCallback", 1, "Messung_\xC3\xA4 \xC2\xB0" "C");
    return true;
  });
  // The marker is joined, so that the echo of the typed line does not hold it.
  steps.push_back([] { return Type("if (got == \"Messung_\xC3\xA4 \xC2\xB0" "C\") { print \"same\" + \" line\" }"); });
  steps.push_back([&] {
    if (!AtPrompt() || !ConsoleHas("same line")) return false;
    g_mainFrame->close();
    return true;
  });
  Drive(steps);
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_TRUE(called);
  EXPECT_TRUE(ConsoleHas("same line")) << Console();
}

}  // namespace

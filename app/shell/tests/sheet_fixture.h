// What the property-dialog suites share: a page of two diagrams with data
// (in a scratch compound file), the desktop's dialogs installed, message
// boxes answered and recorded, and a way to drive the modal dialog that an
// opener shows.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "diagram/axis_list.h"
#include "diagram/dataset.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "diagram/layer_tools.h"
#include "dialogs/property_sheet.h"
#include "gui_test_app.h"
#include "lm_data/xy.h"
#include "model/axis_data.h"
#include "model/brenvik_settings.h"
#include "model/doc_page.h"
#include "model/page_view.h"
#include "dialogs/shell_base.h"
#include "shell/zdx_app.h"
#include "storage/cfb.h"
#include "zd_doc/zd_doc.h"

class SheetFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiTestApp(); }
  void SetUp() override {
    EnsureGuiTestApp();
    // The English texts of the messages and captions.
    if (const char* bin = std::getenv("KV_BIN_DIR")) {
      app = std::make_unique<CZdxApp>();
      app->m_programFolder = bin;
      ASSERT_EQ(app->LoadLanguageLibrary(1, false), 1);
    }
    char tmpl[] = "/tmp/kvsheetsXXXXXX";
    const int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    path = tmpl;
    ASSERT_TRUE(stg::succeeded(
        stg::create_file(path, stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE | stg::STGM_CREATE, 512, &root)));
    doc.SetRootStorage(root);
    page.SetDocument(&doc);
    GetBrenvikSettings().SetDefaults();
    upper = AddLayer(GdiRect{200, -1200, 1800, -300}, "Diagram1", 10.0);
    lower = AddLayer(GdiRect{200, -2400, 1800, -1500}, "Diagram2", 20.0);
    page.GetUndoStack().Clear();
    page.SetModifiedFlag(0);
    InstallPropertySheets();
    SetMessageBoxScript([this](const std::string& text, unsigned) {
      messages.push_back(text);
      return int(IDOK);
    });
  }
  void TearDown() override {
    SetMessageBoxScript(nullptr);
    RemovePropertySheets();
    for (CLayer* l : list.Layers()) l->ReleaseGraphics();
    std::remove(path.c_str());
  }
  // A diagram with 41 points, x from 0 to xMax.
  CLayer* AddLayer(GdiRect r, const char* name, double xMax) {
    auto* l = new CLayer();
    l->SetRect(r);
    list.AddLayer(l);
    l->SetName(name);
    std::vector<double> x(1, 0.0), y(1, 0.0);
    for (int i = 0; i < 41; ++i) {
      x.push_back(i * xMax / 40);
      y.push_back(i * 0.2);
    }
    auto* ds = new diagram::CXYDataSet();
    ds->CreateData("data", x.data(), y.data(), int32_t(y.size() - 1), 10);
    l->DataSets().AddDataSet(ds, 1);
    ds->Release();
    l->AxisData(0)->range.minimum = 0, l->AxisData(0)->range.maximum = 10;
    l->AxisData(1)->range.minimum = 0, l->AxisData(1)->range.maximum = 10;
    l->SetupGraphics(view.GetDC());
    l->RecalcLayout();
    return l;
  }
  // Runs `open` while `drive` handles the first modal dialog it shows;
  // the dialog must be of type D. `drive` ends it (accept or reject).
  template <class D>
  int Drive(const std::function<void(D*)>& drive, const std::function<int()>& open) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* d = dynamic_cast<D*>(QApplication::activeModalWidget());
      seen = d != nullptr;
      if (!d) {
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
        return;
      }
      drive(d);
      // A refused OK keeps the dialog: the case ends it.
      if (d->isVisible()) d->reject();
    });
    const int answer = open();
    EXPECT_TRUE(seen);
    return answer;
  }

  std::unique_ptr<CZdxApp> app;
  std::string path;
  stg::StoragePtr root;
  CZdxDoc doc;
  CDocPage page;
  CHeadlessView view{800, 1200, 75};
  CLayerList list{&page};
  CLayer* upper = nullptr;
  CLayer* lower = nullptr;
  std::vector<std::string> messages;
};

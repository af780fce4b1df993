// Diagrams worked by keys and menus as a user does it, with the shipped
// start-up script: copied and pasted (a click on the diagram, Edit > Copy
// Diagram, a page tab or Ctrl+N, then Ctrl+V), and an axis of large values
// in the status bar, the axis dialog and the data cursor's value window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <cmath>
#include <cstdlib>

#include "desktop_fixture.h"
#include "diagram/axis_list.h"
#include "diagram/axis_titles.h"
#include "diagram/dataset.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "model/doc_page.h"
#include "dialogs/axis_dialogs.h"
#include "model/text_block.h"
#include "shell/page_frame.h"
#include "shell/page_window.h"

namespace {

class PageKeys : public DesktopCase {
 protected:
  void SetUp() override { StartCase("kvpagekeys"); }
  void TearDown() override { EndCase(); }

  bool Start(bool german = false) {
    const char* bin = std::getenv("KV_BIN_DIR");
    const std::string folder = bin ? std::string(bin) + "/" : "./";
    app_ = std::make_unique<CZdxApp>();
    app_->m_programFolder = folder;
    app_->m_userLanguageIsGerman = [german] { return german; };
    return app_->InitInstance({"-ini", folder + "startup/startup.vn"});
  }
  void AltEEditsTheYCoordinate(bool german, const char* label);
  // A key pressed where the keyboard is, through the shortcut map first.
  static void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* w = QApplication::focusWidget();
    if (!w) w = g_mainFrame;
    QTest::keyClick(w, key, mods);
  }
  // The menu bar's item with that command, triggered.
  static bool Menu(int id) {
    for (QAction* top : g_mainFrame->menuBar()->actions())
      if (QMenu* m = top->menu())
        for (QAction* a : m->actions())
          if (a->data().toInt() == id && (emit m->aboutToShow(), a->isEnabled())) {
            a->trigger();
            return true;
          }
    return false;
  }
  // The document's window in front, on the page of tab `index` (a click on
  // the tab), with the keyboard in its view.
  static CZdxViewWnd* ShowTab(CZdxDoc* doc, int index) {
    CZdFrame* frame = GetPageTemplate()->FrameOf(doc);
    frame->SyncWithDocument();
    g_mainFrame->MdiArea()->setActiveSubWindow(frame);
    CViewTabCtrl* tabs = frame->Tabs();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    QApplication::processEvents();
    CZdxViewWnd* view = frame->ViewOf(doc->GetCurrentPage());
    if (view) {
      QApplication::setActiveWindow(g_mainFrame);
      view->setFocus(Qt::OtherFocusReason);
      QApplication::processEvents();
    }
    return view;
  }
  // A click in the middle of the diagram.
  static void ClickOn(CZdxViewWnd* view, CLayer* layer) {
    const GdiRect r = layer->GetRect();
    GdiPoint p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    view->GetDC()->LPtoDP(&p, 1);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(p.x, p.y));
  }
  // The axis titles (those without a place in the layout are not drawn)
  // and the largest x of each curve, of a page's diagrams.
  static std::vector<std::string> Diagrams(CDocPage* page) {
    auto title = [](CBlock* t, const std::string& text) {
      const GdiRectL r = t->GetRect();
      return r.left == r.right && r.top == r.bottom ? text + " (no place)" : text;
    };
    std::vector<std::string> out;
    for (CLayer* l : page->GetLayerList()->Layers()) {
      if (l->BlockPart().m_attributes & 0x200) continue;  // the page's background layer
      CXTitle* x = l->GetAxisList().GetXTitle();
      CYTitle* y = l->GetAxisList().GetYTitle();
      std::string row = title(x, x->GetText()) + "|" + title(y, y->GetText());
      for (diagram::CDataSet* ds : l->DataSets().Items()) {
        double lo = 0, hi = 0;
        ds->GetXRange(&lo, &hi, 0);
        row += "|" + std::to_string(std::lround(hi));
      }
      out.push_back(row);
    }
    return out;
  }
};

// A diagram with a curve copied on the first page pastes onto a new empty
// page of the same document with its axis titles the first time, and into
// a document made by Ctrl+N with its curve, once and again.
TEST_F(PageKeys, CopyDiagramPastesOntoAnEmptyPageAndIntoANewDocument) {
  ASSERT_TRUE(Start());
  CZdxDoc* doc = nullptr;
  CZdxDoc* fresh = nullptr;
  std::vector<std::string> onSecondPage, inNewDocument;
  Drive({
      [] {
        return Type("t = 0:0.1:10; L4 = NewDiagramPage(); "
                    "ObjSet(L4, 20, ObjCreate(\"OBJ_XYDATASET\", \"q\", t, 100 - t .^ 2));");
      },
      // Page > New Page... in the document's window.
      [&] {
        if (!AtPrompt() || GetPageTemplate()->Documents().size() != 1) return false;
        doc = GetPageTemplate()->Documents().front();
        ShowTab(doc, 0);
        for (QAction* top : g_mainFrame->menuBar()->actions())
          if (top->menu())
            for (QAction* a : top->menu()->actions())
              if (a->text() == "&New Page...") a->trigger();
        return true;
      },
      // Tab 1: a click on the diagram, Edit > Copy Diagram; tab 2: Ctrl+V.
      [&] {
        if (!AtPrompt() || doc->GetPageCount() != 2) return false;
        CZdxViewWnd* view = ShowTab(doc, 0);
        ClickOn(view, doc->GetCurrentPage()->GetLayerList()->Layers().back());
        if (!Menu(32848)) ADD_FAILURE() << "no Copy Diagram";
        ShowTab(doc, 1);
        Press(Qt::Key_V, Qt::ControlModifier);
        onSecondPage = Diagrams(doc->GetCurrentPage());
        // Ctrl+N, then Ctrl+V twice.
        Press(Qt::Key_N, Qt::ControlModifier);
        return true;
      },
      [&] {
        if (GetPageTemplate()->Documents().size() != 2) return false;
        fresh = GetPageTemplate()->Documents().back();
        ShowTab(fresh, 0);
        Press(Qt::Key_V, Qt::ControlModifier);
        Press(Qt::Key_V, Qt::ControlModifier);
        inNewDocument = Diagrams(fresh->GetCurrentPage());
        for (CZdxDoc* d : GetPageTemplate()->Documents()) d->SetModifiedFlag(false);
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_EQ(onSecondPage, (std::vector<std::string>{"x|y|10"}));
  EXPECT_EQ(inNewDocument, (std::vector<std::string>{"x|y|10", "x|y|10"}));
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

// Alt+E in a page window edits the y coordinate (command 32918) in both
// languages: no top-level item of the page menu ("&Edit", German "S&eite"
// and "&Extras") keeps E as its access key, which would make Qt refuse the
// key as ambiguous. The page menu's other keys keep their items' letters.
void PageKeys::AltEEditsTheYCoordinate(bool german, const char* label) {
  ASSERT_TRUE(Start(german)) << label;
  int edits = 0;
  QStringList tops;
  Drive({
      [] { return Type("L = NewDiagramPage();"); },
      [&] {
        if (!AtPrompt() || GetPageTemplate()->Documents().size() != 1) return false;
        CZdxDoc* doc = GetPageTemplate()->Documents().front();
        ShowTab(doc, 0);
        for (QAction* top : g_mainFrame->menuBar()->actions()) {
          tops << top->text();
          if (QMenu* m = top->menu())
            for (QAction* a : m->actions())
              if (a->data().toInt() == 32918) {
                // Whether the command may run now is not the point here.
                a->setEnabled(true);
                QObject::connect(a, &QAction::triggered, [&edits] { ++edits; });
              }
        }
        Press(Qt::Key_E, Qt::AltModifier);
        doc->SetModifiedFlag(false);
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0) << label;
  EXPECT_FALSE(timed_out_) << label << Console();
  EXPECT_EQ(edits, 1) << label << " " << tops.join(",").toStdString();
  EXPECT_TRUE(tops.contains(german ? "Seite" : "Edit")) << label << " " << tops.join(",").toStdString();
  EXPECT_TRUE(tops.contains(german ? "&Datei" : "&File")) << label;
}

TEST_F(PageKeys, AltEEditsTheYCoordinateInEnglish) { AltEEditsTheYCoordinate(false, "English"); }
TEST_F(PageKeys, AltEEditsTheYCoordinateInGerman) {
  AltEEditsTheYCoordinate(true, "German");
  // The cases after this one meet the English interface again.
  const char* bin = std::getenv("KV_BIN_DIR");
  CZdxApp english;
  english.m_programFolder = bin ? std::string(bin) + "/" : "./";
  EXPECT_EQ(english.LoadLanguageLibrary(1, false), 1);
}

// Unix times (1765000000 s to 1765000020 s in steps of 0.01 s) on the x
// axis: the status bar, the x axis dialog and the data cursor's value
// window show the digits that tell the values apart, and OK of the
// unchanged dialog closes it.
TEST_F(PageKeys, LargeAxisValuesKeepTheirDigits) {
  std::string text = "t v\n";
  for (int k = 0; k <= 2000; ++k) text += "1765000" + std::to_string(k / 100 + 1000).substr(1) + "." +
                                         std::to_string(k % 100 + 100).substr(1) + " " + std::to_string(k % 7) + "\n";
  const std::string file = Write("times.txt", text);
  ASSERT_TRUE(Start());
  CZdxDoc* doc = nullptr;
  CZdxViewWnd* view = nullptr;
  std::string status;
  std::vector<std::string> fields;
  bool closedByOk = false;
  std::vector<std::string> clipped;
  Drive({
      [&] { return Type(("PlotColumns(\"" + file + "\");").c_str()); },
      // A click on the curve selects it: the status bar names its ranges.
      [&] {
        if (!AtPrompt() || GetPageTemplate()->Documents().size() != 1) return false;
        doc = GetPageTemplate()->Documents().front();
        view = ShowTab(doc, 0);
        CLayer* layer = doc->GetCurrentPage()->GetLayerList()->Layers().back();
        GdiDC* dc = view->GetDC();
        HANDL gc = layer->SetupGraphics(dc);
        GdiPoint p{0, 0};
        G_WCtoLC(gc, 1765000005.0, 3, &p);  // a point of the curve (k = 500)
        dc->LPtoDP(&p, 1);
        // The first click selects the diagram, the second the curve.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(p.x, p.y));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(p.x, p.y));
        for (QLabel* l : g_mainFrame->statusBar()->findChildren<QLabel*>())
          if (l->text().contains("xmin=")) status = l->text().toStdString();
        // X-Axis Parameters, then Enter on the unchanged dialog.
        QTimer::singleShot(0, [&] {
          auto* dlg = dynamic_cast<CAxisDataDlgUi*>(QApplication::activeModalWidget());
          if (!dlg) return;
          for (int id : {kAxisMinimum, kAxisMaximum, kAxisFirstLabelValue, kAxisLastLabelValue})
            fields.push_back(dlg->Edit(id)->text().toStdString());
          QTest::keyClick(dlg, Qt::Key_Return);
          closedByOk = !dlg->isVisible();
          if (!closedByOk) dlg->reject();
        });
        // The tool bar's "X" button (X-Axis Parameters).
        g_mainFrame->UpdateBarButtons();
        QWidget* button = nullptr;
        for (QToolBar* bar : g_mainFrame->findChildren<QToolBar*>())
          for (QAction* a : bar->actions())
            if (a->data().toInt() == 32824 && a->isEnabled() && bar->widgetForAction(a)) button = bar->widgetForAction(a);
        if (button) QTest::mouseClick(button, Qt::LeftButton);
        else ADD_FAILURE() << "no X-Axis Parameters button";
        // Display Data Cursor: the cursor and its value window.
        if (!Menu(32919)) ADD_FAILURE() << "no Display Data Cursor";
        return true;
      },
      [&] {
        QTableWidget* list = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w->objectName() == "Data-Cursor" && w->isVisible()) list = w->findChild<QTableWidget*>("CursorList");
        if (!list || list->rowCount() == 0) return false;
        const QFontMetrics fm(list->font());
        for (int r = 0; r < list->rowCount(); ++r)
          for (int c = 1; c < list->columnCount(); ++c)
            if (const QTableWidgetItem* item = list->item(r, c);
                item && fm.horizontalAdvance(item->text()) > list->columnWidth(c))
              clipped.push_back(item->text().toStdString());
        Menu(32919);
        doc->SetModifiedFlag(false);
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_NE(status.find("xmin=1765000000, xmax=1765000020, "), std::string::npos) << status;
  ASSERT_EQ(fields.size(), 4u);
  for (const std::string& f : fields) EXPECT_EQ(f.rfind("17650000", 0), 0u) << f;
  EXPECT_NE(fields[0], fields[1]);
  EXPECT_TRUE(closedByOk);
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
  EXPECT_TRUE(clipped.empty()) << clipped.front();
}

}  // namespace

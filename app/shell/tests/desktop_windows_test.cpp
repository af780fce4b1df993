// The desktop's windows as a user meets them: the Window menu's numbered
// list, the keyboard staying at the prompt while statements open pages,
// where new windows open, the file dialog's folder and filter, the page
// drawn again after Print Preview, a maximised start placed twice, and
// Cascade.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "desktop_fixture.h"
#include "kv_command_ids.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "model/doc_page.h"
#include "shell/doc_templates.h"
#include "shell/page_frame.h"
#include "shell/page_print.h"
#include "shell/page_window.h"
#include "dialogs/shell_base.h"
#include "shell/user_commands.h"
#include "util/util_profile.h"
#include "zd_doc/zd_doc.h"

namespace {

std::string bin_dir() {
  const char* d = std::getenv("KV_BIN_DIR");
  return d ? std::string(d) + "/" : "./";
}

const char* kStartup =
    "app = ObjGetFirst(0, \"OBJ_APPLICATION\");\n"
    "ObjSet(app, 39);\n"
    "ObjSet(app, 33, 1);\n"
    // A page with one diagram of data, as the shipped script's command makes.
    "def NewPage() {\n"
    "  d = ObjCreate(\"OBJ_DOCUMENT\"); p = ObjCreate(\"OBJ_PAGE\"); ObjSet(d, 1, p);\n"
    "  L = ObjCreate(\"OBJ_LAYER\"); ObjSet(p, 1, L);\n"
    "  ObjSet(L, 20, ObjCreate(\"OBJ_XYDATASET\", \"line\", 1:10, (1:10) .* 2));\n"
    "  return d;\n"
    "}\n";

class DesktopWindows : public DesktopCase {
 protected:
  void SetUp() override { StartCase("kvwindows"); }
  void TearDown() override { EndCase(); }
  CZdxApp* Start(std::vector<std::string> more = {}) {
    app_ = std::make_unique<CZdxApp>();
    app_->m_programFolder = bin_dir();
    app_->m_userLanguageIsGerman = [] { return false; };
    std::vector<std::string> args = {"-ini", Write("startup.vn", kStartup)};
    args.insert(args.end(), more.begin(), more.end());
    if (!app_->InitInstance(args)) return nullptr;
    return app_.get();
  }
  // The menu bar's "&Window" menu as it shows (its update pass run).
  // A window's entry without the " *" of a modified document: whether the
  // new page counts as changed yet depends on when it was first drawn,
  // which the list's order and activation do not.
  static QString Unmarked(QString text) {
    if (text.endsWith(" *")) text.chop(2);
    return text;
  }
  static QStringList WindowMenu(QMenu** out = nullptr) {
    for (QAction* a : g_mainFrame->menuBar()->actions())
      if (a->text() == "&Window" && a->menu()) {
        QMetaObject::invokeMethod(a->menu(), "aboutToShow");
        if (out) *out = a->menu();
        QStringList texts;
        for (QAction* item : a->menu()->actions())
          if (!item->isSeparator()) texts << Unmarked(item->text()) + (item->isChecked() ? " [x]" : "");
        return texts;
      }
    return {};
  }
  static QAction* Item(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
      if (Unmarked(a->text()) == text) return a;
    return nullptr;
  }
  static QMdiSubWindow* Active() { return g_mainFrame->MdiArea()->activeSubWindow(); }
  // Keys typed where the keyboard is, as a user types them.
  static bool Keys(const QString& text) {
    QWidget* f = QApplication::focusWidget();
    if (!f) return false;
    QTest::keyClicks(f, text);
    QTest::keyClick(f, Qt::Key_Return);
    return true;
  }

};

// The Window menu numbers the open windows in the order they opened,
// before "Windows...", the active one checked; choosing one activates it.
TEST_F(DesktopWindows, WindowMenuListsAndActivatesTheOpenWindows) {
  ASSERT_TRUE(Start());
  QStringList before, after;
  QString pageTitle;
  bool secondIsPage = false, firstIsCommandWindow = false;
  Drive({
      [] { return Type("NewPage();"); },
      [&] {
        if (!AtPrompt() || GetPageTemplate()->Documents().size() != 1) return false;
        pageTitle = Unmarked(GetPageTemplate()->FrameOf(GetPageTemplate()->Documents().front())->windowTitle());
        g_mainFrame->activateWindow();
        g_mainFrame->MdiArea()->setActiveSubWindow(g_mainFrame->CommandWindow());
        before = WindowMenu();
        return true;
      },
      [&] {
        QMenu* menu = nullptr;
        WindowMenu(&menu);
        if (QAction* a = Item(menu, "&2 " + pageTitle)) a->trigger();
        secondIsPage = Active() == GetPageTemplate()->FrameOf(GetPageTemplate()->Documents().front());
        // The page's own menu holds the list too.
        WindowMenu(&menu);
        if (QAction* a = Item(menu, "&1 Quillet")) a->trigger();
        firstIsCommandWindow = Active() == g_mainFrame->CommandWindow();
        after = WindowMenu();
        return true;
      },
      // The chosen window has the keyboard: a line typed reaches the prompt.
      [] { return QApplication::focusWidget() == g_mainFrame->CommandWindow()->InputLine() && Keys("print 40 + 2"); },
      [] {
        if (!AtPrompt() || Console().find("42") == std::string::npos) return false;
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_FALSE(pageTitle.isEmpty());
  EXPECT_EQ(before, (QStringList{"&Cascade", "&Tile", "&1 Quillet [x]", "&2 " + pageTitle, "&Windows..."}));
  EXPECT_TRUE(secondIsPage);
  EXPECT_TRUE(firstIsCommandWindow);
  EXPECT_EQ(after, before);
}

// Diagrams made by scripts have no name: the edit bar's "Activate diagram"
// box lists them as blank entries, and picking one with the arrow keys
// makes the diagram of that entry current.
TEST_F(DesktopWindows, ActivateDiagramPicksDiagramsWithoutNames) {
  ASSERT_TRUE(Start());
  std::vector<CLayer*> layers;
  std::vector<CLayer*> picked;
  QStringList entries;
  const auto box = [] {
    QToolBar* edit = g_mainFrame->Bar(0xE801);
    return edit ? edit->findChild<QComboBox*>(QString::number(kvcmd::ID_TOOL_ACTIVATE_DIAGRAM)) : nullptr;
  };
  Drive({
      [] {
        return Type("d = ObjCreate(\"OBJ_DOCUMENT\"); p = ObjCreate(\"OBJ_PAGE\"); ObjSet(d, 1, p); "
                    "A = ObjCreate(\"OBJ_LAYER\"); ObjSet(p, 1, A); B = ObjCreate(\"OBJ_LAYER\"); ObjSet(p, 1, B);");
      },
      [&] {
        if (!AtPrompt() || GetPageTemplate()->Documents().size() != 1) return false;
        g_mainFrame->MdiArea()->setActiveSubWindow(GetPageTemplate()->FrameOf(GetPageTemplate()->Documents().front()));
        return true;
      },
      [&] {
        CZdxViewWnd* v = GetActivePageView();
        g_mainFrame->UpdateBarButtons();
        if (!v || !box() || box()->count() != 3) return false;
        CLayerList* list = v->GetPage()->GetLayerList();
        layers = list->Layers();
        for (int i = 0; i < box()->count(); ++i) entries << box()->itemText(i);
        // The topmost diagram is current; Up picks the one below it, then
        // the Background layer, Down the first again.
        box()->setFocus();
        for (Qt::Key key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Down}) {
          QTest::keyClick(box(), key);
          picked.push_back(list->GetCurrent());
        }
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  ASSERT_EQ(layers.size(), 3u);
  EXPECT_EQ(entries, (QStringList{"Background", "", ""}));
  EXPECT_EQ(picked, (std::vector<CLayer*>{layers[1], layers[0], layers[1]}));
}

// A statement typed at the prompt that opens a page leaves the keyboard at
// the prompt: the next line typed reaches it.
TEST_F(DesktopWindows, StatementThatOpensAPageLeavesTheKeysAtThePrompt) {
  ASSERT_TRUE(Start());
  bool pageShown = false, cmdActive = false;
  QWidget* keysAfter = nullptr;
  Drive({
      [] {
        if (!AtPrompt()) return false;
        g_mainFrame->activateWindow();
        g_mainFrame->CommandWindow()->TakeKeyboard();
        return true;
      },
      [] { return QApplication::focusWidget() == g_mainFrame->CommandWindow()->InputLine(); },
      [] { return Keys("NewPage();"); },
      [&] {
        if (!AtPrompt() || GetPageTemplate()->Documents().size() != 1) return false;
        pageShown = GetPageTemplate()->FrameOf(GetPageTemplate()->Documents().front())->isVisible();
        cmdActive = Active() == g_mainFrame->CommandWindow();
        keysAfter = QApplication::focusWidget();
        return Keys("print 6 * 7");
      },
      [] {
        if (!AtPrompt() || Console().find("42") == std::string::npos) return false;
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_TRUE(pageShown);
  EXPECT_TRUE(cmdActive);
  EXPECT_NE(Console().find("42"), std::string::npos) << Console();
  EXPECT_NE(keysAfter, nullptr);
}

// Page windows (and the others) open inside the visible part of the main
// window, however many there are and however small the window is.
TEST_F(DesktopWindows, NewWindowsOpenInsideTheVisibleArea) {
  ASSERT_TRUE(Start());
  std::vector<std::string> outside;
  int windows = 0;
  Drive({
      [] {
        if (!AtPrompt()) return false;
        g_mainFrame->resize(760, 560);
        return Type("NewPage(); NewPage(); NewPage(); NewPage(); NewPage(); NewPage(); NewPage();");
      },
      [&] {
        if (!AtPrompt() || GetPageTemplate()->Documents().size() != 7) return false;
        const QRect room = g_mainFrame->MdiArea()->viewport()->rect();
        for (CZdxDoc* doc : GetPageTemplate()->Documents()) {
          QMdiSubWindow* w = GetPageTemplate()->FrameOf(doc);
          ++windows;
          if (!room.contains(w->geometry()))
            outside.push_back(w->windowTitle().toStdString() + " " + std::to_string(w->x()) + "," +
                              std::to_string(w->y()) + " " + std::to_string(w->width()) + "x" +
                              std::to_string(w->height()) + " in " + std::to_string(room.width()) + "x" +
                              std::to_string(room.height()));
        }
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_EQ(windows, 7);
  EXPECT_TRUE(outside.empty()) << outside.front();
}

// File > Open starts in the folder used last; Save As of a page document
// offers the page document's own filter.
TEST_F(DesktopWindows, FileDialogsStartInTheLastFolderWithTheDocumentsFilter) {
  ASSERT_TRUE(Start());
  const std::string data = dir_ + "/data";
  mkdir(data.c_str(), 0700);
  struct Seen {
    std::string folder, filter;
    bool save;
  };
  std::vector<Seen> seen;
  SetFileDialogHook([&](QFileDialog* d) {
    seen.push_back({d->directory().absolutePath().toStdString(), d->selectedNameFilter().toStdString(),
                    d->acceptMode() == QFileDialog::AcceptSave});
    return int(QDialog::Rejected);
  });
  Drive({
      [&] {
        if (!AtPrompt()) return false;
        util_write_profile_string("FileOpenDlg", "Dir", (data + "/").c_str());
        g_mainFrame->SendMessage(WM_COMMAND, 57601, 0);
        return Type("NewPage();");
      },
      [&] {
        if (!AtPrompt() || GetPageTemplate()->Documents().size() != 1) return false;
        GetPageTemplate()->FrameOf(GetPageTemplate()->Documents().front())->ActivateFrame(1);
        g_mainFrame->SendMessage(WM_COMMAND, 57604, 0);  // Save As
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].save);
  EXPECT_EQ(seen[0].folder, data);
  EXPECT_EQ(seen[0].filter, "Korvane File (*.zdx *.vn)");
  EXPECT_TRUE(seen[1].save);
  EXPECT_EQ(seen[1].filter, "Diagram File (*.zdx)");
}

// Pixels of a picture that are not near white: what the page draws on it.
int Inked(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += qGray(img.pixel(x, y)) < 160;
  return n;
}

// After Print Preview the page shows its diagram as before: axes with
// their tick labels, the title and the data.
TEST_F(DesktopWindows, PageIsDrawnWholeAfterPrintPreview) {
  ASSERT_TRUE(Start());
  QImage before, after;
  bool previewed = false;
  Drive({
      // Two pages of diagrams, the second one shown.
      [] { return Type("d = NewPage(); p = ObjCreate(\"OBJ_PAGE\"); ObjSet(d, 1, p); L = ObjCreate(\"OBJ_LAYER\"); ObjSet(p, 1, L); ObjSet(L, 20, ObjCreate(\"OBJ_XYDATASET\", \"sq\", 1:10, (1:10) .^ 2));"); },
      [&] {
        if (!AtPrompt() || GetPageTemplate()->Documents().size() != 1) return false;
        CZdFrame* frame = GetPageTemplate()->FrameOf(GetPageTemplate()->Documents().front());
        frame->ActivateFrame(1);
        frame->SyncWithDocument();
        return true;
      },
      [] { return true; },  // one more turn of the loop: the window laid out
      [&] {
        CZdFrame* frame = GetPageTemplate()->FrameOf(GetPageTemplate()->Documents().front());
        before = frame->GetActiveView()->grab().toImage();
        QTimer::singleShot(300, [&] {
          for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QPrintPreviewDialog*>(w); d && d->isVisible()) {
              previewed = true;
              d->reject();
            }
        });
        g_mainFrame->SendMessage(WM_COMMAND, 57609, 0);
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        after = frame->GetActiveView()->grab().toImage();
        if (const char* keep = std::getenv("KV_KEEP_PREVIEW")) {
          before.save(QString::fromUtf8(keep) + "/before.png");
          after.save(QString::fromUtf8(keep) + "/after.png");
        }
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_TRUE(previewed);
  ASSERT_EQ(before.size(), after.size());
  const int inkBefore = Inked(before), inkAfter = Inked(after);
  EXPECT_GT(inkBefore, 500);
  EXPECT_NEAR(inkAfter, inkBefore, inkBefore / 50) << inkBefore << " " << inkAfter;
}

// A program closed maximised starts maximised; placing it again (as the
// splash's closing does) keeps it maximised at the screen's size, its
// contents laid out for that size.
TEST_F(DesktopWindows, MaximisedStartStaysMaximisedWhenPlacedAgain) {
  const std::string ini = Write("max.ini", "[Settings]\nWindowPos=2,3,-1,-1,-1,-1,10,20,610,470\n");
  ASSERT_TRUE(Start({"-IniFileName", ini}));
  QSize first, second, central;
  bool maximised = false;
  Drive({
      [&] {
        if (!AtPrompt()) return false;
        QApplication::processEvents();
        first = g_mainFrame->size();
        g_mainFrame->ShowWithPlacement(SW_SHOW);
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        second = g_mainFrame->size();
        central = g_mainFrame->centralWidget()->size();
        maximised = g_mainFrame->isMaximized();
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0);
  const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
  EXPECT_TRUE(maximised);
  EXPECT_EQ(first, second);
  EXPECT_GT(second.width(), 600);
  EXPECT_GT(second.height(), 450);
  EXPECT_LE(second.height(), screen.height());
  EXPECT_GT(central.height(), 300);
}

}  // namespace

// Window > Cascade lays the shown windows over the whole area: each as
// large as the area less the steps of the others, one step down and right
// of the one before, the active one in front.
TEST_F(DesktopWindows, CascadeFillsTheAreaStepByStep) {
  ASSERT_TRUE(Start());
  const std::string script = Write("steps.vn", "x = 1\n");
  std::vector<QRect> placed;
  QRect room;
  bool activeInFront = false;
  Drive({
      [&] { return Type(("NewPage(); NewPage(); ObjCreate(\"OBJ_SYNEDITOR\", \"" + script + "\");").c_str()); },
      [&] {
        if (!AtPrompt() || GetPageTemplate()->Documents().size() != 2) return false;
        QMdiArea* area = g_mainFrame->MdiArea();
        area->setActiveSubWindow(GetPageTemplate()->FrameOf(GetPageTemplate()->Documents().front()));
        QMenu* menu = nullptr;
        WindowMenu(&menu);
        QAction* cascade = menu ? Item(menu, "&Cascade") : nullptr;
        if (!cascade) {
          ADD_FAILURE() << "no Cascade in the Window menu";
          g_mainFrame->close();
          return true;
        }
        cascade->trigger();
        room = area->viewport()->rect();
        const QList<QMdiSubWindow*> stack = area->subWindowList(QMdiArea::StackingOrder);
        for (QMdiSubWindow* w : stack)
          if (w->isVisible() && !w->isMinimized()) placed.push_back(w->geometry());
        activeInFront = !stack.isEmpty() && stack.back() == area->activeSubWindow();
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  ASSERT_EQ(placed.size(), 4u);  // the command window, two pages, the script
  EXPECT_TRUE(activeInFront);
  const int step = placed[1].x() - placed[0].x();
  EXPECT_GT(step, 10);
  EXPECT_EQ(placed.front().topLeft(), room.topLeft());
  EXPECT_EQ(placed.back().bottomRight(), room.bottomRight());
  for (size_t i = 0; i < placed.size(); ++i) {
    EXPECT_EQ(placed[i].topLeft(), room.topLeft() + QPoint(int(i) * step, int(i) * step)) << i;
    EXPECT_EQ(placed[i].size(), placed.front().size()) << i;
  }
}

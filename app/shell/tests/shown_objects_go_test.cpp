// Objects that go while a page window shows them: a page deleted by the
// Page menu or by a script (the shown one, another one, page 1, the last
// one, one of a window that is not active), a document closed or destroyed
// by a script while shown, a diagram, dataset or block destroyed while
// selected or under the data cursor, and the undo of a new diagram. Each
// route runs in the whole program with its windows shown; after it the
// window shows the page its document shows now, with one tab per page and
// nothing else changed, and Undo, Redo, a save of every document and the
// end of the program follow. The saved files hold the pages the windows
// showed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "desktop_fixture.h"
#include "diagram/dataset.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "dialogs/diagram_dialogs.h"
#include "kv_command_ids.h"
#include "model/dialog_ids.h"
#include "model/doc_page.h"
#include "shell/doc_templates.h"
#include "shell/page_commands.h"
#include "shell/page_frame.h"
#include "shell/page_window.h"
#include "zd_doc/zd_doc.h"

namespace {

std::string bin_dir() {
  const char* d = std::getenv("KV_BIN_DIR");
  return d ? std::string(d) + "/" : "./";
}

// Documents of n pages, each page with, over its background diagram, one
// diagram of one dataset and a rectangle.
const char* kHelpers =
    "\ndef MakeDoc(n) {\n"
    "  d = ObjCreate(\"OBJ_DOCUMENT\");\n"
    "  while (n > 0) {\n"
    "    p = ObjCreate(\"OBJ_PAGE\"); ObjSet(d, 1, p);\n"
    "    L = ObjCreate(\"OBJ_LAYER\"); ObjSet(p, 1, L); ObjSet(L, 3, [3, -14, 15, 11]);\n"
    "    ObjSet(L, 20, ObjCreate(\"OBJ_XYDATASET\", \"line\", 1:10, (1:10) .* 2));\n"
    "    r = ObjCreate(\"OBJ_RECT\"); ObjSet(r, 2, [1, -2, 3, -1]); ObjSet(L, 21, r);\n"
    "    n = n - 1;\n"
    "  }\n"
    "  return d;\n"
    "}\n"
    "def ZapShown() {\n"
    "  d = ObjGetFirst(0, \"OBJ_DOCUMENT\");\n"
    "  if (d) { ObjDestroy(ObjGet(d, 14)); }\n"
    "  return 0;\n"
    "}\n";

enum Act { TYPED, MENU, CLOSE_BOX };

struct Route {
  const char* name;
  const char* setup;      // typed at the prompt first
  int showFirst;          // the page of the first document shown before the act (-1: as the setup left it)
  Act act;
  const char* statement;  // TYPED: the statement; else none
  int command;            // MENU: the command chosen from the menu bar; CLOSE_BOX: none (the window's box)
  int documents;          // open documents after the act
  int gone;               // index of the first document's page that goes (-1: none)
  int shownWas;           // index (before the act) of the page its window shows after (-1: its window went)
  int objects;            // diagrams (the background one among them), datasets and blocks of that page
                          // after the act (-1: not counted)
  int undone;             // the same after Undo
  int redone;             // the same after Redo
};

// Every route by which a shown object can go.
const Route kRoutes[] = {
    {"NewPageThenDeleteByMenu", "", -1, MENU, "", kvcmd::ID_FILE_NEW, 1, 1, 0, -1, -1, -1},
    {"DeletePageOneByMenu", "MakeDoc(2);", 0, MENU, "", ID_PAGE_DELETE, 1, 0, 1, 4, 3, 4},
    {"DeleteMiddlePageByMenu", "MakeDoc(3);", 1, MENU, "", ID_PAGE_DELETE, 1, 1, 2, 4, 3, 4},
    {"DeleteLastPageByMenu", "MakeDoc(3);", 2, MENU, "", ID_PAGE_DELETE, 1, 2, 1, 4, 3, 4},
    {"TheOnlyPageStays", "MakeDoc(1);", 0, MENU, "", ID_PAGE_DELETE, 1, -1, 0, 4, 3, 4},
    {"ScriptDestroysTheShownPage",
     "d = ObjCreate(\"OBJ_DOCUMENT\"); p = ObjCreate(\"OBJ_PAGE\"); ObjSet(d, 1, p); q = ObjCreate(\"OBJ_PAGE\"); "
     "ObjSet(d, 1, q);",
     -1, TYPED, "ObjDestroy(q);", 0, 1, 1, 0, -1, -1, -1},
    {"ScriptDestroysAPageShownBefore",
     "d = MakeDoc(2); p1 = ObjGetFirst(d, \"OBJ_PAGE\"); p2 = ObjGetNext(d, \"OBJ_PAGE\");", 0, TYPED,
     "ObjSet(d, 3, 2); ObjDestroy(p1);", 0, 1, 0, 1, 4, 3, 4},
    {"ScriptDestroysTheOnlyPage", "d = MakeDoc(1); p1 = ObjGetFirst(d, \"OBJ_PAGE\");", 0, TYPED, "ObjDestroy(p1);", 0,
     1, -1, 0, 4, 3, 4},
    {"ScriptDestroysThePageOfAWindowNotActive",
     "d = MakeDoc(2); p1 = ObjGetFirst(d, \"OBJ_PAGE\"); e = MakeDoc(1);", 0, TYPED, "ObjDestroy(p1);", 0, 2, 0, 1, 4,
     3, 4},
    {"ScriptDestroysTheLinkedPageUnderTheShownOne",
     "d = MakeDoc(2); p1 = ObjGetFirst(d, \"OBJ_PAGE\"); p2 = ObjGetNext(d, \"OBJ_PAGE\"); ObjSet(p2, 37, "
     "\"Page 1\"); ObjSet(d, 3, 2);",
     1, TYPED, "ObjDestroy(p1);", 0, 1, 0, 1, 4, 3, 4},
    {"ScriptDestroysTheShownDocument", "d = MakeDoc(2); e = MakeDoc(1);", -1, TYPED, "ObjDestroy(d);", 0, 1, -1, -1,
     -1, -1, -1},
    {"CloseByMenu", "d = MakeDoc(2);", 1, MENU, "", ID_FILE_CLOSE, 0, -1, -1, -1, -1, -1},
    {"CloseByTheWindowsBox", "d = MakeDoc(2); e = MakeDoc(1);", 1, CLOSE_BOX, "", 0, 1, -1, -1, -1, -1, -1},
    // Delete and Cut take the innermost selected thing: the selected
    // diagram's selected dataset.
    {"DeleteInTheSelectedDiagramByMenu",
     "d = MakeDoc(1); p1 = ObjGetFirst(d, \"OBJ_PAGE\"); L1 = ObjGetFirst(p1, \"OBJ_LAYER\"); L1 = ObjGetNext(p1, \"OBJ_LAYER\"); ObjSet(L1, 1, 1);", 0,
     MENU, "", 32921, 1, -1, 0, 3, 4, 3},
    {"CutInTheSelectedDiagramByMenu",
     "d = MakeDoc(1); p1 = ObjGetFirst(d, \"OBJ_PAGE\"); L1 = ObjGetFirst(p1, \"OBJ_LAYER\"); L1 = ObjGetNext(p1, \"OBJ_LAYER\"); ObjSet(L1, 1, 1);", 0,
     MENU, "", 57635, 1, -1, 0, 3, 4, 3},
    {"ScriptDestroysTheSelectedDiagram",
     "d = MakeDoc(1); p1 = ObjGetFirst(d, \"OBJ_PAGE\"); L1 = ObjGetFirst(p1, \"OBJ_LAYER\"); L1 = ObjGetNext(p1, \"OBJ_LAYER\"); ObjSet(L1, 1, 1);", 0,
     TYPED, "ObjDestroy(L1);", 0, 1, -1, 0, 1, 4, 1},
    {"ScriptDestroysTheDatasetUnderTheDataCursor",
     "d = MakeDoc(1); p1 = ObjGetFirst(d, \"OBJ_PAGE\"); L1 = ObjGetFirst(p1, \"OBJ_LAYER\"); L1 = ObjGetNext(p1, \"OBJ_LAYER\"); ObjSet(L1, 1, 1); "
     "x1 = ObjGetFirst(L1, \"OBJ_XYDATASET\");",
     0, TYPED, "ObjDestroy(x1);", kvcmd::ID_DIAGRAM_DISPLAY_DATA_CURSOR, 1, -1, 0, 3, 4, 3},
    {"ScriptDestroysTheSelectedBlock",
     "d = MakeDoc(1); p1 = ObjGetFirst(d, \"OBJ_PAGE\"); L1 = ObjGetFirst(p1, \"OBJ_LAYER\"); L1 = ObjGetNext(p1, \"OBJ_LAYER\"); "
     "r1 = ObjGetFirst(L1, \"OBJ_RECT\"); ObjSet(r1, 1, 1);",
     0, TYPED, "ObjDestroy(r1);", 0, 1, -1, 0, 3, 4, 3},
    {"UndoOfANewDiagram",
     "d = MakeDoc(1); p1 = ObjGetFirst(d, \"OBJ_PAGE\"); L2 = ObjCreate(\"OBJ_LAYER\"); ObjSet(p1, 1, L2); "
     "ObjSet(L2, 1, 1);",
     0, MENU, "", 57643, 1, -1, 0, 4, 3, 4},
};

class ShownObjects : public DesktopCase {
 protected:
  void SetUp() override { StartCase("kvgoing"); }
  void TearDown() override { EndCase(); }

  CZdxApp* Start() {
    std::ifstream shipped(bin_dir() + "startup/startup.vn", std::ios::binary);
    std::stringstream text;
    text << shipped.rdbuf();
    app_ = std::make_unique<CZdxApp>();
    app_->m_programFolder = bin_dir();
    app_->m_userLanguageIsGerman = [] { return false; };
    // The Page menu's questions are answered Yes, closing a changed
    // document No (its changes are let go).
    SetMessageBoxScript([this](const std::string& t, unsigned style) {
      boxes_.push_back(t);
      const unsigned kind = style & 0xF;
      return kind == MB_YESNO ? int(IDYES) : kind == MB_YESNOCANCEL ? int(IDNO) : int(IDOK);
    });
    if (!app_->InitInstance({"-ini", Write("startup.vn", text.str() + kHelpers)})) return nullptr;
    return app_.get();
  }

  // The page names of the document, in order.
  static std::vector<std::string> Names(const CZdxDoc* doc) {
    std::vector<std::string> out;
    for (int i = 0; i < doc->GetPageCount(); ++i) out.push_back(doc->Entry(i).name);
    return out;
  }
  static std::vector<CZdxDoc*> Docs() { return GetPageTemplate() ? GetPageTemplate()->Documents() : std::vector<CZdxDoc*>(); }

  // The menu bar's item of the command, its menu's update pass run; null
  // when no menu of the bar has it.
  static QAction* MenuItem(int id) {
    std::function<QAction*(QMenu*)> find = [&](QMenu* menu) -> QAction* {
      emit menu->aboutToShow();
      for (QAction* a : menu->actions()) {
        if (a->menu())
          if (QAction* inner = find(a->menu())) return inner;
        if (!a->isSeparator() && a->data().toInt() == id) return a;
      }
      return nullptr;
    };
    for (QAction* top : g_mainFrame->menuBar()->actions())
      if (top->menu())
        if (QAction* a = find(top->menu())) return a;
    return nullptr;
  }
  static bool Choose(int id) {
    QAction* a = MenuItem(id);
    if (!a || !a->isEnabled()) return false;
    a->trigger();
    return true;
  }

  // The diagrams, datasets and blocks of the page.
  static int Objects(CDocPage* page) {
    if (!page || !page->GetLayerList()) return -1;
    int n = 0;
    for (CLayer* l : page->GetLayerList()->Layers())
      n += 1 + int(l->DataSets().Items().size()) + int(l->GetBlockList().Items().size());
    return n;
  }

  // What the first document's window shows: the page of its shown view
  // when that view is the document's current page, shown on the stack,
  // with one tab per page and the selected tab on it; else null.
  static CDocPage* Shown(CZdxDoc* doc) {
    CZdFrame* frame = GetPageTemplate()->FrameOf(doc);
    if (!frame || !doc->GetCurrentPage()) return nullptr;
    CZdxViewWnd* view = frame->ViewOf(doc->GetCurrentPage());
    if (!view || !view->isVisibleTo(frame) || frame->Tabs()->count() != doc->GetPageCount() ||
        frame->Tabs()->currentIndex() != doc->GetPageIndex(doc->GetCurrentPage()))
      return nullptr;
    return view->GetPage();
  }
  static void Activate(CZdxDoc* doc) {
    if (CZdFrame* frame = GetPageTemplate()->FrameOf(doc)) {
      frame->SyncWithDocument();
      g_mainFrame->MdiArea()->setActiveSubWindow(frame);
    }
    QApplication::processEvents();
  }
};

class ShownObjectsGo : public ShownObjects, public ::testing::WithParamInterface<Route> {};

TEST_P(ShownObjectsGo, TheWindowShowsWhatIsLeft) {
  const Route& r = GetParam();
  ASSERT_TRUE(Start());
  CZdxDoc* first = nullptr;
  std::vector<CZdxDoc*> others;
  std::vector<std::string> namesBefore, namesAfter;
  std::string shownName;
  int objectsAfter = -2, objectsUndone = -2, objectsRedone = -2;
  std::vector<std::pair<std::string, int>> saved;  // path, pages
  bool chose = true, drawn = false;
  Drive({
      [&] {
        if (!AtPrompt()) return false;
        // File > New, then Page > New Page: a document of two pages.
        if (r.command == kvcmd::ID_FILE_NEW) return Choose(kvcmd::ID_FILE_NEW);
        return Type(r.setup);
      },
      [&] {
        QApplication::processEvents();
        return r.command != kvcmd::ID_FILE_NEW || Choose(ID_PAGE_NEW);
      },
      [&] {
        const std::vector<CZdxDoc*> all = Docs();
        if (!AtPrompt() || all.empty()) return false;
        first = all.front();
        others.assign(all.begin() + 1, all.end());
        if (r.showFirst >= 0) first->ShowPage(r.showFirst);
        // Every page of the first document has been shown in its window
        // (each has a view), the chosen one last.
        const int keep = first->SelectedTab();
        for (int i = 0; i < first->GetPageCount(); ++i) {
          first->ShowPage(i);
          Activate(first);
        }
        first->ShowPage(keep);
        Activate(first);
        if (!others.empty()) Activate(others.back());
        if (r.act != TYPED) Activate(first);
        namesBefore = Names(first);
        return true;
      },
      [&] {
        if (r.command == kvcmd::ID_DIAGRAM_DISPLAY_DATA_CURSOR) {
          // The data cursor runs on the selected diagram's dataset first.
          Activate(first);
          chose = chose && Choose(r.command);
          g_mainFrame->MdiArea()->setActiveSubWindow(g_mainFrame->CommandWindow());
          QApplication::processEvents();
        }
        return true;
      },
      [&] {
        if (r.act == TYPED) return Type(r.statement);
        if (r.act == CLOSE_BOX) {
          GetPageTemplate()->FrameOf(first)->close();
          return true;
        }
        chose = chose && Choose(r.command == kvcmd::ID_FILE_NEW ? ID_PAGE_DELETE : r.command);
        return true;
      },
      [&] {
        if (!AtPrompt()) return false;
        QApplication::processEvents();
        const std::vector<CZdxDoc*> now = Docs();
        if (!now.empty() && now.front() == first) {
          Activate(first);
          CDocPage* page = Shown(first);
          if (!page) return false;
          namesAfter = Names(first);
          shownName = namesAfter[size_t(first->GetPageIndex(page))];
          objectsAfter = Objects(page);
          // The page is drawn in its window.
          CZdFrame* frame = GetPageTemplate()->FrameOf(first);
          frame->grab();
          drawn = frame->ViewOf(page)->RenderCount() > 0;
        }
        return true;
      },
      [&] {
        // Undo and Redo of the page the active window shows.
        if (!Docs().empty()) Activate(Docs().front());
        Choose(57643);
        if (!Docs().empty() && Docs().front() == first) objectsUndone = Objects(Shown(first));
        Choose(57644);
        if (!Docs().empty() && Docs().front() == first) objectsRedone = Objects(Shown(first));
        int n = 0;
        for (CZdxDoc* doc : Docs()) {
          const std::string path = dir_ + "/saved" + std::to_string(++n) + ".zdx";
          if (doc->DoSave(path, true)) saved.emplace_back(path, doc->GetPageCount());
        }
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_TRUE(chose) << "a menu item was missing or disabled";
  EXPECT_EQ(Console().find("Error"), std::string::npos) << Console();
  EXPECT_EQ(int(saved.size()), r.documents);
  if (r.shownWas >= 0) {
    ASSERT_LT(r.shownWas, int(namesBefore.size()));
    std::vector<std::string> expected = namesBefore;
    if (r.gone >= 0) expected.erase(expected.begin() + r.gone);
    EXPECT_EQ(namesAfter, expected);
    EXPECT_EQ(shownName, namesBefore[size_t(r.shownWas)]);
    EXPECT_TRUE(drawn);
    if (r.objects >= 0) {
      EXPECT_EQ(objectsAfter, r.objects);
      EXPECT_EQ(objectsUndone, r.undone);
      EXPECT_EQ(objectsRedone, r.redone);
    }
  }
  // Each saved file opens with the pages its window had.
  for (const auto& [path, pages] : saved) {
    CZdxDoc probe;
    probe.m_showReports = false;
    ASSERT_TRUE(probe.OnOpenDocument(path)) << path << ": " << probe.LastError();
    EXPECT_EQ(probe.GetPageCount(), pages) << path;
    probe.OnCloseDocument();
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, ShownObjectsGo, ::testing::ValuesIn(kRoutes),
                         [](const ::testing::TestParamInfo<Route>& i) { return std::string(i.param.name); });

// The keyboard stays where the user left it when a page goes: in the
// window, on the page it shows now, after the Page menu's Delete (the next
// keys move that page's diagrams, they do not land in the Event Viewer),
// and at the prompt after a typed statement.
TEST_F(ShownObjects, TheKeyboardStaysWhereItWasWhenAPageGoes) {
  struct Case {
    const char* name;
    int shown;              // the page shown (of three) when it goes
    const char* statement;  // typed at the prompt; null: Page > Delete in the window
    int shownAfter;         // the page (of the three) the window shows after
  };
  const Case cases[] = {
      {"the middle page by the menu", 1, nullptr, 2},
      {"the last page by the menu", 2, nullptr, 1},
      {"page 1 by the menu", 0, nullptr, 1},
      {"the shown page by a typed statement", 1, "ObjDestroy(ObjGet(d, 14));", 2},
  };
  struct Seen {
    CZdxDoc* doc = nullptr;
    std::vector<std::string> names;
    std::string shownName;
    bool inView = false, atPrompt = false, chose = true;
  };
  std::vector<Seen> seen(std::size(cases));
  ASSERT_TRUE(Start());
  // The question takes the keyboard from the main window, as a box on the
  // screen does: the main window is active again only after the command
  // ran (when the window manager gives it back).
  QWidget box;
  SetMessageBoxScript([&box](const std::string&, unsigned style) {
    box.show();
    QApplication::setActiveWindow(&box);
    QApplication::processEvents();
    return (style & 0xF) == MB_YESNO ? int(IDYES) : int(IDOK);
  });
  std::vector<std::function<bool()>> steps;
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    Seen& s = seen[k];
    steps.push_back([] { return AtPrompt() && Docs().empty() && Type("d = MakeDoc(3);"); });
    steps.push_back([&c, &s] {
      if (!AtPrompt() || Docs().empty()) return false;
      s.doc = Docs().back();
      s.names = Names(s.doc);
      s.doc->ShowPage(c.shown);
      Activate(s.doc);
      CZdxViewWnd* view = GetPageTemplate()->FrameOf(s.doc)->ViewOf(s.doc->GetCurrentPage());
      if (!view) return false;
      if (c.statement) {
        g_mainFrame->MdiArea()->setActiveSubWindow(g_mainFrame->CommandWindow());
        g_mainFrame->CommandWindow()->InputLine()->setFocus(Qt::OtherFocusReason);
      } else {
        QApplication::setActiveWindow(g_mainFrame);
        view->setFocus(Qt::OtherFocusReason);
      }
      QApplication::processEvents();
      return true;
    });
    steps.push_back([&c, &s] {
      if (c.statement) return Type(c.statement);
      s.chose = Choose(ID_PAGE_DELETE);
      return true;
    });
    steps.push_back([&s, &box] {
      if (!AtPrompt()) return false;
      QApplication::processEvents();
      if (box.isVisible()) {
        box.hide();
        QApplication::setActiveWindow(g_mainFrame);
        QApplication::processEvents();
      }
      CZdFrame* frame = GetPageTemplate()->FrameOf(s.doc);
      CZdxViewWnd* view = frame->ViewOf(s.doc->GetCurrentPage());
      if (!view || !view->isVisibleTo(frame)) return false;
      s.shownName = Names(s.doc)[size_t(s.doc->GetPageIndex(s.doc->GetCurrentPage()))];
      QWidget* keys = QApplication::focusWidget();
      s.inView = keys && (keys == view || view->isAncestorOf(keys));
      s.atPrompt = keys == g_mainFrame->CommandWindow()->InputLine();
      // The document goes without a question before the next case.
      s.doc->SetModifiedFlag(0);
      frame->close();
      return true;
    });
  }
  steps.push_back([] {
    if (!Docs().empty()) return false;
    g_mainFrame->close();
    return true;
  });
  Drive(std::move(steps));
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    const Seen& s = seen[k];
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(s.chose) << "Page > Delete was missing or disabled";
    ASSERT_EQ(s.names.size(), 3u);
    EXPECT_EQ(s.shownName, s.names[size_t(c.shownAfter)]);
    EXPECT_EQ(s.inView, c.statement == nullptr);
    EXPECT_EQ(s.atPrompt, c.statement != nullptr);
  }
}

}  // namespace

// The timer's function waits while the user has a dialog box of the page
// open: a function that deletes the shown page runs at the first tick after
// Diagram Settings closed, not under it, and the dialog's Delete takes the
// diagram of its own page.
TEST_F(ShownObjects, TheTimerWaitsWhileADialogOfThePageIsOpen) {
  ASSERT_TRUE(Start());
  constexpr unsigned kTimerMessage = 0x0113;
  CZdxDoc* doc = nullptr;
  int duringDialog = -1, layersLeft = -1, afterDialog = -1, afterTick = -1;
  bool chose = false;
  Drive({
      [] { return Type("d = MakeDoc(3); ObjSet(app, 14, ZapShown, 3600000);"); },
      [&] {
        if (!AtPrompt() || Docs().empty()) return false;
        doc = Docs().front();
        doc->ShowPage(1);
        Activate(doc);
        // The dialog runs its own loop: it opens from the loop, not from
        // this step.
        QTimer::singleShot(0, [&chose] { chose = Choose(kvcmd::ID_DIAGRAM_DIAGRAM_SETTINGS); });
        return true;
      },
      [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return false;
        g_mainFrame->SendMessage(kTimerMessage, 1234, 0);
        duringDialog = doc->GetPageCount();
        CDocPage* page = doc->GetCurrentPage();
        if (auto* del = dialog->findChild<QPushButton*>(QString::number(kListDelete)); del && duringDialog == 3) {
          del->click();
          layersLeft = int(page->GetLayerList()->Layers().size());
        }
        dialog->accept();
        return true;
      },
      [&] {
        if (!AtPrompt() || QApplication::activeModalWidget()) return false;
        afterDialog = doc->GetPageCount();
        g_mainFrame->SendMessage(kTimerMessage, 1234, 0);
        QApplication::processEvents();
        afterTick = doc->GetPageCount();
        doc->SetModifiedFlag(0);
        g_mainFrame->close();
        return true;
      },
  });
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_) << Console();
  EXPECT_TRUE(chose);
  EXPECT_EQ(duringDialog, 3);
  EXPECT_EQ(layersLeft, 1);  // the background diagram
  EXPECT_EQ(afterDialog, 3);
  EXPECT_EQ(afterTick, 2);
}

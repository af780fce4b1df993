// The text editor inside the desktop: .rtf and .txt files from File Open
// reach it, its window shows the "Editor" menu and the format bar in its
// mode, and the Application object's get 2 answers its handle.
#include <gtest/gtest.h>

#include <QApplication>
#include <QToolTip>
#include <QComboBox>
#include <QFileDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <string>

#include "desktop_fixture.h"
#include "file_dialog_choice.h"
#include "lm_sl/ql_extension.h"
#include "obj/objreg.h"
#include "rich/rich_doc.h"
#include "rich/rich_frame.h"
#include "rich/rich_view.h"
#include "rich/ruler_bar.h"
#include "shell/shell_misc.h"
#include "shell/app_object.h"
#include "shell/doc_templates.h"
#include "shell/format_bar.h"
#include "shell/main_frame.h"
#include "shell/menu_trees.h"
#include "shell/rich_editor_host.h"
#include "dialogs/shell_base.h"
#include "util/util_profile.h"
#include "kv_command_ids.h"

namespace {

std::string BinDir() {
  const char* d = std::getenv("KV_BIN_DIR");
  return d ? std::string(d) + "/" : "./";
}

class RichEditorDesktop : public DesktopFixture {
 protected:
  void SetUp() override {
    dir_ = MakeScratchHome("kvrich");
    UsePolicy(dir_);
    util_set_profile_location(nullptr, nullptr);
    SetMessageBoxScript([this](const std::string& text, unsigned) {
      boxes_.push_back(text);
      return int(IDOK);
    });
  }
  void TearDown() override {
    app_.reset();
    SetMessageBoxScript(nullptr);
    util_set_policy_file_for_testing(nullptr, 1);
    std::string cmd = "rm -rf '" + dir_ + "'";
    [[maybe_unused]] int rc = std::system(cmd.c_str());
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::string p = dir_ + "/" + name;
    std::ofstream(p) << text;
    return p;
  }
  // Application get 2 as a number ("none" without a value).
  static std::string ActiveEditorHandle() {
    ObjStatus st{0, 0};
    Datum* r = ScriptGetProperty(2, nullptr, &st);
    if (!r) return "none";
    const std::string out = std::to_string(int(r[1].type == DT_REAL_SCALAR ? r[1].u.num : r[1].u.m.re[1]));
    CallInfo ci{0, 0, 1, nullptr};
    ql_FreeArgs(nullptr, r, &ci);
    return out;
  }
  std::string dir_;
  std::vector<std::string> boxes_;
};

TEST_F(RichEditorDesktop, FilesReachTheEditorWithItsMenuAndFormatBar) {
  const std::string startup = Write("startup.vn", "app = ObjGetFirst(0, \"OBJ_APPLICATION\");\nObjSet(app, 33, 1);\n");
  app_ = std::make_unique<CZdxApp>();
  app_->m_programFolder = BinDir();
  app_->m_userLanguageIsGerman = [] { return false; };
  ASSERT_TRUE(app_->InitInstance({"-ini", startup}));
  const std::string rtf = Write("letter.rtf", "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs28 Dear reader\\par}");
  const std::string txt = Write("notes.txt", "plain notes\n");
  const std::string exe = Write("tool.txt", std::string("MZ\x90\0\3\0", 6));
  Drive({[&] {
    if (!AtPrompt()) return false;
    EXPECT_EQ(ActiveEditorHandle(), "none");
    auto* doc = static_cast<CRichDoc*>(AppOpenDocumentFile(rtf));
    if (!doc || !CRichDocList::Get().Holds(doc)) {
      ADD_FAILURE() << "the .rtf file did not reach the editor";
      g_mainFrame->close();
      return true;
    }
    QApplication::processEvents();
    EXPECT_EQ(doc->m_bRTF, 1);
    EXPECT_EQ(g_mainFrame->MdiArea()->activeSubWindow(), doc->GetFrame());
    EXPECT_TRUE(doc->GetFrame()->isMaximized());
    EXPECT_EQ(ShownMenuTree(), "Editor");
    EXPECT_EQ(ActiveEditorHandle(), std::to_string(doc->GetHandle()));
    EXPECT_EQ(objreg_get_type(doc->GetHandle()), int(OBJ_EDITOR));
    CFormatBar* bar = g_mainFrame->FormatBar();
    if (!bar) {
      ADD_FAILURE() << "no format bar";
      g_mainFrame->close();
      return true;
    }
    EXPECT_EQ(bar->Mode(), 2);
    // Opening it again activates the same document.
    EXPECT_EQ(AppOpenDocumentFile(rtf), doc);
    // A .txt file opens as plain text: the bar offers fixed-pitch faces.
    auto* notes = static_cast<CRichDoc*>(AppOpenDocumentFile(txt));
    if (!notes || !CRichDocList::Get().Holds(notes)) {
      ADD_FAILURE() << "the .txt file did not reach the editor";
      g_mainFrame->close();
      return true;
    }
    QApplication::processEvents();
    EXPECT_EQ(notes->m_bRTF, 0);
    notes->GetView()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(bar->Mode(), 1);
    EXPECT_EQ(ActiveEditorHandle(), std::to_string(notes->GetHandle()));
    // A program file is refused with its message and makes no document.
    const size_t count = CRichDocList::Get().Documents().size();
    EXPECT_EQ(AppOpenDocumentFile(exe), nullptr);
    EXPECT_EQ(CRichDocList::Get().Documents().size(), count);
    EXPECT_EQ(boxes_.empty() ? "" : boxes_.back(), "Unexpected file format.");
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_);
}

// A typed Tab in rich text lands on the ruler's default stop, half an inch;
// the ruler measures and snaps with the application's first unit, and the
// mouse resting on it shows the place in that unit with its abbreviation.
TEST_F(RichEditorDesktop, TabsLandOnTheRulersStopsAndTheRulerUsesTheUnitTable) {
  const std::string startup = Write("startup.vn", "app = ObjGetFirst(0, \"OBJ_APPLICATION\");\nObjSet(app, 33, 1);\n");
  app_ = std::make_unique<CZdxApp>();
  app_->m_programFolder = BinDir();
  app_->m_userLanguageIsGerman = [] { return false; };
  ASSERT_TRUE(app_->InitInstance({"-ini", startup}));
  const std::string rtf = Write("tabs.rtf", "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ab\\par}");
  int tabWidth = -1, snappedInch = -1, snappedCm = -1;
  QString tipInch, tipCm;
  Drive({[&] {
    if (!AtPrompt()) return false;
    auto* doc = static_cast<CRichDoc*>(AppOpenDocumentFile(rtf));
    CRichView* view = doc ? doc->GetView() : nullptr;
    CRulerBar* ruler = view && doc->GetFrame() ? doc->GetFrame()->Ruler() : nullptr;
    if (!view || !ruler) {
      ADD_FAILURE() << "no editor or ruler";
      g_mainFrame->close();
      return true;
    }
    QApplication::processEvents();
    QTextCursor c = view->textCursor();
    c.movePosition(QTextCursor::Start);
    view->setTextCursor(c);
    const int before = view->cursorRect().left();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, "\t");
    QApplication::sendEvent(view, &tab);
    tabWidth = view->cursorRect().left() - before;
    // A stop dragged onto the ruler 100 pixels from the text's edge snaps
    // to the unit's least move: 90 twips for inches, 142 for centimetres.
    auto dropStop = [&] {
      view->setTextCursor(c);
      ruler->Update(view);
      const QPoint at(ruler->m_textOffset - ruler->m_scroll + 100, 10);
      ruler->ButtonDown(at);
      ruler->ButtonUp(at);
      const QList<QTextOption::Tab> stops = view->textCursor().blockFormat().tabPositions();
      int last = -1;
      for (const QTextOption::Tab& t : stops) last = std::max(last, int(std::lround(t.position * 15)));
      return last;
    };
    const int expectInch = [&] {
      const int p = 100 * 1440 / ruler->m_dpi + 45;
      return p - p % 90;
    }();
    snappedInch = dropStop() == expectInch ? 1 : 0;
    // The mouse resting one inch right of the text's edge.
    auto tip = [&] {
      const QPoint at(ruler->m_textOffset - ruler->m_scroll + ruler->m_dpi, 10);
      QHelpEvent e(QEvent::ToolTip, at, ruler->mapToGlobal(at));
      QApplication::sendEvent(ruler, &e);
      return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    tipInch = tip();
    static const CRulerUnit cm[1] = {{568, 142, 284, 568, 142, 7854, 1}};
    CRulerBar::SetUnitTable(cm);
    const int expectCm = [&] {
      const int p = 100 * 1440 / ruler->m_dpi + 71;
      return p - p % 142;
    }();
    const int got = dropStop();
    snappedCm = got == expectCm ? 1 : 0;
    tipCm = tip();
    if (!snappedCm) ADD_FAILURE() << got << " for " << expectCm;
    CRulerBar::SetUnitTable(RulerUnits());
    // Nothing to save: the program closes without asking.
    view->document()->setModified(false);
    doc->SetModifiedFlag(false);
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_);
  EXPECT_EQ(tabWidth, CRulerBar::kDefaultTabTwips / 15);
  EXPECT_EQ(snappedInch, 1);
  EXPECT_EQ(snappedCm, 1);
  EXPECT_EQ(tipInch, "1.00\"");
  EXPECT_TRUE(tipCm.endsWith(" cm")) << tipCm.toStdString();  // 2.54 cm, less the pixels' rounding
}

// The format bar and the diagram box follow the active window: an editor
// takes the bar in its mode and leaves the diagram box empty (also after the
// idle update), a page gets both back, and with no window active the bar
// has mode 0. A box of the format bar with the focus sets the view's flag.
TEST_F(RichEditorDesktop, ActivationMovesTheFormatBarAndEmptiesTheDiagramBox) {
  const std::string startup = Write("startup.vn", "app = ObjGetFirst(0, \"OBJ_APPLICATION\");\nObjSet(app, 33, 1);\n");
  app_ = std::make_unique<CZdxApp>();
  app_->m_programFolder = BinDir();
  app_->m_userLanguageIsGerman = [] { return false; };
  ASSERT_TRUE(app_->InitInstance({"-ini", startup}));
  const std::string txt = Write("notes.txt", "plain notes\n");
  QMdiSubWindow* pageFrame = nullptr;
  const auto diagramBox = [] {
    QToolBar* edit = g_mainFrame->Bar(0xE801);
    return edit ? edit->findChild<QComboBox*>(QString::number(kvcmd::ID_TOOL_ACTIVATE_DIAGRAM)) : nullptr;
  };
  CRichDoc* notes = nullptr;
  Drive({[&] { return Type("d = ObjCreate(\"OBJ_DOCUMENT\"); p = ObjCreate(\"OBJ_PAGE\"); ObjSet(d, 1, p); "
                          "L = ObjCreate(\"OBJ_LAYER\"); ObjSet(p, 1, L);"); },
         [&] {
           if (!AtPrompt() || GetPageTemplate()->Documents().empty()) return false;
           pageFrame = GetPageTemplate()->FrameOf(GetPageTemplate()->Documents().front());
           CFormatBar* bar = g_mainFrame->FormatBar();
           notes = static_cast<CRichDoc*>(AppOpenDocumentFile(txt));
           if (!pageFrame || !bar || !diagramBox() || !notes) {
             ADD_FAILURE() << "no page window, format bar, diagram box or editor";
             g_mainFrame->close();
             return true;
           }
           QApplication::processEvents();
           EXPECT_EQ(bar->Mode(), 1);
           // The face box's focus notices reach the view.
           QFocusEvent in(QEvent::FocusIn), out(QEvent::FocusOut);
           QApplication::sendEvent(bar->FaceBox(), &in);
           EXPECT_TRUE(notes->GetView()->FormatBarFocus());
           QApplication::sendEvent(bar->FaceBox(), &out);
           EXPECT_FALSE(notes->GetView()->FormatBarFocus());
           // The page: its diagrams and mode 2, whatever order the
           // activation notices come in.
           g_mainFrame->MdiArea()->setActiveSubWindow(pageFrame);
           QApplication::processEvents();
           return true;
         },
         [&] {
           g_mainFrame->UpdateBarButtons();
           if (diagramBox()->count() == 0) return false;  // the page's diagram comes
           CFormatBar* bar = g_mainFrame->FormatBar();
           EXPECT_EQ(bar->Mode(), 2);
           // The editor again: the box empties and stays empty after the
           // idle update, though the page view is still the last one.
           g_mainFrame->MdiArea()->setActiveSubWindow(notes->GetFrame());
           QApplication::processEvents();
           EXPECT_EQ(diagramBox()->count(), 0);
           g_mainFrame->UpdateBarButtons();
           EXPECT_EQ(diagramBox()->count(), 0);
           EXPECT_EQ(bar->Mode(), 1);
           // No window at all: mode 0.
           g_mainFrame->MdiArea()->setActiveSubWindow(nullptr);
           EXPECT_EQ(bar->Mode(), 0);
           g_mainFrame->close();
           return true;
         }});
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_);
}

// The bar's button of a command, in whichever bar holds it.
QAction* BarButton(int id) {
  for (QToolBar* bar : g_mainFrame->findChildren<QToolBar*>())
    for (QAction* a : bar->actions())
      if (a->data().toInt() == id) return a;
  return nullptr;
}

void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods);
  QApplication::sendEvent(w, &release);
}

// Bold and Italic show the format at the caret, as the caret moves by keys
// through plain, bold and italic words, and Left, Centre and Right the
// alignment of its paragraph, also in a file saved and opened again; Save As with the Rich Text filter adds ".rtf" to a name typed
// without one, so the file opens in this editor again.
TEST_F(RichEditorDesktop, TheBarShowsTheCaretsFormatAndSaveAsAddsTheExtension) {
  const std::string startup = Write("startup.vn", "app = ObjGetFirst(0, \"OBJ_APPLICATION\");\nObjSet(app, 33, 1);\n");
  app_ = std::make_unique<CZdxApp>();
  app_->m_programFolder = BinDir();
  app_->m_userLanguageIsGerman = [] { return false; };
  ASSERT_TRUE(app_->InitInstance({"-ini", startup}));
  const std::string rtf =
      Write("words.rtf", "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 plain \\b bold\\b0  \\i italic\\i0\\par"
                         "\\pard\\qc centred\\par\\pard\\qr right\\par\\pard\\ql left\\par}");
  // Caret after this many Down, then Right keys from the start: the marks
  // Bold, Italic and the one alignment button pressed (L, C or R).
  const struct {
    int downs, rights;
    bool bold, italic;
    char align;
  } marks[] = {{0, 2, false, false, 'L'}, {0, 8, true, false, 'L'}, {0, 15, false, true, 'L'},
               {1, 2, false, false, 'C'}, {2, 1, false, false, 'R'}, {3, 0, false, false, 'L'},
               {1, 0, false, false, 'C'}, {0, 3, false, false, 'L'}};
  const auto check = [&](CRichDoc* doc, const char* when) {
    CRichView* view = doc->GetView();
    QAction* bold = BarButton(kvcmd::ID_FORMAT_BOLD);
    QAction* italic = BarButton(kvcmd::ID_FORMAT_ITALIC);
    QAction* left = BarButton(kvcmd::ID_FORMAT_LEFT);
    QAction* centre = BarButton(kvcmd::ID_FORMAT_CENTRE);
    QAction* right = BarButton(kvcmd::ID_FORMAT_RIGHT);
    ASSERT_TRUE(view && bold && italic && left && centre && right);
    for (const auto& m : marks) {
      Key(view, Qt::Key_Home, Qt::ControlModifier);
      for (int i = 0; i < m.downs; ++i) Key(view, Qt::Key_Down);
      for (int i = 0; i < m.rights; ++i) Key(view, Qt::Key_Right);
      g_mainFrame->UpdateBarButtons();  // the idle pass
      const std::string at = std::string(when) + ", " + std::to_string(m.downs) + " down, " +
                             std::to_string(m.rights) + " right";
      EXPECT_EQ(bold->isChecked(), m.bold) << at;
      EXPECT_EQ(italic->isChecked(), m.italic) << at;
      EXPECT_EQ(left->isChecked(), m.align == 'L') << at;
      EXPECT_EQ(centre->isChecked(), m.align == 'C') << at;
      EXPECT_EQ(right->isChecked(), m.align == 'R') << at;
    }
  };
  const std::string saved = dir_ + "/letter";
  Drive({[&] {
    if (!AtPrompt()) return false;
    auto* doc = static_cast<CRichDoc*>(AppOpenDocumentFile(rtf));
    if (!doc || !CRichDocList::Get().Holds(doc)) {
      ADD_FAILURE() << "the .rtf file did not reach the editor";
      g_mainFrame->close();
      return true;
    }
    QApplication::processEvents();
    check(doc, "opened");
    // File > Save As, the name typed without an extension.
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!d) return;
      EXPECT_TRUE(d->selectedNameFilter().startsWith("Rich Text")) << d->selectedNameFilter().toStdString();
      AcceptInFileDialog(d, QString::fromStdString(saved));  // as the Save button does
    });
    answer.start();
    g_mainFrame->SendMessage(WM_COMMAND, uintptr_t(kvcmd::ID_FILE_SAVE_AS), 0);
    answer.stop();
    EXPECT_FALSE(std::ifstream(saved).good()) << "saved without its extension";
    EXPECT_TRUE(std::ifstream(saved + ".rtf").good());
    EXPECT_EQ(doc->GetPathName(), saved + ".rtf");
    doc->GetFrame()->close();
    QApplication::processEvents();
    auto* again = static_cast<CRichDoc*>(AppOpenDocumentFile(saved + ".rtf"));
    if (!again || !CRichDocList::Get().Holds(again)) {
      ADD_FAILURE() << "the saved file did not reach the editor";
      g_mainFrame->close();
      return true;
    }
    QApplication::processEvents();
    check(again, "reopened");
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_);
}

}  // namespace

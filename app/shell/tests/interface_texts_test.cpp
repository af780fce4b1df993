// The interface's own texts, whole and in its language: the dialogs the
// page menus open, the menus' shortcut keys and the event window's columns
// in German carry none of the English texts users saw there; Margin Setup
// names the page's paper; captions and the status bar's position pane are
// as wide as their texts; a second document on the command line is named
// on standard error; the command line reaches scripts converted once.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include <set>

#include "desktop_fixture.h"
#include "dialog_driver.h"
#include "dialogs/frame_host.h"
#include "editors/event_window.h"
#include "shell/menu_switch.h"
#include "shell/page_commands.h"
#include "shell/page_dialogs.h"
#include "shell/page_window.h"

namespace {

std::string bin_dir() {
  const char* d = std::getenv("KV_BIN_DIR");
  return d ? std::string(d) + "/" : "./";
}

const char* kStartup =
    "app = ObjGetFirst(0, \"OBJ_APPLICATION\");\n"
    "ObjSet(app, 33, 1);\n"
    "def NewPage() {\n"
    "  d = ObjCreate(\"OBJ_DOCUMENT\"); p = ObjCreate(\"OBJ_PAGE\"); ObjSet(d, 1, p);\n"
    "  L = ObjCreate(\"OBJ_LAYER\"); ObjSet(p, 1, L);\n"
    "  return d;\n"
    "}\n";

// English texts that showed in the German interface: dialog buttons, the
// event window's columns, key names of menu shortcuts, an undo step.
const std::set<QString> kEnglish = {"Cancel", "Date", "Time", "Source", "Event", "Ctrl", "Del", "Return", "Help",
                                    "Edit Objects"};

// The English words of the list in a text (words split at blanks, "+" and
// "&" marks removed).
QStringList EnglishIn(QString text) {
  text.remove('&');
  QStringList found;
  for (const QString& word : text.split(QRegularExpression("[\\s+:()]+"), Qt::SkipEmptyParts))
    if (kEnglish.count(word)) found << word;
  if (text.contains("Edit Objects")) found << "Edit Objects";
  return found;
}

// Every text a dialog shows: its caption, labels, buttons, group titles.
QStringList DialogTexts(QDialog& d) {
  QStringList texts{d.windowTitle()};
  for (auto* w : d.findChildren<QAbstractButton*>()) texts << w->text();
  for (auto* w : d.findChildren<QLabel*>()) texts << w->text();
  for (auto* w : d.findChildren<QGroupBox*>()) texts << w->title();
  return texts;
}

// The width a title bar needs for a caption, measured here: the caption in
// a bold face of the window's font (title bars mostly draw bold) beside the
// window's icon and its three buttons, each at least a line of text wide.
int CaptionTextWidth(const QWidget& w) {
  QFont bold = w.font();
  bold.setBold(true);
  const QFontMetrics fm(bold);
  return fm.horizontalAdvance(w.windowTitle()) + 4 * fm.height();
}

class InterfaceTexts : public DesktopCase {
 protected:
  void SetUp() override { StartCase("kvtexts"); }
  void TearDown() override { EndCase(); }
  bool Start(bool german, std::vector<std::string> more = {}, const std::string& startup = "startup.vn") {
    app_ = std::make_unique<CZdxApp>();
    app_->m_programFolder = bin_dir();
    app_->m_userLanguageIsGerman = [german] { return german; };
    std::vector<std::string> args = {"-ini", Write(startup, kStartup)};
    args.insert(args.end(), more.begin(), more.end());
    return app_->InitInstance(args);
  }
  static void Command(int id) { g_mainFrame->SendMessage(WM_COMMAND, uintptr_t(id), 0); }
  // The script's page window made the active one, as a click on it does.
  static void ActivatePage() {
    CZdFrame* frame = GetPageTemplate()->FrameOf(GetPageTemplate()->Documents().front());
    g_mainFrame->MdiArea()->setActiveSubWindow(frame);
    QApplication::processEvents();
  }
  // Opens the dialog of a menu command and hands it to `look` before it is
  // cancelled; false when none opened.
  static bool InDialog(int id, const std::function<void(QDialog&)>& look) {
    DialogDriver driver;
    bool seen = false;
    driver.Then([&](QDialog& d) {
      seen = true;
      look(d);
      d.reject();
    });
    Command(id);
    return seen;
  }
  static QLabel* PositionPane() {
    const QList<QLabel*> panes = g_mainFrame->statusBar()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    return panes.size() > 1 ? panes[1] : nullptr;
  }
};

// German: the page menus' dialogs, the shortcuts beside the menu items and
// the event window's columns carry no English text of the list; captions
// fit; Margin Setup shows the default page as A4.
TEST_F(InterfaceTexts, GermanDialogsMenusAndColumns) {
  ASSERT_TRUE(Start(true));
  Drive({[] { return Type("NewPage();"); },
         [&] {
           if (!AtPrompt() || GetPageTemplate()->Documents().size() != 1) return false;
           ActivatePage();
           const struct {
             int id;
             const char* what;
           } dialogs[] = {{32849, "page margins"}, {32767, "document properties"}, {32936, "page rename"},
                          {32821, "diagram settings"}};
           for (const auto& c : dialogs) {
             const bool opened = InDialog(c.id, [&](QDialog& d) {
               for (const QString& t : DialogTexts(d))
                 EXPECT_TRUE(EnglishIn(t).isEmpty()) << c.what << ": \"" << t.toStdString() << "\"";
               EXPECT_GE(d.width(), CaptionTextWidth(d)) << c.what << ": " << d.windowTitle().toStdString();
               if (c.id == 32849) {
                 auto* format = d.findChild<QComboBox*>(QString::number(kPageFormat));
                 EXPECT_TRUE(format && format->currentText().startsWith("A4")) << "margin format";
               }
               if (c.id == 32821) {
                 EXPECT_EQ(d.windowTitle().toStdString(), "Diagrammeinstellungen");
               }
             });
             EXPECT_TRUE(opened) << c.what;
           }
           // The page's menus: every shortcut in German key names.
           auto* menu = qobject_cast<QMenu*>(KindMenu(MENU_KIND_PAGE));
           EXPECT_NE(menu, nullptr);
           int shortcuts = 0;
           for (QAction* top : menu ? menu->actions() : QList<QAction*>{})
             if (QMenu* sub = top->menu())
               for (QAction* a : sub->actions()) {
                 if (a->shortcut().isEmpty()) continue;
                 ++shortcuts;
                 const QString keys = a->shortcut().toString(QKeySequence::NativeText);
                 EXPECT_TRUE(EnglishIn(keys).isEmpty()) << a->text().toStdString() << ": " << keys.toStdString();
                 if (a->data().toInt() == 57635) {
                   EXPECT_EQ(keys.toStdString(), "Strg+X");
                 }
               }
           EXPECT_GT(shortcuts, 10);
           // The event window's columns.
           CEventViewer* events = nullptr;
           for (QWidget* w : g_mainFrame->findChildren<QWidget*>())
             if (!events) events = dynamic_cast<CEventViewer*>(w);
           EXPECT_NE(events, nullptr);
           if (events)
             for (int c = 0; c < 4; ++c) {
               const QString t = events->List()->headerItem()->text(c);
               EXPECT_TRUE(EnglishIn(t).isEmpty()) << "column " << c << ": " << t.toStdString();
             }
           SetMessageBoxScript([](const std::string&, unsigned) { return int(IDNO); });
           g_mainFrame->close();
           return true;
         }});
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_);
}

// English: the 3D diagram dialog's long caption fits; the position pane
// widens to a diagram drag's readout with its distances.
TEST_F(InterfaceTexts, CaptionsAndThePositionPaneFitTheirTexts) {
  ASSERT_TRUE(Start(false));
  Drive({[] { return Type("NewPage();"); },
         [&] {
           if (!AtPrompt() || GetPageTemplate()->Documents().size() != 1) return false;
           ActivatePage();
           Command(32820);  // Diagram > 3D Plot, whose settings come next
           EXPECT_TRUE(InDialog(32834, [](QDialog& d) {
             EXPECT_GE(d.width(), CaptionTextWidth(d)) << d.windowTitle().toStdString();
           }));
           // Diagram > Draw New Diagram, then a drag on the page.
           CZdxViewWnd* view = GetActivePageView();
           QLabel* pane = PositionPane();
           EXPECT_TRUE(view && pane);
           if (!view || !pane) {
             g_mainFrame->close();
             return true;
           }
           g_mainFrame->showMaximized();
           QApplication::processEvents();
           Command(32822);
           QWidget* port = view->viewport();
           const QPoint from(port->width() / 4, port->height() / 4);
           QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, from);
           for (int step = 1; step <= 4; ++step) {
             QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(40, 30) * step),
                              port->mapToGlobal(QPointF(from + QPoint(40, 30) * step)), Qt::NoButton,
                              Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(port, &move);
           }
           const QString readout = pane->text();
           EXPECT_TRUE(readout.contains("dy=")) << readout.toStdString();
           EXPECT_GE(pane->contentsRect().width(), pane->fontMetrics().horizontalAdvance(readout))
               << readout.toStdString();
           QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, from + QPoint(160, 120));
           SetMessageBoxScript([](const std::string&, unsigned) { return int(IDNO); });
           g_mainFrame->close();
           return true;
         }});
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_FALSE(timed_out_);
}

// Two documents on the command line: the first is the one opened, and
// standard error names the one left.
TEST_F(InterfaceTexts, ASecondDocumentOnTheCommandLineIsNamed) {
  testing::internal::CaptureStderr();
  const bool started = Start(false, {"a.zdx", "b.zdx"});
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(started);
  EXPECT_EQ(app_->m_cmdInfo.m_strFileName, "a.zdx");
  EXPECT_NE(err.find("\"b.zdx\" is not opened"), std::string::npos) << err;
  EXPECT_EQ(err.find("\"a.zdx\""), std::string::npos) << err;
  Drive({[] {
    if (!AtPrompt()) return false;
    g_mainFrame->close();
    return true;
  }});
  EXPECT_EQ(app_->Run(), 0);
}

// The arguments are the system's UTF-8: GetCommandLine and the application
// object's get 15 give them to scripts in Windows-1252, which print shows
// as they were typed.
TEST_F(InterfaceTexts, TheCommandLineReachesScriptsConvertedOnce) {
  ASSERT_TRUE(Start(false, {}, "start_\xC3\xA4\xC2\xB0.vn"));  // "start_ä°.vn"
  Drive({[] { return Type("print GetCommandLine(); print ObjGet(app, 15); print 6 * 7;"); },
         [] {
           if (!AtPrompt() || Console().find("42.0") == std::string::npos) return false;
           g_mainFrame->close();
           return true;
         }});
  EXPECT_EQ(app_->Run(), 0);
  const std::string console = Console();
  const std::string shown = "/start_\xC3\xA4\xC2\xB0.vn\n";
  const size_t first = console.find(shown);
  ASSERT_NE(first, std::string::npos) << console;
  EXPECT_NE(console.find(shown, first + 1), std::string::npos) << console;
  EXPECT_EQ(console.find("\xC3\x83"), std::string::npos) << console;  // no "Ã" of a second conversion
}

}  // namespace

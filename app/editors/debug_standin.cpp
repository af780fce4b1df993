// Stand-in for the script editors' side of the debugger (see the header).
#include "debug_standin.h"

#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextBlock>

#include <algorithm>
#include <memory>

#include "lm_sl/ql_debug.h"
#include "lm_sl/quillet.h"
#include "shell/main_frame.h"
#include "shell/zdx_app.h"
#include "obj/objreg.h"
#include "xlib/x_mem.h"
#include "shell/menu_switch.h"

namespace {

// Owns the documents. g_docOrder holds plain pointers to the same objects in the order they were
// opened, so both lists have to change together.
std::vector<std::unique_ptr<CSciDoc>> g_docs;
std::vector<CSciDoc*> g_docOrder;
CSciDoc* g_active = nullptr;

}  // namespace

// The handle is made first, so a document opened without a main frame still has one. It then has
// neither view nor frame, which is why the other methods test m_view and m_frame before use.
CSciDoc::CSciDoc(std::string path) : m_path(std::move(path)) {
  m_handle = objreg_create_handle(OBJ_SYNEDITOR, this, nullptr);
  if (!g_mainFrame || !g_mainFrame->MdiArea()) return;
  QFile f(QString::fromStdString(m_path));
  // When the file does not open, the bytes stay empty and the view shows an empty text.
  QByteArray bytes;
  if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
  // Scripts are Windows-1252 inside.
  char* utf8 = ql_cp1252_to_utf8(bytes.constData());
  QString text = QString::fromUtf8(utf8 ? utf8 : "");
  x_free(utf8);
  m_view = new QPlainTextEdit;
  m_view->setReadOnly(true);
  m_view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  m_view->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont mono("DejaVu Sans Mono");
  mono.setStyleHint(QFont::Monospace);
  mono.setPixelSize(13);
  m_view->setFont(mono);
  m_view->setPlainText(text);
  m_frame = new QMdiSubWindow;
  m_frame->setWidget(m_view);
  m_frame->setWindowTitle(QFileInfo(QString::fromStdString(m_path)).fileName());
  m_frame->setAttribute(Qt::WA_DeleteOnClose, false);  // closing hides; the document stays
  g_mainFrame->MdiArea()->addSubWindow(m_frame);
  SetWindowMenuKind(m_frame, MENU_KIND_SCRIPT);  // a script window shows the script template's menu
  m_frame->resize(600, 400);
  // The main frame is looked up at each key press, not captured, so a shortcut does nothing once
  // g_mainFrame is null.
  auto command = [](int id) {
    if (g_mainFrame) g_mainFrame->SendMessage(WM_COMMAND, uintptr_t(id), 0);
  };
  const struct {
    QKeySequence keys;
    int id;
  } keys[] = {{QKeySequence(Qt::Key_F5), 34776}, {QKeySequence(Qt::Key_F10), 34779},
              {QKeySequence(Qt::Key_F11), 34777}, {QKeySequence(Qt::ALT | Qt::Key_3), 34781}};
  for (const auto& k : keys) {
    auto* sc = new QShortcut(k.keys, m_view);
    // The key works only while this view or a child of it has the focus. With a window-wide
    // context, the same keys of several open scripts would be ambiguous and none would fire.
    sc->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(sc, &QShortcut::activated, m_view, [command, id = k.id] { command(id); });
  }
  auto* f9 = new QShortcut(QKeySequence(Qt::Key_F9), m_view);
  f9->setContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(f9, &QShortcut::activated, m_view, [this] {
    CSciView::ToggleBreakpoint(GetInterpreter(), this, m_view->textCursor().blockNumber() + 1);
  });
  m_frame->show();
}

CSciDoc::~CSciDoc() {
  objreg_destroy_handle(m_handle);
  // Deleting the frame deletes the view inside it too. If the MDI area has already destroyed the
  // frame, the QPointer is null and the delete does nothing.
  delete m_frame.data();
}

bool CSciDoc::IsMinimized() const { return m_frame && m_frame->isMinimized(); }

void CSciDoc::RestoreFrame() {
  if (!m_frame) return;
  // A closed frame is only hidden, so it has to be shown again here just like a minimised one.
  if (m_frame->isMinimized() || m_frame->isHidden()) m_frame->showNormal();
  if (m_frame->mdiArea()) m_frame->mdiArea()->setActiveSubWindow(m_frame);
}

// Builds the complete set of markers each time. setExtraSelections replaces the previous set, so a
// marker disappears simply by not being in the list.
void CSciDoc::UpdateMarkers() {
  if (!m_view) return;
  QList<QTextEdit::ExtraSelection> marks;
  auto mark = [&](int line, const QColor& colour) {
    QTextBlock b = m_view->document()->findBlockByNumber(line - 1);
    if (!b.isValid()) return;
    QTextEdit::ExtraSelection s;
    s.cursor = QTextCursor(b);
    s.format.setBackground(colour);
    s.format.setProperty(QTextFormat::FullWidthSelection, true);
    marks << s;
  };
  // The breakpoints go in first, so that the yellow of the current line is painted over the red
  // when both fall on one line.
  for (int line : m_breakpointMarkers) mark(line, QColor(255, 190, 190));
  if (m_currentLine > 0) {
    mark(m_currentLine, QColor(255, 255, 120));
    QTextBlock b = m_view->document()->findBlockByNumber(m_currentLine - 1);
    if (b.isValid()) {
      // This moves the caret as well, so F9 pressed right after a stop acts on the line of the
      // stop.
      m_view->setTextCursor(QTextCursor(b));
      m_view->ensureCursorVisible();
    }
  }
  m_view->setExtraSelections(marks);
}

std::vector<CSciDoc*>& ScriptDocuments() { return g_docOrder; }
CSciDoc* GetActiveScriptDocument() { return g_active; }
void SetActiveScriptDocument(CSciDoc* doc) { g_active = doc; }

CSciDoc* OpenScriptDocument(const std::string& path) {
  QFileInfo fi(QString::fromStdString(path));
  if (!fi.isFile() || !fi.isReadable()) return nullptr;
  // Paths are compared in absolute form, so a relative and an absolute name of one file find the
  // same document.
  std::string full = fi.absoluteFilePath().toStdString();
  for (CSciDoc* d : g_docOrder)
    if (d->GetPathName() == full) {
      g_active = d;
      return d;
    }
  g_docs.push_back(std::make_unique<CSciDoc>(full));
  g_docOrder.push_back(g_docs.back().get());
  g_active = g_docOrder.back();
  return g_active;
}

void CloseAllScriptDocuments() {
  // The plain pointers are dropped before the documents are destroyed, so none of them is left
  // dangling.
  g_active = nullptr;
  g_docOrder.clear();
  g_docs.clear();
}

namespace CSciView {

void ShowCurrentLine(CSciDoc* doc, int line) {
  if (!doc) return;
  // At most one document keeps a current line: the marker is taken from the others before this one
  // gets it.
  for (CSciDoc* d : g_docOrder)
    if (d->m_currentLine && d != doc) {
      d->m_currentLine = 0;
      d->UpdateMarkers();
    }
  doc->m_currentLine = line;
  doc->RestoreFrame();
  doc->UpdateMarkers();
  g_active = doc;
}

void ClearCurrentLine(CSciDoc* doc) {
  if (!doc || !doc->m_currentLine) return;
  doc->m_currentLine = 0;
  doc->UpdateMarkers();
}

bool ToggleBreakpoint(ScriptContext* ctx, CSciDoc* doc, int line) {
  if (!doc) return false;
  auto& marks = doc->m_breakpointMarkers;
  const bool marked = std::find(marks.begin(), marks.end(), line) != marks.end();
  CBreakPointList::ToggleResult r = CBreakPointList::Toggle(ctx, doc->GetPathName(), line, marked);
  if (r.kind == CBreakPointList::ToggleResult::Refused) return false;
  if (r.kind == CBreakPointList::ToggleResult::Cleared) std::erase(marks, r.markerLine);
  else if (std::find(marks.begin(), marks.end(), r.markerLine) == marks.end()) marks.push_back(r.markerLine);
  doc->UpdateMarkers();
  return true;
}

void ApplyBreakpoints(ScriptContext* ctx, CSciDoc* doc) {
  if (!doc) return;
  ++doc->m_applyCount;
  // The returned lines replace the old markers, so a breakpoint that was not accepted loses its
  // marker too.
  doc->m_breakpointMarkers = CBreakPointList::Apply(ctx, doc->GetPathName());
  doc->UpdateMarkers();
}

}  // namespace CSciView

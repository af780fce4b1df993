// Stand-in for the command window.
#include "cmd_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include "console_buffer.h"
#include "dialogs/small_dialogs.h"
#include "shell/main_frame.h"
#include "shell/shell_base.h"
#include "shell/zdx_app.h"

CCmd* CCmd::Create(CMainFrame* frame, const char* title) {
  if (!frame || !frame->MdiArea()) return nullptr;
  if (!CConsoleBuffer::IsAllocated() && !CConsoleBuffer::Allocate(32000)) return nullptr;
  CCmd* cmd = new CCmd(frame);
  cmd->setWindowTitle(QString::fromUtf8(title));
  cmd->setWindowIcon(frame->windowIcon());
  frame->MdiArea()->addSubWindow(cmd);
  cmd->resize(640, 360);
  cmd->show();
  SetOutputWindow(cmd, ID_INTERPRETER_OUTPUT);
  return cmd;
}

CCmd::CCmd(CMainFrame* frame) : m_frame(frame) {
  setAttribute(Qt::WA_DeleteOnClose);
  auto* body = new QWidget;
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_output = new QPlainTextEdit(body);
  m_output->setReadOnly(true);
  m_output->setFocusPolicy(Qt::ClickFocus);
  QFont mono("DejaVu Sans Mono");
  mono.setStyleHint(QFont::Monospace);
  mono.setPixelSize(13);
  m_output->setFont(mono);
  m_input = new QLineEdit(body);
  m_input->setFont(mono);
  m_input->installEventFilter(this);
  layout->addWidget(m_output, 1);
  layout->addWidget(m_input);
  setWidget(body);
  connect(m_input, &QLineEdit::returnPressed, this, [this] {
    if (SubmitLine(m_input->text())) m_input->clear();
  });
  CConsoleBuffer::SetListener([this] { Sync(); });
  Sync();
  setFocusProxy(m_input);
}

CCmd::~CCmd() {
  CConsoleBuffer::SetListener(nullptr);
  if (GetOutputWindow() == this) SetOutputWindow(m_frame, ID_INTERPRETER_OUTPUT);
  m_frame->CommandWindowClosed(this);
}

void CCmd::Sync() {
  const std::string& text = CConsoleBuffer::Text();
  if (CConsoleBuffer::Generation() != m_shownGeneration || text.size() < m_shownLength) {
    m_output->setPlainText(QString::fromUtf8(text.data(), qsizetype(text.size())));
  } else if (text.size() > m_shownLength) {
    QTextCursor c(m_output->document());
    c.movePosition(QTextCursor::End);
    c.insertText(QString::fromUtf8(text.data() + m_shownLength, qsizetype(text.size() - m_shownLength)));
  }
  m_shownGeneration = CConsoleBuffer::Generation();
  m_shownLength = text.size();
  m_output->verticalScrollBar()->setValue(m_output->verticalScrollBar()->maximum());
}

intptr_t CCmd::SendMessage(unsigned message, uintptr_t wParam, intptr_t) {
  if (message != WM_COMMAND || wParam != ID_INTERPRETER_OUTPUT) return 0;
  char buf[512];
  while (int n = ConsoleFetchOutput(buf, sizeof buf)) CConsoleBuffer::Write(buf, n);
  CConsoleBuffer::SetMarksToEnd();
  return 1;
}

bool CCmd::SubmitLine(const QString& line) {
  if (!g_atPrompt) {
    QApplication::beep();
    return false;
  }
  QByteArray utf8 = line.toUtf8();
  // The typed line stays in the window after the prompt, as on a terminal.
  CConsoleBuffer::Write(utf8.constData(), int(utf8.size()));
  CConsoleBuffer::Write("\n", 1);
  CConsoleBuffer::SetMarksToEnd();
  g_leaveLoop = 1;
  if (!line.isEmpty()) {
    m_history.push_back(utf8.toStdString());
    m_historyPos = int(m_history.size()) - 1;
  }
  ConsoleSupplyInputLine(utf8.constData());
  return true;
}

void CCmd::OnHistory() {
  CHistoryDlg dlg(&m_history, &m_historyPos, this);
  if (dlg.exec() != QDialog::Accepted) return;
  m_input->clear();
  if (!m_history.empty() && m_historyPos >= 0 && m_historyPos < int(m_history.size()))
    m_input->setText(QString::fromStdString(m_history[size_t(m_historyPos)]));
}

bool CCmd::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_input && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_F7) {
    OnHistory();
    return true;
  }
  if (watched == m_input && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    if (ScriptRunning()) RequestScriptAbort();
    else m_input->clear();
    return true;
  }
  return QMdiSubWindow::eventFilter(watched, event);
}

void CCmd::closeEvent(QCloseEvent* event) {
  if (ScriptRunning()) {
    event->ignore();
    if (AppMessageBox(this, ResString(IDS_QUILLET_BUSY), MB_YESNO | MB_ICONQUESTION) == IDNO)
      RequestScriptAbort();
    return;
  }
  QMdiSubWindow::closeEvent(event);
}

void CCmd::CloseWindow() { close(); }

void CCmd::ClearWindow() { CConsoleBuffer::Clear(); }

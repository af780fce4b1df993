// Stand-in of the history dialog: a plain list with OK and Cancel.
#include "history_dlg_standin.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

namespace {
// Lets the user pick an entry from a history list. DoModal asks the answerer first, which works
// without a display, and otherwise builds a dialog on the stack and runs it; the chosen row is
// written through the position pointer. The answerer is shared by all instances and stays until
// SetAnswerer replaces it.
CHistoryDlg::Answerer g_answer;
}

void CHistoryDlg::SetAnswerer(Answerer answer) { g_answer = std::move(answer); }

CHistoryDlg::CHistoryDlg(const std::vector<std::string>* entries, int* position, QWidget* parent)
    : m_entries(entries), m_position(position), m_parent(parent) {}

int CHistoryDlg::DoModal() {
  if (!m_entries || !m_position) return 2;
  // Any answer but 1 counts as Cancel.
  if (g_answer) return g_answer(*m_entries, m_position) == 1 ? 1 : 2;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 2;
  QDialog dlg(m_parent);
  dlg.setWindowTitle(QObject::tr("History"));
  auto* layout = new QVBoxLayout(&dlg);
  auto* list = new QListWidget(&dlg);
  for (const std::string& e : *m_entries) list->addItem(QString::fromUtf8(e.data(), qsizetype(e.size())));
  if (*m_position >= 0 && *m_position < list->count()) list->setCurrentRow(*m_position);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  layout->addWidget(list);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dlg, &QDialog::accept);
  dlg.resize(480, 320);
  if (dlg.exec() != QDialog::Accepted) return 2;
  // Rows follow the entries one to one, so the row is the index; with no current row the position
  // stays.
  if (list->currentRow() >= 0) *m_position = list->currentRow();
  return 1;
}

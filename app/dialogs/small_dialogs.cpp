// The About, History and event-window configuration dialogs.
#include "small_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

#include "dialog_parts.h"
#include "kv_version.h"
#include "shell_base.h"
#include "util/util_profile.h"

using dlgparts::Q;
using dlgparts::T;

// ---- about ---------------------------------------------------------------------------------

namespace {

// The libraries the program contains and their licences, in each language
// (the names of the libraries and of the licences stay as they are).
const char* const kLibrariesEnglish =
    "Qt 6 (Core, Gui, Widgets, PrintSupport, DBus, Svg) - GNU LGPL 3\n"
    "QScintilla - GNU GPL 3\n"
    "FFTW 3 - GNU GPL 2 or later\n"
    "netCDF-C - BSD-style licence of UCAR/Unidata\n"
    "LAPACK, OpenBLAS - BSD 3-clause\n"
    "cminpack (MINPACK) - BSD-style licence\n"
    "libffi - MIT licence\n"
    "Expat - MIT licence\n"
    "libpng - libpng licence\n"
    "libjpeg - IJG licence\n"
    "zlib - zlib licence\n"
    "libuemf - GNU GPL 2 or later\n"
    "Liberation fonts - SIL Open Font License 1.1\n";

// Entry for entry the same list as the English one, in the same order; a library added to one list
// has to be added to the other as well.
const char* const kLibrariesGerman =
    "Qt 6 (Core, Gui, Widgets, PrintSupport, DBus, Svg) - GNU LGPL 3\n"
    "QScintilla - GNU GPL 3\n"
    "FFTW 3 - GNU GPL 2 oder neuer\n"
    "netCDF-C - BSD-artige Lizenz von UCAR/Unidata\n"
    "LAPACK, OpenBLAS - BSD-Lizenz mit 3 Klauseln\n"
    "cminpack (MINPACK) - BSD-artige Lizenz\n"
    "libffi - MIT-Lizenz\n"
    "Expat - MIT-Lizenz\n"
    "libpng - libpng-Lizenz\n"
    "libjpeg - IJG-Lizenz\n"
    "zlib - zlib-Lizenz\n"
    "libuemf - GNU GPL 2 oder neuer\n"
    "Liberation-Schriften - SIL Open Font License 1.1\n";

// Ends with an empty line because Terms appends the library list directly behind it.
const char* const kTermsEnglish =
    "Korvane is free software: you can redistribute it and/or modify it under the terms of the GNU General "
    "Public License as published by the Free Software Foundation, either version 3 of the License, or (at your "
    "option) any later version.\n\n"
    "Korvane is distributed in the hope that it will be useful, but WITHOUT ANY WARRANTY; without even the "
    "implied warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE. See the GNU General Public "
    "License for more details.\n\n"
    "Korvane contains the following libraries, each under its own licence:\n\n";

const char* const kTermsGerman =
    "Korvane ist freie Software: Sie können es unter den Bedingungen der GNU General Public License, wie von "
    "der Free Software Foundation veröffentlicht, weitergeben und/oder verändern, entweder gemäß Version 3 der "
    "Lizenz oder (nach Ihrer Wahl) jeder späteren Version.\n\n"
    "Korvane wird in der Hoffnung verbreitet, dass es nützlich sein wird, jedoch OHNE JEDE GEWÄHRLEISTUNG, "
    "sogar ohne die implizite Gewährleistung der MARKTFÄHIGKEIT oder der EIGNUNG FÜR EINEN BESTIMMTEN ZWECK. "
    "Einzelheiten finden Sie in der GNU General Public License.\n\n"
    "Korvane enthält die folgenden Bibliotheken, jede unter ihrer eigenen Lizenz:\n\n";

}  // namespace

std::string CAboutDlg::VersionText(const std::string& fileVersion) {
  int a = 0, b = 0, c = 0, d = 0;
  char tail = 0;
  if (std::sscanf(fileVersion.c_str(), "%d.%d.%d.%d%c", &a, &b, &c, &d, &tail) != 4) return fileVersion;
  // Four ints of at most 11 characters and 12 fixed ones need 57 bytes with the terminator, so
  // nothing is cut off.
  char buf[80];
  std::snprintf(buf, sizeof buf, "%d.%d.%d  (build %d)", a, b, c, d);
  return buf;
}

std::string CAboutDlg::Terms(bool english) {
  // The first operand is wrapped in std::string because two plain character pointers cannot be
  // added.
  return english ? std::string(kTermsEnglish) + kLibrariesEnglish : std::string(kTermsGerman) + kLibrariesGerman;
}

CAboutDlg::CAboutDlg(QWidget* parent) : CModalDialog1(125, parent) {
  setWindowTitle(T("About Korvane"));
  m_helpKey = Tr("Help=>About Korvane");
  auto* layout = new QVBoxLayout(this);
  auto* head = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setPixmap(windowIcon().pixmap(32, 32));
  // The icon of the parent's top-level window replaces the dialog's own, which stays only when
  // there is no parent.
  if (parent) icon->setPixmap(parent->window()->windowIcon().pixmap(32, 32));
  auto* name = new QLabel(QStringLiteral("<b>Korvane</b>"), this);
  m_version = new QLabel(this);
  m_version->setObjectName(QString::number(kAboutVersion));
  m_version->setText(Q(VersionText(KV_FILE_VERSION)));
  auto* lines = new QVBoxLayout;
  lines->addWidget(name);
  lines->addWidget(m_version);
  head->addWidget(icon, 0, Qt::AlignTop);
  head->addLayout(lines, 1);
  layout->addLayout(head);
  m_notices = new QPlainTextEdit(this);
  m_notices->setObjectName(QString::number(kAboutNotices));
  m_notices->setReadOnly(true);
  // The interface is English when the domain leaves "en" as it is.
  m_notices->setPlainText(Q(Terms(Tr("en") == "en")));
  m_notices->setMinimumSize(460, 260);
  layout->addWidget(m_notices, 1);
  // OK is the only button, but Escape or closing the window still rejects the dialog, and DoModal
  // then returns 2.
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  box->button(QDialogButtonBox::Ok)->setText(T("&OK"));
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(box);
}

int CAboutDlg::DoModal() { return exec() == QDialog::Accepted ? 1 : 2; }

// ---- history ---------------------------------------------------------------------------------

CHistoryDlg::CHistoryDlg(std::vector<std::string>* lines, int* position, QWidget* parent)
    : CModalDialog1(116, parent), m_lines(lines), m_position(position) {
  setWindowTitle(T("History"));
  m_helpKey = Tr("View=>Command Window");
  auto* layout = new QHBoxLayout(this);
  m_list = new QListWidget(this);
  m_list->setObjectName(QString::number(kHistoryList));
  m_list->setMinimumSize(360, 220);
  // The list widget holds a working copy: deletions change only its rows, and the caller's vector
  // stays as it was until accept. Both pointers are dereferenced here without a check and used
  // again later, so they must be valid and outlive the dialog.
  for (const std::string& l : *lines) m_list->addItem(Q(l));
  // A position outside the list, such as -1 or one equal to the number of lines, sets no current
  // row.
  if (*position >= 0 && *position < m_list->count()) m_list->setCurrentRow(*position);
  layout->addWidget(m_list, 1);
  auto* side = new QVBoxLayout;
  auto* box = dlgparts::Buttons(this, false);
  box->setOrientation(Qt::Vertical);
  auto* del = new QPushButton(T("&Delete"), this);
  del->setObjectName(QString::number(kHistoryDelete));
  // A push button in a dialog is auto-default otherwise, and Enter would delete a line while this
  // button has the focus.
  del->setAutoDefault(false);
  auto* all = new QPushButton(T("Delete &All"), this);
  all->setObjectName(QString::number(kHistoryDeleteAll));
  all->setAutoDefault(false);
  side->addWidget(box);
  side->addWidget(del);
  side->addWidget(all);
  side->addStretch();
  layout->addLayout(side);
  connect(del, &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(all, &QPushButton::clicked, this, [this] { OnDeleteAll(); });
  // A double click counts as OK. The call goes to the override below, so lines and position are
  // written back here too.
  connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

void CHistoryDlg::OnDelete() {
  const int row = m_list->currentItem() ? m_list->currentRow() : -1;
  if (row < 0) return;
  // takeItem only detaches the item and hands over its ownership, so it has to be deleted here.
  delete m_list->takeItem(row);
  // The line that takes its place; the previous one after the last.
  if (m_list->count()) m_list->setCurrentRow(row < m_list->count() ? row : m_list->count() - 1);
}

// Clears the rows only. OK then stores an empty history and position -1, while Cancel keeps the
// old lines.
void CHistoryDlg::OnDeleteAll() { m_list->clear(); }

namespace {
// One answerer is shared by all history dialogs. As a function-local static it is constructed at
// first use, so it can be set even during static initialization.
CHistoryDlg::Answerer& HistoryAnswerer() {
  static CHistoryDlg::Answerer answer;
  return answer;
}
}  // namespace

// Stays installed for later dialogs; passing an empty function brings back the real dialog.
void CHistoryDlg::SetAnswerer(Answerer answer) { HistoryAnswerer() = std::move(answer); }

int CHistoryDlg::DoModal() {
  // The answerer's result is returned as it is and accept never runs, so the lines stay unchanged
  // and rows deleted in the widget are not written back.
  if (const Answerer& answer = HistoryAnswerer()) return answer(*m_lines, m_position);
  return exec() == QDialog::Accepted ? 1 : 2;
}

void CHistoryDlg::accept() {
  *m_position = m_list->currentItem() ? m_list->currentRow() : -1;
  // Rebuilding from the remaining rows keeps the position and the vector in step: from A, B, C
  // with A deleted and C selected, the lines become B, C and the position 1.
  m_lines->clear();
  for (int k = 0; k < m_list->count(); ++k) m_lines->push_back(m_list->item(k)->text().toStdString());
  QDialog::accept();
}

// ---- event window configuration ---------------------------------------------------------

CDLG_EventViewer::CDLG_EventViewer(QTreeWidget* eventList, QWidget* parent)
    : CModalDialog1(161, parent), m_events(eventList) {
  setWindowTitle(T("Event Window Configuration"));
  m_helpKey = Tr("View=>Event Window Configuration");
  auto* layout = new QVBoxLayout(this);
  // The order is binding: text k belongs to box k, control id kEventsOnInformation + k and flag
  // bit 1 << k. Box 3, for example, is the beep, with id 30036 and bit 8.
  const char* texts[5] = {"Display Event Window on Information Event", "Display Event Window on Warning Event",
                          "Display Event Window on Error Event", "Beep on new  Event",
                          "Ignore following identical Events"};
  for (int k = 0; k < 5; ++k) {
    m_boxes[k] = new QCheckBox(T(texts[k]), this);
    m_boxes[k]->setObjectName(QString::number(kEventsOnInformation + k));
    layout->addWidget(m_boxes[k]);
  }
  auto* row = new QHBoxLayout;
  m_limit = dlgparts::Field(kEventsLimit, this, 70);
  auto* label = new QLabel(T("Maximum Event Log Size:"), this);
  label->setBuddy(m_limit);
  row->addWidget(label);
  row->addWidget(m_limit);
  row->addWidget(new QLabel(T("Events"), this));
  row->addStretch();
  layout->addLayout(row);
  auto* clear = new QPushButton(T("Clear All Events"), this);
  clear->setObjectName(QString::number(kEventsClearAll));
  clear->setAutoDefault(false);
  clear->setEnabled(m_events != nullptr);
  // Takes effect at once on the caller's tree, so Cancel does not bring the events back. The tree
  // is not owned here and must outlive the dialog.
  connect(clear, &QPushButton::clicked, this, [this] {
    if (m_events) m_events->clear();
  });
  layout->addWidget(clear, 0, Qt::AlignLeft);
  layout->addWidget(dlgparts::Buttons(this));
  // Has to come last, since it writes into the boxes and the field made above. It shows the member
  // defaults; a caller that changes the members afterwards must call Load again before running the
  // dialog.
  Load();
}

// Any nonzero member counts as set. The defaults give 1 + 2 + 4 + 8 = 15.
int CDLG_EventViewer::Flags() const {
  return (m_showInformation ? 1 : 0) | (m_showWarning ? 2 : 0) | (m_showError ? 4 : 0) | (m_beep ? 8 : 0) |
         (m_ignoreRepeats ? 16 : 0);
}

// Changes the members only, not the check boxes, and ignores bits above 16. A value of 19 sets
// information, warning and ignore repeats and clears the other two.
void CDLG_EventViewer::SetFlags(int flags) {
  m_showInformation = (flags & 1) != 0;
  m_showWarning = (flags & 2) != 0;
  m_showError = (flags & 4) != 0;
  m_beep = (flags & 8) != 0;
  m_ignoreRepeats = (flags & 16) != 0;
}

void CDLG_EventViewer::Load() {
  const int flags = Flags();
  for (int k = 0; k < 5; ++k) m_boxes[k]->setChecked(flags & (1 << k));
  m_limit->setText(QString::number(m_maxEvents));
}

void CDLG_EventViewer::accept() {
  int limit = 0;
  // On a refused limit the dialog stays open and no member has changed, because flags and limit
  // are stored only after this check.
  if (!dlgparts::CheckInteger(this, m_limit, 1, 1000, &limit)) return;
  int flags = 0;
  for (int k = 0; k < 5; ++k)
    if (m_boxes[k]->isChecked()) flags |= 1 << k;
  // With boxes 0 and 3 checked, flags is 1 | 8 = 9, which is split into the members again here.
  SetFlags(flags);
  m_maxEvents = limit;
  QDialog::accept();
}

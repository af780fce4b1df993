// The program dialogs of scripts (see the header).
#include "script_dialogs.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "date_formats.h"

namespace {

QDialogButtonBox* ok_cancel(QDialog* d) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
  QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
  return box;
}

QColor colour_of(uint32_t c) { return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); }
uint32_t ref_of(const QColor& c) { return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16; }

}  // namespace

// ---- file list ----------------------------------------------------------------

CDropFileDlg::CDropFileDlg(const std::vector<std::string>& names, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Files");
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  m_list = new QListWidget(this);
  for (const std::string& n : names) m_list->addItem(QString::fromStdString(n));
  layout->addWidget(m_list);
  auto* row = new QHBoxLayout;
  auto* del = new QPushButton("Delete", this);
  auto* all = new QPushButton("Delete All", this);
  connect(del, &QPushButton::clicked, this, [this] { delete m_list->currentItem(); });
  connect(all, &QPushButton::clicked, m_list, &QListWidget::clear);
  row->addWidget(del);
  row->addWidget(all);
  row->addStretch();
  layout->addLayout(row);
  layout->addWidget(ok_cancel(this));
}

std::vector<std::string> CDropFileDlg::Names() const {
  std::vector<std::string> out;
  for (int i = 0; i < m_list->count(); ++i) out.push_back(m_list->item(i)->text().toStdString());
  return out;
}

void CDropFileDlg::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void CDropFileDlg::dropEvent(QDropEvent* e) {
  for (const QUrl& u : e->mimeData()->urls())
    if (u.isLocalFile()) m_list->addItem(u.toLocalFile());
  e->acceptProposedAction();
}

// ---- add-in manager -------------------------------------------------------------

CAddInDlg::CAddInDlg(const std::vector<std::vector<std::string>>& columns, const std::vector<double>& checked,
                     QWidget* parent)
    : QDialog(parent), m_columns(columns) {
  setWindowTitle("Add-Ins");
  auto* layout = new QVBoxLayout(this);
  m_list = new QListWidget(this);
  const size_t n = checked.size();
  for (size_t i = 0; i < n; ++i) {
    auto* item = new QListWidgetItem(QString::fromStdString(m_columns[0][i]), m_list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked[i] != 0 ? Qt::Checked : Qt::Unchecked);
  }
  layout->addWidget(m_list);
  auto* form = new QFormLayout;
  for (int k = 0; k < 5; ++k) {
    m_fields[k] = new QLineEdit(this);
    m_fields[k]->setReadOnly(true);
    form->addRow(QString::number(k + 1), m_fields[k]);
  }
  layout->addLayout(form);
  layout->addWidget(ok_cancel(this));
  connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) { ShowRow(row); });
  if (n) m_list->setCurrentRow(0);
}

void CAddInDlg::ShowRow(int row) {
  for (int k = 0; k < 5; ++k)
    m_fields[k]->setText(row >= 0 && size_t(row) < m_columns[size_t(k)].size()
                             ? QString::fromStdString(m_columns[size_t(k)][size_t(row)])
                             : QString());
}

std::vector<double> CAddInDlg::States() const {
  std::vector<double> out;
  for (int i = 0; i < m_list->count(); ++i) out.push_back(m_list->item(i)->checkState() == Qt::Checked ? 1 : 0);
  return out;
}

// ---- colour steps ---------------------------------------------------------------

CColorDlg::CColorDlg(uint32_t minimum, uint32_t maximum, int n, QWidget* parent)
    : QDialog(parent), m_min(minimum), m_max(maximum), m_n(n) {
  setWindowTitle("Colors");
  auto* layout = new QFormLayout(this);
  m_minButton = new QToolButton(this);
  m_maxButton = new QToolButton(this);
  layout->addRow("Minimum", m_minButton);
  layout->addRow("Maximum", m_maxButton);
  layout->addRow("Steps", new QLabel(QString::number(n), this));
  layout->addRow(ok_cancel(this));
  SetColours(minimum, maximum);
  auto pick = [this](bool first) {
    QColor c = QColorDialog::getColor(colour_of(first ? m_min : m_max), this);
    if (c.isValid()) first ? SetColours(ref_of(c), m_max) : SetColours(m_min, ref_of(c));
  };
  connect(m_minButton, &QToolButton::clicked, this, [pick] { pick(true); });
  connect(m_maxButton, &QToolButton::clicked, this, [pick] { pick(false); });
}

void CColorDlg::Paint(QToolButton* b, uint32_t c) {
  QPixmap p(48, 16);
  p.fill(colour_of(c));
  b->setIcon(QIcon(p));
  b->setIconSize(p.size());
}

void CColorDlg::SetColours(uint32_t minimum, uint32_t maximum) {
  m_min = minimum & 0xFFFFFF;
  m_max = maximum & 0xFFFFFF;
  Paint(m_minButton, m_min);
  Paint(m_maxButton, m_max);
}

std::vector<uint32_t> CColorDlg::Colours() const {
  std::vector<uint32_t> out;
  for (int j = 0; j < m_n; ++j) {
    // Channel by channel, rounded; one step is the minimum colour.
    const double t = m_n > 1 ? double(j) / (m_n - 1) : 0.0;
    uint32_t c = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      const double a = (m_min >> shift) & 0xFF, b = (m_max >> shift) & 0xFF;
      c |= uint32_t(a + (b - a) * t + 0.5) << shift;
    }
    out.push_back(c);
  }
  return out;
}

// ---- 3D view --------------------------------------------------------------------

C3dAnsichtDlg::C3dAnsichtDlg(int projection, double distance, double elevation, double rotation, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("3D View");
  auto* layout = new QFormLayout(this);
  m_projection = new QComboBox(this);
  m_projection->addItems({"Orthographic", "Perspective"});
  m_projection->setCurrentIndex(projection ? 1 : 0);
  m_distance = new QDoubleSpinBox(this);
  m_distance->setRange(-1e9, 1e9);
  m_distance->setDecimals(3);
  m_distance->setValue(distance);
  m_elevation = new QSpinBox(this);
  m_elevation->setRange(0, 90);
  m_elevation->setValue(int(elevation));
  m_rotation = new QSpinBox(this);
  m_rotation->setRange(0, 360);
  m_rotation->setValue(int(rotation));
  layout->addRow("Projection", m_projection);
  layout->addRow("Distance", m_distance);
  layout->addRow("Elevation", m_elevation);
  layout->addRow("Rotation", m_rotation);
  layout->addRow(ok_cancel(this));
}

int C3dAnsichtDlg::Projection() const { return m_projection->currentIndex(); }
double C3dAnsichtDlg::Distance() const { return m_distance->value(); }
double C3dAnsichtDlg::Elevation() const { return m_elevation->value(); }
double C3dAnsichtDlg::Rotation() const { return m_rotation->value(); }

// ---- 3D layout ------------------------------------------------------------------

C3DLayerDlg::C3DLayerDlg(bool closedBox, bool horizontalLabels, int x, int y, int z, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("3D Layout");
  auto* layout = new QFormLayout(this);
  m_closed = new QCheckBox("Close coordinate box", this);
  m_closed->setChecked(closedBox);
  m_labels = new QComboBox(this);
  m_labels->addItems({"3 Dimensional", "Horizontal"});
  m_labels->setCurrentIndex(horizontalLabels ? 1 : 0);
  layout->addRow(m_closed);
  layout->addRow("Axis labels", m_labels);
  const int values[3] = {x, y, z};
  const char* names[3] = {"x length (1/1000 cm)", "y length (1/1000 cm)", "z length (1/1000 cm)"};
  for (int k = 0; k < 3; ++k) {
    m_lengths[k] = new QSpinBox(this);
    m_lengths[k]->setRange(-2147483647, 2147483647);
    m_lengths[k]->setValue(values[k]);
    layout->addRow(names[k], m_lengths[k]);
  }
  layout->addRow(ok_cancel(this));
}

bool C3DLayerDlg::ClosedBox() const { return m_closed->isChecked(); }
bool C3DLayerDlg::HorizontalLabels() const { return m_labels->currentIndex() == 1; }
int C3DLayerDlg::Length(int axis) const { return m_lengths[axis]->value(); }

// ---- date and time format -------------------------------------------------------

CDateTimeDlg::CDateTimeDlg(int selected, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Date and Time Format");
  auto* layout = new QVBoxLayout(this);
  m_list = new QListWidget(this);
  layout->addWidget(m_list);
  auto* row = new QHBoxLayout;
  m_edit = new QLineEdit(this);
  auto* add = new QPushButton("Add", this);
  row->addWidget(m_edit, 1);
  row->addWidget(add);
  layout->addLayout(row);
  layout->addWidget(ok_cancel(this));
  connect(add, &QPushButton::clicked, this, [this] {
    const std::string f = m_edit->text().toStdString();
    if (!f.empty()) Refill(GetDateFormats().AddFormat(f));
  });
  Refill(selected);
}

void CDateTimeDlg::Refill(int select) {
  m_list->clear();
  CDateStringArray& formats = GetDateFormats();
  for (int i = 0; i < formats.Count(); ++i) m_list->addItem(QString::fromStdString(formats.GetFormat(i)));
  m_list->setCurrentRow(select);
}

int CDateTimeDlg::Selected() const { return m_list->currentRow(); }

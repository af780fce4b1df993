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
#include <QGridLayout>
#include <QGroupBox>
#include <QPainter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "date_formats.h"
#include "owner_drawn.h"
#include "shell_base.h"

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

// ---- dataset style order ----------------------------------------------------------

namespace {

// The 33 colours of the colour lists: the 16 named ones, "Automatic" and
// the 16 user colours, each entry carrying its command id.
QComboBox* colour_box(uint32_t colour, QWidget* parent) {
  auto* box = new QComboBox(parent);
  int select = -1;
  for (int id = ID_COLOR_FIRST; id < ID_COLOR_TRANSPARENT; ++id) {
    const uint32_t c = GetColorMenuColor(id);
    QPixmap swatch(40, 12);
    swatch.fill(ColorOfRef(c));
    std::string name = ResString(unsigned(id));
    if (name.empty()) name = id < ID_COLOR_USER_FIRST ? "Colour " + std::to_string(id - ID_COLOR_FIRST + 1)
                                                      : "User " + std::to_string(id - ID_COLOR_USER_FIRST + 1);
    box->addItem(QIcon(swatch), QString::fromStdString(name), id);
    // The first entry showing the colour wins: black is "Black", not "Automatic".
    if (select < 0 && c == (colour & 0xFFFFFF)) select = box->count() - 1;
  }
  box->setIconSize(QSize(40, 12));
  box->setCurrentIndex(select);
  return box;
}

uint32_t colour_read(const QComboBox* box, uint32_t kept) {
  return box->currentIndex() < 0 ? kept : GetColorMenuColor(box->currentData().toInt());
}

QComboBox* line_box(int style, QWidget* parent) {
  static const char* names[7] = {"Solid", "Dash", "Dot", "Dash-Dot", "Dash-Dot-Dot", "None", "Inside Frame"};
  static const Qt::PenStyle pens[7] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                       Qt::DashDotDotLine, Qt::NoPen, Qt::SolidLine};
  auto* box = new QComboBox(parent);
  for (int k = 0; k < 7; ++k) {
    QPixmap sample(40, 12);
    sample.fill(Qt::white);
    QPainter p(&sample);
    p.setPen(QPen(Qt::black, 1, pens[k]));
    if (pens[k] != Qt::NoPen) p.drawLine(4, 6, 36, 6);
    p.end();
    box->addItem(QIcon(sample), names[k]);
  }
  box->setIconSize(QSize(40, 12));
  box->setCurrentIndex(style >= 0 && style < 7 ? style : -1);
  return box;
}

QComboBox* marker_box(int shape, QWidget* parent) {
  auto* box = new QComboBox(parent);
  for (int k = 0; k <= 20; ++k) box->addItem(QString("Marker %1").arg(k));
  box->setCurrentIndex(shape >= 0 && shape <= 20 ? shape : -1);
  return box;
}

int position_read(const QComboBox* box, int kept) { return box->currentIndex() < 0 ? kept : box->currentIndex(); }

}  // namespace

CDatasetStyleDlg::CDatasetStyleDlg(const std::string& title, const DatasetStyles& values,
                                   const std::vector<std::string>& names, QWidget* parent)
    : QDialog(parent), m_in(values) {
  QString caption = "Styleorder for 1D- and 2D-datasets";
  if (!title.empty()) caption += " - " + QString::fromStdString(title);
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("Color Order:", this), 0, 1);
  grid->addWidget(new QLabel("Marker Order:", this), 0, 2);
  grid->addWidget(new QLabel("Line Order:", this), 0, 3);
  for (int k = 0; k < 17; ++k) {
    const int row = k + 1;
    grid->addWidget(new QLabel(k < 16 ? QString("%1:").arg(k + 1) : QString("Static Style (Will be used when style don't vary)"),
                               this),
                    row, 0);
    m_colours[k] = colour_box(values.colours[k], this);
    m_markers[k] = marker_box(values.markers[k], this);
    grid->addWidget(m_colours[k], row, 1);
    grid->addWidget(m_markers[k], row, 2);
    // Five lines in the order; the sixth is the static style's.
    const int line = k < 5 ? k : k == 16 ? 5 : -1;
    if (line >= 0) {
      m_lines[line] = line_box(values.lines[line], this);
      grid->addWidget(m_lines[line], row, 3);
    }
  }
  grid->addWidget(new QLabel("Style Assignment to Test and Channel", this), 18, 0);
  for (int k = 0; k < 3; ++k) {
    m_assign[k] = new QComboBox(this);
    for (const std::string& n : names) m_assign[k]->addItem(QString::fromStdString(n));
    m_assign[k]->setCurrentIndex(values.assign[k] >= 0 && values.assign[k] < int(names.size()) ? values.assign[k] : -1);
    grid->addWidget(m_assign[k], 18, k + 1);
  }
  layout->addLayout(grid);

  auto* attrs = new QHBoxLayout;
  auto* lineGroup = new QGroupBox("Line Attributes", this);
  auto* lineForm = new QFormLayout(lineGroup);
  m_lineWidth = new QSpinBox(lineGroup);
  m_lineWidth->setRange(1, 100);
  m_lineWidth->setValue(values.lineWidth);
  lineForm->addRow("Width: (0.1 mm)", m_lineWidth);
  attrs->addWidget(lineGroup);
  auto* markerGroup = new QGroupBox("Marker Attributes", this);
  auto* markerForm = new QFormLayout(markerGroup);
  m_edgeColour = colour_box(values.edgeColour, markerGroup);
  m_size = new QDoubleSpinBox(markerGroup);
  m_size->setRange(0, 5);
  m_size->setSingleStep(0.05);
  m_size->setDecimals(6);
  m_size->setValue(values.markerSize);
  m_edgeWidth = new QSpinBox(markerGroup);
  m_edgeWidth->setRange(1, 100);
  m_edgeWidth->setValue(values.edgeWidth);
  m_noFill = new QCheckBox("No Filling (Transparent)", markerGroup);
  m_noFill->setChecked(values.noFill);
  m_edgeIsFill = new QCheckBox("Edge Color equals Fill Color", markerGroup);
  m_edgeIsFill->setChecked(values.edgeIsFill);
  markerForm->addRow("&Edge Color:", m_edgeColour);
  markerForm->addRow("&Size: (cm)", m_size);
  markerForm->addRow("Edge Width: (0.1 mm)", m_edgeWidth);
  markerForm->addRow(m_noFill);
  markerForm->addRow(m_edgeIsFill);
  attrs->addWidget(markerGroup);
  layout->addLayout(attrs);
  layout->addWidget(ok_cancel(this));
}

DatasetStyles CDatasetStyleDlg::Values() const {
  DatasetStyles out = m_in;
  for (int k = 0; k < 17; ++k) {
    out.colours[k] = colour_read(m_colours[k], m_in.colours[k]);
    out.markers[k] = position_read(m_markers[k], m_in.markers[k]);
  }
  for (int k = 0; k < 6; ++k) out.lines[k] = position_read(m_lines[k], m_in.lines[k]);
  for (int k = 0; k < 3; ++k) out.assign[k] = position_read(m_assign[k], m_in.assign[k]);
  out.edgeColour = colour_read(m_edgeColour, m_in.edgeColour);
  out.lineWidth = m_lineWidth->value();
  out.edgeWidth = m_edgeWidth->value();
  // The size goes back as it came unless the user changed it: the box shows
  // it rounded and within 0 to 5.
  auto shown = [](double x) { return std::round(std::clamp(x, 0.0, 5.0) * 1e6); };
  out.markerSize = shown(m_size->value()) == shown(m_in.markerSize) ? m_in.markerSize : m_size->value();
  out.noFill = m_noFill->isChecked();
  out.edgeIsFill = m_edgeIsFill->isChecked();
  return out;
}

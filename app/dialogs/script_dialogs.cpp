// The program dialogs of scripts (see the header).
#include "script_dialogs.h"

#include <QCheckBox>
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
#include <QDateTime>
#include <QFrame>
#include <QScrollBar>
#include <QRadioButton>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "model/date_formats.h"
#include "dialog_bases.h"
#include "duv2a/duv2a_color.h"
#include "grf3d/grf3d.h"
#include "owner_drawn.h"
#include "shell_base.h"

namespace {

// Builds the modal dialogs for scripts: a file list fed by drag and drop, an add-in list, a colour
// ramp editor, two 3D dialogs, and a date format list with its editor. The constructors create the
// controls, name those with an id by its decimal form, fill them, and mostly connect signals
// afterwards so that filling does not run the handlers. The colour and 3D view dialogs update
// their members at each change, while the 3D layout and date dialogs commit in accept, so that
// Cancel leaves their values alone.
QDialogButtonBox* ok_cancel(QDialog* d) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
  box->button(QDialogButtonBox::Ok)->setText(QString::fromStdString(Tr("&OK")));
  box->button(QDialogButtonBox::Cancel)->setText(QString::fromStdString(Tr("Cancel")));
  QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
  return box;
}


}  // namespace

// ---- file list ----------------------------------------------------------------

CDropFileDlg::CDropFileDlg(const std::vector<std::string>& names, QWidget* parent) : CModalDialog1(164, parent) {
  setWindowTitle(QString::fromStdString(Tr("Files")));
  m_helpKey = "UNKNOWN";
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QString::fromStdString(Tr("Use the File Manager to add files to the List Box.")), this));
  m_list = new QListWidget(this);
  m_list->setObjectName(QString::number(kFilesList));
  for (const std::string& n : names) m_list->addItem(QString::fromStdString(n));
  layout->addWidget(m_list);
  auto* row = new QHBoxLayout;
  auto* del = new QPushButton(QString::fromStdString(Tr("Delete")), this);
  del->setObjectName(QString::number(kFilesDelete));
  auto* all = new QPushButton(QString::fromStdString(Tr("Delete All")), this);
  all->setObjectName(QString::number(kFilesDeleteAll));
  // Push buttons in a dialog are auto-default, so Enter could press one that has the focus; with
  // this off, Enter does not delete entries.
  for (QPushButton* b : {del, all}) b->setAutoDefault(false);
  connect(del, &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(all, &QPushButton::clicked, this, [this] { OnDeleteAll(); });
  row->addWidget(del);
  row->addWidget(all);
  row->addStretch();
  layout->addLayout(row);
  layout->addWidget(ok_cancel(this));
}

// The list widget is the only store of the names, so the result follows the rows from top to
// bottom, duplicates included.
std::vector<std::string> CDropFileDlg::Names() const {
  std::vector<std::string> out;
  for (int i = 0; i < m_list->count(); ++i) out.push_back(m_list->item(i)->text().toStdString());
  return out;
}

void CDropFileDlg::OnDelete() {
  const int row = m_list->currentRow();
  if (row < 0) return;
  // takeItem hands the item over to the caller, which has to delete it.
  delete m_list->takeItem(row);
  // The selection stays at the same place or moves to the new last row: deleting row 2 of 3 leaves
  // 2 rows and selects min(2, 1) = 1. An emptied list gives -1, no selection.
  m_list->setCurrentRow(std::min(row, m_list->count() - 1));
}

void CDropFileDlg::OnDeleteAll() { m_list->clear(); }

// Appends local files in the order of the drop; other URLs are skipped, and a file already in the
// list is added again.
void CDropFileDlg::AddFiles(const QList<QUrl>& urls) {
  // The full path: a name cut to a fixed length would name another file.
  for (const QUrl& u : urls)
    if (u.isLocalFile()) m_list->addItem(u.toLocalFile());
}

void CDropFileDlg::dragEnterEvent(QDragEnterEvent* e) {
  // Qt delivers a drop only after the drag has been accepted here, so dropEvent can count on a
  // list of URLs.
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void CDropFileDlg::dropEvent(QDropEvent* e) {
  AddFiles(e->mimeData()->urls());
  e->acceptProposedAction();
}

// ---- add-in manager -------------------------------------------------------------

CAddInDlg::CAddInDlg(const std::vector<std::vector<std::string>>& columns, const std::vector<double>& checked,
                     QWidget* parent)
    : CModalDialog1(227, parent), m_columns(columns) {
  setWindowTitle(QString::fromStdString(Tr("Add-In Manager")));
  m_helpKey = Tr("Tools=>Add-In Manager");
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(QString::fromStdString(Tr("&Available Add-Ins:")), this);
  m_list = new QListWidget(this);
  m_list->setObjectName(QString::number(kAddInList));
  label->setBuddy(m_list);
  // Five columns of n texts each: what a caller leaves out shows empty.
  const size_t n = checked.size();
  m_columns.resize(5);
  for (std::vector<std::string>& column : m_columns) column.resize(n);
  for (size_t i = 0; i < n; ++i) {
    auto* item = new QListWidgetItem(QString::fromStdString(m_columns[0][i]), m_list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Any number but zero checks the box; States gives back plain 1 or 0, not the number passed
    // in.
    item->setCheckState(checked[i] != 0 ? Qt::Checked : Qt::Unchecked);
  }
  layout->addWidget(label);
  layout->addWidget(m_list);
  m_group = new QGroupBox(this);
  m_group->setObjectName(QString::number(kAddInGroup));
  auto* lines = new QVBoxLayout(m_group);
  for (int k = 0; k < 4; ++k) {
    m_lines[k] = new QLabel(m_group);
    // The four line ids have to be consecutive from kAddInLine1 on.
    m_lines[k]->setObjectName(QString::number(kAddInLine1 + k));
    lines->addWidget(m_lines[k]);
  }
  layout->addWidget(m_group);
  layout->addWidget(ok_cancel(this));
  connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) { ShowRow(row); });
  // Nothing is selected at first: the texts are empty.
  m_list->setCurrentRow(-1);
  // The row is already -1, so the call above emits no signal and the texts have to be cleared
  // directly.
  ShowRow(-1);
}

// Column 0 is the group title and columns 1 to 4 are the lines below it. A row outside the data,
// such as -1 for no selection, shows empty texts.
void CAddInDlg::ShowRow(int row) {
  auto cell = [&](int k) {
    return row >= 0 && size_t(row) < m_columns[size_t(k)].size()
               ? QString::fromStdString(m_columns[size_t(k)][size_t(row)])
               : QString();
  };
  m_group->setTitle(cell(0));
  for (int k = 0; k < 4; ++k) m_lines[k]->setText(cell(k + 1));
}

// k = 0 is the title and k = 1 to 4 are the lines, the same numbers as the columns; k has to stay
// in that range.
QString CAddInDlg::Text(int k) const { return k == 0 ? m_group->title() : m_lines[k - 1]->text(); }

std::vector<double> CAddInDlg::States() const {
  std::vector<double> out;
  for (int i = 0; i < m_list->count(); ++i) out.push_back(m_list->item(i)->checkState() == Qt::Checked ? 1 : 0);
  return out;
}

// ---- colour steps ---------------------------------------------------------------

namespace {

// A window painted by a function (the swatches and the ramp).
class PaintedBox : public QFrame {
 public:
  // The paint function is kept and run again at each paint event, so it reads the dialog's values
  // of that moment and a change needs no more than update().
  PaintedBox(int id, std::function<void(QPainter*, const QRect&)> paint, QWidget* parent)
      : QFrame(parent), m_paint(std::move(paint)) {
    setObjectName(QString::number(id));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QFrame::paintEvent(e);
    QPainter p(this);
    // The inset of 2 pixels on each side keeps the painting off the sunken frame drawn just
    // before.
    m_paint(&p, rect().adjusted(2, 2, -2, -2));
  }

 private:
  std::function<void(QPainter*, const QRect&)> m_paint;
};

// The ramp's colours: n from the first to the last (both exact); one
// colour alone is the first.
std::vector<uint32_t> ramp_colours(uint32_t first, uint32_t last, int n) {
  // The gradient gets room for both end colours even when fewer are wanted, and the surplus is cut
  // afterwards: n = 1 computes two colours and keeps the first, n = 0 gives an empty list.
  std::vector<uint32_t> out(size_t(std::max(n, 2)));
  MakeColorGradient(first, last, out.data(), int(out.size()));
  out.resize(size_t(std::max(n, 0)));
  return out;
}

}  // namespace

CColorDlg::CColorDlg(uint32_t minimum, uint32_t maximum, int n, QWidget* parent)
    // A stored gradient may carry any count: the ramp holds 1 to 100 bands
    // (none would divide its height by zero).
    : CModalDialog1(138, parent), m_min(minimum & 0xFFFFFF), m_max(maximum & 0xFFFFFF), m_n(std::clamp(n, 1, 100)) {
  setWindowTitle(QString::fromStdString(Tr("Color Interpolation")));
  m_helpKey = "UNKNOWN";
  auto* layout = new QHBoxLayout(this);
  auto* groups = new QVBoxLayout;
  static const int kIds[6][2] = {
      {kColourMinRedNumber, kColourMinRedBar},     {kColourMinGreenNumber, kColourMinGreenBar},
      {kColourMinBlueNumber, kColourMinBlueBar},   {kColourMaxRedNumber, kColourMaxRedBar},
      {kColourMaxGreenNumber, kColourMaxGreenBar}, {kColourMaxBlueNumber, kColourMaxBlueBar}};
  static const char* const kNames[3] = {"Red:", "Green:", "Blue:"};
  for (int g = 0; g < 2; ++g) {
    auto* box = new QGroupBox(QString::fromStdString(Tr(g == 0 ? "Minimum" : "Maximum")), this);
    auto* grid = new QGridLayout(box);
    for (int c = 0; c < 3; ++c) {
      // Controls 0 to 2 belong to the minimum and 3 to 5 to the maximum, each in the order red,
      // green, blue. So g = 1, c = 1 gives k = 4, the green of the maximum. Changed and SetColours
      // rely on this order.
      const int k = g * 3 + c;
      m_numbers[k] = new QLabel(box);
      m_numbers[k]->setObjectName(QString::number(kIds[k][0]));
      m_numbers[k]->setMinimumWidth(m_numbers[k]->fontMetrics().horizontalAdvance("0000"));
      m_numbers[k]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      m_bars[k] = new QScrollBar(Qt::Horizontal, box);
      m_bars[k]->setObjectName(QString::number(kIds[k][1]));
      m_bars[k]->setRange(0, 255);
      m_bars[k]->setSingleStep(1);
      m_bars[k]->setPageStep(5);
      m_bars[k]->setMinimumWidth(160);
      const uint32_t colour = g == 0 ? m_min : m_max;
      // Red is the lowest byte and blue the third. For 0xFF8000 the bars stand at 0 (red), 128
      // (green) and 255 (blue).
      m_bars[k]->setValue(int(colour >> (8 * c) & 0xFF));
      grid->addWidget(new QLabel(QString::fromStdString(Tr(kNames[c])), box), c, 0);
      grid->addWidget(m_numbers[k], c, 1);
      grid->addWidget(m_bars[k], c, 2);
    }
    m_swatches[g] = new PaintedBox(
        g == 0 ? kColourMinSwatch : kColourMaxSwatch,
        [this, g](QPainter* p, const QRect& r) { p->fillRect(r, ColorOfRef(g ? m_max : m_min)); }, box);
    m_swatches[g]->setMinimumSize(40, 40);
    grid->addWidget(m_swatches[g], 0, 3, 3, 1);
    groups->addWidget(box);
  }
  groups->addWidget(ok_cancel(this));
  layout->addLayout(groups);
  // The ramp: n bands of equal height (rounded), the last one reaching the
  // bottom; the first colour (Minimum) in the top band, so that the ramp
  // reads down in the order of the rows the script gets back.
  m_ramp = new PaintedBox(
      kColourRamp,
      [this](QPainter* p, const QRect& r) {
        const std::vector<uint32_t> colours = Colours();
        if (colours.empty() || r.height() <= 0) return;
        // Rounded to whole pixels: 3 colours in a height of 200 give bands of 67, so the tops are
        // 0, 67 and 134 and the last band takes the remaining 66.
        const int band = int(std::lround(double(r.height()) / double(colours.size())));
        for (size_t j = 0; j < colours.size(); ++j) {
          const int top = r.top() + int(j) * band;
          // QRect::bottom() is the last row inside the rectangle, so the end of a band is measured
          // against bottom() + 1.
          const int bottom = j + 1 == colours.size() ? r.bottom() + 1 : std::min(top + band, r.bottom() + 1);
          if (bottom > top) p->fillRect(QRect(r.left(), top, r.width(), bottom - top), ColorOfRef(colours[j]));
        }
      },
      this);
  m_ramp->setMinimumSize(60, 200);
  layout->addWidget(m_ramp);
  for (int k = 0; k < 6; ++k) {
    QScrollBar* bar = m_bars[k];
    // Line steps go to the ends; a page step of 5 is taken only when all of
    // it fits; a refused step beeps.
    connect(bar, &QAbstractSlider::actionTriggered, this, [bar](int action) {
      // Qt emits actionTriggered after it has moved the slider position but before the value
      // follows, so value() is still the old one and the position set at the end of this handler
      // decides the result.
      const int v = bar->value();
      int to = v;
      switch (action) {
        case QAbstractSlider::SliderSingleStepSub: to = v > 0 ? v - 1 : v; break;
        case QAbstractSlider::SliderSingleStepAdd: to = v < 255 ? v + 1 : v; break;
        case QAbstractSlider::SliderPageStepSub: to = v >= 5 ? v - 5 : v; break;
        // From 250 a page step reaches 255; from 252 it is refused and the bar stays at 252.
        case QAbstractSlider::SliderPageStepAdd: to = v <= 250 ? v + 5 : v; break;
        // Dragging the slider and jumps to an end keep the position that Qt has chosen.
        default: return;
      }
      if (to == v) DialogBeep();
      bar->setSliderPosition(to);
    });
    // Connected after all six bars hold their start values. Changed reads every bar and overwrites
    // both colours, so an earlier signal would meet bars not yet made.
    connect(bar, &QScrollBar::valueChanged, this, [this] { Changed(); });
  }
  // Filling the bars ran no handler, so the number labels get their first texts here.
  Changed();
}

// The bars are the source: both colours are put together again from all six, then the swatches and
// the ramp repaint from them.
void CColorDlg::Changed() {
  uint32_t c[2] = {0, 0};
  for (int k = 0; k < 6; ++k) {
    m_numbers[k]->setText(QString::asprintf("%d", m_bars[k]->value()));
    // k / 3 picks the colour and k % 3 its byte. Bars 0 to 2 at 255, 128 and 0 give a minimum of
    // 0x0080FF.
    c[k / 3] |= uint32_t(m_bars[k]->value() & 0xFF) << (8 * (k % 3));
  }
  m_min = c[0];
  m_max = c[1];
  for (QWidget* w : {m_swatches[0], m_swatches[1], m_ramp}) w->update();
}

void CColorDlg::SetColours(uint32_t minimum, uint32_t maximum) {
  // Each bar that moves runs Changed through its signal, so the members hold a mix of old and new
  // parts until the last bar is set. The arguments are copies and are not affected. Bits above the
  // three colour bytes are dropped.
  for (int k = 0; k < 6; ++k) m_bars[k]->setValue(int(((k < 3 ? minimum : maximum) >> (8 * (k % 3))) & 0xFF));
  Changed();
}

// Computed anew at each call from the current end colours; the ramp on the screen uses the same
// list, so both agree.
std::vector<uint32_t> CColorDlg::Colours() const { return ramp_colours(m_min, m_max, m_n); }

// ---- 3D view --------------------------------------------------------------------

namespace {

// The preview's cube of edge 10 and the three label points, (x, z, y).
constexpr double kPreviewPoints[11][3] = {{0, 0, 0},   {10, 0, 0},    {10, 0, 10},  {0, 0, 10},
                                          {0, 10, 0},  {10, 10, 0},   {10, 10, 10}, {0, 10, 10},
                                          {10.8, 0, 0}, {0, 10.8, 0}, {0, 0, 10.8}};
// The edges from the origin along the axes (red), then the other nine.
constexpr int kAxisEdges[3][2] = {{0, 1}, {0, 4}, {0, 3}};
// The numbers are rows of kPreviewPoints: 0 to 7 are the corners of the cube, 8 to 10 the places
// of the axis letters.
constexpr int kOtherEdges[9][2] = {{1, 2}, {2, 3}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {1, 5}, {2, 6}, {3, 7}};

// A bar's position for a value (truncated): a script may pass any number,
// and one beyond the bar (or none at all) stands at the nearer end.
int bar_position(double v, int top) {
  // clamp would pass a NaN through, and converting that to int is undefined, so it is sorted out
  // first. With top = 360, the value 45.9 gives 45, -5 gives 0 and 400 gives 360.
  if (std::isnan(v)) return 0;
  return int(std::clamp(v, 0.0, double(top)));
}

// A typed value by the number rule (the point as decimal separator in
// every locale); *ok false for a text that is no number. A number beyond
// the rule's range counts as infinitely large with its sign, or as 0 when
// its exponent is negative (too small to hold).
double field_number(const QLineEdit* f, bool* ok) {
  const std::string text = f->text().toStdString();
  double v = 0;
  const int rc = ReadNumberRule(text, &v);
  *ok = rc == 0 || rc == IDS_NUMBER_RANGE;
  if (rc == IDS_NUMBER_RANGE) {
    // Looks for the exponent letter and the sign right after it: "1e-999" becomes 0, while "1e999"
    // becomes HUGE_VAL and "-1e999" its negative.
    const size_t e = text.find_first_of("eEdD");
    if (e != std::string::npos && e + 1 < text.size() && text[e + 1] == '-') return 0.0;
    // Leading blanks are skipped so that the sign of the number itself is found. FieldChanged then
    // clamps the infinite value to the end of its range.
    const size_t first = text.find_first_not_of(" \t");
    return first != std::string::npos && text[first] == '-' ? -HUGE_VAL : HUGE_VAL;
  }
  return *ok ? v : 0.0;
}

}  // namespace

C3dAnsichtDlg::C3dAnsichtDlg(int projection, double distance, double elevation, double rotation, QWidget* parent)
    : CModalDialog1(107, parent),
      m_projection(projection ? 1 : 0),
      m_distance(distance),
      m_elevation(elevation),
      m_rotation(rotation) {
  setWindowTitle(QString::fromStdString(Tr("View Parameters")));
  m_helpKey = Tr("Diagram=>3D View");
  auto* layout = new QGridLayout(this);
  auto* group = new QGroupBox(QString::fromStdString(Tr("&Projection")), this);
  auto* radios = new QVBoxLayout(group);
  m_projectionButtons[0] = new QRadioButton(QString::fromStdString(Tr("Orthographic")), group);
  m_projectionButtons[0]->setObjectName(QString::number(kViewOrthographic));
  m_projectionButtons[1] = new QRadioButton(QString::fromStdString(Tr("Perspective")), group);
  m_projectionButtons[1]->setObjectName(QString::number(kViewPerspective));
  // Checked before the toggled signal is connected, so the distance field has to be enabled or
  // disabled by hand further down.
  m_projectionButtons[m_projection]->setChecked(true);
  radios->addWidget(m_projectionButtons[0]);
  radios->addWidget(m_projectionButtons[1]);
  auto* form = new QFormLayout;
  static const char* const kLabels[3] = {"Distance:", "Elevation:", "Rotation:"};
  const double values[3] = {distance, elevation, rotation};
  for (int k = 0; k < 3; ++k) {
    m_fields[k] = new QLineEdit(this);
    // The ids of distance, elevation and rotation have to be consecutive in this order; the
    // labels, the values and m_fields share the index k.
    m_fields[k]->setObjectName(QString::number(kViewDistance + k));
    form->addRow(QString::fromStdString(Tr(kLabels[k])), m_fields[k]);
    SetDlgItemFormat(kViewDistance + k, "%g", values[k]);
  }
  // The distance can be edited only in the perspective projection; in the orthographic one its
  // value is kept but the field is locked.
  m_fields[0]->setEnabled(m_projection == 1);
  m_preview = new PaintedBox(
      kViewPreview, [this](QPainter* p, const QRect& r) { DrawPreview(p, r); }, this);
  m_preview->setMinimumSize(220, 200);
  m_elevationBar = new QScrollBar(Qt::Vertical, this);
  m_elevationBar->setObjectName(QString::number(kViewElevationBar));
  m_elevationBar->setRange(0, 90);
  m_elevationBar->setPageStep(10);
  // Set before the bar is connected, so a start value between whole degrees survives: with an
  // elevation of 33.7 the bar stands at 33 while the field and the member are not rounded to it.
  m_elevationBar->setValue(bar_position(elevation, 90));
  m_rotationBar = new QScrollBar(Qt::Horizontal, this);
  m_rotationBar->setObjectName(QString::number(kViewRotationBar));
  m_rotationBar->setRange(0, 360);
  m_rotationBar->setPageStep(45);
  m_rotationBar->setValue(bar_position(rotation, 360));
  m_assign = new QPushButton(QString::fromStdString(Tr("&Assign")), this);
  m_assign->setObjectName(QString::number(kViewAssign));
  m_assign->setEnabled(false);  // until an apply target is set
  m_assign->setAutoDefault(false);
  connect(m_assign, &QPushButton::clicked, this, [this] {
    if (m_apply) m_apply();
  });
  auto* left = new QVBoxLayout;
  left->addWidget(group);
  left->addLayout(form);
  left->addStretch();
  layout->addLayout(left, 0, 0, 2, 1);
  layout->addWidget(m_preview, 0, 1);
  layout->addWidget(m_elevationBar, 0, 2);
  layout->addWidget(m_rotationBar, 1, 1);
  // A larger dialog is a larger preview.
  layout->setColumnStretch(1, 1);
  layout->setRowStretch(0, 1);
  auto* buttons = ok_cancel(this);
  buttons->addButton(m_assign, QDialogButtonBox::ApplyRole);
  layout->addWidget(buttons, 2, 0, 1, 3);

  for (int k = 0; k < 2; ++k)
    connect(m_projectionButtons[k], &QRadioButton::toggled, this, [this, k](bool on) {
      // A switch emits toggled for the button that goes off as well as for the one that goes on;
      // the one that goes on carries the new projection.
      if (!on) return;
      m_projection = k;
      m_fields[0]->setEnabled(k == 1);
      m_preview->update();
    });
  // textEdited comes from the user's typing and not from texts set by the program, so a field
  // written by a bar does not call back through this connection.
  for (int k = 0; k < 3; ++k) connect(m_fields[k], &QLineEdit::textEdited, this, [this, k] { FieldChanged(k); });
  // Bar steps: lines of 1, pages of 10 (elevation) or 45 (rotation), taken
  // only when they stay inside; a refused step beeps. A change is shown in
  // the field, which sets the record.
  struct BarRule {
    QScrollBar* bar;
    int field;
  };
  for (BarRule rule : {BarRule{m_elevationBar, 1}, BarRule{m_rotationBar, 2}}) {
    QScrollBar* bar = rule.bar;
    connect(bar, &QAbstractSlider::actionTriggered, this, [bar](int action) {
      // Page and top are read from the bar, so one handler body serves both bars.
      const int v = bar->value(), page = bar->pageStep(), top = bar->maximum();
      int to = v;
      switch (action) {
        case QAbstractSlider::SliderSingleStepSub: to = v > 0 ? v - 1 : v; break;
        case QAbstractSlider::SliderSingleStepAdd: to = v < top ? v + 1 : v; break;
        case QAbstractSlider::SliderPageStepSub: to = v >= page ? v - page : v; break;
        // The rotation goes from 315 to 360 in one page step of 45; from 330 it would reach 375,
        // so the step is refused.
        case QAbstractSlider::SliderPageStepAdd: to = v <= top - page ? v + page : v; break;
        default: return;
      }
      if (to == v) DialogBeep();
      bar->setSliderPosition(to);
    });
    // A copy for the handler below, which outlives the loop and its rule.
    const int field = rule.field;
    connect(bar, &QScrollBar::valueChanged, this, [this, field](int v) {
      SetDlgItemFormat(kViewDistance + field, "%g", v);
      // Writing the field does not emit textEdited, so the member and the preview are brought up
      // to date by this direct call.
      FieldChanged(field);
    });
  }
}

// The view is made by DrawPreview and kept between paints; the dialog owns it and gives it back
// here.
C3dAnsichtDlg::~C3dAnsichtDlg() { g3d_destroy_view(m_view); }

void C3dAnsichtDlg::SetApplyTarget(std::function<void()> apply) {
  m_apply = std::move(apply);
  // An empty function takes the target away again and disables the button.
  m_assign->setEnabled(bool(m_apply));
}

void C3dAnsichtDlg::FieldChanged(int k) {
  // The value is used within its range (no number counts as the lower
  // bound); the field keeps its text.
  bool ok = false;
  const double v = field_number(m_fields[k], &ok);
  if (k == 0) {
    // The lower bound is just above zero, so the distance is positive whatever was typed; a text
    // that is no number gives 1e-8 as well.
    m_distance = ok ? std::clamp(v, 1e-8, 100000.0) : 1e-8;
  } else {
    const double top = k == 1 ? 90.0 : 360.0;
    const double used = ok ? std::clamp(v, 0.0, top) : 0.0;
    (k == 1 ? m_elevation : m_rotation) = used;
    QScrollBar* bar = k == 1 ? m_elevationBar : m_rotationBar;
    // Without the blocker, the bar's valueChanged would write its whole number into the field
    // while the user types: 12.5 would turn into 12, and the member would lose the fraction too.
    const QSignalBlocker quiet(bar);
    bar->setValue(int(used));
  }
  m_preview->update();
}

// Draws in three stages: fit the view to the area, project the eleven points with the current
// parameters, then map the projected points to pixels and draw the lines and letters. It ends
// early, with just the background filled, when the area is too small or the view cannot be made or
// set.
void C3dAnsichtDlg::DrawPreview(QPainter* p, const QRect& r) {
  p->fillRect(r, palette().color(QPalette::Base));
  if (r.width() <= 0 || r.height() <= 0) return;
  // The area in millimetres, as the screen measures them.
  const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
  // There are 25.4 mm to the inch: 220 pixels at 96 dpi are 58.2 mm, cut to 58. An area of less
  // than a millimetre gives 0 and is left out, which also keeps the divisions below away from
  // zero.
  const int wmm = int(r.width() * 25.4 / dpi), hmm = int(r.height() * 25.4 / dpi);
  if (wmm <= 0 || hmm <= 0) return;
  // The view is made for the area it draws into: again when the preview
  // has been resized.
  if (m_view && (wmm != m_viewWidth || hmm != m_viewHeight)) {
    g3d_destroy_view(m_view);
    m_view = nullptr;
  }
  if (!m_view) {
    // The view is measured in centimetres, hence the millimetres divided by 10. The size in
    // millimetres is remembered so that the next paint can tell whether the view still fits.
    m_view = g3d_create_view(0, wmm / 10.0, 0, hmm / 10.0);
    m_viewWidth = wmm;
    m_viewHeight = hmm;
  }
  if (!m_view) return;
  // The range goes beyond the cube's 0 to 10 on all sides, which leaves room for the letters at
  // 10.8.
  const double start[3] = {-1.5, -1.5, -1.5}, end[3] = {13.5, 13.5, 13.5};
  g3d_set_ranges(m_view, start, end);
  // The first two lengths are the width and height in centimetres and the third is their mean: 58
  // by 52 mm gives 5.8, 5.2 and 5.5.
  const double factors[3] = {wmm / 10.0, hmm / 10.0, (wmm + hmm) / 2.0 / 10.0};
  g3d_set_proportions(m_view, factors);
  G3D_VIEWPARAM view{};
  view.projection = int16_t(m_projection);
  view.distance = m_distance;
  view.elevation = m_elevation;
  view.rotation = m_rotation;
  if (!g3d_set_view(m_view, &view)) return;
  // Two coordinates for each of the 11 points.
  m_points.assign(22, 0.0);
  g3d_project(m_view, &kPreviewPoints[0][0], m_points.data(), 11);
  auto at = [&](int i) {
    // From centimetres to a share of the width and then to pixels: 2.9 cm in a view of 58 mm is
    // 0.5, the middle. The vertical value is taken from the bottom because Qt counts y downwards.
    return QPointF(r.left() + m_points[size_t(2 * i)] * 10.0 / wmm * r.width(),
                   r.bottom() + 1 - m_points[size_t(2 * i + 1)] * 10.0 / hmm * r.height());
  };
  p->save();
  p->setClipRect(r);
  p->setRenderHint(QPainter::Antialiasing);
  p->setPen(QPen(Qt::black, 1));
  for (const auto& e : kOtherEdges) p->drawLine(at(e[0]), at(e[1]));
  p->setPen(QPen(QColor(255, 0, 0), 3));
  // The axis edges are drawn after the black ones, so the thick red lines lie on top where they
  // meet.
  for (const auto& e : kAxisEdges) p->drawLine(at(e[0]), at(e[1]));
  p->setPen(palette().color(QPalette::Text));
  // The letters follow the order of points 8 to 10, which is x, z, y.
  static const char* const kLetters[3] = {"X", "Z", "Y"};
  for (int k = 0; k < 3; ++k) {
    const QPointF q = at(8 + k);
    // The box is 40 pixels wide, centred on the point and ends at it, so the letter stands just
    // above the point.
    const QRectF box(q.x() - 20, q.y() - p->fontMetrics().height(), 40, p->fontMetrics().height());
    p->drawText(box, Qt::AlignHCenter | Qt::AlignBottom, kLetters[k]);
  }
  p->restore();
}

// ---- 3D layout ------------------------------------------------------------------

C3DLayerDlg::C3DLayerDlg(bool closedBox, bool horizontalLabels, int x, int y, int z, QWidget* parent)
    : CModalDialog1(133, parent), m_closedBox(closedBox), m_horizontal(horizontalLabels), m_values{x, y, z} {
  setWindowTitle(QString::fromStdString(Tr("3D Diagram Configuration")));
  m_helpKey = Tr("Diagram=>3D Configuration");
  auto* layout = new QVBoxLayout(this);
  auto* box = new QGroupBox(QString::fromStdString(Tr("Coordinate System")), this);
  auto* form = new QFormLayout(box);
  form->addRow(new QLabel(QString::fromStdString(Tr("Length (ratio):")), box));
  static const char* const kAxes[3] = {"X-Axis:", "Y-Axis:", "Z-Axis:"};
  for (int k = 0; k < 3; ++k) {
    m_lengths[k] = new QLineEdit(box);
    m_lengths[k]->setObjectName(QString::number(kLayout3DXLength + k));
    form->addRow(QString::fromStdString(Tr(kAxes[k])), m_lengths[k]);
    // The lengths are stored as whole hundredths: 150 is shown as 1.50. accept multiplies by 100
    // to get back.
    SetDlgItemFormat(kLayout3DXLength + k, "%6.2lf", m_values[k] / 100.0);
  }
  m_closed = new QCheckBox(QString::fromStdString(Tr("Close Coordinate System Box")), box);
  m_closed->setObjectName(QString::number(kLayout3DClosedBox));
  m_closed->setChecked(closedBox);
  form->addRow(m_closed);
  layout->addWidget(box);
  auto* align = new QGroupBox(QString::fromStdString(Tr("Axis Label Alignment")), this);
  auto* radios = new QVBoxLayout(align);
  m_labels[0] = new QRadioButton(QString::fromStdString(Tr("Horizontal")), align);
  m_labels[0]->setObjectName(QString::number(kLayout3DHorizontalLabels));
  m_labels[1] = new QRadioButton(QString::fromStdString(Tr("3 Dimensional")), align);
  m_labels[1]->setObjectName(QString::number(kLayout3DSpatialLabels));
  m_labels[horizontalLabels ? 0 : 1]->setChecked(true);
  radios->addWidget(m_labels[0]);
  radios->addWidget(m_labels[1]);
  layout->addWidget(align);
  layout->addWidget(ok_cancel(this));
}

// All three fields are read into a local array first, so a bad third length leaves the first two
// members as they were. The dialog stays open on any refusal.
void C3DLayerDlg::accept() {
  int values[3];
  for (int k = 0; k < 3; ++k) {
    const double cm = GetDlgItemDouble(kLayout3DXLength + k);
    // The flag has to be looked at before the next field is read, while it still speaks of this
    // one.
    if (m_errorFlag) return;  // the number rule's message was shown
    const double t = std::round(cm * 100.0);  // half away from zero
    // Written as a negated range so that a NaN, which fails each comparison, is refused too. An
    // entry of 0.004 rounds to 0 and is refused, while 1.25 gives 125. The check stands before the
    // conversion to int.
    if (!(t >= 1 && t <= kMaxAxisLength)) {
      ShowFieldError(IDS_AXIS_LENGTH, kLayout3DXLength + k);
      return;
    }
    values[k] = int(t);
  }
  for (int k = 0; k < 3; ++k) m_values[k] = values[k];
  m_closedBox = m_closed->isChecked();
  m_horizontal = m_labels[0]->isChecked();
  QDialog::accept();
}

// ---- date and time format -------------------------------------------------------

namespace {

// One hook shared by all date format lists; while it is set, RunDefine calls it in place of
// showing the editor.
std::function<int(CDefineDateTimeDlg&)> g_defineHook;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The moment as an OLE date, to the second.
double ole_now() {
  // Date and time are taken from a single reading of the clock, so they cannot fall on different
  // sides of midnight.
  const QDateTime t = QDateTime::currentDateTime();
  const QDate d = t.date();
  const QTime c = t.time();
  return OleDateMake(d.year(), d.month(), d.day(), c.hour(), c.minute(), c.second());
}

QDialogButtonBox* ok_cancel_help(CModalDialog1* d) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, d);
  box->button(QDialogButtonBox::Ok)->setText(Q(Tr("&OK")));
  box->button(QDialogButtonBox::Cancel)->setText(Q(Tr("Cancel")));
  box->button(QDialogButtonBox::Help)->setText(Q(Tr("&Help")));
  QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
  // Help goes to the dialog's own OnCommandHelp and leaves the dialog open, which is why a
  // CModalDialog1 is needed here and not just a QDialog.
  QObject::connect(box, &QDialogButtonBox::helpRequested, d, [d] { d->OnCommandHelp(); });
  return box;
}

}  // namespace

CDefineDateTimeDlg::CDefineDateTimeDlg(const std::string& format, QWidget* parent)
    : CModalDialog1(1028, parent), m_format(format), m_now(ole_now()) {
  setWindowTitle(Q(Tr("Edit Date/Time format")));
  m_helpKey = Tr("Dialog Box=>Edit Time/Date Format");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  m_field = new QLineEdit(this);
  m_field->setObjectName(QString::number(kDefineFormat));
  // The limit also cuts a longer format passed in, but just in the field: m_format keeps the whole
  // text until accept copies the field.
  m_field->setMaxLength(255);
  m_field->setText(Q(format));
  form->addRow(Q(Tr("&Format:")), m_field);
  m_preview = new QLabel(this);
  m_preview->setObjectName(QString::number(kDefinePreview));
  form->addRow(Q(Tr("Preview:")), m_preview);
  layout->addLayout(form);
  auto* codes = new QGroupBox(Q(Tr("Formatting code")), this);
  auto* grid = new QGridLayout(codes);
  static const char* const kCodes[][2] = {
      {"%a", "Abbreviated weekday name"},
      {"%A", "Full weekday name"},
      {"%B", "Full month name"},
      {"%c", "Date and time representation of the locale"},
      {"%d", "Day of the month (01 - 31)"},
      {"%H", "Hour in 24-hour format (00 - 23)"},
      {"%I", "Hour in 12-hour format (01 - 12)"},
      {"%j", "Day of the year (001 - 366)"},
      {"%m", "Month (01 - 12)"},
      {"%M", "Minute (00 - 59)"},
      {"%p", "A.M./P.M. of the 12-hour clock"},
      {"%S", "Second (00 - 59)"},
      {"%U", "Week of the year, Sunday first (00 - 53)"},
      {"%w", "Weekday (0 - 6; Sunday is 0)"},
      {"%W", "Week of the year, Monday first (00 - 53)"},
      {"%x", "Date representation of the locale"},
      {"%X", "Time representation of the locale"},
      {"%y", "Year without century (00 - 99)"},
      {"%Y", "Year with century"},
      {"%z, %Z", "Time zone name or abbreviation"},
      {"%%", "Percent sign"},
      {"#", "Flag after %: removes leading zeros (%#d)"},
  };
  // Half the entries, rounded up, so that an odd count still fits into two blocks. The 22 entries
  // here give 11 rows.
  const int rows = int(std::size(kCodes) + 1) / 2;
  for (int k = 0; k < int(std::size(kCodes)); ++k) {
    // Each block takes two grid columns, code and meaning. Entry 13 lands in row 13 % 11 = 2 and
    // in columns 2 and 3.
    grid->addWidget(new QLabel(kCodes[k][0], codes), k % rows, (k / rows) * 2);
    grid->addWidget(new QLabel(Q(Tr(kCodes[k][1])), codes), k % rows, (k / rows) * 2 + 1);
  }
  layout->addWidget(codes);
  layout->addWidget(ok_cancel_help(this));
  connect(m_field, &QLineEdit::textChanged, this, [this] { UpdatePreview(); });
  // The field was filled before the signal was connected, so the first preview is made by hand.
  UpdatePreview();
}

void CDefineDateTimeDlg::UpdatePreview() {
  // An unfinished code at the end keeps what the preview showed.
  const std::string text = m_field->text().toStdString();
  const size_t n = text.size();
  // "%d %" ends in a lone percent sign and waits for more, while "100%%" is complete and is shown.
  // The test for n == 1 comes first because n - 2 would wrap around for a single character.
  if (n && text[n - 1] == '%' && (n == 1 || text.compare(n - 2, 2, "%%") != 0)) return;
  // m_now is fixed when the dialog opens, so the preview changes with the format and not with the
  // clock.
  m_preview->setText(Q(FormatOleDate(m_now, text)));
}

void CDefineDateTimeDlg::accept() {
  // The format is taken over here alone, so after Cancel Format still answers with the one passed
  // in.
  m_format = m_field->text().toStdString();
  QDialog::accept();
}

CDateTimeDlg::CDateTimeDlg(int selected, QWidget* parent) : CModalDialog1(1027, parent), m_now(ole_now()) {
  setWindowTitle(Q(Tr("Date/Time Format")));
  m_helpKey = Tr("Dialog Box=>Date/Time Format");
  auto* layout = new QHBoxLayout(this);
  m_list = new QListWidget(this);
  m_list->setObjectName(QString::number(kDateTimeList));
  layout->addWidget(m_list, 1);
  auto* buttons = new QVBoxLayout;
  auto* box = ok_cancel_help(this);
  box->setOrientation(Qt::Vertical);
  buttons->addWidget(box);
  m_new = new QPushButton(Q(Tr("&New...")), this);
  m_new->setObjectName(QString::number(kDateTimeNew));
  m_delete = new QPushButton(Q(Tr("&Delete")), this);
  m_delete->setObjectName(QString::number(kDateTimeDelete));
  m_edit = new QPushButton(Q(Tr("&Edit...")), this);
  m_edit->setObjectName(QString::number(kDateTimeEdit));
  for (QPushButton* b : {m_new, m_delete, m_edit}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  buttons->addStretch();
  layout->addLayout(buttons);
  // A working copy: Cancel leaves the application's list as it was.
  CDateStringArray& formats = GetDateFormats();
  // m_formats and the rows of the list run in parallel: row i shows a sample of m_formats[i]. Each
  // handler that adds, changes or removes a format has to do it in both.
  for (int i = 0; i < formats.Count(); ++i) {
    m_formats.push_back(formats.GetFormat(i));
    m_list->addItem(Sample(m_formats.back()));
  }
  // An index outside the list selects nothing, which disables all three buttons.
  m_list->setCurrentRow(selected >= 0 && selected < m_list->count() ? selected : -1);
  connect(m_list, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
  connect(m_new, &QPushButton::clicked, this, [this] { OnNew(); });
  connect(m_edit, &QPushButton::clicked, this, [this] { OnEdit(); });
  connect(m_delete, &QPushButton::clicked, this, [this] { OnDelete(); });
  // The row was set before the signal was connected, so the buttons get their first state here.
  UpdateButtons();
  // At least 460 pixels wide, or more when the layout asks for it.
  resize(std::max(sizeHint().width(), 460), sizeHint().height());
}

// Static, so the hook holds for dialogs opened later too, until an empty function puts the real
// editor back.
void CDateTimeDlg::SetDefineHook(std::function<int(CDefineDateTimeDlg&)> hook) { g_defineHook = std::move(hook); }

// The hook has to return QDialog::Accepted for its format to be taken, as exec does after OK; with
// another result, OnNew and OnEdit change nothing.
int CDateTimeDlg::RunDefine(CDefineDateTimeDlg& dlg) { return g_defineHook ? g_defineHook(dlg) : dlg.exec(); }

QString CDateTimeDlg::Sample(const std::string& format) const { return Q(FormatOleDate(m_now, format)); }

// The row at the moment of the call, or -1 when nothing is selected. It counts in the working
// copy, which matches the application's list once accept has run.
int CDateTimeDlg::Selected() const { return m_list->currentRow(); }

void CDateTimeDlg::UpdateButtons() {
  // The four fixed formats stay as they are.
  const int sel = m_list->currentRow();
  // New needs a selected row because the editor starts from that row's format; a fixed format will
  // do, since it is copied and not changed.
  m_new->setEnabled(sel >= 0);
  // Rows 0 to 3 are the fixed formats, so 4 is the first row that may be deleted or edited. OnEdit
  // and OnDelete test the same bound and have to change with it.
  m_delete->setEnabled(sel >= 4);
  m_edit->setEnabled(sel >= 4);
}

// Opens the editor on a copy of the selected format and appends the result as a new last row,
// which becomes the selection. Cancel in the editor adds nothing, and a format equal to an
// existing one is added all the same.
void CDateTimeDlg::OnNew() {
  const int sel = m_list->currentRow();
  if (sel < 0 || sel >= int(m_formats.size())) return;
  CDefineDateTimeDlg define(m_formats[size_t(sel)], this);
  if (RunDefine(define) != QDialog::Accepted) return;
  m_formats.push_back(define.Format());
  m_list->addItem(Sample(define.Format()));
  m_list->setCurrentRow(m_list->count() - 1);
}

// Replaces the format and its sample in place, so the row numbers of the other formats do not
// move.
void CDateTimeDlg::OnEdit() {
  const int sel = m_list->currentRow();
  if (sel < 4 || sel >= int(m_formats.size())) return;
  CDefineDateTimeDlg define(m_formats[size_t(sel)], this);
  if (RunDefine(define) != QDialog::Accepted) return;
  m_formats[size_t(sel)] = define.Format();
  m_list->item(sel)->setText(Sample(define.Format()));
  m_list->setCurrentRow(sel);
}

void CDateTimeDlg::OnDelete() {
  const int sel = m_list->currentRow();
  if (sel < 4 || sel >= int(m_formats.size())) return;
  m_formats.erase(m_formats.begin() + sel);
  delete m_list->takeItem(sel);
  // Deleting row 5 of 6 leaves 5 rows and selects min(5, 4) = 4. The four fixed rows remain in any
  // case, so the list does not become empty here.
  m_list->setCurrentRow(std::min(sel, m_list->count() - 1));
  // The row number can be the same after a deletion, and then no signal comes, so the buttons are
  // set directly. Deleting row 4 of 5 selects row 3, a fixed format, and disables Delete and Edit.
  UpdateButtons();
}

void CDateTimeDlg::accept() {
  // The whole working copy replaces the application's list in one step, so additions, edits and
  // deletions take effect together on OK.
  GetDateFormats().Assign(m_formats);
  QDialog::accept();
}

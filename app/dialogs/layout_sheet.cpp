// The diagram layout sheet and its five pages.
#include "layout_sheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "blocks/style_dlgs.h"
#include "model/choose_font.h"
#include "script_dialogs.h"
#include "shell_base.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString T(const char* english) { return Q(Tr(english)); }

// The id in decimal becomes the object name, and that is how the pages' Box methods find the check
// box again, so each id has to be unique among the check boxes of one page.
QCheckBox* NewCheck(QWidget* parent, int id, const QString& text = QString()) {
  auto* c = new QCheckBox(text, parent);
  c->setObjectName(QString::number(id));
  return c;
}

QPushButton* NewButton(QWidget* parent, int id, const char* text) {
  auto* b = new QPushButton(T(text), parent);
  b->setObjectName(QString::number(id));
  // Qt makes push buttons in a dialog auto-default, which would let Enter open a style or font
  // dialog instead of confirming the sheet.
  b->setAutoDefault(false);
  return b;
}

// Changes just the given bit and keeps the others, so flags that no page shows survive a save.
// With the word at 5, turning on bit 2 gives 7, and turning off bit 4 gives 1. The casts are there
// because the operators work on a wider type than uint16_t.
void SetBit(uint16_t* word, unsigned bit, bool on) {
  *word = on ? uint16_t(*word | bit) : uint16_t(*word & ~bit);
}

// The line-style dialog on a pen; true when it changed the pen.
bool EditPen(QWidget* owner, G_LINESTYLE* pen) {
  // The dialog starts from the pen's present style, width and colour, and the pen is written only
  // after an answer of 1. Callers that copy one pen to all axes rely on the false result to stop
  // before copying.
  CLineStyleDlg dlg(owner);
  dlg.SetStyle(pen->style, pen->width, pen->color);
  if (dlg.DoModal() != 1) return false;
  dlg.GetStyle(pen);
  return true;
}

// The column headers of the axis pages.
void Headers(QGridLayout* g, QWidget* parent, bool forAll) {
  // Column 0 stays free for the row captions, so axis a always sits in column a + 1. The tick page
  // leaves out the fourth heading because it has no buttons for all axes.
  const char* heads[4] = {"X", "Y", "Z", "For All Axes"};
  for (int c = 0; c < (forAll ? 4 : 3); ++c) g->addWidget(new QLabel(T(heads[c]), parent), 0, c + 1, Qt::AlignCenter);
}

// Cuts towards zero, for negative values too: 123.9 gives 123 and -123.9 gives -123.
int Truncated(double v) { return int(std::trunc(v)); }

}  // namespace

// ---- Axes -------------------------------------------------------------------------------------

CAxisDlg::CAxisDlg(LayoutSheetData* d) : CSheetPage(150, "Axes", "Diagram=>Layout=>Axes"), m_d(d) {
  auto* g = new QGridLayout(this);
  Headers(g, this, true);
  g->addWidget(new QLabel(T("Line Style:"), this), 1, 0);
  g->addWidget(new QLabel(T("Distance:") + " (cm)", this), 2, 0);
  g->addWidget(new QLabel(T("Label:"), this), 3, 0);
  g->addWidget(new QLabel(T("Title:"), this), 4, 0);
  // The control ids are computed from the axis number: style and distance ids rise by 1 per axis,
  // label and title ids by 2. The y axis therefore has its style at kLayoutAxesXStyle + 1 and its
  // label box at kLayoutAxesXLabel + 2. Renumbering the enum breaks this loop, OnStyle, OnFont and
  // SaveData alike.
  for (int a = 0; a < 3; ++a) {
    QPushButton* style = NewButton(this, kLayoutAxesXStyle + a, "Style...");
    connect(style, &QPushButton::clicked, this, [this, a] { OnStyle(kLayoutAxesXStyle + a); });
    g->addWidget(style, 1, a + 1);
    g->addWidget(NewField(kLayoutAxesXDistance + a), 2, a + 1);
    // The record holds distances in hundredths of a centimetre, so a stored 150 is shown as 1.5.
    // SaveData multiplies by 100 again.
    SetDlgItemFormat(kLayoutAxesXDistance + a, "%g", m_d->axes[a].distance / 100.0);
    auto* label = new QHBoxLayout;
    label->addWidget(NewCheck(this, kLayoutAxesXLabel + 2 * a));
    QPushButton* lf = NewButton(this, kLayoutAxesXLabelFont + 2 * a, "Font...");
    connect(lf, &QPushButton::clicked, this, [this, a] { OnFont(kLayoutAxesXLabelFont + 2 * a); });
    label->addWidget(lf);
    g->addLayout(label, 3, a + 1);
    auto* title = new QHBoxLayout;
    title->addWidget(NewCheck(this, kLayoutAxesXTitle + 2 * a));
    QPushButton* tf = NewButton(this, kLayoutAxesXTitleFont + 2 * a, "Font...");
    connect(tf, &QPushButton::clicked, this, [this, a] { OnFont(kLayoutAxesXTitleFont + 2 * a); });
    title->addWidget(tf);
    g->addLayout(title, 4, a + 1);
    // Bit 1 of parts stands for the axis label and bit 2 for the title; SaveData writes the same
    // two bits. Box can find the controls here because they were created earlier in this pass.
    Box(kLayoutAxesXLabel + 2 * a)->setChecked(m_d->axes[a].parts & 1);
    Box(kLayoutAxesXTitle + 2 * a)->setChecked(m_d->axes[a].parts & 2);
  }
  // These buttons fill column 4 beside the rows they act on: 1 for line styles, 3 for label fonts
  // and 4 for title fonts. The distance row has no counterpart for all axes.
  for (int id : {kLayoutAxesAllStyle, kLayoutAxesAllLabelFont, kLayoutAxesAllTitleFont}) {
    QPushButton* b = NewButton(this, id, id == kLayoutAxesAllStyle ? "Style..." : "Font...");
    connect(b, &QPushButton::clicked, this, [this, id] { id == kLayoutAxesAllStyle ? OnStyle(id) : OnFont(id); });
    g->addWidget(b, id == kLayoutAxesAllStyle ? 1 : id == kLayoutAxesAllLabelFont ? 3 : 4, 4);
  }
  QCheckBox* apply = NewCheck(this, kLayoutAxesApplyToAll, T("Apply Axes Settings to All Selected Diagrams"));
  apply->setChecked(m_d->apply[0]);
  g->addWidget(apply, 5, 0, 1, 5);
  g->setRowStretch(6, 1);
}

// Looks the box up by the name NewCheck gave it. The result is null for an id this page never
// created, and the callers use it without a test, so pass only ids from the constructor.
QCheckBox* CAxisDlg::Box(int id) const { return findChild<QCheckBox*>(QString::number(id)); }

void CAxisDlg::OnStyle(int id) {
  // The x pen is both the starting point of the dialog and the source for y and z. Leaving on
  // Cancel before the copy keeps three different pens different.
  if (id == kLayoutAxesAllStyle) {
    if (!EditPen(window(), &m_d->axes[0].linePen)) return;
    m_d->axes[1].linePen = m_d->axes[2].linePen = m_d->axes[0].linePen;
    return;
  }
  // The offset from the x id is the axis index, so the three style ids must follow each other.
  EditPen(window(), &m_d->axes[id - kLayoutAxesXStyle].linePen);
}

void CAxisDlg::OnFont(int id) {
  QWidget* owner = window();
  if (id == kLayoutAxesAllLabelFont) {
    // The dialog works on a local copy, so Cancel changes none of the axes.
    G_TEXTSTYLE font = m_d->axes[0].labelFormat;
    if (!ChooseFontDlg(owner, &font)) return;
    // Only the G_TEXTSTYLE part of each label format is overwritten; whatever else the format
    // holds stays as it was for that axis.
    for (AXISCONFIG& a : m_d->axes) static_cast<G_TEXTSTYLE&>(a.labelFormat) = font;
    return;
  }
  if (id == kLayoutAxesAllTitleFont) {
    // Starts from the x title's font. The x title also takes over the angle that comes back from
    // the dialog, while the loop puts the old angle back for y and z after the assignment has
    // replaced it.
    G_TEXTSTYLE font = m_d->titles[0];
    if (!ChooseFontDlg(owner, &font)) return;
    for (int i = 0; i < 3; ++i) {
      // The y and z titles keep their own rotation.
      const double angle = m_d->titles[i].angle;
      static_cast<G_TEXTSTYLE&>(m_d->titles[i]) = font;
      if (i) m_d->titles[i].angle = angle;
    }
    return;
  }
  // Font ids are 2 apart, so halving the offset gives the axis: kLayoutAxesXLabelFont + 4 leads to
  // axis 2, the z axis. Here the dialog edits the record's font directly, without a local copy.
  if (id >= kLayoutAxesXLabelFont && id <= kLayoutAxesZLabelFont) {
    ChooseFontDlg(owner, &m_d->axes[(id - kLayoutAxesXLabelFont) / 2].labelFormat);
    return;
  }
  if (id >= kLayoutAxesXTitleFont && id <= kLayoutAxesZTitleFont)
    ChooseFontDlg(owner, &m_d->titles[(id - kLayoutAxesXTitleFont) / 2]);
}

bool CAxisDlg::SaveData() {
  // All three distances are read before anything is stored, so a refused z field does not leave x
  // and y half saved.
  double distance[3];
  for (int a = 0; a < 3; ++a)
    if (!DdxNumber(kLayoutAxesXDistance + a, -60, 60, &distance[a])) return false;
  for (int a = 0; a < 3; ++a) {
    // The limit of 60 cm becomes 6000 at most, which fits int16_t. Digits beyond the hundredths
    // are cut off, not rounded: 1.239 is stored as 123.
    m_d->axes[a].distance = int16_t(Truncated(distance[a] * 100));
    SetBit(&m_d->axes[a].parts, 1, Box(kLayoutAxesXLabel + 2 * a)->isChecked());
    SetBit(&m_d->axes[a].parts, 2, Box(kLayoutAxesXTitle + 2 * a)->isChecked());
  }
  // The apply slots are 0 for axes, 1 for grid and 2 for tick marks. The waterfall and polar pages
  // have none.
  m_d->apply[0] = Box(kLayoutAxesApplyToAll)->isChecked() ? 1 : 0;
  return true;
}

// ---- Grid -------------------------------------------------------------------------------------

namespace {
// Rows of the grid page: check box ids (x), style ids (x; 0 none), the
// "for all" style id, the grid flag bit and the pen.
struct GridRow {
  const char* caption;
  // Each id belongs to the x axis, and y and z follow at + 1 and + 2. A 0 in style or all means
  // that the row gets no such button.
  int check, style, all;
  unsigned bit;
  // Index into gridPens, or -1 for a row without a pen. It may be used only after style has been
  // found to be nonzero.
  int pen;
};
// The constructor, OnStyle and SaveData all run over this table, so a row's boxes, buttons, flag
// bit and pen stay matched. A new row needs a flag bit of its own.
constexpr GridRow kGridRows[4] = {
    {"Major Lines:", kLayoutGridMajorX, kLayoutGridMajorStyleX, kLayoutGridMajorStyleAll, 1, 0},
    {"Minor Lines:", kLayoutGridMinorX, kLayoutGridMinorStyleX, kLayoutGridMinorStyleAll, 2, 1},
    {"Minimum Line:", kLayoutGridMinimumX, kLayoutGridMinimumStyleX, kLayoutGridMinimumStyleAll, 4, 2},
    {"Maximum Line:", kLayoutGridMaximumX, 0, 0, 8, -1}};
}  // namespace

CGridDlg::CGridDlg(LayoutSheetData* d) : CSheetPage(151, "Grid", "Diagram=>Layout=>Grid"), m_d(d) {
  auto* g = new QGridLayout(this);
  Headers(g, this, true);
  int row = 1;
  for (const GridRow& r : kGridRows) {
    g->addWidget(new QLabel(T(r.caption), this), row, 0);
    for (int a = 0; a < 3; ++a) {
      auto* cell = new QHBoxLayout;
      QCheckBox* c = NewCheck(this, r.check + a);
      c->setChecked(m_d->axes[a].gridFlags & r.bit);
      cell->addWidget(c);
      if (r.style) {
        // The click handler runs long after the loop has ended, so it captures this id by value.
        const int id = r.style + a;
        QPushButton* b = NewButton(this, id, "Style...");
        connect(b, &QPushButton::clicked, this, [this, id] { OnStyle(id); });
        cell->addWidget(b);
      }
      g->addLayout(cell, row, a + 1);
    }
    if (r.all) {
      const int id = r.all;
      QPushButton* b = NewButton(this, id, "Style...");
      connect(b, &QPushButton::clicked, this, [this, id] { OnStyle(id); });
      g->addWidget(b, row, 4);
    }
    ++row;
  }
  QCheckBox* apply = NewCheck(this, kLayoutGridApplyToAll, T("Apply Grid Settings to All Selected Diagrams"));
  apply->setChecked(m_d->apply[1]);
  g->addWidget(apply, row, 0, 1, 5);
  g->setRowStretch(row + 1, 1);
}

QCheckBox* CGridDlg::Box(int id) const { return findChild<QCheckBox*>(QString::number(id)); }

void CGridDlg::OnStyle(int id) {
  for (const GridRow& r : kGridRows) {
    // The maximum line has style 0 and pen -1. Without this test, ids 0 to 2 would match its range
    // and index gridPens with -1.
    if (!r.style) continue;
    if (id == r.all) {
      // The x pen is edited first and copied to y and z only after OK, as on the axes page.
      if (!EditPen(window(), &m_d->axes[0].gridPens[r.pen])) return;
      m_d->axes[1].gridPens[r.pen] = m_d->axes[2].gridPens[r.pen] = m_d->axes[0].gridPens[r.pen];
      return;
    }
    // The offset within the three consecutive ids is the axis. For example, kLayoutGridMinorStyleX
    // + 1 edits gridPens[1] of the y axis.
    if (id >= r.style && id < r.style + 3) {
      EditPen(window(), &m_d->axes[id - r.style].gridPens[r.pen]);
      return;
    }
  }
}

// There are no number fields to check here, so this page never refuses to save. The pens are
// already in the record, since OnStyle writes them at once.
bool CGridDlg::SaveData() {
  for (const GridRow& r : kGridRows)
    for (int a = 0; a < 3; ++a) SetBit(&m_d->axes[a].gridFlags, r.bit, Box(r.check + a)->isChecked());
  m_d->apply[1] = Box(kLayoutGridApplyToAll)->isChecked() ? 1 : 0;
  return true;
}

// ---- Tick Marks -------------------------------------------------------------------------------

namespace {
// Check boxes per axis (x; y and z follow by 4) and their tick flag bits.
constexpr struct {
  // Each axis has four boxes, so the same box of the next axis is 4 ids further: the z box for
  // major ticks outside is kLayoutTickMajorOutX + 8.
  int id;
  // Inward and outward ticks have separate bits and can be on together. Major ticks on both sides
  // give 1 + 2 = 3.
  unsigned bit;
} kTickBoxes[4] = {
    {kLayoutTickMajorOutX, 2}, {kLayoutTickMajorInX, 1}, {kLayoutTickMinorOutX, 8}, {kLayoutTickMinorInX, 4}};
}  // namespace

CTickDlg::CTickDlg(LayoutSheetData* d) : CSheetPage(152, "Tick Marks", "Diagram=>Layout=>Ticks"), m_d(d) {
  auto* g = new QGridLayout(this);
  Headers(g, this, false);
  const char* rows[4] = {"Major Out", "Major In", "Minor Out", "Minor In"};
  for (int r = 0; r < 4; ++r) {
    g->addWidget(new QLabel(T(rows[r]), this), r + 1, 0);
    for (int a = 0; a < 3; ++a) {
      QCheckBox* c = NewCheck(this, kTickBoxes[r].id + 4 * a);
      c->setChecked(m_d->axes[a].tickFlags & kTickBoxes[r].bit);
      g->addWidget(c, r + 1, a + 1, Qt::AlignCenter);
    }
  }
  // The page has one set of lengths and widths, filled from the x axis. SaveData writes that set
  // to all three axes, so sizes that differed on y or z take the value shown here.
  const AXISCONFIG& x = m_d->axes[0];
  // The spin handlers hold pointers to these four values, so they are members, which live as long
  // as the page, and not locals of the constructor. Lengths are stored in hundredths of a
  // centimetre and shown in centimetres: 25 becomes 0.25.
  m_major = x.majorTickLength / 100.0;
  m_minor = x.minorTickLength / 100.0;
  m_majorWidth = x.majorTickWidth;
  m_minorWidth = x.minorTickWidth;
  auto* sizes = new QGridLayout;
  // The outer lambda captures by reference because it is called only within the constructor. The
  // inner handler stays connected afterwards, so it takes its id and pointer by value; capturing
  // those by reference would leave it with dead parameters.
  auto lengthRow = [&](int row, const char* caption, int id, int spin, double* value) {
    sizes->addWidget(new QLabel(T(caption) + " (cm)", this), row, 0);
    auto* h = new QHBoxLayout;
    h->addWidget(NewField(id));
    h->addWidget(NewSpin(spin, [this, id, value](int code) {
      StepDlgItemDouble(value, code, id, "%-5.2lf", 0, 2, 0.05);
    }));
    h->addStretch();
    sizes->addLayout(h, row, 1);
    SetDlgItemFormat(id, "%g", *value);
  };
  auto widthRow = [&](int row, const char* caption, int id, int spin, int32_t* value, bool major) {
    sizes->addWidget(new QLabel(T(caption) + " (0.1 mm)", this), row, 2);
    auto* h = new QHBoxLayout;
    h->addWidget(NewField(id));
    // Besides changing the member, a step puts the new width into the x axis of the record
    // straight away. The y and z axes get it only in SaveData.
    h->addWidget(NewSpin(spin, [this, id, value, major](int code) {
      StepDlgItemInteger(value, code, this, id, 0, 99);
      (major ? m_d->axes[0].majorTickWidth : m_d->axes[0].minorTickWidth) = uint8_t(*value);
    }));
    h->addStretch();
    sizes->addLayout(h, row, 3);
    SetDlgItemInteger(id, *value);
  };
  lengthRow(0, "Major Length:", kLayoutTickMajorLength, kLayoutTickMajorLengthSpin, &m_major);
  widthRow(0, "Major Width :", kLayoutTickMajorWidth, kLayoutTickMajorWidthSpin, &m_majorWidth, true);
  lengthRow(1, "Minor Length:", kLayoutTickMinorLength, kLayoutTickMinorLengthSpin, &m_minor);
  widthRow(1, "Minor Width:", kLayoutTickMinorWidth, kLayoutTickMinorWidthSpin, &m_minorWidth, false);
  g->addLayout(sizes, 5, 0, 1, 4);
  QCheckBox* apply = NewCheck(this, kLayoutTickApplyToAll, T("Apply Tick Settings to All Selected Diagrams"));
  apply->setChecked(m_d->apply[2]);
  g->addWidget(apply, 6, 0, 1, 4);
  g->setRowStretch(7, 1);
}

QCheckBox* CTickDlg::Box(int id) const { return findChild<QCheckBox*>(QString::number(id)); }

bool CTickDlg::SaveData() {
  double major = 0, minor = 0;
  int majorWidth = 0, minorWidth = 0;
  // The fields are checked in reading order and the first refusal ends the test. Nothing has been
  // stored by this call at that point.
  if (!DdxNumber(kLayoutTickMajorLength, 0, 20, &major) || !DdxInteger(kLayoutTickMajorWidth, 0, 99, &majorWidth) ||
      !DdxNumber(kLayoutTickMinorLength, 0, 20, &minor) || !DdxInteger(kLayoutTickMinorWidth, 0, 99, &minorWidth))
    return false;
  // Brings the members the spin buttons work on into line with what was typed.
  m_major = major, m_minor = minor, m_majorWidth = majorWidth, m_minorWidth = minorWidth;
  for (int a = 0; a < 3; ++a) {
    AXISCONFIG& c = m_d->axes[a];
    for (const auto& b : kTickBoxes) SetBit(&c.tickFlags, b.bit, Box(b.id + 4 * a)->isChecked());
    // The upper limit of 20 cm becomes 2000, within uint16_t, and the width limit of 99 fits
    // uint8_t.
    c.majorTickLength = uint16_t(Truncated(major * 100));
    c.minorTickLength = uint16_t(Truncated(minor * 100));
    c.majorTickWidth = uint8_t(majorWidth);
    c.minorTickWidth = uint8_t(minorWidth);
  }
  m_d->apply[2] = Box(kLayoutTickApplyToAll)->isChecked() ? 1 : 0;
  return true;
}

// ---- Waterfall --------------------------------------------------------------------------------

CWaFaDlg::CWaFaDlg(LayoutSheetData* d) : CSheetPage(169, "Waterfall", "Diagram=>Layout=>Waterfall"), m_d(d) {
  auto* v = new QVBoxLayout(this);
  auto* depth = new QGroupBox(T("Depth"), this);
  auto* dl = new QGridLayout(depth);
  dl->addWidget(new QLabel(T("Width:") + " (cm)", depth), 0, 0);
  dl->addWidget(NewField(kWaterfallWidth), 0, 1);
  dl->addWidget(new QLabel(T("Height:") + " (cm)", depth), 1, 0);
  dl->addWidget(NewField(kWaterfallHeight), 1, 1);
  v->addWidget(depth);
  auto* labels = new QGroupBox(T("Labels"), this);
  auto* ll = new QVBoxLayout(labels);
  const char* modes[4] = {"No Labels", "Enumerate Datasets (0, 1, ...)", "Label with Dataset Name",
                          "Label with Dataset Legend Text"};
  // The position in m_modes is the value stored as waterfallLabelMode, so the order of the texts
  // must not change. The buttons exclude one another because they share the group box as parent.
  for (int i = 0; i < 4; ++i) {
    m_modes[i] = new QRadioButton(T(modes[i]), labels);
    m_modes[i]->setObjectName(QString::number(kWaterfallNoLabels + i));
    ll->addWidget(m_modes[i]);
  }
  auto* every = new QHBoxLayout;
  every->addWidget(new QLabel(T("Label every"), labels));
  m_interval = new QComboBox(labels);
  m_interval->setObjectName(QString::number(kWaterfallInterval));
  // Entry i stands for step i + 1, which the lines that read and set the index allow for.
  for (int i = 1; i <= 100; ++i) m_interval->addItem(QString::number(i));
  every->addWidget(m_interval);
  every->addWidget(new QLabel(T(". th dataset"), labels));
  every->addStretch();
  ll->addLayout(every);
  v->addWidget(labels);
  v->addWidget(NewCheck(this, kWaterfallFrontGrid, T("Show Front Grid")));
  v->addWidget(NewCheck(this, kWaterfallClosedBox, T("Close Diagram Box")));
  v->addWidget(NewCheck(this, kWaterfallReverse, T("Reverse Dataset Order")));
  v->addStretch();
  // Width and height are stored in centimetres as they are, without the factor of 100 used for
  // axis distances and tick lengths.
  SetDlgItemFormat(kWaterfallWidth, "%g", m_d->waterfallWidth);
  SetDlgItemFormat(kWaterfallHeight, "%g", m_d->waterfallHeight);
  // The clamp keeps an unexpected mode from indexing past the four buttons; a stored 7 selects the
  // last one.
  m_modes[std::clamp(int(m_d->waterfallLabelMode), 0, 3)]->setChecked(true);
  const int step = m_d->waterfallLabelStep;
  // A step of 5 selects index 4. A step outside 1 to 100 selects nothing, and SaveData then stores
  // 1.
  m_interval->setCurrentIndex(step >= 1 && step <= 100 ? step - 1 : -1);
  Box(kWaterfallFrontGrid)->setChecked(m_d->waterfallFlags & 2);
  Box(kWaterfallClosedBox)->setChecked(m_d->waterfallFlags & 1);
  Box(kWaterfallReverse)->setChecked(m_d->waterfallFlags & 4);
}

QCheckBox* CWaFaDlg::Box(int id) const { return findChild<QCheckBox*>(QString::number(id)); }

bool CWaFaDlg::SaveData() {
  double w = 0, h = 0;
  // The width may be negative but the height may not. Both must pass before either is stored.
  if (!DdxNumber(kWaterfallWidth, -144, 144, &w) || !DdxNumber(kWaterfallHeight, 0, 144, &h)) return false;
  m_d->waterfallWidth = w;
  m_d->waterfallHeight = h;
  // If no button were checked, the stored mode would stay as it is.
  for (int i = 0; i < 4; ++i)
    if (m_modes[i]->isChecked()) m_d->waterfallLabelMode = uint16_t(i);
  const int sel = m_interval->currentIndex();
  m_d->waterfallLabelStep = sel < 0 ? 1 : sel + 1;
  SetBit(&m_d->waterfallFlags, 2, Box(kWaterfallFrontGrid)->isChecked());
  SetBit(&m_d->waterfallFlags, 1, Box(kWaterfallClosedBox)->isChecked());
  SetBit(&m_d->waterfallFlags, 4, Box(kWaterfallReverse)->isChecked());
  return true;
}

// ---- Polar ------------------------------------------------------------------------------------

CPolarDlg::CPolarDlg(LayoutSheetData* d) : CSheetPage(236, "Polar", "Diagram=>Layout=>Polar"), m_d(d) {
  auto* v = new QVBoxLayout(this);
  // Working copies for the spin buttons, which need values that live as long as the page. The
  // record itself changes only in SaveData.
  m_radius = m_d->innerRadius;
  for (int i = 0; i < 3; ++i) m_spokes[i] = m_d->spokes[i];
  auto* radius = new QHBoxLayout;
  radius->addWidget(new QLabel(T("Inside-Radius:") + " (cm)", this));
  radius->addWidget(NewField(kPolarRadius));
  radius->addWidget(NewSpin(
      kPolarRadiusSpin, [this](int code) { StepDlgItemDouble(&m_radius, code, kPolarRadius, "%-5.2lf", 0, 50, 0.5); }));
  radius->addStretch();
  v->addLayout(radius);
  v->addWidget(NewCheck(this, kPolarRadiusLabelOpaque, T("Draw Radius-Label opaque")));
  v->addWidget(NewCheck(this, kPolarAngleLabelOpaque, T("Draw Angle Label opaque")));
  v->addWidget(NewCheck(this, kPolarAngleLabelHorizontal, T("Draw Angle Label horizontal")));
  // Spoke rows: field, spin, the spin's lower bound, the texts around.
  struct Row {
    // The index selects the value in both m_spokes and the record's spokes. The spinLower value
    // bounds only the spin button; SaveData has its own limits for typed numbers.
    int field, spin, spinLower, index;
    const char *group, *before, *after;
  } rows[3] = {{kPolarSpokes, kPolarSpokesSpin, 1, 0, "Spokes", "Draw every ", "major spoke shorter"},
               {kPolarMajorSpokes, kPolarMajorSpokesSpin, 0, 1, "Major Spokes",
                "Start drawing the shorter spokes at the ", "major radius ticks"},
               {kPolarMinorSpokes, kPolarMinorSpokesSpin, 1, 2, "Minor Spokes",
                "Start drawing the shorter spokes at the ", "major radius tick"}};
  for (const Row& r : rows) {
    auto* box = new QGroupBox(T(r.group), this);
    auto* h = new QHBoxLayout(box);
    h->addWidget(new QLabel(T(r.before), box));
    QLineEdit* f = NewField(r.field, 50);
    h->addWidget(f);
    // The rows array ends with the constructor, so the handler captures copies of these values and
    // not the row.
    const int index = r.index, id = r.field, lower = r.spinLower;
    h->addWidget(NewSpin(r.spin, [this, index, id, lower](int code) {
      StepDlgItemInteger(&m_spokes[index], code, this, id, lower, 99);
    }));
    h->addWidget(new QLabel(T(r.after), box));
    h->addStretch();
    v->addWidget(box);
    SetDlgItemInteger(r.field, m_spokes[r.index]);
  }
  v->addStretch();
  SetDlgItemFormat(kPolarRadius, "%g", m_radius);
  Box(kPolarRadiusLabelOpaque)->setChecked(m_d->polarFlags & 1);
  Box(kPolarAngleLabelOpaque)->setChecked(m_d->polarFlags & 2);
  // Bit 4 has the opposite sense of its box: set means that the angle labels are not horizontal.
  // Flags of 5 therefore check the radius box and leave both angle boxes unchecked.
  Box(kPolarAngleLabelHorizontal)->setChecked(!(m_d->polarFlags & 4));
}

QCheckBox* CPolarDlg::Box(int id) const { return findChild<QCheckBox*>(QString::number(id)); }

bool CPolarDlg::SaveData() {
  double radius = 0;
  int spokes[3] = {0, 0, 0};
  // All four fields are read into locals first, so a refused one leaves both the record and the
  // members untouched.
  if (!DdxNumber(kPolarRadius, 0, 50, &radius) || !DdxInteger(kPolarSpokes, 1, 99, &spokes[0]) ||
      !DdxInteger(kPolarMajorSpokes, 0, 99, &spokes[1]) || !DdxInteger(kPolarMinorSpokes, 0, 99, &spokes[2]))
    return false;
  m_radius = radius;
  m_d->innerRadius = radius;
  for (int i = 0; i < 3; ++i) m_d->spokes[i] = int16_t(m_spokes[i] = spokes[i]);
  // Clears the three bits this page owns and keeps the rest. From 13, this leaves 8; with only the
  // radius and horizontal boxes checked the result is 9.
  uint16_t f = uint16_t(m_d->polarFlags & ~7);
  if (Box(kPolarRadiusLabelOpaque)->isChecked()) f |= 1;
  if (Box(kPolarAngleLabelOpaque)->isChecked()) f |= 2;
  if (!Box(kPolarAngleLabelHorizontal)->isChecked()) f |= 4;
  m_d->polarFlags = f;
  return true;
}

// ---- the sheet --------------------------------------------------------------------------------

int RunAxisSheet(LayoutSheetData& d, QWidget* parent, const std::function<int(CPropertySheetDlg&)>& driver) {
  // The pages edit a copy: Cancel hands back nothing.
  LayoutSheetData work = d;
  // Declared after the working copy and so destroyed before it, which matters because every page
  // keeps a pointer to that copy. Sharing it also means that style and font changes, made as soon
  // as their dialogs close, and the values from each SaveData end up in one record.
  CPropertySheetDlg sheet("Layout", parent);
  sheet.AddPage(new CAxisDlg(&work));
  sheet.AddPage(new CGridDlg(&work));
  sheet.AddPage(new CTickDlg(&work));
  sheet.AddPage(new CWaFaDlg(&work));
  sheet.AddPage(new CPolarDlg(&work));
  sheet.SetActivePage(d.startPage);
  int answer;
  // A driver takes the place of the modal loop and answers 1 to ask for OK.
  if (driver) {
    answer = driver(sheet);
    if (answer == 1) {
      // The result is reset first so that Accepted afterwards can only come from this accept call.
      // If the sheet does not accept, the answer turns into 2 and the caller's record stays
      // unchanged.
      sheet.setResult(QDialog::Rejected);
      sheet.accept();
      answer = sheet.result() == QDialog::Accepted ? 1 : 2;
    }
  } else {
    answer = sheet.DoModal();
  }
  // Every answer other than 1 counts as Cancel, and the working copy is dropped together with the
  // pens and fonts already changed in it.
  if (answer != 1) return 2;
  d = work;
  return 1;
}

void InstallLayoutSheet() {
  // The active window is looked up each time the sheet opens, not once at installation. Qt returns
  // null when no window of the application is active, and the sheet then has no parent.
  SetLayoutSheetEditor([](LayoutSheetData& d) { return RunAxisSheet(d, QApplication::activeWindow()); });
}

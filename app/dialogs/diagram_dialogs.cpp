// The diagram dialogs (see the header).
#include "diagram_dialogs.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "diagram/layer.h"
#include "diagram/layer_dlg.h"
#include "diagram/layer_list.h"
#include "diagram/layer_page_store.h"
#include "diagram/layer_tools.h"
#include "dialog_parts.h"
#include "name_dialogs.h"
#include "script_dialogs.h"
#include "dialog_owner.h"
#include "shell_base.h"
#include "style_dialogs.h"

using dlgparts::Q;
using dlgparts::T;

namespace {

// Edits diagram layers through two dialogs that share one set of look controls,
// DiagramLookControls. CLayerSetDlg handles a single layer and writes to it only after every field
// has passed its check. CLayerDialog lists all layers and writes as the user works: positions on
// each keystroke, colours when their dialog is accepted, the other settings when ApplyControls()
// runs, and visibility on Close. There m_shown is the row whose values the controls hold, and
// m_writing keeps the signal handlers quiet while code changes the widgets.
// InstallDiagramDialogs() makes the list dialog the editor of CLayerDlg.
constexpr uint16_t kDrawingOnly = 0x0200, kHidden = 0x0400;

// Like the two helpers below, it stores the control's id as text in the object name.
QRadioButton* Radio(int id, const char* text, QWidget* parent) {
  auto* r = new QRadioButton(T(text), parent);
  r->setObjectName(QString::number(id));
  return r;
}
QCheckBox* Check(int id, const char* text, QWidget* parent) {
  auto* c = new QCheckBox(T(text), parent);
  c->setObjectName(QString::number(id));
  return c;
}
QPushButton* Button(int id, const char* text, QWidget* parent) {
  auto* b = new QPushButton(T(text), parent);
  b->setObjectName(QString::number(id));
  // Without this, Enter in a text field could press one of these buttons, since push buttons in a
  // dialog are auto-default.
  b->setAutoDefault(false);
  return b;
}

// A field's number without a message; false when it is none.
bool Quiet(QLineEdit* f, double* v) { return ReadNumberRule(f->text().toStdString(), v) == 0; }

// Limits first and converts last, so the cast can't overflow. The negated comparison also sends
// NaN to lo, because any comparison with NaN is false.
int32_t Clamp(double v, int32_t lo, int32_t hi) {
  if (!(v > lo)) return lo;
  if (v > hi) return hi;
  return int32_t(v);
}

}  // namespace

// ---- shared controls ----------------------------------------------------------------------

DiagramLookControls::DiagramLookControls(QWidget* parent, QBoxLayout* layout) {
  auto* axes = new QGroupBox(T("Axis Position"), parent);
  auto* ag = new QGridLayout(axes);
  ag->addWidget(new QLabel(T("X-Axis:"), axes), 0, 0);
  ag->addWidget(new QLabel(T("Y-Axis:"), axes), 1, 0);
  const char* xt[3] = {"Hide", "Bottom", "Top"};
  const char* yt[3] = {"Hide", "Left", "Right"};
  // The six radio buttons share one parent and would otherwise exclude each other; a button group
  // per axis keeps the two choices independent.
  auto* xg = new QButtonGroup(axes);
  auto* yg = new QButtonGroup(axes);
  for (int k = 0; k < 3; ++k) {
    // The index k is also the stored axis position: 0 hides the axis, 1 is bottom or left, 2 is
    // top or right. The ids must therefore be consecutive from the Hide button.
    m_x[k] = Radio(kLookXHide + k, xt[k], axes);
    m_y[k] = Radio(kLookYHide + k, yt[k], axes);
    xg->addButton(m_x[k]);
    yg->addButton(m_y[k]);
    ag->addWidget(m_x[k], 0, k + 1);
    ag->addWidget(m_y[k], 1, k + 1);
  }
  auto* clip = new QGroupBox(T("Clipping"), parent);
  auto* cg = new QGridLayout(clip);
  // The array order is left, right, top, bottom, which isn't the order of the bits in clipSides:
  // left is 1, top 2, right 4 and bottom 8. Show() and Read() both map between the two and must be
  // changed together.
  m_clip[0] = Check(kLookClipLeft, "Left", clip);
  m_clip[1] = Check(kLookClipRight, "Right", clip);
  m_clip[2] = Check(kLookClipTop, "Top", clip);
  m_clip[3] = Check(kLookClipBottom, "Bottom", clip);
  cg->addWidget(m_clip[2], 0, 1, Qt::AlignCenter);
  cg->addWidget(m_clip[0], 1, 0);
  cg->addWidget(m_clip[1], 1, 2);
  cg->addWidget(m_clip[3], 2, 1, Qt::AlignCenter);
  auto* back = new QGroupBox(T("Background"), parent);
  auto* bg = new QHBoxLayout(back);
  m_transparent = Radio(kLookTransparent, "Transparent", back);
  m_opaque = Radio(kLookOpaque, "Opaque", back);
  gradient = Check(kLookGradient, "Gradient", back);
  colour = Button(kLookColour, "&Color...", back);
  bg->addWidget(m_transparent);
  bg->addWidget(m_opaque);
  bg->addWidget(gradient);
  bg->addWidget(colour);
  // Ticking the gradient by hand also selects Opaque; clearing it leaves the background choice as
  // it is.
  QObject::connect(gradient, &QCheckBox::toggled, back, [this](bool on) {
    if (on) m_opaque->setChecked(true);
  });
  layout->addWidget(axes);
  auto* row = new QHBoxLayout;
  row->addWidget(clip);
  row->addWidget(back);
  layout->addLayout(row);
}

// Loads the controls without changing v. An axis position outside 0 to 2 is shown as the nearest
// one, so 5 appears as top or right, and a later Read() returns 2.
void DiagramLookControls::Show(const DiagramLookValues& v) {
  m_x[std::clamp(v.xAxisPos, 0, 2)]->setChecked(true);
  m_y[std::clamp(v.yAxisPos, 0, 2)]->setChecked(true);
  // For example, clipSides 5 ticks left (1) and right (4).
  m_clip[0]->setChecked(v.clipSides & 1);
  m_clip[1]->setChecked(v.clipSides & 4);
  m_clip[2]->setChecked(v.clipSides & 2);
  m_clip[3]->setChecked(v.clipSides & 8);
  (v.style.styleFlags & 4 ? m_opaque : m_transparent)->setChecked(true);
  // Blocks the toggled handler, which would otherwise switch to Opaque for a style that has the
  // gradient bit 1 but not the opaque bit 4.
  const QSignalBlocker block(gradient);
  gradient->setChecked(v.style.styleFlags & 1);
}

// Overwrites the axis positions, the clip sides and two style flags, and leaves the rest of v
// alone. Callers therefore load v->style from the layer first if they want its colours and other
// flags kept.
void DiagramLookControls::Read(DiagramLookValues* v) const {
  for (int k = 0; k < 3; ++k) {
    if (m_x[k]->isChecked()) v->xAxisPos = k;
    if (m_y[k]->isChecked()) v->yAxisPos = k;
  }
  // The mask is rebuilt from zero, so bits beyond the four sides don't survive.
  uint16_t clip = 0;
  if (m_clip[0]->isChecked()) clip |= 1;
  if (m_clip[1]->isChecked()) clip |= 4;
  if (m_clip[2]->isChecked()) clip |= 2;
  if (m_clip[3]->isChecked()) clip |= 8;
  v->clipSides = clip;
  uint32_t& f = v->style.styleFlags;
  // Only bits 4 and 1 change: flags 0x10 with Opaque and Gradient both chosen become 0x15.
  f = m_opaque->isChecked() ? f | 4u : f & ~4u;
  f = gradient->isChecked() ? f | 1u : f & ~1u;
}

// Chooses the dialog by the gradient box as it stands now, not by the flag in v. The new colours
// go into v alone; the caller decides whether they reach the layer. Returns true only if the
// colour dialog was accepted, and v is unchanged otherwise.
bool DiagramLookControls::EditColour(QWidget* owner, DiagramLookValues* v) const {
  BLOCKSTYLE& s = v->style;
  owner->setEnabled(false);
  bool ok = false;
  if (gradient->isChecked()) {
    // The low byte of the style's seventh word counts the gradient's colours.
    CColorDlg dlg(s.gradientStart, s.gradientEnd, std::max(1, int(s.reserved)), owner);
    // The owner has just been disabled, and a dialog created under it could take over that state,
    // so it is enabled explicitly.
    dlg.setEnabled(true);
    if (dlg.exec() == QDialog::Accepted) {
      const std::vector<uint32_t> ramp = dlg.Colours();
      // With an empty ramp the ends come from the dialog's minimum and maximum. A ramp of one
      // colour makes both ends equal.
      s.gradientStart = ramp.empty() ? dlg.Minimum() : ramp.front();
      s.gradientEnd = ramp.empty() ? dlg.Maximum() : ramp.back();
      ok = true;
    }
  } else {
    CSolidColorDlg dlg(owner);
    dlg.setEnabled(true);
    dlg.SetColor(s.fillColor);
    if (dlg.exec() == QDialog::Accepted) {
      s.fillColor = dlg.GetColor();
      ok = true;
    }
  }
  owner->setEnabled(true);
  return ok;
}

// Disabling a box doesn't clear its check, so Read() still returns the layer's own settings for
// controls the user can't change.
void DiagramLookControls::EnableClipAndAxes(bool clip, bool axes) {
  for (QCheckBox* c : m_clip) c->setEnabled(clip);
  for (int k = 0; k < 3; ++k) {
    m_x[k]->setEnabled(axes);
    m_y[k]->setEnabled(axes);
  }
}

// ---- one diagram ---------------------------------------------------------------------

CLayerSetDlg::CLayerSetDlg(CLayer* layer, QWidget* parent) : CModalDialog1(165, parent), m_layer(layer) {
  setWindowTitle(T("Diagram Settings"));
  m_helpKey = Tr("Diagram=>Diagram Settings");
  auto* layout = new QVBoxLayout(this);
  auto* pos = new QGroupBox(T("Position (cm)"), this);
  auto* pg = new QGridLayout(pos);
  const char* names[4] = {"X:", "Y:", "Width:", "Height:"};
  for (int k = 0; k < 4; ++k) {
    // Ids run on from kDiagramX in the order x, y, width, height, and accept() relies on the same
    // order. Two pairs fit in a row, so k = 2, the width, starts the second row.
    QLineEdit* f = dlgparts::Field(kDiagramX + k, pos, 100);
    auto* label = new QLabel(T(names[k]), pos);
    label->setBuddy(f);
    pg->addWidget(label, k / 2, (k % 2) * 2);
    pg->addWidget(f, k / 2, (k % 2) * 2 + 1);
  }
  layout->addWidget(pos);
  m_controls = std::make_unique<DiagramLookControls>(this, layout);
  layout->addWidget(dlgparts::Buttons(this));
  // Rectangles are kept in hundredths of a centimetre: a left edge of 250 is shown as 2.50.
  const GdiRect r = layer->GetRect();
  SetDlgItemFormat(kDiagramX, "%4.2lf", r.left / 100.0);
  SetDlgItemFormat(kDiagramY, "%4.2lf", r.top / 100.0);
  SetDlgItemFormat(kDiagramWidth, "%4.2lf", (r.right - r.left) / 100.0);
  SetDlgItemFormat(kDiagramHeight, "%4.2lf", (r.bottom - r.top) / 100.0);
  m_look.xAxisPos = layer->xAxisPos;
  m_look.yAxisPos = layer->yAxisPos;
  m_look.clipSides = layer->clipSides;
  m_look.style = layer->BlockPart().m_style;
  m_controls->Show(m_look);
  connect(m_controls->colour, &QPushButton::clicked, this, [this] {
    m_controls->Read(&m_look);
    // The result isn't needed: a cancelled dialog leaves m_look as it was, and the layer isn't
    // written before accept().
    m_controls->EditColour(this, &m_look);
  });
}

CLayerSetDlg::~CLayerSetDlg() = default;

// Reads and checks all four numbers before the first write, so a refused value leaves the layer
// untouched and the dialog open.
void CLayerSetDlg::accept() {
  double v[4];
  for (int k = 0; k < 4; ++k) {
    v[k] = GetDlgItemDouble(kDiagramX + k);
    // Checked after every read, so the first field that isn't a number ends the attempt.
    if (m_errorFlag) return;
  }
  auto units = [](double cm) { return std::lround(cm * 100.0); };  // half away from zero
  // Rounding matters because the product can fall just short of a whole number: 0.29 * 100 is
  // slightly below 29 in binary, and cutting it would store 28.
  const long left = units(v[0]), top = units(v[1]), width = units(v[2]), height = units(v[3]);
  // The limits are in hundredths of a centimetre too: x runs from 0 to 42 cm, y from -42 to 0 cm,
  // and both sizes from 1 to 100 cm.
  if (left < 0 || left > 4200) return ShowFieldError(IDS_DIAGRAM_X, kDiagramX);
  if (top < -4200 || top > 0) return ShowFieldError(IDS_DIAGRAM_Y, kDiagramY);
  if (width < 100 || width > 10000) return ShowFieldError(IDS_DIAGRAM_WIDTH, kDiagramWidth);
  if (height < 100 || height > 10000) return ShowFieldError(IDS_DIAGRAM_HEIGHT, kDiagramHeight);
  m_controls->Read(&m_look);
  m_layer->SetRect(GdiRect{int32_t(left), int32_t(top), int32_t(left + width), int32_t(top + height)});
  BLOCKSTYLE& s = m_layer->BlockPart().m_style;
  // Must be saved before the style is overwritten as a whole. The mask 5 covers the opaque and
  // gradient bits, the two the controls own: layer flags 0x12 with both chosen become 0x17.
  const uint32_t kept = s.styleFlags & ~5u;
  s = m_look.style;
  s.styleFlags = kept | (m_look.style.styleFlags & 5u);
  m_layer->clipSides = m_look.clipSides;
  m_layer->xAxisPos = m_look.xAxisPos;
  m_layer->yAxisPos = m_look.yAxisPos;
  QDialog::accept();
}

// ---- the diagram list -----------------------------------------------------------------

CLayerDialog::CLayerDialog(CLayerList* list, QWidget* parent) : CModalDialog1(134, parent), m_list(list) {
  setWindowTitle(T("Diagram Settings"));
  m_helpKey = Tr("Diagram=>Diagram Settings");
  auto* layout = new QVBoxLayout(this);
  m_tree = new QTreeWidget(this);
  m_tree->setObjectName(QString::number(kListTree));
  m_tree->setRootIsDecorated(false);
  m_tree->setUniformRowHeights(true);
  m_tree->setHeaderLabels({T("Name"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("dx"),
                           QStringLiteral("dy")});
  m_tree->header()->setStretchLastSection(false);
  m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int c = 1; c < 5; ++c) m_tree->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  m_tree->setMinimumSize(430, 150);
  layout->addWidget(m_tree);

  auto* edit = new QHBoxLayout;
  const char* posNames[4] = {"x", "y", "dx", "dy"};
  for (int k = 0; k < 4; ++k) {
    m_pos[k] = dlgparts::Field(kListX + k, this, 70);
    auto* label = new QLabel(Q(posNames[k]) + QStringLiteral(":"), this);
    label->setBuddy(m_pos[k]);
    edit->addWidget(label);
    edit->addWidget(m_pos[k]);
    // textChanged fires for changes made by code as well. Without the guard, ShowPosition() would
    // write a mix of new and old fields into the layer while it fills them one by one.
    connect(m_pos[k], &QLineEdit::textChanged, this, [this] {
      if (!m_writing) PositionTyped();
    });
  }
  edit->addStretch();
  layout->addLayout(edit);

  auto* buttons = new QHBoxLayout;
  const int ids[5] = {kListCopy, kListDelete, kListToBack, kListToFront, kListName};
  const char* texts[5] = {"Copy", "Delete", "Send to Back", "Bring to Front", "Name..."};
  // ShowLayer() disables slots 1 to 3 by index, so Delete and the two move buttons must stay
  // there.
  for (int k = 0; k < 5; ++k) {
    m_buttons[k] = Button(ids[k], texts[k], this);
    buttons->addWidget(m_buttons[k]);
  }
  layout->addLayout(buttons);

  auto* middle = new QHBoxLayout;
  auto* protect = new QGroupBox(T("Protection"), this);
  auto* pv = new QVBoxLayout(protect);
  m_protect[0] = Check(kListProtectDiagram, "Diagram", protect);
  m_protect[1] = Check(kListProtectDrawing, "Drawing", protect);
  m_protect[2] = Check(kListProtectAxes, "Axes", protect);
  for (QCheckBox* c : m_protect) pv->addWidget(c);
  auto* links = new QGroupBox(T("Link To:"), this);
  auto* lg = new QGridLayout(links);
  for (int k = 0; k < 2; ++k) {
    m_links[k] = new QComboBox(links);
    m_links[k]->setObjectName(QString::number(k ? kListYAxisLink : kListXAxisLink));
    lg->addWidget(new QLabel(k ? T("Y-Axis:") : T("X-Axis:"), links), k, 0);
    lg->addWidget(m_links[k], k, 1);
  }
  middle->addWidget(protect);
  middle->addWidget(links, 1);
  layout->addLayout(middle);
  m_controls = std::make_unique<DiagramLookControls>(this, layout);

  auto* box = new QDialogButtonBox(this);
  // Close has the accept role, so it runs accept(), which stores the pending settings and the
  // check marks.
  QPushButton* close = box->addButton(T("&Close"), QDialogButtonBox::AcceptRole);
  close->setObjectName(QString::number(IDOK));
  box->addButton(QDialogButtonBox::Help)->setText(T("&Help"));
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::helpRequested, this, [this] { OnCommandHelp(); });
  layout->addWidget(box);

  connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] {
    if (m_writing) return;
    // The selection has already moved, but the controls still hold the row left behind. They have
    // to be stored there under m_shown before ShowLayer() loads the new row over them.
    ApplyControls(m_shown);
    ShowLayer(Row());
  });
  connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { OnRename(); });
  connect(m_buttons[0], &QPushButton::clicked, this, [this] {
    CLayer* l = LayerAt(Row());
    if (!l) return;
    CLayerNameDlg dlg(m_list, "", this);
    if (dlg.exec() == QDialog::Accepted) OnCopy(dlg.m_name);
  });
  connect(m_buttons[1], &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(m_buttons[2], &QPushButton::clicked, this, [this] { OnMove(-1); });
  connect(m_buttons[3], &QPushButton::clicked, this, [this] { OnMove(+1); });
  connect(m_buttons[4], &QPushButton::clicked, this, [this] { OnRename(); });
  connect(m_controls->colour, &QPushButton::clicked, this, [this] {
    CLayer* l = LayerAt(m_shown);
    if (!l) return;
    // Only the style is loaded from the layer, because just the colours are taken back from v; its
    // axis and clip values are discarded.
    DiagramLookValues v;
    v.style = l->BlockPart().m_style;
    m_controls->Read(&v);
    if (m_controls->EditColour(this, &v)) {
      // Changed boxes such as the gradient aren't stored here; they wait for ApplyControls().
      // Copying the whole style would store the flags early.
      BLOCKSTYLE& s = l->BlockPart().m_style;
      s.fillColor = v.style.fillColor;
      s.gradientStart = v.style.gradientStart;
      s.gradientEnd = v.style.gradientEnd;
    }
  });

  const std::vector<CLayer*>& layers = m_list->Layers();
  CLayer* cur = m_list->GetCurrent();
  auto it = std::find(layers.begin(), layers.end(), cur);
  // Opens on the current layer, or on the first row if the current one isn't in the list.
  Fill(it == layers.end() ? 0 : int(it - layers.begin()));
}

CLayerDialog::~CLayerDialog() = default;

// Builds one tab-separated line; AddLine() splits it and uses the first five parts. The filling
// form puts a space before the name. Cutting the name to 300 bytes leaves room in the buffer for
// the four numbers.
QString CLayerDialog::LineText(CLayer* l, bool filling) {
  const GdiRect r = l->GetRect();
  char buf[400];
  std::snprintf(buf, sizeof buf, filling ? " %s\t%6.2lf\t%6.2lf\t%6.2lf\t%6.2lf\t\t\t" : "%s\t%6.2lf\t%6.2lf\t%6.2lf\t%6.2lf",
                l->GetName().substr(0, 300).c_str(), r.left / 100.0, r.top / 100.0, (r.right - r.left) / 100.0,
                (r.bottom - r.top) / 100.0);
  return QString::fromUtf8(buf);
}

// Gives -1 when nothing is selected, which LayerAt() turns into nullptr, so callers need to test
// only the layer.
int CLayerDialog::Row() const {
  QTreeWidgetItem* item = m_tree->currentItem();
  return item ? m_tree->indexOfTopLevelItem(item) : -1;
}

// Tree rows and list positions are taken as the same index, so every insertion, removal or move
// has to be made in both.
CLayer* CLayerDialog::LayerAt(int row) const {
  const std::vector<CLayer*>& layers = m_list->Layers();
  return row >= 0 && row < int(layers.size()) ? layers[size_t(row)] : nullptr;
}

// A position that is negative or at the end appends. PositionTyped() needs this for the last row:
// of three rows, row 2 is taken out, two remain, and position 2 appends it where it was.
void CLayerDialog::AddLine(CLayer* l, bool filling, int at) {
  const QStringList parts = LineText(l, filling).split(QLatin1Char('\t'));
  auto* item = new QTreeWidgetItem;
  for (int c = 0; c < 5 && c < parts.size(); ++c) {
    item->setText(c, parts[c]);
    if (c) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
  }
  // The address serves as an identity by which Fill() finds the row's check mark again.
  item->setData(0, Qt::UserRole, QVariant::fromValue(quintptr(l)));
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  // The mark means visible, the reverse of the kHidden bit.
  item->setCheckState(0, (GetLayerAttributes(*l) & kHidden) ? Qt::Unchecked : Qt::Checked);
  if (at < 0 || at >= m_tree->topLevelItemCount())
    m_tree->addTopLevelItem(item);
  else
    m_tree->insertTopLevelItem(at, item);
}

// Rebuilds the rows from the list, selects the given one and reloads the controls from its layer.
// Control values that aren't stored yet are lost, so callers run ApplyControls() first. The
// selection is clamped: 5 with three rows selects row 2.
void CLayerDialog::Fill(int select) {
  // Check marks the user set survive a refill: they live on the items
  // until Close, so they are carried over by diagram.
  std::vector<std::pair<quintptr, Qt::CheckState>> marks;
  for (int r = 0; r < m_tree->topLevelItemCount(); ++r) {
    QTreeWidgetItem* item = m_tree->topLevelItem(r);
    marks.emplace_back(item->data(0, Qt::UserRole).value<quintptr>(), item->checkState(0));
  }
  // Clearing the tree and selecting a row both change the current item. The guard keeps that
  // handler from storing the old controls into whichever layer now has the index m_shown.
  m_writing = true;
  m_tree->clear();
  for (CLayer* l : m_list->Layers()) AddLine(l, true, -1);
  for (int r = 0; r < m_tree->topLevelItemCount(); ++r)
    for (const auto& m : marks)
      if (m.first == quintptr(LayerAt(r))) m_tree->topLevelItem(r)->setCheckState(0, m.second);
  if (m_tree->topLevelItemCount()) {
    select = std::clamp(select, 0, m_tree->topLevelItemCount() - 1);
    m_tree->setCurrentItem(m_tree->topLevelItem(select));
  }
  m_writing = false;
  m_shown = -1;
  ShowLayer(Row());
}

void CLayerDialog::ShowPosition(CLayer* l) {
  const GdiRect r = l->GetRect();
  m_writing = true;
  SetDlgItemFormat(kListX, "%4.2lf", r.left / 100.0);
  SetDlgItemFormat(kListY, "%4.2lf", r.top / 100.0);
  SetDlgItemFormat(kListWidth, "%4.2lf", (r.right - r.left) / 100.0);
  SetDlgItemFormat(kListHeight, "%4.2lf", (r.bottom - r.top) / 100.0);
  m_writing = false;
}

// Offers the possible link targets for each axis, with entry 0 for no link. ApplyControls() reads
// the choice back by index 0 or by name, so this order matters to it.
void CLayerDialog::FillLinks(CLayer* l) {
  const std::vector<CLayer*>& layers = m_list->Layers();
  for (int axis = 0; axis < 2; ++axis) {
    QComboBox* box = m_links[axis];
    const QSignalBlocker block(box);
    box->clear();
    std::string none = ResString(IDS_NO_LINK);
    box->addItem(none.empty() ? T("No Link") : Q(none));
    CLayer* link = axis ? l->yLinkLayer : l->xLinkLayer;
    // Records whether another layer already links to this one along the axis.
    bool shared = false;
    for (CLayer* o : layers)
      if (o != l && (axis ? o->yLinkLayer : o->xLinkLayer) == l) shared = true;
    // A layer that others link to is offered no targets, and one that has a link is never offered
    // as a target, which keeps links one level deep. If B links to A, A's list holds just the
    // first entry, while C is offered A but not B.
    if (link || !shared)
      for (CLayer* o : layers) {
        if (o == l || (GetLayerAttributes(*o) & kDrawingOnly)) continue;
        if (axis ? o->yLinkLayer : o->xLinkLayer) continue;
        box->addItem(Q(o->GetName()));
      }
    const int at = link ? box->findText(Q(link->GetName()), Qt::MatchExactly) : -1;
    box->setCurrentIndex(at > 0 ? at : 0);
  }
}

// Loads every control from the layer in this row and records the row in m_shown. With no such
// layer m_shown becomes -1, and ApplyControls(m_shown) then does nothing.
void CLayerDialog::ShowLayer(int row) {
  CLayer* l = LayerAt(row);
  m_shown = l ? row : -1;
  if (!l) return;
  const uint16_t a = GetLayerAttributes(*l);
  // The diagram protection consists of two bits, 2 and 4, and the box is ticked only if both are
  // set. ApplyControls() sets or clears them together.
  m_protect[0]->setChecked((a & 6) == 6);
  m_protect[1]->setChecked(a & 0x10);
  m_protect[2]->setChecked(a & 0x20);
  DiagramLookValues v;
  v.xAxisPos = l->xAxisPos;
  v.yAxisPos = l->yAxisPos;
  v.clipSides = l->clipSides;
  v.style = l->BlockPart().m_style;
  m_controls->Show(v);
  const bool drawing = a & kDrawingOnly;
  const bool aligned = l->yGridMaster != nullptr;
  // A drawing-only layer has neither clip sides nor axes to edit. One aligned to a grid master
  // keeps its axis choice, but its clip sides, links and position are locked.
  m_controls->EnableClipAndAxes(!drawing && !aligned, !drawing);
  for (int k = 1; k < 4; ++k) m_buttons[k]->setEnabled(!drawing);
  FillLinks(l);
  for (QComboBox* b : m_links) b->setEnabled(!drawing && !aligned);
  for (QLineEdit* f : m_pos) f->setEnabled(!aligned);
  ShowPosition(l);
}

// Stores the controls in the layer of the given row, which must be the row they were loaded from.
// Positions and colours aren't handled here, because their own handlers have already written them.
void CLayerDialog::ApplyControls(int row) {
  CLayer* l = LayerAt(row);
  if (!l) return;
  DiagramLookValues v;
  v.style = l->BlockPart().m_style;
  m_controls->Read(&v);
  l->BlockPart().m_style.styleFlags = v.style.styleFlags;
  l->clipSides = v.clipSides;
  l->xAxisPos = v.xAxisPos;
  l->yAxisPos = v.yAxisPos;
  // Clears the protection bits, then sets those that are ticked, leaving others such as kHidden
  // alone: 0x0412 with Diagram and Axes ticked becomes 0x0426.
  uint16_t a = uint16_t(GetLayerAttributes(*l) & ~(6 | 0x10 | 0x20));
  if (m_protect[0]->isChecked()) a |= 6;
  if (m_protect[1]->isChecked()) a |= 0x10;
  if (m_protect[2]->isChecked()) a |= 0x20;
  SetLayerAttributes(*l, a);
  for (int axis = 0; axis < 2; ++axis) {
    QComboBox* box = m_links[axis];
    // A disabled box is skipped, so the links of drawing-only and aligned layers stay as they are.
    if (!box->isEnabled() || box->currentIndex() < 0) continue;
    CLayer* target = box->currentIndex() == 0 ? nullptr : m_list->FindLayerByName(box->currentText().toStdString());
    if (target == l) continue;
    CLayer* now = axis ? l->yLinkLayer : l->xLinkLayer;
    // An unchanged link isn't set again, so leaving a row doesn't relink a layer whose choice is
    // the same.
    if (target == now) continue;
    if (axis)
      l->LinkYAxis(target);
    else
      l->LinkXAxis(target);
  }
}

// Runs on every keystroke, so half-typed text is normal: a field that isn't a number counts as 0
// without a message. An emptied width becomes 1 unit, 0.01 cm, through the clamp.
void CLayerDialog::PositionTyped() {
  const int row = Row();
  CLayer* l = LayerAt(row);
  if (!l) return;
  double v[4];
  for (int k = 0; k < 4; ++k)
    if (!Quiet(m_pos[k], &v[k])) v[k] = 0;
  // Typed values are cut, not rounded: 2.567 cm gives 256 units.
  const int32_t x = Clamp(std::trunc(v[0] * 100), -10000, 10000);
  const int32_t y = Clamp(std::trunc(v[1] * 100), -10000, 10000);
  const int32_t w = Clamp(std::trunc(v[2] * 100), 1, 10000);
  const int32_t h = Clamp(std::trunc(v[3] * 100), 1, 10000);
  l->SetRect(GdiRect{x, y, x + w, y + h});
  m_list->Select(l, nullptr);
  // AddLine() sets the mark from the layer's attributes, so one the user has changed but not yet
  // stored must be carried over by hand.
  const Qt::CheckState mark = m_tree->topLevelItem(row)->checkState(0);
  m_writing = true;
  // The row is replaced to show the new numbers. The edit fields aren't refilled, which would
  // reformat the text under the user's cursor.
  delete m_tree->takeTopLevelItem(row);
  AddLine(l, false, row);
  m_tree->topLevelItem(row)->setCheckState(0, mark);
  m_tree->setCurrentItem(m_tree->topLevelItem(row));
  m_writing = false;
}

void CLayerDialog::OnRename() {
  CLayer* l = LayerAt(Row());
  if (!l) return;
  setEnabled(false);
  m_list->Select(l, nullptr);
  CLayerNameDlg dlg(m_list, l->GetName(), this);
  dlg.setEnabled(true);
  if (dlg.exec() == QDialog::Accepted) {
    // Pending settings go to the layer first, because Fill() reloads the controls from it.
    ApplyControls(m_shown);
    l->Rename(dlg.m_name);
    Fill(Row());
  }
  setEnabled(true);
  m_tree->setFocus();
}

void CLayerDialog::OnCopy(const std::string& name) {
  CLayer* src = LayerAt(Row());
  if (!src) return;
  // Stored before the copy is made, so that the copy includes what the controls show now.
  ApplyControls(m_shown);
  auto* copy = new CLayer(*src);
  copy->SetName(name.c_str());
  copy->BlockPart().m_state |= 0x02;
  // The copy is visible whatever its original shows.
  SetLayerAttributes(*copy, uint16_t(GetLayerAttributes(*copy) & ~kHidden));
  m_list->AppendLayer(copy);
  m_writing = true;
  // The new row goes to the end, where ShowLayer(last) looks the copy up in the list by the same
  // index.
  AddLine(copy, false, -1);
  const int last = m_tree->topLevelItemCount() - 1;
  m_tree->topLevelItem(last)->setCheckState(0, Qt::Checked);
  m_tree->setCurrentItem(m_tree->topLevelItem(last));
  m_writing = false;
  ShowLayer(last);
}

// The first row can't be deleted, which guarantees that a row 0 is left to select afterwards. The
// controls aren't stored, as their layer is going away.
void CLayerDialog::OnDelete() {
  const int row = Row();
  CLayer* l = LayerAt(row);
  if (!l || row == 0) return;
  // No undo step of its own: the opener's step brings the diagram and its
  // links back.
  m_list->RemoveLayer(l, nullptr, false);
  // The layer is already out of the list, so m_shown may now point at its successor. The guard
  // stops the selection handler from storing the deleted layer's settings there.
  m_writing = true;
  delete m_tree->takeTopLevelItem(row);
  m_tree->setCurrentItem(m_tree->topLevelItem(0));
  m_writing = false;
  ShowLayer(0);
}

// Swaps the layer with its neighbour, towards the back for -1 and the front for +1. Row 0 keeps
// its place: with four rows, row 1 can't go back, row 3 can't go forward, and row 2 can go either
// way.
void CLayerDialog::OnMove(int by) {
  const int row = Row(), n = m_tree->topLevelItemCount();
  if (n < 3) return;
  if (by < 0 ? row < 2 : (row < 1 || row > n - 2)) return;
  // m_shown is an index in the old order, so the controls have to be stored before the layers
  // change places.
  ApplyControls(m_shown);
  std::vector<CLayer*> order = m_list->Layers();
  std::swap(order[size_t(row)], order[size_t(row + by)]);
  ReorderLayers(m_list, order);
  m_list->Select(order[size_t(row + by)], nullptr);
  // Fill() matches the check marks by layer address, so each mark moves with its layer.
  Fill(row + by);
  m_tree->setFocus();
}

// The check marks reach the layers here and nowhere else; until then they live in the tree, and
// ApplyControls() leaves the hidden bit alone.
void CLayerDialog::accept() {
  ApplyControls(m_shown);
  for (int r = 0; r < m_tree->topLevelItemCount(); ++r) {
    CLayer* l = LayerAt(r);
    if (!l) continue;
    const uint16_t a = GetLayerAttributes(*l);
    const bool shown = m_tree->topLevelItem(r)->checkState(0) == Qt::Checked;
    SetLayerAttributes(*l, shown ? uint16_t(a & ~kHidden) : uint16_t(a | kHidden));
  }
  // Aligned layers are brought into line last, after every setting has been stored.
  for (CLayer* l : m_list->Layers())
    if (l->yGridMaster) l->AlignYAxisToMaster(1);
  QDialog::accept();
}

// The editor returns 1 when the dialog is closed with acceptance. It returns 2 otherwise,
// including when there are no widgets or no layer list, in which case no dialog opens.
void InstallDiagramDialogs() {
  CLayerDlg::SetEditor([](CLayerDlg& d) {
    if (!dlgparts::HaveWidgets() || !d.list) return 2;
    CLayerDialog dlg(d.list, GetDialogOwner());
    return dlg.exec() == QDialog::Accepted ? 1 : 2;
  });
}

// Takes back the editor that InstallDiagramDialogs() set.
void RemoveDiagramDialogs() { CLayerDlg::SetEditor(nullptr); }

// The application's options dialog (see the header).
#include "options_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "blocks/line_block.h"
#include "blocks/rect_block.h"
#include "diagram/iso_sheet.h"
#include "diagram/layer.h"
#include "diagram/layer_tools.h"
#include "diagram/xy_data_dlg.h"
#include "diagram_dialogs.h"
#include "dialog_parts.h"
#include "frame_host.h"
#include "model/app_services.h"
#include "model/ellipse.h"
#include "model/options_file.h"
#include "model/text_block.h"
#include "script_dialogs.h"
#include "shell_base.h"
#include "util/util_profile.h"

using dlgparts::Q;
using dlgparts::T;

namespace {

// Empty until SetInterpolationEditor is called. While it is empty, the constructor disables the
// Interpolation button and OnDefaultButton skips that case.
CGlobalSettingsDlg::InterpolationEditor g_interpolation;

// The four numbers the dialog edits: field, position in the options'
// block, lower and upper bound, message, and whether it is shown in mm.
struct NumberField {
  int id;
  // A pointer to member, so one loop can load, check and store the four numbers without a case for
  // each.
  int32_t GENERALOPTIONS::*member;
  // Both bounds are inclusive and in the stored unit, tenths of a millimetre for the mm fields.
  // accept uses lower - 1 as its mark for unreadable input, so lower must stay above the smallest
  // int32_t.
  int32_t lower, upper;
  int message;
  bool millimetres;
};
// The order fixes the grid rows and must match the constructor's labels array; the loops there and
// in accept count to 4, so a new entry means changing those too. As an example of the bounds, the
// handle size range 10 to 100 is 1.0 to 10.0 mm on screen.
const NumberField kNumbers[] = {
    {kSettingsDrawingGrid, &GENERALOPTIONS::drawingGrid, 1, 200, IDS_SNAP_GRID, true},
    {kSettingsDiagramGrid, &GENERALOPTIONS::diagramGrid, 1, 200, IDS_SNAP_GRID, true},
    {kSettingsHandleSize, &GENERALOPTIONS::handleSize, 10, 100, IDS_HANDLE_SIZE, true},
    {kSettingsColourStripes, &GENERALOPTIONS::gradientSteps, 10, 100, IDS_STRIPES, false},
};

QPushButton* Button(int id, const char* text, QWidget* parent) {
  auto* b = new QPushButton(T(text), parent);
  b->setObjectName(QString::number(id));
  // Push buttons in a QDialog are auto-default unless told otherwise; switching it off keeps Enter
  // in a number field from opening one of the sub-dialogs.
  b->setAutoDefault(false);
  return b;
}

QComboBox* Combo(int id, QWidget* parent) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QString::number(id));
  return c;
}

}  // namespace

// The button's enabled state is read once, when the dialog is built, so an editor has to be
// installed before that to be reachable.
void CGlobalSettingsDlg::SetInterpolationEditor(InterpolationEditor editor) { g_interpolation = std::move(editor); }

// Builds the controls and loads them from the options. The options are held by pointer and edited
// in place, so they must outlive the dialog; xyDataFormat may be null.
CGlobalSettingsDlg::CGlobalSettingsDlg(CBrenvikSettings* options, int* xyDataFormat, QWidget* parent)
    : CModalDialog1(IDD_GLOBAL_SETTINGS, parent), m_options(options), m_xyDataFormat(xyDataFormat) {
  setWindowTitle(T("Global Settings"));
  m_helpKey = Tr("Tools=>Options");
  // Doubles as the combo index, 0 German and 1 English, and is what accept compares against to
  // detect a change.
  m_englishAtOpening = GetFrameHost().English() ? 1 : 0;

  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* numbers = new QGroupBox(T("General"), this);
  auto* ng = new QGridLayout(numbers);
  const char* labels[4] = {"Snap-To-Grid for Drawing Objects:", "Snap-To-Grid for Diagram Objects:",
                           "Size of Object Handles:", "Number of Stripes for Color Gradient:"};
  for (int k = 0; k < 4; ++k) {
    QLineEdit* f = dlgparts::Field(kNumbers[k].id, numbers, 80);
    auto* label = new QLabel(T(labels[k]), numbers);
    label->setBuddy(f);
    ng->addWidget(label, k, 0);
    ng->addWidget(f, k, 1);
    ng->addWidget(new QLabel(kNumbers[k].millimetres ? QStringLiteral("mm") : QString(), numbers), k, 2);
  }
  m_language = Combo(kSettingsLanguage, numbers);
  m_language->addItems({T("German"), T("English")});
  m_language->setCurrentIndex(m_englishAtOpening);
  ng->addWidget(new QLabel(T("Language:"), numbers), 4, 0);
  ng->addWidget(m_language, 4, 1, 1, 2);
  m_dataType = Combo(kSettingsDataType, numbers);
  m_dataType->addItems({T("float (4 byte)"), T("double (8 byte)")});
  // Code 9 selects float; any other code, or no format pointer at all, shows double. accept writes
  // back 9 or 10.
  m_dataType->setCurrentIndex(xyDataFormat && *xyDataFormat == 9 ? 0 : 1);
  ng->addWidget(new QLabel(T("Data Type for 1D, 2D-Datasets ( > 1024 Points):"), numbers), 5, 0);
  ng->addWidget(m_dataType, 5, 1, 1, 2);
  m_sector = Combo(kSettingsSectorSize, numbers);
  m_sector->addItems({QStringLiteral(" 512 byte"), QStringLiteral("4096 byte")});
  // Any sector size other than 4096 is shown as 512, and OK then stores 512.
  m_sectorAtOpening = zdxapp::GetSectorSize() == 4096 ? 1 : 0;
  m_sector->setCurrentIndex(m_sectorAtOpening);
  ng->addWidget(new QLabel(T("Sector size of ZDX document files:"), numbers), 6, 0);
  ng->addWidget(m_sector, 6, 1, 1, 2);
  left->addWidget(numbers);
  left->addStretch();
  layout->addLayout(left);

  auto* defaults = new QGroupBox(T("Default Objects"), this);
  auto* dv = new QVBoxLayout(defaults);
  const struct {
    int id;
    const char* text;
  } buttons[] = {
      {kSettingsDefaultText, "Text Object..."},       {kSettingsDefaultRectangle, "Rectangle Object..."},
      {kSettingsDefaultEllipse, "Ellipse Object..."}, {kSettingsDefaultLine, "Line Object..."},
      {kSettingsDefaultDiagram, "Diagram..."},        {kSettingsDefaultAxisLayout, "Axis Layout..."},
      {kSettingsDefault3DView, "3D View..."},         {kSettingsDefault3DConfiguration, "3D Configuration..."},
      {kSettingsDefault1DDataset, "1D Dataset..."},   {kSettingsDefault2DDataset, "2D Dataset..."},
      {kSettingsDefault3DDataset, "3D Dataset..."},   {kSettingsDefaultInterpolation, "Interpolation..."}};
  for (const auto& b : buttons) {
    QPushButton* button = Button(b.id, b.text, defaults);
    // The lambda needs its own copy of the id: b refers into a local array that is gone once the
    // constructor returns.
    const int id = b.id;
    connect(button, &QPushButton::clicked, this, [this, id] { OnDefaultButton(id); });
    if (id == kSettingsDefaultInterpolation) button->setEnabled(bool(g_interpolation));
    dv->addWidget(button);
  }
  auto* right = new QVBoxLayout;
  right->addWidget(defaults);
  QPushButton* reset = Button(kSettingsSetToDefault, "Set to Default", this);
  connect(reset, &QPushButton::clicked, this, [this] { OnSetDefaults(); });
  right->addWidget(reset);
  right->addStretch();
  auto* box = dlgparts::Buttons(this);
  box->setOrientation(Qt::Vertical);
  right->addWidget(box);
  layout->addLayout(right);
  // Has to come after the fields exist, since it fills them by control id.
  ShowNumbers();
}

void CGlobalSettingsDlg::ShowNumbers() {
  const GENERALOPTIONS& g = m_options->general;
  for (const NumberField& n : kNumbers) {
    // A stored 25 is shown as 2.5; accept multiplies by ten again on the way back.
    if (n.millimetres)
      SetDlgItemFormat(n.id, "%3.1lf", (g.*n.member) / 10.0);
    else
      SetDlgItemInteger(n.id, g.*n.member);
  }
}

// Resets the options and the sector size at once, without waiting for OK. The data type changes
// only in its combo until accept stores it, and the language choice is left alone.
void CGlobalSettingsDlg::OnSetDefaults() {
  m_options->SetDefaults();
  zdxapp::SetSectorSize(512);
  ShowNumbers();
  m_sector->setCurrentIndex(0);
  m_dataType->setCurrentIndex(0);
}

// Each case edits one default in the options directly or through a copy. A confirmed sub-dialog
// takes effect immediately, whatever later closes this dialog; writing to file is left to accept.
void CGlobalSettingsDlg::OnDefaultButton(int id) {
  CBrenvikSettings& o = *m_options;
  CLayer& layer = o.DefaultLayer();
  switch (id) {
    case kSettingsDefaultText:
      if (o.defaultText) o.defaultText->EditProperties(nullptr, 0, 0, this);
      break;
    case kSettingsDefaultRectangle:
      if (o.defaultRect) o.defaultRect->EditProperties(nullptr, 0, 0, this);
      break;
    case kSettingsDefaultEllipse:
      if (o.defaultEllipse) o.defaultEllipse->EditProperties(nullptr, 0, 0, this);
      break;
    case kSettingsDefaultLine:
      if (o.defaultLine) o.defaultLine->EditProperties(nullptr, 0, 0, this);
      break;
    case kSettingsDefaultDiagram: {
      CLayerSetDlg dlg(&layer, this);
      dlg.exec();
      break;
    }
    case kSettingsDefaultAxisLayout: RunLayoutSheet(nullptr, &layer, nullptr, 0); break;
    case kSettingsDefault3DView: {
      // No diagram to assign to: the Assign button stays disabled.
      const LAYERVIEW& v = layer.view;
      C3dAnsichtDlg dlg(v.projection, v.distance, v.elevation, v.rotation, this);
      if (dlg.exec() != QDialog::Accepted) break;
      layer.view.projection = uint16_t(dlg.Projection());
      layer.view.distance = dlg.Distance();
      layer.view.elevation = dlg.Elevation();
      layer.view.rotation = dlg.Rotation();
      break;
    }
    case kSettingsDefault3DConfiguration: {
      const REC102& b = layer.box;
      // Bit 0 of value16 is the closed box and bit 1 the horizontal labels, so 3 means both.
      C3DLayerDlg dlg(b.value16 & 1, b.value16 & 2, int(b.value32[0]), int(b.value32[1]), int(b.value32[2]), this);
      if (dlg.exec() != QDialog::Accepted) break;
      // The word is rebuilt from the two choices alone, so its other bits become 0.
      layer.box.value16 = uint16_t((dlg.ClosedBox() ? 1 : 0) | (dlg.HorizontalLabels() ? 2 : 0));
      for (int k = 0; k < 3; ++k) layer.box.value32[k] = uint32_t(dlg.Length(k));
      break;
    }
    case kSettingsDefault1DDataset:
    case kSettingsDefault2DDataset: {
      XYCONFIG2& target = id == kSettingsDefault1DDataset ? o.xy1d : o.xy2d;
      // The dialog works on a copy, and only a result of 1 writes it back; a cancelled edit leaves
      // the target untouched.
      XYCONFIG2 copy = target;
      CXYDataDlg dlg("", &copy, 0, nullptr);
      if (dlg.DoModal() == 1) target = copy;
      break;
    }
    case kSettingsDefault3DDataset: {
      CIsoSheet sheet;
      const std::string caption = ResString(7901);
      // The built-in caption stands in when the string resource comes back empty.
      sheet.caption = caption.empty() ? Tr("3D Dataset Configuration") : caption;
      sheet.iso = o.iso;
      sheet.surface.surface = o.surface;
      sheet.hull.hull = o.hull;
      sheet.markers.scatter = o.scatter;
      // The sheet holds its own copies of the four records, so leaving here discards the edits.
      // Past this point the override cursor must be restored exactly once, because Qt stacks them.
      if (sheet.DoModal() != 1) break;
      QApplication::setOverrideCursor(Qt::WaitCursor);
      o.iso = sheet.iso;
      o.surface = sheet.surface.surface;
      o.hull = sheet.hull.hull;
      o.scatter = sheet.markers.scatter;
      QApplication::restoreOverrideCursor();
      break;
    }
    case kSettingsDefaultInterpolation: {
      if (!g_interpolation) break;
      INTERPOLCONFIG copy = o.interpol;
      if (g_interpolation(copy, -1e10, 1e10, -1e10, 1e10, this) == 1) o.interpol = copy;
      break;
    }
    default: break;
  }
}

// Runs in a fixed order: check all numbers, apply sector size and language, store the numbers and
// data type, save, then close.
void CGlobalSettingsDlg::accept() {
  // The numbers are checked before anything is stored, so that a refused
  // OK followed by Cancel leaves every setting as it was.
  int32_t values[4];
  for (int k = 0; k < 4; ++k) {
    const NumberField& n = kNumbers[k];
    int32_t v;
    if (n.millimetres) {
      const double mm = GetDlgItemDouble(n.id);
      // Failed or non-finite input becomes lower - 1, which the range check below refuses. The
      // clamp keeps the conversion to int32_t defined for huge entries. Digits beyond a tenth are
      // cut off, not rounded: 2.57 mm gives 25.7 and is stored as 25. The error flag belongs to
      // the read just above, so it must be tested before the next field is read.
      v = m_errorFlag || !std::isfinite(mm) ? n.lower - 1 : int32_t(std::trunc(std::clamp(mm * 10.0, -1e9, 1e9)));
    } else {
      v = GetDlgItemLong(n.id);
      if (m_errorFlag) v = n.lower - 1;
    }
    // Stops at the first bad field and keeps the dialog open, with nothing stored yet.
    if (v < n.lower || v > n.upper) return ShowFieldError(n.message, n.id);
    values[k] = v;
  }

  const int sector = m_sector->currentIndex();
  // The notice appears only when changing to 4096; going back to 512 is silent.
  if (sector == 1 && sector != m_sectorAtOpening)
    AppMessageBox(this, Tr("You have changed the sector size of ZDX files to 4096 byte."), MB_OK | MB_ICONINFORMATION);
  zdxapp::SetSectorSize(sector == 1 ? 4096 : 512);

  const int english = m_language->currentIndex() == 1 ? 1 : 0;
  if (english != m_englishAtOpening) {
    AppMessageBox(this, ResString(m_englishAtOpening ? IDS_LANGUAGE_TO_GERMAN : IDS_LANGUAGE_TO_ENGLISH),
                  MB_OK | MB_ICONINFORMATION);
    // Taken at the next start; the running program keeps its language.
    util_write_profile_int("Settings", "Language", english);
  }

  GENERALOPTIONS& g = m_options->general;
  for (int k = 0; k < 4; ++k) g.*kNumbers[k].member = values[k];
  // Has no control in this dialog; every OK sets it to 20.
  g.furtherSize = 20;
  if (m_xyDataFormat) *m_xyDataFormat = m_dataType->currentIndex() == 1 ? 10 : 9;

  char named[1024] = "";
  util_get_profile_string("Settings", "Global-Options-File", "", named, int(sizeof named));
  // A file named in the profile takes precedence. If saving there fails, the user is warned and
  // the options are saved without a name, as when no file is configured.
  if (named[0]) {
    if (!m_options->Save(named)) {
      AppMessageBox(this, "Can't save Global-Options-File", MB_OK | MB_ICONWARNING);
      m_options->Save(nullptr);
    }
  } else {
    m_options->Save(nullptr);
  }
  QDialog::accept();
}

// The diagram dialogs of the desktop: "Diagram Settings" over one diagram
// (form 165, the default diagram of the options) and over all diagrams of a
// page (form 134, the page's diagram list). Both share the controls of the
// axis placement, the clipping edges and the background.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "records/records.h"
#include "dialog_bases.h"

class CLayer;
class CLayerList;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

// Messages of the single-diagram dialog.
enum : int { IDS_DIAGRAM_HEIGHT = 11001, IDS_DIAGRAM_WIDTH = 11002, IDS_DIAGRAM_X = 11003, IDS_DIAGRAM_Y = 11004,
             IDS_NO_LINK = 11127 };

// The axis placement, clipping and background controls (8010..8025) as
// one group of widgets with the values they show.
struct DiagramLookValues {
  int xAxisPos = 1, yAxisPos = 1;  // 0 hidden, 1 bottom / left, 2 top / right
  uint16_t clipSides = 15;         // 1 left, 2 top, 4 right, 8 bottom
  BLOCKSTYLE style;                // styleFlags 1 gradient, 4 opaque
};
// The control ids of the axis, clipping and background controls; the
// three placements of each axis follow each other from kLookXHide and
// kLookYHide.
enum DiagramLookControl : int {
  kLookXHide = 8010,
  kLookXBottom = 8011,
  kLookXTop = 8012,
  kLookYHide = 8014,
  kLookYLeft = 8015,
  kLookYRight = 8016,
  kLookClipLeft = 8018,
  kLookClipRight = 8019,
  kLookClipTop = 8020,
  kLookClipBottom = 8021,
  kLookTransparent = 8022,
  kLookOpaque = 8023,
  kLookGradient = 8024,
  kLookColour = 8025,
};
class DiagramLookControls {
 public:
  // Builds the groups into `parent`'s widget tree; `layout` gets them.
  DiagramLookControls(QWidget* parent, class QBoxLayout* layout);
  void Show(const DiagramLookValues& v);
  // The controls' state over `v` (other style bits and colours kept).
  void Read(DiagramLookValues* v) const;
  // "&Color...": the gradient or the solid colour of `v` through their
  // dialogs; true after OK.
  bool EditColour(QWidget* owner, DiagramLookValues* v) const;
  void EnableClipAndAxes(bool clip, bool axes);
  QPushButton* colour = nullptr;
  QCheckBox* gradient = nullptr;

 private:
  QRadioButton* m_x[3];
  QRadioButton* m_y[3];
  QCheckBox* m_clip[4];  // left, right, top, bottom (8018..8021)
  QRadioButton* m_transparent;
  QRadioButton* m_opaque;
};

// The position fields of "Diagram Settings", in this order from kDiagramX.
enum DiagramSettingsDlgControl : int {
  kDiagramX = 30050,
  kDiagramY = 30051,
  kDiagramWidth = 30052,
  kDiagramHeight = 30053,
};

// "Diagram Settings" over one diagram: position and size in cm, axis
// placement, clipping and background. It works on a copy: OK checks the
// position (messages 11001..11004 on the failing field) and only then
// writes the diagram; Cancel and Escape leave it as it was.
class CLayerSetDlg : public CModalDialog1 {
 public:
  CLayerSetDlg(CLayer* layer, QWidget* parent = nullptr);
  ~CLayerSetDlg() override;
  void accept() override;

 private:
  CLayer* m_layer;
  DiagramLookValues m_look;
  std::unique_ptr<DiagramLookControls> m_controls;
};

// The control ids of the diagram list; the position fields run x, y,
// width, height from kListX.
enum DiagramListDlgControl : int {
  kListTree = 8001,
  kListX = 8002,
  kListY = 8003,
  kListWidth = 8004,
  kListHeight = 8005,
  kListCopy = 8006,
  kListDelete = 8007,
  kListToBack = 8008,
  kListToFront = 8009,
  kListName = 8029,
  kListProtectDiagram = 8026,
  kListProtectDrawing = 8027,
  kListProtectAxes = 8028,
  kListXAxisLink = 8013,
  kListYAxisLink = 8017,
};

// "Diagram Settings" over a page's diagram list. Edits reach the diagrams
// at once (the opener records one undo step before); Close, Escape and the
// close box apply the shown diagram's controls, hide the unchecked
// diagrams and line followers up with their masters.
class CLayerDialog : public CModalDialog1 {
 public:
  CLayerDialog(CLayerList* list, QWidget* parent = nullptr);
  ~CLayerDialog() override;
  void accept() override;
  void reject() override { accept(); }
  QTreeWidget* List() const { return m_tree; }
  // The line texts as built for a diagram (leading blank and trailing
  // tabs, as the list is filled) and as rebuilt after a typed position.
  static QString LineText(CLayer* layer, bool filling);
  // The buttons' actions (tests call them as clicks do).
  void OnCopy(const std::string& name);
  void OnDelete();
  void OnMove(int by);  // -1 "Send to Back", +1 "Bring to Front"

 private:
  void Fill(int select);
  void ShowLayer(int row);
  void ApplyControls(int row);
  void ShowPosition(CLayer* l);
  void PositionTyped();
  void FillLinks(CLayer* l);
  void OnRename();
  int Row() const;
  CLayer* LayerAt(int row) const;
  void AddLine(CLayer* l, bool filling, int at);

  CLayerList* m_list;
  QTreeWidget* m_tree;
  QLineEdit* m_pos[4];
  QComboBox* m_links[2];
  QCheckBox* m_protect[3];  // 8026 diagram, 8027 drawing, 8028 axes
  QPushButton* m_buttons[5];  // 8006 Copy, 8007 Delete, 8008, 8009, 8029 Name
  std::unique_ptr<DiagramLookControls> m_controls;
  int m_shown = -1;
  bool m_writing = false;
};

// Installs the list dialog behind CLayerDlg (Remove takes it away).
void InstallDiagramDialogs();
void RemoveDiagramDialogs();

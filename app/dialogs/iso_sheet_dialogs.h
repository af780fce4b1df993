// The 3D-dataset sheet ("3D Dataset Configuration"): the Z-Values page with
// its level list, the Isoline, 3D Surface / Bars, Hull and Scatter Plot
// pages, and the bubble options of the scatter page. The pages edit the
// copies in the editor interface's record (diagram/iso_sheet.h); the
// opener writes them back after OK.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "diagram/iso_sheet.h"
#include "lm_data/isoconfig.h"
#include "property_sheet.h"

class CIsoListBox;
class QComboBox;
class QLineEdit;

// Messages of the Z-Values page.
enum : int {
  IDS_ISO_TOO_MANY = 11005,
  IDS_ISO_DELTA_SMALL = 11035,
  IDS_ISO_NUMBER = 11134,
  IDS_ISO_WRONG = 11142,
  IDS_ISO_SELECT = 11144,
  IDS_ISO_MIN_STYLE = 11152,
};

// The control ids of the Isoline page.
enum IsolinePageControl : int {
  kIsolineAutoFormat = 30033,
  kIsolineDecimal = 2107,
  kIsolineExponential = 2108,
  kIsolineDecimals = 2109,
  kIsolineDecimalsSpin = 2110,
  kIsolinePolygon = 2138,
  kIsolineSpline = 2139,
  kIsolineLabelsHorizontal = 2130,
  kIsolineLabelsAlongLine = 2131,
  kIsolineLabelsInLineColour = 2132,
  kIsolineLabelsFont = 2133,
  kIsolineLabelsBoxed = 2134,
  kIsolineLabelsPlacement = 2151,
};

// The control ids of the 3D Surface / Bars page: the six matrix types
// follow each other from kSurfaceGrid, the four surface options from
// kSurfaceGridOnly.
enum SurfacePageControl : int {
  kSurfaceGrid = 2519,
  kSurfaceSolid = 2520,
  kSurfaceGradient = 2521,
  kSurfaceSpikes = 2522,
  kSurfaceBarsSolid = 2523,
  kSurfaceBarsByZ = 2524,
  kSurfaceOriginalBarsSolid = 2526,
  kSurfaceOriginalBarsByZ = 2527,
  kSurfaceGridOnly = 29025,
  kSurfaceGridAndIsolines = 29026,
  kSurfaceGridX = 29027,
  kSurfaceGridY = 29028,
  kSurfaceBarWidth = 8808,
  kSurfaceLineStyle = 2513,
  kSurfaceFillColour = 2514,
};

// The control ids of the Hull page: the six hull types follow each other
// from kHullNone, the three outside modes from kHullClip.
enum HullPageControl : int {
  kHullNone = 2001,
  kHullNorthLine = 2002,
  kHullNorthLineSpline = 2003,
  kHullEntire = 2004,
  kHullEntireSpline = 2005,
  kHullUserDefined = 2006,
  kHullLineStyle = 2035,
  kHullClip = 2516,
  kHullExtrapolate = 2517,
  kHullSetZ = 2518,
  kHullOutsideZ = 2515,
  kHullOutsideColour = 2528,
  kHullOutsideLineStyle = 2529,
  kHullLabels = 2030,
  kHullLabelsLineStyle = 2031,
  kHullLabelsHorizontal = 2032,
  kHullLabelsVertical = 2033,
  kHullLabelDistance = 2034,
};

// What an isoline text asks for: the parts split at commas, each read by
// the number rule. One value, or min, delta and max; a text that is none
// of these, or holds a value that is not finite, is wrong.
struct IsoInput {
  enum Kind { Empty, Wrong, Single, Range } kind = Empty;
  double value = 0, minimum = 0, delta = 0, maximum = 0;
};
IsoInput ParseIsoInput(const std::string& text);
// The values a range inserts, in order: none for a delta leading away from
// the end value; the single value when min equals max; *tooSmall when the
// delta cannot reach max from min in 99 steps.
std::vector<double> IsoRangeValues(double minimum, double delta, double maximum, bool* tooSmall);

// The control ids of the Z-Values page. They are the controls' object
// names, which scripts and tests look up.
enum IsoValuePageControl : int {
  kIsoZMin = 2124,
  kIsoZMax = 2125,
  kIsoList = 2111,
  kIsoValue = 2114,
  kIsoInsert = 2120,
  kIsoDelete = 2121,
  kIsoChange = 2122,
  kIsoLineStyle = 2126,
  kIsoFillColour = 2140,
  kIsoColourFilling = 2141,
  kIsoShowLines = 2143,
  kIsoAutoscale = 30033,
  kIsoAutoType = 2151,
  kIsoAutoCount = 2128,
  kIsoAutoCountSpin = 2129,
  kIsoUpdate = 2127,
};

// "Z-Values": the level table (entry 0 is the band below the lowest level,
// " min "), insert, change, delete, pens and fill colours of the selected
// entries, and automatic levels through "XYZAutoScaleCallback".
class CIsoValuePage : public CSheetPage {
 public:
  explicit CIsoValuePage(CIsoSheet& sheet);
  bool SaveData() override;
  void OnInsert();
  void OnChange();
  void OnDelete();
  void OnLineStyle();
  void OnFillColor();
  void OnUpdate();
  void OnSelectionChanged();
  CIsoListBox* List() const { return m_list; }
  // The entries in list order (entry 0 first).
  std::vector<ISOLEVEL> Entries() const;
  // How often the list was filled from the table (tests count it).
  int Refills() const { return m_refills; }

 private:
  void Refill();
  // Inserts the value unless present; false when the table is full (after
  // its message).
  bool InsertValue(double v);
  bool Has(double v) const;
  void Enable();
  std::vector<int> SelectedRows() const;
  CIsoSheet& m_sheet;
  ISOLEVEL m_table[ISO_MAX_LEVELS + 1];
  int m_n = 0;
  ISOLEVEL m_template{};
  bool m_hasData;
  int m_refills = 0;
  CIsoListBox* m_list;
  QLineEdit* m_value;
  QComboBox* m_type;
};

// Runs the sheet on the record: 1 after OK, 2 after Cancel.
int RunIsoSheet(CIsoSheet& sheet, QWidget* parent);

// The control ids of the "Scatter Plot" page: each check box has its button.
enum ScatterPageControl : int {
  kScatterMinimum = 3401,
  kScatterMinimumStyle = 3402,
  kScatterMaximum = 3403,
  kScatterMaximumStyle = 3404,
  kScatterZLabels = 3405,
  kScatterZLabelsFont = 3406,
  kScatterPoints = 3407,
  kScatterPointsStyle = 3408,
  kScatterBubbleOptions = 3409,
  kScatterBubbles = 3410,
  kScatterIndexLabels = 30029,
  kScatterXOffset = 8808,
  kScatterYOffset = 8809,
};

// The control ids of "Bubble Options".
enum BubbleDlgControl : int {
  kBubbleArea = 29025,
  kBubbleDiameter = 29026,
  kBubbleMarkerFill = 29027,
  kBubbleFillByZ = 29028,
  kBubbleZMinimum = 8808,
  kBubbleZMaximum = 8809,
  kBubbleMarkerStyle = 226,
};

// Bubble fields of the scatter record while the bubble dialog runs.
struct BubbleOptions {
  double minimum = 0, maximum = 0;  // cm
  uint16_t flags = 0;
  G_MARKERSTYLE* marker = nullptr;  // the page's scatter marker
};
// "Bubble Options": 1 after OK (minimum, maximum and flags written), 2
// after Cancel (a marker changed through "Marker Style..." stays).
int RunBubbleDialog(BubbleOptions& options, QWidget* parent);

// Makes the sheet the desktop's answer to CIsoSheet.
void InstallIsoSheet();
void RemoveIsoSheet();

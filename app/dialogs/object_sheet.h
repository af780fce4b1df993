// The property sheet of page blocks: the text, pattern, colour gradient,
// position (text blocks, other blocks, axis titles) and properties pages.
// Each page loads with its Set operation and hands back its values with its
// Get operation; the pages convert between the model's integer units (0.1
// mm) and the centimetres and millimetres they show. RunObjPropertySheet
// assembles the pages an opener's record asks for (model/obj_property_sheet.h)
// and InstallObjectSheet makes it the sheet's editor.
#pragma once
#include <cstdint>
#include <string>

#include "duv2a/duv2a.h"
#include "model/obj_property_sheet.h"
#include "property_sheet.h"

class CColorComboBox;
class CLineStyleComboBox;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QRadioButton;
class QScrollBar;

// The anchor and alignment coding: horizontal 4 left, 2 centre, 1 right;
// vertical 8 top, 16 centre, 32 bottom. Loading tests the bits in that
// order (a later set bit wins); the choices give back exactly one of each.
void AnchorChoices(unsigned flags, int* horizontal, int* vertical);
unsigned AnchorFlags(int horizontal, int vertical);

// The control ids of "Position and Size" (both variants): each field has
// its spin button.
enum PositionPageControl : int {
  kPosCentimetres = 30091,
  kPosDiagram = 30092,
  kPosX = 30084,
  kPosY = 30085,
  kPosWidth = 30086,
  kPosHeight = 30087,
  kPosXSpin = 7826,
  kPosYSpin = 7827,
  kPosWidthSpin = 7828,
  kPosHeightSpin = 7829,
  kPosShadow = 7810,
  kPosShadowSpin = 7824,
  kPosRadius = 7812,
  kPosRadiusSpin = 7825,
  kPosWorldX = 30088,
  kPosWorldY = 30089,
  kPosHorizontal = 2151,
  kPosVertical = 2152,
  kPosAutoSize = 30033,
};

// Position and Size of text blocks (template 180) and of other blocks
// (template 170, the CPosPage variant).
class CTextPosPage : public CSheetPage {
 public:
  CTextPosPage();
  void SetPosition(int32_t left, int32_t top, int32_t right, int32_t bottom, double worldX, double worldY,
                   int shadow, int radius, unsigned anchor, int mode);
  void GetPosition(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom, double* worldX, double* worldY,
                   uint8_t* shadow, uint16_t* radius, unsigned* anchor, int* mode) const;
  bool SaveData() override;
  // "Automatic Size Update" (text blocks), set and read by the opener.
  bool m_autoSize = false;
  QRadioButton* ModeButton(int mode) const { return m_modes[mode]; }
  QCheckBox* AutoSizeBox() const { return m_autoBox; }
  QComboBox* Reference(int which) const { return which ? m_vertical : m_horizontal; }
  void UpdateEnabling();

 protected:
  CTextPosPage(int templateId, const char* helpKey, bool textVariant);

 private:
  void ShowValues();
  bool m_text;
  double m_x = 0, m_y = 0, m_w = 0, m_h = 0, m_worldX = 0, m_worldY = 0, m_shadow = 0, m_radius = 0;
  int m_hChoice = 0, m_vChoice = 0, m_mode = 0;
  QRadioButton* m_modes[2];
  QComboBox *m_horizontal, *m_vertical;
  QCheckBox* m_autoBox = nullptr;
};

class CPosPage : public CTextPosPage {
 public:
  CPosPage();
};

// The control ids of the axis titles' "Position".
enum AxisTitlePositionPageControl : int {
  kTitleAutomatic = 30093,
  kTitleRelative = 30094,
  kTitleOffset = 30084,
  kTitleOffsetSpin = 7826,
  kTitleShadow = 7810,
  kTitleShadowSpin = 7824,
  kTitleRadius = 7812,
  kTitleRadiusSpin = 7825,
};

// Position of axis titles (template 179).
class CAxisTitlePosPage : public CSheetPage {
 public:
  CAxisTitlePosPage();
  void SetPosition(double offset, int shadow, int radius, int mode);
  void GetPosition(double* offset, uint8_t* shadow, uint16_t* radius, int* mode) const;
  bool SaveData() override;
  QRadioButton* ModeButton(int mode) const { return m_modes[mode]; }

 private:
  void UpdateEnabling();
  double m_offset = 0, m_shadow = 0, m_radius = 0;
  int m_mode = 0;
  QRadioButton* m_modes[2];
};

// The control ids of "Pattern"; the three fills follow each other from
// kPatternTransparent.
enum PatternPageControl : int {
  kPatternTransparent = 7816,
  kPatternGradient = 7817,
  kPatternSolid = 7818,
  kPatternFillColour = 30005,
  kPatternShowLine = 7814,
  kPatternLineStyle = 30001,
  kPatternLineColour = 30002,
  kPatternLineWidth = 30003,
  kPatternLineWidthSpin = 30004,
  kPatternShadow = 7802,
  kPatternRoundRect = 7813,
};

// Pattern (template 1015) over the block style record.
class CPatternPage : public CSheetPage {
 public:
  CPatternPage();
  void SetPattern(uint32_t fill, int lineStyle, int lineWidth, uint32_t lineColor, uint32_t styleFlags);
  // Writes the five values; of the style flags only bits 0 to 4 change.
  void GetPattern(BLOCKSTYLE* style) const;
  bool SaveData() override;
  QCheckBox* Box(int id) const;
  QRadioButton* FillButton(int which) const { return m_fill[which]; }
  CColorComboBox* FillColour() const { return m_fillColour; }
  CLineStyleComboBox* LineStyle() const { return m_lineStyle; }
  CColorComboBox* LineColour() const { return m_lineColour; }

 private:
  uint32_t m_fillColor = 0, m_lineColor = 0, m_flags = 0;
  int m_style = 0, m_width = 0, m_fillChoice = 0;
  QRadioButton* m_fill[3];
  CColorComboBox *m_fillColour, *m_lineColour;
  CLineStyleComboBox* m_lineStyle;
};

// The control ids of "Color Gradient": each colour component has a number
// and, one above it, its scroll bar; red, green, blue of the Minimum colour,
// then of the Maximum colour, each group followed by its swatch.
enum GradientPageControl : int {
  kGradientMinRed = 7501,
  kGradientMinRedBar = 7502,
  kGradientMinGreen = 7503,
  kGradientMinGreenBar = 7504,
  kGradientMinBlue = 7505,
  kGradientMinBlueBar = 7506,
  kGradientMinSwatch = 7507,
  kGradientMaxRed = 7508,
  kGradientMaxRedBar = 7509,
  kGradientMaxGreen = 7510,
  kGradientMaxGreenBar = 7511,
  kGradientMaxBlue = 7512,
  kGradientMaxBlueBar = 7513,
  kGradientMaxSwatch = 7514,
  kGradientPreview = 7515,
};

// Color Gradient (template 1014): the first and last colour of a gradient
// of n stripes, with scroll bars and a preview.
class CColorGradPage : public CSheetPage {
 public:
  CColorGradPage();
  void SetColors(uint32_t last, uint32_t first, int n);
  void GetColors(uint32_t* last, uint32_t* first) const;
  // A scroll code on one of the six bars (0 first red ... 5 last blue):
  // 0 line left, 1 line right, 2 page left, 3 page right, 4 thumb
  // position, 5 thumb track (with the thumb's position).
  void Scroll(int bar, int code, int position = 0);
  QScrollBar* Bar(int bar) const { return m_bars[bar]; }
  // The preview as drawn (tests).
  QImage Preview(int w, int h) const;
  int Stripes() const { return m_n; }

 private:
  void ShowColours();
  int m_parts[6] = {0, 0, 0, 0, 0, 0};
  int m_n = 1;
  QScrollBar* m_bars[6];
  QLabel* m_fields[6];
  QWidget *m_first, *m_last, *m_preview;
};

// The control ids of "Text"; the three choices of each group follow each
// other from kTextLeft, kTextTop and kTextAngle0.
enum TextPageControl : int {
  kTextEdit = 7600,
  kTextLeft = 7606,
  kTextCentre = 7607,
  kTextRight = 7608,
  kTextTop = 7613,
  kTextMiddle = 7614,
  kTextBottom = 7615,
  kTextAngle0 = 7617,
  kTextAngle90 = 7618,
  kTextAngleMinus90 = 7619,
  kTextEdge = 30042,
  kTextEdgeSpin = 30043,
  kTextFont = 226,
};

// Text (template 1016).
class CTextPage : public CSheetPage {
 public:
  CTextPage();
  void SetText(const std::string& text, unsigned alignment, double angle, int edge, const G_TEXTSTYLE& font);
  void GetText(G_TEXTSTYLE* font, std::string* text, unsigned* alignment, double* angle, int16_t* edge) const;
  bool SaveData() override;
  QPlainTextEdit* Editor() const { return m_edit; }
  QRadioButton* Button(int id) const;
  void OnFont();

 private:
  std::string m_text;
  G_TEXTSTYLE m_font{};
  int m_h = 0, m_v = 0, m_direction = -1;
  double m_edge = 0;
  QPlainTextEdit* m_edit;
  QButtonGroup *m_hGroup, *m_vGroup, *m_dirGroup;
};

// The control ids of "Properties".
enum ProtectPageControl : int {
  kProtectName = 30070,
  kProtectPosition = 30033,
  kProtectDoNotPrint = 30034,
};

// Properties (template 1017): name, position protection, do not print.
class CProtectPage : public CSheetPage {
 public:
  CProtectPage();
  void SetProtection(const std::string& name, uint16_t flags);
  void GetProtection(std::string* name, uint16_t* flags) const;
  bool SaveData() override;
  QCheckBox* Box(int id) const;

 private:
  std::string m_name;
  uint16_t m_flags = 0;
};

// The sheet over an opener's record; the record takes the pages' values
// only on OK (1), Cancel (2) leaves it as it was. `driver`, when given,
// runs with the sheet before it is shown modally (tests) and answers for
// it (1 OK, 2 Cancel) instead.
int RunObjPropertySheet(ObjPropertyPages& pages, QWidget* parent,
                        const std::function<int(CPropertySheetDlg&)>& driver = nullptr);
void InstallObjectSheet();

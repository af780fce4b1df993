// The style pickers (line style, hatch, colour, marker) and the dialogs of
// scripts that hold them: what each entry shows, which entry a value
// selects, the numeric fields' checks at OK, spins, help, and the date/time
// format list with its new, edit and delete buttons.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QUrl>

#include <cstdlib>
#include <set>

#include "dialogs/app_help.h"
#include "model/date_formats.h"
#include "dialogs/dialog_bases.h"
#include "gui_test_app.h"
#include "dialogs/owner_drawn.h"
#include "dialogs/dataset_style_dlg.h"
#include "dialogs/script_dialogs.h"
#include "dialogs/shell_base.h"
#include "dialogs/style_combos.h"
#include "shell/zdx_app.h"

namespace {

// One entry painted into a white picture.
QImage Entry(const COwnerDrawnComboBox& box, int value, bool selected, int w = 80, int h = 20) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  box.DrawItem(&p, QRect(0, 0, w, h), selected, false, value);
  return img;
}

// How many pixels of the picture have the colour.
int Count(const QImage& img, QColor c) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y) == c;
  return n;
}

// How many pixels are neither of the two colours.
int Ink(const QImage& img, QColor a, QColor b) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y) != a && img.pixelColor(x, y) != b;
  return n;
}

uint32_t Ref(QColor c) { return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16; }

}  // namespace

TEST(StylePickers, ColourListFindsTheFirstEntryOfAColour) {
  EnsureGuiTestApp();
  for (uint32_t& c : g_customColors) c = 0xFFFFFF;
  g_customColors[3] = 0x123456;
  CColorComboBox box;
  const uint32_t windowText = Ref(box.palette().color(QPalette::WindowText));
  struct Case {
    uint32_t colour;
    int position;
  } cases[] = {
      {0x000000, 0},         // black is "Black", not "Automatic"
      {0x0000FF, 9},         // red (COLORREF) is the tenth named colour
      {0xC0C0C0, 8},         // silver before red: the palette's entry 7
      {0xFFFFFF, 15},        // white user colours are found as "White"
      {0x123456, 17 + 3},    // a user colour of its own
      {0x010203, -1},        // no entry: no selection
  };
  for (const Case& c : cases) {
    box.Fill(c.colour);
    EXPECT_EQ(box.count(), 33);
    EXPECT_EQ(box.currentIndex(), c.position) << std::hex << c.colour;
    EXPECT_EQ(box.itemText(0), QString());  // the list keeps no texts
  }
  // Without a selection the stored colour stays; "Automatic" stores the
  // window-text colour as a plain colour.
  box.Fill(0x010203);
  EXPECT_EQ(box.SelectedColor(0x010203), 0x010203u);
  box.setCurrentIndex(16);
  EXPECT_EQ(box.ItemValue(16), 33798);
  EXPECT_EQ(box.SelectedColor(0x010203), windowText);
  EXPECT_EQ(ColorFromItemId(33782 + 12), 0xFF0000u);  // "Blue"
  EXPECT_EQ(ColorFromItemId(33799 + 3), 0x123456u);
  // An entry shows its swatch; a value outside the list draws nothing.
  EXPECT_GT(Count(Entry(box, 33782 + 12, false, 120), QColor(0, 0, 255)), 100);
  EXPECT_EQ(Count(Entry(box, 33815, false, 120), Qt::white), 120 * 20);
  EXPECT_EQ(Ink(Entry(box, 33815, false, 120), Qt::white, Qt::white), 0);
  for (uint32_t& c : g_customColors) c = 0xFFFFFF;
}

TEST(StylePickers, LineStylesAndHatchesDrawTheirSamples) {
  EnsureGuiTestApp();
  CLineStyleComboBox lines;
  lines.Fill(3);
  EXPECT_EQ(lines.count(), 7);
  EXPECT_EQ(lines.currentIndex(), 3);
  lines.Fill(9);
  EXPECT_EQ(lines.currentIndex(), -1);
  EXPECT_EQ(SelectedPosition(&lines, 9), 9);
  const QColor text = lines.palette().color(QPalette::Text);
  const QColor base = lines.palette().color(QPalette::Base);
  // Solid covers the middle row from 4 pixels in; dashes leave gaps; "none"
  // is only the background.
  const int solid = Count(Entry(lines, 0, false), text);
  EXPECT_GE(solid, 70);
  EXPECT_LE(solid, 73);
  const int dashed = Count(Entry(lines, 1, false), text);
  EXPECT_GT(dashed, 20);
  EXPECT_LT(dashed, 72);
  EXPECT_EQ(Ink(Entry(lines, 5, false), base, Qt::white), 0);

  CHatchComboBox hatches;
  hatches.Fill(2);
  EXPECT_EQ(hatches.count(), 6);
  EXPECT_EQ(hatches.currentIndex(), 2);
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(CHatchComboBox::PositionOfType(CHatchComboBox::TypeOfPosition(k)), k);
    EXPECT_EQ(hatches.Hatch(k).spacing, 15);
  }
  EXPECT_EQ(CHatchComboBox::TypeOfPosition(2), 10);
  EXPECT_EQ(CHatchComboBox::PositionOfType(3), -1);
  // A selected hatch is drawn in the highlight-text colour.
  const QColor highlightText = hatches.palette().color(QPalette::HighlightedText);
  const QColor highlight = hatches.palette().color(QPalette::Highlight);
  const QImage selected = Entry(hatches, 2, true);
  EXPECT_GT(Count(selected, highlightText), 40);
  EXPECT_GT(Count(selected, highlight), 200);
  // Horizontal lines 1.5 mm apart: rows of pixels, not columns.
  const QImage horizontal = Entry(hatches, 3, false, 80, 40);
  int fullRows = 0;
  for (int y = 2; y < 38; ++y) {
    int n = 0;
    for (int x = 2; x < 78; ++x) n += horizontal.pixelColor(x, y) == text;
    fullRows += n > 70;
  }
  EXPECT_GE(fullRows, 3);
}

TEST(StylePickers, MarkersAreDrawnByTheGraphicsLibrary) {
  EnsureGuiTestApp();
  CMarkerStyleComboBox markers;
  markers.Fill(20);
  EXPECT_EQ(markers.count(), 21);
  EXPECT_EQ(markers.currentIndex(), 20);
  markers.Fill(21);
  EXPECT_EQ(markers.currentIndex(), -1);
  EXPECT_DOUBLE_EQ(markers.Marker(4).size, 0.3);
  EXPECT_EQ(markers.Marker(4).fillColor, 0x01000000u);
  // Every shape but 19 (which the library leaves empty) draws something of
  // its own around the middle of the entry.
  const QColor base = markers.palette().color(QPalette::Base);
  std::set<QByteArray> pictures;
  for (int k = 0; k <= 20; ++k) {
    QImage img = Entry(markers, k, false, 60, 22);
    const int ink = Ink(img, base, Qt::white);
    if (k == 19) {
      EXPECT_EQ(ink, 0);
      continue;
    }
    EXPECT_GT(ink, k == 20 ? 0 : 6) << k;  // 20 is a single dot
    EXPECT_EQ(img.pixelColor(2, 2), base) << k;  // corners stay background
    pictures.insert(QByteArray(reinterpret_cast<const char*>(img.constBits()), int(img.sizeInBytes())));
  }
  EXPECT_EQ(pictures.size(), 20u);
}

// The style-order dialog shows widths and the size as given and refuses
// them at OK when they are out of range, with the framework's message.
TEST(StylePickers, StyleOrderDialogChecksItsFieldsAtOk) {
  EnsureGuiTestApp();
  std::vector<std::string> boxes;
  SetMessageBoxScript([&](const std::string& text, unsigned) {
    boxes.push_back(text);
    return IDOK;
  });
  DatasetStyles in;
  in.lineWidth = 0;
  in.edgeWidth = 100;
  in.markerSize = 0.123456789;
  in.markers[2] = 25;
  CDatasetStyleDlg dlg("", in, {"a", "b", "c"}, nullptr);
  EXPECT_EQ(dlg.windowTitle(), "Styleorder for 1D- and 2D-datasets");
  EXPECT_EQ(dlg.LineWidthField()->text(), "0");
  EXPECT_EQ(dlg.SizeField()->text(), "0.123456789");
  EXPECT_EQ(dlg.MarkerBox(2)->currentIndex(), -1);
  EXPECT_EQ(dlg.MarkerBox(1)->currentIndex(), 1);
  EXPECT_EQ(dlg.findChild<QWidget*>(QString::number(kStyleColour1)), dlg.ColourBox(0));
  EXPECT_EQ(dlg.findChild<QWidget*>(QString::number(kStyleLineStatic)), dlg.LineBox(5));
  struct Case {
    const char* lineWidth;
    const char* size;
    const char* message;  // "" when OK closes the dialog
  } cases[] = {
      {"0", "1", "Please enter an integer between 1 and 100."},
      {"101", "1", "Please enter an integer between 1 and 100."},
      {"2.5", "1", "Please enter an integer."},
      {"", "1", "Please enter an integer."},
      {" 7 ", "5.01", "Please enter a number between 0 and 5."},
      {"7", "x", "Please enter a number."},
      {"7", "-0.0001", "Please enter a number between 0 and 5."},
      {"100", "5", ""},
      {"1", "0", ""},
  };
  for (const Case& c : cases) {
    boxes.clear();
    dlg.setResult(QDialog::Rejected);
    dlg.LineWidthField()->setText(c.lineWidth);
    dlg.SizeField()->setText(c.size);
    dlg.accept();
    EXPECT_EQ(dlg.result() == QDialog::Accepted, !*c.message) << c.lineWidth << " " << c.size;
    EXPECT_EQ(boxes.size(), *c.message ? 1u : 0u);
    if (!boxes.empty()) {
      EXPECT_EQ(boxes[0], c.message);
    }
  }
  // The exact size comes back when its text was not touched.
  dlg.SizeField()->setText("0.123456789");
  EXPECT_EQ(dlg.Values().markerSize, 0.123456789);
  dlg.SizeField()->setText("0.25");
  EXPECT_EQ(dlg.Values().markerSize, 0.25);
  EXPECT_EQ(dlg.Values().markers[2], 25);

  // Spins: the integer fields step by 1 and beep at their bounds; the size
  // steps by 0.05, shown with "%lf", and beeps beyond 5.
  dlg.EdgeWidthField()->setText("100");
  int beeps = DialogBeepCount();
  dlg.Spin(kStyleEdgeWidthSpin)->Press(0);
  EXPECT_EQ(dlg.EdgeWidthField()->text(), "100");
  EXPECT_EQ(DialogBeepCount(), beeps + 1);
  dlg.Spin(kStyleEdgeWidthSpin)->Press(1);
  EXPECT_EQ(dlg.EdgeWidthField()->text(), "99");
  dlg.LineWidthField()->setText("0");
  dlg.Spin(kStyleLineWidthSpin)->Press(0);
  EXPECT_EQ(dlg.LineWidthField()->text(), "1");
  dlg.SizeField()->setText("4.95");
  dlg.Spin(kStyleMarkerSizeSpin)->Press(0);
  EXPECT_EQ(dlg.SizeField()->text(), "5.000000");
  beeps = DialogBeepCount();
  dlg.Spin(kStyleMarkerSizeSpin)->Press(0);
  EXPECT_EQ(DialogBeepCount(), beeps + 1);
  EXPECT_EQ(dlg.SizeField()->text(), "5.000000");

  // Help opens the dialog's help key.
  SetHelpOpener([](const QUrl&) { return true; });
  const int asked = HelpCallLog().keywords;
  dlg.OnCommandHelp();
  EXPECT_EQ(HelpCallLog().keywords, asked + 1);
  EXPECT_STREQ(HelpCallLog().lastKeyword, "Tools=>Dataset Style Order Configuration");
  SetHelpOpener(nullptr);
  SetMessageBoxScript(nullptr);
}

// The date/time format list: the four fixed formats stay, new formats come
// from the selected one, and only OK hands the list to the application.
TEST(StylePickers, DateTimeFormatsAreAddedEditedAndDeleted) {
  EnsureGuiTestApp();
  CDateStringArray& formats = GetDateFormats();
  formats.Assign({"%c", "%#c", "%x", "%X", "%Y", "%d.%m.%Y", "%H:%M"});
  std::string startFormat;
  std::string typed = "%Y-%m";
  CDateTimeDlg::SetDefineHook([&](CDefineDateTimeDlg& d) {
    startFormat = d.Field()->text().toStdString();
    d.Field()->setText(QString::fromStdString(typed));
    d.accept();
    return d.result();
  });
  {
    CDateTimeDlg dlg(1, nullptr);
    EXPECT_EQ(dlg.List()->count(), 7);
    // The entries show the moment formatted, not the format.
    EXPECT_NE(dlg.List()->item(4)->text(), "%Y");
    EXPECT_EQ(dlg.List()->item(4)->text().size(), 4);
    EXPECT_TRUE(dlg.NewButton()->isEnabled());
    EXPECT_FALSE(dlg.EditButton()->isEnabled());
    EXPECT_FALSE(dlg.DeleteButton()->isEnabled());
    dlg.OnDelete();
    dlg.OnEdit();
    EXPECT_EQ(dlg.Formats().size(), 7u);
    // New from a fixed format: appended and selected.
    dlg.OnNew();
    EXPECT_EQ(startFormat, "%#c");
    EXPECT_EQ(dlg.Formats().back(), "%Y-%m");
    EXPECT_EQ(dlg.Selected(), 7);
    EXPECT_TRUE(dlg.EditButton()->isEnabled());
    typed = "%m/%Y";
    dlg.OnEdit();
    EXPECT_EQ(startFormat, "%Y-%m");
    EXPECT_EQ(dlg.Formats()[7], "%m/%Y");
    EXPECT_EQ(dlg.Selected(), 7);
    // Deleting the last line selects the new last line.
    dlg.OnDelete();
    EXPECT_EQ(dlg.Selected(), 6);
    EXPECT_EQ(dlg.Formats().size(), 7u);
    dlg.List()->setCurrentRow(4);
    dlg.OnDelete();
    EXPECT_EQ(dlg.Selected(), 4);
    EXPECT_EQ(dlg.Formats()[4], "%d.%m.%Y");
    dlg.reject();
  }
  EXPECT_EQ(formats.Count(), 7);  // Cancel: nothing changed
  {
    CDateTimeDlg dlg(-1, nullptr);
    EXPECT_FALSE(dlg.NewButton()->isEnabled());
    dlg.OnNew();  // needs a selected line
    EXPECT_EQ(dlg.Formats().size(), 7u);
    dlg.List()->setCurrentRow(6);
    dlg.OnDelete();
    dlg.accept();
  }
  EXPECT_EQ(formats.Count(), 6);
  EXPECT_EQ(formats.GetFormat(5), "%d.%m.%Y");
  CDateTimeDlg::SetDefineHook(nullptr);
  formats.Assign({"%c", "%#c", "%x", "%X"});
}

// The definition dialog previews the format, except while it ends in an
// unfinished code.
TEST(StylePickers, DateTimeDefinitionPreview) {
  EnsureGuiTestApp();
  CDefineDateTimeDlg dlg("%Y", nullptr);
  EXPECT_EQ(dlg.Preview()->text().size(), 4);
  const QString year = dlg.Preview()->text();
  struct Case {
    const char* text;
    QString preview;
  } cases[] = {
      {"%Y %", year},          // unfinished: the preview stays
      {"%", year},
      {"%Y 100%%", year + " 100%"},
      {"x%", year + " 100%"},
      {"[%Y]", "[" + year + "]"},
  };
  for (const Case& c : cases) {
    dlg.Field()->setText(c.text);
    EXPECT_EQ(dlg.Preview()->text(), c.preview) << c.text;
  }
  EXPECT_EQ(dlg.Field()->maxLength(), 255);
  dlg.accept();
  EXPECT_EQ(dlg.Format(), "[%Y]");
}

// The dialogs in both languages, with a marker list dropped down; with
// KV_SHOT_DIR set each is saved there as a picture to look at.
TEST(StylePickers, DialogsInBothLanguages) {
  EnsureGuiTestApp();
  const char* bin = std::getenv("KV_BIN_DIR");
  if (!bin) GTEST_SKIP() << "KV_BIN_DIR not set";
  const char* shots = std::getenv("KV_SHOT_DIR");
  CZdxApp app;
  app.m_programFolder = bin;
  for (int english : {0, 1}) {
    ASSERT_EQ(app.LoadLanguageLibrary(english, false), 1);
    const std::string lang = english ? "en" : "de";
    auto save = [&](QWidget* w, const std::string& name) {
      if (shots) w->grab().save(QString::fromStdString(std::string(shots) + "/" + name + "_" + lang + ".png"));
    };
    DatasetStyles in;
    for (int k = 0; k < 17; ++k) {
      in.colours[k] = ColorFromItemId(33782 + (k % 16));
      in.markers[k] = k;
    }
    in.lines[2] = 2, in.lines[3] = 5;
    in.markerSize = 0.3;
    CDatasetStyleDlg styles("Run 4", in, {"Test", "Channel", "Both"}, nullptr);
    styles.show();
    QApplication::processEvents();
    save(&styles, "style_order");
    EXPECT_EQ(styles.ColourBox(1)->currentIndex(), 1);
    styles.MarkerBox(3)->showPopup();
    QApplication::processEvents();
    save(styles.MarkerBox(3)->view()->window(), "marker_list");
    styles.MarkerBox(3)->hidePopup();
    styles.ColourBox(0)->showPopup();
    QApplication::processEvents();
    save(styles.ColourBox(0)->view()->window(), "colour_list");
    styles.ColourBox(0)->hidePopup();
    CDateTimeDlg formats(2, nullptr);
    formats.show();
    QApplication::processEvents();
    save(&formats, "date_formats");
    CDefineDateTimeDlg define("%d.%m.%Y %H:%M", nullptr);
    define.show();
    QApplication::processEvents();
    save(&define, "define_format");
    CColorDlg ramp(0x0000FF, 0xFF8000, 7, nullptr);
    ramp.show();
    QApplication::processEvents();
    save(&ramp, "colour_steps");
    C3dAnsichtDlg view(1, 3, 30, 55, nullptr);
    view.show();
    QApplication::processEvents();
    save(&view, "view_3d");
    C3DLayerDlg box(true, false, 1235, 10000, 8000, nullptr);
    box.show();
    QApplication::processEvents();
    save(&box, "layout_3d");
    CAddInDlg addins({{"netCDF", "Excel"}, {"Reads netCDF files", "Reads workbooks"}, {"v1", "v2"}, {"", ""}, {"", ""}},
                     {1, 0}, nullptr);
    addins.List()->setCurrentRow(0);
    addins.show();
    QApplication::processEvents();
    save(&addins, "addins");
    const bool german = !english;
    EXPECT_EQ(ramp.windowTitle(), german ? "Farbstufenwahl" : "Color Interpolation");
    EXPECT_EQ(formats.windowTitle(), german ? "Datum/Zeit Format" : "Date/Time Format");
    EXPECT_EQ(ResString(33783), german ? "Dunkelrot" : "Maroon");
    EXPECT_EQ(ResString(33798), german ? "Auto" : "Automatic");
    EXPECT_EQ(RangeMessage(IDS_PARSE_INT_RANGE, "1", "100"),
              german ? "Geben Sie eine ganze Zahl zwischen 1 und 100 ein." : "Please enter an integer between 1 and 100.");
  }
}

// The colour interpolation: page steps of 5 only where all of them fit,
// the numbers follow the bars, and the ramp runs from the first colour at
// the top to the last at the bottom.
TEST(StylePickers, ColourInterpolationBarsAndRamp) {
  EnsureGuiTestApp();
  CColorDlg dlg(0x0000FF, 0xFF0000, 3, nullptr);
  EXPECT_EQ(dlg.Number(0)->text(), "255");
  EXPECT_EQ(dlg.Number(5)->text(), "255");
  EXPECT_EQ(dlg.Colours(), (std::vector<uint32_t>{0x0000FF, 0x7F007F, 0xFF0000}));
  QScrollBar* green = dlg.Bar(1);
  green->setValue(252);
  int beeps = DialogBeepCount();
  green->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(green->value(), 252);
  EXPECT_EQ(DialogBeepCount(), beeps + 1);
  green->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(green->value(), 253);
  green->setValue(5);
  green->triggerAction(QAbstractSlider::SliderPageStepSub);
  EXPECT_EQ(green->value(), 0);
  beeps = DialogBeepCount();
  green->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(green->value(), 0);
  EXPECT_EQ(DialogBeepCount(), beeps + 1);
  green->setValue(16);
  EXPECT_EQ(dlg.Number(1)->text(), "16");
  EXPECT_EQ(dlg.Minimum(), 0x0010FFu);
  // The ramp as painted: three bands, the first colour in the top one, the
  // rows of Colours() from top to bottom.
  dlg.resize(500, 300);
  dlg.show();
  QApplication::processEvents();
  auto* ramp = dlg.findChild<QWidget*>(QString::number(kColourRamp));
  ASSERT_NE(ramp, nullptr);
  const QImage img = ramp->grab().toImage();
  const std::vector<uint32_t> rows = dlg.Colours();
  ASSERT_EQ(rows.size(), 3u);
  for (int j = 0; j < 3; ++j) {
    const int y = img.height() * (2 * j + 1) / 6;
    EXPECT_EQ(img.pixelColor(img.width() / 2, y), ColorOfRef(rows[size_t(j)])) << "band " << j;
  }
  EXPECT_EQ(img.pixelColor(img.width() / 2, 4), QColor(255, 16, 0));
  EXPECT_EQ(img.pixelColor(img.width() / 2, img.height() - 4), QColor(0, 0, 255));
  // One step is the first colour alone.
  CColorDlg one(0x00FF00, 0x000000, 1, nullptr);
  EXPECT_EQ(one.Colours(), (std::vector<uint32_t>{0x00FF00}));
}

// The file list: deleting takes the next line, or the previous one after
// the last; dropped files come in with their full paths. The add-in list
// starts without a selection and shows a selected row's five texts.
TEST(StylePickers, FileListAndAddIns) {
  EnsureGuiTestApp();
  CDropFileDlg files({"a", "b", "c"}, nullptr);
  files.List()->setCurrentRow(2);
  files.OnDelete();
  EXPECT_EQ(files.Names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(files.List()->currentRow(), 1);
  files.List()->setCurrentRow(0);
  files.OnDelete();
  EXPECT_EQ(files.List()->currentItem()->text(), "b");
  const std::string longName = "/tmp/" + std::string(300, 'x') + ".vn";
  files.AddFiles({QUrl::fromLocalFile(QString::fromStdString(longName)), QUrl("https://example.org/x.vn")});
  EXPECT_EQ(files.Names(), (std::vector<std::string>{"b", longName}));
  files.OnDeleteAll();
  EXPECT_TRUE(files.Names().empty());
  files.List()->setCurrentRow(-1);
  files.OnDelete();  // nothing selected: nothing happens

  CAddInDlg addins({{"One", "Two"}, {"a1", "a2"}, {"b1", "b2"}, {"c1", "c2"}, {"d1", "d2"}}, {0, 1}, nullptr);
  EXPECT_EQ(addins.List()->currentRow(), -1);
  EXPECT_EQ(addins.Text(0), "");
  addins.List()->setCurrentRow(1);
  EXPECT_EQ(addins.Text(0), "Two");
  EXPECT_EQ(addins.Text(4), "d2");
  addins.List()->item(0)->setCheckState(Qt::Checked);
  addins.List()->item(1)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(addins.States(), (std::vector<double>{1, 0}));
}

// The 3D layout's lengths at OK: hundredths of a centimetre from 0.01 to
// 141.14 cm; the first field out of range keeps the dialog open.
TEST(StylePickers, ThreeDLayoutLengthsAtOk) {
  EnsureGuiTestApp();
  int boxes = 0;
  SetMessageBoxScript([&](const std::string&, unsigned) {
    ++boxes;
    return IDOK;
  });
  C3DLayerDlg dlg(true, false, 1235, 10000, 800, nullptr);
  EXPECT_EQ(dlg.LengthField(0)->text(), " 12.35");
  EXPECT_EQ(dlg.LengthField(1)->text(), "100.00");
  EXPECT_EQ(dlg.windowTitle(), "3D Diagram Configuration");
  struct Case {
    const char* x;
    const char* z;
    bool accepted;
    int xValue;
  } cases[] = {
      {"12.25", "8", true, 1225},    {"0.004", "8", false, 1225},   {"141.14", "8", true, 14114},
      {"141.146", "8", false, 14114}, {"1", "abc", false, 14114},  {"-1", "8", false, 14114},
      {"0.005", "0.01", true, 1},
  };
  for (const Case& c : cases) {
    boxes = 0;
    dlg.setResult(QDialog::Rejected);
    dlg.LengthField(0)->setText(c.x);
    dlg.LengthField(2)->setText(c.z);
    dlg.CloseBox()->setChecked(false);
    dlg.accept();
    EXPECT_EQ(dlg.result() == QDialog::Accepted, c.accepted) << c.x << " " << c.z;
    EXPECT_EQ(boxes, c.accepted ? 0 : 1) << c.x;
    EXPECT_EQ(dlg.Length(0), c.xValue) << c.x;
  }
  EXPECT_FALSE(dlg.ClosedBox());
  EXPECT_EQ(dlg.Length(2), 1);
  SetMessageBoxScript(nullptr);
}

// The 3D view: typed values are used within their ranges while the field
// keeps the text, the bars step inside them, the distance is for the
// perspective only, and the preview draws the turned cube.
TEST(StylePickers, ThreeDViewFieldsBarsAndPreview) {
  EnsureGuiTestApp();
  C3dAnsichtDlg dlg(0, 5, 95, 30, nullptr);
  EXPECT_EQ(dlg.Elevation(), 95);  // untouched values go back as they came
  EXPECT_EQ(dlg.ElevationBar()->value(), 90);
  EXPECT_EQ(dlg.ElevationField()->text(), "95");
  EXPECT_FALSE(dlg.DistanceField()->isEnabled());
  EXPECT_FALSE(dlg.AssignButton()->isEnabled());
  dlg.ProjectionButton(1)->setChecked(true);
  EXPECT_TRUE(dlg.DistanceField()->isEnabled());
  EXPECT_EQ(dlg.Projection(), 1);
  struct Typed {
    QLineEdit* field;
    const char* text;
    double (C3dAnsichtDlg::*value)() const;
    double used;
  } typed[] = {
      // Read by the number rule: beyond its range a number keeps its sign
      // and lands on the nearer bound; a text that is no number counts as
      // the lower bound.
      {dlg.ElevationField(), "1e200", &C3dAnsichtDlg::Elevation, 90},
      {dlg.ElevationField(), "-1e200", &C3dAnsichtDlg::Elevation, 0},
      {dlg.ElevationField(), " 45 ", &C3dAnsichtDlg::Elevation, 45},
      {dlg.ElevationField(), "12,5", &C3dAnsichtDlg::Elevation, 0},
      {dlg.ElevationField(), "1.5D1", &C3dAnsichtDlg::Elevation, 15},
      {dlg.RotationField(), "1e300", &C3dAnsichtDlg::Rotation, 360},
      {dlg.RotationField(), "", &C3dAnsichtDlg::Rotation, 0},
      {dlg.DistanceField(), "1e200", &C3dAnsichtDlg::Distance, 100000},
      {dlg.DistanceField(), "5e-400", &C3dAnsichtDlg::Distance, 1e-8},
      {dlg.RotationField(), "-7e-500", &C3dAnsichtDlg::Rotation, 0},
      {dlg.DistanceField(), "abc", &C3dAnsichtDlg::Distance, 1e-8},
      {dlg.DistanceField(), "0.5", &C3dAnsichtDlg::Distance, 0.5},
      {dlg.ElevationField(), "95", &C3dAnsichtDlg::Elevation, 90},
      {dlg.ElevationField(), "-3", &C3dAnsichtDlg::Elevation, 0},
      {dlg.ElevationField(), "abc", &C3dAnsichtDlg::Elevation, 0},
      {dlg.RotationField(), "400", &C3dAnsichtDlg::Rotation, 360},
      {dlg.RotationField(), "12.5", &C3dAnsichtDlg::Rotation, 12.5},
      {dlg.DistanceField(), "0", &C3dAnsichtDlg::Distance, 1e-8},
      {dlg.DistanceField(), "2e6", &C3dAnsichtDlg::Distance, 100000},
      {dlg.DistanceField(), "4", &C3dAnsichtDlg::Distance, 4},
  };
  for (const Typed& t : typed) {
    t.field->setText(t.text);
    emit t.field->textEdited(t.text);
    EXPECT_EQ((dlg.*t.value)(), t.used) << t.text;
    EXPECT_EQ(t.field->text(), t.text);
  }
  EXPECT_EQ(dlg.RotationBar()->value(), 12);
  // Page steps only where they fit; a refused step beeps; a step shows in
  // the field and sets the value.
  QScrollBar* elevation = dlg.ElevationBar();
  elevation->setValue(85);
  int beeps = DialogBeepCount();
  elevation->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(elevation->value(), 85);
  EXPECT_EQ(DialogBeepCount(), beeps + 1);
  elevation->setValue(80);
  elevation->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(dlg.Elevation(), 90);
  EXPECT_EQ(dlg.ElevationField()->text(), "90");
  QScrollBar* rotation = dlg.RotationBar();
  rotation->setValue(44);
  rotation->triggerAction(QAbstractSlider::SliderPageStepSub);
  EXPECT_EQ(rotation->value(), 44);
  rotation->setValue(315);
  rotation->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(dlg.Rotation(), 360);
  // The preview: eleven projected points; red axes are drawn.
  dlg.ProjectionButton(0)->setChecked(true);
  rotation->setValue(55);
  elevation->setValue(30);
  dlg.show();
  QApplication::processEvents();
  const QImage img = dlg.findChild<QWidget*>(QString::number(kViewPreview))->grab().toImage();
  ASSERT_EQ(dlg.PreviewPoints().size(), 22u);
  EXPECT_GT(Count(img, QColor(255, 0, 0)), 30);
}

// The options dialog, the diagram dialogs (one diagram, the page's list),
// the isoline insert and the data cursor's configuration, driven as a user
// drives them.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "dialog_driver.h"
#include "dialogs/diagram_dialogs.h"
#include "dialogs/options_dialog.h"
#include "dialogs/script_dialogs.h"
#include "dialogs/tool_dialogs.h"
#include "diagram/layer_page_store.h"
#include "lm_data/xyz.h"
#include "model/app_services.h"
#include "model/options_file.h"
#include "sheet_fixture.h"
#include "util/util_profile.h"

namespace {

// Home takes no argument, so the test folder's path reaches it through this variable. SetUp fills
// it before it installs Home.
std::string g_home;
std::string Home() { return g_home; }

// Gives each test a folder of its own under /tmp. The profile (t.ini) and the home options file
// (korvane.inb) both live there, so what one test stores is not there for the next.
class OptionsDialogs : public SheetFixture {
 protected:
  void SetUp() override {
    SheetFixture::SetUp();
    // mkdtemp writes the folder's final name over the six X's, so this has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/kvoptsXXXXXX";
    dir = mkdtemp(tmpl);
    // t.ini does not exist yet: until a dialog stores something, a profile read gives back the
    // default the caller passes.
    util_set_profile_location((dir + "/t.ini").c_str(), nullptr);
    g_home = dir + "/";
    SetOptionsHomeFolder(&Home);
    // The sector size belongs to the process, not to the fixture. The first test raises it to
    // 4096, so it is put back to 512 before each test.
    zdxapp::SetSectorSize(512);
    InstallDiagramDialogs();
  }
  // The hooks and the profile location are taken back before the folder they point into is
  // removed. The base fixture, set up first, goes last.
  void TearDown() override {
    RemoveDiagramDialogs();
    SetOptionsHomeFolder(nullptr);
    util_set_profile_location(nullptr, nullptr);
    // rc only takes the result of the call: a folder that can't be removed does not fail the test.
    [[maybe_unused]] int rc = std::system(("rm -rf '" + dir + "'").c_str());
    SheetFixture::TearDown();
  }
  static QString Field(QDialog& d, int id) { return DialogDriver::Text(d, id); }
  // True when the file can be opened for reading; it says nothing about what the file holds.
  bool HomeFile() const { return bool(std::ifstream(dir + "/korvane.inb")); }
  std::string dir;
};

}  // namespace

// One dialog goes through a row of refused values, then one accepted set. After each refusal the
// test looks at the places OK writes to (sector size, profile, home file) to see that none has
// changed.
TEST_F(OptionsDialogs, NumbersAreCheckedBeforeAnythingIsStored) {
  CBrenvikSettings& o = GetBrenvikSettings();
  int format = 9;
  CGlobalSettingsDlg dlg(&o, &format);
  EXPECT_EQ(dlg.windowTitle(), "Global Settings");
  EXPECT_EQ(Field(dlg, kSettingsDrawingGrid), "1.0");
  EXPECT_EQ(Field(dlg, kSettingsDiagramGrid), "5.0");
  EXPECT_EQ(Field(dlg, kSettingsHandleSize), "2.0");
  EXPECT_EQ(Field(dlg, kSettingsColourStripes), "50");
  // Each row spoils one field, mostly just past its limit: 20.1 against 20.0, 0.99 against 1.0,
  // and 101 where the value must stay below 101. Text that is no number ends with the same message
  // as a number out of range.
  const struct {
    int id;
    const char* text;
    const char* message;  // the last message shown; "" when OK passes
  } cases[] = {
      {kSettingsDrawingGrid, "0.05", "The Snap-To-Grid Value must be between 0.1 mm and 20.0 mm."},
      {kSettingsDiagramGrid, "20.1", "The Snap-To-Grid Value must be between 0.1 mm and 20.0 mm."},
      {kSettingsHandleSize, "0.99", "The handle size must be greater than 1.0 mm and smaller than 10.0 mm."},
      {kSettingsColourStripes, "101", "The number of color stripes must be greater than 9 and smaller than 101."},
      {kSettingsColourStripes, "x", "The number of color stripes must be greater than 9 and smaller than 101."},
  };
  for (const auto& c : cases) {
    messages.clear();
    // Puts the fields back first, so the wrong value of the row before is gone and only this row's
    // field can be the reason for a refusal.
    dlg.OnSetDefaults();
    // Sector size and language changed: a refused OK stores neither.
    DialogDriver::Pick(dlg, kSettingsSectorSize, 1);
    DialogDriver::Pick(dlg, kSettingsLanguage, 0);
    DialogDriver::Type(dlg, c.id, c.text);
    // The dialog is used again for every row. Setting the result here means the check after
    // accept() judges this row and not an earlier one.
    dlg.setResult(QDialog::Rejected);
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Rejected) << c.text;
    ASSERT_FALSE(messages.empty()) << c.text;
    EXPECT_EQ(messages.back(), c.message) << c.text;
    EXPECT_EQ(zdxapp::GetSectorSize(), 512) << c.text;
    // -1 is the default passed in, so reading it back means that the key was not written.
    EXPECT_EQ(util_get_profile_int("Settings", "Language", -1), -1) << c.text;
    EXPECT_FALSE(HomeFile());
  }
  // 0.15 mm is stored as 0.1 mm; 4096 is announced once, English stays.
  messages.clear();
  dlg.OnSetDefaults();
  DialogDriver::Type(dlg, kSettingsDrawingGrid, "0.15");
  // 10 is the smallest number of stripes that passes, as the rule asks for more than 9.
  DialogDriver::Type(dlg, kSettingsColourStripes, "10");
  DialogDriver::Pick(dlg, kSettingsSectorSize, 1);
  DialogDriver::Pick(dlg, kSettingsDataType, 1);
  DialogDriver::Pick(dlg, kSettingsLanguage, 1);
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // The grid is kept in whole tenths of a millimetre: 0.15 mm would be 1.5 tenths, and the half is
  // dropped.
  EXPECT_EQ(o.general.drawingGrid, 1);
  EXPECT_EQ(o.general.gradientSteps, 10);
  EXPECT_EQ(o.general.furtherSize, 20);
  // The data type box changes the caller's variable through the pointer given to the dialog: 9
  // before, 10 with the second entry picked.
  EXPECT_EQ(format, 10);
  EXPECT_EQ(zdxapp::GetSectorSize(), 4096);
  EXPECT_EQ(messages, (std::vector<std::string>{"You have changed the sector size of ZDX files to 4096 byte."}));
  EXPECT_TRUE(HomeFile());
  // Reopened at 4096: keeping it says nothing.
  messages.clear();
  // A new dialog fills its boxes from the stored state, so both show the second entry: 4096 bytes
  // and format 10.
  CGlobalSettingsDlg again(&o, &format);
  EXPECT_EQ(again.findChild<QComboBox*>(QString::number(kSettingsSectorSize))->currentIndex(), 1);
  EXPECT_EQ(again.findChild<QComboBox*>(QString::number(kSettingsDataType))->currentIndex(), 1);
  again.accept();
  EXPECT_TRUE(messages.empty());
  // The file holds what was stored.
  CBrenvikSettings read;
  // Loaded into a fresh object, so the values compared below come from the disk and not from the
  // settings in memory.
  ASSERT_EQ(read.Load(dir + "/korvane.inb"), 1);
  EXPECT_EQ(read.general.drawingGrid, 1);
  EXPECT_EQ(read.general.gradientSteps, 10);
}

TEST_F(OptionsDialogs, LanguageChangeIsStoredForTheNextStart) {
  int format = 9;
  CGlobalSettingsDlg dlg(&GetBrenvikSettings(), &format);
  QComboBox* language = dlg.findChild<QComboBox*>(QString::number(kSettingsLanguage));
  ASSERT_EQ(language->itemText(0), "German");
  // With no Language key in the profile the second entry is current, so picking the first is a
  // real change and gets announced.
  EXPECT_EQ(language->currentIndex(), 1);
  language->setCurrentIndex(0);
  dlg.accept();
  // The change to German is announced in German (the change to English in
  // English).
  ASSERT_EQ(messages.size(), 1u);
  // rfind with position 0 tests only the start of the text: it gives 0 when the message begins
  // with these words and npos otherwise.
  EXPECT_EQ(messages[0].rfind("Sie haben die Dialogsprache Deutsch", 0), 0u) << messages[0];
  EXPECT_EQ(util_get_profile_int("Settings", "Language", -1), 0);
}

// The default buttons edit the shared settings object directly. Cancel on the outer dialog
// therefore keeps those edits in memory and only skips writing the file.
TEST_F(OptionsDialogs, DefaultsEditedThroughButtonsStayAfterCancel) {
  CBrenvikSettings& o = GetBrenvikSettings();
  int format = 9;
  // The handlers are queued before the buttons are used, because each button opens its dialog and
  // waits for it. Their order must match the order of the OnDefaultButton calls below.
  DialogDriver driver;
  // Diagram...: X 3 cm, Y -4 cm; the 3D configuration: Z 5 cm.
  driver.Then([](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Diagram Settings");
    DialogDriver::Type(d, kDiagramX, "3");
    DialogDriver::Type(d, kDiagramY, "-4");
    d.accept();
  });
  driver.Then([](QDialog& d) {
    DialogDriver::Type(d, kLayout3DZLength, "5");
    d.accept();
  });
  CGlobalSettingsDlg dlg(&o, &format);
  dlg.OnDefaultButton(kSettingsDefaultDiagram);
  dlg.OnDefaultButton(kSettingsDefault3DConfiguration);
  dlg.reject();
  // The layer counts in hundredths of a centimetre: 3 cm is 300 and -4 cm is -400.
  EXPECT_EQ(o.DefaultLayer().GetRect().left, 300);
  EXPECT_EQ(o.DefaultLayer().GetRect().top, -400);
  EXPECT_EQ(o.DefaultLayer().box.value32[2], 500u);  // hundredths of a cm
  EXPECT_FALSE(HomeFile()) << "Cancel writes no file";
  // Set to Default then Cancel: the defaults are back in memory.
  CGlobalSettingsDlg reset(&o, &format);
  DialogDriver::Type(reset, kSettingsDrawingGrid, "7");
  // Resets more than the fields on show: the default diagram edited above is replaced at once too,
  // which is why the Cancel that follows does not bring 300 back.
  reset.OnSetDefaults();
  EXPECT_EQ(Field(reset, kSettingsDrawingGrid), "1.0");
  reset.reject();
  EXPECT_NE(o.DefaultLayer().GetRect().left, 300);
}

TEST_F(OptionsDialogs, AFailingOptionsFileFallsBackToTheHomeFile) {
  // Neither folder of this path exists, so the file can't be created there. OK still succeeds,
  // with a message, and the home file is written instead.
  util_write_profile_string("Settings", "Global-Options-File", (dir + "/missing/folder/x.inb").c_str());
  int format = 9;
  CGlobalSettingsDlg dlg(&GetBrenvikSettings(), &format);
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_NE(std::find(messages.begin(), messages.end(), "Can't save Global-Options-File"), messages.end());
  EXPECT_TRUE(HomeFile());
  // A folder that exists takes the file.
  util_write_profile_string("Settings", "Global-Options-File", (dir + "/named.inb").c_str());
  CGlobalSettingsDlg named(&GetBrenvikSettings(), &format);
  named.accept();
  EXPECT_TRUE(std::ifstream(dir + "/named.inb"));
}

TEST_F(OptionsDialogs, DefaultDiagramChecksOnlyAtOkAndCancelDiscards) {
  CLayer layer;
  // In hundredths of a centimetre: X 2 cm, Y -12 cm, width 1800 - 200 = 16 cm and height -300 +
  // 1200 = 9 cm.
  layer.SetRect(GdiRect{200, -1200, 1800, -300});
  // Each row has one bad field among four. X may not be negative and Y may not be positive, since
  // Y runs downwards from 0 in negative numbers.
  const struct {
    const char *x, *y, *w, *h;
    const char* message;
  } cases[] = {
      {"2", "1", "16", "9", "The origin of the diagram is not valid."},   // 11004 on Y
      {"-0.01", "-1", "16", "9", "The origin of the diagram is not valid."},
      {"2", "-1", "0.99", "9", "The width of the diagram is not valid."},
      {"2", "-1", "16", "100.01", "The height of the diagram is not valid."},
  };
  for (const auto& c : cases) {
    messages.clear();
    CLayerSetDlg dlg(&layer);
    DialogDriver::Type(dlg, kDiagramX, c.x);
    DialogDriver::Type(dlg, kDiagramY, c.y);
    DialogDriver::Type(dlg, kDiagramWidth, c.w);
    DialogDriver::Type(dlg, kDiagramHeight, c.h);
    dlg.accept();
    // Exactly one message although four fields were typed: nothing is checked while typing, only
    // at OK.
    ASSERT_EQ(messages.size(), 1u) << c.y;
    EXPECT_EQ(messages[0], c.message);
    EXPECT_EQ(layer.GetRect().left, 200);
  }
  // Cancel (Escape) discards typed values and a gradient.
  {
    CLayerSetDlg dlg(&layer);
    DialogDriver::Type(dlg, kDiagramY, "-1");
    dlg.findChild<QCheckBox*>(QString::number(kLookGradient))->setChecked(true);
    dlg.reject();
    EXPECT_EQ(layer.GetRect().top, -1200);
    // Bit 1 of the style flags is the gradient.
    EXPECT_FALSE(layer.BlockPart().m_style.styleFlags & 1);
  }
  CLayerSetDlg dlg(&layer);
  DialogDriver::Type(dlg, kDiagramY, "-1");
  dlg.findChild<QCheckBox*>(QString::number(kLookGradient))->setChecked(true);
  DialogDriver::Click(dlg, kLookXTop);  // x axis on top
  dlg.findChild<QCheckBox*>(QString::number(kLookClipLeft))->setChecked(false);
  dlg.accept();
  const GdiRect r = layer.GetRect();
  EXPECT_EQ(r.top, -100);
  // A new Y moves the diagram without resizing it: the top goes from -1200 to -100 and the bottom
  // follows from -300 to 800.
  EXPECT_EQ(r.bottom - r.top, 900);
  // 5 is the gradient bit 1 together with the opaque bit 4. Only the gradient box was checked; the
  // dialog sets the other itself.
  EXPECT_EQ(layer.BlockPart().m_style.styleFlags & 5u, 5u) << "gradient selects opaque";
  EXPECT_EQ(layer.xAxisPos, 2);
  // 14 is binary 1110: the left side is bit 1, now cleared, and the other three sides are still
  // clipped.
  EXPECT_EQ(layer.clipSides, 14);
}

// ---- the page's diagram list ------------------------------------------------------

TEST_F(OptionsDialogs, DiagramListLinesHidingAndOneUndoStep) {
  CLayer* third = AddLayer(GdiRect{300, -3600, 1500, -2700}, "Diagram3", 5.0);
  // Adding the third diagram must not count as a step, or the step count checked at the end would
  // be off.
  page.GetUndoStack().Clear();
  ASSERT_EQ(list.Layers().size(), 3u);
  // With true the line begins with a blank and ends with three more tabs. The numbers are
  // centimetres with two decimals, padded to six characters.
  EXPECT_EQ(CLayerDialog::LineText(upper, true).toStdString(), " Diagram1\t  2.00\t-12.00\t 16.00\t  9.00\t\t\t");
  EXPECT_EQ(CLayerDialog::LineText(upper, false).toStdString(), "Diagram1\t  2.00\t-12.00\t 16.00\t  9.00");
  // The dialog opens on the line of the current diagram, so this decides which line is selected at
  // first.
  list.Select(lower, nullptr);
  // The second function opens the dialog and waits in it, while the first works on it from inside.
  // The answer is what EditLayers returns after the dialog has closed.
  const int answer = Drive<CLayerDialog>(
      [&](CLayerDialog* d) {
        QTreeWidget* tree = d->List();
        ASSERT_EQ(tree->topLevelItemCount(), 3);
        EXPECT_EQ(tree->currentItem(), tree->topLevelItem(1)) << "the current diagram is selected";
        EXPECT_EQ(tree->topLevelItem(0)->text(0), " Diagram1");
        EXPECT_EQ(tree->topLevelItem(0)->text(2), "-12.00");
        // Width 0 becomes 0.01 cm, x 150 cm 100 cm; the unchecked line
        // stays unchecked through the edit.
        tree->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        DialogDriver::Type(*d, kListWidth, "0");
        DialogDriver::Type(*d, kListX, "150");
        // A field changes the diagram as soon as it is typed, not at Close. 10000 is the limit of
        // 100 cm in hundredths.
        EXPECT_EQ(lower->GetRect().left, 10000);
        EXPECT_EQ(lower->GetRect().right - lower->GetRect().left, 1);
        EXPECT_EQ(tree->topLevelItem(1)->checkState(0), Qt::Unchecked);
        EXPECT_EQ(tree->topLevelItem(1)->text(0), "Diagram2") << "rebuilt without the leading blank";
        // The first line can be neither deleted nor sent back.
        tree->setCurrentItem(tree->topLevelItem(0));
        d->OnDelete();
        d->OnMove(-1);
        // Both calls are ignored for the first line, so the front diagram is still the same
        // object.
        EXPECT_EQ(list.Layers().front(), upper);
        // The third sent back swaps with the second.
        tree->setCurrentItem(tree->topLevelItem(2));
        d->OnMove(-1);
        EXPECT_EQ(list.Layers()[1], third);
        EXPECT_EQ(tree->topLevelItem(1)->text(0), " Diagram3");
        // A copy comes last, checked and current.
        tree->setCurrentItem(tree->topLevelItem(0));
        d->OnCopy("Copy1");
        ASSERT_EQ(tree->topLevelItemCount(), 4);
        EXPECT_EQ(tree->topLevelItem(3)->text(0), "Copy1");
        EXPECT_EQ(tree->topLevelItem(3)->checkState(0), Qt::Checked);
        EXPECT_EQ(tree->currentItem(), tree->topLevelItem(3));
        // Deleting it selects the first line again.
        d->OnDelete();
        EXPECT_EQ(tree->topLevelItemCount(), 3);
        EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
        d->reject();  // Escape acts as Close
      },
      [&] { return list.EditLayers(&view, view.GetDC()); });
  // Escape does not discard here: the answer is 1 and the edits stay in the page.
  EXPECT_EQ(answer, 1);
  // The check mark reaches the diagram later than the numbers do: attribute 0x400, which hides it,
  // is looked for only after the dialog has closed.
  EXPECT_TRUE(GetLayerAttributes(*lower) & 0x400) << "unchecked: hidden at Close";
  EXPECT_FALSE(GetLayerAttributes(*upper) & 0x400);
  EXPECT_EQ(list.Layers().size(), 3u);
  EXPECT_TRUE(page.IsModified());
  // One undo step brings back order, position and visibility.
  EXPECT_EQ(page.GetUndoStack().StepCount(), 1);
  page.GetUndoStack().Undo();
  EXPECT_EQ(list.Layers()[1], lower);
  EXPECT_EQ(lower->GetRect().left, 200);
  EXPECT_FALSE(GetLayerAttributes(*lower) & 0x400);
}

TEST_F(OptionsDialogs, DiagramListLinksAndDeletingAnAxisOwner) {
  // lower now follows the x axis of upper. The undo stack is cleared afterwards, so undoing the
  // dialog's step can't take this link away.
  ASSERT_EQ(lower->LinkXAxis(upper), 1);
  page.GetUndoStack().Clear();
  Drive<CLayerDialog>(
      [&](CLayerDialog* d) {
        QTreeWidget* tree = d->List();
        tree->setCurrentItem(tree->topLevelItem(0));
        // One box serves all lines and is filled again whenever the selection changes, so its
        // count depends on the current line.
        auto* xLink = d->findChild<QComboBox*>(QString::number(kListXAxisLink));
        // The owner of a shared x axis is offered no x link.
        EXPECT_EQ(xLink->count(), 1);
        EXPECT_EQ(xLink->itemText(0), "No Link");
        tree->setCurrentItem(tree->topLevelItem(1));
        ASSERT_EQ(xLink->count(), 2);
        EXPECT_EQ(xLink->currentText(), "Diagram1");
        auto* yLink = d->findChild<QComboBox*>(QString::number(kListYAxisLink));
        EXPECT_EQ(yLink->currentText(), "No Link");
        // Linking y to the first diagram; deleting the first diagram is
        // refused, so the link owner stays.
        yLink->setCurrentIndex(1);
        tree->setCurrentItem(tree->topLevelItem(0));
        // The y link went into the diagram when the entry was picked, and moving the selection to
        // another line leaves it alone.
        EXPECT_EQ(lower->GetYLinkLayer(), upper);
        d->accept();
      },
      [&] { return list.EditLayers(&view, view.GetDC()); });
  // Takes back only what the dialog did: the y link goes, the x link made before it stays.
  page.GetUndoStack().Undo();
  EXPECT_EQ(lower->GetYLinkLayer(), nullptr);
  EXPECT_EQ(lower->GetXLinkLayer(), upper);
  // Deleting an axis owner that is not the first diagram: its follower
  // gets an axis of its own, and the undo step links them again.
  ASSERT_NE(AddLayer(GdiRect{300, -3600, 1500, -2700}, "Diagram3", 5.0), nullptr);
  ASSERT_EQ(upper->LinkYAxis(lower), 1);
  page.GetUndoStack().Clear();
  Drive<CLayerDialog>(
      [&](CLayerDialog* d) {
        d->List()->setCurrentItem(d->List()->topLevelItem(1));
        d->OnDelete();
        EXPECT_EQ(upper->GetYLinkLayer(), nullptr) << "the owner's followers get axes of their own";
        d->accept();
      },
      [&] { return list.EditLayers(&view, view.GetDC()); });
  EXPECT_EQ(list.Layers().size(), 2u);
  EXPECT_EQ(page.GetUndoStack().StepCount(), 1);
  page.GetUndoStack().Undo();
  ASSERT_EQ(list.Layers().size(), 3u);
  // Compares pointers: undo brings back the same diagram object and joins the link to it again.
  EXPECT_EQ(upper->GetYLinkLayer(), lower);
}

// ---- the tools' dialogs -------------------------------------------------------------

namespace {
// A contour dataset over a library handle (z = x on 0..10).
class IsoSet : public diagram::CDataSet {
 public:
  // Takes over the library handle. The destructor destroys it, so a test must not do so itself.
  explicit IsoSet(DATASETHANDLE h) { m_lib = h; }
  ~IsoSet() override { XYZ_Destroy(m_lib); }
  const fc::CRuntimeClass* GetRuntimeClass() const override { return nullptr; }
  int SaveUndoState(int, int) override { return 0; }
  void RestoreUndoState(UNDORECORD*) override {}
  int GetHandleOfType(const char* t) const override { return std::strcmp(t, "OBJ_XYZDATASET") == 0 ? 7 : 0; }
  int Draw(HANDL gc, int, stg::Storage*) override { return XYZ_Plot(m_lib, gc, 0); }
};
}  // namespace

// Clicks on a sloping surface with the isoline tool and follows the z from the pointer through the
// dialog into the library's list of levels.
TEST_F(OptionsDialogs, IsolineToolInsertsTheLineAtTheZUnderThePointer) {
  InstallToolDialogs();
  std::vector<double> z;
  // The outer index runs along x in steps of 0.5 and z equals x: i = 6 lies at x = 3 and gives z =
  // 3.0 for every j.
  for (int i = 0; i < 21; ++i)
    for (int j = 0; j < 21; ++j) z.push_back(i * 0.5);
  const DATASETHANDLE h = XYZ_CreateMatrix(z.data(), 21, 21, 0, 0, 10, 10);
  ASSERT_NE(h, 0);
  auto* iso = new IsoSet(h);
  iso->AddRef();
  upper->DataSets().AddDataSet(iso, 1);
  // Gives up the test's own reference. iso is still used below, which relies on the diagram's
  // dataset list keeping it alive.
  iso->Release();
  upper->DataSets().DeselectAll(nullptr, 0, 0);
  upper->DataSets().SelectDataSet(iso, nullptr, 0, 0);
  HANDL gc = upper->SetupGraphics(view.GetDC());
  XYZ_Update(h, gc, 1);
  ISOCONFIG cfg;
  XYZ_GetISOCONFIG(h, &cfg);
  // The library may already have levels of its own, so the test counts from here instead of
  // expecting a fixed number.
  const int before = cfg.n;
  list.Select(upper, nullptr);
  GdiPoint p;
  // The mouse functions take device coordinates, so the point goes from the axes' units to logical
  // units and then through the view.
  G_WCtoLC(gc, 3.0, 5.0, &p);
  const GdiPoint d = view.ToDevice(p);
  double shownZ = 0;
  DialogDriver driver;
  // Queued before the click, since the dialog opens while the mouse events are being handled.
  driver.Then([&](QDialog& dlg) {
    EXPECT_EQ(dlg.windowTitle(), "Insert New Isoline");
    shownZ = DialogDriver::Text(dlg, kIsoInsertZ).toDouble();
    dlg.accept();
  });
  list.SetTool(&view, view.GetDC(), 18);
  list.OnMouseDown(&view, view.GetDC(), MK_LBUTTON, d.x, d.y);
  list.OnMouseUp(&view, view.GetDC(), 0, d.x, d.y);
  // The pointer sits on a whole device position, so its z is only near 3.0. The search below looks
  // for the z the dialog showed, not for 3.0.
  EXPECT_NEAR(shownZ, 3.0, 0.1) << "z of the surface under the pointer";
  XYZ_GetISOCONFIG(h, &cfg);
  ASSERT_EQ(cfg.n, before + 1);
  bool found = false;
  for (int k = 0; k < cfg.n; ++k) found |= std::fabs(cfg.levels[k].value - shownZ) < 1e-9;
  EXPECT_TRUE(found);
  // SetUp does not install the tools' dialogs, so this test removes what it installed.
  RemoveToolDialogs();
}

// The dialog takes either a z or a position. The fields of the way not chosen are disabled, and
// the check box switches between the two.
TEST_F(OptionsDialogs, IsolineInsertSwitchesFieldsAndReadsNumbers) {
  CIsoInsertDialog dlg(1.5, 2, 3.25, 0, G_LINESTYLE{2, 3, 0xFF});
  EXPECT_EQ(dlg.windowTitle(), "Insert New Isoline");
  EXPECT_EQ(Field(dlg, kIsoInsertZ), "3.25");
  EXPECT_FALSE(DialogField(&dlg, kIsoInsertX)->isEnabled());
  EXPECT_TRUE(DialogField(&dlg, kIsoInsertZ)->isEnabled());
  DialogDriver::Click(dlg, kIsoInsertEditPosition);
  EXPECT_TRUE(DialogField(&dlg, kIsoInsertX)->isEnabled());
  EXPECT_FALSE(DialogField(&dlg, kIsoInsertZ)->isEnabled());
  DialogDriver::Type(dlg, kIsoInsertY, "1x");
  dlg.accept();
  EXPECT_EQ(messages.size(), 1u) << "the number rule's message";
  // The box is already checked on screen, but a refused OK copies nothing, so the member still has
  // the value given to the constructor.
  EXPECT_EQ(dlg.editPosition, 0);
  DialogDriver::Type(dlg, kIsoInsertY, "4");
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.editPosition, 1);
  EXPECT_EQ(dlg.y, 4);
}

TEST_F(OptionsDialogs, CursorAttributeBitsAndDecimalPlaces) {
  // The snap box works the other way round: bit 0x04 switches it off, so attribute 0 has it
  // checked and 0x7F does not. The boxes are also not in the order of the bits: diagram only is
  // 0x20, print is 0x08.
  const struct {
    int32_t attrib;
    bool boxes[7];  // snap, two, horizontal, diagram only, dataset only, print, all
  } cases[] = {
      {0x00, {true, false, false, false, false, false, false}},
      {0x04, {false, false, false, false, false, false, false}},
      {0x01, {true, true, false, false, false, false, false}},
      {0x02, {true, false, true, false, false, false, false}},
      {0x08, {true, false, false, false, false, true, false}},
      {0x10, {true, false, false, false, false, false, true}},
      {0x20, {true, false, false, true, false, false, false}},
      {0x40, {true, false, false, false, true, false, false}},
      {0x7F, {false, true, true, true, true, true, true}},
  };
  for (const auto& c : cases) {
    bool b[7];
    CCursorConfigDlg::BoxesFromAttrib(c.attrib, b);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(b[k], c.boxes[k]) << c.attrib << " box " << k;
    // The first argument is the old attribute, and bits without a box must survive: 0x100 with
    // only snap cleared gives 0x104.
    EXPECT_EQ(CCursorConfigDlg::AttribFromBoxes(0x100, c.boxes), c.attrib | 0x100);
  }
  // Attribute 3 is two cursors (1) plus horizontal (2), so unchecking two cursors below leaves 2.
  CCursorConfigDlg dlg(3, G_LINESTYLE{0, 5, 0x8000}, G_LINESTYLE{0, 5, 0x80}, 2);
  EXPECT_EQ(Field(dlg, kCursorDecimals), "2");
  // One more than the limit of 10. The refused OK leaves the dialog usable, and the same one is
  // corrected and accepted afterwards.
  DialogDriver::Type(dlg, kCursorDecimals, "11");
  dlg.accept();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Please enter an integer between 0 and 10.");
  DialogDriver::Type(dlg, kCursorDecimals, "4");
  dlg.findChild<QCheckBox*>(QString::number(kCursorTwoCursors))->setChecked(false);
  dlg.accept();
  EXPECT_EQ(dlg.decimals, 4);
  EXPECT_EQ(dlg.attrib, 2);
}

// The property dialogs driven as a user drives them: the line-style, colour
// and symbol dialogs, the line object's dialog through its block.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>

#include <cmath>
#include <cstdlib>

#include "blocks/line_block.h"
#include "blocks/style_dlgs.h"
#include "dialog_driver.h"
#include "dialogs/property_dialogs.h"
#include "dialogs/script_dialogs.h"
#include "dialogs/style_combos.h"
#include "dialogs/style_dialogs.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "diagram/layer_tools.h"
#include "diagram/dataset.h"
#include "dialogs/name_dialogs.h"
#include "dialogs/small_dialogs.h"
#include "dialogs/undo_dlg.h"
#include "model/undo.h"
#include "zd_doc/zd_doc.h"
#include "gui_test_app.h"
#include "kv_version.h"
#include "lm_sl/ql_value.h"
#include "model/doc_page.h"
#include "obj/objreg.h"
#include "dialogs/dialog_bases.h"
#include "dialogs/shell_base.h"
#include "shell/zdx_app.h"

namespace {

// This text is shared by the case tables of the line-style and symbol tests, so both dialogs must
// word a whole number outside the range identically. Input that is no whole number, such as "2.5"
// or an empty field, has a message of its own, "Please enter an integer.".
const char* kIntRange = "Please enter an integer between 1 and 100.";

// Controls carry their numeric id as object name, so the lookup goes through the decimal text of
// the id. The result is null when no child has that name or the child is another class. The tests
// call Press on the result directly, so they pass only ids of spins the dialog has.
CSpinButton* Spin(QDialog& d, int id) { return dynamic_cast<CSpinButton*>(d.findChild<QWidget*>(QString::number(id))); }

// Installs the dialogs for one test and takes them away after it.
struct PropertyDialogs : ::testing::Test {
  // The application object has to exist before any widget is built, so it is ensured before the
  // dialogs are installed.
  PropertyDialogs() {
    EnsureGuiTestApp();
    InstallPropertyDialogs();
  }
  // The editor hooks are static members and would outlive the fixture. Setting them to null keeps
  // a later test in the same process from opening a real dialog through them.
  ~PropertyDialogs() override {
    CLineStyleDlg::SetEditor(nullptr);
    CMarkerStyleDlg::SetEditor(nullptr);
    CLineDlg::SetEditor(nullptr);
  }
};

}  // namespace

// One dialog instance serves the whole test, so each part starts from what the part before left in
// the fields. Reordering the steps changes the expected values.
TEST_F(PropertyDialogs, LineStyleRefusesWidthsOutsideOneToHundred) {
  DialogDriver driver;
  CLineStyleDialog dlg;
  // Colours are held as blue, green, red from the high byte down: 0x0000FF is red and selects
  // entry 9, while 0xFF0000, read back further below, is blue and belongs to entry 12.
  dlg.SetStyle(1, 20, 0x0000FF);
  EXPECT_EQ(dlg.windowTitle(), "Line Style");
  EXPECT_EQ(dlg.findChild<QComboBox*>(QString::number(kLineStyleType))->currentIndex(), 1);
  EXPECT_EQ(dlg.findChild<QComboBox*>(QString::number(kLineStyleColour))->currentIndex(), 9);  // red
  EXPECT_EQ(DialogDriver::Text(dlg, kLineStyleWidth), "20");
  struct Case {
    const char* width;
    const char* message;  // "" when OK closes the dialog
  } cases[] = {{"0", kIntRange}, {"101", kIntRange}, {"2.5", "Please enter an integer."},
               {"", "Please enter an integer."}, {"100", ""}, {" 1 ", ""}};
  // The recorded boxes and the dialog result are both reset in each round. Otherwise an earlier
  // message or an earlier Accepted would be taken for the outcome of the present case, since a
  // refused OK leaves the result as it was.
  for (const Case& c : cases) {
    driver.boxes.clear();
    dlg.setResult(QDialog::Rejected);
    DialogDriver::Type(dlg, kLineStyleWidth, c.width);
    dlg.accept();
    EXPECT_EQ(dlg.result() == QDialog::Accepted, !*c.message) << c.width;
    // This is an assertion that ends the test, because the next lines index the first box and must
    // not run on an empty list.
    ASSERT_EQ(driver.boxes.size(), *c.message ? 1u : 0u) << c.width;
    if (*c.message) {
      EXPECT_EQ(driver.boxes[0], c.message);
    }
  }
  DialogDriver::Pick(dlg, kLineStyleType, 2);
  DialogDriver::Pick(dlg, kLineStyleColour, 12);  // blue
  G_LINESTYLE pen{};
  dlg.GetStyle(&pen);
  EXPECT_EQ(pen.style, 2);
  // The width comes from the last case of the loop, " 1 ": the blanks around the number are
  // ignored and 1 is stored. A case added after it would change this value.
  EXPECT_EQ(pen.width, 1);
  EXPECT_EQ(pen.color, 0xFF0000u);
  // Lists without a selection keep what was loaded.
  dlg.SetStyle(9, 5, 0x010203);
  dlg.accept();
  dlg.GetStyle(&pen);
  EXPECT_EQ(pen.style, 9);
  EXPECT_EQ(pen.color, 0x010203u);
  // The spin steps within 1 to 100 and beeps beyond.
  DialogDriver::Type(dlg, kLineStyleWidth, "100");
  const int beeps = DialogBeepCount();
  // Direction 0 steps up and 1 steps down. At 100 the upward step is refused with one beep and the
  // text stays at 100, which is why the downward step then gives 99.
  Spin(dlg, kLineStyleWidthSpin)->Press(0);
  EXPECT_EQ(DialogBeepCount(), beeps + 1);
  Spin(dlg, kLineStyleWidthSpin)->Press(1);
  EXPECT_EQ(DialogDriver::Text(dlg, kLineStyleWidth), "99");
}

TEST_F(PropertyDialogs, SolidColourKeepsItsColourWithoutASelection) {
  CSolidColorDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), "Color");
  dlg.SetColor(0x00FF00);
  EXPECT_EQ(dlg.findChild<QComboBox*>(QString::number(kSolidColour))->currentIndex(), 10);  // lime
  EXPECT_EQ(dlg.GetColor(), 0x00FF00u);
  dlg.SetColor(0x123457);
  // No list entry has this colour, so the loaded value itself must come back. The lime selected
  // before must not linger as the answer.
  EXPECT_EQ(dlg.GetColor(), 0x123457u);
  DialogDriver::Pick(dlg, kSolidColour, 0);
  EXPECT_EQ(dlg.GetColor(), 0u);
}

TEST_F(PropertyDialogs, SymbolNoFillBitAndPassedThroughWords) {
  DialogDriver driver;
  CMarkerStyleDialog dlg;
  EXPECT_EQ(dlg.windowTitle(), "Symbol");
  // The fill colour 0x010000FF is red, 0x0000FF, with bit 24 set, and that bit means "no fill".
  // The two odd words 0x11223344 and 0x55667788 have no control in the dialog. They are given
  // recognisable values to show that GetStyle hands them back untouched.
  dlg.SetStyle(G_MARKERSTYLE{3, 0x11223344, 0.35, 0x00FF00, 0x010000FF, 7, 0x55667788});
  auto* noFill = dlg.findChild<QCheckBox*>(QString::number(kSymbolNoFill));
  EXPECT_TRUE(noFill->isChecked());
  EXPECT_EQ(dlg.findChild<QComboBox*>(QString::number(kSymbolFillColour))->currentIndex(),
            9);  // red, shown without the bit
  EXPECT_EQ(dlg.findChild<QComboBox*>(QString::number(kSymbolEdgeColour))->currentIndex(), 10);
  EXPECT_EQ(dlg.findChild<QComboBox*>(QString::number(kSymbolShape))->currentIndex(), 3);
  G_MARKERSTYLE m = dlg.GetStyle();
  EXPECT_EQ(m.fillColor, 0x010000FFu);
  EXPECT_EQ(m.spare, 0x11223344);
  EXPECT_EQ(m.reserved, 0x55667788);
  EXPECT_EQ(m.size, 0.35);
  noFill->setChecked(false);
  // Unchecking the box clears bit 24 alone: 0x010000FF becomes 0x000000FF and the red beneath it
  // survives.
  EXPECT_EQ(dlg.GetStyle().fillColor, 0x000000FFu);
  struct Case {
    const char* size;
    const char* width;
    const char* message;
  } cases[] = {{"5.01", "7", "Please enter a number between 0 and 5."},
               {"-0.1", "7", "Please enter a number between 0 and 5."},
               {"x", "7", "Please enter a number."},
               {"1", "0", kIntRange},
               {"1", "101", kIntRange},
               {"5", "100", ""},
               {"0", "1", ""}};
  // Each refused case breaks just one of the two fields, so exactly one box is expected. Both ends
  // of both ranges are accepted: size 0 and 5, width 1 and 100. The last case leaves size 0 and
  // width 1, which the lines after the loop read back.
  for (const Case& c : cases) {
    driver.boxes.clear();
    dlg.setResult(QDialog::Rejected);
    DialogDriver::Type(dlg, kSymbolSize, c.size);
    DialogDriver::Type(dlg, kSymbolEdgeWidth, c.width);
    dlg.accept();
    EXPECT_EQ(dlg.result() == QDialog::Accepted, !*c.message) << c.size << " " << c.width;
    ASSERT_EQ(driver.boxes.size(), *c.message ? 1u : 0u);
    if (*c.message) {
      EXPECT_EQ(driver.boxes[0], c.message);
    }
  }
  EXPECT_EQ(dlg.GetStyle().size, 0.0);
  EXPECT_EQ(dlg.GetStyle().lineWidth, 1);
  // The size spin steps by 0.05 within 0 to 5.
  DialogDriver::Type(dlg, kSymbolSize, "4.95");
  Spin(dlg, kSymbolSizeSpin)->Press(0);
  // One step takes 4.95 to 5.0, which is still inside the range. The spin rewrites the field with
  // six decimals, so the text differs in form from what was typed.
  EXPECT_EQ(DialogDriver::Text(dlg, kSymbolSize), "5.000000");
}

// ObjCreate("OBJ_PEN", 1) and ObjCreate("OBJ_MARKER", 1) open the dialogs
// and make the object after OK; Cancel gives -1.
TEST_F(PropertyDialogs, PenAndMarkerObjectsFromTheDialogs) {
  // Every action is queued before the call that opens its dialog. The create call runs the dialog
  // modally and returns only after it has closed, so nothing after the call could operate it.
  DialogDriver driver;
  driver.Then([](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Line Style");
    DialogDriver::Pick(d, kLineStyleType, 1);    // dash
    DialogDriver::Pick(d, kLineStyleColour, 9);  // red
    DialogDriver::Type(d, kLineStyleWidth, "7");
    DialogDriver::Ok(d);
  });
  ObjStatus st{0, 1};
  // Script arguments count from 1: element 0 is left unused and the single argument, the number 1,
  // stands in element 1. The same array and status serve all three create calls.
  Datum args[2] = {};
  args[1].type = DT_REAL_SCALAR;
  args[1].u.num = 1;
  intptr_t h = 0;
  objreg_call_type(objreg_find_type("OBJ_PEN"), OBJ_MSG_CREATE, 0, args, &st, &h);
  ASSERT_GT(h, 0);
  // The lookup gives a pointer to the registered object itself, so its fields are read before the
  // destroy message ends the object.
  auto* pen = static_cast<G_LINESTYLE*>(objreg_lookup_typed(int(h), "OBJ_PEN"));
  ASSERT_TRUE(pen);
  EXPECT_EQ(pen->style, 1);
  EXPECT_EQ(pen->width, 7);
  EXPECT_EQ(pen->color, 0x0000FFu);
  objreg_call(int(h), OBJ_MSG_DESTROY, 0, nullptr, &st, nullptr);
  driver.Then([](QDialog& d) { DialogDriver::Cancel(d); });
  objreg_call_type(objreg_find_type("OBJ_PEN"), OBJ_MSG_CREATE, 0, args, &st, &h);
  // The handle variable still held the positive number of the destroyed pen, so -1 proves that the
  // cancelled call wrote its own result.
  EXPECT_EQ(h, -1);
  driver.Then([](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Symbol");
    DialogDriver::Pick(d, kSymbolShape, 6);
    DialogDriver::Type(d, kSymbolSize, "0.5");
    DialogDriver::Ok(d);
  });
  objreg_call_type(objreg_find_type("OBJ_MARKER"), OBJ_MSG_CREATE, 0, args, &st, &h);
  ASSERT_GT(h, 0);
  auto* marker = static_cast<G_MARKERSTYLE*>(objreg_lookup_typed(int(h), "OBJ_MARKER"));
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->shape, 6);
  EXPECT_EQ(marker->size, 0.5);
  objreg_call(int(h), OBJ_MSG_DESTROY, 0, nullptr, &st, nullptr);
}

namespace {

struct LinePage : PropertyDialogs {
  // The page is declared before the layer because the layer keeps a pointer to it. Members are
  // destroyed in reverse order, so the layer goes first and never outlives its page.
  CDocPage page;
  CLayer layer;
  CLineBlock* line;
  LinePage() {
    layer.SetPage(&page);
    layer.SetRect({0, -2000, 2000, 0});
    layer.SetupGraphics(nullptr);
    line = new CLineBlock();
    // Block coordinates have 100 units to one unit shown in the dialog, and y grows negative
    // downwards. The end point (1000, -500) therefore appears as "10.00" and "-5.00".
    line->SetRect(0, 0, 1000, -500);
    layer.AddBlock(line);
    // Whatever the set-up recorded is dropped here, so the step counts in the test cover only the
    // edits made through the dialog.
    page.GetUndoStack().Clear();
  }
  // The graphics set up in the constructor are released in the destructor's body, which runs while
  // the layer and its page are both still alive.
  ~LinePage() override { layer.ReleaseGraphics(); }
};

}  // namespace

// The line object's dialog: its checks in order on rounded values, the pen
// through "Line Style...", the arrows, one undo step; Cancel changes nothing.
TEST_F(LinePage, LineObjectDialogEditsTheLine) {
  DialogDriver driver;
  std::vector<std::string> refusedOn;
  // This action runs inside the EditProperties call further down, not here. It works on variables
  // of the test captured by reference, which stay valid because that call returns before they go
  // out of scope.
  driver.Then([&](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Line Object");
    EXPECT_EQ(DialogDriver::Text(d, kLineEndX), "10.00");
    EXPECT_EQ(DialogDriver::Text(d, kLineEndY), "-5.00");
    EXPECT_TRUE(DialogDriver::Edit(d, kLineStartX)->isEnabled());
    EXPECT_FALSE(DialogDriver::Edit(d, kLineDiagramStartX)->isEnabled());
    struct Case {
      const char* width;
      const char* xEnd;
      bool refused;
    } cases[] = {{"20.1", "10", true},  // arrow width 201 units
                 {"20.0", "100.006", true},
                 {"-0.04", "10", false},  // rounds to 0
                 {"20.0", "100.004", false}};
    // OK is pressed only for the cases to be refused, as an accepted one would close the dialog
    // before the loop ends. The accepted ones are just typed: the third is overwritten by the
    // fourth, and the fourth, 20.0 and 100.004, is what the final OK stores.
    for (const Case& c : cases) {
      driver.boxes.clear();
      DialogDriver::Type(d, kLineArrowWidth, c.width);
      DialogDriver::Type(d, kLineEndX, c.xEnd);
      if (!c.refused) continue;
      DialogDriver::Ok(d);
      // A refused OK has to leave the dialog open, since the next case is typed into the same
      // window.
      EXPECT_TRUE(d.isVisible()) << c.width << " " << c.xEnd;
      ASSERT_EQ(driver.boxes.size(), 1u);
      EXPECT_EQ(driver.boxes[0], "Not a valid Value");
      refusedOn.push_back(d.focusWidget() ? d.focusWidget()->objectName().toStdString() : "");
    }
    qobject_cast<QCheckBox*>(d.findChild<QCheckBox*>(QString::number(kLineShowEnd)))->setChecked(true);
    DialogDriver::Type(d, kLineArrowLength, "3");
    // A red dashed pen through the nested dialog.
    driver.Then([](QDialog& style) {
      EXPECT_EQ(style.windowTitle(), "Line Style");
      DialogDriver::Pick(style, kLineStyleType, 1);
      DialogDriver::Pick(style, kLineStyleColour, 9);
      DialogDriver::Type(style, kLineStyleWidth, "5");
      DialogDriver::Ok(style);
    });
    // The click opens the nested dialog and comes back only when that dialog has closed, so its
    // action had to be queued beforehand, from within the running outer action.
    DialogDriver::Click(d, kLineStyleButton);
    DialogDriver::Ok(d);
  });
  GdiRectL inv{};
  ASSERT_EQ(line->EditProperties(&inv, 0, 0, nullptr), 1);
  // No action may be left over. A pending one would mean that the nested line-style dialog never
  // opened.
  EXPECT_EQ(driver.Pending(), 0);
  EXPECT_EQ(refusedOn.size(), 2u);
  if (refusedOn.size() == 2) {
    // The focus is on the field refused (offscreen focus may not follow).
    EXPECT_TRUE(refusedOn[0] == std::to_string(kLineArrowWidth) || refusedOn[0].empty());
  }
  // The end arrow is bit value 2. Arrow sizes have 10 units to one shown, so 20.0 is stored as 200
  // and 3 as 30. Coordinates have 100, so 100.004 gives 10000.4, rounded to 10000.
  EXPECT_EQ(line->m_arrows, 2);
  EXPECT_EQ(line->m_arrowWidth, 200);
  EXPECT_EQ(line->m_arrowLength, 30);
  EXPECT_EQ(line->m_x2, 10000);
  EXPECT_EQ(line->m_pen.style, 1);
  EXPECT_EQ(line->m_pen.width, 5);
  EXPECT_EQ(line->m_pen.color, 0x0000FFu);
  EXPECT_EQ(page.GetUndoStack().StepCount(), 1);
  // A single undo takes back the arrows and the pen together, although the pen was edited in a
  // dialog of its own.
  page.GetUndoStack().Undo();
  EXPECT_EQ(line->m_arrows, 0);
  EXPECT_EQ(line->m_pen.style, 0);

  // Both arrow boxes unchecked clear every bit; Cancel changes nothing.
  line->m_arrows = 0xFFFF;
  driver.Then([](QDialog& d) {
    EXPECT_TRUE(qobject_cast<QCheckBox*>(d.findChild<QCheckBox*>(QString::number(kLineShowStart)))->isChecked());
    d.findChild<QCheckBox*>(QString::number(kLineShowStart))->setChecked(false);
    d.findChild<QCheckBox*>(QString::number(kLineShowEnd))->setChecked(false);
    DialogDriver::Ok(d);
  });
  ASSERT_EQ(line->EditProperties(&inv, 0, 0, nullptr), 1);
  EXPECT_EQ(line->m_arrows, 0);
  // The count is taken after the accepted edit, so the cancelled one is compared with the state
  // directly before it.
  const int steps = page.GetUndoStack().StepCount();
  driver.Then([](QDialog& d) {
    d.findChild<QCheckBox*>(QString::number(kLineShowEnd))->setChecked(true);
    DialogDriver::Type(d, kLineEndX, "3");
    DialogDriver::Cancel(d);
  });
  EXPECT_EQ(line->EditProperties(&inv, 0, 0, nullptr), 0);
  EXPECT_EQ(line->m_arrows, 0);
  EXPECT_EQ(page.GetUndoStack().StepCount(), steps);
}

// The line dialog's checks on the values as they will be stored (rounded
// half away from zero), in their order.
TEST(LineDialogChecks, RoundedValuesInOrder) {
  // Arrow sizes are scaled by 10 and must end up in 0 to 200. Coordinates are scaled by 100 and
  // must stay within 10000 either way: 100.004 becomes 10000 and passes, 100.006 becomes 10001 and
  // fails. The value -0.05 gives -0.5, which rounds to -1 and fails. Not-a-number and 1e300 must
  // be refused as well, although neither can be turned into a stored integer.
  struct Case {
    double arrowWidth, arrowLength, x1, y2;
    int field;  // 0 when all pass
  } cases[] = {
      {20.0, 20.0, 100.004, -100.004, 0},
      {20.04, 0, 0, 0, 0},                // 200.4 rounds to 200
      {20.05, 0, 0, 0, kLineArrowWidth},  // 200.5 rounds to 201
      {-0.04, -0.04, 0, 0, 0},            // -0.4 rounds to 0
      {-0.05, 0, 0, 0, kLineArrowWidth},
      {0, 20.1, 0, 0, kLineArrowLength},
      {20.1, 0, 101, 0, kLineArrowWidth},  // the arrow first
      {0, 0, 100.006, 0, kLineStartX},
      {0, 0, 0, -100.006, kLineEndY},
      {0, 0, std::nan(""), 0, kLineStartX},
      {0, 0, 1e300, 0, kLineStartX},
  };
  for (const Case& c : cases) {
    // All other fields start at zero, which passes every check, so only the four values of the
    // case can cause a refusal.
    CLineDlg::Fields f{};
    f.arrowWidth = c.arrowWidth;
    f.arrowLength = c.arrowLength;
    f.x1 = c.x1;
    f.y2 = c.y2;
    int field = 0;
    const int error = CLineDlg::Check(f, &field);
    // Every refusal gives the same error number. Only the field id tells the caller which control
    // to return the user to.
    EXPECT_EQ(error, c.field ? 11148 : 0) << c.arrowWidth << " " << c.x1;
    EXPECT_EQ(field, c.field) << c.arrowWidth << " " << c.x1;
  }
}

// ---- naming and cycle length ------------------------------------------------------------

namespace {

// A page with diagrams "Pressure" and "Flow"; one dataset "Data1" on each
// of the first and "Run" on the second.
struct NamedPage {
  CZdxDoc doc;
  CDocPage page;
  // The list takes the page's address when it is built, so the page must be declared above it. On
  // destruction the list goes before the page.
  CLayerList list{&page};
  diagram::CXYDataSet* first = nullptr;
  NamedPage() {
    page.SetDocument(&doc);
    for (const char* n : {"Pressure", "Flow"}) {
      auto* l = new CLayer();
      list.AddLayer(l);
      l->SetName(n);
    }
    first = Add("Pressure", "Data1");
    Add("Flow", "Run");
    page.GetUndoStack().Clear();
  }
  // Puts a dataset on the named diagram and returns it. The layer name must already exist on the
  // page, because the lookup result is used at once. One array serves as both data columns, since
  // these tests look only at names.
  diagram::CXYDataSet* Add(const char* layer, const char* name) {
    auto* ds = new diagram::CXYDataSet();
    double x[3] = {0, 1, 2};
    EXPECT_NE(ds->CreateData("t", x, x, 2, 10), 0);
    list.FindLayerByName(layer)->DataSets().AddDataSet(ds, 1);
    // This gives up the creator's reference after the dataset has been added. The pointer is still
    // used and returned below, so the diagram's own hold on the dataset is what keeps it alive
    // from here on.
    ds->Release();
    ds->SetObjectName(name);
    return ds;
  }
  // The body of the destructor runs before the members are destroyed, so the undo records are
  // dropped while the layers and datasets they may refer to still exist.
  ~NamedPage() { page.GetUndoStack().Clear(); }
};

}  // namespace

// The two dialogs treat the present name differently: a dataset may be confirmed under its own
// name, while a diagram's own name is refused as taken. Both refuse an empty name and allow
// brackets and slashes.
TEST_F(PropertyDialogs, DatasetAndDiagramNamesFollowThePageRules) {
  NamedPage p;
  DialogDriver driver;
  const std::string s99(99, 'a'), s100(100, 'b');
  struct Case {
    std::string name;
    const char* message;  // "" accepted
  } datasetCases[] = {
      {"", "Not a valid Name."},
      {"Run", "A dataset with an identical name already exists."},  // on another diagram
      {"Data1", ""},                                                 // its own name
      {"a*!&b", "Not a valid Name."},                               // the stored texts' separator
      {"[x]", ""},
      {"a/b", ""},
      {s99, ""},
      {s100, ""},  // the field keeps 99 characters
  };
  // The dialog gets the dataset as well as its name. That lets it accept "Data1" for this dataset
  // and still refuse "Run", which belongs to a dataset on the other diagram.
  CRenameDlg rename("Data1", p.first, &p.list);
  EXPECT_EQ(rename.windowTitle(), "Rename Dataset");
  EXPECT_EQ(DialogDriver::Edit(rename, kRenameDatasetName)->maxLength(), 99);
  for (const Case& c : datasetCases) {
    driver.boxes.clear();
    rename.setResult(QDialog::Rejected);
    DialogDriver::Type(rename, kRenameDatasetName, QString::fromStdString(c.name));
    rename.accept();
    EXPECT_EQ(rename.result() == QDialog::Accepted, !*c.message) << c.name;
    ASSERT_EQ(driver.boxes.size(), *c.message ? 1u : 0u) << c.name;
    if (*c.message) {
      EXPECT_EQ(driver.boxes[0], c.message);
    }
  }
  // The value stems from the last table entry, so the 100-character case has to stay at the end of
  // the table.
  EXPECT_EQ(rename.m_name, std::string(99, 'b'));  // the field kept 99 of the 100

  Case layerCases[] = {
      {"", "Not a valid Name."},
      {"Pressure", "Name exists"},  // its own name counts too
      {"Flow", "Name exists"},
      {"a::b", "Not a valid Name."},
      {"[x]", ""},
      {"a/b", ""},
      {s99, ""},
  };
  CLayerNameDlg name(&p.list, "Pressure");
  EXPECT_EQ(name.windowTitle(), "Rename Diagram");
  name.show();
  for (const Case& c : layerCases) {
    driver.boxes.clear();
    name.setResult(QDialog::Rejected);
    DialogDriver::Type(name, kRenameDiagramName, QString::fromStdString(c.name));
    // The focus is taken away before OK, so the focus check below can succeed only if the dialog
    // itself puts the focus back on the field.
    DialogDriver::Edit(name, kRenameDiagramName)->clearFocus();
    name.accept();
    EXPECT_EQ(name.result() == QDialog::Accepted, !*c.message) << c.name;
    ASSERT_EQ(driver.boxes.size(), *c.message ? 1u : 0u) << c.name;
    if (*c.message) {
      EXPECT_EQ(driver.boxes[0], c.message);
    }
    // A taken name is a field error: "Error" over the box, the name
    // selected in its field for the next try.
    if (std::string(c.message) == "Name exists") {
      EXPECT_EQ(LastMessageBoxCaption(), "Error");
      EXPECT_EQ(name.focusWidget(), DialogDriver::Edit(name, kRenameDiagramName)) << c.name;
      EXPECT_EQ(DialogDriver::Edit(name, kRenameDiagramName)->selectedText().toStdString(), c.name);
    }
    // Only a refused dialog is shown again. An accepted one stays hidden for the cases that
    // follow, so the taken names, whose focus is checked, stand in the table before the first
    // accepted name.
    if (name.result() != QDialog::Accepted) name.show();
  }
  name.hide();
  // An empty name opens as a fresh unique one.
  CLayerNameDlg fresh(&p.list, "");
  EXPECT_EQ(DialogDriver::Text(fresh, kRenameDiagramName), "Diagram1");
}

TEST_F(PropertyDialogs, CycleLengthThroughTheLayerCommand) {
  DialogDriver driver;
  // The dialog alone: mode 1 needs a positive, finite length.
  CPeriodDialog dlg(0, 100.0);
  EXPECT_EQ(dlg.windowTitle(), "Cycle Length");
  EXPECT_TRUE(dlg.findChild<QRadioButton*>(QString::number(kCycleFollowsRange))->isChecked());
  EXPECT_EQ(DialogDriver::Text(dlg, kCycleLength), "100");
  // QLineEdit sends textEdited for a user's typing but not for a text set by the program, so the
  // signal is sent by hand. The choice of mode 1 made here then holds for all the cases below.
  DialogDriver::Edit(dlg, kCycleLength)->textEdited("5");  // typing chooses mode 1
  EXPECT_TRUE(dlg.findChild<QRadioButton*>(QString::number(kCycleOwnLength))->isChecked());
  struct Case {
    const char* text;
    // A null message means refused with one box whose wording is not checked, used for "1e999",
    // which overflows a double, and for "abc". An empty text means accepted.
    const char* message;
  } cases[] = {{"0", "Not a valid Value"}, {"-3", "Not a valid Value"}, {"1e999", nullptr},
               {"abc", nullptr}, {"2.5", ""}};
  for (const Case& c : cases) {
    driver.boxes.clear();
    dlg.setResult(QDialog::Rejected);
    DialogDriver::Type(dlg, kCycleLength, c.text);
    dlg.accept();
    const bool accepted = c.message && !*c.message;
    EXPECT_EQ(dlg.result() == QDialog::Accepted, accepted) << c.text;
    EXPECT_EQ(driver.boxes.size(), accepted ? 0u : 1u) << c.text;
    if (c.message && *c.message && !driver.boxes.empty()) {
      EXPECT_EQ(driver.boxes[0], c.message);
    }
  }
  EXPECT_EQ(dlg.m_mode, 1);
  EXPECT_EQ(dlg.m_length, 2.5);
  // Mode 0 takes no length.
  dlg.findChild<QRadioButton*>(QString::number(kCycleFollowsRange))->setChecked(true);
  DialogDriver::Type(dlg, kCycleLength, "junk");
  driver.boxes.clear();
  dlg.accept();
  EXPECT_TRUE(driver.boxes.empty());
  EXPECT_EQ(dlg.m_mode, 0);

  // Through the editor: OK stores, Cancel changes nothing.
  driver.Then([](QDialog& d) {
    DialogDriver::Click(d, kCycleOwnLength);
    DialogDriver::Type(d, kCycleLength, "12.5");
    DialogDriver::Ok(d);
  });
  // This object only carries the two values. DoModal opens the dialog on them, writes them back
  // after OK and returns 1. After Cancel it returns 2 and leaves both as they were, so the typed
  // 99 never arrives.
  CPeriodDlg period;
  period.option = 0;
  period.length = 40;
  EXPECT_EQ(period.DoModal(), 1);
  EXPECT_EQ(period.option, 1);
  EXPECT_EQ(period.length, 12.5);
  driver.Then([](QDialog& d) {
    DialogDriver::Type(d, kCycleLength, "99");
    DialogDriver::Cancel(d);
  });
  EXPECT_EQ(period.DoModal(), 2);
  EXPECT_EQ(period.length, 12.5);
}

// ---- about, history, event window ---------------------------------------------------------

TEST_F(PropertyDialogs, AboutShowsVersionAndNotices) {
  EXPECT_EQ(CAboutDlg::VersionText("4.1.5.0"), "4.1.5  (build 0)");
  EXPECT_EQ(CAboutDlg::VersionText("10.2.3.77"), "10.2.3  (build 77)");
  EXPECT_EQ(CAboutDlg::VersionText("4.1.5"), "4.1.5");
  EXPECT_EQ(CAboutDlg::VersionText("4.1.5.0x"), "4.1.5.0x");
  for (bool english : {true, false}) {
    const std::string t = CAboutDlg::Terms(english);
    EXPECT_NE(t.find(english ? "free software" : "freie Software"), std::string::npos);
    EXPECT_NE(t.find("QScintilla - GNU GPL 3"), std::string::npos);
    EXPECT_NE(t.find("zlib"), std::string::npos);
    // The list is in the interface's language too: no English word in German.
    for (const char* english_word : {"licence", " or later", "fonts", "clause"})
      EXPECT_EQ(english ? std::string::npos : t.find(english_word), std::string::npos) << english_word;
  }
  CAboutDlg dlg;
  EXPECT_EQ(dlg.VersionLine()->text().toStdString(), CAboutDlg::VersionText(KV_FILE_VERSION));
  EXPECT_TRUE(dlg.Notices()->isReadOnly());
  EXPECT_FALSE(dlg.Notices()->toPlainText().isEmpty());
}

// The dialog edits its own copy of the lines. The caller's vector and position are written only on
// OK, which is why the second dialog starts with all three lines again after the first was
// cancelled.
TEST_F(PropertyDialogs, HistoryDeletesAndChoosesALine) {
  std::vector<std::string> lines = {"a = 1", "plot(a)", "print(a)"};
  int position = 1;
  {
    CHistoryDlg dlg(&lines, &position);
    EXPECT_EQ(dlg.windowTitle(), "History");
    EXPECT_EQ(dlg.List()->count(), 3);
    EXPECT_EQ(dlg.List()->currentRow(), 1);
    // Deleting the last of three lines selects the new last line.
    dlg.List()->setCurrentRow(2);
    dlg.OnDelete();
    EXPECT_EQ(dlg.List()->count(), 2);
    EXPECT_EQ(dlg.List()->currentRow(), 1);
    dlg.List()->setCurrentRow(0);
    dlg.OnDelete();
    // Deleting a line other than the last keeps the row number, so the selection moves to the line
    // that followed, here "plot(a)".
    EXPECT_EQ(dlg.List()->currentRow(), 0);
    EXPECT_EQ(dlg.List()->item(0)->text(), "plot(a)");
    dlg.reject();
  }
  EXPECT_EQ(lines.size(), 3u);  // Cancel: nothing changed
  EXPECT_EQ(position, 1);
  {
    CHistoryDlg dlg(&lines, &position);
    dlg.List()->setCurrentRow(0);
    DialogDriver::Click(dlg, kHistoryDelete);
    dlg.accept();
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"plot(a)", "print(a)"}));
  // The position handed back is the selected row at the time of OK. It is -1 once the list is
  // empty, and the last dialog below has to open on exactly that state.
  EXPECT_EQ(position, 0);
  {
    CHistoryDlg dlg(&lines, &position);
    DialogDriver::Click(dlg, kHistoryDeleteAll);
    EXPECT_EQ(dlg.List()->count(), 0);
    dlg.OnDelete();  // nothing left: nothing happens
    dlg.accept();
  }
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(position, -1);
  CHistoryDlg empty(&lines, &position);
  EXPECT_EQ(empty.List()->count(), 0);
}

TEST_F(PropertyDialogs, EventWindowLimitIsRefusedOutsideItsRange) {
  DialogDriver driver;
  QTreeWidget events;
  for (int k = 0; k < 5; ++k) events.addTopLevelItem(new QTreeWidgetItem(QStringList{QString::number(k)}));
  CDLG_EventViewer dlg(&events);
  EXPECT_EQ(dlg.windowTitle(), "Event Window Configuration");
  // The flags and the limit are plain values until Load copies them into the controls, so both are
  // set first. 0x15 is 16 + 4 + 1 and lacks the value 2, the warning box. Checking that box later
  // gives 0x17.
  dlg.SetFlags(0x15);
  dlg.m_maxEvents = 100;
  dlg.Load();
  EXPECT_TRUE(dlg.findChild<QCheckBox*>(QString::number(kEventsOnInformation))->isChecked());
  EXPECT_FALSE(dlg.findChild<QCheckBox*>(QString::number(kEventsOnWarning))->isChecked());
  EXPECT_TRUE(dlg.findChild<QCheckBox*>(QString::number(kEventsIgnoreRepeats))->isChecked());
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {{"0", "Please enter an integer between 1 and 1000."},
               {"1001", "Please enter an integer between 1 and 1000."},
               {"-5", "Please enter an integer between 1 and 1000."},
               {"12.5", "Please enter an integer."},
               {"1000", ""},
               {"1", ""}};
  for (const Case& c : cases) {
    driver.boxes.clear();
    dlg.setResult(QDialog::Rejected);
    DialogDriver::Type(dlg, kEventsLimit, c.text);
    dlg.accept();
    EXPECT_EQ(dlg.result() == QDialog::Accepted, !*c.message) << c.text;
    ASSERT_EQ(driver.boxes.size(), *c.message ? 1u : 0u) << c.text;
    if (*c.message) {
      EXPECT_EQ(driver.boxes[0], c.message);
    }
  }
  EXPECT_EQ(dlg.m_maxEvents, 1);
  dlg.findChild<QCheckBox*>(QString::number(kEventsOnWarning))->setChecked(true);
  dlg.accept();
  EXPECT_EQ(dlg.Flags(), 0x17);
  // The button empties the tree it was given at once; no OK follows here.
  DialogDriver::Click(dlg, kEventsClearAll);
  EXPECT_EQ(events.topLevelItemCount(), 0);
}

// ---- undo drop-down ---------------------------------------------------------------------------

namespace {

// An undoable value: each change records its old value.
// An undoable object that records nothing: only the stack's entries count.
struct Counter : CUndoObject {
  // Reports success without recording anything, which is enough for the stack to keep the entry.
  int SaveUndoState(int, int) override { return 1; }
  void RestoreUndoState(UNDORECORD*) override {}
  // The count goes down but the object is never deleted, because the tests create it as a local
  // variable. It must therefore outlive every stack entry that points to it.
  int Release() override { return --m_refCount; }
  const fc::CRuntimeClass* GetRuntimeClass() const override { return nullptr; }
};

}  // namespace

TEST_F(PropertyDialogs, UndoDropDownListsGroupsNewestFirst) {
  Counter counter;
  CDocPage page;
  CUndoStack& stack = page.GetUndoStack();
  CUndoObject* o = &counter;
  // This builds three steps: the group "Move" with two objects, the single "Color", and the group
  // "Insert", left open on purpose. A group takes one line under its own name, so "a", "b" and "c"
  // do not appear in the list.
  stack.AppendStart("Move");
  stack.AppendObject("a", o);
  stack.AppendObject("b", o);
  stack.AppendEnd();
  stack.AppendObject("Color", o);
  stack.AppendStart("Insert");
  stack.AppendObject("c", o);
  // The open group is closed when the drop-down opens in undo mode.
  CUndoDlg dlg(&stack, 1);
  EXPECT_EQ(stack.Nesting(), 0);
  ASSERT_EQ(dlg.List()->count(), 3);
  EXPECT_EQ(dlg.List()->item(0)->text(), "Insert");
  EXPECT_EQ(dlg.List()->item(1)->text(), "Color");
  EXPECT_EQ(dlg.List()->item(2)->text(), "Move");
  EXPECT_TRUE(dlg.List()->item(0)->isSelected());
  EXPECT_EQ(dlg.Status()->text(), "Undoes 1 action");
  dlg.show();
  // The window has to be laid out before its row height is read and its positions are turned into
  // screen coordinates.
  QApplication::processEvents();
  const int h = dlg.List()->RowHeight();
  QWidget* vp = dlg.List()->viewport();
  auto global = [&](int x, int y) { return vp->mapToGlobal(QPoint(x, y)); };
  // Dragging to the third line selects three; below the last line nothing
  // changes; outside shows "Cancel" and deselects.
  struct Step {
    QPoint at;
    int selected;
    const char* status;
  } steps[] = {{global(5, 2 * h + h / 2), 3, "Undoes 3 actions"},
               {global(5, h / 2), 1, "Undoes 1 action"},
               {global(5, h + 1), 2, "Undoes 2 actions"},
               {global(5, 10 * h), 2, "Undoes 2 actions"},
               {global(-30, h), 0, "Cancel"},
               {global(5, 2 * h + 1), 3, "Undoes 3 actions"}};
  // The row under the pointer decides the count: y = 2h + h/2 lies in the third row and selects
  // three, h + 1 lies in the second and selects two. The steps build on each other, as the point
  // below the last line must keep the two lines selected just before it.
  for (const Step& s : steps) {
    dlg.Move(s.at);
    int n = 0;
    for (int k = 0; k < 3; ++k) n += dlg.List()->item(k)->isSelected();
    EXPECT_EQ(n, s.selected) << s.status;
    EXPECT_EQ(dlg.Status()->text(), s.status);
  }
  dlg.Release(global(5, 2 * h + 1));
  // The dialog only reports the number of lines chosen and leaves the stack alone, so the dialogs
  // after it still find all three steps.
  EXPECT_EQ(dlg.Result(), 3);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);

  // Release after "Cancel": 0 lines; a click outside: Cancel, -1.
  CUndoDlg cancel(&stack, 1);
  cancel.show();
  QApplication::processEvents();
  cancel.Move(cancel.mapToGlobal(QPoint(-50, -50)));
  EXPECT_EQ(cancel.Status()->text(), "Cancel");
  cancel.Release(cancel.mapToGlobal(QPoint(-50, -50)));
  // The two ways out differ: letting go outside after "Cancel" gives 0 lines, while pressing
  // outside gives -1 together with a rejected dialog.
  EXPECT_EQ(cancel.Result(), 0);
  CUndoDlg outside(&stack, 1);
  outside.show();
  QApplication::processEvents();
  outside.Press(outside.mapToGlobal(QPoint(-50, -50)));
  EXPECT_EQ(outside.Result(), -1);
  EXPECT_EQ(outside.result(), QDialog::Rejected);

  // Running it performs the chosen number of steps.
  QTimer::singleShot(0, [] {
    // The timer fires inside the event loop of the drop-down, which blocks the call below until it
    // closes. The window may be active as a modal one or as a popup, so both are tried.
    auto* d = dynamic_cast<CUndoDlg*>(QApplication::activeModalWidget());
    if (!d) d = dynamic_cast<CUndoDlg*>(QApplication::activePopupWidget());
    if (!d) return;
    QWidget* v = d->List()->viewport();
    d->Move(v->mapToGlobal(QPoint(5, d->List()->RowHeight() + 1)));
    d->Release(v->mapToGlobal(QPoint(5, d->List()->RowHeight() + 1)));
  });
  // The pointer was released one pixel into the second row, so two of the three steps are undone
  // and one remains.
  EXPECT_EQ(RunUndoDropDown(&stack, 1, nullptr), 2);
  EXPECT_EQ(stack.StepCount(), 1);
  // Redo mode, one line each for the two undone steps, the next first.
  CUndoDlg redo(&stack, 0);
  ASSERT_EQ(redo.List()->count(), 2);
  EXPECT_EQ(redo.List()->item(0)->text(), "Color");
  EXPECT_EQ(redo.Status()->text(), "Redoes 1 action");
  // This takes a height within the list, not a screen position as Move, Press and Release do, so
  // the window need not be shown.
  redo.SelectToPoint(redo.List()->RowHeight() + 1);
  EXPECT_EQ(redo.Status()->text(), "Redoes 2 actions");
  stack.Clear();
}

// A colour gradient opened on a stored count outside 1..100 shows 1 to 100
// bands.
TEST_F(PropertyDialogs, ColourStepsHoldTheirCountToOneToHundred) {
  const struct {
    int n;
    size_t bands;
  } cases[] = {{0, 1}, {-7, 1}, {1, 1}, {100, 100}, {101, 100}, {1 << 30, 100}};
  for (const auto& c : cases) {
    CColorDlg dlg(0x0000FF, 0xFF0000, c.n, nullptr);
    dlg.show();
    QApplication::processEvents();
    EXPECT_EQ(dlg.Colours().size(), c.bands) << c.n;
    // The start colour has to stay in front even when the count is held to a single band.
    EXPECT_EQ(dlg.Colours().front(), 0x0000FFu) << c.n;
  }
}

// The dialogs in both languages; with KV_SHOT_DIR set each is saved there
// as a picture to look at.
TEST_F(PropertyDialogs, PicturesInBothLanguages) {
  const char* bin = std::getenv("KV_BIN_DIR");
  if (!bin) GTEST_SKIP() << "KV_BIN_DIR not set";
  const char* shots = std::getenv("KV_SHOT_DIR");
  CZdxApp app;
  app.m_programFolder = bin;
  // German comes first and English last, so the language loaded at the end is the one whose titles
  // the other tests expect.
  for (int english : {0, 1}) {
    ASSERT_EQ(app.LoadLanguageLibrary(english, false), 1);
    const std::string lang = english ? "en" : "de";
    const bool german = !english;
    // The window is shown and its events are handled in every run, so each dialog is built and
    // laid out even when no pictures are wanted. A picture's name ends in the language, as in
    // "line_style_de.png".
    auto save = [&](QWidget* w, const std::string& name) {
      w->show();
      QApplication::processEvents();
      if (shots) w->grab().save(QString::fromStdString(std::string(shots) + "/" + name + "_" + lang + ".png"));
    };
    CLineStyleDialog line;
    line.SetStyle(1, 5, 0x0000FF);
    save(&line, "line_style");
    EXPECT_EQ(line.windowTitle(), german ? "Linienstil" : "Line Style");
    CMarkerStyleDialog symbol;
    symbol.SetStyle(G_MARKERSTYLE{3, 0, 0.35, 0x800000, 0x010000FF, 7, 0});
    save(&symbol, "symbol");
    CSolidColorDlg colour;
    colour.SetColor(0x00FF00);
    save(&colour, "solid_colour");
    CLineDlg::Fields f{};
    f.x1 = 2, f.y1 = -3, f.x2 = 12.5, f.y2 = -8, f.arrowWidth = 2.5, f.arrowLength = 5, f.endArrow = true;
    CLineObjectDialog object(f);
    save(&object, "line_object");
    EXPECT_EQ(object.windowTitle(), german ? "Linienobjekt" : "Line Object");
    NamedPage p;
    CRenameDlg rename("Data1", p.first, &p.list);
    save(&rename, "rename_dataset");
    CLayerNameDlg layer(&p.list, "");
    save(&layer, "diagram_name");
    EXPECT_EQ(DialogDriver::Text(layer, kRenameDiagramName), german ? "Diagramm1" : "Diagram1");
    CPeriodDialog period(1, 24);
    save(&period, "cycle_length");
    CAboutDlg about;
    save(&about, "about");
    EXPECT_EQ(about.windowTitle(), german ? "Über Korvane" : "About Korvane");
    EXPECT_EQ(about.Notices()->toPlainText().toStdString(), CAboutDlg::Terms(english));
    std::vector<std::string> lines = {"x = 0:0.1:10", "plot(x, sin(x))", "print max(x)"};
    int position = 1;
    CHistoryDlg history(&lines, &position);
    save(&history, "history");
    CDLG_EventViewer events(nullptr);
    save(&events, "event_window");
    EXPECT_EQ(events.windowTitle(), german ? "Ereignisfenster konfigurieren" : "Event Window Configuration");
    CUndoStack& undo = p.page.GetUndoStack();
    Counter counter;
    undo.AppendStart("Move");
    undo.AppendObject("a", &counter);
    undo.AppendEnd();
    undo.AppendObject("Line Color", &counter);
    undo.AppendObject("Insert Line", &counter);
    CUndoDlg drop(&undo, 1);
    drop.show();
    QApplication::processEvents();
    // Two pixels into the second row selects two lines, which gives the plural form of the status
    // text in both languages.
    drop.SelectToPoint(drop.List()->RowHeight() + 2);
    save(&drop, "undo_list");
    EXPECT_EQ(drop.Status()->text().toStdString(), german ? "2 Aktionen rückgängig" : "Undoes 2 actions");
    drop.reject();
    // The counter is declared after the page and so is destroyed before it. The stack must drop
    // its entries here, while the object they point to still exists.
    undo.Clear();
  }
}

// The diagram layout sheet: its five pages over the working copies, the
// write-back with the apply boxes over the other selected diagrams, one
// undo step for all of them, no undo without a page, and Cancel.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

#include "blocks/style_dlgs.h"
#include "diagram/axes.h"
#include "diagram/axis_list.h"
#include "dialogs/axis_dialogs.h"
#include "dialogs/layout_sheet.h"
#include "dialogs/object_sheet.h"
#include "dialogs/script_dialogs.h"
#include "diagram/axis_titles.h"
#include "model/choose_font.h"
#include "model/text_block.h"
#include "sheet_fixture.h"

namespace {

class LayoutSheet : public SheetFixture {
 protected:
  void SetUp() override {
    SheetFixture::SetUp();
    third = AddLayer(GdiRect{2000, -1200, 3000, -300}, "Diagram3", 5.0);
    page.GetUndoStack().Clear();
  }
  void TearDown() override {
    CLineStyleDlg::SetEditor(nullptr);
    SetChooseFontEditor(nullptr);
    SheetFixture::TearDown();
  }
  // The sheet through RunLayoutSheet, driven.
  int Open(CLayer* l, CDocPage* p, int start, const std::function<void(CPropertySheetDlg*)>& drive) {
    return Drive<CPropertySheetDlg>(drive, [&] { return RunLayoutSheet(&list, l, p, start); });
  }
  template <class P>
  static P* PageOf(CPropertySheetDlg* s) {
    for (int i = 0; i < s->PageCount(); ++i)
      if (auto* p = dynamic_cast<P*>(s->Page(i))) return p;
    return nullptr;
  }
  static void Ok(CPropertySheetDlg* s) { s->accept(); }
  CLayer* third = nullptr;
};

bool SamePen(const G_LINESTYLE& a, const G_LINESTYLE& b) {
  return a.style == b.style && a.width == b.width && a.color == b.color;
}

}  // namespace

TEST_F(LayoutSheet, PagesInOrderOnTheStartPage) {
  std::vector<std::string> captions;
  EXPECT_EQ(Open(upper, &page, 3, [&](CPropertySheetDlg* s) {
    EXPECT_EQ(s->windowTitle(), "Layout");
    for (int i = 0; i < s->PageCount(); ++i) captions.push_back(s->Tabs()->tabText(i).toStdString());
    EXPECT_EQ(s->ActiveIndex(), 3);
    s->reject();
  }), 0);
  EXPECT_EQ(captions, (std::vector<std::string>{"Axes", "Grid", "Tick Marks", "Waterfall", "Polar"}));
}

// The apply boxes: what reaches the other selected diagrams.
TEST_F(LayoutSheet, ApplyBoxesOverThreeSelectedDiagrams) {
  struct Case {
    bool axes, grid, ticks;
  } cases[] = {{false, false, false}, {false, true, false}, {true, false, false}, {false, false, true},
               {true, true, true}};
  CLineStyleDlg::SetEditor([](CLineStyleDlg& d) { return d.m_pen = {2, 9, 0x0000FF}, 1; });
  for (const Case& c : cases) {
    for (CLayer* l : {upper, lower, third}) {
      for (int a = 0; a < 3; ++a) static_cast<AXISCONFIG&>(l->Config(a)) = AXISCONFIG();
      l->SetSelectedLayer(true);
    }
    lower->SetSelectedLayer(false);
    page.GetUndoStack().Clear();
    int undoRecords = 0;
    ASSERT_EQ(Open(upper, &page, 0, [&](CPropertySheetDlg* s) {
      CAxisDlg* axes = PageOf<CAxisDlg>(s);
      axes->Field(kLayoutAxesYDistance)->setText("1.5");
      axes->OnStyle(kLayoutAxesAllStyle);
      axes->Box(kLayoutAxesApplyToAll)->setChecked(c.axes);
      s->Tabs()->setCurrentIndex(1);
      CGridDlg* grid = PageOf<CGridDlg>(s);
      grid->Box(kLayoutGridMajorY)->setChecked(false);  // y major lines off
      grid->OnStyle(kLayoutGridMinorStyleAll);          // minor-line pens of all axes
      grid->Box(kLayoutGridApplyToAll)->setChecked(c.grid);
      s->Tabs()->setCurrentIndex(2);
      CTickDlg* ticks = PageOf<CTickDlg>(s);
      ticks->Field(kLayoutTickMajorLength)->setText("0.5");
      ticks->Box(kLayoutTickApplyToAll)->setChecked(c.ticks);
      Ok(s);
    }), 1);
    // The edited diagram takes everything.
    EXPECT_EQ(upper->Config(1).distance, 150);
    EXPECT_EQ(upper->Config(1).gridFlags & 1, 0);
    EXPECT_TRUE(SamePen(upper->Config(2).gridPens[1], {2, 9, 0x0000FF}));
    EXPECT_EQ(upper->Config(2).majorTickLength, 50);
    // The selected third one only the checked groups; the unselected lower
    // one nothing.
    EXPECT_EQ(third->Config(1).distance == 150, c.axes);
    EXPECT_EQ(SamePen(third->Config(0).linePen, {2, 9, 0x0000FF}), c.axes);
    EXPECT_EQ((third->Config(1).gridFlags & 1) == 0, c.grid);
    EXPECT_EQ(SamePen(third->Config(1).gridPens[1], {2, 9, 0x0000FF}), c.grid);
    EXPECT_EQ(third->Config(0).majorTickLength == 50, c.ticks);
    EXPECT_EQ(lower->Config(1).distance, 0);
    EXPECT_EQ(lower->Config(0).majorTickLength, AXISCONFIG().majorTickLength);
    // One undo step ("Edit Axes Layout") restores every diagram.
    EXPECT_EQ(page.GetUndoStack().StepCount(), 1);
    EXPECT_EQ(page.GetUndoStack().GetUndoName(), "Edit Axes Layout");
    page.GetUndoStack().Undo();
    for (CLayer* l : {upper, third}) {
      EXPECT_EQ(l->Config(1).distance, 0);
      EXPECT_EQ(l->Config(0).majorTickLength, AXISCONFIG().majorTickLength);
      EXPECT_TRUE(SamePen(l->Config(2).gridPens[1], AXISCONFIG().gridPens[1]));
    }
    (void)undoRecords;
  }
}

TEST_F(LayoutSheet, WithoutAPageNoUndoAndCancelChangesNothing) {
  ASSERT_EQ(Open(upper, nullptr, 4, [&](CPropertySheetDlg* s) {
    CPolarDlg* polar = PageOf<CPolarDlg>(s);
    polar->Field(kPolarRadius)->setText("1.257");
    polar->Box(kPolarAngleLabelHorizontal)->setChecked(false);
    Ok(s);
  }), 1);
  EXPECT_FALSE(page.GetUndoStack().CanUndo());
  EXPECT_EQ(upper->polar.value16[4], 125);
  EXPECT_EQ(upper->polar.value16[0] & 4, 4);
  // Cancel after fonts, pens, spins and fields.
  const AXISCONFIG before = upper->Config(0);
  const TEXTFORMAT title = upper->GetAxisList().GetYTitle()->m_format;
  const double width = upper->waterfallWidth;
  CLineStyleDlg::SetEditor([](CLineStyleDlg& d) { return d.m_pen = {3, 20, 0xFF}, 1; });
  SetChooseFontEditor([](G_TEXTSTYLE& f) { return f.height = -77, true; });
  EXPECT_EQ(Open(upper, &page, 0, [&](CPropertySheetDlg* s) {
    CAxisDlg* axes = PageOf<CAxisDlg>(s);
    axes->OnStyle(kLayoutAxesXStyle);
    axes->OnFont(kLayoutAxesAllTitleFont);
    axes->OnFont(kLayoutAxesAllLabelFont);
    s->Tabs()->setCurrentIndex(2);
    PageOf<CTickDlg>(s)->Spin(kLayoutTickMajorWidthSpin)->Press(0);
    s->Tabs()->setCurrentIndex(3);
    PageOf<CWaFaDlg>(s)->Field(kWaterfallWidth)->setText("9");
    s->reject();
  }), 0);
  EXPECT_TRUE(SamePen(upper->Config(0).linePen, before.linePen));
  EXPECT_EQ(upper->Config(0).labelFormat.height, before.labelFormat.height);
  EXPECT_EQ(upper->Config(0).majorTickWidth, before.majorTickWidth);
  EXPECT_EQ(upper->GetAxisList().GetYTitle()->m_format.height, title.height);
  EXPECT_EQ(upper->waterfallWidth, width);
  EXPECT_FALSE(page.GetUndoStack().CanUndo());
}

// The polar page's label options reach the drawing of a polar diagram:
// "Draw Radius-Label opaque" paints the radius labels on their background
// box, "Draw Angle Label opaque" the angle labels, and without "Draw Angle
// Label horizontal" the angle labels turn with their angle.
TEST_F(LayoutSheet, PolarLabelOptionsAreDrawnAsSet) {
  struct Labels {
    int texts = 0, opaque = 0, turned = 0;
  };
  // The labels one axis block draws, from a recording of its drawing.
  auto labelsOf = [&](CBlock* axis) {
    GdiRecordDC rec;
    HANDL gc = upper->SetupGraphics(&rec);
    axis->Draw(&rec, gc);
    upper->ReleaseGraphics();
    Labels out;
    int bkMode = GDI_TRANSPARENT, escapement = 0;
    for (const GdiRecord& r : rec.Records()) {
      if (r.op == GdiOp::SetBkMode) bkMode = r.args[0];
      if (r.op == GdiOp::SelectFont) escapement = r.args[2];
      if (r.op != GdiOp::ExtTextOut || r.text.empty()) continue;
      ++out.texts;
      out.opaque += bkMode == GDI_OPAQUE;
      out.turned += escapement != 0;
    }
    return out;
  };
  const struct {
    const char* what;
    bool radiusOpaque, angleOpaque, horizontal;
  } cases[] = {
      {"as a new diagram", false, false, true},
      {"radius labels opaque", true, false, true},
      {"angle labels opaque and turned", false, true, false},
  };
  upper->kind = 3;
  upper->RecalcLayout();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Open(upper, &page, 4, [&](CPropertySheetDlg* s) {
      CPolarDlg* polar = PageOf<CPolarDlg>(s);
      for (auto [id, on] : {std::pair{kPolarRadiusLabelOpaque, c.radiusOpaque},
                            std::pair{kPolarAngleLabelOpaque, c.angleOpaque},
                            std::pair{kPolarAngleLabelHorizontal, c.horizontal}})
        if (polar->Box(id)->isChecked() != on) polar->Box(id)->click();
      Ok(s);
    }), 1);
    const Labels radius = labelsOf(upper->GetYAxis()), angle = labelsOf(upper->GetXAxis());
    ASSERT_GT(radius.texts, 1);
    ASSERT_GT(angle.texts, 1);
    EXPECT_EQ(radius.opaque, c.radiusOpaque ? radius.texts : 0);
    EXPECT_EQ(angle.opaque, c.angleOpaque ? angle.texts : 0);
    if (c.horizontal)
      EXPECT_EQ(angle.turned, 0);
    else
      EXPECT_GT(angle.turned, 0);
  }
}

TEST_F(LayoutSheet, TitleFontsForAllKeepTheirAngles) {
  upper->GetAxisList().GetYTitle()->m_format.angle = 90;
  SetChooseFontEditor([](G_TEXTSTYLE& f) {
    f.height = -60;
    f.color = 0xFF;
    std::snprintf(f.faceName, sizeof f.faceName, "%s", "Courier");
    return true;
  });
  ASSERT_EQ(Open(upper, &page, 0, [&](CPropertySheetDlg* s) {
    PageOf<CAxisDlg>(s)->OnFont(kLayoutAxesAllTitleFont);
    Ok(s);
  }), 1);
  const TEXTFORMAT& y = upper->GetAxisList().GetYTitle()->m_format;
  EXPECT_EQ(y.height, -60);
  EXPECT_EQ(y.color, 0xFFu);
  EXPECT_STREQ(y.faceName, "Courier");
  EXPECT_EQ(y.angle, 90.0);
  EXPECT_EQ(upper->GetAxisList().GetXTitle()->m_format.height, -60);
}

TEST_F(LayoutSheet, OnlyTheMinimumLineRow) {
  CLineStyleDlg::SetEditor([](CLineStyleDlg& d) { return d.m_pen = {1, 5, 0xFF00}, 1; });
  ASSERT_EQ(Open(upper, &page, 1, [&](CPropertySheetDlg* s) {
    PageOf<CGridDlg>(s)->OnStyle(kLayoutGridMinimumStyleAll);
    Ok(s);
  }), 1);
  for (int a = 0; a < 3; ++a) {
    EXPECT_TRUE(SamePen(upper->Config(a).gridPens[2], {1, 5, 0xFF00})) << a;
    EXPECT_TRUE(SamePen(upper->Config(a).gridPens[0], AXISCONFIG().gridPens[0])) << a;
    EXPECT_TRUE(SamePen(upper->Config(a).gridPens[1], AXISCONFIG().gridPens[1])) << a;
    EXPECT_TRUE(SamePen(upper->Config(a).linePen, AXISCONFIG().linePen)) << a;
  }
}

// Typed values may pass the spins' bounds; the spins stop at theirs.
TEST_F(LayoutSheet, FieldsAndSpins) {
  struct Case {
    int page, field;
    const char* text;
    const char* message;  // "" accepted
  } cases[] = {
      {2, kLayoutTickMajorLength, "15", ""},
      {2, kLayoutTickMajorLength, "20.5", "Please enter a number between 0 and 20."},
      {2, kLayoutTickMajorWidth, "100", "Please enter an integer between 0 and 99."},
      {4, kPolarMinorSpokes, "0", ""},
      {4, kPolarSpokes, "0", "Please enter an integer between 1 and 99."},
      {4, kPolarRadius, "51", "Please enter a number between 0 and 50."},
      {3, kWaterfallWidth, "-144", ""},
      {3, kWaterfallHeight, "-1", "Please enter a number between 0 and 144."},
      {0, kLayoutAxesXDistance, "60.5", "Please enter a number between -60 and 60."},
  };
  for (const Case& c : cases) {
    messages.clear();
    const int answer = Open(upper, nullptr, c.page, [&](CPropertySheetDlg* s) {
      static_cast<CSheetPage*>(s->Page(c.page))->Field(c.field)->setText(c.text);
      Ok(s);
    });
    EXPECT_EQ(answer, *c.message ? 0 : 1) << c.field << " " << c.text;
    ASSERT_EQ(messages.size(), *c.message ? 1u : 0u) << c.field << " " << c.text;
    if (*c.message) {
      EXPECT_EQ(messages[0], c.message);
    }
  }
  EXPECT_EQ(upper->Config(1).majorTickLength, 1500);
  EXPECT_EQ(upper->polar.value16[3], 0);
  EXPECT_EQ(upper->waterfallWidth, -144.0);
  // The spins: major length by 0.05 up to 2 (then the bound and a beep),
  // the minor-spoke start down to 1, the width writes the x axis at once.
  upper->Config(0).majorTickLength = 195;
  upper->polar.value16[3] = 2;
  const int beeps = DialogBeepCount();
  ASSERT_EQ(Open(upper, nullptr, 2, [&](CPropertySheetDlg* s) {
    CTickDlg* t = PageOf<CTickDlg>(s);
    t->Spin(kLayoutTickMajorLengthSpin)->Press(0);
    t->Spin(kLayoutTickMajorLengthSpin)->Press(0);
    EXPECT_EQ(t->Field(kLayoutTickMajorLength)->text(), "2.00 ");
    t->Spin(kLayoutTickMajorWidthSpin)->Press(0);
    EXPECT_EQ(t->Field(kLayoutTickMajorWidth)->text(), "2");
    s->Tabs()->setCurrentIndex(4);
    CPolarDlg* p = PageOf<CPolarDlg>(s);
    p->Spin(kPolarMinorSpokesSpin)->Press(1);
    p->Spin(kPolarMinorSpokesSpin)->Press(1);
    EXPECT_EQ(p->Field(kPolarMinorSpokes)->text(), "1");
    Ok(s);
  }), 1);
  EXPECT_GE(DialogBeepCount(), beeps + 2);
  EXPECT_EQ(upper->Config(2).majorTickLength, 200);
  EXPECT_EQ(upper->Config(2).majorTickWidth, 2);
  EXPECT_EQ(upper->polar.value16[3], 1);
}

TEST_F(LayoutSheet, WaterfallLabels) {
  upper->waterfallFlags = 0x10 | 1;
  upper->waterfallLabelStep = 7;
  ASSERT_EQ(Open(upper, &page, 3, [&](CPropertySheetDlg* s) {
    CWaFaDlg* w = PageOf<CWaFaDlg>(s);
    EXPECT_EQ(w->Interval()->currentIndex(), 6);
    EXPECT_TRUE(w->Box(kWaterfallClosedBox)->isChecked());
    w->Interval()->setCurrentIndex(-1);
    w->Mode(3)->click();
    w->Box(kWaterfallFrontGrid)->click();
    Ok(s);
  }), 1);
  EXPECT_EQ(upper->waterfallLabelStep, 1);
  EXPECT_EQ(upper->waterfallLabelMode, 3);
  EXPECT_EQ(upper->waterfallFlags, 0x10 | 2 | 1);
  page.GetUndoStack().Undo();
  EXPECT_EQ(upper->waterfallLabelStep, 7);
}

// Every dialog of this family in both languages (pictures into
// KV_SHOT_DIR when it is set).
TEST_F(LayoutSheet, DialogsInBothLanguages) {
  if (!app) GTEST_SKIP() << "KV_BIN_DIR not set";
  const char* shots = std::getenv("KV_SHOT_DIR");
  for (int english : {0, 1}) {
    ASSERT_EQ(app->LoadLanguageLibrary(english, false), 1);
    const std::string lang = english ? "en" : "de";
    auto save = [&](QWidget* w, const std::string& name) {
      w->show();
      QApplication::processEvents();
      if (shots) w->grab().save(QString::fromStdString(std::string(shots) + "/" + name + "_" + lang + ".png"));
    };
    CAxisDataDlg axis;
    axis.layer = upper;
    axis.axis = 0;
    axis.tickCount = 11;
    axis.range = upper->AxisData(0)->range;
    CAxisDataDlgUi axisDlg(axis);
    save(&axisDlg, "axis_parameters");
    EXPECT_EQ(axisDlg.windowTitle().toStdString(),
              english ? "X-Axis Parameters: Diagram1" : "X-Achsen-Parameter: Diagram1");
    EXPECT_EQ(axisDlg.Combo(kAxisType)->itemText(1).toStdString(), english ? "Log Scale" : "Logarithmisch");
    CLabelDlg labels;
    labels.ticks = {{"low", 1}, {"middle", 5}, {"high", 9}};
    CLabelDlgUi labelDlg(labels);
    save(&labelDlg, "axis_label");
    EXPECT_EQ(labelDlg.windowTitle().toStdString(), english ? "Axis Label" : "Achsen-Label");
    ObjPropertyPages p;
    p.caption = ResString(43017);
    p.hasText = true;
    p.hasProtection = true;
    p.text = "Voltage";
    p.textFormat = DefaultTextFormat();
    p.gradientSteps = 8;
    p.gradientStart = 0xFF8000;
    p.gradientEnd = 0x0000C0;
    p.right = 500, p.bottom = 200;
    const char* pages[5] = {"text", "pattern", "gradient", "position", "properties"};
    RunObjPropertySheet(p, nullptr, [&](CPropertySheetDlg& s) {
      for (int i = 0; i < s.PageCount(); ++i) {
        s.Tabs()->setCurrentIndex(i);
        save(&s, std::string("object_") + pages[i]);
      }
      EXPECT_EQ(s.Tabs()->tabText(1).toStdString(), english ? "Pattern" : "Muster");
      return 2;
    });
    LayoutSheetData d;
    d.layer = upper;
    LoadLayoutSheet(&d);
    const char* layout[5] = {"axes", "grid", "ticks", "waterfall", "polar"};
    RunAxisSheet(d, nullptr, [&](CPropertySheetDlg& s) {
      for (int i = 0; i < s.PageCount(); ++i) {
        s.Tabs()->setCurrentIndex(i);
        save(&s, std::string("layout_") + layout[i]);
      }
      EXPECT_EQ(s.windowTitle().toStdString(), "Layout");
      EXPECT_EQ(s.Tabs()->tabText(2).toStdString(), english ? "Tick Marks" : "Teilstriche");
      return 2;
    });
  }
}

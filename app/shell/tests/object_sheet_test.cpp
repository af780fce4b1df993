// The property sheet of page blocks: each page's Set and Get, the unit
// conversions and roundings, the enabling of the position pages, spins,
// the gradient bars and preview, and the openers of text blocks and
// rectangles with their single undo step and Cancel.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include "blocks/rect_block.h"
#include "dialogs/object_sheet.h"
#include "dialogs/script_dialogs.h"
#include "dialogs/style_combos.h"
#include "model/choose_font.h"
#include "model/frame_draw.h"
#include "gdi/gdi.h"
#include "model/text_block.h"
#include "sheet_fixture.h"

namespace {

class ObjectSheet : public SheetFixture {
 protected:
  CRectBlock* AddRect(int l, int t, int r, int b) {
    auto* x = new CRectBlock();
    x->SetRect(l, t, r, b);
    x->SetName("box");
    x->SetSelected(0);
    upper->AddBlock(x);
    return x;
  }
  CTextBlock* AddText(const char* text) {
    auto* t = new CTextBlock();
    t->SetText(text);
    t->SetRect(600, -900, 1400, -600);
    upper->AddBlock(t);
    return t;
  }
  // Runs the sheet over a record with a driver (1 presses OK).
  int Run(ObjPropertyPages& p, const std::function<int(CPropertySheetDlg&)>& drive) {
    return RunObjPropertySheet(p, nullptr, drive);
  }
  template <class P>
  static P* PageOf(CPropertySheetDlg& s) {
    for (int i = 0; i < s.PageCount(); ++i)
      if (auto* p = dynamic_cast<P*>(s.Page(i))) return p;
    return nullptr;
  }
};

std::vector<std::string> Captions(CPropertySheetDlg& s) {
  std::vector<std::string> c;
  for (int i = 0; i < s.PageCount(); ++i) c.push_back(s.Tabs()->tabText(i).toStdString());
  return c;
}

}  // namespace

TEST_F(ObjectSheet, AnchorCoding) {
  struct Case {
    unsigned flags;
    int h, v;
    unsigned back;
  } cases[] = {{4 | 8, 0, 0, 12}, {4 | 1, 2, 0, 9}, {2 | 16, 1, 1, 18}, {1 | 32, 2, 2, 33},
               {0, 0, 0, 12},     {7 | 56, 2, 2, 33}, {8 | 16, 0, 1, 20}};
  for (const Case& c : cases) {
    int h = -1, v = -1;
    AnchorChoices(c.flags, &h, &v);
    EXPECT_EQ(h, c.h) << c.flags;
    EXPECT_EQ(v, c.v) << c.flags;
    EXPECT_EQ(AnchorFlags(h, v), c.back) << c.flags;
  }
}

// Every page handed back untouched gives back what it was loaded with.
TEST_F(ObjectSheet, SetAndGetOfEveryPage) {
  ObjPropertyPages p;
  p.caption = "Text Object";
  p.hasText = true;
  p.text = "one\r\ntwo";
  p.textFormat = DefaultTextFormat();
  p.textFormat.alignment = 0x40 | 2 | 32;
  p.textFormat.angle = 90;
  p.textFormat.margin = -250;
  p.style.fillColor = 0x00FF00;
  p.style.pen = {2, 7, 0x0000FF};
  p.style.styleFlags = 0x100 | 8 | 4 | 2;
  p.style.shadowOffset = 35;
  p.style.cornerSize = 120;
  p.gradientStart = 0x102030;
  p.gradientEnd = 0xA0B0C0;
  p.gradientSteps = 7;
  p.left = -1250, p.top = 300, p.right = 4000, p.bottom = 1500;
  p.worldX = 2.5, p.worldY = -1e-3;
  p.anchor = 0x100 | 2 | 32;
  p.anchored = true;
  p.fitToText = true;
  p.hasProtection = true;
  p.attributes = 0x40 | 6 | 1;
  p.name = "label";
  const ObjPropertyPages in = p;
  std::vector<std::string> captions;
  ASSERT_EQ(Run(p, [&](CPropertySheetDlg& s) {
    captions = Captions(s);
    // Every page shown once (each runs its exchange when it is left).
    for (int i = 0; i < s.PageCount(); ++i) s.Tabs()->setCurrentIndex(i);
    return 1;
  }), 1);
  EXPECT_EQ(captions, (std::vector<std::string>{"Text", "Pattern", "Color Gradient", "Position and Size", "Properties"}));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(p.text, in.text);
  EXPECT_EQ(p.textFormat.alignment, in.textFormat.alignment);
  EXPECT_EQ(p.textFormat.angle, 90.0);
  EXPECT_EQ(p.textFormat.margin, -250);
  EXPECT_STREQ(p.textFormat.faceName, in.textFormat.faceName);
  EXPECT_EQ(p.style.fillColor, in.style.fillColor);
  EXPECT_EQ(p.style.pen.style, 2);
  EXPECT_EQ(p.style.pen.width, 7);
  EXPECT_EQ(p.style.pen.color, 0x0000FFu);
  EXPECT_EQ(p.style.styleFlags, in.style.styleFlags);
  EXPECT_EQ(p.style.shadowOffset, 35);
  EXPECT_EQ(p.style.cornerSize, 120);
  EXPECT_EQ(p.gradientStart, in.gradientStart);
  EXPECT_EQ(p.gradientEnd, in.gradientEnd);
  EXPECT_EQ((std::vector<int>{p.left, p.top, p.right, p.bottom}), (std::vector<int>{-1250, 300, 4000, 1500}));
  EXPECT_EQ(p.worldX, 2.5);
  EXPECT_EQ(p.worldY, -1e-3);
  EXPECT_EQ(p.anchor, in.anchor);
  EXPECT_TRUE(p.anchored);
  EXPECT_TRUE(p.fitToText);
  EXPECT_EQ(p.attributes, in.attributes);
  EXPECT_EQ(p.name, "label");
  EXPECT_EQ(p.activePage, 4);
}

TEST_F(ObjectSheet, PositionRoundsTheLeftEdgeFirst) {
  ObjPropertyPages p;
  p.left = 250, p.right = 1000, p.top = -800, p.bottom = -300;
  p.style.shadowOffset = 98;
  p.activePage = 2;
  const int beeps = DialogBeepCount();
  ASSERT_EQ(Run(p, [&](CPropertySheetDlg& s) {
    CPosPage* pos = PageOf<CPosPage>(s);
    EXPECT_EQ(s.ActiveIndex(), 2);
    EXPECT_EQ(pos->Field(kPosX)->text(), "2.5");
    EXPECT_EQ(pos->Field(kPosWidth)->text(), "7.5");
    EXPECT_EQ(pos->Field(kPosShadow)->text(), "9.8");
    pos->Spin(kPosShadowSpin)->Press(0);
    EXPECT_EQ(pos->Field(kPosShadow)->text(), "10");
    pos->Field(kPosX)->setText("2.506");
    pos->Field(kPosWidth)->setText("7.504");
    return 1;
  }), 1);
  EXPECT_EQ(DialogBeepCount(), beeps + 1);
  EXPECT_EQ(p.left, 251);
  EXPECT_EQ(p.right, 1001);
  EXPECT_EQ(p.style.shadowOffset, 100);
}

// Values outside the fields' ranges keep the page (and the sheet) open.
TEST_F(ObjectSheet, RangesKeepThePage) {
  struct Case {
    int field;
    const char* text;
    const char* message;
  } cases[] = {{kPosX, "100.5", "Please enter a number between -100 and 100."},
               {kPosHeight, "-101", "Please enter a number between -100 and 100."},
               {kPosShadow, "10.5", "Please enter a number between 0 and 10."},
               {kPosRadius, "abc", "Please enter a number."},
               {kPosRadius, "50", ""}};
  for (const Case& c : cases) {
    messages.clear();
    ObjPropertyPages p;
    p.activePage = 2;
    const int answer = Run(p, [&](CPropertySheetDlg& s) {
      PageOf<CPosPage>(s)->Field(c.field)->setText(c.text);
      // Leaving the page is refused just as OK is.
      s.Tabs()->setCurrentIndex(0);
      EXPECT_EQ(s.ActiveIndex(), *c.message ? 2 : 0);
      EXPECT_EQ(messages.size(), *c.message ? 1u : 0u);
      messages.clear();
      s.Tabs()->setCurrentIndex(2);
      return 1;
    });
    EXPECT_EQ(answer, *c.message ? 2 : 1) << c.text;
    ASSERT_EQ(messages.size(), *c.message ? 1u : 0u) << c.text;
    if (*c.message) {
      EXPECT_EQ(messages[0], c.message);
    }
  }
}

TEST_F(ObjectSheet, PositionPagesEnabling) {
  struct Case {
    bool text;
    int mode;
    bool fit;
    bool xy, size, reference, world;
  } cases[] = {
      {true, 0, false, true, true, false, false},  {true, 1, false, false, true, false, true},
      {true, 0, true, true, false, true, false},   {true, 1, true, false, false, true, true},
      {false, 0, false, true, true, false, false}, {false, 1, false, false, true, true, true},
  };
  for (const Case& c : cases) {
    ObjPropertyPages p;
    p.hasText = c.text;
    p.fitToText = c.fit;
    p.activePage = c.text ? 3 : 2;
    Run(p, [&](CPropertySheetDlg& s) {
      CTextPosPage* page = PageOf<CTextPosPage>(s);
      page->ModeButton(c.mode)->click();
      if (page->AutoSizeBox() && page->AutoSizeBox()->isChecked() != c.fit) page->AutoSizeBox()->click();
      EXPECT_EQ(page->Field(kPosX)->isEnabled(), c.xy);
      EXPECT_EQ(page->Spin(kPosYSpin)->isEnabled(), c.xy);
      EXPECT_EQ(page->Field(kPosWidth)->isEnabled(), c.size);
      EXPECT_EQ(page->Spin(kPosHeightSpin)->isEnabled(), c.size);
      EXPECT_EQ(page->Reference(0)->isEnabled(), c.reference);
      EXPECT_EQ(page->Reference(1)->isEnabled(), c.reference);
      EXPECT_EQ(page->Field(kPosWorldX)->isEnabled(), c.world);
      return 2;
    });
  }
}

TEST_F(ObjectSheet, PatternFillChoices) {
  struct Case {
    uint32_t flags;
    int shown;        // 0 transparent, 1 gradient, 2 solid
    uint32_t stored;  // after OK untouched
  } cases[] = {{1, 0, 0}, {5, 1, 5}, {4, 2, 4}, {0x1E, 2, 0x1E}, {0x200 | 1 | 2, 0, 0x202}};
  for (const Case& c : cases) {
    ObjPropertyPages p;
    p.style.styleFlags = c.flags;
    p.activePage = 0;
    ASSERT_EQ(Run(p, [&](CPropertySheetDlg& s) {
      EXPECT_TRUE(PageOf<CPatternPage>(s)->FillButton(c.shown)->isChecked()) << c.flags;
      return 1;
    }), 1);
    EXPECT_EQ(p.style.styleFlags, c.stored) << c.flags;
  }
  // The width's spin steps by whole numbers and stops at 100 with a beep.
  ObjPropertyPages p;
  p.style.pen.width = 100;
  const int beeps = DialogBeepCount();
  Run(p, [&](CPropertySheetDlg& s) {
    CPatternPage* page = PageOf<CPatternPage>(s);
    page->Spin(kPatternLineWidthSpin)->Press(0);
    EXPECT_EQ(page->Field(kPatternLineWidth)->text(), "100");
    page->Spin(kPatternLineWidthSpin)->Press(1);
    page->FillButton(1)->click();
    page->Box(kPatternRoundRect)->click();
    return 1;
  });
  EXPECT_EQ(DialogBeepCount(), beeps + 1);
  EXPECT_EQ(p.style.pen.width, 99);
  EXPECT_EQ(p.style.styleFlags & 0x1F, 2u | 5u | 16u);
}

TEST_F(ObjectSheet, GradientBarsAndPreview) {
  ObjPropertyPages p;
  p.gradientStart = 0x0000FF;  // red first
  p.gradientEnd = 0xFF0000;    // blue last
  p.gradientSteps = 4;
  // A gradient page never shown hands back what it was given.
  ObjPropertyPages q = p;
  q.activePage = 0;
  ASSERT_EQ(Run(q, [](CPropertySheetDlg&) { return 1; }), 1);
  EXPECT_EQ(q.gradientStart, 0x0000FFu);
  EXPECT_EQ(q.gradientEnd, 0xFF0000u);
  p.activePage = 1;
  const int beeps = DialogBeepCount();
  ASSERT_EQ(Run(p, [&](CPropertySheetDlg& s) {
    CColorGradPage* g = PageOf<CColorGradPage>(s);
    EXPECT_EQ(g->findChild<QLabel*>(QString::number(kGradientMinRed))->text(), "255");
    g->Scroll(0, 1);  // red at 255: beep
    g->Scroll(1, 0);  // green at 0: beep
    g->Scroll(1, 2);  // below 5: beep
    g->Scroll(1, 3);
    g->Scroll(1, 1);
    g->Scroll(5, 5, 100);
    g->Bar(3)->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(g->Bar(1)->value(), 6);
    // Four bands, bottom to top from the first colour to the last, as the
    // page fills a block; the last band reaches the top.
    const QImage img = g->Preview(10, 103);
    EXPECT_EQ(img.pixelColor(5, 102), QColor(255, 6, 0));
    EXPECT_EQ(img.pixelColor(5, 0), QColor(5, 0, 100));
    EXPECT_EQ(img.pixelColor(5, 77), img.pixelColor(5, 102));
    EXPECT_NE(img.pixelColor(5, 76), img.pixelColor(5, 102));
    return 1;
  }), 1);
  EXPECT_EQ(DialogBeepCount(), beeps + 3);
  EXPECT_EQ(p.gradientStart, 0x0006FFu);
  EXPECT_EQ(p.gradientEnd, 0x640005u);
}

// The preview shows the gradient the way the page fills a block with it:
// the same colour at the top and the same at the bottom.
TEST_F(ObjectSheet, GradientPreviewRunsAsThePageFills) {
  const uint32_t first = 0x0000FF, last = 0xFF0000;  // red to blue
  // The page: a block of 2 x 4 cm in 0.1 mm with y upwards, at 1 pixel a unit.
  GdiImageDC page(200, 400, 254);
  page.SetMapMode(GDI_MM_LOMETRIC);
  page.SetWindowOrg(0, 0);
  page.SetViewportOrg(0, 0);
  BLOCKSTYLE style{};
  style.styleFlags = 0x04 | 0x01;  // filled with the gradient, no line
  style.gradientStart = first;
  style.gradientEnd = last;
  DrawFrameRect(&page, 0, 0, -400, 200, 0, style);
  ObjPropertyPages p;
  p.gradientStart = first;
  p.gradientEnd = last;
  p.gradientSteps = GetBrenvikSettings().general.gradientSteps;
  p.activePage = 1;
  QImage preview;
  ASSERT_EQ(Run(p, [&](CPropertySheetDlg& s) {
    preview = PageOf<CColorGradPage>(s)->Preview(200, 400);
    return 2;
  }), 2);
  auto rgb = [](uint32_t c) { return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); };
  for (int y : {3, 396}) {
    EXPECT_EQ(preview.pixelColor(100, y), rgb(page.GetPixel(100, y) & 0xFFFFFF)) << y;
  }
  EXPECT_EQ(preview.pixelColor(100, 396), rgb(first));  // Minimum at the bottom
  if (const char* keep = std::getenv("KV_KEEP_PREVIEW")) {
    preview.save(QString::fromUtf8(keep) + "/gradient_preview.png");
    page.Save((std::string(keep) + "/gradient_page.png").c_str());
  }
}

TEST_F(ObjectSheet, TextPageDirectionsAndEdge) {
  struct Case {
    double angle;
    int checked;  // -1 none
    int click;    // -1 none
    double stored;
  } cases[] = {{0, 0, -1, 0}, {90, 1, -1, 90}, {270, 2, -1, 270}, {45, -1, -1, 45}, {45, -1, 1, 90}, {-90, -1, 2, 270}};
  for (const Case& c : cases) {
    ObjPropertyPages p;
    p.hasText = true;
    p.textFormat = DefaultTextFormat();
    p.textFormat.angle = c.angle;
    p.textFormat.margin = 10;
    ASSERT_EQ(Run(p, [&](CPropertySheetDlg& s) {
      CTextPage* t = PageOf<CTextPage>(s);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(t->Button(kTextAngle0 + i)->isChecked(), i == c.checked) << c.angle;
      if (c.click >= 0) t->Button(kTextAngle0 + c.click)->click();
      return 1;
    }), 1);
    EXPECT_EQ(p.textFormat.angle, c.stored) << c.angle;
  }
  // The edge distance: shown "%5.2lf", spin by 0.05 up to 10, stored
  // truncated in 0.1 mm; text lines come back with CR LF.
  ObjPropertyPages p;
  p.hasText = true;
  p.textFormat = DefaultTextFormat();
  p.textFormat.margin = 995;
  const int beeps = DialogBeepCount();
  ASSERT_EQ(Run(p, [&](CPropertySheetDlg& s) {
    CTextPage* t = PageOf<CTextPage>(s);
    EXPECT_EQ(t->Field(kTextEdge)->text(), " 9.95");
    t->Spin(kTextEdgeSpin)->Press(0);
    EXPECT_EQ(t->Field(kTextEdge)->text(), "10.00");
    t->Spin(kTextEdgeSpin)->Press(0);
    EXPECT_EQ(t->Field(kTextEdge)->text(), "10.00");
    t->Editor()->setPlainText("a\nb");
    t->Button(kTextRight)->click();
    t->Button(kTextTop)->click();
    t->Field(kTextEdge)->setText("-0.019");
    return 1;
  }), 1);
  EXPECT_GE(DialogBeepCount(), beeps + 1);
  EXPECT_EQ(p.text, "a\r\nb");
  EXPECT_EQ(p.textFormat.margin, -1);
  EXPECT_EQ(p.textFormat.alignment & 0x3F, 1 | 8);
  // Block texts are Windows-1252: shown as their characters, typed text
  // stored in the code page; a character it lacks is refused at OK, said,
  // and the sheet stays.
  p.text = "\xE4 \xFC\r\n\xDF \x80 \xB7";
  messages.clear();
  ASSERT_EQ(Run(p, [&](CPropertySheetDlg& s) {
    CTextPage* t = PageOf<CTextPage>(s);
    EXPECT_EQ(t->Editor()->toPlainText(), QString::fromUtf8("\u00E4 \u00FC\n\u00DF \u20AC \u00B7"));
    t->Editor()->setPlainText(QString::fromUtf8("Pr\u00FCfstand \u20AC\n\u4E2D"));
    return 1;
  }), 2);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("'\u4E2D' cannot be held in a document's text", 0), 0u) << messages[0];
  ASSERT_EQ(Run(p, [&](CPropertySheetDlg& s) {
    PageOf<CTextPage>(s)->Editor()->setPlainText(QString::fromUtf8("Pr\u00FCfstand \u20AC\n\u00B7"));
    return 1;
  }), 1);
  EXPECT_EQ(p.text, "Pr\xFC" "fstand \x80\r\n\xB7");
}

TEST_F(ObjectSheet, AxisTitlePositionAndProperties) {
  ObjPropertyPages p;
  p.hasText = true;
  p.titleVariant = true;
  p.hasProtection = true;
  p.textFormat = DefaultTextFormat();
  p.titleDistance = 250;
  p.fixedDistance = false;
  p.activePage = 3;
  std::vector<std::string> captions;
  ASSERT_EQ(Run(p, [&](CPropertySheetDlg& s) {
    captions = Captions(s);
    CAxisTitlePosPage* t = PageOf<CAxisTitlePosPage>(s);
    EXPECT_EQ(t->Field(kTitleOffset)->text(), "2.5");
    EXPECT_FALSE(t->Field(kTitleOffset)->isEnabled());
    t->ModeButton(1)->click();
    EXPECT_TRUE(t->Field(kTitleOffset)->isEnabled());
    t->Field(kTitleOffset)->setText("-1.006");
    return 1;
  }), 1);
  EXPECT_EQ(captions, (std::vector<std::string>{"Text", "Pattern", "Color Gradient", "Position"}));
  EXPECT_TRUE(p.fixedDistance);
  EXPECT_EQ(p.titleDistance, -101);
  // The properties page: protection is both bits 1 and 2, printing bit 6.
  struct Case {
    uint16_t flags;
    bool protect, noPrint;
  } cases[] = {{6, true, false}, {2, false, false}, {0x46, true, true}, {0x41, false, true}};
  for (const Case& c : cases) {
    ObjPropertyPages q;
    q.hasProtection = true;
    q.attributes = c.flags;
    q.activePage = 3;
    ASSERT_EQ(Run(q, [&](CPropertySheetDlg& s) {
      CProtectPage* page = PageOf<CProtectPage>(s);
      EXPECT_EQ(page->Box(kProtectPosition)->isChecked(), c.protect) << c.flags;
      EXPECT_EQ(page->Box(kProtectDoNotPrint)->isChecked(), c.noPrint) << c.flags;
      page->Box(kProtectPosition)->click();
      return 1;
    }), 1);
    EXPECT_EQ(q.attributes & 6, c.protect ? 0 : 6) << c.flags;
    EXPECT_EQ(q.attributes & ~0x46, c.flags & ~0x46) << c.flags;
  }
}

// The text page has the keyboard when the sheet opens, its text selected:
// what the user types first replaces the text (a double click on a text
// block or an axis title opens this sheet).
TEST_F(ObjectSheet, TextPageTakesTheFirstKeys) {
  CTextBlock* t = AddText("old text");
  QString focused;
  EXPECT_EQ(Drive<CPropertySheetDlg>([&](CPropertySheetDlg* s) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(s));
    QWidget* f = QApplication::focusWidget();
    ASSERT_NE(f, nullptr);
    focused = f->objectName();
    QTest::keyClicks(f, "typed");
    s->accept();
  }, [&] { return t->EditProperties(nullptr, 0, 0, nullptr); }), 1);
  EXPECT_EQ(focused, QString::number(kTextEdit));
  EXPECT_EQ(t->GetText(), "typed");
}

// The openers: a double click on a rectangle or a text block edits it as
// one undo step; Cancel after edits (the font too) leaves it as it was.
TEST_F(ObjectSheet, OpenersEditWithOneUndoStep) {
  CRectBlock* r = AddRect(200, -800, 700, -400);
  r->m_style.styleFlags = 2;
  page.GetUndoStack().Clear();
  GdiRectL inv{};
  std::string caption;
  EXPECT_EQ(Drive<CPropertySheetDlg>([&](CPropertySheetDlg* s) {
    caption = s->windowTitle().toStdString();
    PageOf<CPatternPage>(*s)->FillButton(2)->click();
    s->Tabs()->setCurrentIndex(2);
    PageOf<CPosPage>(*s)->Field(kPosWidth)->setText("10");
    s->accept();
  }, [&] { return r->EditProperties(&inv, 0, 0, nullptr); }), 1);
  EXPECT_EQ(caption, "Rectangle Object");
  EXPECT_EQ(r->GetRect().right, 1200);
  EXPECT_EQ(r->m_style.styleFlags & 5, 4u);
  EXPECT_EQ(page.GetUndoStack().StepCount(), 1);
  page.GetUndoStack().Undo();
  EXPECT_EQ(r->GetRect().right, 700);
  EXPECT_EQ(r->m_style.styleFlags & 5, 0u);

  CTextBlock* t = AddText("old");
  const TEXTFORMAT before = t->m_format;
  page.GetUndoStack().Clear();
  SetChooseFontEditor([](G_TEXTSTYLE& f) { return f.height = -99, true; });
  EXPECT_EQ(Drive<CPropertySheetDlg>([&](CPropertySheetDlg* s) {
    CTextPage* text = PageOf<CTextPage>(*s);
    text->Editor()->setPlainText("new");
    text->OnFont();
    text->Button(kTextAngle90)->click();
    s->reject();
  }, [&] { return t->EditProperties(nullptr, 0, 0, nullptr); }), 0);
  EXPECT_EQ(t->GetText(), "old");
  EXPECT_EQ(t->m_format.height, before.height);
  EXPECT_EQ(t->m_format.angle, before.angle);
  EXPECT_FALSE(page.GetUndoStack().CanUndo());
  EXPECT_EQ(Drive<CPropertySheetDlg>([&](CPropertySheetDlg* s) {
    CTextPage* text = PageOf<CTextPage>(*s);
    text->Editor()->setPlainText("new");
    text->OnFont();
    s->accept();
  }, [&] { return t->EditProperties(nullptr, 0, 0, nullptr); }), 1);
  SetChooseFontEditor(nullptr);
  EXPECT_EQ(t->GetText(), "new");
  EXPECT_EQ(t->m_format.height, -99);
  EXPECT_EQ(page.GetUndoStack().StepCount(), 1);
  page.GetUndoStack().Undo();
  EXPECT_EQ(t->GetText(), "old");
  EXPECT_EQ(t->m_format.height, before.height);
}

// Text blocks, tick-label areas and axis titles: lines, measuring, drawing
// anchors on the recording device, fitting, undo, the label dialog, title
// placement, and the stored forms of blocks and layers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "diagram/axis_list.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "model/label_dlg.h"
#include "model/obj_property_sheet.h"
#include "duv2a/duv2a.h"
#include "duv2a/duv2a_text.h"
#include "fc/fc_except.h"
#include "fc/fc_file.h"
#include "fc/fc_tagged.h"
#include "diagram/axes.h"
#include "model/axis_config.h"
#include "model/axis_data.h"
#include "diagram/axis_labels.h"
#include "diagram/axis_titles.h"
#include "diagram/clipboard.h"
#include "model/doc_page.h"
#include "model/ellipse.h"
#include "model/text_block.h"
#include "lm_sl/ql_value.h"
#include "model/shell_services.h"
#include "zd_doc/zd_doc.h"

namespace {

// Measures a string with the given style and returns the width for k = 0 or the height for k = 1;
// callers multiply by 100 to get logical units. It leaves transformation 0 and this style selected
// in the context, so code that needs world coordinates afterwards must select transformation 1
// again.
double Ext(HANDL gc, const char* s, int k, const G_TEXTSTYLE& style) {
  G_TEXTSTYLE ts = style;
  G_SetTransformation(gc, 0);
  G_SetTextStyle(gc, &ts);
  double e[2] = {0, 0};
  G_GetTextExt(gc, s, e, nullptr);
  return e[k];
}

// Stores an object in its NewSerialize form and returns the bytes. The archive is closed before
// the data is taken, so the result is a finished archive that Load, or a byte comparison, can use.
template <class T>
std::vector<uint8_t> Store(T& obj) {
  fc::CMemFile f;
  fc::CArchive ar(&f, fc::CArchive::store);
  obj.NewSerialize(ar);
  ar.Close();
  return f.Data();
}

// Reads the bytes into an object that already exists, so a test can preset fields and see which
// ones loading overwrites. Exceptions from NewSerialize pass through to the caller; the tests of
// refused records depend on that.
template <class T>
void Load(T& obj, const std::vector<uint8_t>& bytes) {
  fc::CMemFile f(bytes.data(), bytes.size());
  fc::CArchive ar(&f, fc::CArchive::load);
  obj.NewSerialize(ar);
}

TEST(TextLines, GetTextLine) {
  char buf[2048];
  // The consumed count includes the line break, while the line does not: "one\r\ntwo" gives 3 + 2
  // = 5. A lone "\r" at the end is also consumed and dropped. The 3000 letters are cut to 2047
  // plus the terminator, yet 3002 characters are consumed.
  struct {
    std::string text;
    size_t consumed;
    std::string line;
  } cases[] = {
      {"", 0, ""},
      {"one", 3, "one"},
      {"one\r\ntwo", 5, "one"},
      {"\r\nx", 2, ""},
      {"end\r", 4, "end"},
      {std::string(3000, 'a') + "\r\nb", 3002, std::string(2047, 'a')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetTextLine(c.text.c_str(), buf, sizeof buf), c.consumed) << c.text.size();
    EXPECT_EQ(std::string(buf), c.line);
  }
  // A small buffer skips the rest of the line.
  const char* t = "abcdef\r\ngh";
  // Six letters and the two break characters make 8, although only three letters fit beside the
  // terminator. The next call can therefore start at t + 8 and finds "gh", not the rest of the cut
  // line.
  EXPECT_EQ(GetTextLine(t, buf, 4), 8u);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(GetTextLine(t + 8, buf, 4), 2u);
  EXPECT_STREQ(buf, "gh");
}

TEST(TextLines, AlignInRectKeepsTheAnchoredSide) {
  // Rectangles keep top as the smaller number. As y grows upwards, the bottom member is the upper
  // side on paper; the expected values throughout these tests follow that rule.
  const GdiRectL r{100, -500, 900, -100};
  struct {
    uint16_t anchor;
    GdiRectL out;
  } cases[] = {
      {ANCHOR_LEFT | ANCHOR_BOTTOM, {100, -300, 300, -100}},   // bottom value kept
      {ANCHOR_HCENTER | ANCHOR_VCENTER, {400, -350, 600, -250}},
      {0, {700, -500, 900, -400}},                              // right edge, top value
  };
  // The box is 200 wide and 100 high, except for anchor 12 (left and bottom), where the height is
  // 200. Left and bottom keep x 100 and y -100, so the other sides become 100 + 200 = 300 and -100
  // - 200 = -300. Centred, the middle (500, -300) gives 400 to 600 and -350 to -250.
  for (const auto& c : cases) EXPECT_EQ(AlignInRect(r, 200, 100 + (c.anchor == 12 ? 100 : 0), c.anchor), c.out);
}

// Sets up a page with one layer that draws on a recording device, so tests can read back the calls
// made. The declaration order matters: the layer list is built on the page and is destroyed before
// it, and the page before the document it was given.
struct TextFixture : ::testing::Test {
  CZdxDoc doc;
  CDocPage page;
  CLayerList layers{&page};
  CLayer* layer = new CLayer();
  GdiRecordDC rec;
  HANDL gc = 0;
  TextFixture() {
    page.SetDocument(&doc);
    layers.AddLayer(layer);
    layer->SetRect({500, -1500, 1500, -500});
    rec.SetMapMode(GDI_MM_LOMETRIC);
    // The context is set up for the layer's rectangle and axis ranges as they are now, after the
    // map mode is chosen. A test that changes a range must call SetupGraphics again before it
    // compares positions.
    gc = layer->SetupGraphics(&rec);
    // Starts the tests with an empty undo stack, so that CanUndo and GetUndoName speak only of
    // what the test itself did.
    page.GetUndoStack().Clear();
  }
  // The editors are static hooks: one left in place would answer the dialogs of the next test. The
  // graphics are released here, while the layer is still alive, because the members are destroyed
  // only after this body has run.
  ~TextFixture() override {
    CObjPropertySheet::SetEditor(nullptr);
    CLabelDlg::SetEditor(nullptr);
    layer->ReleaseGraphics();
  }
  // Creates a block, fills it and hands it to the layer. The returned pointer is for access only;
  // the tests do not delete it.
  CTextBlock* AddText(const char* text, GdiRectL r) {
    auto* t = new CTextBlock();
    t->SetText(text);
    t->SetRect(r.left, r.top, r.right, r.bottom);
    layer->AddBlock(t);
    return t;
  }
  // Picks the text output calls in drawing order, where args[0] is x and args[1] is y. The
  // pointers lead into the recorder's own list, so they must be fetched again after each Clear and
  // Draw.
  std::vector<const GdiRecord*> Texts() {
    std::vector<const GdiRecord*> out;
    for (const GdiRecord& r : rec.Records())
      if (r.op == GdiOp::ExtTextOut) out.push_back(&r);
    return out;
  }
};

TEST_F(TextFixture, MeasuresLinesAndTurnsTheSize) {
  CTextBlock* t = AddText("one\r\ntwo two\r\nthree", {0, 0, 10, 10});
  HANDL m = GetSharedMeasureContext();
  // The sample has an umlaut capital, a descender, a subscript and a superscript, so it covers the
  // full height a line can need. The line height comes from this string and not from the letters
  // that are actually in the text.
  const double l = Ext(m, "\xC4g_{g}^{\xC4}", 1, t->m_format);
  const double w = Ext(m, "two two", 0, t->m_format);
  int cw, ch;
  t->CalcTextRect(m, &cw, &ch);
  // The height is a margin of 20 on both sides plus three line heights; the width is the same
  // margins plus the widest line, "two two". The sum is cut to an integer once at the end, so the
  // test must cast the whole sum as well.
  EXPECT_EQ(ch, int(2 * 20 + 3 * l * 100));
  EXPECT_EQ(cw, int(2 * 20 + w * 100));
  t->SetAngle(90);
  int tw, th;
  t->CalcTextRect(m, &tw, &th);
  // A quarter turn swaps the two results, since the margins are equal on all sides.
  EXPECT_EQ(tw, ch);
  EXPECT_EQ(th, cw);
  t->SetText("");
  t->CalcTextRect(m, &tw, &th);
  // An empty text has no line and no width, so only the margins are left: 2 * 20 = 40 in both
  // directions.
  EXPECT_EQ(tw, 40);
  EXPECT_EQ(th, 40);
}

TEST_F(TextFixture, FirstLineAnchorsAndLineSpacing) {
  // Left and top: the first line starts at the left edge plus the margin;
  // the second lies one line height ("Äg_{g}^{Ä}") lower.
  CTextBlock* t = AddText("A\r\nB", {600, -900, 1200, -600});
  t->m_format.alignment = G_TA_LEFT | G_TA_TOP;
  rec.Clear();
  t->Draw(&rec, gc);
  auto texts = Texts();
  ASSERT_EQ(texts.size(), 2u);
  const double l = Ext(GetSharedMeasureContext(), "\xC4g_{g}^{\xC4}", 1, t->m_format) * 100;
  // The left edge 600 plus the margin 20 gives 620. The tolerance of 2 units absorbs the rounding
  // between the text extents and the device positions.
  EXPECT_NEAR(texts[0]->args[0], 620, 2);
  EXPECT_NEAR(texts[0]->args[1] - texts[1]->args[1], l, 2);
  // Turned by 90 degrees the lines step along x instead.
  t->SetAngle(90);
  rec.Clear();
  t->Draw(&rec, gc);
  texts = Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NEAR(std::abs(texts[0]->args[0] - texts[1]->args[0]), l, 2);
  EXPECT_NEAR(texts[0]->args[1], texts[1]->args[1], 1);
  // Horizontal anchors: left edge plus margin, centre, right edge minus margin.
  const double w = Ext(GetSharedMeasureContext(), "A", 0, t->m_format) * 100;
  t->SetAngle(0);
  // Bit 4 is left, 2 centre and 1 right. For left the start of the text is compared with 620; for
  // the others the width is added to compare its end: the centre (600 + 1200) / 2 = 900 plus half
  // the width, or 1200 - 20 = 1180.
  for (auto [bits, end] : {std::pair<uint16_t, double>{4, 620}, {2, 900 + w / 2}, {1, 1180}}) {
    t->m_format.alignment = uint16_t(bits | G_TA_TOP);
    rec.Clear();
    t->Draw(&rec, gc);
    texts = Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NEAR(texts[0]->args[0] + (bits == 4 ? 0 : w), end, 3) << bits;
  }
  // Every alignment draws both lines inside the rectangle's band.
  for (uint16_t h : {1, 2, 4})
    for (uint16_t v : {8, 16, 32}) {
      t->SetAngle(0);
      t->m_format.alignment = uint16_t(h | v);
      rec.Clear();
      t->Draw(&rec, gc);
      texts = Texts();
      ASSERT_EQ(texts.size(), 2u) << h << " " << v;
      for (const GdiRecord* r : texts) {
        // Only the start x of each line is compared here, against the sides 600 and 1200 with 2
        // units of tolerance.
        EXPECT_GE(r->args[0], 600 - 2) << h << " " << v;
        EXPECT_LE(r->args[0], 1200 + 2) << h << " " << v;
      }
    }
}

TEST_F(TextFixture, FitFollowsTheAnchorAndResizeKeepsTheTextSize) {
  CTextBlock* t = AddText("x", {600, -900, 1400, -600});
  t->m_anchor = ANCHOR_LEFT | ANCHOR_BOTTOM;
  t->m_state |= TEXT_FIT;
  t->FitToText();
  int w, h;
  t->CalcTextRect(GetSharedMeasureContext(), &w, &h);
  // The anchored corner (600, -600) stays. The width grows to the right and the height towards
  // smaller y, which gives top = -600 - h.
  EXPECT_EQ(t->GetRect(), (GdiRectL{600, -600 - h, 600 + w, -600}));
  // Without the bit the rectangle stays, and a resize below the text size
  // grows back to it.
  CTextBlock* u = AddText("a longer line of text", {600, -1400, 1400, -1000});
  // The drag goes from the corner (1400, -1000) to (700, -1010), a change of -700 and -10. The
  // width would fall from 800 to 100, less than the text needs, so it ends at w; the height 400 -
  // 10 = 390 is enough and stays.
  u->m_trackOrigin = {1400, -1000};
  u->EndTrack(nullptr, nullptr, 700, -1010, TRACK_RESIZE);
  u->CalcTextRect(GetSharedMeasureContext(), &w, &h);
  GdiRectL r = u->GetRect();
  EXPECT_EQ(r.right - r.left, w);  // grown back to the text
  EXPECT_EQ(r.bottom - r.top, 390);  // tall enough already
}

TEST_F(TextFixture, UndoOfAnEditBringsTextAndFormatBack) {
  CTextBlock* t = AddText("before", {600, -900, 1400, -600});
  t->SetName("label");
  // The state must be saved before the first change, because undo returns to what the block held
  // at this call. One saved step covers the text, the format and the name together.
  t->SaveUndoState(UNDO_BLOCK_EDIT, 0);
  t->SetText("after");
  t->m_format.margin = 55;
  t->m_format.angle = 45;
  t->SetName("other");
  EXPECT_EQ(page.GetUndoStack().GetUndoName(), "Edit Text");
  page.GetUndoStack().Undo();
  EXPECT_EQ(t->GetText(), "before");
  EXPECT_EQ(t->m_format.margin, 20);
  EXPECT_EQ(t->m_format.angle, 0);
  EXPECT_EQ(t->GetName(), "label");
  page.GetUndoStack().Redo();
  EXPECT_EQ(t->GetText(), "after");
  // Without a page nothing is recorded.
  CTextBlock loose;
  EXPECT_EQ(loose.SaveUndoState(UNDO_BLOCK_EDIT, 0), 0);
}

TEST_F(TextFixture, RefusedScriptSetsRecordNoUndo) {
  CTextBlock* t = AddText("x", {600, -900, 1400, -600});
  Datum args[2] = {};
  args[1].type = DT_REAL_SCALAR;
  args[1].u.num = t->GetHandle();  // a text, not a font
  ObjStatus st{0, 1};
  // The value is passed in args[1]. The handle belongs to an existing object of the wrong kind:
  // the call reports failure through its result of 0 and leaves the error field as it was.
  EXPECT_EQ(t->ScriptSetProperty(24, args, &st), 0);
  EXPECT_EQ(st.error, 0);
  args[1].u.num = 10.5;  // margin out of range
  EXPECT_EQ(t->ScriptSetProperty(25, args, &st), 0);
  // A refused value must leave the undo stack empty; otherwise the user would get an undo step
  // that changes nothing. The check comes after two refusals, one for the font property 24 and one
  // for the margin property 25.
  EXPECT_FALSE(page.GetUndoStack().CanUndo());
  args[1].u.num = -10;
  EXPECT_EQ(t->ScriptSetProperty(25, args, &st), 1);
  // The script value is scaled by 100 when it is stored: -10 becomes -1000. The limit -10 itself
  // is accepted, while 10.5 is refused.
  EXPECT_EQ(t->m_format.margin, -1000);
  EXPECT_EQ(page.GetUndoStack().GetUndoName(), "Edit Text");
}

TEST_F(TextFixture, PropertySheetEditsAndCancels) {
  CTextBlock* t = AddText("old", {600, -900, 1400, -600});
  EXPECT_EQ(t->EditProperties(nullptr, 0, 0, nullptr), 0);  // headless: Cancel
  EXPECT_EQ(t->GetText(), "old");
  // The hook stands in for the dialog: it receives the filled pages, may change them, and its
  // return value acts as the button pressed. Only after IDOK are the pages written back to the
  // block.
  CObjPropertySheet::SetEditor([](ObjPropertyPages& p) {
    EXPECT_EQ(p.caption, "Text Object");
    EXPECT_FALSE(p.titleVariant);
    p.text = "new\r\ntext";
    p.fitToText = true;
    return IDOK;
  });
  GdiRectL inv{0, 0, 0, 0};
  EXPECT_EQ(t->EditProperties(&inv, 0, 0, nullptr), 1);
  EXPECT_EQ(t->GetText(), "new\r\ntext");
  EXPECT_TRUE(t->m_state & TEXT_FIT);
  EXPECT_TRUE(page.IsModified());
  // The sheet records its own undo step before it applies the pages, so one Undo is enough to
  // bring the old text back.
  page.GetUndoStack().Undo();
  EXPECT_EQ(t->GetText(), "old");
}

TEST_F(TextFixture, CharacterFormatOfTheFormatBar) {
  CTextBlock* t = AddText("x", {600, -900, 1400, -600});
  CHARFORMAT cf;
  t->GetCharFormat(&cf);
  EXPECT_EQ(cf.dwMask, uint32_t(CFM_ALL));
  EXPECT_EQ(cf.yHeight, HeightToTwips(-32));
  // Only properties whose mask bit is set are taken over, so this call changes weight and size and
  // leaves the face name alone. The height is in twips, 20 to a point, so 240 means 12 points.
  cf.dwMask = CFM_BOLD | CFM_SIZE;
  cf.dwEffects = CFE_BOLD;
  cf.yHeight = 240;
  t->SetCharFormat(&cf);
  EXPECT_EQ(t->m_format.weight, 700);
  EXPECT_EQ(t->m_format.height, TwipsToHeight(240));
  EXPECT_EQ(page.GetUndoStack().GetUndoName(), "Edit Text");
  EXPECT_EQ(t->SetAlignment(4).left, 600);
  EXPECT_EQ(t->GetAlignment(), 4);
}

TEST_F(TextFixture, TextBlockStoredFormsRoundTrip) {
  CTextBlock* t = AddText("H_{2}O\r\nline 2", {600, -900, 1400, -600});
  t->SetName("water");
  // 33 is 32 | 1, one vertical and one horizontal bit. None of the values set here is the default,
  // so a field that was not stored would show up in the copy.
  t->m_format.alignment = 33;
  t->m_format.margin = 35;
  t->m_format.angle = 90;
  CBlockList copy;
  Load(copy, Store(layer->GetBlockList()));
  ASSERT_EQ(copy.Items().size(), 1u);
  // The list creates its blocks from the stored class tags, so the cast proves that the right
  // class came back, not just a plain block.
  auto* c = dynamic_cast<CTextBlock*>(copy.Items()[0]);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetText(), t->GetText());
  EXPECT_EQ(c->GetName(), "water");
  EXPECT_EQ(c->m_format.alignment, 33);
  EXPECT_EQ(c->m_format.margin, 35);
  EXPECT_EQ(c->m_format.angle, 90);
  EXPECT_EQ(c->GetRect(), t->GetRect());
  // The old form: the block, name and text as framework strings, record 104.
  fc::CMemFile f;
  {
    fc::CArchive ar(&f, fc::CArchive::store);
    t->Serialize(ar);
    ar.Close();
  }
  CTextBlock old;
  std::vector<uint8_t> b = f.Data();
  fc::CMemFile in(b.data(), b.size());
  fc::CArchive ar(&in, fc::CArchive::load);
  old.Serialize(ar);
  EXPECT_EQ(old.GetText(), t->GetText());
  EXPECT_EQ(old.GetName(), "water");
}

TEST_F(TextFixture, OldTitleReadsItsNameTwice) {
  // The text block's old form, then a second name that wins.
  CXTitle t;
  t.SetName("first");
  fc::CMemFile f;
  {
    fc::CArchive ar(&f, fc::CArchive::store);
    // The qualified call writes just the base class part, and the second name is added by hand.
    // This builds the older layout that the title's own Serialize has to read: both names are
    // consumed, and the later one replaces "first".
    t.CTextBlock::Serialize(ar);
    ar << std::string("second");
    ar.Close();
  }
  std::vector<uint8_t> b = f.Data();
  CXTitle back;
  fc::CMemFile in(b.data(), b.size());
  fc::CArchive ar(&in, fc::CArchive::load);
  back.Serialize(ar);
  EXPECT_EQ(back.GetName(), "second");
  EXPECT_EQ(back.GetText(), "x-Title");
}

// ---- tick labels and titles ----------------------------------------------------------------------

struct LabelFixture : TextFixture {
  CAxisList& axes() { return layer->GetAxisList(); }
  double PosX(double v) {
    // Ext leaves transformation 0 selected, so the world transformation has to be chosen before
    // each position is read. The result has the same unit as the extents and needs the factor 100
    // too.
    G_SetTransformation(gc, 1);
    double p = G_GetPosX(gc, v);
    return p;
  }
  // Returns a reference to the live configuration, so a change of the label font or angle in a
  // test reaches the next Ext call.
  const TEXTFORMAT& XFont() { return layer->Config(0).labelFormat; }
};

TEST_F(LabelFixture, NewLayerHasSixAxisBlocksAndAZTitle) {
  const auto& items = axes().Items();
  // Expects a fixed order: axis, labels and title for x, then the same for y. The z title is held
  // beside the list and does not count here. The six blocks have handle 0, so they cannot be
  // looked up by handle like free blocks.
  ASSERT_EQ(items.size(), 6u);
  EXPECT_NE(dynamic_cast<CXAxis*>(items[0]), nullptr);
  EXPECT_NE(dynamic_cast<CXLabel*>(items[1]), nullptr);
  EXPECT_NE(dynamic_cast<CXTitle*>(items[2]), nullptr);
  EXPECT_NE(dynamic_cast<CYAxis*>(items[3]), nullptr);
  EXPECT_NE(dynamic_cast<CYLabel*>(items[4]), nullptr);
  EXPECT_NE(dynamic_cast<CYTitle*>(items[5]), nullptr);
  for (CBlock* b : items) {
    EXPECT_EQ(b->m_attributes, 0x100);
    EXPECT_EQ(b->GetHandle(), 0);
  }
  ASSERT_NE(axes().GetZTitle(), nullptr);
  EXPECT_EQ(axes().GetZTitle()->GetText(), "z-Title");
  EXPECT_EQ(axes().GetYTitle()->GetAngle(), 90);
  EXPECT_EQ(axes().GetXTitle()->m_format.margin, 10);
}

TEST_F(LabelFixture, AxisListFindersAndHits) {
  // The layout must run first, because it gives the label blocks the rectangles that the hit test
  // searches.
  layer->RecalcLayout();
  GdiRectL xl = axes().GetXLabel()->GetRect();
  CBlock* hit = axes().HitSelect(nullptr, {(xl.left + xl.right) / 2, (xl.top + xl.bottom) / 2});
  EXPECT_EQ(hit, axes().GetXLabel());
  EXPECT_EQ(axes().GetCurrent(), hit);
  EXPECT_EQ(axes().HitSelect(nullptr, {-30000, 30000}), nullptr);
  // In a list without y blocks, the y finders must return null and not fall back to the x blocks,
  // so callers have to check the result.
  CAxisList xOnly;
  xOnly.InsertFront(new CXTitle());
  xOnly.InsertFront(new CXAxis());
  EXPECT_EQ(xOnly.GetYAxis(), nullptr);
  EXPECT_EQ(xOnly.GetYLabel(), nullptr);
  EXPECT_EQ(xOnly.GetYTitle(), nullptr);
  EXPECT_NE(xOnly.GetXTitle(), nullptr);
}

TEST_F(LabelFixture, XLabelAreaUprightDescendingTurnedShifted) {
  CAxisData* x = layer->AxisData(0);
  x->range.minimum = x->range.tickMinimum = 0;
  x->range.maximum = x->range.tickMaximum = 100;
  x->range.step = 10;
  x->CalcTicks();
  layer->SetupGraphics(&rec);
  // The axis rectangle is computed from the plot area and then handed to the labels, which hang
  // from its lower side. This is why the label area's bottom equals axis.top in the checks below.
  GdiRectL axis = layer->GetXAxis()->CalcBoundingRect({500, -1500, 1500, -500});
  CXLabel* l = axes().GetXLabel();
  const double w0 = Ext(gc, "0", 0, XFont()), w100 = Ext(gc, "100", 0, XFont());
  const double h = Ext(gc, "ABCg", 1, XFont());
  GdiRectL r = l->CalcBoundingRect(axis);
  // The first and last labels are centred on their ticks, so the area reaches half a label beyond
  // each end. The right side gets 10 units more; the left side does not.
  EXPECT_EQ(r.left, int((PosX(0) - w0 / 2) * 100));
  EXPECT_EQ(r.right, int((PosX(100) + w100 / 2) * 100 + 10));
  EXPECT_EQ(r.bottom, axis.top);
  EXPECT_EQ(r.top, axis.top - int(h * 100));
  // CalcBoundingRect also stores its result as the block's rectangle, so calling it moves the
  // block.
  EXPECT_EQ(l->GetRect(), r);
  // Descending: the half widths come from the labels at each end.
  x->range.flags |= AXIS_DESCENDING;
  // The context has to be set up again after the flag changes, or PosX would still give the
  // ascending positions.
  layer->SetupGraphics(&rec);
  r = l->CalcBoundingRect(axis);
  EXPECT_EQ(r.left, int((PosX(100) - w100 / 2) * 100));
  EXPECT_EQ(r.right, int((PosX(0) + w0 / 2) * 100 + 10));
  x->range.flags = 0;
  layer->SetupGraphics(&rec);
  // Turned: as deep as the longest label.
  layer->Config(0).labelFormat.angle = 90;
  r = l->CalcBoundingRect(axis);
  EXPECT_EQ(r.bottom - r.top, int(Ext(gc, "100", 0, XFont()) * 100));
  layer->Config(0).labelFormat.angle = 0;
  // Shifted by 50: 5 mm to the right.
  GdiRectL plain = l->CalcBoundingRect(axis);
  layer->Config(0).labelShiftX = 50;
  r = l->CalcBoundingRect(axis);
  EXPECT_EQ(r.left, plain.left + 50);
  EXPECT_EQ(r.right, plain.right + 50);
  // No axis, or polar: empty.
  layer->xAxisPos = 0;
  EXPECT_EQ(l->CalcBoundingRect(axis), (GdiRectL{0, 0, 0, 0}));
  layer->xAxisPos = 1;
  layer->kind = 3;
  EXPECT_EQ(l->CalcBoundingRect(axis), (GdiRectL{0, 0, 0, 0}));
}

// Ticks far outside the range the drawing context was set up for (limits
// set, the next layout not yet run) lie past what block coordinates hold:
// the area is cut at the coordinates' limits instead of wrapping around.
TEST_F(LabelFixture, LabelAreaOfTicksFarOutsideTheDrawnRangeStaysInOrder) {
  CAxisData* x = layer->AxisData(0);
  CAxisData* y = layer->AxisData(1);
  for (CAxisData* d : {x, y}) {
    d->range.minimum = d->range.tickMinimum = 0;
    d->range.maximum = d->range.tickMaximum = 100;
    d->range.step = 10;
    d->CalcTicks();
  }
  layer->SetupGraphics(&rec);
  const GdiRectL xAxis = layer->GetXAxis()->CalcBoundingRect({500, -1500, 1500, -500});
  const GdiRectL yAxis = layer->GetYAxis()->CalcBoundingRect({500, -1500, 1500, -500});
  // The context is deliberately not set up again. With 0 to 100 across a layer 1000 units wide,
  // one world unit is about 10 logical units, so a tick at 1765000000 would land near 17650000000,
  // beyond a 32-bit integer.
  for (CAxisData* d : {x, y}) {
    d->range.minimum = d->range.tickMinimum = 1765000000;
    d->range.maximum = d->range.tickMaximum = 1765000020;
    d->range.step = 2;
    d->CalcTicks();
  }
  const GdiRectL rx = axes().GetXLabel()->CalcBoundingRect(xAxis);
  EXPECT_LE(rx.left, rx.right);
  EXPECT_GT(rx.left, 0);
  const GdiRectL ry = axes().GetYLabel()->CalcBoundingRect(yAxis);
  EXPECT_LE(ry.left, ry.right);
  EXPECT_LE(ry.top, ry.bottom);
}

TEST_F(LabelFixture, YLabelBandAndHitCode) {
  layer->RecalcLayout();
  CYLabel* l = axes().GetYLabel();
  GdiRectL r = l->GetRect();
  const double w8 = Ext(gc, "8", 0, layer->Config(1).labelFormat) * 100;
  const double wide = Ext(gc, "10", 0, layer->Config(1).labelFormat) * 100;
  GdiRectL axis = layer->GetYAxis()->GetRect();
  EXPECT_EQ(r.right, axis.left);
  // The band is as wide as the widest label, "10", plus the width of one "8" as a gap. The sum is
  // cut to an integer once, as in the expected value.
  EXPECT_EQ(r.left, axis.left - int(wide + w8));
  const int y = (r.top + r.bottom) / 2;
  // Halfway up the side next to the axis the hit code is 12; the opposite side gives 0.
  EXPECT_EQ(l->HitTestHandles(&rec, {r.right, y}), 12);
  EXPECT_EQ(l->HitTestHandles(&rec, {r.left, y}), 0);
}

TEST_F(LabelFixture, TitlesFollowTheLabelsUnlessTheirDistanceIsFixed) {
  layer->RecalcLayout();
  CXTitle* xt = axes().GetXTitle();
  CYTitle* yt = axes().GetYTitle();
  GdiRectL xl = axes().GetXLabel()->GetRect();
  GdiRectL r = xt->GetRect();
  EXPECT_EQ(r.bottom, xl.top);  // touches the lower side of the labels
  GdiRect lr = layer->GetRect();
  G_SetTransformation(gc, 1);
  GdiPoint p0, p1;
  G_WCtoLC(gc, 0, 0, &p0);
  G_WCtoLC(gc, 10, 0, &p1);
  EXPECT_GE(r.right - r.left, p1.x - p0.x);  // at least the tick span
  EXPECT_NEAR((r.left + r.right) / 2.0, (p0.x + p1.x) / 2.0, 1);
  // The world x field of a title holds its distance from the layer's edge, not a world coordinate:
  // below the lower side for the x title, and left of the left side for the y title.
  EXPECT_EQ(int(xt->m_worldX), lr.top - xl.top);
  // The y title keeps a gap to the left of the labels.
  GdiRectL yr = yt->GetRect();
  EXPECT_LT(yr.right, axes().GetYLabel()->GetRect().right);
  EXPECT_EQ(int(yt->m_worldX), lr.left - yr.right);
  // Fixed distance: a larger label font no longer moves the title.
  xt->m_state |= TEXT_FIXED_DISTANCE;
  const GdiRectL fixed = xt->GetRect();
  layer->Config(0).labelFormat.height = -80;
  layer->RecalcLayout();
  EXPECT_EQ(xt->GetRect(), fixed);
  EXPECT_LT(axes().GetXLabel()->GetRect().top, fixed.bottom);
  // Hidden: still in the list and laid out, not drawn; the z title draws in 3D.
  layer->Config(0).parts = 1;
  rec.Clear();
  xt->Draw(&rec, gc);
  EXPECT_TRUE(Texts().empty());
  layer->Config(0).parts = 3;
  xt->Draw(&rec, gc);
  EXPECT_FALSE(Texts().empty());
  EXPECT_EQ(axes().GetXTitle(), xt);
}

// An arrow whose length drives the pen to the edge of the coordinates, as
// an axis title: the title measures, lays out and draws.
TEST_F(LabelFixture, TitleWithAnArrowBeyondTheCoordinatesLaysOut) {
  std::ifstream f(KV_MODEL_TEST_DATA "/label-arrow-overflow.txt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Stops the test when the data file is absent or its bytes were altered, for instance by a line
  // end conversion. An empty text would otherwise lay out without trouble and prove nothing.
  ASSERT_EQ(text.size(), 38u);
  CXTitle* xt = axes().GetXTitle();
  xt->SetText(text);
  layer->RecalcLayout();
  int w = 0, h = 0;
  xt->CalcTextRect(gc, &w, &h);
  EXPECT_GT(w, 0);
  EXPECT_GT(h, 0);
  rec.Clear();
  xt->Draw(&rec, gc);
}

TEST_F(LabelFixture, CharacterFormatReachesConfigurationsAndTitles) {
  CHARFORMAT cf;
  cf.dwMask = CFM_BOLD | CFM_FACE;
  cf.dwEffects = CFE_BOLD;
  std::strcpy(cf.szFaceName, "Times New Roman");
  // One call reaches all three axis configurations and the titles in the axis list. The z title is
  // not in that list and keeps its weight of 400.
  layer->SetCharFormat(cf);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(layer->Config(i).labelFormat.weight, 700);
    EXPECT_STREQ(layer->Config(i).labelFormat.faceName, "Times New Roman");
  }
  EXPECT_EQ(axes().GetXTitle()->m_format.weight, 700);
  EXPECT_EQ(axes().GetYTitle()->m_format.weight, 700);
  EXPECT_EQ(axes().GetZTitle()->m_format.weight, 400);  // held beside the items
  CHARFORMAT merged;
  layer->GetCharFormat(&merged);
  // A mask bit survives the merge only if the objects that are compared agree. The z title still
  // has weight 400 here without clearing the bold bit, so it takes no part in the comparison.
  EXPECT_TRUE(merged.dwMask & CFM_BOLD);
  EXPECT_TRUE(merged.dwMask & CFM_FACE);
  // A title that differs clears the mask bit of that property.
  axes().GetYTitle()->m_format.weight = 400;
  CHARFORMAT mixed;
  layer->GetCharFormat(&mixed);
  EXPECT_FALSE(mixed.dwMask & CFM_BOLD);
  EXPECT_TRUE(mixed.dwMask & CFM_FACE);
}

TEST_F(LabelFixture, TitleSheetEditsTheDistanceAndRelaysOut) {
  layer->RecalcLayout();
  CXTitle* xt = axes().GetXTitle();
  CObjPropertySheet::SetEditor([](ObjPropertyPages& p) {
    EXPECT_TRUE(p.titleVariant);
    p.fixedDistance = true;
    p.titleDistance = 200;
    p.text = "time";
    return IDOK;
  });
  GdiRectL inv{0, 0, 0, 0};
  EXPECT_EQ(xt->EditProperties(&inv, 0, 0, nullptr), 1);
  EXPECT_EQ(xt->GetText(), "time");
  EXPECT_TRUE(xt->m_state & TEXT_FIXED_DISTANCE);
  // The distance is counted from the layer's lower side: with the layer's top at -1500 and a
  // distance of 200, the title's upper side lies at -1700. The sheet runs the layout before it
  // returns, and inv receives the new rectangle.
  EXPECT_EQ(xt->GetRect().bottom, layer->GetRect().top - 200);
  EXPECT_EQ(inv, xt->GetRect());
  // A move keeps the distance in the world x field.
  xt->m_trackOrigin = {0, 0};
  xt->EndTrack(nullptr, nullptr, 10, 10, TRACK_MOVE);
  // For a title with a fixed distance, this field is the user's setting. A plain block move must
  // not overwrite it with a position.
  EXPECT_EQ(xt->m_worldX, 200);
}

TEST_F(LabelFixture, SingleTickGivesTheMeasuredWidth) {
  CAxisData* x = layer->AxisData(0);
  // A single tick spans no distance, so the title cannot take its width from the ticks and uses
  // the measured text width instead. Only the tick list is shortened; the range stays as it was.
  x->ticks.resize(1);
  layer->RecalcLayout();
  CXTitle* xt = axes().GetXTitle();
  int w, h;
  xt->CalcTextRect(gc, &w, &h);
  GdiRectL r = xt->GetRect();
  EXPECT_EQ(r.right - r.left, w);
  EXPECT_EQ(r.bottom - r.top, h);
}

TEST_F(LabelFixture, RetypedLabelsSurviveARescale) {
  CXLabel* l = axes().GetXLabel();
  EXPECT_EQ(l->EditProperties(nullptr, 0, 0, nullptr), 0);  // Cancel changes nothing
  CLabelDlg::SetEditor([](CLabelDlg& d) {
    EXPECT_EQ(d.direction, 0);
    // The marks tell how a retyped label finds its tick after a rescale: "#A" counts from the
    // start and "#E" from the end. Here they mark the second tick and the last but one.
    d.ticks[1].label = "#Afirst";
    d.ticks[d.ticks.size() - 2].label = "#Elast";
    d.shiftX = 20;
    return 1;
  });
  GdiRectL inv{0, 0, 0, 0};
  EXPECT_EQ(l->EditProperties(&inv, 0, 0, nullptr), 1);
  EXPECT_EQ(page.GetUndoStack().GetUndoName(), "Edit Axis Scaling");
  EXPECT_EQ(layer->Config(0).labelShiftX, 20);
  EXPECT_LE(inv.left, l->GetRect().left);
  CAxisData* x = layer->AxisData(0);
  x->range.maximum = x->range.tickMaximum = 20;
  x->range.step = 2;
  x->CalcTicks();
  // 0 to 20 in steps of 2 gives 11 ticks. The second from the start is index 1 and the last but
  // one is 11 - 2 = 9, so CalcTicks has put both texts back in place of the numbers.
  ASSERT_EQ(x->ticks.size(), 11u);
  EXPECT_EQ(x->ticks[1].label, "#Afirst");
  EXPECT_EQ(x->ticks[9].label, "#Elast");
  EXPECT_EQ(StripLabelMark(x->ticks[9].label), "last");
  page.GetUndoStack().Undo();
  // The axis data is fetched again, so that the check does not rely on undo having kept the object
  // behind x. The step also takes back the range set directly after the dialog, as the label is
  // "1" again.
  EXPECT_EQ(layer->AxisData(0)->ticks[1].label, "1");
}

TEST_F(LabelFixture, CopiedLayerHasPrivateAxesAndNoBlocks) {
  AddText("free", {600, -900, 1400, -600});
  layer->AxisData(0)->range.maximum = 50;
  layer->waterfallLabelMode = 3;
  layer->waterfallLabelStep = 7;
  layer->polar.value16[4] = 120;
  layer->kind = 2;
  axes().GetXTitle()->SetText("time");
  layer->SetName("source");
  CLayer copy(*layer);
  EXPECT_NE(copy.AxisData(0), layer->AxisData(0));
  EXPECT_EQ(copy.AxisData(0)->range.maximum, 50);
  // The copied axis data must name the copy as its owner, or it would work with the source layer's
  // settings. The stored axis index starts at 1, so the entry at 2 carries 3.
  EXPECT_EQ(copy.AxisData(0)->owner, &copy);
  EXPECT_EQ(copy.AxisData(2)->axisIndex, 3);
  EXPECT_TRUE(copy.Blocks().empty());
  // Not every field is copied: the waterfall label settings return to 1, and the name and the free
  // blocks are left out, while the kind, the polar data and the axis titles come along. The copy
  // gets a handle of its own.
  EXPECT_EQ(copy.waterfallLabelMode, 1);
  EXPECT_EQ(copy.waterfallLabelStep, 1);
  EXPECT_EQ(copy.polar.value16[4], 120);
  EXPECT_EQ(copy.kind, 2);
  EXPECT_EQ(copy.GetRect().left, layer->GetRect().left);
  EXPECT_EQ(copy.GetAxisList().GetXTitle()->GetText(), "time");
  EXPECT_EQ(copy.GetAxisList().GetXTitle()->m_attributes, 0x100);
  EXPECT_NE(copy.GetHandle(), layer->GetHandle());
  EXPECT_NE(copy.GetHandle(), 0);
  EXPECT_EQ(copy.GetName(), "");
}

// ---- the grid of a 2D layer ------------------------------------------------------------------------

struct GridFixture : LabelFixture {
  // x positions (logical) of the vertical lines the grid draws.
  std::vector<int> VerticalLines() {
    rec.Clear();
    layer->DrawGrid2D(&rec, gc);
    std::vector<int> xs;
    for (const GdiRecord& r : rec.Records())
      if (r.op == GdiOp::Polyline && r.args.size() == 4 && r.args[0] == r.args[2] && r.args[1] != r.args[3])
        xs.push_back(r.args[0]);
    return xs;
  }
  // Converts a world x to a logical one with the current context. On a logarithmic axis the caller
  // must pass the base 10 logarithm, since world coordinates are logarithmic there.
  int At(double worldX) {
    G_SetTransformation(gc, 1);
    GdiPoint p;
    G_WCtoLC(gc, worldX, 0, &p);
    return p.x;
  }
};

TEST_F(GridFixture, LogarithmicMinorLinesAndRefusedSteps) {
  CAxisData* x = layer->AxisData(0);
  x->range.flags = AXIS_LOG;
  x->range.minimum = x->range.tickMinimum = 1;
  x->range.maximum = x->range.tickMaximum = 100;
  x->range.minorTicks = 2;
  x->CalcTicks();
  layer->Config(0).gridFlags = 2;  // minor lines only
  layer->Config(1).gridFlags = 0;
  gc = layer->SetupGraphics(&rec);
  std::vector<int> xs = VerticalLines();
  // With two minor ticks a decade is divided at 2 and 5. The range 1 to 100 has two decades, so
  // the lines are 2, 5, 20 and 50. The y grid is switched off above so that it adds nothing.
  ASSERT_EQ(xs.size(), 4u);
  const double want[] = {2, 5, 20, 50};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(xs[size_t(i)], At(std::log10(want[i])), 1) << want[i];
  // Linear: major lines between the limits; a step that is not positive
  // and finite draws none.
  x->range.flags = 0;
  x->range.minimum = x->range.tickMinimum = 0;
  x->range.maximum = x->range.tickMaximum = 10;
  x->range.step = 2;
  x->CalcTicks();
  // Bit 1 draws the major lines, while 4 and 8 draw the lines at the two limits. The limit lines
  // do not depend on the step, so two lines remain when the step is refused.
  layer->Config(0).gridFlags = 1 | 4 | 8;
  gc = layer->SetupGraphics(&rec);
  EXPECT_EQ(VerticalLines().size(), 4u + 2u);  // 2, 4, 6, 8 and the two limit lines
  for (double bad : {0.0, -1.0, double(NAN)}) {
    x->range.step = bad;
    EXPECT_EQ(VerticalLines().size(), 2u) << bad;
  }
  // Thin steps stop at 10 000 lines.
  x->range.step = 1e-9;
  layer->Config(0).gridFlags = 1;
  // The range 0 to 10 would need 10000000000 lines at this step. The limit keeps drawing from
  // running almost without end; the limit lines are switched off so that the count is exact.
  EXPECT_EQ(VerticalLines().size(), 10000u);
}

TEST_F(GridFixture, PlotFlags) {
  EXPECT_EQ(layer->GetPlotFlags(), 0x30);  // clip sides 15
  layer->clipSides = 0;
  layer->AxisData(0)->range.flags = AXIS_LOG;
  layer->AxisData(1)->range.flags = AXIS_SQUARE;
  EXPECT_EQ(layer->GetPlotFlags(), 0x2 | 0x100);
  layer->kind = 3;
  layer->clipSides = 4;
  // With kind 3 the logarithmic and square flags of the axes no longer appear, although both are
  // still set. Clip side 4 alone gives 0x20, whereas all four sides gave 0x30.
  EXPECT_EQ(layer->GetPlotFlags(), 0x200 | 0x20);
}

// ---- the layer's stored form --------------------------------------------------------------------

TEST_F(LabelFixture, LayerWithEveryBlockKindReadsBackEqual) {
  // All nine pairs of a horizontal bit (4, 2, 1) and a vertical bit (8, 16, 32): 12 is 8 | 4 and
  // 33 is 32 | 1. The value also shifts the rectangle, so no two blocks are alike.
  static const uint16_t kAlign[9] = {12, 10, 9, 20, 18, 17, 36, 34, 33};
  for (uint16_t a : kAlign) {
    CTextBlock* t = AddText("a_{1}\r\nb", {600, -700 - a, 900, -650 - a});
    t->m_format.alignment = a;
  }
  auto* e = new CElipBlock();
  e->SetRect(600, -1400, 900, -1200);
  layer->AddBlock(e);
  layer->SetName("Pressure");
  layer->kind = 2;
  layer->clipSides = 5;
  layer->reserved202 = 7;
  layer->view.rotation = 12.5;
  layer->waterfallWidth = -4.25;
  layer->polar.value16[4] = 300;
  layer->polar.value64[7] = 0xAB;
  layer->box.value32[1] = 4242;
  layer->RecalcLayout();
  // Loading deselects; a layer stored without a selection reads back whole.
  for (CBlock* b : layer->Blocks()) b->SetSelected(0);
  std::vector<uint8_t> bytes = Store(*layer);
  CLayer back;
  Load(back, bytes);
  std::vector<uint8_t> again = Store(back);
  size_t k = 0;
  while (k < bytes.size() && k < again.size() && bytes[k] == again[k]) ++k;
  // k is the length of the common start of both byte strings. This check finds the first byte that
  // differs, and the next one catches a second store that is longer than the first.
  EXPECT_EQ(k, bytes.size());
  EXPECT_EQ(again.size(), bytes.size());
  if (k < bytes.size()) {
    std::string a, c;
    for (size_t i = k - 20; i < k + 20 && i < bytes.size(); ++i) a += std::to_string(bytes[i]) + " ";
    for (size_t i = k - 20; i < k + 20 && i < again.size(); ++i) c += std::to_string(again[i]) + " ";
    ADD_FAILURE() << a << "\n" << c;
  }
  EXPECT_EQ(back.GetName(), "Pressure");
  EXPECT_EQ(back.Blocks().size(), 10u);
  EXPECT_EQ(back.kind, 2);
  EXPECT_EQ(back.reserved202, 7);
  EXPECT_EQ(back.polar.value64[7], 0xAB);
  EXPECT_EQ(back.GetAxisList().Items().size(), 6u);
  for (CBlock* b : back.GetAxisList().Items()) EXPECT_EQ(b->GetHandle(), 0);
  EXPECT_EQ(back.AxisData(0)->owner, &back);
  EXPECT_EQ(back.AxisData(2)->axisIndex, 3);
}

// The stored form of a default new layer, record by record.
TEST(LayerStorage, DefaultLayerRecordList) {
  CLayer layer;
  layer.SetName("Diagram1");
  std::vector<uint8_t> b = Store(layer);
  fc::CMemFile f(b.data(), b.size());
  fc::CArchive ar(&f, fc::CArchive::load);
  std::vector<uint16_t> tags;
  // Walks headers, skipping payloads (strings carry their own length).
  for (;;) {
    uint16_t tag = 0;
    uint32_t size = 0;
    // The walk has no end mark: it stops when no further header can be read, which the archive
    // reports as an exception.
    try {
      fc::ReadRecordHeader(ar, &tag, &size);
    } catch (const fc::CArchiveException&) {
      break;
    }
    tags.push_back(tag);
    // A string record holds its own length after the header, so the header's size cannot be used
    // to skip it. Skipping by size here would put every later header out of step.
    if (tag == 114) {
      std::string s = ar.ReadStringChars(ar.ReadStringLength(), false);
      continue;
    }
    std::vector<uint8_t> skip(size);
    if (size) ar.ReadExact(skip.data(), size);
  }
  const std::vector<uint16_t> config = {111, 108, 100, 107, 109, 104, 106, 100, 100, 100};
  std::vector<uint16_t> want = {301, 101, 100};
  for (int i = 0; i < 3; ++i) want.insert(want.end(), config.begin(), config.end());
  want.insert(want.end(), {102, 114, 116, 116});
  // The axis list: x axis, labels, title, y axis, labels, title (stored
  // back-most first), each class tag, name, block records (title: text and
  // record 104 too), then the z title.
  const std::vector<uint16_t> block = {114, 301, 101, 100};
  const std::vector<uint16_t> title = {114, 114, 301, 101, 100, 104};
  // The list is written from its last block to its first, from the y title (127) to the x axis
  // (122). Only the two titles, 124 and 127, have a text string and record 104 in their body.
  for (uint16_t t : {127, 126, 125, 124, 123, 122}) {
    want.push_back(t);
    const auto& body = (t == 124 || t == 127) ? title : block;
    want.insert(want.end(), body.begin(), body.end());
  }
  want.insert(want.end(), title.begin(), title.end());
  want.insert(want.end(), {271, 139});
  // Only the start of the record list is compared, because the axis data records follow before the
  // closing pair. The minimum keeps the range valid when fewer records were read than expected.
  std::vector<uint16_t> got(tags.begin(), tags.begin() + std::min(tags.size(), want.size()));
  EXPECT_EQ(got, want);
  // Record 300 and 279 close the layer.
  ASSERT_GE(tags.size(), 2u);
  EXPECT_EQ(tags[tags.size() - 2], 300);
  EXPECT_EQ(tags.back(), 279);
  // The 70 bytes of record 300 of a new layer.
  const std::vector<uint8_t> r300(b.end() - 70 - 4 - 18, b.end() - 4 - 18);
  const uint8_t head[] = {15, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  EXPECT_TRUE(std::equal(std::begin(head), std::end(head), r300.begin()));
}

// The whole stored form of a default new layer, checked by hand against the
// record list once (block part with the rectangle 200, -1200, 1800, -300
// and no frame or fill; three default axis configurations; box 3, 10000,
// 10000, 10000; the name; no blocks; six axis blocks and the z title; no
// datasets; x, y and z axis data 0 to 10; record 300 with clip sides 15,
// axes at 1, kind 1, view 0, 1, 30, 55, waterfall 1, 3, 2, 1, 1; record 279
// 0, 2, 1, 2, 0).
TEST(LayerStorage, DefaultLayerGoldenBytes) {
  CLayer layer;
  layer.SetName("Diagram1");
  std::vector<uint8_t> b = Store(layer);
  const char* dir = KV_MODEL_TEST_DATA;
  FILE* f = std::fopen((std::string(dir) + "/default_layer.bin").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> golden(8192);
  // The buffer is larger than the file is expected to be and is then cut to the bytes actually
  // read, so the comparison covers the length as well.
  golden.resize(std::fread(golden.data(), 1, golden.size(), f));
  std::fclose(f);
  EXPECT_EQ(b, golden);
}

TEST(LayerStorage, RefusedAndOlderMainRecords) {
  CLayer layer;
  std::vector<uint8_t> b = Store(layer);
  // Find record 271 (FF 0F 01 02 00 00) and give it a dataset.
  const uint8_t mark[] = {0xFF, 0x0F, 0x01, 0x02, 0x00, 0x00};
  auto at = std::search(b.begin(), b.end(), std::begin(mark), std::end(mark));
  ASSERT_NE(at, b.end());
  std::vector<uint8_t> withData = b;
  // The header is the mark FF, the tag 271 as 0F 01 and the size 2, so offset 4 is the low byte of
  // the dataset count.
  withData[size_t(at - b.begin()) + 4] = 1;
  CLayer target;
  target.SetName("kept");
  try {
    Load(target, withData);
    FAIL() << "no exception";
  } catch (const fc::CArchiveException& e) {
    EXPECT_EQ(e.m_cause, fc::CArchiveException::badSchema);
    EXPECT_EQ(e.m_strFileName, "datasets");
  }
  // The refusal must come before anything is assigned, so that a failed load leaves the layer as
  // it was.
  EXPECT_EQ(target.GetName(), "kept");  // nothing taken over
  // An older main record 138: waterfall and polar defaults.
  std::vector<uint8_t> old(b.begin(), b.end() - 4 - 70 - 4 - 18);
  // A hand-made header: the mark, tag 138 in two bytes and the size 46. The data is the start of
  // record 300 without its last 24 bytes: 70 - 24 = 46.
  old.insert(old.end(), {0xFF, 138, 0, 46});
  std::vector<uint8_t> main(b.end() - 70 - 4 - 18, b.end() - 24 - 4 - 18);
  old.insert(old.end(), main.begin(), main.end());
  CLayer l138;
  // Preset to a value other than the default, so that the 3.0 below proves that loading resets the
  // field.
  l138.waterfallWidth = 9;
  Load(l138, old);
  EXPECT_EQ(l138.waterfallWidth, 3.0);
  EXPECT_EQ(l138.waterfallHeight, 2.0);
  EXPECT_EQ(l138.polar.value16[0], 0);
  EXPECT_EQ(l138.polar.value16[1], 2);
  // Any other main tag is refused.
  std::vector<uint8_t> bad = b;
  // The offset leads to the header of record 300, and + 1 to the low byte of its tag: 300 is
  // 0x012C, so 0x2D makes it 301.
  bad[bad.size() - 4 - 70 - 4 - 18 + 1] = 0x2D;  // 301 instead of 300
  CLayer lbad;
  EXPECT_THROW(Load(lbad, bad), fc::CArchiveException);
}

TEST(LayerStorage, SharedAxisWritesTheMastersName) {
  CLayer layer;
  layer.yLinkName = "Master";
  std::vector<uint8_t> b = Store(layer);
  CLayer back;
  Load(back, b);
  EXPECT_EQ(back.yLinkName, "Master");
  EXPECT_EQ(back.xLinkName, "");
  // A linked axis still has axis data after loading, so code that reads it needs no special case
  // for a null pointer.
  ASSERT_NE(back.AxisData(1), nullptr);
  EXPECT_EQ(Store(back), b);
}

// ---- clipboard kinds 1 to 3 ---------------------------------------------------------------------

TEST(LayerClipboard, PagesDiagramsAndDatasetsPaste) {
  CZdxDoc doc;
  CDocPage source;
  source.SetDocument(&doc);
  CLayerList from(&source);
  auto* a = new CLayer();
  from.AddLayer(a);
  a->SetName("Diagram1");
  auto* t = new CTextBlock();
  t->SetText("pasted");
  a->AddBlock(t);
  auto* bg = new CLayer();
  from.AddLayer(bg);
  bg->SetName("Background");
  // The attribute 0x200, not the name, marks a background layer. That is why the two background
  // layers in this test can have different names and still be matched.
  bg->BlockPart().m_attributes = 0x200;
  bg->AddBlock(new CElipBlock());
  std::vector<uint8_t> pageData = CopyPageData(from);
  std::vector<uint8_t> layerData = CopyLayerData(*a);
  std::vector<uint8_t> dataSets = CopyDataSetsData(*a);
  ASSERT_FALSE(pageData.empty());
  // The first byte of the data names its kind, and PasteData picks the handling from it; the same
  // call serves all three kinds below.
  EXPECT_EQ(pageData[0], CLIP_PAGE);
  EXPECT_EQ(layerData[0], CLIP_DIAGRAM);
  EXPECT_EQ(dataSets[0], CLIP_DATASETS);

  CDocPage target;
  target.SetDocument(&doc);
  CLayerList to(&target);
  auto* existing = new CLayer();
  to.AddLayer(existing);
  existing->SetName("Diagram1");
  auto* back = new CLayer();
  to.AddLayer(back);
  back->SetName("Page background");
  back->BlockPart().m_attributes = 0x200;
  target.GetUndoStack().Clear();
  PasteData(existing->GetBlockList(), &doc, nullptr, nullptr, pageData.data(), pageData.size());
  // The plain layer joins under a unique name; the background one gives
  // its ellipse to the page's background layer.
  ASSERT_EQ(to.Layers().size(), 3u);
  EXPECT_EQ(to.Layers()[2]->GetName(), "Diagram2");
  EXPECT_EQ(to.Layers()[2]->Blocks().size(), 1u);
  EXPECT_EQ(back->Blocks().size(), 1u);
  EXPECT_EQ(target.GetUndoStack().GetUndoName(), "Insert Page from Clipboard");
  target.GetUndoStack().Undo();
  // One undo step covers the whole paste: the added layer goes, and the ellipse leaves the
  // background layer that received it.
  EXPECT_EQ(to.Layers().size(), 2u);
  EXPECT_EQ(back->Blocks().size(), 0u);

  PasteData(existing->GetBlockList(), &doc, nullptr, nullptr, layerData.data(), layerData.size());
  ASSERT_EQ(to.Layers().size(), 3u);
  EXPECT_EQ(target.GetUndoStack().GetUndoName(), "Insert Diagram from Clipboard");
  PasteData(existing->GetBlockList(), &doc, nullptr, nullptr, dataSets.data(), dataSets.size());
  // The copied layer has no datasets, so pasting this kind succeeds without adding a layer.
  EXPECT_EQ(to.Layers().size(), 3u);
  // A damaged page adds nothing.
  std::vector<uint8_t> cut(pageData.begin(), pageData.begin() + long(pageData.size() / 2));
  // The data is cut in the middle, so reading fails partway. Layers that were already read must
  // not stay on the page.
  EXPECT_THROW(PasteData(existing->GetBlockList(), &doc, nullptr, nullptr, cut.data(), cut.size()),
               fc::CException);
  EXPECT_EQ(to.Layers().size(), 3u);
}

TEST(LayerNames, MakeUniqueName) {
  CDocPage page;
  CLayerList list(&page);
  for (const char* n : {"Diagram1", "Diagram2", "Pressure", "12", "   "}) {
    auto* l = new CLayer();
    list.AddLayer(l);
    l->SetName(n);
  }
  // Without a wanted name, the first free number after "Diagram" is used; 1 and 2 are taken, so it
  // is 3.
  EXPECT_EQ(list.MakeUniqueName(nullptr, nullptr), "Diagram3");
  EXPECT_EQ(list.MakeUniqueName("Pressure", nullptr), "Pressure1");
  // The number is appended to a taken name and does not count up its digits: "12" becomes "121",
  // not "13".
  EXPECT_EQ(list.MakeUniqueName("12", nullptr), "121");
  EXPECT_EQ(list.MakeUniqueName("   ", nullptr), "Diagram11");
  EXPECT_EQ(list.MakeUniqueName("Free", nullptr), "Free");
  // The second argument is the layer to leave out of the comparison. The layer at index 2 is
  // "Pressure" itself, so it can keep its name when it is renamed to the same text.
  EXPECT_EQ(list.MakeUniqueName("Pressure", list.Layers()[2]), "Pressure");
}

}  // namespace

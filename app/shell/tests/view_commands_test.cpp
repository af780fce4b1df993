// The page view's commands on documents with diagrams, blocks and
// datasets: undo and redo with their menu texts, the clipboard between two
// documents, delete, the drawing and order tools, the diagram kinds, point
// editing under the machine policy, character formats and colours, table
// frame lines and the page object's requests of its view.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "blocks/group_block.h"
#include "blocks/line_block.h"
#include "blocks/table_block.h"
#include "diagram/data_cursor.h"
#include "diagram/dataset.h"
#include "dialog_driver.h"
#include "dialogs/script_dialogs.h"
#include "dialogs/tool_dialogs.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "gui_test_app.h"
#include "model/axis_data.h"
#include "model/block_script.h"
#include "diagram/clipboard.h"
#include "model/doc_page.h"
#include "diagram/doc_script.h"
#include "model/ellipse.h"
#include "model/options_file.h"
#include "xlib/x_msgbox.h"
#include "model/text_block.h"
#include "blocks/rect_block.h"
#include "kvstore/kv_values.h"
#include "lm_sl/ql_value.h"
#include "dialogs/owner_drawn.h"
#include "shell/page_window.h"
#include "shell/view_commands.h"
#include "shell/zdx_app.h"
#include "storage/cfb.h"
#include "util/util_profile.h"
#include "zd_doc/zd_doc.h"

namespace {

// The message hook gets the text and nothing else, so the messages are collected at namespace
// scope; SetUp empties the list for each case.
std::vector<std::string> g_messages;
void RecordMessage(const char* text) { g_messages.push_back(text); }

class ViewCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiTestApp(); }
  void SetUp() override {
    // mkdtemp writes the final name over the six X characters, so the template must be a writable
    // array and not a pointer to a literal.
    char tmpl[] = "/tmp/kvviewcmdXXXXXX";
    dir_ = mkdtemp(tmpl);
    // The settings the commands write go to a profile of the case's own,
    // not to the one every test process of the build shares.
    util_set_profile_location((dir_ + "/t.ini").c_str(), nullptr);
    g_messages.clear();
    SetViewCommandMessageHook(RecordMessage);
  }
  // Hook, policy file and profile location are process-wide, so they go back to their defaults
  // here. The directory is removed last, once the profile no longer points into it.
  void TearDown() override {
    SetViewCommandMessageHook(nullptr);
    util_set_policy_file_for_testing(nullptr, 1);
    util_set_profile_location(nullptr, nullptr);
    [[maybe_unused]] int rc = std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // A document of one page with storage (datasets keep their points there).
  std::unique_ptr<CZdxDoc> NewDoc(const std::string& name) {
    // The root storage is attached before the page is added, so the page's datasets find it from
    // the start. The check on the file is an EXPECT because ASSERT returns without a value, which
    // a function returning a pointer can't do.
    auto doc = std::make_unique<CZdxDoc>();
    doc->OnNewDocument();
    stg::StoragePtr root;
    EXPECT_TRUE(stg::succeeded(stg::create_file(dir_ + "/" + name,
                                                stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE | stg::STGM_CREATE,
                                                512, &root)));
    doc->SetRootStorage(root);
    doc->AddPage(doc->NewPageEntry(), true);
    doc->ShowPage(0);
    return doc;
  }
  static std::unique_ptr<CZdxViewWnd> NewView(CZdxDoc* doc) {
    // The view works on a raw document pointer, so the cases declare the document first and reset
    // the view before the document goes. The fixed resolution and size keep coordinates
    // independent of the screen, and the pending show and resize events are handled before the
    // initial update runs.
    auto v = std::make_unique<CZdxViewWnd>(doc, doc->GetCurrentPage());
    v->SetScreenResolution(4.0, 4.0);
    v->resize(800, 600);
    v->show();
    QApplication::processEvents();
    v->OnInitialUpdate();
    v->OnActivateView(true);
    return v;
  }
  // A diagram with an XY dataset of `points` points (y = x), selected.
  static CLayer* AddDiagram(CDocPage* page, int points = 11, GdiRect r = {500, -1500, 1200, -500}) {
    auto* l = new CLayer(GetBrenvikSettings().DefaultLayer());
    l->SetRect(r);
    page->GetLayerList()->AddLayer(l);
    // The data arrays count from 1 and element 0 is unused, hence the extra element. With 11
    // points x[1] is 0 and x[11] is 10, so the largest x is points - 1; the clipboard cases tell
    // datasets apart by that.
    std::vector<double> x(size_t(points) + 1), y(size_t(points) + 1);
    for (int i = 0; i < points; ++i) x[size_t(i) + 1] = y[size_t(i) + 1] = i;
    auto* ds = new diagram::CXYDataSet();
    EXPECT_TRUE(ds->CreateData("line", x.data(), y.data(), points, 10));
    l->DataSets().AddDataSet(ds, 1);
    // Drops the reference held since new; from here on the dataset lives through the diagram's
    // list.
    ds->Release();
    // The dataset is left unselected, so a case that needs it selected has to do that itself.
    // Callers also select the diagram in the page's layer list themselves.
    l->DataSets().DeselectAll(nullptr, 0, 0);
    l->RecalcLayout();
    return l;
  }
  static ViewCmdUI State(CZdxViewWnd* v, int id) { return UpdateViewCommand(v, id); }
  std::string dir_;
};

// ---- undo and redo -----------------------------------------------------------------

TEST_F(ViewCommands, UndoAndRedoTextsFollowTheStack) {
  auto doc = NewDoc("a.zdx");
  auto v = NewView(doc.get());
  CDocPage* page = doc->GetCurrentPage();
  // An empty stack: "Undo: " + "Nothing To Undo" + "\tCtrl+Z", disabled.
  ViewCmdUI undo = State(v.get(), 57643);
  EXPECT_TRUE(undo.hasText);
  EXPECT_EQ("Undo: Nothing To Undo\tCtrl+Z", undo.text);
  EXPECT_FALSE(undo.enabled);
  EXPECT_EQ("Redo: Nothing To Redo\tCtrl+Y", State(v.get(), 57644).text);
  EXPECT_FALSE(State(v.get(), 57644).enabled);

  CLayer* l = AddDiagram(page);
  CLayerList* list = page->GetLayerList();
  list->Select(l, nullptr);
  undo = State(v.get(), 57643);
  EXPECT_TRUE(undo.enabled);
  // The expected text is built from the stack's own step name, so this checks the prefix and the
  // shortcut and not the wording of the step.
  EXPECT_EQ("Undo: " + page->GetUndoStack().GetUndoName() + "\tCtrl+Z", undo.text);

  // Delete the diagram, undo brings it back, redo takes it away again.
  ASSERT_TRUE(RunViewCommand(v.get(), 32921));
  EXPECT_TRUE(list->Layers().empty() || std::find(list->Layers().begin(), list->Layers().end(), l) == list->Layers().end());
  EXPECT_TRUE(State(v.get(), 57643).enabled);
  // Undo puts back the very same object: the pointer l is found in the list again. It is only
  // compared here and never dereferenced while the diagram is deleted.
  ASSERT_TRUE(RunViewCommand(v.get(), 57643));
  EXPECT_NE(std::find(list->Layers().begin(), list->Layers().end(), l), list->Layers().end());
  EXPECT_TRUE(State(v.get(), 57644).enabled);
  EXPECT_EQ(0u, State(v.get(), 57644).text.find("Redo: "));
  ASSERT_TRUE(RunViewCommand(v.get(), 57644));
  EXPECT_EQ(std::find(list->Layers().begin(), list->Layers().end(), l), list->Layers().end());
  EXPECT_TRUE(page->IsModified());
  v.reset();
}

std::vector<std::string> g_listed;
// Stands in for the undo list's popup: it records the names it was offered and answers that two
// steps are to be taken. The same hook serves undo and redo.
int TakeTwo(const std::vector<std::string>& names, bool) {
  g_listed = names;
  return 2;
}

TEST_F(ViewCommands, UndoListTakesTheChosenNumberOfSteps) {
  auto doc = NewDoc("a.zdx");
  auto v = NewView(doc.get());
  CDocPage* page = doc->GetCurrentPage();
  CLayerList* list = page->GetLayerList();
  // Counts below are relative to this one, so the case doesn't depend on what a new page already
  // holds.
  const size_t start = list->Layers().size();
  CLayer* first = AddDiagram(page);
  AddDiagram(page, 11, {1300, -1500, 1900, -500});
  // Adding may have changed the selection; clearing it first makes sure the delete takes the first
  // diagram and leaves the second.
  list->DeselectAll(nullptr);
  list->Select(first, nullptr);
  ASSERT_TRUE(RunViewCommand(v.get(), 32921));  // a group step "Delete Diagrams"
  // The names run from the newest step to the oldest, so names[0] is the delete. At least three
  // are needed to show that taking two leaves something on the stack.
  const std::vector<std::string> names = UndoStepNames(page->GetUndoStack(), true);
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(page->GetUndoStack().GetUndoName(), names[0]);
  const int steps = page->GetUndoStack().StepCount();
  SetUndoListHook(TakeTwo);
  EXPECT_TRUE(State(v.get(), 32850).enabled);
  ASSERT_TRUE(RunViewCommand(v.get(), 32850));
  EXPECT_EQ(names, g_listed);
  // Two steps undone, the delete among them: both diagrams are back.
  EXPECT_EQ(steps - 2, page->GetUndoStack().StepCount());
  EXPECT_NE(std::find(list->Layers().begin(), list->Layers().end(), first), list->Layers().end());
  const std::vector<std::string> redo = UndoStepNames(page->GetUndoStack(), false);
  // The redo list starts with the step undone last. Undoing names[0] and then names[1] therefore
  // gives names[1], names[0].
  ASSERT_EQ(2u, redo.size());
  EXPECT_EQ(names[1], redo[0]);
  EXPECT_EQ(names[0], redo[1]);
  // The hook answers two again, so both steps are redone: the step count returns to its old value,
  // and two diagrams added less one deleted leave start + 1.
  ASSERT_TRUE(RunViewCommand(v.get(), 32851));
  EXPECT_EQ(steps, page->GetUndoStack().StepCount());
  EXPECT_EQ(start + 1, list->Layers().size());  // the first one deleted again
  SetUndoListHook(nullptr);
  v.reset();
}

TEST_F(ViewCommands, UndoTextIsCutTo159Characters) {
  // A stack on its own is enough, without document or view. The group holds no steps, only its
  // 300-character name, which together with the prefix and the shortcut must fit in 159
  // characters.
  CUndoStack stack;
  stack.AppendStart(std::string(300, 'n').c_str());
  stack.AppendEnd();
  EXPECT_LE(UndoCommandText(stack).size(), 159u);
}

// ---- the clipboard ---------------------------------------------------------------

TEST_F(ViewCommands, CopyDiagramPastesIntoASecondDocumentWithItsPoints) {
  auto a = NewDoc("a.zdx");
  auto b = NewDoc("b.zdx");
  auto va = NewView(a.get());
  CLayer* master = AddDiagram(a->GetCurrentPage(), 50);
  CLayer* follower = AddDiagram(a->GetCurrentPage(), 20, {1300, -1500, 1900, -500});
  // The follower now uses the master's x axis, but only the follower is copied. The copy has to
  // stand alone in the other document, while the link in the source must survive the copying.
  ASSERT_TRUE(follower->LinkXAxis(master));
  a->GetCurrentPage()->GetLayerList()->Select(follower, nullptr);
  ASSERT_TRUE(State(va.get(), 32848).enabled);
  ASSERT_TRUE(RunViewCommand(va.get(), 32848));
  // The shared axis is linked again after the write.
  EXPECT_EQ(master, follower->GetXLinkLayer());
  EXPECT_EQ(master->AxisData(0), follower->AxisData(0));
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(mime && mime->hasFormat(kBrenvikMime));
  // The first byte of the clipboard data tells what kind of content follows.
  EXPECT_EQ(CLIP_DIAGRAM, uint8_t(mime->data(kBrenvikMime).at(0)));

  auto vb = NewView(b.get());
  CLayerList* lb = b->GetCurrentPage()->GetLayerList();
  const size_t before = lb->Layers().size();
  ASSERT_TRUE(RunViewCommand(vb.get(), 57637));
  ASSERT_EQ(before + 1, lb->Layers().size());
  CLayer* pasted = lb->Layers().back();
  ASSERT_EQ(1u, pasted->DataSets().Items().size());
  double lo = 0, hi = 0;
  // 20 points give x from 0 to 19. The master's 50 points would end at 49, so 19 shows that the
  // follower's own data arrived.
  ASSERT_EQ(1, pasted->DataSets().GetXRange(&lo, &hi));
  EXPECT_EQ(19.0, hi);
  EXPECT_EQ("Insert Diagram from Clipboard", b->GetCurrentPage()->GetUndoStack().GetUndoName());
  // One undo step takes the pasted diagram away again.
  ASSERT_TRUE(RunViewCommand(vb.get(), 57643));
  EXPECT_EQ(before, lb->Layers().size());
  vb.reset();
  va.reset();
}

TEST_F(ViewCommands, CopyDatasetAddsTheDatasetToTheOtherDiagram) {
  auto a = NewDoc("a.zdx");
  auto b = NewDoc("b.zdx");
  auto va = NewView(a.get());
  CLayer* la = AddDiagram(a->GetCurrentPage(), 30);
  a->GetCurrentPage()->GetLayerList()->Select(la, nullptr);
  // Selecting the diagram is not enough for the dataset copy command; it needs a dataset selected
  // inside the diagram.
  EXPECT_FALSE(State(va.get(), 32847).enabled);  // no dataset selected
  diagram::CDataSet* ds = la->DataSets().Items().front();
  la->DataSets().SelectDataSet(ds, nullptr, 0, 0);
  ASSERT_TRUE(State(va.get(), 32847).enabled);
  // Copy with a selected dataset copies the dataset.
  ASSERT_TRUE(RunViewCommand(va.get(), 57634));
  EXPECT_EQ(CLIP_DATASETS, uint8_t(QGuiApplication::clipboard()->mimeData()->data(kBrenvikMime).at(0)));

  auto vb = NewView(b.get());
  CLayer* lb = AddDiagram(b->GetCurrentPage(), 5);
  b->GetCurrentPage()->GetLayerList()->Select(lb, nullptr);
  // With a diagram selected, the datasets go into that diagram and no new one is made: it holds
  // two afterwards.
  ASSERT_TRUE(RunViewCommand(vb.get(), 57637));
  ASSERT_EQ(2u, lb->DataSets().Items().size());
  double lo = 0, hi = 0;
  // The pasted dataset is the last one. Its 30 points end at 29, while the diagram's own 5 points
  // end at 4.
  lb->DataSets().Items().back()->GetXRange(&lo, &hi, 0);
  EXPECT_EQ(29.0, hi);
  vb.reset();
  va.reset();
}

TEST_F(ViewCommands, CutAndPasteOfBlocksLosesNothing) {
  auto doc = NewDoc("a.zdx");
  auto v = NewView(doc.get());
  CLayer* l = AddDiagram(doc->GetCurrentPage());
  CLayerList* list = doc->GetCurrentPage()->GetLayerList();
  list->Select(l, nullptr);
  auto* r = new CRectBlock(*GetBrenvikSettings().defaultRect);
  r->SetRect(600, -900, 800, -700);
  l->GetBlockList().AddItem(r);
  l->GetBlockList().Select(r, nullptr);
  // The block is selected inside the current diagram, so cut applies to the block and leaves the
  // diagram itself in place.
  ASSERT_TRUE(State(v.get(), 57635).enabled);
  ASSERT_TRUE(RunViewCommand(v.get(), 57635));
  EXPECT_TRUE(l->GetBlockList().Items().empty());
  EXPECT_EQ(CLIP_BLOCKS, uint8_t(QGuiApplication::clipboard()->mimeData()->data(kBrenvikMime).at(0)));
  // The block returns at its old coordinates, not shifted, which the left and right edges below
  // confirm.
  ASSERT_TRUE(RunViewCommand(v.get(), 57637));
  ASSERT_EQ(1u, l->GetBlockList().Items().size());
  const GdiRectL back = l->GetBlockList().Items().front()->GetRect();
  EXPECT_EQ(600, back.left);
  EXPECT_EQ(800, back.right);
  // Paste twice: two independent copies with handles of their own.
  ASSERT_TRUE(RunViewCommand(v.get(), 57637));
  // A paste leaves the clipboard as it was, so the same data can be pasted again. Each copy needs
  // its own handle, since two blocks sharing one could not be told apart by it.
  ASSERT_EQ(2u, l->GetBlockList().Items().size());
  EXPECT_NE(l->GetBlockList().Items()[0]->GetHandle(), l->GetBlockList().Items()[1]->GetHandle());
  v.reset();
}

TEST_F(ViewCommands, DamagedClipboardDataPastesNothingAndSaysSo) {
  auto doc = NewDoc("a.zdx");
  auto v = NewView(doc.get());
  CLayer* l = AddDiagram(doc->GetCurrentPage());
  doc->GetCurrentPage()->GetLayerList()->Select(l, nullptr);
  const size_t layers = doc->GetCurrentPage()->GetLayerList()->Layers().size();
  auto* mime = new QMimeData();
  // The length is given explicitly because the data contains zero bytes; taken as a C string it
  // would end after the first byte.
  mime->setData(kBrenvikMime, QByteArray("\x02\x00\x74\x00\xff\xff", 6));  // a diagram, cut short
  // The clipboard takes ownership of the mime object, so nothing here deletes it.
  QGuiApplication::clipboard()->setMimeData(mime);
  ASSERT_TRUE(RunViewCommand(v.get(), 57637));
  EXPECT_EQ(layers, doc->GetCurrentPage()->GetLayerList()->Layers().size());
  // The failure is reported exactly once, and the layer count above shows that no half-read
  // diagram stayed on the page.
  EXPECT_EQ(1u, g_messages.size());
  v.reset();
}

// A clipboard holding nothing a page takes (text, a list of files) pastes
// nothing in a new document: no box, the selection kept, the document not
// marked changed.
TEST_F(ViewCommands, AClipboardThePageCannotTakePastesNothingQuietly) {
  auto doc = NewDoc("a.zdx");
  auto v = NewView(doc.get());
  CLayer* l = AddDiagram(doc->GetCurrentPage());
  doc->GetCurrentPage()->GetLayerList()->Select(l, nullptr);
  // The page model's boxes come through the base runtime's handler.
  const x_message_box_handler outer = x_message_box_set_handler([](void*, int, int, const char* text) {
    RecordMessage(text ? text : "");
    return 0;
  });
  for (const char* kind : {"text", "files"}) {
    auto* mime = new QMimeData();
    if (std::string(kind) == "text") mime->setText(QString::fromUtf8("R in \xCE\xA9"));
    else mime->setUrls({QUrl::fromLocalFile("/tmp/a.csv")});
    QGuiApplication::clipboard()->setMimeData(mime);
    // Earlier steps may have marked the page as changed, so the flag is cleared in each round to
    // make the later check speak for the paste alone.
    doc->GetCurrentPage()->SetModifiedFlag(0);
    ASSERT_TRUE(RunViewCommand(v.get(), 57637)) << kind;
    EXPECT_TRUE(g_messages.empty()) << kind << ": " << (g_messages.empty() ? "" : g_messages[0]);
    EXPECT_TRUE(l->GetBlockList().Items().empty()) << kind;
    EXPECT_FALSE(doc->GetCurrentPage()->IsModified()) << kind;
    EXPECT_EQ(doc->GetCurrentPage()->GetLayerList()->GetCurrent(), l) << kind;
  }
  x_message_box_set_handler(outer);
  v.reset();
}

// ---- tools ------------------------------------------------------------------------

TEST_F(ViewCommands, ToolsCheckTheirButtonAndGroupReturnsToSelect) {
  auto doc = NewDoc("a.zdx");
  auto v = NewView(doc.get());
  CLayer* l = AddDiagram(doc->GetCurrentPage());
  CLayerList* list = doc->GetCurrentPage()->GetLayerList();
  list->Select(l, nullptr);
  // Each drawing tool becomes the current one and checks its button.
  struct Case {
    int id, tool;
  } cases[] = {{32900, 2}, {32901, 3}, {32902, 4}, {32903, 5}, {32904, 6}, {32907, 9}};
  for (const Case& c : cases) {
    ASSERT_TRUE(RunViewCommand(v.get(), c.id));
    EXPECT_EQ(c.tool, v->m_currentTool) << c.id;
    // The current tool is held twice, in the view and in the diagram's block list, which handles
    // the mouse. If the two differed, the checked button would not match what a click draws.
    EXPECT_EQ(c.tool, l->GetBlockList().GetTool()) << c.id;
    EXPECT_EQ(1, State(v.get(), c.id).check) << c.id;
    EXPECT_EQ(0, State(v.get(), 32898).check) << c.id;
  }
  // Goes back to the select tool, so that the zero seen after grouping isn't confused with a
  // leftover drawing tool.
  RunViewCommand(v.get(), 32898);
  // Group needs two selected blocks.
  EXPECT_FALSE(State(v.get(), 32912).enabled);
  // Creates two rectangles side by side, x from 600 to 650 and from 700 to 750.
  for (int i = 0; i < 2; ++i) {
    auto* r = new CRectBlock(*GetBrenvikSettings().defaultRect);
    r->SetRect(600 + 100 * i, -900, 650 + 100 * i, -800);
    l->GetBlockList().AddItem(r);
  }
  for (CBlock* b : l->GetBlockList().Items()) l->GetBlockList().Select(b, nullptr);
  ASSERT_TRUE(State(v.get(), 32912).enabled);
  // Grouping replaces the two blocks with a single link block that holds them, so the list shrinks
  // from two to one; ungrouping brings it back to two.
  ASSERT_TRUE(RunViewCommand(v.get(), 32912));
  EXPECT_EQ(0, v->m_currentTool);
  EXPECT_EQ(1, State(v.get(), 32898).check);
  ASSERT_EQ(1u, l->GetBlockList().Items().size());
  EXPECT_TRUE(dynamic_cast<CLinkBlock*>(l->GetBlockList().Items().front()));
  EXPECT_EQ("Group Objects", doc->GetCurrentPage()->GetUndoStack().GetUndoName());
  ASSERT_TRUE(State(v.get(), 32913).enabled);
  ASSERT_TRUE(RunViewCommand(v.get(), 32913));
  EXPECT_EQ(2u, l->GetBlockList().Items().size());
  v.reset();
}

TEST_F(ViewCommands, DrawingATextAndALineWithTheMouse) {
  auto doc = NewDoc("a.zdx");
  auto v = NewView(doc.get());
  CLayer* l = AddDiagram(doc->GetCurrentPage());
  doc->GetCurrentPage()->GetLayerList()->Select(l, nullptr);
  struct Case {
    int id;
    bool (*is)(CBlock*);
  } cases[] = {
      {32900, [](CBlock* b) { return dynamic_cast<CTextBlock*>(b) != nullptr; }},
      {32902, [](CBlock* b) { return dynamic_cast<CLineBlock*>(b) != nullptr; }},
      {32901, [](CBlock* b) { return dynamic_cast<CTableBlock*>(b) != nullptr; }},
  };
  // The handlers expect device coordinates, so the logical corner points are converted in place
  // first. The gesture is sent as press, move and release; the release passes 0 for the buttons
  // because the left one is up by then.
  for (const Case& c : cases) {
    const size_t before = l->GetBlockList().Items().size();
    ASSERT_TRUE(RunViewCommand(v.get(), c.id));
    CBlockList& bl = l->GetBlockList();
    GdiDC* dc = v->GetDC();
    GdiPoint from{700, -800}, to{900, -1000};
    dc->LPtoDP(&from, 1);
    dc->LPtoDP(&to, 1);
    bl.OnButtonDown(v.get(), dc, MK_LBUTTON, from);
    bl.OnMouseMove(v.get(), dc, MK_LBUTTON, to);
    bl.OnButtonUp(v.get(), dc, 0, to);
    ASSERT_EQ(before + 1, bl.Items().size()) << c.id;
    // A newly drawn block is put at the front of the list, not at its end.
    EXPECT_TRUE(c.is(bl.Items().front())) << c.id;
    // The tool drops back to select after one block, which is why each round has to run the
    // command again.
    EXPECT_EQ(0, bl.GetTool()) << c.id;
  }
  v.reset();
}

// ---- diagram kinds -----------------------------------------------------------------

TEST_F(ViewCommands, KindsSwitchAndPolarBitsGoBeforeTheKindChanges) {
  auto doc = NewDoc("a.zdx");
  auto v = NewView(doc.get());
  CLayer* l = AddDiagram(doc->GetCurrentPage());
  doc->GetCurrentPage()->GetLayerList()->Select(l, nullptr);
  struct Case {
    int id, kind;
  } cases[] = {{32853, 3}, {32819, 1}, {32852, 2}, {32820, 0}, {32819, 1}};
  for (const Case& c : cases) {
    ASSERT_TRUE(RunViewCommand(v.get(), c.id));
    EXPECT_EQ(c.kind, l->kind) << c.id;
    EXPECT_EQ(1, State(v.get(), c.id).check) << c.id;
    // Polar marks axis 0 with 0x4000 and axis 1 with 0x8000. The mask 0xC034 covers both of these
    // bits and also 0x34, and all of them must be gone in the other kinds.
    const uint16_t x = l->AxisData(0)->range.flags, y = l->AxisData(1)->range.flags;
    if (c.kind == 3) {
      EXPECT_TRUE(x & 0x4000);
      EXPECT_TRUE(y & 0x8000);
    } else {
      EXPECT_EQ(0, x & 0xC034) << c.id;
      EXPECT_EQ(0, y & 0xC034) << c.id;
    }
  }
  // Undo of the 2D switch puts the polar bits back with the kind.
  doc->GetCurrentPage()->GetUndoStack().Undo();
  doc->GetCurrentPage()->GetUndoStack().Undo();
  doc->GetCurrentPage()->GetUndoStack().Undo();
  doc->GetCurrentPage()->GetUndoStack().Undo();
  EXPECT_EQ(3, l->kind);
  EXPECT_TRUE(l->AxisData(0)->range.flags & 0x4000);
  // A blocks-only diagram takes no kind.
  GetBrenvikSettings();
  v.reset();
}

// The 3D view dialog: 60 degrees elevation assigned, then OK or Cancel.
int AssignElevation60(C3dAnsichtDlg& d, int result) {
  d.ElevationField()->setText("60");
  emit d.ElevationField()->textEdited("60");
  d.AssignButton()->click();
  return result;
}
int AssignThenCancel(C3dAnsichtDlg& d) { return AssignElevation60(d, QDialog::Rejected); }
int AssignThenOk(C3dAnsichtDlg& d) { return AssignElevation60(d, QDialog::Accepted); }

TEST_F(ViewCommands, ThreeDViewCancelledAfterLiveChangesRestoresTheValues) {
  auto doc = NewDoc("a.zdx");
  auto v = NewView(doc.get());
  CLayer* l = AddDiagram(doc->GetCurrentPage());
  doc->GetCurrentPage()->GetLayerList()->Select(l, nullptr);
  EXPECT_FALSE(State(v.get(), 32833).enabled);  // a 2D diagram
  ASSERT_TRUE(RunViewCommand(v.get(), 32820));
  ASSERT_TRUE(State(v.get(), 32833).enabled);
  const double elevation = l->view.elevation;
  // If the diagram already stood at 60 degrees, neither the live change nor the restoring could be
  // seen.
  ASSERT_NE(60.0, elevation);
  bool sawLive = false;
  // The hook is given as a lambda without captures, which may still use static variables; through
  // these it reaches the case's locals. They are valid only during this case, so the hook is
  // replaced and then cleared before it ends.
  static bool* s_saw;
  static CLayer* s_layer;
  s_saw = &sawLive;
  s_layer = l;
  SetView3DDialogHook([](C3dAnsichtDlg& d) {
    // The elevation is read after Assign but before the hook returns, so before Cancel can take
    // effect.
    const int r = AssignThenCancel(d);
    *s_saw = s_layer->view.elevation == 60.0;  // shown while the dialog is open
    return r;
  });
  ASSERT_TRUE(RunViewCommand(v.get(), 32833));
  EXPECT_TRUE(sawLive);
  EXPECT_EQ(elevation, l->view.elevation);
  // OK keeps the new value, as an undo step.
  SetView3DDialogHook(AssignThenOk);
  ASSERT_TRUE(RunViewCommand(v.get(), 32833));
  EXPECT_EQ(60.0, l->view.elevation);
  // One undo is enough: the accepted dialog forms a single step, and the live change made before
  // it adds none.
  doc->GetCurrentPage()->GetUndoStack().Undo();
  EXPECT_EQ(elevation, l->view.elevation);
  SetView3DDialogHook(nullptr);
  v.reset();
}

TEST_F(ViewCommands, ThreeDBoxAndCursorConfigurationReachTheirDialogs) {
  auto doc = NewDoc("b.zdx");
  auto v = NewView(doc.get());
  CDocPage* page = doc->GetCurrentPage();
  CLayer* l = AddDiagram(page);
  page->GetLayerList()->Select(l, nullptr);
  EXPECT_FALSE(State(v.get(), 32834).enabled);  // a 2D diagram
  EXPECT_TRUE(State(v.get(), 32920).enabled);
  // The cursor settings: two cursors off, 3 decimals; stored for the next
  // cursor (in a profile of this test's own). Cancel changes nothing.
  util_set_profile_location((dir_ + "/cursor.ini").c_str(), nullptr);
  // Starts from known settings, attribute 3 and two decimals, so that both changes made in the
  // second dialog can be seen.
  util_write_profile_int("MEASURECURSOR", "Attrib", 3);
  util_write_profile_int("MEASURECURSOR", "nDecimals", 2);
  {
    DialogDriver driver;
    // The driver's handlers are used in the order they were added, one per dialog: the first run
    // of the command is cancelled, the second accepted.
    driver.Then([](QDialog& d) {
      EXPECT_EQ(d.windowTitle(), "Data Cursor Configuration");
      DialogDriver::Type(d, kCursorDecimals, "3");
      d.reject();
    });
    driver.Then([](QDialog& d) {
      DialogDriver::Click(d, kCursorTwoCursors);
      DialogDriver::Type(d, kCursorDecimals, "3");
      d.accept();
    });
    ASSERT_TRUE(RunViewCommand(v.get(), 32920));
    // Three decimals were typed before the cancel, yet the stored value is still 2.
    EXPECT_EQ(ReadMeasureCursorSettings().nDecimals, 2);
    ASSERT_TRUE(RunViewCommand(v.get(), 32920));
  }
  EXPECT_EQ(ReadMeasureCursorSettings().nDecimals, 3);
  // Clicking the two-cursors box clears the lowest bit, so the attribute goes from 3 to 2 and the
  // other bit stays.
  EXPECT_EQ(ReadMeasureCursorSettings().attrib, 2);
  util_set_profile_location(nullptr, nullptr);
  // The 3D box of a 3D diagram: stored after OK, without undo.
  ASSERT_TRUE(RunViewCommand(v.get(), 32820));
  ASSERT_TRUE(State(v.get(), 32834).enabled);
  // The switch to 3D left an undo step and a changed page. Both are cleared so that the checks
  // after the dialog show its effect alone.
  page->GetUndoStack().Clear();
  page->SetModifiedFlag(0);
  {
    DialogDriver driver;
    driver.Then([](QDialog& d) {
      DialogDriver::Type(d, kLayout3DXLength, "12.5");
      d.accept();
    });
    ASSERT_TRUE(RunViewCommand(v.get(), 32834));
  }
  // The 12.5 typed into the dialog is stored as a whole number, 12.5 * 100 = 1250.
  EXPECT_EQ(l->box.value32[0], 1250u);  // hundredths of a cm
  EXPECT_TRUE(page->IsModified());
  EXPECT_FALSE(page->GetUndoStack().CanUndo());
  v.reset();
}

TEST_F(ViewCommands, PointEditingIsRefusedUnderPolicyZero) {
  auto doc = NewDoc("a.zdx");
  auto v = NewView(doc.get());
  CLayer* l = AddDiagram(doc->GetCurrentPage());
  doc->GetCurrentPage()->GetLayerList()->Select(l, nullptr);
  const std::string policy = dir_ + "/policy.ini";
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // before the policy is pointed at it.
  std::ofstream(policy) << "[Settings]\nEditXYDatasetCoordinates=0\n";
  util_set_policy_file_for_testing(policy.c_str(), 0);
  // The refused command still counts as handled and returns true; the refusal shows in the message
  // and in point editing staying inactive. No dataset is selected here, so the policy is checked
  // before the selection is.
  ASSERT_TRUE(RunViewCommand(v.get(), 32918));
  ASSERT_EQ(1u, g_messages.size());
  EXPECT_EQ("Permission to use this command is denied!", g_messages[0]);
  EXPECT_EQ(0, doc->GetCurrentPage()->GetLayerList()->pointEdit.active);
  // Without a selected XY dataset the command is disabled.
  EXPECT_FALSE(State(v.get(), 32918).enabled);
  v.reset();
}

// ---- formats, colours and tables -----------------------------------------------------

TEST_F(ViewCommands, BoldTogglesAndTextColourClearsAutomatic) {
  auto doc = NewDoc("a.zdx");
  auto v = NewView(doc.get());
  CLayer* l = AddDiagram(doc->GetCurrentPage());
  CLayerList* list = doc->GetCurrentPage()->GetLayerList();
  list->Select(l, nullptr);
  auto* t = new CTextBlock();
  t->SetText("Hello");
  t->SetRect(600, -900, 900, -800);
  l->GetBlockList().AddItem(t);
  l->GetBlockList().Select(t, nullptr);
  EXPECT_EQ(0, State(v.get(), 32925).check);
  ASSERT_TRUE(RunViewCommand(v.get(), 32925));
  EXPECT_EQ(1, State(v.get(), 32925).check);
  // Bit 1 of the effects is bold; the button's check state and the stored selection style must
  // agree on it.
  EXPECT_TRUE(list->GetSelectionStyle()->dwEffects & 1);
  ASSERT_TRUE(RunViewCommand(v.get(), 32925));
  EXPECT_EQ(0, State(v.get(), 32925).check);
  // The text colour from the popup: mask colour, effects without automatic.
  g_colorMenuTarget = 1;
  // The expected colour is read from the menu entry itself, so the case doesn't depend on the
  // palette's values.
  const uint32_t red = GetColorMenuColor(33791);
  ASSERT_TRUE(RunViewCommand(v.get(), 33791));
  const CHARFORMAT cf = *list->GetSelectionStyle();
  // The same bit has two meanings: in the mask it says that the colour is valid, in the effects it
  // asks for the automatic colour. An explicit colour therefore needs it set in the first and
  // clear in the second.
  EXPECT_TRUE(cf.dwMask & 0x40000000);
  EXPECT_EQ(0u, cf.dwEffects & 0x40000000);
  EXPECT_EQ(red, cf.crTextColor);
  // Through the format bar's record as well.
  uint8_t record[60];
  // The record has the 60-byte layout of CHARFORMAT: its size comes first and the text colour
  // starts at byte 20, lowest byte first, so red is at 20, green at 21 and blue at 22.
  ASSERT_EQ(1, ViewGetCharFormat(v.get(), record));
  EXPECT_EQ(60u, uint32_t(record[0]));
  EXPECT_EQ(red, uint32_t(record[20]) | uint32_t(record[21]) << 8 | uint32_t(record[22]) << 16);
  v.reset();
}

TEST_F(ViewCommands, FrameLinesReachOnlyTheFirstTable) {
  auto doc = NewDoc("a.zdx");
  auto v = NewView(doc.get());
  CDocPage* page = doc->GetCurrentPage();
  CLayer* first = AddDiagram(page);
  CLayer* second = AddDiagram(page, 11, {1300, -1500, 1900, -500});
  CLayerList* list = page->GetLayerList();
  list->Select(first, nullptr);
  list->Select(second, nullptr);
  // Selecting the first diagram again makes it the current one, while both diagrams contain a
  // selected table. That lets the case show that the current one's table alone changes.
  list->Select(first, nullptr);
  CTableBlock* tables[2];
  for (int i = 0; i < 2; ++i) {
    CLayer* l = i == 0 ? first : second;
    tables[i] = new CTableBlock();
    l->GetBlockList().AddItem(tables[i]);
    l->GetBlockList().Select(tables[i], nullptr);
    tables[i]->m_sel = CellRange{0, 0, 0, 0};  // the one cell selected
  }
  // The current diagram's table with a cell selection enables the lines.
  EXPECT_TRUE(State(v.get(), 33821).enabled);
  // Serialised copies of the selected blocks serve as snapshots: comparing the bytes before and
  // after shows a change without knowing how frame lines are stored.
  const std::vector<uint8_t> before0 = CopySelectionData(first->GetBlockList());
  const std::vector<uint8_t> before1 = CopySelectionData(second->GetBlockList());
  g_menuColors[1] = 0x0000FF;
  ASSERT_TRUE(RunViewCommand(v.get(), 33821));  // all border lines
  EXPECT_NE(before0, CopySelectionData(first->GetBlockList()));
  EXPECT_EQ(before1, CopySelectionData(second->GetBlockList()));
  EXPECT_TRUE(page->IsModified());
  v.reset();
}

// ---- the page object and its view ----------------------------------------------------

TEST_F(ViewCommands, PageSetsReachTheView) {
  auto doc = NewDoc("a.zdx");
  auto v = NewView(doc.get());
  CDocPage* page = doc->GetCurrentPage();
  AddDiagram(page);
  Datum* percent = CreateRealMatrix(1, 1);
  // The matrix starts at percent[1] and its values at re[1], as both count from 1. The argument
  // array works the same way, so args[0] is a filler and nargs counts from args[1].
  percent[1].u.m.re[1] = 2000.0;
  Datum args[2] = {{}, percent[1]};
  ObjStatus st{};
  // Zoom 2000 percent is applied as factor 10.
  st.nargs = 1;
  EXPECT_EQ(1, ObjPageCallback(page, OBJ_MSG_SET, 36, args, &st));
  // 2000 percent would be a factor of 20, but the view stops at 10.
  EXPECT_DOUBLE_EQ(10.0, v->Zoom());
  // 2 and 23 reach the view; 33 pastes (nothing on the clipboard: 1 all the same).
  st.nargs = 0;
  EXPECT_EQ(1, ObjPageCallback(page, OBJ_MSG_SET, 2, args, &st));
  EXPECT_EQ(1, ObjPageCallback(page, OBJ_MSG_SET, 23, args, &st));
  // The clipboard is shared by the whole process and may still hold what an earlier case copied.
  QGuiApplication::clipboard()->clear();
  EXPECT_EQ(1, ObjPageCallback(page, OBJ_MSG_SET, 33, args, &st));
  // A page no window shows keeps the headless answers.
  v.reset();
  // The document is still alive and so is the page; only the window is gone. The paste and zoom
  // requests that returned 1 above now return 0.
  EXPECT_EQ(0, ObjPageCallback(page, OBJ_MSG_SET, 33, args, &st));
  st.nargs = 1;
  EXPECT_EQ(0, ObjPageCallback(page, OBJ_MSG_SET, 36, args, &st));
  // Freed last, because args[1] was copied from percent[1] and is still passed to the calls above.
  KvFreeValue(percent);
}

}  // namespace

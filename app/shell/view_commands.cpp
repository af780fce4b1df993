// The page view's command table: undo and redo, the clipboard, delete, the
// drawing tools and point editing, the diagram kinds, the data cursor,
// character formats, text alignment, table frame lines and cell colours,
// the colour popup's targets and Edit Object; each with its update rule.
#include "view_commands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QAbstractButton>
#include <QPushButton>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <QCursor>
#include <QToolBar>
#include <QMimeData>

#include <algorithm>
#include <cstring>
#include <vector>

#include "blocks/group_block.h"
#include "blocks/table_block.h"
#include "diagram/data_cursor.h"
#include "diagram/dataset.h"
#include "diagram/dataset_xyz.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "diagram/layer_page_store.h"
#include "diagram/axis_list.h"
#include "diagram/axes.h"
#include "diagram/axis_labels.h"
#include "diagram/axis_titles.h"
#include "diagram/layer_tools.h"
#include "dialogs/interpolation_dialog.h"
#include "dialogs/script_dialogs.h"
#include "dialogs/tool_dialogs.h"
#include "dialogs/undo_dlg.h"
#include "lm_data/xy.h"
#include "lm_data/xyz.h"
#include "main_frame.h"
#include "editors/menu_item_state.h"
#include "model/axis_data.h"
#include "diagram/clipboard.h"
#include "model/brenvik_settings.h"
#include "model/layer_combo_items.h"
#include "model/doc_page.h"
#include "diagram/server_item.h"
#include "model/shell_services.h"
#include "model/undo.h"
#include "dialogs/owner_drawn.h"
#include "page_window.h"
#include "dialogs/shell_base.h"
#include "rich_editor_host.h"
#include "util/util_profile.h"
#include "xlib/x_msgbox.h"
#include "zd_doc/zd_doc.h"
#include "zdx_app.h"
#include "kv_command_ids.h"

namespace {

// When set, receives the texts of Message instead of a message box being shown.
void (*g_messageHook)(const char*) = nullptr;
// When set, stands in for the undo drop-down: it gets the step names and the direction (true for
// undo) and returns how many steps to take.
int (*g_undoListHook)(const std::vector<std::string>&, bool) = nullptr;
QComboBox* BarBox(int barId, int command);
bool ButtonCorner(int barId, int command, QPoint* at);
// When set, stands in for the colour menu: it gets the target and returns the picked command id.
int (*g_colorPopupHook)(int) = nullptr;

// Shows the wait cursor for the life of the object.
struct WaitCursor {
  WaitCursor() {
    // Qt keeps override cursors on a stack, so nested objects, as when OnEditCut calls
    // OnCopyDataset, restore in the right order.
    if (qApp) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~WaitCursor() {
    if (qApp) QApplication::restoreOverrideCursor();
  }
};

void Message(const std::string& text) {
  if (g_messageHook) {
    g_messageHook(text.c_str());
    return;
  }
  AppMessageBox(g_mainFrame, text, MB_OK | MB_ICONINFORMATION);
}

// This and the next helpers hand a null on, so a command can ask for the current diagram of a
// missing view, page or list and test just the final result.
CDocPage* PageOf(CZdxViewWnd* v) { return v ? v->GetPage() : nullptr; }
CLayerList* ListOf(CZdxViewWnd* v) {
  CDocPage* p = PageOf(v);
  return p ? p->GetLayerList() : nullptr;
}
CLayer* CurrentOf(CZdxViewWnd* v) {
  CLayerList* l = ListOf(v);
  return l ? l->GetCurrent() : nullptr;
}
bool ReadOnly(CZdxViewWnd* v) {
  CDocPage* p = PageOf(v);
  // Without a page the answer is read-only, so commands that test this first stop there.
  return !p || p->IsReadOnly();
}
uint16_t Flags(CLayer* l) { return GetLayerAttributes(*l); }
// A current diagram that takes diagram commands (not the blocks-only kind).
bool Usable(CZdxViewWnd* v) {
  CLayer* c = CurrentOf(v);
  return c && !(Flags(c) & 0x200);
}
void MarkModified(CZdxViewWnd* v) {
  if (CDocPage* p = PageOf(v)) p->SetModifiedFlag(1);
}
// The page changed in ways the item lists did not repaint themselves.
void Repaint(CZdxViewWnd* v) {
  v->SetRedrawBuffer(1);
  v->viewport()->update();
}
void InvalidateL(CZdxViewWnd* v, const GdiRectL& r) {
  // Only a rectangle empty in both directions is skipped; a vertical line, with no width but some
  // height, is still repainted.
  if (r.left == r.right && r.top == r.bottom) return;
  v->InvalidateLogicalRect(int(r.left), int(r.top), int(r.right), int(r.bottom));
}

// The first selected dataset of the XY kind, or null. Others in the selection are passed over, so
// a mixed selection still gives a result.
diagram::CDataSet* SelectedXY(CLayer* l) {
  if (!l) return nullptr;
  for (diagram::CDataSet* ds : l->DataSets().Selection())
    if (dynamic_cast<diagram::CXYDataSet*>(ds)) return ds;
  return nullptr;
}
diagram::CXYZDataSet* SelectedXYZ(CLayer* l) {
  if (!l) return nullptr;
  for (diagram::CDataSet* ds : l->DataSets().Selection())
    if (auto* z = dynamic_cast<diagram::CXYZDataSet*>(ds)) return z;
  return nullptr;
}

// ---- undo -------------------------------------------------------------------------

void AfterUndo(CZdxViewWnd* v) {
  MarkModified(v);
  // Every view of the document shows the change.
  v->OnUpdate(0, nullptr);
  Repaint(v);
  if (CLayerList* l = ListOf(v)) l->UpdateLayerCombo();
  v->UpdateStatusText();
}

// The toolbar's undo or redo button, under which the drop-down opens.
QWidget* UndoButton(bool undo) {
  QToolBar* bar = g_mainFrame ? g_mainFrame->Bar(0xE800) : nullptr;
  // With null the drop-down has no button to open under and falls back to the mouse position.
  if (!bar || !bar->isVisible()) return nullptr;
  for (QAction* a : bar->actions())
    if (a->data().toInt() == (undo ? 57643 : 57644)) return bar->widgetForAction(a);
  return nullptr;
}

// The undo and redo drop-downs: the list opens under the toolbar's button
// (at the mouse when the bar is hidden) and the steps dragged over are
// taken on release.
void OnUndoList(CZdxViewWnd* v, bool undo) {
  CDocPage* page = PageOf(v);
  if (!page || page->IsReadOnly()) return;
  // The stack is taken from the page only after the read-only test, since each step taken changes
  // the page.
  CUndoStack& stack = page->GetUndoStack();
  int done = 0;
  if (g_undoListHook) {
    const int n = g_undoListHook(UndoStepNames(stack, undo), undo);
    // Only steps that the stack really took are counted. If the hook asks for 5 and 3 succeed,
    // done is 3 and the view is refreshed once; with 0 nothing is refreshed or marked modified.
    for (int i = 0; i < n; ++i)
      if (undo ? stack.Undo() : stack.Redo()) ++done;
  } else {
    done = RunUndoDropDown(&stack, undo ? 1 : 0, UndoButton(undo));
  }
  if (done > 0) AfterUndo(v);
}

std::string Limit(std::string s) {
  // The cut counts bytes, not characters.
  if (s.size() > 159) s.resize(159);
  return s;
}

// ---- clipboard --------------------------------------------------------------------

// The clipboard emptied, then the bytes under "Brenvik2" when there are
// any (a failed write leaves it empty).
bool PutOnClipboard(const QByteArray& bytes) {
  if (!QGuiApplication::instance()) return false;
  QClipboard* cb = QGuiApplication::clipboard();
  // Clearing comes before the test for data, so callers that want the old contents kept must check
  // for empty bytes themselves, as both copy commands below do.
  cb->clear();
  if (bytes.isEmpty()) return false;
  auto* mime = new QMimeData();
  mime->setData(QString::fromLatin1(kBrenvikMime), bytes);
  // The clipboard takes ownership of mime, so it is not deleted here.
  cb->setMimeData(mime);
  return true;
}

bool OnCopyDiagram(CZdxViewWnd* v) {
  CLayer* cur = CurrentOf(v);
  if (!cur) return false;
  WaitCursor wait;
  // Shared axes travel as the diagram's own: the copy is made private for
  // the write and linked again afterwards, also when the write fails.
  CLayer* xMaster = cur->GetXLinkLayer();
  CLayer* yMaster = cur->GetYLinkLayer();
  if (xMaster) cur->LinkXAxis(nullptr);
  if (yMaster) cur->LinkYAxis(nullptr);
  QByteArray bytes;
  std::string failure;
  // Nothing may leave this block by exception: the relinking below would be skipped and the
  // diagram would stay cut off from its shared axes.
  try {
    bytes = CopyLayerClipboardData(*cur);
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    // Told below, as for the exceptions above.
    failure = "unknown error";
  }
  // Only links that existed before are set again.
  if (xMaster) cur->LinkXAxis(xMaster);
  if (yMaster) cur->LinkYAxis(yMaster);
  // A thrown error and an empty result end the same way; the message gives the exception's text
  // or, lacking one, says that there was no data.
  if (!failure.empty() || bytes.isEmpty()) {
    // The clipboard keeps what it had: an empty one would paste nothing
    // without a word.
    Message("The diagram could not be copied: " + (failure.empty() ? std::string("it gave no data") : failure));
    return false;
  }
  return PutOnClipboard(bytes);
}

bool OnCopyDataset(CZdxViewWnd* v) {
  CLayer* cur = CurrentOf(v);
  if (!cur || cur->DataSets().Selection().empty()) return false;
  WaitCursor wait;
  std::vector<uint8_t> bytes;
  std::string failure;
  // A failure is turned into a text here, so that the clipboard is touched only when there are
  // bytes to put on it.
  try {
    bytes = CopyDataSetsData(*cur);
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    // Told below, as for the exceptions above.
    failure = "unknown error";
  }
  if (!failure.empty() || bytes.empty()) {
    Message("The datasets could not be copied: " + (failure.empty() ? std::string("they gave no data") : failure));
    return false;
  }
  return PutOnClipboard(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
}

// The narrowest selection wins: a current block, then a selected dataset, then the whole diagram.
// OnEditCut uses the same order, so both commands act on the same thing.
bool OnEditCopy(CZdxViewWnd* v) {
  CLayer* cur = CurrentOf(v);
  if (!cur) return false;
  if (cur->GetBlockList().HasCurrent()) {
    WaitCursor wait;
    return ListOf(v)->CopyToClipboard() != 0;
  }
  if (cur->DataSets().GetSelected()) return OnCopyDataset(v);
  return OnCopyDiagram(v);
}

bool OnDelete(CZdxViewWnd* v) {
  CLayerList* list = ListOf(v);
  if (!list || ReadOnly(v)) return false;
  WaitCursor wait;
  // The page is marked modified and its fields are updated only when something was deleted. The
  // result is true either way, as the command was handled.
  if (list->DeleteSelection(v, v->GetDC())) {
    MarkModified(v);
    PageOf(v)->UpdateFields(0, 0);
    Repaint(v);
    v->UpdateStatusText();
  }
  return true;
}

bool OnEditCut(CZdxViewWnd* v) {
  CLayer* cur = CurrentOf(v);
  if (!cur || ReadOnly(v)) return false;
  WaitCursor wait;
  bool copied;
  // The copy must follow the same choice as OnEditCopy, since the deletion below removes the
  // selection and the clipboard then holds what is left of it.
  if (cur->GetBlockList().HasCurrent())
    copied = ListOf(v)->CopyToClipboard() != 0;
  else if (cur->DataSets().GetSelected())
    copied = OnCopyDataset(v);
  else
    copied = OnCopyDiagram(v);
  // What could not be put on the clipboard is not deleted either.
  if (!copied) return true;
  // The repaint below runs even if nothing was deleted, unlike in OnDelete.
  if (ListOf(v)->DeleteSelection(v, v->GetDC())) {
    MarkModified(v);
    PageOf(v)->UpdateFields(0, 0);
  }
  Repaint(v);
  v->UpdateStatusText();
  return true;
}

bool OnEditPaste(CZdxViewWnd* v) {
  CLayerList* list = ListOf(v);
  if (!list || ReadOnly(v)) return false;
  WaitCursor wait;
  try {
    // Paste works on untrusted bytes from the clipboard and may throw, so both handlers only
    // report. The combo, the view and the status text are refreshed on every path afterwards.
    if (list->Paste(v->GetDocument(), v, v->GetDC())) MarkModified(v);
  } catch (const std::exception& e) {
    // Damaged clipboard data: the paste ends, the page keeps what it had.
    Message(std::string(LoadResString(10058)) + ": " + e.what());
  } catch (...) {
    // Told at once, without a reason to name.
    Message(LoadResString(10058));
  }
  list->UpdateLayerCombo();
  Repaint(v);
  v->UpdateStatusText();
  return true;
}

bool OnCopyPage(CZdxViewWnd* v) {
  CZdxDoc* doc = v->GetDocument();
  if (!doc) return false;
  WaitCursor wait;
  return CopyPageAsEmbeddedItem(doc) != 0;
}

// ---- tools ------------------------------------------------------------------------

bool GroupEnabled(CLayerList* list) {
  // The two blocks must lie in the same diagram: one selected block in each of two diagrams does
  // not enable grouping. Diagrams with flag 0x10 are passed over.
  for (CLayer* l : list->GetSelection())
    if (!(Flags(l) & 0x10) && l->GetBlockList().GetSelection().size() >= 2) return true;
  return false;
}

bool UngroupEnabled(CLayerList* list);

// Asks three levels in turn: the selected blocks, then the datasets of each selected diagram
// without flag 0x10, and last the diagrams themselves. One that can move is enough.
bool CanForward(CLayerList* list, bool forward) {
  for (CLayer* l : list->GetSelection()) {
    if (Flags(l) & 0x10) continue;
    if (forward ? l->GetBlockList().CanBringForward() : l->GetBlockList().CanSendBackward()) return true;
    if (forward ? l->DataSets().CanMoveSelectionUp() : l->DataSets().CanMoveSelectionDown()) return true;
  }
  return forward ? list->CanBringForward() : list->CanSendBackward();
}

void OnToolCommand(CZdxViewWnd* v, int id) {
  CLayerList* list = ListOf(v);
  if (!list) return;
  v->ClearZoomArming();
  // The tool ids run without gaps, so 32898 becomes tool 0 and 32917 tool 19. UpdateViewCommand
  // uses the same subtraction for the check mark.
  const int index = id - 32898;
  v->m_currentTool = index;
  // The tool is recorded in the view before the list acts on it; the one-shot commands then set
  // the record back to 0.
  list->SetTool(v, v->ToolDC(), index);
  // The order and group commands act at once: Select is the tool again.
  if (index >= 10 && index <= 15) {
    v->m_currentTool = 0;
    Repaint(v);
  }
  v->UpdateStatusText();
}

// Point editing: the machine policy may forbid it.
void OnEditPointTool(CZdxViewWnd* v) {
  CLayerList* list = ListOf(v);
  if (!list) return;
  // The default of 1 allows the command when no policy is set; only an explicit 0 forbids it.
  if (util_get_policy_int("Settings", "EditXYDatasetCoordinates", 1) == 0) {
    Message("Permission to use this command is denied!");
    return;
  }
  // The same command switches point editing on and off. The flag is flipped first, and tool 22 is
  // set in both directions.
  list->pointEdit.active = !list->pointEdit.active;
  list->SetTool(v, v->ToolDC(), 22);
  Repaint(v);
}

// This update rule also acts: when the current diagram is not of kind 1 and point editing is still
// on, it switches it off and sets tool 22 again. Merely asking for the state can therefore change
// the list.
ViewCmdUI EditPointState(CZdxViewWnd* v) {
  ViewCmdUI ui;
  ui.checkable = true;
  CLayerList* list = ListOf(v);
  CLayer* cur = CurrentOf(v);
  if (!list || !cur) return ui;
  if (cur->kind != 1) {
    if (list->pointEdit.active) {
      list->pointEdit.active = 0;
      list->SetTool(v, v->GetDC(), 22);
    }
    return ui;
  }
  diagram::CDataSet* ds = SelectedXY(cur);
  if (!ds) return ui;
  // The script may refuse point editing of this dataset (mode 1 asks).
  int answer = 0;
  if (ScriptHooksMayRun()) {
    HookRun run;
    // An answer of 0 allows editing. If hooks may not run, answer keeps its 0 and the command
    // stays enabled.
    answer = CallVectorHook("EditPointCallback", {double(ds->GetHandle()), 1.0, 0.0, 0.0, 0.0});
  }
  ui.enabled = answer == 0;
  ui.check = ui.enabled && list->pointEdit.active ? 1 : 0;
  return ui;
}

// ---- diagram kinds ----------------------------------------------------------------

void OnKind(CZdxViewWnd* v, int kind) {
  CLayer* cur = CurrentOf(v);
  if (!cur || (Flags(cur) & 0x200)) return;
  MarkModified(v);
  if (kind == 0)
    if (diagram::CXYZDataSet* z = SelectedXYZ(cur)) cur->DataSets().SelectDataSet(z, nullptr, 0, 0);
  // Records the kind with the axes' scale flags, then a polar diagram's
  // axes lose their angle and radius bits before the kind changes.
  cur->SetKind(kind);
  if (kind == 3) {
    // The mask clears bits 0x8000, 0x4000, 0x20, 0x10 and 0x04 and keeps the rest; then x gets
    // 0x4000 and y 0x8000. For x, 0x8035 becomes 0x0001 and then 0x4001. This runs after SetKind,
    // on the axes as that call left them.
    if (CAxisData* x = cur->AxisData(0)) x->range.flags = uint16_t((x->range.flags & 0x3FCB) | 0x4000);
    if (CAxisData* y = cur->AxisData(1)) y->range.flags = uint16_t((y->range.flags & 0x3FCB) | 0x8000);
  }
  if (kind == 1) cur->RecalcLayout();
  v->OnUpdate(0, nullptr);
  Repaint(v);
}

// ---- data cursor ------------------------------------------------------------------

void OnDataCursor(CZdxViewWnd* v) {
  CLayer* cur = CurrentOf(v);
  if (!cur) return;
  CM2Cursor& c = DataCursorOf(cur);
  if (c.IsActive()) {
    c.Stop(v->GetDC());
    Repaint(v);
    return;
  }
  // The bar appears before the dataset is looked for, so it shows even when no cursor can start.
  if (g_mainFrame) g_mainFrame->ShowCursorBar(true);
  diagram::CDataSet* ds = SelectedXY(cur);
  if (!ds) return;
  if (!c.SelectedIncreasing()) {
    Message("x-Data is not increasing: x1 <= x2 <= ... <= xn");
    return;
  }
  // The view is stored first, then the dialog opens and the cursor starts; both later calls find
  // it in place.
  c.view = v;
  c.OpenDialog(v);
  c.Start(v->GetDC());
  Repaint(v);
}

// ---- character formats and alignment ----------------------------------------------

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Lays the format out as the fixed 60-byte record scripts exchange, field by field, so the result
// does not depend on how the compiler pads CHARFORMAT. Unpack must use the same offsets.
void Pack(const CHARFORMAT& cf, uint8_t out[60]) {
  std::memset(out, 0, 60);
  // The record starts with its own size. Bytes 16 to 19 are not filled below and stay zero from
  // the memset.
  Put32(out, 60);
  Put32(out + 4, cf.dwMask);
  Put32(out + 8, cf.dwEffects);
  Put32(out + 12, uint32_t(cf.yHeight));
  Put32(out + 20, cf.crTextColor);
  out[24] = cf.bCharSet;
  out[25] = cf.bPitchAndFamily;
  // Copying 31 bytes fills 26 to 56; byte 57 stays zero and so ends the face name, even one of
  // full length.
  std::memcpy(out + 26, cf.szFaceName, 31);
}

CHARFORMAT Unpack(const uint8_t in[60]) {
  CHARFORMAT cf;
  cf.dwMask = Get32(in + 4);
  cf.dwEffects = Get32(in + 8);
  cf.yHeight = int32_t(Get32(in + 12));
  cf.crTextColor = Get32(in + 20);
  cf.bCharSet = in[24];
  cf.bPitchAndFamily = in[25];
  std::memcpy(cf.szFaceName, in + 26, 31);
  // The name from outside may lack a terminator in the 31 bytes copied, so one is set here.
  cf.szFaceName[31] = 0;
  return cf;
}

void ApplyStyle(CZdxViewWnd* v, const CHARFORMAT& cf) {
  CLayerList* list = ListOf(v);
  if (!list || ReadOnly(v)) return;
  // A style that changes nothing leaves the page unmodified and saves the repaint.
  if (list->SetSelectionStyle(cf)) {
    list->InvalidateSelection(v, v->GetDC());
    MarkModified(v);
    Repaint(v);
  }
}

void ToggleCharEffect(CZdxViewWnd* v, uint32_t mask, uint32_t effect) {
  CLayerList* list = ListOf(v);
  if (!list) return;
  CHARFORMAT cf = *list->GetSelectionStyle();
  // A mask bit that is set means the selection agrees on this effect, so it is flipped. With bold
  // given as mask 1 and effect 1, an all-bold text goes 1 to 0; a mixed one has no mask bit and
  // becomes bold throughout.
  if (cf.dwMask & mask)
    cf.dwEffects ^= effect;
  else
    cf.dwEffects |= effect;
  // The mask is narrowed to the one effect, otherwise the font, size and colour read from the
  // selection would be applied to all of it as well.
  cf.dwMask = mask;
  ApplyStyle(v, cf);
}

ViewCmdUI CharEffectState(CZdxViewWnd* v, uint32_t mask, uint32_t effect) {
  ViewCmdUI ui;
  ui.checkable = true;
  CLayerList* list = ListOf(v);
  if (!list || !list->GetCurrent()) return ui;
  ui.enabled = !ReadOnly(v);
  const CHARFORMAT cf = *list->GetSelectionStyle();
  // The value 2 stands for a mixed selection, where the style carries no mask bit for the effect.
  ui.check = (cf.dwMask & mask) ? ((cf.dwEffects & effect) ? 1 : 0) : 2;
  return ui;
}

// The bits are 4 for left, 2 for centre and 1 for right, as the format commands pass them.
void SetParagraphAlign(CZdxViewWnd* v, int bits) {
  CLayerList* list = ListOf(v);
  if (!list || ReadOnly(v)) return;
  if (list->SetSelectionStyleBits(bits)) {
    list->InvalidateSelection(v, v->GetDC());
    MarkModified(v);
    Repaint(v);
  }
}

ViewCmdUI ParagraphAlignState(CZdxViewWnd* v, int bits) {
  ViewCmdUI ui;
  ui.checkable = true;
  CLayerList* list = ListOf(v);
  if (!list || !list->GetCurrent()) return ui;
  // The bits of all selected paragraphs may come combined. With 6, left (4) and centre (2) both
  // show the mixed state 2 and right (1) shows 0; with 4 alone, left shows 1. A 0 means nothing to
  // align and disables the command.
  const int have = list->GetSelectionStyleBits();
  ui.enabled = have != 0 && !ReadOnly(v);
  ui.check = have == bits ? 1 : (have & bits) ? 2 : 0;
  return ui;
}

// ---- tables -----------------------------------------------------------------------

// The selected, unprotected table blocks of the selected diagrams (those
// without flag 0x10), in selection order.
std::vector<std::pair<CLayer*, CTableBlock*>> SelectedTables(CLayerList* list) {
  // Each table is kept with its diagram, because AfterTableChange needs the diagram's block list
  // to show the change.
  std::vector<std::pair<CLayer*, CTableBlock*>> out;
  if (!list) return out;
  for (CLayer* l : list->GetSelection()) {
    if (Flags(l) & 0x10) continue;
    for (CBlock* b : l->GetBlockList().GetSelection())
      if (auto* t = dynamic_cast<CTableBlock*>(b); t && !(t->m_attributes & 1)) out.emplace_back(l, t);
  }
  return out;
}

// The changed area of a table becomes its diagram's tracker area and is
// shown again.
void AfterTableChange(CZdxViewWnd* v, CLayer* l, const GdiRectL& r) {
  MarkModified(v);
  // The area must be stored before InvalidateSelection, which takes no rectangle of its own.
  l->GetBlockList().m_selectionRect = r;
  l->GetBlockList().InvalidateSelection(v, v->GetDC());
  Repaint(v);
}

void OnFrameLines(CZdxViewWnd* v, int id) {
  auto tables = SelectedTables(ListOf(v));
  if (tables.empty() || ReadOnly(v)) return;
  // The stored width is only the fallback; a choice in the table bar's box replaces it, and the
  // result is stored for the next time.
  int width = util_get_profile_int("Settings", "Framelinewidth", 0);
  if (QComboBox* box = BarBox(0xE80C, kvcmd::ID_TOOL_BORDER_LINE_WIDTH); box && box->currentIndex() >= 0)
    width = box->currentIndex();
  util_write_profile_int("Settings", "Framelinewidth", width);
  auto [l, t] = tables.front();
  // The box index starts at 0 and the line width at 1, hence the + 1: the first entry gives width
  // 1. The colour is the one ViewColorCommand stored for target 2. Only the first selected table
  // is changed.
  const GdiRectL r = t->SetFrameLines(id, uint32_t(g_menuColors[1]), width + 1, 0);
  AfterTableChange(v, l, r);
}

// The current diagram's current block when it is a table with a cell
// selection; null otherwise.
CTableBlock* CurrentTable(CZdxViewWnd* v) {
  CLayer* cur = CurrentOf(v);
  if (!cur || (Flags(cur) & 0x10)) return nullptr;
  auto* t = dynamic_cast<CTableBlock*>(cur->GetBlockList().GetCurrent());
  // Bit 1 of the attributes marks a protected table, which SelectedTables leaves out as well.
  return t && !(t->m_attributes & 1) ? t : nullptr;
}

ViewCmdUI FrameLineState(CZdxViewWnd* v, int id) {
  ViewCmdUI ui;
  ui.checkable = true;
  CTableBlock* t = CurrentTable(v);
  if (!t || ReadOnly(v)) return ui;
  const int s = t->GetFrameLineState(id);
  // State 0 means the line is present in this form and shows as checked; 1 is available but
  // unchecked; any other value disables the button.
  ui.enabled = s == 0 || s == 1;
  ui.check = s == 0 ? 1 : 0;
  return ui;
}

// Indexed by the command id less 32970. Each value joins a horizontal bit (4, 2, 1 as for
// paragraphs) with one of 8, 16 and 32: id 32974 is entry 4, 18, which is 16 + 2.
const int kCellAlign[9] = {12, 10, 9, 20, 18, 17, 36, 34, 33};

void OnTextAlign(CZdxViewWnd* v, int id) {
  auto tables = SelectedTables(ListOf(v));
  if (tables.empty() || ReadOnly(v)) return;
  auto [l, t] = tables.front();
  AfterTableChange(v, l, t->SetCellAlignment(kCellAlign[id - 32970]));
}

ViewCmdUI TextAlignState(CZdxViewWnd* v, int id) {
  ViewCmdUI ui;
  ui.checkable = true;
  auto tables = SelectedTables(ListOf(v));
  if (tables.empty() || ReadOnly(v)) return ui;
  const int have = tables.back().second->GetCellAlignment();
  ui.enabled = have != 0;
  const int want = kCellAlign[id - 32970];
  // Both parts must match. With 18 in the cells, entry 18 shares 2 and 16 and is checked; entry 20
  // shares 16 but not the horizontal bit, so it is not.
  ui.check = (have & 7 & want) && (have & 0x38 & want) ? 1 : 0;
  return ui;
}

// Serves the fill button, which applies the last colour again, and ViewColorCommand, which stores
// a new colour first.
void ApplyCellColor(CZdxViewWnd* v) {
  auto tables = SelectedTables(ListOf(v));
  if (tables.empty() || ReadOnly(v)) return;
  auto [l, t] = tables.front();
  AfterTableChange(v, l, t->SetSelectedCellsColor(uint32_t(g_menuColors[2])));
}

bool TableMenuEnabled(CZdxViewWnd* v) { return !SelectedTables(ListOf(v)).empty() && !ReadOnly(v); }

// A box of a main-frame bar by its command id (its object name); null
// without one.
QComboBox* BarBox(int barId, int command) {
  QToolBar* bar = g_mainFrame ? g_mainFrame->Bar(barId) : nullptr;
  // The boxes are found by object name, which is the command id in decimal digits; a box named
  // otherwise is not found.
  return bar ? bar->findChild<QComboBox*>(QString::number(command)) : nullptr;
}

// The bottom-left corner of a bar's button on the screen.
bool ButtonCorner(int barId, int command, QPoint* at) {
  QToolBar* bar = g_mainFrame ? g_mainFrame->Bar(barId) : nullptr;
  // On false the point is left as it was, so a caller can fill it with a fallback position
  // beforehand.
  if (!bar || !bar->isVisible()) return false;
  for (QAction* a : bar->actions()) {
    if (a->data().toInt() != command) continue;
    QWidget* w = bar->widgetForAction(a);
    if (!w) return false;
    *at = w->mapToGlobal(QPoint(0, w->height()));
    return true;
  }
  return false;
}

// ---- colours ----------------------------------------------------------------------

void OpenColorPopup(CZdxViewWnd* v, int target) {
  // The target must be stored before the pick is run: the picked id goes through RunViewCommand to
  // ViewColorCommand, which knows only from this variable what the colour is for.
  g_colorMenuTarget = target;
  int picked = 0;
  if (g_colorPopupHook) {
    picked = g_colorPopupHook(target);
  } else {
    CColorMenu menu(v);
    // The mouse position holds if ButtonCorner finds no visible button.
    QPoint at = QCursor::pos();
    // Under the button, left-aligned: the format bar's for the text colour,
    // the table bar's for the others.
    ButtonCorner(target == 1 ? 0xE806 : 0xE80C, target == 1 ? 32927 : target == 2 ? 33841 : 33843, &at);
    picked = menu.Track(at);
  }
  // A pick outside the colour ids, such as the initial 0, changes nothing.
  if (picked >= 33782 && picked <= 33815) RunViewCommand(v, picked);
}

// ---- Edit Object ------------------------------------------------------------------

void OnEditObject(CZdxViewWnd* v) {
  CLayerList* list = ListOf(v);
  CLayer* cur = CurrentOf(v);
  if (!list || !cur || ReadOnly(v)) return;
  CBlockList& blocks = cur->GetBlockList();
  if (CBlock* b = blocks.GetCurrent()) {
    // The old area is taken before the dialog, since editing may move or resize the block and the
    // place it left must be repainted too.
    const GdiRectL before = b->GetInvalidRect();
    GdiRectL after{0, 0, 0, 0};
    if (b->EditProperties(&after, 0, 0, static_cast<QWidget*>(v))) {
      // The repainted area covers both places: (10, 10, 50, 30) before and (40, 5, 80, 25) after
      // give (10, 5, 80, 30). An empty after is left out, as its zeros would stretch the area to
      // the origin.
      GdiRectL u = before;
      if (!(after.left == after.right && after.top == after.bottom))
        u = {std::min(u.left, after.left), std::min(u.top, after.top), std::max(u.right, after.right),
             std::max(u.bottom, after.bottom)};
      blocks.m_selectionRect = u;
      blocks.InvalidateSelection(v, v->GetDC());
      MarkModified(v);
      Repaint(v);
    }
    return;
  }
  diagram::CDataSet* ds = cur->DataSets().GetSelected();
  if (ds && (ds->flags & diagram::DS_SELECTED)) {
    if (ds->EditProperties(g_mainFrame)) {
      InvalidateL(v, cur->GetInvalidRect());
      MarkModified(v);
      Repaint(v);
    }
    return;
  }
  if (list->EditLayers(v, v->GetDC())) {
    MarkModified(v);
    v->OnUpdate(0, nullptr);
    Repaint(v);
  }
}

bool UngroupEnabled(CLayerList* list) {
  for (CLayer* l : list->GetSelection()) {
    if (Flags(l) & 0x10) continue;
    // One selected link block without attribute bit 8 is enough, in any selected diagram without
    // flag 0x10.
    for (CBlock* b : l->GetBlockList().GetSelection())
      if (dynamic_cast<CLinkBlock*>(b) && !(b->m_attributes & 8)) return true;
  }
  return false;
}

// Covers the 20 ids that OnToolCommand turns into tool numbers 0 to 19.
bool IsToolId(int id) { return id >= 32898 && id <= 32917; }

// ---- axis, dataset and layout dialogs ---------------------------------------------

// The axis blocks' property dialogs (32824 to 32829, 32832): on a change
// the area they report is shown again.
void OnAxisBlock(CZdxViewWnd* v, int id) {
  CLayer* cur = CurrentOf(v);
  if (!Usable(v) || ReadOnly(v)) return;
  CAxisList& axes = cur->GetAxisList();
  CBlock* b = nullptr;
  switch (id) {
    case kvcmd::ID_TOOL_X_AXIS_PARAMETERS: b = axes.GetXAxis(); break;
    case kvcmd::ID_CMD_X_AXIS_LABEL: b = axes.GetXLabel(); break;
    case kvcmd::ID_CMD_X_AXIS_TITLE: b = axes.GetXTitle(); break;
    case kvcmd::ID_TOOL_Y_AXIS_PARAMETERS: b = axes.GetYAxis(); break;
    case kvcmd::ID_CMD_Y_AXIS_LABEL: b = axes.GetYLabel(); break;
    case kvcmd::ID_CMD_Y_AXIS_TITLE: b = axes.GetYTitle(); break;
    // Only the z axis title is left for this branch, because RunViewCommand sends just these seven
    // ids here.
    default: b = axes.GetZTitle(); break;
  }
  if (!b) return;
  // The title dialogs are told apart by this argument: x, y and z title pass 1, the axes and
  // labels 0.
  const int title = id == 32826 || id == 32829 || id == 32832 ? 1 : 0;
  GdiRectL r{0, 0, 0, 0};
  if (!b->EditProperties(&r, title, 0, static_cast<QWidget*>(v))) return;
  // For the z title the reported area is replaced by that of the whole diagram.
  if (id == 32832) r = cur->GetBoundingRect(0);
  InvalidateL(v, r);
  MarkModified(v);
  Repaint(v);
}

// 32830 and 32831: the z axis's parameters and labels of a 3D diagram.
void OnZAxis(CZdxViewWnd* v, int id) {
  CLayer* cur = CurrentOf(v);
  if (!Usable(v) || ReadOnly(v) || !cur) return;
  GdiRectL r{0, 0, 0, 0};
  // A false result from either dialog leaves the page unmodified and unpainted.
  if (!(id == 32830 ? EditZAxisParameters(cur, &r) : EditZAxisLabel(cur, &r))) return;
  InvalidateL(v, r);
  MarkModified(v);
  Repaint(v);
}

// 32841 and 32842: the selected XY (XYZ) dataset's property dialog.
void OnDataSetConfig(CZdxViewWnd* v, bool xyz) {
  CLayer* cur = CurrentOf(v);
  if (!cur || ReadOnly(v)) return;
  // The cast gives both branches of the choice one common type. A null from either search ends in
  // the next line.
  diagram::CDataSet* ds = xyz ? static_cast<diagram::CDataSet*>(SelectedXYZ(cur)) : SelectedXY(cur);
  if (!ds || !ds->EditProperties(nullptr)) return;
  InvalidateL(v, cur->GetInvalidRect());
  MarkModified(v);
  Repaint(v);
}

// 32844: the interpolation settings of the selected XYZ dataset (none for a
// matrix-only one), with the grid-line values from the diagram's axes; OK
// grids the data again as one undo step. Without a selected XYZ dataset the
// dialog edits the global options' default record over the range 0 to 1.
void OnInterpolation(CZdxViewWnd* v) {
  CLayer* cur = CurrentOf(v);
  if (!cur || ReadOnly(v)) return;
  diagram::CXYZDataSet* ds = SelectedXYZ(cur);
  if (!ds) {
    // The record is edited in place, so this path has no undo step and does not touch the page.
    DoInterpolationDialog(v, &GetBrenvikSettings().interpol, 0, 0, 1, 1);
    return;
  }
  const DATASETHANDLE h = ds->LibraryHandle();
  if (!h || XYZ_IsMatrixOnly(h)) return;
  INTERPOLCONFIG cfg;
  XYZ_GetINTERPOLCONFIG(h, &cfg);
  // The stored settings are read first, then the grid-line values are taken from the axes; the
  // other order would overwrite them.
  InitInterpolConfigFromAxes(&cfg, *cur->AxisData(0), *cur->AxisData(1));
  double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
  XYZ_GetXRange(h, &x0, &x1);
  XYZ_GetYRange(h, &y0, &y1);
  if (!DoInterpolationDialog(v, &cfg, x0, y0, x1, y1)) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The flag is up only while this undo step is saved, so that it covers the interpolation; later
  // steps of the dataset are saved without it.
  ds->undoWithInterpolation = 1;
  // The step must be saved before the new settings are written, or undo would bring back the new
  // ones.
  ds->SaveUndoState(11, 0);
  ds->undoWithInterpolation = 0;
  XYZ_SetINTERPOLCONFIG(h, &cfg);
  // The new settings take effect on the data only with this update, which is why the wait cursor
  // spans it.
  XYZ_Update(h, cur->SetupGraphics(v->GetDC()), 1);
  QApplication::restoreOverrideCursor();
  InvalidateL(v, cur->GetInvalidRect());
  MarkModified(v);
  Repaint(v);
}

// 32836 and 32837: the script decides what a new y axis on the left (1)
// or right (2) of the diagram is.
void OnAddYAxis(CZdxViewWnd* v, int side) {
  CLayer* cur = CurrentOf(v);
  if (!cur || (Flags(cur) & 0x200) || !ScriptHooksMayRun()) return;
  HookRun run;
  // The callback gets the diagram's handle and the side; a result other than 0 counts as a change
  // to the page.
  if (CallVectorHook("OnAddLayerCallback", {double(cur->GetHandle()), double(side)})) {
    MarkModified(v);
    Repaint(v);
  }
}

// ---- the 3D view ------------------------------------------------------------------

int (*g_view3DHook)(C3dAnsichtDlg&) = nullptr;

// Compares the values exactly, so that an unchanged view costs no undo step.
bool SameView(const LAYERVIEW& a, const LAYERVIEW& b) {
  return a.projection == b.projection && a.distance == b.distance && a.elevation == b.elevation &&
         a.rotation == b.rotation;
}

LAYERVIEW ViewOf(const C3dAnsichtDlg& d) {
  LAYERVIEW w;
  w.projection = uint16_t(d.Projection());
  w.distance = d.Distance();
  w.elevation = d.Elevation();
  w.rotation = d.Rotation();
  return w;
}

// Intermediate values from the dialog: one undo step each, shown at once.
void SetLayer3DView(CZdxViewWnd* v, CLayer* l, const LAYERVIEW& w) {
  // Saved before the view is replaced, so the step holds the old view.
  l->SaveUndoState(6, 0);
  l->view = w;
  InvalidateL(v, l->GetBoundingRect(0));
  Repaint(v);
}

void On3DView(CZdxViewWnd* v) {
  CLayer* cur = CurrentOf(v);
  if (!cur || cur->kind != 0 || ReadOnly(v)) return;
  // A copy, not a reference: Assign overwrites the diagram's view while the dialog is open, and
  // Cancel needs the original.
  const LAYERVIEW before = cur->view;
  C3dAnsichtDlg dlg(before.projection, before.distance, before.elevation, before.rotation, g_mainFrame);
  // The view can take intermediate values: Assign shows them at once.
  dlg.SetApplyTarget([&] { SetLayer3DView(v, cur, ViewOf(dlg)); });
  const int result = g_view3DHook ? g_view3DHook(dlg) : dlg.exec();
  if (result == QDialog::Accepted) {
    MarkModified(v);
    // If Assign already stored these very values, a second store would only add an undo step that
    // changes nothing.
    if (!SameView(ViewOf(dlg), cur->view)) SetLayer3DView(v, cur, ViewOf(dlg));
    return;
  }
  // Cancel puts back what the diagram showed before the dialog.
  if (!SameView(cur->view, before)) {
    cur->view = before;
    InvalidateL(v, cur->GetBoundingRect(0));
    Repaint(v);
  }
}

// 32834: the 3D box of a 3D diagram; stored after OK without undo.
void On3DConfig(CZdxViewWnd* v) {
  CLayer* cur = CurrentOf(v);
  if (!cur || cur->kind != 0 || ReadOnly(v)) return;
  const REC102& b = cur->box;
  C3DLayerDlg dlg(b.value16 & 1, b.value16 & 2, int(b.value32[0]), int(b.value32[1]), int(b.value32[2]),
                  g_mainFrame);
  if (dlg.exec() != QDialog::Accepted) return;
  // Bit 1 is the closed box and bit 2 the horizontal labels, so both together store 3; the
  // constructor call above reads the same bits.
  cur->box.value16 = uint16_t((dlg.ClosedBox() ? 1 : 0) | (dlg.HorizontalLabels() ? 2 : 0));
  for (int k = 0; k < 3; ++k) cur->box.value32[k] = uint32_t(dlg.Length(k));
  MarkModified(v);
  InvalidateL(v, cur->GetBoundingRect(0));
  Repaint(v);
}

// 32920: the data cursor's look and reports, from the running cursor or
// else from the settings a new cursor starts with; OK stores them in the
// settings and hands them to the cursor.
void OnCursorConfig(CZdxViewWnd* v) {
  CLayer* cur = CurrentOf(v);
  if (!cur) return;
  // The stored settings are the starting point; a running cursor's attributes, decimals and two
  // pens then replace them, so the dialog shows what is on screen.
  MEASURECURSORSETTINGS s = ReadMeasureCursorSettings();
  CM2Cursor* c = FindDataCursor(cur);
  if (c && c->IsActive()) {
    s.attrib = c->attrib;
    s.nDecimals = c->nDecimals;
    for (int k = 0; k < 2; ++k) {
      s.style[k] = int(c->lines[k].pen.style);
      s.width[k] = c->lines[k].pen.width;
      s.color[k] = c->lines[k].pen.color;
    }
  }
  CCursorConfigDlg dlg(s.attrib, G_LINESTYLE{s.style[0], s.width[0], s.color[0]},
                       G_LINESTYLE{s.style[1], s.width[1], s.color[1]}, s.nDecimals, g_mainFrame);
  if (dlg.exec() != QDialog::Accepted) return;
  s.attrib = dlg.attrib;
  s.nDecimals = dlg.decimals;
  for (int k = 0; k < 2; ++k) {
    s.style[k] = dlg.lines[k].style;
    s.width[k] = dlg.lines[k].width;
    s.color[k] = dlg.lines[k].color;
  }
  // Stored even when no cursor runs, so the next one starts with the new look.
  WriteMeasureCursorSettings(s);
  if (!c || !c->IsActive()) return;
  // The old lines are erased while the cursor still has the pens they were drawn with; the new
  // pens are set only afterwards.
  if (GdiDC* dc = v->GetDC()) c->EraseLines(dc);
  c->SetAttrib(s.attrib);
  c->nDecimals = s.nDecimals;
  for (int k = 0; k < 2; ++k) c->lines[k].pen = GdiPen{uint32_t(s.style[k]), s.width[k], s.color[k]};
  c->UpdateDialog();
  InvalidateL(v, cur->GetBoundingRect(0));
  Repaint(v);
}

}  // namespace

// ---- menu texts -------------------------------------------------------------------------

std::vector<std::string> UndoStepNames(const CUndoStack& stack, bool undo) {
  std::vector<std::string> names;
  // depth counts the open group markers and opener is the kind of marker that began the current
  // group, so one loop serves lists of either direction.
  int depth = 0, opener = 0;
  std::string group;
  for (const UNDOENTRY* e : undo ? stack.UndoEntries() : stack.RedoEntries()) {
    if (!e) continue;
    if (e->kind == UNDO_OBJECT) {
      // Objects inside a group give no name of their own, because the group is undone as one step.
      if (depth == 0) names.push_back(e->text ? e->text : "");
      continue;
    }
    // A group's markers: the start carries the name; which marker comes
    // first depends on the list's direction.
    if (e->kind == UNDO_GROUP_START && e->text) group = e->text;
    // Going backwards, END, object, object, START "Move" makes END the opener: depth is 1 over the
    // objects, which are skipped, and START brings it to 0 and adds "Move". If the list begins
    // with START, the roles swap and the result is the same.
    if (depth == 0) opener = e->kind;
    depth += e->kind == opener ? 1 : -1;
    if (depth <= 0) {
      depth = 0;
      names.push_back(group);
      group.clear();
    }
  }
  return names;
}

void SetUndoListHook(int (*hook)(const std::vector<std::string>&, bool)) { g_undoListHook = hook; }

std::string UndoCommandText(const CUndoStack& stack) {
  // The text is a lead, the step's name or the "nothing" text, and a tail, cut to 159 bytes as a
  // whole; a long name can therefore push out the tail.
  return Limit(LoadResString(10000) + (stack.CanUndo() ? stack.GetUndoName() : LoadResString(10002)) +
               LoadResString(10003));
}

std::string RedoCommandText(const CUndoStack& stack) {
  // With nothing to redo the item says so ("Nothing To Redo").
  return Limit(LoadResString(10001) + (stack.CanRedo() ? stack.GetRedoName() : LoadResString(10067)) +
               LoadResString(10004));
}

void ApplyViewCommandState(QAction* a, int id, bool withText) {
  const ViewCmdUI ui = UpdateViewCommand(GetActivePageView(), id);
  if (ui.checkable) {
    a->setCheckable(true);
    // Only the value 1 shows a check mark; the mixed state 2 appears unchecked. ui.enabled is not
    // applied here.
    a->setChecked(ui.check == 1);
  } else if (a->isCheckable()) {
    a->setChecked(false);
  }
  if (!withText) return;
  // The action's first text is kept once as a property. Otherwise a text set for undo or redo
  // would be taken for the original on the next call and could not be put back.
  if (!a->property("kvResourceText").isValid()) a->setProperty("kvResourceText", a->text());
  a->setText(ui.hasText ? QString::fromStdString(ui.text) : a->property("kvResourceText").toString());
}

void OnActivateDiagram(CZdxViewWnd* v, int entry, const std::string& name) {
  CLayerList* list = ListOf(v);
  if (!list || entry < 0) return;
  // Both the name and the position in the box are handed over, with a negative entry, for no
  // choice, refused above.
  list->ActivateLayerByName(v->GetDC(), name, entry);
  Repaint(v);
  v->setFocus();
  v->UpdateStatusText();
}

void SyncDiagramBox() {
  QComboBox* box = BarBox(0xE801, kvcmd::ID_TOOL_ACTIVATE_DIAGRAM);
  if (!box) return;
  // The property marks a box that is already connected; without it every call would add a
  // connection and one choice would activate the diagram several times.
  if (!box->property("kvDiagramBox").toBool()) {
    box->setProperty("kvDiagramBox", true);
    // activated comes only from a choice by the user, so the setCurrentIndex below does not lead
    // back here.
    QObject::connect(box, &QComboBox::activated, box, [box](int entry) {
      OnActivateDiagram(GetActivePageView(), entry, box->itemText(entry).toStdString());
    });
  }
  const std::vector<std::string> none;
  // While a text editor is active no page is: the box stays empty.
  const bool page = GetActivePageView() && !GetActiveRichDocument();
  const std::vector<std::string>& items = page ? layercombo::Items() : none;
  const int current = page ? layercombo::GetCurSel() : -1;
  // Comparing first leaves an unchanged box alone, so frequent calls do not rebuild the list.
  bool same = box->count() == int(items.size());
  for (int i = 0; same && i < box->count(); ++i) same = box->itemText(i).toStdString() == items[size_t(i)];
  if (same && box->currentIndex() == current) return;
  // Silences the box's signals until the function returns, as clear and addItem move the current
  // index on the way.
  const QSignalBlocker block(box);
  if (!same) {
    box->clear();
    for (const std::string& s : items) box->addItem(QString::fromStdString(s));
  }
  // Set after the refill, because clearing the box loses the index; -1 shows no entry.
  box->setCurrentIndex(current);
}

void SetView3DDialogHook(int (*hook)(C3dAnsichtDlg&)) { g_view3DHook = hook; }

void SetViewCommandMessageHook(void (*hook)(const char*)) { g_messageHook = hook; }
void SetViewColorPopupHook(int (*hook)(int)) { g_colorPopupHook = hook; }

// ---- the table --------------------------------------------------------------------------

bool IsViewCommand(int id) {
  switch (id) {
    case kvcmd::ID_VIEW_LAYOUT: case kvcmd::ID_TOOL_X_AXIS_PARAMETERS: case kvcmd::ID_CMD_X_AXIS_LABEL: case kvcmd::ID_CMD_X_AXIS_TITLE: case kvcmd::ID_TOOL_Y_AXIS_PARAMETERS: case kvcmd::ID_CMD_Y_AXIS_LABEL: case kvcmd::ID_CMD_Y_AXIS_TITLE: case kvcmd::ID_CMD_Z_AXIS_TITLE:
    case kvcmd::ID_DIAGRAM_3D_VIEW: case kvcmd::ID_TOOL_ADD_Y_AXIS_LEFT: case kvcmd::ID_TOOL_ADD_Y_AXIS_RIGHT: case kvcmd::ID_KEY_CTRL_K: case kvcmd::ID_TOOL_3D_DATASET_CONFIGURATION:
    case kvcmd::ID_DIAGRAM_UPDATE_FIELDS: case kvcmd::ID_CMD_EDIT_OBJECT: case kvcmd::ID_EDIT_EDIT_OBJECT: case kvcmd::ID_DIAGRAM_2D_PLOT: case kvcmd::ID_DIAGRAM_3D_PLOT: case kvcmd::ID_DIAGRAM_WATERFALL: case kvcmd::ID_DIAGRAM_POLAR_DIAGRAM: case kvcmd::ID_DIAGRAM_DIAGRAM_SETTINGS: case kvcmd::ID_DIAGRAM_DRAW_NEW_DIAGRAM:
    case kvcmd::ID_EDIT_COPY_PAGE: case kvcmd::ID_EDIT_COPY_DATASET: case kvcmd::ID_EDIT_COPY_DIAGRAM: case kvcmd::ID_DIAGRAM_EDIT_Y_COORDINATE: case kvcmd::ID_DIAGRAM_DISPLAY_DATA_CURSOR: case kvcmd::ID_EDIT_DELETE: case kvcmd::ID_FORMAT_BOLD: case kvcmd::ID_FORMAT_ITALIC:
    case kvcmd::ID_FORMAT_TEXT_COLOUR: case kvcmd::ID_FORMAT_UNDERLINE: case kvcmd::ID_FORMAT_LEFT: case kvcmd::ID_FORMAT_CENTRE: case kvcmd::ID_FORMAT_RIGHT: case kvcmd::ID_TOOL_BORDER_LINE_COLOR: case kvcmd::ID_TOOL_BORDER_LINE: case kvcmd::ID_TOOL_CELL_FILL_COLOR:
    case kvcmd::ID_TOOL_TEXT_ALIGN: case kvcmd::ID_TOOL_UNDO: case kvcmd::ID_TOOL_REDO: case kvcmd::ID_EDIT_COPY: case kvcmd::ID_EDIT_CUT: case kvcmd::ID_EDIT_PASTE: case kvcmd::ID_CMD_PASTE_SPECIAL: case kvcmd::ID_EDIT_UNDO: case kvcmd::ID_EDIT_REDO: case kvcmd::ID_CMD_INSERT_OBJECT:
    case ID_CANCEL_MODE: case ID_END_IN_PLACE: case kvcmd::ID_TOOL_Z_AXIS_PARAMETERS: case kvcmd::ID_CMD_Z_AXIS_LABEL: case kvcmd::ID_DIAGRAM_3D_DIAGRAM_SETTINGS: case kvcmd::ID_DIAGRAM_CURSOR_CONFIGURATION: case kvcmd::ID_DIAGRAM_3D_DATASET_INTERPOLATION:
      return true;
    default:
      // The ranges are the cell alignments, the colours and the frame lines, next to the tools.
      return IsToolId(id) || (id >= 32970 && id <= 32978) || (id >= 33782 && id <= 33815) ||
             (id >= 33820 && id <= 33829);
  }
}

// Works out how a command shows for the view: enabled, checked or with its own text. The id ranges
// are settled first, then single commands. It is a query, except that EditPointState may switch
// point editing off.
ViewCmdUI UpdateViewCommand(CZdxViewWnd* v, int id) {
  ViewCmdUI ui;
  CDocPage* page = PageOf(v);
  CLayerList* list = ListOf(v);
  if (!v || !page) return ui;
  const bool ro = page->IsReadOnly();
  CLayer* cur = list ? list->GetCurrent() : nullptr;
  if (IsToolId(id)) {
    // Up to 32907 the ids are lasting tools with a check mark; those above act once. The label and
    // isoline tools lie above as well and are made checkable again below.
    ui.checkable = id <= 32907;
    if (!list || !cur) return ui;
    switch (id) {
      case kvcmd::ID_INSERT_GROUP: ui.enabled = GroupEnabled(list); break;
      case kvcmd::ID_INSERT_UNGROUP: ui.enabled = UngroupEnabled(list); break;
      case kvcmd::ID_INSERT_ONE_LAYER_UP: case kvcmd::ID_INSERT_BRING_TO_FRONT: ui.enabled = CanForward(list, true); break;
      case kvcmd::ID_INSERT_ONE_LAYER_DOWN: case kvcmd::ID_INSERT_SEND_TO_BACK: ui.enabled = CanForward(list, false); break;
      case kvcmd::ID_TOOL_INSERT_LABEL: case kvcmd::ID_TOOL_DELETE_LABEL: case kvcmd::ID_TOOL_INSERT_LINE: case kvcmd::ID_TOOL_DELETE_ISOLINE:
        ui.checkable = true;
        // These four need a selected XYZ dataset, and the diagram must not be a 3D plot (kind 0).
        ui.enabled = SelectedXYZ(cur) && cur->kind != 0;
        ui.check = ui.enabled && v->m_currentTool == id - 32898 ? 1 : 0;
        break;
      default:
        ui.enabled = true;
        ui.check = v->m_currentTool == id - 32898 ? 1 : 0;
        break;
    }
    // Applied after the switch so that it overrides every case; the check mark is kept.
    if (ro) ui.enabled = false;
    return ui;
  }
  if (id >= 33820 && id <= 33829) return FrameLineState(v, id);
  if (id >= 32970 && id <= 32978) return TextAlignState(v, id);
  if (id >= 33782 && id <= 33815) {
    ui.enabled = true;
    return ui;
  }
  switch (id) {
    case kvcmd::ID_TOOL_UNDO: ui.enabled = !ro && page->GetUndoStack().CanUndo(); return ui;
    case kvcmd::ID_TOOL_REDO: ui.enabled = !ro && page->GetUndoStack().CanRedo(); return ui;
    case kvcmd::ID_EDIT_UNDO:
      // The text is set even when the command is disabled, so that the menu can say there is
      // nothing to undo.
      ui.hasText = true;
      ui.text = UndoCommandText(page->GetUndoStack());
      ui.enabled = !ro && page->GetUndoStack().CanUndo();
      return ui;
    case kvcmd::ID_EDIT_REDO:
      ui.hasText = true;
      ui.text = RedoCommandText(page->GetUndoStack());
      ui.enabled = !ro && page->GetUndoStack().CanRedo();
      return ui;
    case kvcmd::ID_EDIT_COPY: case kvcmd::ID_EDIT_CUT: ui.enabled = cur && !ro; return ui;
    case kvcmd::ID_EDIT_PASTE: case kvcmd::ID_CMD_PASTE_SPECIAL: ui.enabled = !ro && list; return ui;
    case kvcmd::ID_EDIT_DELETE: case kvcmd::ID_CMD_EDIT_OBJECT: case kvcmd::ID_EDIT_EDIT_OBJECT: case kvcmd::ID_DIAGRAM_DIAGRAM_SETTINGS: case kvcmd::ID_DIAGRAM_DRAW_NEW_DIAGRAM: case kvcmd::ID_EDIT_COPY_PAGE: ui.enabled = !ro; return ui;
    case kvcmd::ID_EDIT_COPY_DATASET: ui.enabled = cur && !cur->DataSets().Selection().empty(); return ui;
    case kvcmd::ID_EDIT_COPY_DIAGRAM: ui.enabled = cur != nullptr; return ui;
    case kvcmd::ID_DIAGRAM_2D_PLOT: case kvcmd::ID_DIAGRAM_3D_PLOT: case kvcmd::ID_DIAGRAM_WATERFALL: case kvcmd::ID_DIAGRAM_POLAR_DIAGRAM: {
      ui.checkable = true;
      ui.enabled = Usable(v) && !ro;
      // Must agree with the kinds RunViewCommand passes to OnKind: 32819 gives 1, 32820 gives 0,
      // 32852 gives 2 and the polar command 3.
      const int kind = id == 32819 ? 1 : id == 32820 ? 0 : id == 32852 ? 2 : 3;
      ui.check = ui.enabled && cur->kind == kind ? 1 : 0;
      return ui;
    }
    case kvcmd::ID_DIAGRAM_EDIT_Y_COORDINATE: return EditPointState(v);
    case kvcmd::ID_VIEW_LAYOUT: case kvcmd::ID_TOOL_X_AXIS_PARAMETERS: case kvcmd::ID_CMD_X_AXIS_LABEL: case kvcmd::ID_CMD_X_AXIS_TITLE: case kvcmd::ID_TOOL_Y_AXIS_PARAMETERS: case kvcmd::ID_CMD_Y_AXIS_LABEL: case kvcmd::ID_CMD_Y_AXIS_TITLE: case kvcmd::ID_CMD_Z_AXIS_TITLE:
      ui.enabled = Usable(v) && !ro;
      return ui;
    case kvcmd::ID_DIAGRAM_3D_VIEW: case kvcmd::ID_DIAGRAM_3D_DIAGRAM_SETTINGS: ui.enabled = cur && cur->kind == 0 && !ro; return ui;
    case kvcmd::ID_DIAGRAM_CURSOR_CONFIGURATION: ui.enabled = cur && cur->kind != 0 && !(Flags(cur) & 0x200); return ui;
    case kvcmd::ID_TOOL_Z_AXIS_PARAMETERS: case kvcmd::ID_CMD_Z_AXIS_LABEL: ui.enabled = Usable(v) && cur && cur->kind == 0 && !ro; return ui;
    case kvcmd::ID_TOOL_ADD_Y_AXIS_LEFT: case kvcmd::ID_TOOL_ADD_Y_AXIS_RIGHT: ui.enabled = cur && !(Flags(cur) & 0x200) && !ro; return ui;
    case kvcmd::ID_KEY_CTRL_K: ui.enabled = cur && cur->kind != 0 && SelectedXY(cur) && !ro; return ui;
    case kvcmd::ID_TOOL_3D_DATASET_CONFIGURATION: ui.enabled = cur && SelectedXYZ(cur) && !ro; return ui;
    case kvcmd::ID_DIAGRAM_3D_DATASET_INTERPOLATION: {
      diagram::CXYZDataSet* z = cur ? SelectedXYZ(cur) : nullptr;
      ui.enabled = z && z->LibraryHandle() && !XYZ_IsMatrixOnly(z->LibraryHandle()) && !ro;
      return ui;
    }
    case kvcmd::ID_DIAGRAM_DISPLAY_DATA_CURSOR: {
      ui.checkable = true;
      if (!cur) return ui;
      CM2Cursor* c = FindDataCursor(cur);
      // A running cursor keeps the command enabled even without a selected dataset, otherwise it
      // could not be switched off.
      if (c && c->IsActive()) {
        ui.enabled = true;
        ui.check = 1;
      } else {
        ui.enabled = !cur->DataSets().Items().empty() && SelectedXY(cur);
      }
      return ui;
    }
    // The two numbers are the mask and the effect bit; RunViewCommand passes the same pairs to
    // ToggleCharEffect.
    case kvcmd::ID_FORMAT_BOLD: return CharEffectState(v, 1, 1);
    case kvcmd::ID_FORMAT_ITALIC: return CharEffectState(v, 2, 2);
    case kvcmd::ID_FORMAT_UNDERLINE: return CharEffectState(v, 4, 4);
    case kvcmd::ID_FORMAT_LEFT: return ParagraphAlignState(v, 4);
    case kvcmd::ID_FORMAT_CENTRE: return ParagraphAlignState(v, 2);
    case kvcmd::ID_FORMAT_RIGHT: return ParagraphAlignState(v, 1);
    case kvcmd::ID_FORMAT_TEXT_COLOUR: case kvcmd::ID_TOOL_BORDER_LINE_COLOR: case kvcmd::ID_TOOL_CELL_FILL_COLOR: ui.enabled = true; return ui;
    case kvcmd::ID_TOOL_BORDER_LINE: case kvcmd::ID_TOOL_TEXT_ALIGN: ui.enabled = TableMenuEnabled(v); return ui;
    case kvcmd::ID_DIAGRAM_UPDATE_FIELDS: ui.enabled = !ro; return ui;
    // In-place editing and OLE objects have no counterpart here.
    case ID_CANCEL_MODE: case ID_END_IN_PLACE: case kvcmd::ID_CMD_INSERT_OBJECT: return ui;
    default: return ui;
  }
}

// Runs one command on the view. False means only that the view is null or the id is not one of
// these; a command that is refused, cancelled or has nothing to do still returns true, so the
// result does not tell whether the page changed.
bool RunViewCommand(CZdxViewWnd* v, int id) {
  if (!v || !IsViewCommand(id)) return false;
  CDocPage* page = PageOf(v);
  if (!page) return true;
  if (IsToolId(id)) {
    if (!page->IsReadOnly()) OnToolCommand(v, id);
    return true;
  }
  if (id >= 33820 && id <= 33829) {
    OnFrameLines(v, id);
    return true;
  }
  if (id >= 32970 && id <= 32978) {
    OnTextAlign(v, id);
    return true;
  }
  if (id >= 33782 && id <= 33815) {
    // The id is turned into a colour here; where it goes depends on the target OpenColorPopup
    // stored.
    ViewColorCommand(v, GetColorMenuColor(id));
    return true;
  }
  switch (id) {
    case kvcmd::ID_EDIT_UNDO:
      // The menu command takes one step at once, whereas the toolbar's undo opens the list of
      // steps.
      if (!page->IsReadOnly() && page->GetUndoStack().Undo()) AfterUndo(v);
      return true;
    case kvcmd::ID_TOOL_UNDO: OnUndoList(v, true); return true;
    case kvcmd::ID_TOOL_REDO: OnUndoList(v, false); return true;
    case kvcmd::ID_EDIT_REDO:
      if (!page->IsReadOnly() && page->GetUndoStack().Redo()) AfterUndo(v);
      return true;
    case kvcmd::ID_EDIT_COPY: OnEditCopy(v); return true;
    case kvcmd::ID_EDIT_CUT: OnEditCut(v); return true;
    case kvcmd::ID_EDIT_PASTE:
    case kvcmd::ID_CMD_PASTE_SPECIAL: OnEditPaste(v); return true;
    case kvcmd::ID_EDIT_DELETE: OnDelete(v); return true;
    case kvcmd::ID_EDIT_COPY_PAGE: OnCopyPage(v); return true;
    case kvcmd::ID_EDIT_COPY_DATASET: OnCopyDataset(v); return true;
    case kvcmd::ID_EDIT_COPY_DIAGRAM: OnCopyDiagram(v); return true;
    case kvcmd::ID_DIAGRAM_2D_PLOT: OnKind(v, 1); return true;
    case kvcmd::ID_DIAGRAM_3D_PLOT: OnKind(v, 0); return true;
    case kvcmd::ID_DIAGRAM_WATERFALL: OnKind(v, 2); return true;
    case kvcmd::ID_DIAGRAM_POLAR_DIAGRAM: OnKind(v, 3); return true;
    case kvcmd::ID_DIAGRAM_DIAGRAM_SETTINGS: {
      CLayerList* list = ListOf(v);
      if (!list) return true;
      if (page->IsReadOnly()) {
        // On a read-only page the command only clears the selection.
        list->DeselectAll(v->GetDC());
      } else if (list->EditLayers(v, v->GetDC())) {
        MarkModified(v);
        v->OnUpdate(0, nullptr);
      }
      Repaint(v);
      return true;
    }
    case kvcmd::ID_DIAGRAM_DRAW_NEW_DIAGRAM:
      // Tool 20 is set only if BeginAddLayer agrees; it lies outside the tool ids and is reached
      // only through this command.
      if (CLayerList* list = ListOf(v); list && !page->IsReadOnly() && list->BeginAddLayer()) {
        list->SetTool(v, v->GetDC(), 20);
        MarkModified(v);
      }
      return true;
    case kvcmd::ID_DIAGRAM_EDIT_Y_COORDINATE: OnEditPointTool(v); return true;
    case kvcmd::ID_VIEW_LAYOUT:
      if (CLayer* cur = CurrentOf(v); cur && Usable(v) && !page->IsReadOnly() &&
                                      RunLayoutSheet(ListOf(v), cur, page, 0)) {
        MarkModified(v);
        Repaint(v);
      }
      return true;
    case kvcmd::ID_TOOL_X_AXIS_PARAMETERS: case kvcmd::ID_CMD_X_AXIS_LABEL: case kvcmd::ID_CMD_X_AXIS_TITLE: case kvcmd::ID_TOOL_Y_AXIS_PARAMETERS: case kvcmd::ID_CMD_Y_AXIS_LABEL: case kvcmd::ID_CMD_Y_AXIS_TITLE: case kvcmd::ID_CMD_Z_AXIS_TITLE:
      OnAxisBlock(v, id);
      return true;
    case kvcmd::ID_DIAGRAM_3D_VIEW: On3DView(v); return true;
    case kvcmd::ID_DIAGRAM_3D_DIAGRAM_SETTINGS: On3DConfig(v); return true;
    case kvcmd::ID_DIAGRAM_CURSOR_CONFIGURATION: OnCursorConfig(v); return true;
    case kvcmd::ID_TOOL_Z_AXIS_PARAMETERS: case kvcmd::ID_CMD_Z_AXIS_LABEL: OnZAxis(v, id); return true;
    case kvcmd::ID_TOOL_ADD_Y_AXIS_LEFT: OnAddYAxis(v, 1); return true;
    case kvcmd::ID_TOOL_ADD_Y_AXIS_RIGHT: OnAddYAxis(v, 2); return true;
    case kvcmd::ID_KEY_CTRL_K: OnDataSetConfig(v, false); return true;
    case kvcmd::ID_TOOL_3D_DATASET_CONFIGURATION: OnDataSetConfig(v, true); return true;
    case kvcmd::ID_DIAGRAM_3D_DATASET_INTERPOLATION: OnInterpolation(v); return true;
    case kvcmd::ID_DIAGRAM_DISPLAY_DATA_CURSOR: OnDataCursor(v); return true;
    case kvcmd::ID_CMD_EDIT_OBJECT:
    case kvcmd::ID_EDIT_EDIT_OBJECT: OnEditObject(v); return true;
    case kvcmd::ID_FORMAT_BOLD: ToggleCharEffect(v, 1, 1); return true;
    case kvcmd::ID_FORMAT_ITALIC: ToggleCharEffect(v, 2, 2); return true;
    case kvcmd::ID_FORMAT_UNDERLINE: ToggleCharEffect(v, 4, 4); return true;
    case kvcmd::ID_FORMAT_LEFT: SetParagraphAlign(v, 4); return true;
    case kvcmd::ID_FORMAT_CENTRE: SetParagraphAlign(v, 2); return true;
    case kvcmd::ID_FORMAT_RIGHT: SetParagraphAlign(v, 1); return true;
    case kvcmd::ID_FORMAT_TEXT_COLOUR: OpenColorPopup(v, 1); return true;
    case kvcmd::ID_TOOL_BORDER_LINE_COLOR: OpenColorPopup(v, 2); return true;
    case kvcmd::ID_TOOL_CELL_FILL_COLOR: ApplyCellColor(v); return true;
    case kvcmd::ID_TOOL_BORDER_LINE:
      if (g_mainFrame) g_mainFrame->ShowBorderMenu();
      return true;
    case kvcmd::ID_TOOL_TEXT_ALIGN:
      if (g_mainFrame) g_mainFrame->ShowAlignMenu();
      return true;
    case kvcmd::ID_DIAGRAM_UPDATE_FIELDS:
      // Unlike the updates after deleting, which pass 0, the explicit command passes 7.
      page->UpdateFields(7, 0);
      Repaint(v);
      return true;
    case ID_CANCEL_MODE:
      // The test matters because the call is a toggle: without it, cancelling would enter full
      // screen.
      if (g_mainFrame && g_mainFrame->IsFullScreen()) g_mainFrame->OnViewFullScreen();
      return true;
    default:
      return true;
  }
}

// ---- the page object's requests --------------------------------------------------

int CZdxViewWnd::RedrawPage(const GdiRectL* rect) {
  if (isHidden()) return 0;
  if (rect) {
    InvalidateLogicalRect(int(rect->left), int(rect->top), int(rect->right), int(rect->bottom));
  } else {
    m_redrawPending = true;
    viewport()->update();
  }
  return 1;
}

// Uses the command table, so the request takes the same path as the menu's paste, with its
// read-only test and error messages.
int CZdxViewWnd::PasteIntoPage() { return RunViewCommand(this, 57637) ? 1 : 0; }

int CZdxViewWnd::SetZoomPercent(double percent) {
  // Written as a negation so that a NaN is refused along with 0 and negative values.
  if (!(percent > 0)) return 0;
  // Percent becomes a factor with an upper limit of 10: 250 gives 2.5, and 5000 would give 50 but
  // is held at 10.
  ZoomToRect(std::min(percent / 100.0, 10.0), nullptr);
  viewport()->update();
  return 1;
}

// Sends a colour to the current target: 1 colours the selected text, 2 stores the frame line
// colour, 3 stores the cell colour and applies it at once. Targets 2 and 3 are stored even without
// a view.
void ViewColorCommand(CZdxViewWnd* v, uint32_t colour) {
  switch (g_colorMenuTarget) {
    case 1: {
      CHARFORMAT cf;
      // The mask names the colour alone, so the size, face and effects of the selection stay as
      // they are.
      cf.dwMask = 0x40000000;
      cf.dwEffects = 0;
      cf.crTextColor = colour;
      if (v) ApplyStyle(v, cf);
      break;
    }
    // Nothing is drawn here; OnFrameLines uses the colour with the next frame line command.
    case 2: g_menuColors[1] = int(colour); break;
    case 3:
      g_menuColors[2] = int(colour);
      if (v) ApplyCellColor(v);
      break;
    default: break;
  }
  if (g_mainFrame) g_mainFrame->UpdateTableBarColours();
}

int ViewGetCharFormat(CZdxViewWnd* v, uint8_t out[60]) {
  CLayerList* list = ListOf(v);
  CHARFORMAT cf;
  // Without a layer list the format stays as constructed and is packed all the same, so out is
  // filled on every call.
  if (list) cf = *list->GetSelectionStyle();
  Pack(cf, out);
  return 1;
}

int ViewSetCharFormat(CZdxViewWnd* v, const uint8_t in[60]) {
  // 0 means there is no layer list. A read-only page still gives 1, though ApplyStyle then leaves
  // the selection unchanged.
  if (!ListOf(v)) return 0;
  ApplyStyle(v, Unpack(in));
  return 1;
}

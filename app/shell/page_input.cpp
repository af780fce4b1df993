// The page view's mouse, keyboard and timer input: the zoom rubber band,
// read-only pages, and everything else handed to the diagram tools of the
// page's layer list; the tools' cursors, capture, timers, tooltip and the
// status-bar description of the selection.
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "app_object.h"
#include "model/app_services.h"
#include "editors/console_bridge.h"
#include "fc/fc_codepage.h"
#include "fc/fc_resfmt.h"
#include "fc/fc_resource.h"
#include "diagram/dataset.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "diagram/layer_page_store.h"
#include "diagram/layer_tools.h"
#include "model/layer_combo_items.h"
#include "lm_data/xy.h"
#include "lm_data/xyz.h"
#include "lm_sl/ql_extension.h"
#include "main_frame.h"
#include "editors/menu_item_state.h"
#include "model/item_list.h"
#include "model/doc_page.h"
#include "obj/objreg.h"
#include "page_window.h"
#include "view_commands.h"
#include "script_menus.h"
#include "dialogs/number_texts.h"
#include "dialogs/shell_base.h"
#include "xlib/x_msgbox.h"
#include "zd_doc/zd_doc.h"
#include "zdx_app.h"

namespace {

// The mouse messages' key flags: buttons held (after the event) and the
// Shift and Control keys.
int KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  int k = 0;
  if (buttons & Qt::LeftButton) k |= MK_LBUTTON;
  if (buttons & Qt::RightButton) k |= MK_RBUTTON;
  if (mods & Qt::ShiftModifier) k |= MK_SHIFT;
  if (mods & Qt::ControlModifier) k |= MK_CONTROL;
  return k;
}

// The window system's key codes of the keys the tools take: Tab and the
// arrows; 0 for any other key.
int ToolKey(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return 9;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    default: return 0;
  }
}

// The key flags the tools read with a key: Shift and Control, and 0x4000
// while the key repeats.
int KeyMessageFlags(const QKeyEvent* e) {
  int f = KeyFlags(Qt::NoButton, e->modifiers());
  if (e->key() == Qt::Key_Backtab) f |= MK_SHIFT;
  if (e->isAutoRepeat()) f |= 0x4000;
  return f;
}

// The cursors of the tools by resource id (29001 to 29013) from the
// language library: its picture and hot spot; null when it has none.
const QCursor* ToolCursor(int id) {
  static std::map<int, QCursor> loaded;
  auto it = loaded.find(id);
  if (it != loaded.end()) return &it->second;
  size_t size = 0;
  const unsigned char* d = fc::FindResourceData(kvres::CURSOR, unsigned(id), nullptr, &size);
  QPixmap pm;
  if (!d || size < 4 || !pm.loadFromData(d + 4, uint(size - 4))) return nullptr;
  return &loaded.emplace(id, QCursor(pm, d[0] | d[1] << 8, d[2] | d[3] << 8)).first->second;
}

Qt::CursorShape FallbackShape(int id) {
  switch (id) {
    case CUR_MOVE: return Qt::SizeAllCursor;
    case CUR_WE: return Qt::SizeHorCursor;
    case CUR_NS: return Qt::SizeVerCursor;
    case CUR_NESW: return Qt::SizeBDiagCursor;
    case CUR_NWSE: return Qt::SizeFDiagCursor;
    case 0: return Qt::ArrowCursor;
    default: return Qt::CrossCursor;
  }
}

}  // namespace

CLayerList* CZdxViewWnd::Tools() const {
  if (!m_doc || !m_page) return nullptr;
  return m_page->GetLayerList();
}

GdiDC* CZdxViewWnd::ToolDC() {
  if (!m_buffer && GetActivePageView() == this) CreateBackBuffer();
  GdiDC* dc = nullptr;
  if (!m_buffer) {
    dc = GetDC();
  } else if (m_bufferScale == 1.0) {
    RenderBuffer();
    OnPrepareDC(m_buffer.get(), false, 1.0);
    dc = m_buffer.get();
  } else {
    // The buffer's pixels are not the window's (a device pixel ratio): the
    // tools convert mouse positions in client pixels, so they draw on a
    // recording with the client's mapping that RenderBuffer plays onto the
    // buffer.
    RenderBuffer();
    const int w = std::max(1, viewport()->width()), h = std::max(1, viewport()->height());
    const int dpi = int(std::lround(PixelsPerMmX() * 25.4));
    if (!m_toolRecord || m_toolRecord->DeviceWidth() != w || m_toolRecord->DeviceHeight() != h ||
        m_toolRecord->DpiX() != dpi) {
      ReleaseLayerContexts();
      m_toolRecord = std::make_unique<GdiRecordDC>(w, h, dpi);
    }
    OnPrepareDC(m_toolRecord.get(), false);
    dc = m_toolRecord.get();
  }
  // Blocks hit-test with their diagram's context: on this device.
  if (m_page && m_page->GetLayerList())
    for (CLayer* l : m_page->GetLayerList()->Layers()) l->SetupGraphics(dc);
  // Only what the tools draw from here on is played onto the buffer.
  if (dc == m_toolRecord.get()) m_toolRecord->Clear();
  return dc;
}

// ---- mouse ------------------------------------------------------------------

void CZdxViewWnd::mousePressEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  const bool left = e->button() == Qt::LeftButton, right = e->button() == Qt::RightButton;
  if (m_zoomArmed && left) {
    SetCursorId(CUR_ZOOM);
    m_rubberBand = {p.x(), p.y(), p.x(), p.y()};
    m_rubberActive = true;
    return;
  }
  CLayerList* t = Tools();
  if (!t || (!left && !right)) return CScaleView::mousePressEvent(e);
  GdiDC* dc = ToolDC();
  if (m_page->IsReadOnly()) {
    t->DeselectAll(dc);
  } else {
    t->OnMouseDown(this, dc, KeyFlags(e->buttons(), e->modifiers()), p.x(), p.y());
    UpdateStatusText();
  }
  viewport()->update();
}

void CZdxViewWnd::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  if (m_zoomArmed) {
    SetCursorId(CUR_ZOOM);
    if (!m_rubberActive) return;
    m_rubberBand.right = p.x();
    m_rubberBand.bottom = p.y();
    viewport()->update();
    return;
  }
  CLayerList* t = Tools();
  if (!t) return CScaleView::mouseMoveEvent(e);
  if (m_page->IsReadOnly()) {
    // Nothing may be selected on a page that takes no edits.
    if (!t->GetSelection().empty()) t->DeselectAll(ToolDC());
    return;
  }
  t->OnMouseMove(this, ToolDC(), KeyFlags(e->buttons(), e->modifiers()), p.x(), p.y());
  viewport()->update();
}

void CZdxViewWnd::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  if (m_rubberActive && e->button() == Qt::LeftButton) {
    // The window keeps the mouse during the drag: a band that ends outside
    // still zooms.
    m_rubberBand.right = p.x();
    m_rubberBand.bottom = p.y();
    m_rubberActive = false;
    OnZoomIn();
    viewport()->update();
    return;
  }
  CLayerList* t = Tools();
  const bool left = e->button() == Qt::LeftButton, right = e->button() == Qt::RightButton;
  if (!t || (!left && !right)) return CScaleView::mouseReleaseEvent(e);
  GdiDC* dc = ToolDC();
  if (m_page->IsReadOnly()) {
    t->DeselectAll(dc);
    viewport()->update();
    return;
  }
  // The tools read the released button from the flags.
  const int keys = KeyFlags(e->buttons() | (right ? Qt::RightButton : Qt::NoButton), e->modifiers());
  const int result = t->OnMouseUp(this, dc, keys, p.x(), p.y());
  SetCapture(false);
  UpdateStatusText();
  if (result == 1) m_currentTool = 0;
  viewport()->update();
  // A script the tools ran may have deleted the page.
  if (!right || !m_page) return;
  SetCursorId(0);
  ShowContextMenu(p.x(), p.y());
  UpdateStatusText();
}

void CZdxViewWnd::ShowContextMenu(int x, int y) {
  const QPoint g = viewport()->mapToGlobal(QPoint(x, y));
  // The object under the mouse among the selected diagrams (the press
  // selected it): a block, a selected dataset or a diagram; without one
  // the page's menu.
  const CLayer::Hit hit = m_page->GetLayerList()->HitItem(this, GetDC(), 0, x, y);
  if (hit.block) {
    hit.block->OnShowMenu(g.x(), g.y(), 0);
    return;
  }
  if (hit.dataSet) {
    hit.dataSet->OnShowMenu(g.x(), g.y(), 0);
    return;
  }
  if (hit.layer && !(GetLayerAttributes(*hit.layer) & 0x200)) {
    hit.layer->OnShowMenu(g.x(), g.y(), this);
    return;
  }
  ShowScriptContextMenu("PageOnShowMenu", m_page->GetHandle(), g.x(), g.y());
}

void CZdxViewWnd::mouseDoubleClickEvent(QMouseEvent* e) {
  CLayerList* t = Tools();
  if (!t || e->button() != Qt::LeftButton || m_zoomArmed) return CScaleView::mouseDoubleClickEvent(e);
  const QPoint p = e->position().toPoint();
  if (m_page->IsReadOnly()) {
    if (OnReadOnlyDoubleClick()) return;  // made editable: nothing more
    t->DeselectAll(ToolDC());
    viewport()->update();
    return;
  }
  int changed = 1;
  t->OnDoubleClick(this, ToolDC(), KeyFlags(e->buttons(), e->modifiers()), p.x(), p.y(), &changed);
  // The script of a double click (the object mouse callback) may have
  // deleted the page.
  if (changed && m_page) m_page->SetModifiedFlag(1);
  UpdateStatusText();
  viewport()->update();
}

// The write-protected document asks whether to edit it; true when the
// double click ends there (made editable without a password, the password
// prompt cancelled or unanswered, a wrong password), false when it goes on
// to deselect (No, or the right password).
bool CZdxViewWnd::OnReadOnlyDoubleClick() {
  const std::string ask = Tr("Document is write protected.\n\nDo you want to edit this document?");
  if (AppMessageBox(this, ask, MB_YESNO | MB_ICONWARNING) != IDYES) return false;
  // Editing is unlocked for this session only: the stored protection (the
  // password needed to open, opening write-protected) stays with the file.
  auto unlock = [this] {
    m_doc->SetWriteProtected(false);
    m_doc->SetTitle(m_doc->GetDisplayName());
  };
  if (!(m_doc->ProtectionFlags() & 1)) {
    unlock();
    return true;
  }
  // With a password the script asks for it.
  ScriptContext* ctx = GetInterpreter();
  if (!ctx) return true;
  Datum* args = nullptr;
  CallInfo ci{0, 0, 1, ctx};
  if (!ql_CreateArgs(&args, 1, 0, 1, &ci)) return true;
  ql_Number(&args[1], double(m_doc->GetHandle()));
  Datum* result = nullptr;
  std::string answer;
  bool answered = false;
  {
    HookRun run;
    if (vn_ExecuteFunction_2(ctx, "OnDocPasswordCallback", args, &result, &ci)) {
      if (result && result[1].type == DT_STRING_MATRIX && result[1].u.m.count >= 1 && result[1].u.m.str[1]) {
        answer = result[1].u.m.str[1];
        answered = true;
      }
      ql_FreeArgs(args, result, &ci);
    } else {
      ql_FreeArgs(args, nullptr, &ci);
    }
  }
  if (!answered || answer == "DLG_CANCEL") return true;
  if (!m_doc->PasswordMatches(answer)) {
    AppMessageBox(this, Tr("Invalid Password!"), MB_OK | MB_ICONERROR);
    return true;  // stays protected; nothing is deselected
  }
  unlock();
  return false;  // a matching password goes on to deselect
}

// ---- keys -------------------------------------------------------------------

void CZdxViewWnd::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    if (g_mainFrame && g_mainFrame->IsFullScreen()) g_mainFrame->OnViewFullScreen();
    RequestScriptAbort();
    return;
  }
  CLayerList* t = Tools();
  const int key = ToolKey(e->key());
  if (!t || !key) return CScaleView::keyPressEvent(e);
  if (m_page->IsReadOnly()) return;
  t->OnKeyDown(this, ToolDC(), key, 1, KeyMessageFlags(e));
  UpdateStatusText();
  viewport()->update();
}

void CZdxViewWnd::keyReleaseEvent(QKeyEvent* e) {
  CLayerList* t = Tools();
  const int key = ToolKey(e->key());
  if (!t || key < 37 || key > 40) return CScaleView::keyReleaseEvent(e);
  if (e->isAutoRepeat() || m_page->IsReadOnly()) return;
  t->OnKeyUp(this, ToolDC(), key, 1, KeyMessageFlags(e));
  UpdateStatusText();
  viewport()->update();
}

// ---- what the tools ask of the view ------------------------------------------

void CZdxViewWnd::OnToolTimer(int id) {
  CLayerList* t = Tools();
  if (!t) return;
  const int keys = KeyFlags(Qt::NoButton, QGuiApplication::queryKeyboardModifiers());
  t->OnTimer(this, ToolDC(), id, keys, 1);
  viewport()->update();
}

void CZdxViewWnd::StartTimer(int id, int ms) {
  if (id == 5) return StartTimer5(ms);  // the blocks' drag delay
  QTimer*& timer = m_toolTimers[id];
  if (!timer) {
    timer = new QTimer(this);
    timer->setSingleShot(false);
    connect(timer, &QTimer::timeout, this, [this, id] { OnToolTimer(id); });
  }
  timer->start(ms);
}

void CZdxViewWnd::StopTimer(int id) {
  if (id == 5) return StopTimer5();
  auto it = m_toolTimers.find(id);
  if (it != m_toolTimers.end() && it->second) it->second->stop();
}

void CZdxViewWnd::SetCapture(bool on) {
  // A pressed button already keeps the mouse with the window; an explicit
  // capture holds it beyond the press.
  if (on == m_capture) return;
  m_capture = on;
  if (on)
    viewport()->grabMouse();
  else
    viewport()->releaseMouse();
}

void CZdxViewWnd::SetCursorId(int id) {
  m_cursorId = id;
  if (id == 0) {
    viewport()->unsetCursor();
    return;
  }
  if (const QCursor* c = ToolCursor(id)) {
    viewport()->setCursor(*c);
    return;
  }
  viewport()->setCursor(FallbackShape(id));
}

void CZdxViewWnd::TrackToolTip(bool show, const std::string& text, GdiPoint at) {
  if (!show) {
    // Off at once, as the drag ends: hideText only lets the tip fade later.
    QToolTip::hideText();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->inherits("QTipLabel") && w->isVisible()) w->hide();
    return;
  }
  // The text is the layer list's tooltip text while its data cursor or
  // point editing runs; at most 79 characters, as the tip's buffer holds.
  std::string tip = text;
  if (CLayerList* list = Tools()) list->CanShowToolTip(this, tip);
  QToolTip::showText(viewport()->mapToGlobal(QPoint(at.x, at.y)), QString::fromStdString(tip.substr(0, 79)),
                     viewport());
}

void CZdxViewWnd::SetComboText(const std::string& name) {
  layercombo::SetCurSel(name.empty() ? -1 : layercombo::FindStringExact(0, name));
}

void CZdxViewWnd::AddComboString(const std::string& name) { layercombo::AddString(name); }

int CZdxViewWnd::CallObjectMouseCallback(int handle, int event, int keys, int x, int y) {
  const std::string& hook = zdxapp::ObjectMouseCallback();
  if (hook.empty() || !ScriptHooksMayRun()) return 0;
  HookRun run;
  return CallVectorHook(hook.c_str(),
                        {double(handle), double(event), double(keys), double(x), double(y)});
}

void CZdxViewWnd::OnCursorConfig() { RunViewCommand(this, 32920); }

// ---- status text ------------------------------------------------------------

void CZdxViewWnd::UpdateStatusText() {
  if (!m_doc || !m_page || !m_page->GetLayerList()) return;
  char text[512];
  // The model keeps its names and texts as the script's Windows-1252 bytes;
  // the pane shows UTF-8 like every other text of the screen.
  auto shown = [](const std::string& model) { return fc::Cp1252ToUtf8(model); };
  CLayer* cur = m_page->GetLayerList()->GetCurrent();
  CBlock* block = cur ? cur->GetBlockList().GetCurrent() : nullptr;
  diagram::CDataSet* ds = nullptr;
  if (cur && !cur->DataSets().Selection().empty()) ds = cur->DataSets().Selection().front();
  if (block) {
    const GdiRectL r = block->GetRect();
    std::snprintf(text, sizeof text, ResString(61219).c_str(), block->GetHandle(), shown(block->GetName()).c_str(),
                  (r.right - r.left) * 0.01, (r.bottom - r.top) * 0.01);
  } else if (ds && dynamic_cast<diagram::CXYDataSet*>(ds)) {
    int32_t n = 0;
    XY_GetNPoints(ds->LibraryHandle(), &n, 0);
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    ds->GetXRange(&x0, &x1, 0);
    ds->GetYRange(&y0, &y1, 0);
    // The ranges with the digits that tell their ends apart ("%g" makes
    // 1765000000 and 1765000020 both "1.765e+09"): the text's %g take them.
    const std::vector<std::string> xs = DistinctNumberTexts({x0, x1}), ys = DistinctNumberTexts({y0, y1});
    std::string format = ResString(61220);
    for (size_t at = format.find("%g"); at != std::string::npos; at = format.find("%g", at)) format[at + 1] = 's';
    std::snprintf(text, sizeof text, format.c_str(), ds->GetHandle(), shown(ds->GetObjectName()).c_str(),
                  shown(ds->GetInfoText()).c_str(), int(n), xs[0].c_str(), xs[1].c_str(), ys[0].c_str(), ys[1].c_str());
  } else if (ds) {
    int32_t cols = 0, rows = 0;
    XYZ_GetMatrixNCols(ds->LibraryHandle(), &cols);
    XYZ_GetMatrixNRows(ds->LibraryHandle(), &rows);
    std::snprintf(text, sizeof text, ResString(61221).c_str(), ds->GetHandle(), shown(ds->GetObjectName()).c_str(),
                  shown(ds->GetInfoText()).c_str(), int(cols), int(rows));
  } else if (cur) {
    const GdiRect r = cur->GetRect();
    std::snprintf(text, sizeof text, ResString(61222).c_str(), cur->GetHandle(), shown(cur->GetName()).c_str(),
                  (r.right - r.left) * 0.01, (r.bottom - r.top) * 0.01);
  } else {
    std::snprintf(text, sizeof text, ResString(61223).c_str(), m_doc->GetPageIndex(m_page), m_page->GetHandle(),
                  shown(m_doc->GetPageName(m_page)).c_str());
  }
  zdxapp::SetStatusText(text, nullptr, nullptr);
}

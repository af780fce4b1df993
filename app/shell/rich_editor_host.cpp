// The desktop's services for the text editor (see the header).
#include "rich_editor_host.h"

#include <QComboBox>
#include <QMdiArea>
#include <QPointer>
#include <QStatusBar>
#include <QToolBar>

#include <cstring>

#include "dialogs/app_help.h"
#include "dialogs/set_tab_stops.h"
#include "doc_templates.h"
#include "editors/console_bridge.h"
#include "format_bar.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "main_frame.h"
#include "menu_switch.h"
#include "model/shell_services.h"
#include "dialogs/owner_drawn.h"
#include "printers.h"
#include "rich/rich_doc.h"
#include "rich/rich_host.h"
#include "rich/rich_view.h"
#include "dialogs/shell_base.h"
#include "toolbar_classes.h"
#include "zd_doc/track_file.h"
#include "zdx_app.h"

namespace {

// The format bar's owner while an editor view has it: the exchange of the
// 60-byte character-format record with the view.
class CRichFormatBarOwner : public CFormatBarOwner {
 public:
  QPointer<CRichView> m_view;
  void OnFormatBarNotify(int, int code, CharFormat* record) override {
    if (!m_view) return;
    switch (code) {
      case FN_GETFORMAT: {
        if (!record) return;
        const RichCharFormat f = m_view->SelectionFormat();
        record->mask = CFM_FACE | CFM_SIZE | CFM_CHARSET;
        record->height = f.twips;
        record->charset = ANSI_CHARSET;
        std::memset(record->face, 0, sizeof record->face);
        std::strncpy(record->face, f.face.c_str(), sizeof record->face - 1);
        return;
      }
      case FN_SETFORMAT: {
        if (!record) return;
        RichCharFormat f;
        f.hasFace = (record->mask & CFM_FACE) != 0;
        f.hasSize = (record->mask & CFM_SIZE) != 0;
        f.face = std::string(record->face, strnlen(record->face, sizeof record->face));
        f.twips = record->height;
        m_view->SetFormatFromBar(f);
        return;
      }
      case FN_RETURN: m_view->setFocus(); return;
      case FN_SETFOCUS: m_view->SetFormatBarFocus(true); return;
      case FN_KILLFOCUS: m_view->SetFormatBarFocus(false); return;
      default: return;
    }
  }
};

CRichFormatBarOwner g_barOwner;

// The main frame's status bar as the status window of file reads.
class CMainFrameTrack : public CTrackFrame {
 public:
  void SetMessageText(const std::string& text) override {
    if (!g_mainFrame) return;
    g_mainFrame->SetStatusTexts(text.c_str(), nullptr, nullptr);
    if (QStatusBar* bar = g_mainFrame->statusBar(); bar && bar->isVisible()) bar->repaint();
  }
  std::string IdleMessage() const override { return ResString(57345); }
};

CMainFrameTrack g_track;

bool CallScript(const char* function, int handle, const std::string& text) {
  ScriptContext* ctx = GetInterpreter();
  if (!ctx) return false;
  Datum* args = nullptr;
  CallInfo ci{0, 0, 1, ctx};
  if (!ql_CreateArgs(&args, 2, 0, 1, &ci)) return false;
  ql_Number(&args[1], handle);
  ql_String(&args[2], text.c_str());
  ci.ctx = ctx;
  Datum* result = nullptr;
  const int ok = vn_ExecuteFunction_2(ctx, function, args, &result, &ci);
  ql_FreeArgs(args, ok ? result : nullptr, &ci);
  return ok != 0;
}

}  // namespace

void InstallRichEditorHost(QMdiArea* area) {
  CRichDocList::Get().SetMdiArea(area);
  RichHost host;
  host.setStatusTexts = [](const std::string& a, const std::string& b) {
    if (g_mainFrame) g_mainFrame->SetStatusTexts(a.c_str(), b.c_str(), nullptr);
  };
  host.setFormatBar = [](CRichView* owner, int mode) {
    CFormatBar* bar = g_mainFrame ? g_mainFrame->FormatBar() : nullptr;
    if (!bar) return;
    g_barOwner.m_view = owner;
    bar->SetOwner(owner ? &g_barOwner : nullptr);
    bar->SetFormatBarMode(owner ? mode : 0);
    if (owner) bar->RefreshFromOwner();
  };
  host.releaseFormatBar = [](CRichView* owner) {
    CFormatBar* bar = g_mainFrame ? g_mainFrame->FormatBar() : nullptr;
    // Another window may have taken the bar already.
    if (!bar || bar->Owner() != &g_barOwner || g_barOwner.m_view != owner) return;
    g_barOwner.m_view = nullptr;
    bar->SetOwner(nullptr);
    bar->SetFormatBarMode(0);
  };
  host.emptyDiagramBox = [] {
    if (QToolBar* edit = g_mainFrame ? g_mainFrame->Bar(0xE801) : nullptr)
      if (auto* box = edit->findChild<QComboBox*>("35000")) box->clear();
  };
  host.trackFrame = []() -> CTrackFrame* { return g_mainFrame ? &g_track : nullptr; };
  host.showKeywordHelp = [](const std::string& word) {
    if (word.empty()) AppHelpContents();
    else ShowHelpKeyword(word.c_str());
  };
  host.showScriptMenu = [](int handle, QPoint at) { ShowScriptMenu("EdOnShowMenu", handle, at.x(), at.y()); };
  host.callScript = CallScript;
  host.detectFormat = [](const std::string& path, int* error) { return DetectRichTextFormat(path, error); };
  host.messageBox = [](const std::string& text) { AppMessageBox(g_mainFrame, text, MB_OK | MB_ICONWARNING); };
  host.addRecentFile = [](const std::string& path) { AddToRecentFileList(path); };
  host.printer = [] { return AppPrinter(); };
  host.toggleFullScreen = [] {
    if (g_mainFrame) g_mainFrame->OnViewFullScreen();
  };
  host.fullScreen = [] { return g_mainFrame && g_mainFrame->IsFullScreen(); };
  host.requestScriptAbort = [] { RequestScriptAbort(); };
  host.runTabStopsDialog = [](QWidget* parent, int* width) {
    CSetTabStops dlg(parent);
    return dlg.Run(width);
  };
  host.runColorMenu = [](QWidget* parent, unsigned* color) {
    g_colorMenuTarget = 1;
    CColorMenu menu(parent);
    QPoint at = QCursor::pos();
    if (CFormatBar* bar = g_mainFrame ? g_mainFrame->FormatBar() : nullptr)
      for (QAction* a : bar->actions())
        if (a->data().toInt() == 32927)
          if (QWidget* w = bar->widgetForAction(a)) at = w->mapToGlobal(QPoint(0, w->height()));
    const int id = menu.Track(at);
    if (!id) return false;
    *color = GetColorMenuColor(id);
    return true;
  };
  host.colorOfCommand = [](int id) { return unsigned(GetColorMenuColor(id)); };
  host.markFrame = [](QWidget* frame) {
    if (auto* w = qobject_cast<QMdiSubWindow*>(frame)) SetWindowMenuKind(w, MENU_KIND_RICH);
  };
  host.activateOtherDocument = [](const std::string& path) {
    for (CDocTemplate* t : std::initializer_list<CDocTemplate*>{GetPageTemplate(), GetScriptTemplate()})
      if (t && t->FindDocument(path, true)) return true;
    return false;
  };
  SetRichHost(host);
}

CRichDoc* GetActiveRichDocument() { return CRichDocList::Get().ActiveDocument(); }

int RichEditorCommand(unsigned id) {
  CRichDoc* doc = GetActiveRichDocument();
  CRichView* view = doc ? doc->GetView() : nullptr;
  if (!view) return 0;
  return view->OnCommand(int(id));
}

bool RichEditorCommandEnabled(int id) {
  CRichDoc* doc = GetActiveRichDocument();
  CRichView* view = doc ? doc->GetView() : nullptr;
  if (!view) return false;
  switch (id) {
    case 57602:
    case 57603:
    case 57604:
    case 57606:
    case 57607:
    case 57609:
    case 57639:
    case 1006:
    case 32784:
    case 32929:
    case 32930:
    case 32931:
    case 57632:
    case 57634:
    case 57635:
    case 57642:
    case 57643:
      return true;
    default:
      if (id >= 33782 && id <= 33798) return true;
      if (id == 34769 || id == 1005 || id == 57637 || id == 32925 || id == 32926 || id == 32928 || id == 32927)
        return view->CommandEnabled(id);
      return false;
  }
}

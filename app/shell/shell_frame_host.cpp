// The desktop's frame host (see the header).
#include "shell_frame_host.h"

#include <QComboBox>
#include <QCursor>
#include <QMdiArea>
#include <QPointer>
#include <QStatusBar>
#include <QToolBar>

#include <cstring>
#include <initializer_list>

#include "debugger_control.h"
#include "dialogs/app_help.h"
#include "dialogs/frame_host.h"
#include "dialogs/owner_drawn.h"
#include "dialogs/set_tab_stops.h"
#include "dialogs/shell_base.h"
#include "doc_templates.h"
#include "editors/console_bridge.h"
#include "format_bar.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "main_frame.h"
#include "menu_switch.h"
#include "model/shell_services.h"
#include "printers.h"
#include "rich/rich_view.h"
#include "script_text.h"
#include "toolbar_classes.h"
#include "user_commands.h"
#include "zd_doc/track_file.h"
#include "zdx_app.h"
#include "kv_command_ids.h"

namespace {

// The format bar's owner while an editor view has it: the exchange of the
// 60-byte character-format record with the view.
class CRichFormatBarOwner : public CFormatBarOwner {
 public:
  // The pointer becomes null by itself when the view is destroyed, so a later notification from
  // the bar is dropped instead of reaching a dead view.
  QPointer<CRichView> m_view;
  void OnFormatBarNotify(int, int code, CharFormat* record) override {
    if (!m_view) return;
    switch (code) {
      case FN_GETFORMAT: {
        if (!record) return;
        const RichCharFormat f = m_view->SelectionFormat();
        // The mask names the fields filled in below. The height is passed on in twips as the view
        // reports it.
        record->mask = CFM_FACE | CFM_SIZE | CFM_CHARSET;
        record->height = f.twips;
        record->charset = ANSI_CHARSET;
        // The zero fill and the copy of at most size - 1 bytes keep the face terminated. A longer
        // name is cut.
        std::memset(record->face, 0, sizeof record->face);
        std::strncpy(record->face, f.face.c_str(), sizeof record->face - 1);
        return;
      }
      case FN_SETFORMAT: {
        if (!record) return;
        // The two flags carry over which parts the bar really set. Face and size are copied either
        // way, so their values count only where the flag is true.
        RichCharFormat f;
        f.hasFace = (record->mask & CFM_FACE) != 0;
        f.hasSize = (record->mask & CFM_SIZE) != 0;
        // A face that fills the whole field has no terminator, so the length is bounded by the
        // field size.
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
    // repaint() draws at once, while update() would wait for the event loop, which does not run
    // during a blocking file read.
    if (QStatusBar* bar = g_mainFrame->statusBar(); bar && bar->isVisible()) bar->repaint();
  }
  std::string IdleMessage() const override { return ResString(57345); }
};

CMainFrameTrack g_track;

// Calls a script function with (handle, text) and drops whatever it returns. True means that the
// call itself succeeded, not that the script answered yes.
bool CallScript(const char* function, int handle, const std::string& text) {
  ScriptContext* ctx = GetInterpreter();
  if (!ctx) return false;
  Datum* args = nullptr;
  CallInfo ci{0, 0, 1, ctx};
  if (!ql_CreateArgs(&args, 2, 0, 1, &ci)) return false;
  // Arguments count from 1: slot 1 is the handle and slot 2 the text.
  ql_Number(&args[1], handle);
  ql_String(&args[2], ScriptTextOf(text).c_str());  // the editor's UTF-8 line as scripts hold text
  ci.ctx = ctx;
  Datum* result = nullptr;
  const int ok = vn_ExecuteFunction_2(ctx, function, args, &result, &ci);
  // The arguments are freed on both outcomes, but the result is handed over only after a
  // successful call.
  ql_FreeArgs(args, ok ? result : nullptr, &ci);
  return ok != 0;
}



// Holds no state of its own. The main frame is looked up at each call, so one instance serves
// before the frame exists and after it has gone: queries then give null or false, and frame
// actions do nothing.
class ShellFrameHost : public FrameHost {
 public:
  QWidget* MainWindow() override { return g_mainFrame; }
  QMdiArea* MdiArea() override { return g_mainFrame ? g_mainFrame->MdiArea() : nullptr; }
  void SetStatusTexts(const char* text0, const char* text1, const char* text2) override {
    if (g_mainFrame) g_mainFrame->SetStatusTexts(text0, text1, text2);
  }
  void ClearFormatBarFaces() override {
    if (CFormatBar* bar = g_mainFrame ? g_mainFrame->FormatBar() : nullptr) bar->FaceBox()->ClearFaceList();
  }
  void CommandWindowClosed(CCmd* cmd) override {
    if (g_mainFrame) g_mainFrame->CommandWindowClosed(cmd);
  }
  bool IsFullScreen() override { return g_mainFrame && g_mainFrame->IsFullScreen(); }
  void ToggleFullScreen() override {
    if (g_mainFrame) g_mainFrame->OnViewFullScreen();
  }
  void SetWindowMenuKind(QMdiSubWindow* window, int kind) override { ::SetWindowMenuKind(window, kind); }
  ScriptContext* Interpreter() override { return GetInterpreter(); }
  bool ScriptRunning() override { return ::ScriptRunning(); }
  QPrinter* Printer() override { return AppPrinter(); }
  bool English() override {
    // Without an application object the answer is English.
    const CZdxApp* app = GetApp();
    return !app || app->m_english;
  }
  int UserCommandFunction(int id, char* function) override { return GetUserCommandFunction(id, function); }
  bool DataTipText(const char* word, std::string* text, int position) override {
    return GetDataTipText(word, text, position);
  }

  // ---- the text editor ----
  void SetFormatBarOwner(CRichView* owner, int mode) override {
    CFormatBar* bar = g_mainFrame ? g_mainFrame->FormatBar() : nullptr;
    if (!bar) return;
    // One owner object serves all editor views, so changing views means changing m_view. It is set
    // before the bar is told, so that a notification raised by the calls below already reaches the
    // new view. A null owner detaches the bar and puts it in mode 0.
    g_barOwner.m_view = owner;
    bar->SetOwner(owner ? &g_barOwner : nullptr);
    bar->SetFormatBarMode(owner ? mode : 0);
    if (owner) bar->RefreshFromOwner();
  }
  void ReleaseFormatBar(CRichView* owner) override {
    // Comparing the bar's owner is not enough, since it is the same object for every view. If view
    // B took the bar from view A, a late release by A finds B in m_view and leaves the bar alone.
    CFormatBar* bar = g_mainFrame ? g_mainFrame->FormatBar() : nullptr;
    // Another window may have taken the bar already.
    if (!bar || bar->Owner() != &g_barOwner || g_barOwner.m_view != owner) return;
    g_barOwner.m_view = nullptr;
    bar->SetOwner(nullptr);
    bar->SetFormatBarMode(0);
  }
  void EmptyDiagramBox() override {
    if (QToolBar* edit = g_mainFrame ? g_mainFrame->Bar(0xE801) : nullptr)
      if (auto* box = edit->findChild<QComboBox*>(QString::number(kvcmd::ID_TOOL_ACTIVATE_DIAGRAM))) box->clear();
  }
  CTrackFrame* TrackFrame() override { return g_mainFrame ? &g_track : nullptr; }
  void ShowKeywordHelp(const std::string& word) override {
    if (word.empty()) AppHelpContents();
    else ShowHelpKeyword(word.c_str());
  }
  void ShowEditorMenu(int handle, const QPoint& at) override { ShowScriptMenu("EdOnShowMenu", handle, at.x(), at.y()); }
  bool CallEditorScript(const char* function, int handle, const std::string& text) override {
    return CallScript(function, handle, text);
  }
  bool DetectFileKind(const std::string& path, int* kind, int* error) override {
    *kind = DetectRichTextFormat(path, error);
    // The return value does not depend on the detection. Its outcome is in *kind and *error.
    return true;
  }
  bool WarningBox(const std::string& text) override {
    AppMessageBox(g_mainFrame, text, MB_OK | MB_ICONWARNING);
    return true;
  }
  void AddRecentFile(const std::string& path) override { AddToRecentFileList(path); }
  void RequestScriptAbort() override { ::RequestScriptAbort(); }
  int RunTabStopsDialog(QWidget* parent, int* width) override {
    CSetTabStops dlg(parent);
    return dlg.Run(width) ? 1 : 0;
  }
  bool RunColorMenu(QWidget* parent, unsigned* color) override {
    // Set before the menu is built and tracked, as this global tells the shared colour menu code
    // whom the choice is for.
    g_colorMenuTarget = 1;
    CColorMenu menu(parent);
    // The mouse position is the fallback. If the format bar has a widget for the colour command,
    // the menu opens at that widget's lower left corner instead.
    QPoint at = QCursor::pos();
    if (CFormatBar* bar = g_mainFrame ? g_mainFrame->FormatBar() : nullptr)
      for (QAction* a : bar->actions())
        if (a->data().toInt() == 32927)
          if (QWidget* w = bar->widgetForAction(a)) at = w->mapToGlobal(QPoint(0, w->height()));
    const int id = menu.Track(at);
    // Id 0 means that nothing was chosen, and *color keeps its old value.
    if (!id) return false;
    *color = GetColorMenuColor(id);
    return true;
  }
  bool ColorOfCommand(int id, unsigned* color) override {
    *color = unsigned(GetColorMenuColor(id));
    return true;
  }
  bool ActivateOtherDocument(const std::string& path) override {
    // Page documents are asked before script documents, and the first template that finds the path
    // ends the search. A template that does not exist is skipped.
    for (CDocTemplate* t : std::initializer_list<CDocTemplate*>{GetPageTemplate(), GetScriptTemplate()})
      if (t && t->FindDocument(path, true)) return true;
    return false;
  }
};

}  // namespace

void InstallShellFrameHost() {
  // Made at the first call and kept until the program ends, so the registered pointer stays valid
  // and repeated calls register the same object.
  static ShellFrameHost host;
  SetFrameHost(&host);
}

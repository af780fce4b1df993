// The desktop's frame host (see the header).
#include "shell_frame_host.h"

#include "debugger_control.h"
#include "dialogs/frame_host.h"
#include "format_bar.h"
#include "main_frame.h"
#include "menu_switch.h"
#include "printers.h"
#include "user_commands.h"
#include "zdx_app.h"

namespace {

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
    const CZdxApp* app = GetApp();
    return !app || app->m_english;
  }
  int UserCommandFunction(int id, char* function) override { return GetUserCommandFunction(id, function); }
  bool DataTipText(const char* word, std::string* text, int position) override {
    return GetDataTipText(word, text, position);
  }
};

}  // namespace

void InstallShellFrameHost() {
  static ShellFrameHost host;
  SetFrameHost(&host);
}

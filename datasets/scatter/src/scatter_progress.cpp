// The interpolation library's progress procedure of the dataset library:
// a window with the stage and a bar while a large dataset is gridded, a
// throttle of 300 ms on the bar, and the question after Cancel. The window
// itself is the host's (a dialog of the program, or the terminal).
#include <chrono>
#include <cstdio>
#include <cstring>

#include "lm_data/scatter.h"
#include "xlib/x_text.h"

namespace lmdata {

namespace {

struct ProgressState {
  ProgressWindowFactory factory = nullptr;
  std::unique_ptr<ProgressWindow> window;
  int cancelRequested = 0;
  int cancelDisabled = 0;
  uint32_t lastUpdate = 0;
  char stage[80] = "";
  uint32_t (*clock)() = nullptr;
};
ProgressState g;

uint32_t SystemTicks() {
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
uint32_t Now() { return g.clock ? g.clock() : SystemTicks(); }

bool OpenWindow() {
  if (!g.factory) return false;
  g.window = g.factory();
  if (!g.window) return false;
  if (!g.window->Show(!g.cancelDisabled)) {
    g.window.reset();
    return false;
  }
  return true;
}

void CloseWindow() {
  if (!g.window) return;
  g.window->Close();
  g.window.reset();
}

unsigned StageString(int stage) {
  switch (stage) {
    case 1: return 11111;
    case 2: return 11112;
    case 3: return 11113;
    case 4: return 11114;
    case 5: return 11115;
    case 6: return 11116;
    case 7: return 11153;
    case 8: return 11154;
    case 9: return 11117;
    case 10: return 11118;
    default: return 0;
  }
}

}  // namespace

void SetProgressWindowFactory(ProgressWindowFactory factory) { g.factory = factory; }
void ProgressRequestCancel() {
  if (!g.cancelDisabled) g.cancelRequested = 1;
}
void SetProgressCancelDisabled(int disabled) { g.cancelDisabled = disabled ? 1 : 0; }
int ProgressCancelDisabled() { return g.cancelDisabled; }
void SetProgressClock(uint32_t (*clock)()) { g.clock = clock; }
bool ProgressWindowShown() { return g.window != nullptr; }

int ProgressCallback(int stage, int value) {
  if (value == -3) {
    // The computation has ended: the window goes, and a Cancel that came
    // too late to be asked about goes with it.
    CloseWindow();
    g.cancelRequested = 0;
    return 1;
  }
  if (!g.window) {
    // A request left from an earlier computation is void; one made while
    // the new window comes up is kept.
    g.cancelRequested = 0;
    if (!OpenWindow()) return 1;
  } else if (g.cancelRequested) {
    g.cancelRequested = 0;
    if (g.window->Ask(ScatterText("Abort ?"))) {
      g.window->Pump();
      CloseWindow();
      return 0;
    }
    // No: a fresh window, and the computation goes on.
    CloseWindow();
    if (OpenWindow() && g.stage[0]) g.window->SetStageText(g.stage);
    return 1;
  }

  if (value == -1) {
    if (const unsigned id = StageString(stage)) {
      std::snprintf(g.stage, sizeof g.stage, "%s", LoadResString(id));
      g.window->SetStageText(g.stage);
    }
    return 1;
  }
  if (value > 0) {
    const uint32_t now = Now();
    if (uint32_t(now - g.lastUpdate) <= 300) return 1;
    g.lastUpdate = now;
    const int percent = stage == 1 ? value / 10 : value;
    if (g.window->Exists()) {
      g.window->SetPosition(percent);
      g.window->Pump();
    }
    return 1;
  }
  if (value == -2) g.window->Pump();
  return 1;
}

// ---- the terminal window ------------------------------------------------------------

namespace {

class TerminalWindow : public ProgressWindow {
 public:
  bool Show(bool) override { return true; }
  bool Exists() const override { return true; }
  void SetStageText(const char* text) override {
    stage_ = text;
    Draw(0);
  }
  void SetPosition(int percent) override { Draw(percent); }
  void Pump() override {}
  // Ctrl-C on a terminal means stop.
  bool Ask(const char*) override { return true; }
  void Close() override {
    if (drawn_) std::fputc('\n', stderr);
  }

 private:
  void Draw(int percent) {
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    char bar[41];
    const int fill = percent * 40 / 100;
    std::memset(bar, '#', size_t(fill));
    std::memset(bar + fill, '.', size_t(40 - fill));
    bar[40] = 0;
    std::fprintf(stderr, "\r%-46.46s [%s] %3d%%", stage_.c_str(), bar, percent);
    std::fflush(stderr);
    drawn_ = true;
  }
  std::string stage_;
  bool drawn_ = false;
};

}  // namespace

std::unique_ptr<ProgressWindow> MakeTerminalProgressWindow() {
  return std::make_unique<TerminalWindow>();
}

}  // namespace lmdata

// The library-wide progress procedure.
#include "inter_private.h"

namespace {

// Keeps one progress procedure for the whole library, never null: the default stands in and
// answers 1, meaning carry on.
int DefaultProgress(int, int) { return 1; }

I_PROGRESSPROC g_progress = DefaultProgress;

}  // namespace

I_PROGRESSPROC SetProgressProc(I_PROGRESSPROC proc) {
  I_PROGRESSPROC previous = g_progress;
  g_progress = proc ? proc : DefaultProgress;
  return previous;
}

int ReportProgress(int stage, int value) { return g_progress(stage, value); }

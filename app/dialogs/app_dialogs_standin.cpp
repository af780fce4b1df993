// Stand-in of the Options dialog (see the header).
#include "app_dialogs_standin.h"

namespace {
std::function<int(int)> g_answer;
// Calling an empty std::function throws, so the emptiness test has to come first. A which of 115
// reaches the answerer unchanged, and its result goes back through DoModal.
int Answer(int which) { return g_answer ? g_answer(which) : 2; }
}  // namespace

void SetStandinDialogAnswer(std::function<int(int)> answer) { g_answer = std::move(answer); }

CGlobalSettingsDlg::CGlobalSettingsDlg(CBrenvikSettings* options, int* xyDataFormat, QWidget* parent)
    : m_options(options), m_xyDataFormat(xyDataFormat), m_parent(parent) {}

int CGlobalSettingsDlg::DoModal() { return Answer(IDD_GLOBAL_SETTINGS); }

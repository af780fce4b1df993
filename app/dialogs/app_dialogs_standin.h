// Stand-in of the application's Options dialog (CGlobalSettingsDlg, dialog
// 115) until its own dialog comes: it shows nothing and answers Cancel, or
// what a test tells it.
#pragma once
#include <functional>
#include <string>

class CBrenvikSettings;
class QWidget;

enum : int { IDD_GLOBAL_SETTINGS = 115 };

// The answer of the stand-in dialog (1 OK, 2 Cancel); `which` is the
// dialog's template id. Without an answerer: Cancel.
void SetStandinDialogAnswer(std::function<int(int which)> answer);

class CGlobalSettingsDlg {
 public:
  // Over the application's options and the XY data format (9 or 10).
  CGlobalSettingsDlg(CBrenvikSettings* options, int* xyDataFormat, QWidget* parent);
  int DoModal();

 private:
  CBrenvikSettings* m_options;
  int* m_xyDataFormat;
  QWidget* m_parent;
};

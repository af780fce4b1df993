// Stand-ins of the application's Options dialog (CGlobalSettingsDlg,
// dialog 115) and About dialog (CAboutDlg, 125) until their own dialogs
// come: they show nothing and answer Cancel, or what a test tells them.
#pragma once
#include <functional>
#include <string>

class CBrenvikSettings;
class QWidget;

enum : int { IDD_ABOUTBOX = 125, IDD_GLOBAL_SETTINGS = 115 };

// The answer of the stand-in dialogs (1 OK, 2 Cancel); `which` is the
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

class CAboutDlg {
 public:
  explicit CAboutDlg(QWidget* parent);
  int DoModal();

 private:
  QWidget* m_parent;
};

// The window-manager dialog of the main frame ("Windows..."): lists the
// visible MDI windows with the active one selected; activates, closes,
// saves the documents of, cascades, tiles and minimizes the selected ones.
#pragma once
#include <QDialog>

class QListWidget;
class QMdiArea;
class QMdiSubWindow;
class QPushButton;

// The button ids of the windows dialog ("&Activate" is IDOK, "OK" IDCANCEL).
enum WindowsDlgControl : int {
  kWindowsActivate = 1,
  kWindowsOk = 2,
  kWindowsSave = 1201,
  kWindowsClose = 1202,
  kWindowsCascade = 1203,
  kWindowsTileHorizontally = 1204,
  kWindowsTileVertically = 1205,
  kWindowsMinimize = 1206,
};

class CWindowsManagerDlg : public QDialog {
 public:
  CWindowsManagerDlg(QMdiArea* area, QWidget* parent);
  // A button of the dialog by its id (WindowsDlgControl).
  void Press(int button);
  QListWidget* List() const { return m_list; }

 private:
  void Fill();
  std::vector<QMdiSubWindow*> Selected() const;
  void Arrange(int how);
  void SaveSelected();
  // Save is offered while a selected window shows a document.
  void UpdateButtons();

  QMdiArea* m_area;
  QListWidget* m_list;
  QPushButton* m_save = nullptr;
  std::vector<QMdiSubWindow*> m_windows;
};

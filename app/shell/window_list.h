// The window-manager dialog of the main frame ("Windows..."): lists the
// visible MDI windows with the active one selected; activates, closes,
// saves the documents of, cascades, tiles and minimizes the selected ones.
#pragma once
#include <QDialog>

class QListWidget;
class QMdiArea;
class QMdiSubWindow;
class QPushButton;

class CWindowsManagerDlg : public QDialog {
 public:
  CWindowsManagerDlg(QMdiArea* area, QWidget* parent);
  // Button ids of the dialog: 1 activate, 1201 save, 1202 close, 1203
  // cascade, 1204 tile horizontally, 1205 tile vertically, 1206 minimize.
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

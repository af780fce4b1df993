// CSetTabStops: the rich-text editor's small dialog "Set Tab Stops" (form
// 1010): one whole number, the tab spacing in quarter centimetres, edited in
// control 1004 and accepted only from 1 to 16 (else the framework's range
// message).
#pragma once
#include <QDialog>

class QLineEdit;

// The control id of "Set Tab Stops".
enum SetTabStopsControl : int { kTabStopsField = 1004 };

class CSetTabStops : public QDialog {
 public:
  explicit CSetTabStops(QWidget* parent = nullptr);
  // The value shown when the dialog opens and, after OK, the one accepted.
  int m_tabs = 4;
  // Shows the dialog with the value; true and the new value after OK.
  bool Run(int* tabs);
  // The spacing of the editor's tab stops for a value: value x 0.25 cm.
  static double SpacingCm(int tabs) { return tabs * 0.25; }
  QLineEdit* Edit() const { return m_edit; }

  void accept() override;

 private:
  QLineEdit* m_edit;
};

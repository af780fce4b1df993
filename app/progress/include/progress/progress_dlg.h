// The program's interpolation progress dialog: the "Interpolation" window
// with the stage text, a two-colour percentage bar and Cancel, shown by the
// dataset library's progress procedure while a large dataset is gridded.
#pragma once
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "lm_data/scatter.h"

class QLabel;
class QPushButton;

// The bar: a black frame, a filled part in the bar colour up to the
// position and the percentage text in the other colour on each side.
class CProgressBar : public QWidget {
 public:
  explicit CProgressBar(QWidget* parent = nullptr);
  // Range, bar colour and background colour (COLORREF, 0x00BBGGRR).
  void Attach(uint32_t range, uint32_t barColor, uint32_t backColor);
  // position = min(range, value), then a repaint.
  void SetPos(uint32_t value);
  uint32_t pos() const { return pos_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  uint32_t range_ = 100, pos_ = 0;
  uint32_t bar_ = 0xFF0000, back_ = 0xFFFFFF;
};

class CProgressDlg : public QDialog {
 public:
  explicit CProgressDlg(QWidget* owner);
  void SetStageText(const QString& text);
  void SetPos(int percent);
  CProgressBar* bar() const { return bar_; }
  QPushButton* cancelButton() const { return cancel_; }

 protected:
  // Cancel (button, Escape, closing the window): unless cancel is disabled
  // the request is noted and the window vanishes; the question follows at
  // the next progress call.
  void reject() override;

 private:
  QLabel* stage_;
  CProgressBar* bar_;
  QPushButton* cancel_;
};

// Installs the dialog as the dataset library's progress window; owner is
// the window that is disabled while the dialog is shown (null: the active
// window). Without a QApplication the factory gives no window, so the
// procedure lets every computation run to its end.
void InstallProgressDialog(QWidget* owner = nullptr);
// The dialog currently shown, or null (tests and screenshots).
CProgressDlg* CurrentProgressDialog();

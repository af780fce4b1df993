// The interpolation progress dialog and its bar, behind the dataset
// library's progress window interface.
#include "progress/progress_dlg.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>

namespace {

// The lowest byte is red, so 0xFF0000 gives pure blue, not red.
QColor FromColorRef(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// Both pointers turn null by themselves when their widget is destroyed, so neither a vanished
// owner nor a deleted dialog leaves a dangling address.
QPointer<QWidget> g_owner;
QPointer<CProgressDlg> g_current;

// The dataset library's view of the dialog.
class QtProgressWindow : public lmdata::ProgressWindow {
 public:
  bool Show(bool cancelEnabled) override {
    owner_ = g_owner ? g_owner.data() : QApplication::activeWindow();
    dlg_ = new CProgressDlg(owner_);
    dlg_->setAttribute(Qt::WA_DeleteOnClose, false);
    dlg_->cancelButton()->setEnabled(cancelEnabled);
    // Input reaches only the dialog; the other windows still repaint.
    dlg_->setWindowModality(Qt::ApplicationModal);
    dlg_->show();
    if (owner_) owner_->setEnabled(false);
    // Disabling a parent disables its children too, and the dialog is a child of the owner, so it
    // has to be enabled again. A Cancel button disabled explicitly above stays disabled.
    dlg_->setEnabled(true);
    g_current = dlg_;
    QCoreApplication::processEvents();
    return true;
  }
  // A dialog hidden by reject() still exists; it is gone only once it has been deleted.
  bool Exists() const override { return !dlg_.isNull(); }
  void SetStageText(const char* text) override {
    if (dlg_) dlg_->SetStageText(QString::fromUtf8(text));
  }
  void SetPosition(int percent) override {
    if (dlg_) dlg_->SetPos(percent);
  }
  // Queued input is delivered here while a computation holds the thread, so a click on Cancel gets
  // through to reject().
  void Pump() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }
  // No is the default button, so pressing Enter does not abort. The box belongs to the owner
  // because reject() may already have hidden the dialog.
  bool Ask(const char* question) override {
    return QMessageBox::question(owner_, QStringLiteral("Interpolation"), QString::fromUtf8(question),
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  }
  void Close() override {
    if (owner_) owner_->setEnabled(true);
    // If the dialog has already been destroyed, the pointer is null and the delete does nothing.
    delete dlg_.data();
    g_current = nullptr;
  }

 private:
  QPointer<QWidget> owner_;
  QPointer<CProgressDlg> dlg_;
};

std::unique_ptr<lmdata::ProgressWindow> MakeQtWindow() {
  // A plain QCoreApplication fails this cast as well, since widgets need a QApplication.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  return std::make_unique<QtProgressWindow>();
}

}  // namespace

// ---- the bar ------------------------------------------------------------------------------

CProgressBar::CProgressBar(QWidget* parent) : QWidget(parent) {}

void CProgressBar::Attach(uint32_t range, uint32_t barColor, uint32_t backColor) {
  range_ = range;
  bar_ = barColor;
  back_ = backColor;
  update();
}

void CProgressBar::SetPos(uint32_t value) {
  pos_ = std::min(range_, value);
  // Paints at once instead of queueing an update, so the bar moves even when the caller does not
  // return to the event loop.
  repaint();
}

void CProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QRect r = rect();
  p.setPen(Qt::black);
  p.setBrush(Qt::NoBrush);
  p.drawRect(r.adjusted(0, 0, -1, -1));
  r.adjust(1, 1, -1, -1);
  // A range of 0 would divide by zero below.
  const uint32_t range = range_ ? range_ : 1;
  const uint32_t pos = std::min(pos_, range);
  // A widget 296 wide leaves 294 inside the frame: position 37 of 100 gives 37 * 294 / 100 = 108
  // filled columns, so the split is at 109. The 64-bit product cannot overflow.
  const int split = r.left() + int(uint64_t(pos) * uint16_t(r.width()) / range);
  const QString text = QString::asprintf("%3d%%", int(uint64_t(pos) * 100 / range));
  const QFontMetrics fm(font());
  const int tx = r.left() + (r.width() - fm.horizontalAdvance(text)) / 2 + 1;
  const int ty = r.top() + (r.height() - fm.height()) / 2 + 1 + fm.ascent();
  const QColor bar = FromColorRef(bar_), back = FromColorRef(back_);
  // Right of the split: the bar colour on the background...
  const QRect right(split, r.top(), r.right() - split + 1, r.height());
  // The same text is drawn twice at the same place, each time clipped to one side, so a digit
  // lying across the split changes colour in the middle.
  p.setClipRect(right);
  p.fillRect(right, back);
  p.setPen(bar);
  p.drawText(tx, ty, text);
  // ...left of it the other way round.
  const QRect left(r.left(), r.top(), split - r.left(), r.height());
  p.setClipRect(left);
  p.fillRect(left, bar);
  p.setPen(back);
  p.drawText(tx, ty, text);
}

// ---- the dialog ----------------------------------------------------------------------------

CProgressDlg::CProgressDlg(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Interpolation"));
  // 217 x 75 dialog units of a 9-point dialog font, about 1.5 pixels each.
  setFixedSize(326, 122);
  stage_ = new QLabel(QStringLiteral("Phase"), this);
  stage_->setGeometry(15, 13, 297, 14);
  bar_ = new CProgressBar(this);
  bar_->setGeometry(15, 42, 296, 26);
  cancel_ = new QPushButton(tr("&Cancel"), this);
  cancel_->setGeometry(116, 88, 93, 24);
  cancel_->setDefault(true);
  connect(cancel_, &QPushButton::clicked, this, &CProgressDlg::reject);
  cancel_->setEnabled(!lmdata::ProgressCancelDisabled());
  bar_->Attach(100, 0xFF0000, 0xFFFFFF);
}

void CProgressDlg::SetStageText(const QString& text) { stage_->setText(text); }
// Negative values become 0 before the unsigned conversion; otherwise -1 would turn into a huge
// number and show as 100%.
void CProgressDlg::SetPos(int percent) { bar_->SetPos(uint32_t(std::max(0, percent))); }

void CProgressDlg::reject() {
  if (lmdata::ProgressCancelDisabled()) return;
  lmdata::ProgressRequestCancel();
  // Only hides the window, leaving its deletion to Close().
  hide();
}

void InstallProgressDialog(QWidget* owner) {
  g_owner = owner;
  lmdata::SetProgressWindowFactory(MakeQtWindow);
}

CProgressDlg* CurrentProgressDialog() { return g_current.data(); }

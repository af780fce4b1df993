// The login dialog of lm_pdsi.
#include "login_dialog.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>

#include "lm_lib/lm_windows.h"
#include "ui_login_dialog.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_utf8.h"

namespace lmpdsi {

LoginDialog::LoginDialog(PDSI_DBManager& manager, const LoginValues& values, QWidget* parent)
    : QDialog(parent), manager_(manager), values_(values), ui_(new Ui::LoginDialog) {
  ui_->setupUi(this);
  lmlib::mark_script_dialog(this);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  int icon = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  ui_->icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).pixmap(icon, icon));
  ui_->user->setText(lmlib::text_to_screen(values.user.c_str()));
  ui_->password->setText(QString());
  // The template's 259 x 132 dialog units at this font: a unit is a
  // quarter of the average character width and an eighth of its height.
  QFontMetrics fm(font());
  int du_x = fm.averageCharWidth(), du_y = fm.height();
  resize(std::max(sizeHint().width(), 259 * du_x / 4), std::max(sizeHint().height(), 132 * du_y / 8));
  connect(ui_->connectButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui_->logoutButton, &QPushButton::clicked, this, &QDialog::reject);
  ui_->project->installEventFilter(this);
}

LoginDialog::~LoginDialog() {
  if (!values_.password.empty()) explicit_bzero(values_.password.data(), values_.password.size());
}

bool LoginDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_->project && event->type() == QEvent::FocusIn && !filling_) refillProjects();
  return QDialog::eventFilter(watched, event);
}

namespace {

// True when every character of the text has a byte in Windows-1252, the
// code page of a script's texts.
bool script_holds(const QString& text) {
  for (char32_t u : text.toUcs4())
    if (x_unicode_to_cp1252(uint32_t(u)) < 0) return false;
  return true;
}

}  // namespace

bool LoginDialog::scriptHoldsTheTexts() {
  // The password's characters are not repeated in the message.
  const struct {
    QLineEdit* field;
    const char* message;
  } fields[] = {
      {ui_->user, "The user name holds a character a script's text cannot hold; the script would log in as "
                  "another user. Use the characters of Western European languages."},
      {ui_->password, "The password holds a character a script's text cannot hold; the script would log in with "
                      "another password. Use the characters of Western European languages."},
  };
  for (const auto& f : fields) {
    if (script_holds(f.field->text())) continue;
    x_message_box_error_0(this, "%s", f.message);
    f.field->setFocus();
    return false;
  }
  return true;
}

void LoginDialog::accept() {
  if (!scriptHoldsTheTexts()) return;
  QDialog::accept();
}

void LoginDialog::refillProjects() {
  // The list is read with the texts the script will log in with: a text it
  // cannot hold is said here rather than listing projects the script then
  // cannot reach.
  if (!scriptHoldsTheTexts()) {
    ui_->project->clear();
    return;
  }
  filling_ = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  values_.user = lmlib::text_from_screen(ui_->user->text());
  values_.password = lmlib::text_from_screen(ui_->password->text());
  if (ui_->project->currentIndex() >= 0) values_.project = lmlib::text_from_screen(ui_->project->currentText());
  ui_->project->clear();
  try {
    // The values are a script's texts, the database speaks UTF-8; the
    // password typed here goes as typed.
    QByteArray typed = ui_->password->text().toUtf8();
    PDSI_String host = db_string(values_.host.c_str()), app("Korvane"), user = db_string(values_.user.c_str()),
                password(typed.constData());
    explicit_bzero(typed.data(), size_t(typed.size()));
    manager_.Linkup(host, values_.number, app);
    manager_.Login(user, password);
    PDSI_UserProject projects;
    projects.Create(manager_);
    projects.DataFirst();
    bool eof = true;
    projects.DataIsEOF(eof);
    while (!eof) {
      PDSI_String name;
      projects.DataGet_Name(name);
      QString item = QString::fromUtf8(name.str()).left(99);
      // A sorted list (without regard to case): each entry goes to its place.
      int at = 0;
      while (at < ui_->project->count() && ui_->project->itemText(at).compare(item, Qt::CaseInsensitive) <= 0) ++at;
      ui_->project->insertItem(at, item);
      projects.DataNext();
      projects.DataIsEOF(eof);
    }
    manager_.Disconnect();
  } catch (const PDSI_Exception& e) {
    QApplication::restoreOverrideCursor();
    ui_->password->setFocus();
    std::string msg = message_of(e).substr(0, 99);
    x_message_box_error_0(this, "%s", msg.c_str());
    filling_ = false;
    return;
  }
  int pick = 0;
  QString want = lmlib::text_to_screen(values_.project.c_str());
  for (int i = 0; i < ui_->project->count(); ++i)
    if (ui_->project->itemText(i).compare(want, Qt::CaseInsensitive) == 0) {
      pick = i;
      break;
    }
  if (ui_->project->count() > 0) ui_->project->setCurrentIndex(pick);
  QApplication::restoreOverrideCursor();
  filling_ = false;
}

void LoginDialog::collect(LoginValues* v) const {
  *v = values_;
  v->user = lmlib::text_from_screen(ui_->user->text());
  v->password = lmlib::text_from_screen(ui_->password->text());
  if (ui_->project->currentIndex() >= 0) v->project = lmlib::text_from_screen(ui_->project->currentText());
}

bool run_login_dialog(LoginValues& values) {
  if (!lmlib::can_ask()) return false;
  LoginDialog dlg(state().manager, values, nullptr);
  if (lmlib::exec_modal(&dlg) != QDialog::Accepted) return false;
  dlg.collect(&values);
  return true;
}

}  // namespace lmpdsi

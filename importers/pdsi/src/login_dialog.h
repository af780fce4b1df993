// The login dialog of lm_pdsi (private): user, password and a project list
// that refills from the database each time it gets the focus.
#pragma once
#include <QDialog>
#include <memory>
#include <string>

#include "pdsi_lib.h"

namespace Ui {
class LoginDialog;
}

namespace lmpdsi {

class LoginDialog : public QDialog {
 public:
  LoginDialog(PDSI_DBManager& manager, const LoginValues& values, QWidget* parent = nullptr);
  ~LoginDialog() override;
  // Takes the controls' values into `values` (the password too).
  void collect(LoginValues* values) const;
  // Fills the project list: link, log in, list the user's projects,
  // disconnect. A client failure puts the focus on the password and shows
  // the message in a stop box; the list keeps what was added.
  void refillProjects();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  PDSI_DBManager& manager_;
  LoginValues values_;
  std::unique_ptr<Ui::LoginDialog> ui_;
  bool filling_ = false;
};

}  // namespace lmpdsi

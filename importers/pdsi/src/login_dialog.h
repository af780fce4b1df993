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
  // True when the user and the password are texts a script holds as typed;
  // else the one that is not is said in a stop box and gets the focus.
  bool scriptHoldsTheTexts();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Connect: refused, and said, while the user or the password holds a
  // character a script's text cannot hold, since the script would log in
  // with another text than the one typed.
  void accept() override;

 private:
  PDSI_DBManager& manager_;
  LoginValues values_;
  std::unique_ptr<Ui::LoginDialog> ui_;
  bool filling_ = false;
};

}  // namespace lmpdsi

// "Page Setup" (form 119): the header and footer texts of printed plain text
// with their time choices (file time or system time).
#pragma once
#include <QDialog>

class CHeaderFooterSettings;
class QLineEdit;
class QRadioButton;

class CPageSetupDlg : public QDialog {
 public:
  explicit CPageSetupDlg(QWidget* parent = nullptr);
  // Shows the settings; OK keeps the edits in them, Cancel drops them.
  bool Run(CHeaderFooterSettings* settings);
  QLineEdit* m_header;        // 1002
  QLineEdit* m_footer;        // 1003
  QRadioButton* m_headerFile;  // 1004
  QRadioButton* m_headerSystem;  // 1005
  QRadioButton* m_footerFile;  // 1006
  QRadioButton* m_footerSystem;  // 1007
  // Tests answer instead of the user: the result code after editing.
  static int (*s_answer)(CPageSetupDlg*);
};

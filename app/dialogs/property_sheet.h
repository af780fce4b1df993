// The frame of the property sheets (the page-object sheet and the diagram
// layout sheet): a dialog holding a tab widget of pages with OK, Cancel and
// Help and no Apply. Each page keeps its own values; leaving its tab (or OK
// on it) runs its exchange from the controls, and a refused value keeps the
// tab. Pages never shown keep the values they were loaded with. The sheet
// is its pages' owner window for the font and line-style dialogs.
#pragma once
#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "dialog_bases.h"

class CSpinButton;
class QLineEdit;
class QTabWidget;

class CSheetPage : public CPropertyPage1 {
 public:
  // `caption` and `helpKey` in English; both are translated.
  CSheetPage(int templateId, const char* caption, const char* helpKey);
  // The controls into the page's values; false (after its message, with
  // the focus on the field) keeps the page.
  virtual bool SaveData() { return true; }
  const std::string& HelpKey() const { return m_helpKey; }
  // The line edit or spin button of a control id (tests drive them).
  QLineEdit* Field(int id) const { return DialogField(const_cast<CSheetPage*>(this), id); }
  CSpinButton* Spin(int id) const;
  // The control that has the keyboard when the page shows (null: the
  // sheet's own choice).
  QWidget* InitialFocus() const { return m_initialFocus; }

 protected:
  void SetInitialFocus(QWidget* control) { m_initialFocus = control; }
  QLineEdit* NewField(int id, int width = 70);
  CSpinButton* NewSpin(int id, std::function<void(int code)> step);
  // The framework's exchange of a numeric field: a number (or a whole
  // number) within [lower, upper], else its range message and false.
  bool DdxNumber(int id, double lower, double upper, double* out);
  bool DdxInteger(int id, int lower, int upper, int* out);

 private:
  std::string m_helpKey;
  QWidget* m_initialFocus = nullptr;
};

class CPropertySheetDlg : public QDialog {
 public:
  CPropertySheetDlg(const std::string& caption, QWidget* parent);
  void AddPage(CSheetPage* page);
  void SetActivePage(int index);
  int ActiveIndex() const;
  int PageCount() const { return int(m_pages.size()); }
  CSheetPage* Page(int index) const { return m_pages[size_t(index)]; }
  QTabWidget* Tabs() const { return m_tabs; }
  // OK runs the active page's exchange first; a refusal keeps the sheet.
  void accept() override;
  // Help: the active page's key.
  void OnHelp();
  // 1 OK, 2 Cancel.
  int DoModal();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void OnTabChanged(int index);
  void FocusPage(int index);
  QTabWidget* m_tabs;
  std::vector<CSheetPage*> m_pages;
  int m_current = -1;
  bool m_switching = false;
};

// A double shown like "%g" but rounded to `digits` decimals (the numbers of
// the pages are shown in cm and mm).
std::string ShownNumber(double value);

// Makes the axis dialogs, the page-object sheet and the layout sheet the
// desktop's answers to their editor interfaces; RemovePropertySheets
// puts the headless answers (Cancel) back when the desktop ends. Both are
// part of InstallPropertyDialogs and RemovePropertyDialogs.
void InstallPropertySheets();
void RemovePropertySheets();

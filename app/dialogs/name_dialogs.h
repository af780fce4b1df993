// Naming and cycle-length dialogs: a dataset's new name (form 144), a
// diagram's name (135) and a diagram's cycle length (231). Each checks its
// input by the page model's rules and keeps the dialog open on a bad value,
// with the field focused.
#pragma once
#include <string>

#include "dialog_bases.h"

class CLayerList;
class QLineEdit;
class QRadioButton;
namespace diagram {
class CDataSet;
}

// The messages of the naming dialogs.
enum : int { IDS_NOT_A_VALID_NAME = 11146, IDS_DATASET_NAME_EXISTS = 11147 };  // IDS_NAME_EXISTS: dialog_bases.h

// The control ids of the dialogs below. They are the controls' object
// names, which scripts and tests look up.
enum RenameDlgControl : int { kRenameDatasetName = 2340 };
enum LayerNameDlgControl : int { kRenameDiagramName = 7900 };
enum PeriodDlgControl : int { kCycleFollowsRange = 29018, kCycleOwnLength = 29019, kCycleLength = 29022 };

// "Rename Dataset": a name of 1 to 99 characters without the separator of
// the stored dataset texts ("*!&"), and, with a layer list, one that no
// other dataset of the page bears (the dataset itself may keep its name).
class CRenameDlg : public CModalDialog1 {
 public:
  CRenameDlg(const std::string& name, diagram::CDataSet* dataSet, CLayerList* layers, QWidget* parent = nullptr);
  void accept() override;
  std::string m_name;

 private:
  diagram::CDataSet* m_dataSet;
  CLayerList* m_layers;
  QLineEdit* m_edit;
};

// "Rename Diagram": opens with a fresh unique name when the name is empty;
// OK refuses an empty name or one with "::" (which stored pages read as a
// y-grid master's name) with "Not a valid Name.", and the name of any
// diagram of the page, the renamed one included, with "Name exists".
class CLayerNameDlg : public CModalDialog1 {
 public:
  CLayerNameDlg(CLayerList* layers, const std::string& name, QWidget* parent = nullptr);
  void accept() override;
  std::string m_name;

 private:
  CLayerList* m_layers;
  QLineEdit* m_edit;
};

// "Cycle Length": mode 0 follows the x-axis range, mode 1 a length of its
// own, which must be positive and finite ("Not a valid Value"). Typing a
// length chooses mode 1.
class CPeriodDialog : public CModalDialog1 {
 public:
  CPeriodDialog(int mode, double length, QWidget* parent = nullptr);
  void accept() override;
  int m_mode;
  double m_length;

 private:
  QRadioButton* m_range;
  QRadioButton* m_own;
  QLineEdit* m_edit;
  bool m_loading = false;
};

// Installs the cycle-length dialog as the editor of CPeriodDlg.
void InstallNameDialogs();

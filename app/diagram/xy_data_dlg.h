// The "1D and 2D Dataset" dialog (template 240) as an editor interface:
// the dataset fills it, runs it modally and takes the edited
// configuration, texts, name and scale values back on OK. The dialog edits
// the configuration copy in place and, on OK, opens the undo group on the
// stack it was given (the desktop's dialog opens it itself before the
// filter hook and says so in undoOpened). Without an installed editor (no
// display) it answers Cancel.
#pragma once
#include <functional>
#include <string>

#include "lm_data/xy.h"
#include "diagram/diagram_export.h"

class CLayerList;
class CUndoStack;
namespace diagram {
class CXYDataSet;
}

class DIAGRAM_API CXYDataDlg {
 public:
  CXYDataDlg(const std::string& info, XYCONFIG2* config, int mode, void* owner)
      : info(info), config(config), mode(mode), owner(owner) {}
  // IDOK (1) or IDCANCEL (2).
  int DoModal();
  // The editor that stands for the user (tests, scripted sessions); it
  // answers 1 for OK. Null removes it.
  static void SetEditor(std::function<int(CXYDataDlg&)> editor);

  std::string info;
  XYCONFIG2* config;
  // 0; 39 for a single point; 24 (62 linked) in a path-based layer.
  int mode;
  void* owner;
  // Filled by the caller before DoModal.
  std::string legend, name;
  double xScale = 1, xOffset = 0, yScale = 1, yOffset = 0;
  diagram::CXYDataSet* dataSet = nullptr;
  CLayerList* layers = nullptr;
  CUndoStack* undo = nullptr;
  // Set by the editor: the undo group is already open.
  bool undoOpened = false;
  // Where the symbols are drawn after OK: 1 at the original data, 0 at the
  // filtered data, -1 unchanged.
  int markerOrgData = -1;
};

// The worksheet grid of the netCDF dialog and the display names of
// variables, as the dialog uses them. The grid window and the display-name
// map belong to the worksheet; the dialog reaches them only through this
// header.
#pragma once
#include <QString>
#include <QTableView>

#include "ncdf/ncdf_names.h"  // NCDF_API

namespace ncdf {

class CNCBrowserDlg;

class NCDF_API CNCBrowserGrid : public QTableView {
 public:
  CNCBrowserGrid(CNCBrowserDlg* dialog, QWidget* parent);
  ~CNCBrowserGrid() override;

  // Shows the variable selected in the dialog's list (reload: read its data again).
  void LoadVariable(int reload);
  void SetRowDimension(int dim);
  void SetColumnCount(int count);
  // Size changes redraw the grid from now on.
  void MarkInitialised();
  void Redraw();
  void EmptyUndoList();
  // Releases an update lock a script left.
  void ReleaseUpdateLock();
  // The grid's configuration dialog ("Options...").
  void OnGridConfigDlg();

  CNCBrowserDlg* dialog() const { return dialog_; }
  // What the dialog asked of the grid, one line per call (tests read it).
  const QStringList& calls() const { return calls_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  CNCBrowserDlg* dialog_;
  QStringList calls_;
};

// Display names of variables: the map of the file, read through the
// script's map callback; without one a name is its own display name.
void LoadDisplayNameMap(int ncid);
void ForgetDisplayNameMap();
QString ToDisplayName(const QString& name);
QString FromDisplayName(const QString& display);

}  // namespace ncdf

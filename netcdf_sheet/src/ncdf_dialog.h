// The netCDF dialog: a file as a list of variables, the attributes of the
// selected one and the worksheet grid of its data. Import mode (modeless,
// started by _NC_dialog) picks an import type and the axis variables for
// an import script; worksheet mode (modal, _NC_Edit) browses and edits.
#pragma once
#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <array>
#include <string>
#include <vector>

#include "lm_sl/ql_value.h"
#include "ncdf/ncdf_dialog_ids.h"
#include "ncdf/ncdf_layout.h"
#include "ncdf/ncdf_names.h"
#include "ncdf/ncdf_typeahead.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QLineEdit;
class QPushButton;
class QSizeGrip;

namespace ncdf {

class CNCBrowserGrid;

// Command of the F9 key.
inline constexpr int kCmdF9 = 1112;

// The eight import options: type index, x, y, z variable ids, axes,
// isolines, sort-x, filter.
using ImportOptions = std::array<int, 8>;
inline constexpr ImportOptions kDefaultOptions = {1, 0, 1, 2, 1, 1, 0, 0};

class NCDF_API CNCBrowserDlg : public QDialog {
  // The grid reads and keeps the dialog's display settings and list.
  friend class CNCBrowserGrid;

 public:
  enum Mode { kImport = 0, kWorksheet = 1 };
  // Import mode over a path and the options.
  CNCBrowserDlg(const QString& path, const ImportOptions& options);
  // Worksheet mode over a path.
  explicit CNCBrowserDlg(const QString& path);
  ~CNCBrowserDlg() override;

  // Builds the controls and initialises; false when the file could not be
  // opened or listed (import mode opens it here, worksheet mode before).
  bool Create();
  // Opens the path by the opening rule (policy, read-write, else read-only).
  bool OpenFile();
  bool SetNewFile(const QString& path);
  QString GetFileName() const { return path_; }
  void UpdateCaption();
  bool FillVariableList();
  bool FillAxisCombos();
  bool FillAttributeList();
  void ShowAttributeValue();
  void UpdateVariableControls();
  void OnVariableSelected();
  void OnAxisComboChanged(int id);
  // Reads the options from the controls.
  ImportOptions GetOptions();
  void SetOptions(const double values[8]);
  int RunFilter(int mode);
  bool CanFilter();
  void UpdateFilterControls();
  bool ReadFilterFlag();
  void WriteFilterFlag(bool on);
  bool ReadXSortFlag();
  void WriteXSortFlag(bool on);
  void ToggleExpanded();
  void OnLoad();
  // Close: the Close button, Escape, NC_DlgClose, a new _NC_Edit.
  void OnClose();
  void OnSetAttribute();
  void OnF9();
  void OnHelp();
  // The lock-file check: 1 when it checked, 0 when permanently read-only.
  int UpdateReadWriteMode();

  int mode() const { return mode_; }
  int ncid() const { return ncid_; }
  bool read_only() const { return read_only_; }
  bool permanent_read_only() const { return permanent_read_only_; }
  bool init_failed() const { return init_failed_; }
  bool collapsed() const { return collapsed_; }
  // The display settings of "GRID_OPTIONS" read at initialisation (the grid uses them).
  int sort_channels() const { return sort_channels_; }
  int use_scale_offset() const { return use_scale_offset_; }
  int use_c_format() const { return use_c_format_; }
  int mark_formula() const { return mark_formula_; }
  int enter_key_direction_right() const { return enter_right_; }
  CNCBrowserGrid* grid() const { return grid_; }
  QWidget* control(int id) const;
  // Forces the permanent read-only state (worksheet mode: set by _NC_Edit's opening).
  void SetReadOnlyFlags(bool read_only, bool permanent);

 protected:
  void reject() override;  // Escape and the window's close button
  void accept() override;  // Enter
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  bool InitDialog();
  void ArrangeWindow();
  QRect OnScreen(QRect client) const;
  QRect Centred(QSize size) const;
  void FillTypeCombo();
  void OnTypeChanged();
  int ActiveAxisCombo() const;
  QString ComboItemText(int var) const;
  QString ListLineText(int var) const;
  int VariableCount() const;
  int SelectedVariableId() const;
  int VarIdOfComboText(const QString& text) const;
  void SelectComboText(QComboBox* combo, const QString& text);
  void StoreExpandedRect();
  QSize CollapsedSize() const;
  void RebuildAfterScript();
  bool ScriptSaysYes(const char* name, int mode, bool with_mode);
  void CloseCallback(int reason);

  int mode_;
  QString path_;
  int ncid_ = -1;
  bool read_only_ = false, permanent_read_only_ = false, lock_file_ = false;
  bool init_failed_ = false;
  ImportOptions options_{};
  int sort_channels_ = 1, use_scale_offset_ = 0, use_c_format_ = 1, mark_formula_ = 0, enter_right_ = 0;
  std::vector<int> order_;
  // Texts of every variable (combo item, list line), made with each list
  // fill; and whether the file can be filtered (-1: not known yet).
  std::vector<QString> combo_text_, line_text_;
  int can_filter_ = -1;
  QString DescribeVariable(int var, bool line) const;
  bool ComputeCanFilter() const;
  CTypeAheadHook hooks_[3];
  CControlLayout layout_;
  QRect initial_rect_, expanded_rect_;
  QSize min_track_;
  bool collapsed_ = false;
  bool initialised_ = false;
  bool closing_ = false;
  CNCBrowserGrid* grid_ = nullptr;
  QSizeGrip* grip_ = nullptr;
  QTimer lock_timer_;
};

// What a script function called by the library answered.
struct ScriptValue {
  bool ok = false;  // the function exists and did not fail
  bool is_real = false;
  double number = 0;  // a real result's first element
  bool is_strings = false;
  std::vector<std::string> strings;
};
// Calls a script function in the context of the last call into the
// library; arguments as ql_build_params takes them. A missing or failing
// function gives ok = false.
ScriptValue call_script(const char* name, const char* format, ...);
// The same with a 1-based array of n arguments, which the call frees.
ScriptValue call_script_with(const char* name, Datum* args, int n);

// The current dialog (null when none is open) and the interpreter context
// of the last script call into the library.
NCDF_API CNCBrowserDlg* CurrentDialog();
NCDF_API void SetCurrentDialog(CNCBrowserDlg* dialog);
ScriptContext* CallingContext();
void SetCallingContext(ScriptContext* ctx);
// Opens a file as ncopen does; tests replace it to refuse modes.
using OpenFunction = int (*)(const char* path, int mode);
NCDF_API OpenFunction SetOpenFunctionForTesting(OpenFunction open);
int OpenNetCdf(const char* path, int mode);
// The host's help handler of the dialog; returns the previous one.
using DialogHelpHandler = void (*)(const char* keyword);
DialogHelpHandler SetDialogHelpHandler(DialogHelpHandler handler);

}  // namespace ncdf

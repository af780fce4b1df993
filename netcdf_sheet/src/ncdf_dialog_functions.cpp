// What the desktop program and scripts call to open, query and close the
// one netCDF dialog of the library.
#include <QApplication>
#include <QWidget>
#include <cstdint>

#include "lm_lib/lm_windows.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "nc/lm_nc.h"
#include "ncdf/ncdf_host.h"
#include "ncdf_args.h"
#include "ncdf_dialog.h"
#include "ncdf_grid.h"
#include "util/util_profile.h"
#include "xlib/x_crossing.h"

using namespace ncdf;

namespace {

// The event the host's debug hook keeps while the worksheet runs modally.
constexpr int kWorksheetEvent = 200;

void report_worksheet(ScriptContext* ctx, intptr_t running) {
  if (ctx) ql_call_hook(ctx, kWorksheetEvent, reinterpret_cast<void*>(running));
}

Datum* options_result(CallInfo* ci) {
  CNCBrowserDlg* dlg = CurrentDialog();
  if (!dlg) return text_result(ci, "");
  ImportOptions o = dlg->GetOptions();
  Datum* r = new_real_matrix(1, 8);
  if (!r) return fail(ci, QL_E_NOMEM);
  for (int k = 0; k < 8; ++k) r[1].u.m.re[k + 1] = o[size_t(k)];
  return r;
}

}  // namespace

// ---- exports to the main program

NCDF_EXPORT void Init_NetCDF_DLL() { lm_nc::ncseterroptions(0); }

NCDF_EXPORT void* GetNCBrowserWnd() { return static_cast<QWidget*>(CurrentDialog()); }

NCDF_EXPORT int NC_UpdateReadWriteMode() {
  CNCBrowserDlg* dlg = CurrentDialog();
  return dlg ? dlg->UpdateReadWriteMode() : 0;
}

NCDF_EXPORT NC_HelpHandler NC_SetHelpHandler(NC_HelpHandler handler) { return SetDialogHelpHandler(handler); }

// ---- script functions

namespace {

// The dialog opens the file a script names: a name that lost a character
// on the way into the script would open another one, so it is refused at
// the door (said, naming the function) before any dialog is made.
bool names_a_file(const char* function, const char* path) {
  return xtext::name_for(function, xtext::ScriptText::of_bytes(path)).has_value();
}

}  // namespace

NCDF_EXPORT Datum* _NC_dialog_(Datum* a, CallInfo* ci) {
  SetCallingContext(ci->ctx);
  if (CurrentDialog()) return number_result(ci, 0);
  const char* path = nullptr;
  if (!count_is(ci, {1, 2}) || !text_arg(a, 1, ci, &path)) return nullptr;
  if (ci->nargs == 2 && !is_real(a[2])) return fail(ci, QL_E_ARGTYPE);
  ImportOptions options = kDefaultOptions;
  if (ci->nargs == 2 && a[2].u.m.count == 8)
    for (int k = 0; k < 8; ++k) options[size_t(k)] = to_int(a[2].u.m.re[k + 1]);
  if (no_text(path) || !names_a_file("_NC_dialog", path)) return number_result(ci, 0);
  lm_nc::ncseterroptions(0);
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return number_result(ci, 0);
  auto* dlg = new CNCBrowserDlg(lmlib::text_to_screen(path), options);
  // The dialog belongs to the main window, also when it is opened from the
  // command window: it stays in front of the main window, which a click
  // would otherwise bring over it.
  QWidget* main = lmlib::query_owner(1);
  if (!main) main = lmlib::owner_query_window();
  if (main) dlg->setParent(main->window(), dlg->windowFlags());
  SetCurrentDialog(dlg);
  if (!dlg->Create()) {
    SetCurrentDialog(nullptr);
    delete dlg;
    return number_result(ci, 0);
  }
  dlg->show();
  return number_result(ci, lmlib::window_number(dlg));
}

NCDF_EXPORT Datum* _NC_Edit_(Datum* a, CallInfo* ci) {
  const char* path = nullptr;
  if (!count_is(ci, {1}) || !text_arg(a, 1, ci, &path)) return nullptr;
  SetCallingContext(ci->ctx);
  lm_nc::ncseterroptions(0);
  if (no_text(path) || !names_a_file("_NC_Edit", path)) return number_result(ci, 0);
  // The worksheet waits for someone to close it: none where no one sees it.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !lmlib::can_ask()) return number_result(ci, 0);
  if (CNCBrowserDlg* old = CurrentDialog()) old->OnClose();
  SetCurrentDialog(nullptr);
  auto* dlg = new CNCBrowserDlg(lmlib::text_to_screen(path));
  if (QWidget* owner = lmlib::query_owner(0)) dlg->setParent(owner, dlg->windowFlags());
  SetCurrentDialog(dlg);
  report_worksheet(ci->ctx, 1);
  if (!dlg->OpenFile()) {
    SetCurrentDialog(nullptr);
    delete dlg;
    report_worksheet(ci->ctx, 0);
    return number_result(ci, 0);
  }
  bool ok = dlg->Create();
  if (ok) lmlib::exec_modal(dlg);
  if (CurrentDialog() == dlg) SetCurrentDialog(nullptr);
  delete dlg;
  report_worksheet(ci->ctx, 0);
  return number_result(ci, ok ? 1 : 0);
}

NCDF_EXPORT Datum* NC_SetNewFile_(Datum* a, CallInfo* ci) {
  const char* path = nullptr;
  if (!count_is(ci, {1}) || !text_arg(a, 1, ci, &path)) return nullptr;
  SetCallingContext(ci->ctx);
  lm_nc::ncseterroptions(0);
  if (no_text(path) || !names_a_file("NC_SetNewFile", path)) return number_result(ci, 0);
  CNCBrowserDlg* dlg = CurrentDialog();
  if (!dlg) return number_result(ci, 0);
  return number_result(ci, dlg->SetNewFile(lmlib::text_to_screen(path)) ? 1 : 0);
}

NCDF_EXPORT Datum* NC_DlgGetFileName_(Datum*, CallInfo* ci) {
  if (!count_is(ci, {0})) return nullptr;
  SetCallingContext(ci->ctx);
  CNCBrowserDlg* dlg = CurrentDialog();
  return text_result(ci, dlg ? lmlib::text_from_screen(dlg->GetFileName()).c_str() : "");
}

NCDF_EXPORT Datum* NC_DlgClose_(Datum*, CallInfo* ci) {
  if (!count_is(ci, {0})) return nullptr;
  SetCallingContext(ci->ctx);
  CNCBrowserDlg* dlg = CurrentDialog();
  if (!dlg) return text_result(ci, "");
  dlg->OnClose();
  return number_result(ci, 1);
}

NCDF_EXPORT Datum* NC_DlgGetOptions_(Datum*, CallInfo* ci) {
  if (!count_is(ci, {0})) return nullptr;
  SetCallingContext(ci->ctx);
  return options_result(ci);
}

NCDF_EXPORT Datum* GridGetSettings_(Datum*, CallInfo* ci) {
  if (!count_is(ci, {0})) return nullptr;
  SetCallingContext(ci->ctx);
  return options_result(ci);
}

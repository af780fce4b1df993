// The library frame: the registration table walked by ql_autoload, the
// exports the desktop program links, result records and the text catalogue.
#include <dlfcn.h>

#include <string>

#include "lib_args.h"
#include "lib_functions.h"
#include "lm_lib/lm_lib.h"
#include "lm_sl/ql_extension.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"
#include "xlib/x_text.h"

namespace lmlib {

// Makes result records for the script functions and registers those functions with the
// interpreter. ql_autoload drives the registration: it hands the German texts to the catalogue
// once, finds the path of the running library, passes every row of kRows on with that path and
// finally installs the box handler. tr looks texts up in the same catalogue domain, so the German
// ones are there only after a first ql_autoload. The registration_ functions read the table that
// ql_autoload walks, and so report what is offered to the interpreter.
Datum* new_real(int32_t rows, int32_t cols) { return CreateRealMatrix(rows, cols); }

Datum* new_strings(int32_t rows, int32_t cols) { return CreateStringMatrix(rows, cols); }

Datum* new_text(const char* text) { return CreateString(text); }

// The number is stored as a 1 x 1 matrix. Both indices count from 1: r[1] is the first result and
// re[1] its first element. A null from new_real is handed on, so callers must be ready for it.
Datum* new_number(double v) {
  Datum* r = new_real(1, 1);
  if (r) r[1].u.m.re[1] = v;
  return r;
}

namespace {

// The strings are literals, so the pointers stay valid as long as the library is loaded.
struct Row {
  const char* name;
  const char* export_name;
  // Only the upper bound is kept here; a lower one is left to the function itself. nonlin has 5,
  // and nonlin_ refuses fewer than 4 on its own.
  int max_args;
  // The number of results a function can give, not what a call takes: nonlin has 2, but nonlin_
  // makes its status text only when ci->nresults asks for it.
  int results;
};

// The registration table, in the order of registration: the script name,
// the exported entry it calls, its most arguments and its result count.
const Row kRows[] = {
    {"AutoScaleLin", "AutoScaleLin_", 3, 1},
    {"AutoScaleLog", "AutoScaleLog_", 2, 1},
    {"cond", "cond_", 1, 1},
    {"det", "det_", 1, 1},
    {"DialogBox", "DialogBox_", 5, 1},
    {"eig", "eig_", 1, 2},
    {"fft", "fft_", 1, 1},
    {"GetLocalTime", "GetLocalTime_", 0, 1},
    {"GetOpenFileName", "GetOpenFileName_", 5, 2},
    {"GetSaveFileName", "GetSaveFileName_", 5, 2},
    {"ifft", "ifft_", 1, 1},
    {"isinf", "isinf_", 1, 1},
    {"isnan", "isnan_", 1, 1},
    {"MessageBox", "MessageBox_", 2, 1},
    {"nonlin", "nonlin_", 5, 2},
    {"norm", "norm_", 2, 1},
    {"ode", "ode_", 3, 1},
    {"rand", "rand_", 2, 1},
    {"ShowWindow", "ShowWindow_", 2, 1},
    {"srand", "srand_", 1, 1},
    {"_system", "_system_", 3, 1},
    {"fspline", "fspline_", 4, 1},
    {"GetFileAttributes", "GetFileAttributes_", 1, 1},
    {"SplitPath", "SplitPath_", 1, 1},
    {"MakePath", "MakePath_", 1, 1},
    {"GetProfileString", "GetProfileString_", 4, 1},
    {"WriteProfileString", "WriteProfileString_", 4, 1},
    {"GetProfileInt", "GetProfileInt_", 4, 1},
    {"WriteProfileInt", "WriteProfileInt_", 4, 1},
    {"MessageBeep", "MessageBeep_", 1, 1},
    {"IsFileText", "IsFileText_", 1, 1},
    {"GetTempPath", "GetTempPath_", 0, 1},
    {"GetWindowsDirectory", "GetWindowsDirectory_", 0, 1},
    {"FindFiles", "FindFiles_", 2, 1},
    {"Round", "Round_", 2, 1},
    {"RoundUp", "RoundUp_", 2, 1},
    {"RoundDown", "RoundDown_", 2, 1},
    {"_control87", "_control87_", 2, 1},
    {"_fpreset", "_fpreset_", 0, 1},
    {"_FindFirstDataRow", "_FindFirstDataRow_", 2, 1},
    {"_FindFirstDataRow2", "_FindFirstDataRow2_", 2, 1},
    {"_FilterBlankLines", "_FilterBlankLines_", 1, 1},
    {"_FilterBlankLines2", "_FilterBlankLines2_", 1, 1},
    {"FileToField", "FileToField_", 6, 3},
    {"StringToField", "StringToField_", 6, 3},
    {"ClipboardToField", "ClipboardToField_", 6, 3},
    {"FileToField2", "FileToField2_", 6, 3},
    {"StringToField2", "StringToField2_", 6, 3},
    {"ClipboardToField2", "ClipboardToField2_", 6, 3},
    {"SetDlgParentWnd", "SetDlgParentWnd_", 1, 1},
    {"ReadSignalAscii", "ReadSignalAscii_", 8, 1},
    {"pspline", "pspline_", 4, 1},
    {"FindWindow", "FindWindow_", 2, 1},
    {"SetWindowText", "SetWindowText_", 2, 1},
    {"GetWindowText", "GetWindowText_", 1, 1},
    {"GetClassName", "GetClassName_", 1, 1},
    {"GetWindowHandles", "GetWindowHandles_", 0, 1},
    {"BringWindowToTop", "BringWindowToTop_", 1, 1},
    {"DestroyWindow", "DestroyWindow_", 1, 1},
    {"mem_adr", "mem_adr_", 1, 1},
    {"mem_set", "mem_set_", 3, 1},
    {"mem_get", "mem_get_", 2, 1},
    {"_IsWin32s", "_IsWin32s_", 0, 1},
    {"SetFileAttributes", "SetFileAttributes_", 2, 1},
    {"GetFileTime", "GetFileTime_", 1, 1},
    {"AbbreviatePathName", "AbbreviatePathName_", 3, 1},
    {"GetTempFileName", "GetTempFileName_", 0, 1},
    {"getenv", "getenv_", 1, 1},
    {"putenv", "putenv_", 1, 1},
    {"_akimaspline", "_akimaspline_", 3, 1},
    {"SetClipboardText", "SetClipboardText_", 1, 1},
    {"GetClipboardText", "GetClipboardText_", 0, 1},
    {"GetProfileInt_Policy", "GetProfileInt_Policy_", 3, 1},
    {"GetProfileString_Policy", "GetProfileString_Policy_", 3, 1},
    {"CompareFileTime", "CompareFileTime_", 3, 1},
    {"MessageBoxError", "MessageBoxError_", 32, 1},
    {"MessageBoxWarning", "MessageBoxWarning_", 32, 1},
    {"MessageBoxInfo", "MessageBoxInfo_", 32, 1},
    {"MessageBoxQuestionYesNo", "MessageBoxQuestionYesNo_", 32, 1},
    {"MessageBoxQuestionYesNoCancel", "MessageBoxQuestionYesNoCancel_", 32, 1},
    {"svd", "svd_", 1, 3},
    {"GetProfileSectionNames", "GetProfileSectionNames_", 1, 1},
    {"GetProfileSection", "GetProfileSection_", 2, 1},
    {"get_local_time", "get_local_time_", 0, 1},
    {"ReadDataColumns", "ReadDataColumns_", 2, 4},
};

// German texts of the catalogue domain "lm_lib".
const char* const kGerman[][2] = {
    {"Cancel", "Abbrechen"},
    {"Help", "Hilfe"},
    {"&OK", "&OK"},
    {"&Yes", "&Ja"},
    {"&No", "&Nein"},
    {"&Abort", "&Abbrechen"},
    {"&Retry", "&Wiederholen"},
    {"&Ignore", "&Ignorieren"},
    {"File Open", "Datei öffnen"},
    {"File Save As", "Datei speichern unter"},
    {"All Files (*.*)|*.*|", "Alle Dateien (*.*)|*.*|"},
    {"Complete", "abgeschlossen"},
    {"100% complete - copy data", "100% abgeschlossen - Daten kopieren"},
    {nullptr, nullptr},
};

// The path of this very module, so that registration binds to the copy that
// is running even when another lm_lib lies beside the program.
// An address inside this library: ql_autoload itself may resolve to another
// library's entry of the same name (every extension library exports one).
const char g_own_anchor = 0;

// dladdr names the loaded object that contains a given address. The anchor is private to this
// source file, so no other library's symbol can stand in for it and the answer is the library this
// code runs in.
std::string own_path() {
  Dl_info info{};
  // Only an absolute path is accepted, because a relative one would depend on the working
  // directory at the time it is used.
  if (dladdr(&g_own_anchor, &info) && info.dli_fname && info.dli_fname[0] == '/')
    return info.dli_fname;
  // Without a usable path the bare library name is given, which no longer ties the registration to
  // this particular copy.
  return "lm_lib";
}

}  // namespace

// The domain must be spelled as in ql_autoload, where the table is registered under the same name.
const char* tr(const char* english) { return x_get_text("lm_lib", english); }

// Derived from the array, so a new row is counted without a change here.
int registration_count() { return int(sizeof kRows / sizeof kRows[0]); }
// i counts from 0 and must be below registration_count(); neither this accessor nor the two after
// it check it.
const char* registration_name(int i) { return kRows[i].name; }
int registration_max_args(int i) { return kRows[i].max_args; }
int registration_results(int i) { return kRows[i].results; }

}  // namespace lmlib

// Functions are registered for the context passed in, so each context needs its own call, while
// the text catalogue is filled once for the whole process.
int ql_autoload(ScriptContext* ctx) {
  static bool catalogue = false;
  if (!catalogue) {
    // The table is passed without a length; its closing pair of null pointers marks the end, so
    // new texts must go before that pair.
    x_get_text_register("lm_lib", lmlib::kGerman);
    catalogue = true;
  }
  // The string is kept in a local variable because the loop passes its c_str() to every
  // registration, and that pointer is valid only while the string lives.
  std::string path = lmlib::own_path();
  // A row the interpreter refuses is simply not callable.
  for (const lmlib::Row& r : lmlib::kRows)
    ql_register_function(ctx, path.c_str(), r.export_name, r.name, r.max_args, r.results);
  // Stands outside the catalogue's guard, so it runs on every call and not just on the first.
  lmlib::install_box_handler();
  // The result is 1 even when rows were refused, so it does not tell whether every function was
  // registered.
  return 1;
}

int SLDialogHasHelp(void) { return lmlib::dialog_has_help(); }

int DialogBox_Enable(void) { return lmlib::enable_dialogs(); }

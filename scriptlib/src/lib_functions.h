// The script functions of lm_lib (exports named with a trailing underscore,
// each taking the 1-based argument array and the call record) and the
// library's inner hooks.
#pragma once
#include "lm_sl/ql_value.h"
#include "lm_lib/lmlib_export.h"

#define LMLIB_FN(name) X_API Datum* name(Datum* args, CallInfo* ci)

X_BEGIN_DECLS
// Axis scaling and rounding.
LMLIB_FN(AutoScaleLin_);
LMLIB_FN(AutoScaleLog_);
LMLIB_FN(Round_);
LMLIB_FN(RoundUp_);
LMLIB_FN(RoundDown_);
// System and environment.
LMLIB_FN(getenv_);
LMLIB_FN(putenv_);
LMLIB_FN(_IsWin32s_);
LMLIB_FN(_system_);
LMLIB_FN(GetLocalTime_);
LMLIB_FN(get_local_time_);
// Windows.
LMLIB_FN(FindWindow_);
LMLIB_FN(SetWindowText_);
LMLIB_FN(GetWindowText_);
LMLIB_FN(GetClassName_);
LMLIB_FN(BringWindowToTop_);
LMLIB_FN(DestroyWindow_);
LMLIB_FN(ShowWindow_);
LMLIB_FN(GetWindowHandles_);
// Script dialogs.
LMLIB_FN(DialogBox_);
// Message boxes.
LMLIB_FN(MessageBeep_);
LMLIB_FN(SetDlgParentWnd_);
LMLIB_FN(MessageBox_);
LMLIB_FN(MessageBoxError_);
LMLIB_FN(MessageBoxWarning_);
LMLIB_FN(MessageBoxInfo_);
LMLIB_FN(MessageBoxQuestionYesNo_);
LMLIB_FN(MessageBoxQuestionYesNoCancel_);
// Profiles.
LMLIB_FN(GetProfileSectionNames_);
LMLIB_FN(GetProfileSection_);
LMLIB_FN(GetProfileString_);
LMLIB_FN(WriteProfileString_);
LMLIB_FN(GetProfileInt_);
LMLIB_FN(WriteProfileInt_);
LMLIB_FN(GetProfileInt_Policy_);
LMLIB_FN(GetProfileString_Policy_);
// Splines and FFT.
LMLIB_FN(fspline_);
LMLIB_FN(pspline_);
LMLIB_FN(_akimaspline_);
LMLIB_FN(fft_);
LMLIB_FN(ifft_);
// Paths, files and file dialogs.
LMLIB_FN(AbbreviatePathName_);
LMLIB_FN(SplitPath_);
LMLIB_FN(MakePath_);
LMLIB_FN(GetFileAttributes_);
LMLIB_FN(SetFileAttributes_);
LMLIB_FN(IsFileText_);
LMLIB_FN(GetTempPath_);
LMLIB_FN(GetTempFileName_);
LMLIB_FN(GetWindowsDirectory_);
LMLIB_FN(FindFiles_);
LMLIB_FN(GetFileTime_);
LMLIB_FN(CompareFileTime_);
LMLIB_FN(GetOpenFileName_);
LMLIB_FN(GetSaveFileName_);
// Text import.
LMLIB_FN(FileToField_);
LMLIB_FN(StringToField_);
LMLIB_FN(ClipboardToField_);
LMLIB_FN(FileToField2_);
LMLIB_FN(ReadDataColumns_);
LMLIB_FN(StringToField2_);
LMLIB_FN(ClipboardToField2_);
LMLIB_FN(_FindFirstDataRow_);
LMLIB_FN(_FindFirstDataRow2_);
LMLIB_FN(_FilterBlankLines_);
LMLIB_FN(_FilterBlankLines2_);
// Signal files, clipboard text, floating-point control.
LMLIB_FN(ReadSignalAscii_);
LMLIB_FN(SetClipboardText_);
LMLIB_FN(GetClipboardText_);
LMLIB_FN(_control87_);
LMLIB_FN(_fpreset_);
// Raw memory.
LMLIB_FN(mem_adr_);
LMLIB_FN(mem_set_);
LMLIB_FN(mem_get_);
// Linear algebra, random numbers, nonlinear fit and ODE.
LMLIB_FN(isnan_);
LMLIB_FN(isinf_);
LMLIB_FN(norm_);
LMLIB_FN(cond_);
LMLIB_FN(eig_);
LMLIB_FN(det_);
LMLIB_FN(svd_);
LMLIB_FN(srand_);
LMLIB_FN(rand_);
LMLIB_FN(nonlin_);
LMLIB_FN(ode_);
X_END_DECLS

namespace lmlib {

// The catalogue text of an English key in the domain "lm_lib".
const char* tr(const char* english);
// The registration table, for tests.
LMLIB_API int registration_count();
LMLIB_API const char* registration_name(int i);
LMLIB_API int registration_max_args(int i);
LMLIB_API int registration_results(int i);
// Shows the base runtime's boxes as Qt boxes when a QApplication exists and
// the host has installed no handler of its own.
LMLIB_API void install_box_handler();
// The open script dialogs.
int dialog_has_help();
int enable_dialogs();

}  // namespace lmlib

// Stand-in for the script built-in library's functions of the main program.
#include "lmlib_standin.h"

void SetMainFrameWnd(void*) {}
void DialogBox_Enable(int) {}
int SLDialogHasHelp(void*) { return 0; }

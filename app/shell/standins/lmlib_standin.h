// Stand-in for the three functions of the script built-in library (lm_lib)
// that the program links: they do nothing until that library exists.
#pragma once

void SetMainFrameWnd(void* window);
void DialogBox_Enable(int flag);
int SLDialogHasHelp(void* window);

// The page view's commands: what the menus, accelerators, toolbars and the
// format and table bars send to the active page view, turned into
// operations of the page's layer list, undo stack, blocks and dialogs, and
// each command's update state (enabled, checked, menu text).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CUndoStack;
class CZdxViewWnd;

// The update state of one command.
struct ViewCmdUI {
  bool enabled = false;
  bool checkable = false;
  int check = 0;  // 0 clear, 1 checked, 2 indeterminate
  bool hasText = false;
  std::string text;
};

// Whether the id is one of the page view's commands (the ones that go to
// the active page view and have an update rule of their own).
bool IsViewCommand(int id);
// The command's state for the view (null: disabled).
ViewCmdUI UpdateViewCommand(CZdxViewWnd* view, int id);
// Runs the command on the view; false when the id is none of its commands
// (or there is no view).
bool RunViewCommand(CZdxViewWnd* view, int id);

// Puts the active page view's state of the command on a menu item or bar
// button: check mark, and (menus only) the text of Undo and Redo. The
// enabled state is the caller's (HasCommandHandler).
class QAction;
void ApplyViewCommandState(QAction* action, int id, bool withText = true);

// The Edit menu texts of Undo and Redo: "Undo: " + name + "\tCtrl+Z", or
// "Undo: Nothing To Undo\tCtrl+Z" for an empty list (at most 159
// characters).
std::string UndoCommandText(const CUndoStack& stack);
std::string RedoCommandText(const CUndoStack& stack);

// The format bar's exchange with the view in the bar's 60-byte record
// (size, mask, effects, height in twips, offset, colour, charset, pitch and
// family, face): the selection's character format, and a format the user
// picked (1 when the view took it).
int ViewGetCharFormat(CZdxViewWnd* view, uint8_t out[60]);
int ViewSetCharFormat(CZdxViewWnd* view, const uint8_t in[60]);
// The owner of the format bar that answers for the active page view.
class CFormatBarOwner;
CFormatBarOwner* PageViewFormatOwner();

// The colour the colour popup's entry gives to the colour target
// (g_colorMenuTarget: 1 text, 2 border line, 3 cell fill).
void ViewColorCommand(CZdxViewWnd* view, uint32_t colour);

// The "Activate diagram" box (35000) of the edit bar shows the active
// page's diagrams with the current one selected (run at idle time; it
// changes nothing when the box already shows them). A pick there makes the
// diagram of that entry current, named or not.
void SyncDiagramBox();
void OnActivateDiagram(CZdxViewWnd* view, int entry, const std::string& name);

// The names of the steps of an undo or redo list, the next one first.
std::vector<std::string> UndoStepNames(const CUndoStack& stack, bool undo);
// For tests: answers the undo list dialog (the step names, undo or redo
// mode) with the number of steps to take, 0 for Cancel.
void SetUndoListHook(int (*hook)(const std::vector<std::string>& names, bool undo));

// For tests: answers the 3D view dialog (command 32833) with its result
// code after working on it.
class C3dAnsichtDlg;
void SetView3DDialogHook(int (*hook)(C3dAnsichtDlg& dialog));

// Tests answer the message boxes of the commands (the text; null restores
// the box).
void SetViewCommandMessageHook(void (*hook)(const char* text));
// Tests answer the colour popup: the picked command id (0: none).
void SetViewColorPopupHook(int (*hook)(int target));

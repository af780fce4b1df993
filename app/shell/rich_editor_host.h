// The desktop's side of the text editor: the active editor document and the
// menu commands passed on to its view. What the editor asks of the desktop
// goes through the frame host (shell_frame_host.h).
#pragma once

class CRichDoc;

// The document of the active editor frame, or null.
CRichDoc* GetActiveRichDocument();
// A menu command for the active editor: 1 when its view took it.
int RichEditorCommand(unsigned id);
// Whether the active editor has the command now.
bool RichEditorCommandEnabled(int id);
// The mark of a character command (Bold, Italic, Underline) of the active
// editor: 1 pressed, 0 not, -1 when no editor is active or the command has
// no mark there.
int RichEditorCommandCheck(int id);

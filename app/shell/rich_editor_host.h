// The desktop's side of the text editor: the services it installs for the
// editor (status bar, format bar, help, script hooks, printer, dialogs),
// the active editor document, and the menu commands passed on to its view.
#pragma once

class CRichDoc;
class QMdiArea;

// Installs the editor's host and the MDI area its frames go into.
void InstallRichEditorHost(QMdiArea* area);
// The document of the active editor frame, or null.
CRichDoc* GetActiveRichDocument();
// A menu command for the active editor: 1 when its view took it.
int RichEditorCommand(unsigned id);
// Whether the active editor has the command now.
bool RichEditorCommandEnabled(int id);

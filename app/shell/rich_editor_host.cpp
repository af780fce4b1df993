// The desktop's side of the text editor: the active editor document and the
// menu commands passed on to its view (see the header).
#include "rich_editor_host.h"

#include "rich/rich_doc.h"
#include "rich/rich_view.h"
#include "kv_command_ids.h"
#include "dialogs/shell_base.h"

// Passes menu commands, and questions about their state, to the view of the active text editor
// document. Nothing is kept between calls: document and view are looked up afresh, and without
// either of them a command is not taken, is disabled or has no mark.
CRichDoc* GetActiveRichDocument() { return CRichDocList::Get().ActiveDocument(); }

int RichEditorCommand(unsigned id) {
  CRichDoc* doc = GetActiveRichDocument();
  CRichView* view = doc ? doc->GetView() : nullptr;
  if (!view) return 0;
  return view->OnCommand(int(id));
}

bool RichEditorCommandEnabled(int id) {
  CRichDoc* doc = GetActiveRichDocument();
  CRichView* view = doc ? doc->GetView() : nullptr;
  if (!view) return false;
  // Three groups: commands that need only an active view, among them the ids 33782 to 33798; those
  // whose state the view decides; and the rest, which are disabled here.
  switch (id) {
    case kvcmd::ID_FILE_CLOSE:
    case kvcmd::ID_FILE_SAVE:
    case kvcmd::ID_FILE_SAVE_AS:
    case kvcmd::ID_FILE_PRINT_SETUP:
    case kvcmd::ID_FILE_PRINT:
    case kvcmd::ID_FILE_PRINT_PREVIEW:
    case kvcmd::ID_EDIT_PASTE_SPECIAL:
    case kvcmd::ID_EDIT_WORD_WRAP:
    case kvcmd::ID_VIEW_FULL_SCREEN:
    case kvcmd::ID_FORMAT_LEFT:
    case kvcmd::ID_FORMAT_CENTRE:
    case kvcmd::ID_FORMAT_RIGHT:
    case ID_EDIT_CLEAR:
    case kvcmd::ID_EDIT_COPY:
    case kvcmd::ID_EDIT_CUT:
    case ID_EDIT_SELECT_ALL:
      return true;
    default:
      if (id >= 33782 && id <= 33798) return true;
      if (id == 34769 || id == 1005 || id == 57637 || id == 32925 || id == 32926 || id == 32928 || id == 32927 ||
          id == 57643 || id == 57644)
        return view->CommandEnabled(id);
      return false;
  }
}

int RichEditorCommandCheck(int id) {
  switch (id) {
    case kvcmd::ID_FORMAT_BOLD:
    case kvcmd::ID_FORMAT_ITALIC:
    case kvcmd::ID_FORMAT_UNDERLINE:
    case kvcmd::ID_FORMAT_LEFT:
    case kvcmd::ID_FORMAT_CENTRE:
    case kvcmd::ID_FORMAT_RIGHT: break;
    // -1 means no mark at all, unlike 0 for an unpressed one, and is settled before the editor is
    // looked up.
    default: return -1;
  }
  CRichDoc* doc = GetActiveRichDocument();
  CRichView* view = doc ? doc->GetView() : nullptr;
  if (!view) return -1;
  return view->CommandChecked(id) ? 1 : 0;
}

// The desktop's side of the text editor: the active editor document and the
// menu commands passed on to its view (see the header).
#include "rich_editor_host.h"

#include "rich/rich_doc.h"
#include "rich/rich_view.h"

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
  switch (id) {
    case 57602:
    case 57603:
    case 57604:
    case 57606:
    case 57607:
    case 57609:
    case 57639:
    case 1006:
    case 32784:
    case 32929:
    case 32930:
    case 32931:
    case 57632:
    case 57634:
    case 57635:
    case 57642:
      return true;
    default:
      if (id >= 33782 && id <= 33798) return true;
      if (id == 34769 || id == 1005 || id == 57637 || id == 32925 || id == 32926 || id == 32928 || id == 32927 ||
          id == 57643 || id == 57644)
        return view->CommandEnabled(id);
      return false;
  }
}

// The Application object's document ids (see the header).
#include "app_object_docs.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include "editors/app_object_args.h"
#include "model/app_services.h"
#include "editors/breakpoints.h"
#include "editors/sci_doc.h"
#include "editors/sci_view.h"
#include "doc_templates.h"
#include "rich/rich_doc.h"
#include "rich_editor_host.h"
#include "main_frame.h"
#include "model/doc_page.h"
#include "page_frame.h"
#include "page_window.h"
#include "zd_doc/zd_doc.h"
#include "zdx_app.h"

using namespace appobj;

namespace {

// The script document shown by the active child window, or null. Rich-text
// documents have no window here yet, so no child window shows one.
CSciDoc* active_script_document() {
  QMdiArea* mdi = g_mainFrame ? g_mainFrame->MdiArea() : nullptr;
  QMdiSubWindow* active = mdi ? mdi->activeSubWindow() : nullptr;
  if (!active) return nullptr;
  for (CSciDoc* d : ScriptDocuments())
    if (d->Frame() == active) return d;
  return nullptr;
}

}  // namespace

void SetPageNumbersFlag(int flag) {
  if (CZdxApp* app = GetApp()) app->m_showPageNumbers = flag;
  const bool on = flag != 0;
  if (zdxapp::ShowPageNumbers() == on) return;
  zdxapp::SetShowPageNumbers(on);
  CWorkbookTemplate* pages = GetPageTemplate();
  if (!pages) return;
  for (CZdxDoc* doc : pages->Documents()) {
    doc->UpdatePageTabs(true);
    if (CZdFrame* frame = pages->FrameOf(doc)) frame->SyncWithDocument();
  }
}

bool DocsGetProperty(int id, Datum* a, ObjStatus* st, Datum** result) {
  *result = nullptr;
  switch (id) {
    case 1: {  // the active page document (never one edited in place: no OLE server here)
      if (!check_args("", a, st)) return true;
      // The page window last active, also while the command window has the
      // focus: what the user typing there means by "the active page".
      CZdxDoc* doc = GetLastActivePageDocument();
      if (doc && doc->GetHandle()) *result = number(doc->GetHandle(), st);
      return true;
    }
    case 2: {  // the active editor document: a script document's editor
      if (!check_args("", a, st)) return true;
      CSciDoc* doc = active_script_document();
      if (doc && doc->GetHandle()) *result = number(doc->GetHandle(), st);
      if (CRichDoc* text = GetActiveRichDocument(); !*result && text && text->GetHandle())
        *result = number(text->GetHandle(), st);
      return true;
    }
    case 4: {  // the current page of the active page document
      if (!check_args("", a, st)) return true;
      CZdxDoc* doc = GetLastActivePageDocument();
      // A document whose password was not given never opens here, so an
      // open document is never hidden by its protection.
      CDocPage* page = doc ? doc->GetCurrentPage() : nullptr;
      if (page && page->GetHandle()) *result = number(page->GetHandle(), st);
      return true;
    }
    default:
      return false;
  }
}

bool DocsSetProperty(int id, Datum* a, ObjStatus* st, int* result) {
  *result = 0;
  switch (id) {
    case 53:  // page numbers on the page tabs
      if (!check_args("n", a, st)) return true;
      SetPageNumbersFlag(int_of(a[1]));
      *result = 1;
      return true;
    default:
      return false;
  }
}

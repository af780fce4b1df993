// The document's server item: the picture of the active page that other
// programs receive when a page is copied as an embedded object (page set
// 32), with its drawing and extent rules. Embedding in other programs
// proper (in-place activation, verbs, show and hide, the document's class
// registration) has no counterpart on this platform; the clipboard carries
// what a desktop program here can take: page-object data, PNG, SVG and the
// page as a one-page document.
#pragma once
#include <memory>
#include <string>

#include "gdi/gdi.h"
#include "model/block.h"
#include "diagram/diagram_export.h"

class CDocPage;
class CZdxDoc;
class QMimeData;

// The MIME type of a one-page document (the bytes of a ".zdx" file).
DIAGRAM_API extern const char* const kZdxDocumentMime;

// The border added on every side of the extent (0.1 mm), initially 0.
DIAGRAM_API extern int g_extentBorder;

// The drawing aspect of an item's content.
enum { DVASPECT_CONTENT = 1 };

class DIAGRAM_API CZdxSrvrItem {
 public:
  explicit CZdxSrvrItem(CZdxDoc* doc) : m_doc(doc) {}
  CZdxDoc* GetDocument() const { return m_doc; }

  // The rectangle the item shows (0.1 mm, normalised): the bounding
  // rectangle of the active page's layers, or (10, -40, 40, -10) when it is
  // empty. False without an active page or layer list.
  bool ItemRect(GdiRectL* out) const;
  // Draws the layers of the active page into the context with the window
  // set to the item rectangle (the caller sets the viewport). The size in
  // 0.01 mm in *size. False (nothing drawn) without an active page or
  // layer list.
  bool OnDraw(GdiDC* dc, GdiSize* size);
  // The content aspect: the item rectangle widened by g_extentBorder on
  // every side, in 0.01 mm. False for other aspects or without a page.
  bool OnGetExtent(int aspect, GdiSize* size) const;
  // The content aspect takes any size and changes nothing.
  bool OnSetExtent(int aspect, GdiSize size) { return aspect == DVASPECT_CONTENT && size.cx >= 0; }
  // The data of the page on the clipboard: the page-object format (kind 1;
  // left out when writing it fails), the picture as PNG and SVG, and the
  // page as a one-page document. Null without an active page.
  std::unique_ptr<QMimeData> GetClipboardData();

 private:
  CZdxDoc* m_doc;
};

// The document's server item. A document without pages first gets one: a
// fresh page with one diagram copied from the default diagram of the global
// options, named uniquely, selected; the page is marked modified and added.
// Null when the page cannot be made.
DIAGRAM_API std::unique_ptr<CZdxSrvrItem> OnGetEmbeddedItem(CZdxDoc* doc);

// Page set 32: the document's active page onto the system clipboard as the
// server item's data. 1, or 0 without a document, a GUI application (no
// clipboard) or data.
DIAGRAM_API int CopyPageAsEmbeddedItem(CZdxDoc* doc);

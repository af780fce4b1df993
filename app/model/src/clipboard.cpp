// The clipboard data of page objects.
#include "model/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include "../../blocks/picture_block.h"
#include "../../diagram/layer.h"
#include "../../diagram/layer_list.h"
#include "../../shell/shell_services.h"
#include "fc/fc_file.h"
#include "model/doc_page.h"
#include "model/item_list.h"
#include "model/kv_map.h"
#include "zd_doc/zd_doc.h"

// Moves page objects to and from the system clipboard as a byte block under a private format name.
// The block is a 16-bit kind followed by a serialized item list; copying writes the two in that
// order and pasting reads them back the same way. Both directions go through a temporary list, so
// the page's own list is never serialized directly. Pasting prefers the private format and falls
// back to a plain image.
const char* const kBrenvikMime = "application/x-qt-windows-mime;value=\"Brenvik2\"";

std::vector<uint8_t> CopySelectionData(CBlockList& list) {
  CBlockList temp;
  temp.SetOwner(list.GetOwner());
  // From the current item on, each in front of those before.
  for (CBlock* b : list.GetSelection()) {
    temp.InsertFront(b);
    b->AddRef();  // the temporary list releases on its way out
  }
  // SetOwner gave the items the same owner they had.
  std::vector<uint8_t> out;
  // A failure while storing is traced and yields an empty vector, so callers see no exception
  // derived from std::exception.
  try {
    fc::CMemFile f;
    fc::CArchive ar(&f, fc::CArchive::store, 4096);
    CDocPage* page = list.GetOwner() ? list.GetOwner()->GetPage() : nullptr;
    ar.m_pDocument = page ? page->GetDocument() : nullptr;
    ar << uint16_t(CLIP_BLOCKS);
    temp.NewSerialize(ar);
    // The archive buffers up to 4096 bytes; closing it flushes them into the file before its data
    // is taken.
    ar.Close();
    out = f.Data();
  } catch (const std::exception&) {
    KvTrace("Selectierte Elemente nicht serialisiert.");
    out.clear();
  }
  for (CBlock* b : temp.Items()) b->m_state |= BLOCK_INSERTED;
  return out;
}

void PasteData(CBlockList& list, CZdxDoc* doc, CZdxView* view, GdiDC* dc, const uint8_t* data, size_t size,
               GdiRectL* area) {
  SetLoaderDocument(doc);
  fc::CMemFile f(data, size);
  fc::CArchive ar(&f, fc::CArchive::load, 4096);
  ar.m_pDocument = doc;
  uint16_t kind = 0;
  ar >> kind;
  if (kind != CLIP_BLOCKS) return;  // pages, diagrams and datasets come with the layer storage
  list.DeselectAllOnPage(dc);
  if (list.GetOwner() && list.GetOwner()->GetLayerList())
    list.GetOwner()->GetLayerList()->Select(list.GetOwner(), dc);
  CBlockList temp;
  temp.SetOwner(list.GetOwner());
  temp.NewSerialize(ar);  // an exception here leaves the target list untouched
  // Taken only after the read succeeded, so a broken block adds no undo step.
  list.SaveUndoState(UNDO_LIST_CREATE, 0);
  GdiRectL u{0, 0, 0, 0};
  std::deque<CBlock*> pasted = temp.Items();
  temp.Detach();
  // Each insert goes to the front, so walking backwards keeps the order: A, B, C is inserted as C,
  // B, A and ends as A, B, C.
  for (auto it = pasted.rbegin(); it != pasted.rend(); ++it) {
    CBlock* b = *it;
    list.InsertFront(b);
    list.Select(b, nullptr);
    b->LogicalToWorld();
    GdiRectL r = b->GetInvalidRect();
    // Zero width means nothing gathered yet, so the first rectangle is taken whole; 10..50 joined
    // with 30..80 then gives 10..80.
    u = (u.left == u.right) ? r
                            : GdiRectL{std::min(u.left, r.left), std::min(u.top, r.top),
                                       std::max(u.right, r.right), std::max(u.bottom, r.bottom)};
  }
  list.m_selectionRect = u;
  list.InvalidateSelection(view, dc);
  if (area) *area = u;
}

int CopyToClipboard(CBlockList& list) {
  // Without a GUI application there is no clipboard to ask for.
  if (!QGuiApplication::instance()) return 0;
  QClipboard* cb = QGuiApplication::clipboard();
  if (!cb) return 0;
  std::vector<uint8_t> bytes = CopySelectionData(list);
  auto* mime = new QMimeData();
  mime->setData(QString::fromLatin1(kBrenvikMime),
                QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
  // The clipboard takes ownership of the mime object, so it is not deleted here.
  cb->setMimeData(mime);
  return 1;
}

int PasteFromClipboard(CBlockList& list, CZdxDoc* doc, CZdxView* view, GdiDC* dc) {
  if (!QGuiApplication::instance()) return 1;
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  list.DeselectAllOnPage(dc);
  if (mime && mime->hasFormat(QString::fromLatin1(kBrenvikMime))) {
    QByteArray bytes = mime->data(QString::fromLatin1(kBrenvikMime));
    PasteData(list, doc, view, dc, reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
  } else if (mime && mime->hasImage()) {
    // An image becomes a picture kept in the document.
    auto* b = new CMetaBlock(doc);
    // Only a block that accepted the image joins the list; otherwise its reference is released.
    if (b->TakeImage(qvariant_cast<QImage>(mime->imageData()))) {
      b->SetSelected(0);
      list.AddItem(b);
    } else {
      b->Release();
    }
  } else {
    // OLE objects have no counterpart here.
    ShowMessage(LoadResString(516));
  }
  if (doc && doc->GetCurrentPage()) doc->GetCurrentPage()->SetModifiedFlag(1);
  return 1;
}
